#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

// The test programs run in the engine's normal state: the main thread is
// recorded and the memory manager started before the first test, as the
// player's first start-up step does, so labels route to their allocators and
// the main thread has its stack allocator. The manager is not stopped at the
// end: GoogleTest's static objects still free their blocks after main
// returns, and the allocators that handed them out must still own them then.
// A test that has to see the manager before set-up re-runs its own test in a
// child process with the argument -memoryManagerStopped (see
// tests/Runtime/Core/Memory/ChildProcess.h).
//
// Out-of-memory paths are part of what the tests check: under the address
// and thread sanitizers a huge request must give null, as the platform heap
// does, instead of ending the process. Locals are checked for use after
// their function returned as well.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:detect_stack_use_after_return=1";
}

extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Death tests fork a fresh process that re-runs the test from the start,
    // which keeps the engine's process-wide state sound in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetupArgv(argc, const_cast<const char**>(argv));
    SetCurrentThreadAsMainThread();
    if (!HasCommandLineArgument("memoryManagerStopped"))
        StartMemoryManager();
    // As the player's start-up does first: the names that static
    // initialisers queued get their identifiers.
    InitializeShaderPropertyNames();
    return RUN_ALL_TESTS();
}
