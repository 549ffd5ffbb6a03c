/*
 * Starts the engine once; each input then builds and searches its own probe data.
 */
#include "fuzz/FuzzSupport.h"
#include "fuzz/LightProbeDataExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    probefuzz::ExerciseLightProbeData(data, size);
    return 0;
}
