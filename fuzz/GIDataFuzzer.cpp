/*
 * Creates the file system up front, so the GI exercise reuses it instead of making and destroying
 * one per input.
 */
#include "fuzz/FuzzSupport.h"
#include "fuzz/GIDataExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    CreateFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gifuzz::ExerciseGIData(data, size);
    return 0;
}
