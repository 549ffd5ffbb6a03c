#include "fuzz/MediaClipExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

// Clips that seeded the fuzzer or once broke the reader open and decode to
// a defined end.
TEST(MediaClipCorpusTests, EveryInputDecodesOrFailsCleanly)
{
    EXPECT_GT(ReplayCorpus("media-clip-corpus", ExerciseMediaClip), 0u);
}
