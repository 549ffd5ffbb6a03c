#include "fuzz/CompositeFormatExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

// The fuzz target's inputs, through the same checks.
TEST(CompositeFormatCorpus, EveryInputFormatsOrRaisesFormatException)
{
    EXPECT_GT(ReplayCorpus("composite-format-corpus", ExerciseCompositeFormat), 0u);
}
