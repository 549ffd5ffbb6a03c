/*
 * Builds each input as a scene file inside one temporary folder, kept between inputs and removed
 * at exit.
 */
#include "fuzz/SceneDescriptionExercise.h"
#include "fuzz/SpriteToolkitFuzzStart.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spritetoolkitfuzz::StartToolkitRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static scenefuzz::SceneFuzzFolder folder;
    folder.Exercise(data, size);
    return 0;
}
