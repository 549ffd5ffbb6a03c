/*
 * Hands each input to the exercise as a cache file's contents.
 */
#include "fuzz/SubstanceCacheFileExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseSubstanceCacheFile(data, size);
    return 0;
}
