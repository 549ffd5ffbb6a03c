#include "fuzz/CookedMeshExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

// The fuzz target's inputs, through the same checks.
TEST(CookedMeshCorpus, EveryInputReadsSoundly)
{
    EXPECT_GT(ReplayCorpus("cooked-mesh-corpus", cookedmeshfuzz::ExerciseCookedMesh), 0u);
}
