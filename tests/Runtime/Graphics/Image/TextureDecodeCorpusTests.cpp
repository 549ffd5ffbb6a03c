#include "fuzz/TextureDecodeExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

// The fuzz target's inputs, through the same calls.
TEST(TextureDecodeCorpus, EveryInputDecodesInsideItsBuffers)
{
    EXPECT_GT(ReplayCorpus("texture-decode-corpus", texturedecodefuzz::ExerciseTextureDecode), 0u);
}
