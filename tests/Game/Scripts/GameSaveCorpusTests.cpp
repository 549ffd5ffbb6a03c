#include "fuzz/GameSaveExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace
{
TEST(GameSaveCorpus, EveryInputDecodesParsesAndMergesSoundly)
{
    EXPECT_GT(ReplayCorpus("game-save-corpus", ExerciseGameSave), 0u);
}
} // namespace
