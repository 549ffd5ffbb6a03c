/*
 * Starts the toolkit runtime and installs a delayed call manager once, then runs each input as a
 * level build.
 */
#include "fuzz/LevelBuildExercise.h"
#include "fuzz/SpriteToolkitFuzzStart.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spritetoolkitfuzz::StartToolkitRuntime();
    auto* calls = static_cast<DelayedCallManager*>(
        CreateObjectFromType(&TypeRecords::DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kManagerDelayedCallManager, calls);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input, after initialization, and reused for later ones.
    static levelfuzz::LevelFuzzScene scene = levelfuzz::MakeLevelFuzzScene();
    levelfuzz::ExerciseLevelBuild(scene, data, size);
    return 0;
}
