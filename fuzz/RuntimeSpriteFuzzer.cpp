/*
 * Starts the toolkit runtime once, then turns each input into either a packer text or a batcher's
 * fields.
 */
#include "fuzz/RuntimeSpriteExercise.h"
#include "fuzz/SpriteToolkitFuzzStart.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spritetoolkitfuzz::StartToolkitRuntime();
    runtimespritefuzz::InstallSpriteShader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runtimespritefuzz::ExerciseRuntimeSprites(data, size);
    return 0;
}
