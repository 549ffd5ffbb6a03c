/*
 * Starts the managed runtime once per process, which ExerciseUriResolution needs for its strings
 * and exceptions, then feeds it each input.
 */
#include "fuzz/UriResolutionExercise.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* arguments[] = {"fuzz"};
    Nakri::SetCommandLineArguments(1, arguments);
    if (!Nakri::Initialize("Nakri Root Domain"))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseUriResolution(data, size);
    return 0;
}
