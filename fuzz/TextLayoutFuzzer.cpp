/*
 * Starts the toolkit runtime once, then lays out text from each input that libFuzzer supplies.
 */
#include "fuzz/SpriteToolkitFuzzStart.h"
#include "fuzz/TextLayoutExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spritetoolkitfuzz::StartToolkitRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    textlayoutfuzz::ExerciseTextLayout(data, size);
    return 0;
}
