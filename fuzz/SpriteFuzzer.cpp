#include "fuzz/FuzzSupport.h"
#include "fuzz/SpriteExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    spritefuzz::ExerciseSprite(data, size);
    return 0;
}
