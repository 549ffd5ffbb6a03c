#include "fuzz/LightProbeDataExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

// The fuzz exercise over the kept inputs: sound sets, outer cells of both
// kinds, an oscillating walk, indices out of range, non-finite points and
// truncations.
TEST(LightProbeDataInput, KeptInputsSearchInsideTheirArrays)
{
    EXPECT_GT(ReplayCorpus("light-probe-data-corpus", &probefuzz::ExerciseLightProbeData), 0u);
}
