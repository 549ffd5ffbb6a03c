#include "fuzz/MediaClipExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseMediaClip(data, size);
    return 0;
}
