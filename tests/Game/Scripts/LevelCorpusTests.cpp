/*
 * Replays the stored level inputs through the same build exercise the fuzzer uses, with one scene
 * shared by the whole replay and its roots destroyed at the end.
 */
#include "fuzz/LevelBuildExercise.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace GameScriptsTests
{
namespace
{
class LevelCorpusTest : public EchoSceneTest
{
};

TEST_F(LevelCorpusTest, EveryInputBuildsOrFailsManagedAndUnloadsCompletely)
{
    levelfuzz::LevelFuzzScene scene = levelfuzz::MakeLevelFuzzScene();
    // A replay that returns 0 fails the test, so it cannot pass without input.
    EXPECT_GT(ReplayCorpus("level-corpus",
                           [&](const uint8_t* data, size_t size) { levelfuzz::ExerciseLevelBuild(scene, data, size); }),
              0u);
    Guarded(
        [&]
        {
            CorvaEngine::Object::DestroyImmediate(scene.managerRoot);
            CorvaEngine::Object::DestroyImmediate(scene.partsRoot);
        });
}
} // namespace
} // namespace GameScriptsTests
