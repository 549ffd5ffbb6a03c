#include "fuzz/UnicodeConversionExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

// The fuzz target's inputs, through the same checks.
TEST(UnicodeConversionCorpus, EveryInputConvertsSoundly)
{
    EXPECT_GT(ReplayCorpus("unicode-conversion-corpus", ExerciseUnicodeConversion), 0u);
}
