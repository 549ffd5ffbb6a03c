/*
 * Replays a corpus through ExerciseImageBlit; a replay that returns zero fails the test.
 */
#include "fuzz/ImageBlitExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace
{
TEST(ImageBlitCorpus, EveryInputKeepsItsWritesInsideItsImages)
{
    EXPECT_GT(ReplayCorpus("image-blit-corpus", ExerciseImageBlit), 0u);
}
} // namespace
