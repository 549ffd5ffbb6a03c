/*
 * Starts the toolkit runtime, then installs the sprite shader, once before any input reaches the
 * tile map exercise.
 */
#include "fuzz/SpriteToolkitFuzzStart.h"
#include "fuzz/TileMapExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spritetoolkitfuzz::StartToolkitRuntime();
    runtimespritefuzz::InstallSpriteShader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tilemapfuzz::ExerciseTileMap(data, size);
    return 0;
}
