#include "fuzz/UriResolutionExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

// The fuzz target's inputs, through the same checks.
TEST(UriResolutionCorpus, EveryInputResolvesToAnAbsoluteUrlOrRaisesADocumentedException)
{
    EXPECT_GT(ReplayCorpus("uri-resolution-corpus", ExerciseUriResolution), 0u);
}
