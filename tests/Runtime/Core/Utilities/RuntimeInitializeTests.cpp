/*
 * Checks the order in which registered initializers and cleanups run, the limit on registrations,
 * and that the runtime's own registrations are present. The callbacks append a line to a shared
 * list, so the order of calls can be compared as a whole. Most tests build their own registry; the
 * last one uses the global registry of the process.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Strings/CommonStringLookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> g_Calls;
// Callbacks receive only their user data, so the one that registers another entry finds the
// registry through this pointer.
RuntimeInitializeRegistry* g_Registry = nullptr;

struct Step
{
    const char* name;
};

void Initialize(void* userData)
{
    g_Calls.push_back(std::string("init ") + static_cast<Step*>(userData)->name);
}

void Cleanup(void* userData)
{
    g_Calls.push_back(std::string("cleanup ") + static_cast<Step*>(userData)->name);
}

// Has static lifetime because it is registered from inside a callback and its address is used long
// after that callback returns.
Step g_Late = {"late"};

void InitializeAndRegister(void* userData)
{
    Initialize(userData);
    g_Registry->Register(&Initialize, &Cleanup, -100, &g_Late);
}

TEST(RuntimeInitialize, RunsAscendingWithLateEntriesInThePassAndCleansUpInReverse)
{
    static RuntimeInitializeRegistry registry;
    g_Registry = &registry;
    g_Calls.clear();
    // The Steps are declared out of order on purpose; the number passed to Register decides when
    // each runs.
    Step three = {"3"}, minusOne = {"-1"}, zero = {"0"}, cleanupOnly = {"cleanup-only"}, registering = {"2"};
    registry.Register(&Initialize, &Cleanup, 3, &three);
    registry.Register(&Initialize, &Cleanup, -1, &minusOne);
    registry.Register(&InitializeAndRegister, &Cleanup, 2, &registering);
    registry.Register(nullptr, &Cleanup, 1, &cleanupOnly);
    registry.Register(&Initialize, nullptr, 0, &zero);

    // "late" has order -100 but is registered while entry 2 is running, so it runs after 3 in the
    // same pass. "cleanup-only" has no initializer and leaves no line.
    registry.RunInitializations();
    EXPECT_EQ((std::vector<std::string>{"init -1", "init 0", "init 2", "init 3", "init late"}), g_Calls);

    g_Calls.clear();
    registry.RunInitializations(); // nothing runs twice
    EXPECT_TRUE(g_Calls.empty());

    // Cleanup reverses the order in which entries ran, so "late" comes first despite its low
    // number. "0" has no cleanup and is absent.
    registry.RunCleanups();
    EXPECT_EQ(
        (std::vector<std::string>{"cleanup late", "cleanup 3", "cleanup 2", "cleanup cleanup-only", "cleanup -1"}),
        g_Calls);
}

// EXPECT_EXIT matches its pattern against standard error, so the log has to be sent there.
bool WriteToStandardError(int, const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    return false;
}

void Nothing(void*) {}

TEST(RuntimeInitializeDeathTest, The501stRegistrationEndsTheProcess)
{
    // The statement runs in a child process, so the hook and the full registry do not affect other
    // tests. The printed line shows that the first 500 registrations passed and the next one ended
    // the process.
    EXPECT_EXIT(
        {
            SetPrintfConsoleHook(&WriteToStandardError);
            static RuntimeInitializeRegistry registry;
            for (int i = 0; i < RuntimeInitializeRegistry::kMaxEntries; ++i)
                registry.Register(&Nothing, nullptr, 0, nullptr);
            std::fprintf(stderr, "500 registered\n");
            registry.Register(&Nothing, nullptr, 0, nullptr);
        },
        testing::ExitedWithCode(255),
        "500 registered\nRegisterRuntimeInitializeAndCleanup::Register has reached the limit 500 MaxLimit 500");
}

// The lookup table of interned strings is registered by a static object of a
// runtime unit that nothing in this program references: it runs only because
// every object file of the runtime is linked in.
TEST(RuntimeInitialize, RegistrationsOfUnreferencedUnitsTakePart)
{
    EXPECT_GT(GetRuntimeInitializeRegistry().GetCount(), 0);
    RunRuntimeInitializations();
    EXPECT_TRUE(IsCommonStringLookupCreated());
}

} // namespace
