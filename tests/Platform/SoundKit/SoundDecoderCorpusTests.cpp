#include "fuzz/SoundDecoderExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

// Inputs that once broke (or seeded) the decoders play to a defined end.
TEST(SoundDecoderCorpusTests, EveryInputOpensOrFailsCleanly)
{
    EXPECT_GT(ReplayCorpus("sound-decoder-corpus", ExerciseSoundDecoders), 0u);
}
