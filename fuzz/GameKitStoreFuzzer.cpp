/*
 * Runs each fuzz input through the three game-services file checks.
 */
#include "fuzz/GameKitStoreExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseGameKitStoreFiles(data, size);
    return 0;
}
