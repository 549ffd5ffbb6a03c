/*
 * Replays a corpus of scene descriptions through the scene builder and checks after each input
 * that the object table is back at its earlier count.
 */
#include "fuzz/SceneDescriptionExercise.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/ObjectTable.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace GameScriptsTests
{
namespace
{
TEST(SceneDescriptionCorpusTest, EveryInputIsBuiltOrRefusedAndLeavesNoObjectBehind)
{
    // Destroyed in reverse order: the folder first, then the scripting manager, and the object
    // table last.
    ManagerTableScope table;
    ScriptingTests::LoadedMonoManager mono({kCorvaEngineImageName, kGameScriptsImageName});
    scenefuzz::SceneFuzzFolder folder;
    // One pass first: the script assets' classes and caches are made once.
    folder.Exercise(nullptr, 0);
    const size_t before = GetObjectTable()->GetCount();
    // A result of 0 fails the test, so a corpus without inputs does not pass unnoticed.
    EXPECT_GT(ReplayCorpus("scene-description-corpus",
                           [&](const uint8_t* data, size_t size)
                           {
                               folder.Exercise(data, size);
                               EXPECT_EQ(before, GetObjectTable()->GetCount());
                           }),
              0u);
}
} // namespace
} // namespace GameScriptsTests
