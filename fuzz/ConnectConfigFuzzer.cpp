/*
 * Starts the engine quietly once, then passes each input to ExerciseConnectConfig.
 */
#include "fuzz/ConnectConfigExercise.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseConnectConfig(data, size);
    return 0;
}
