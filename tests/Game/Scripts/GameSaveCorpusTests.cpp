#include "fuzz/GameSaveExercise.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace
{
// The game's script image loaded: the progress store's level list is a component.
class GameSaveCorpus : public GameScriptsTests::EchoSceneTest
{
};

TEST_F(GameSaveCorpus, EveryInputDecodesParsesMergesAndReadsAsProgressSoundly)
{
    EXPECT_GT(ReplayCorpus("game-save-corpus", ExerciseGameSaveAndProgress), 0u);
}
} // namespace
