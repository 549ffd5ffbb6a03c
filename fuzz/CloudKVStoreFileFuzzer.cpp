/*
 * Passes each input to ExerciseCloudKVStoreFile, with no setup beforehand.
 */
#include "fuzz/CloudKVStoreFileExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseCloudKVStoreFile(data, size);
    return 0;
}
