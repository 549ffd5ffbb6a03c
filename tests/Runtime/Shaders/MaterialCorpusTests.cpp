#include "fuzz/MaterialExercise.h"
#include "tests/Runtime/Shaders/MaterialTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace
{
using namespace materialtest;

class MaterialCorpus : public MaterialTest
{
};

// Inputs of the material fuzzer, each read, used and written back, with and
// without a shader to build on.
TEST_F(MaterialCorpus, EveryInputReadsIntoDefinedMapsAndWritesBackStably)
{
    device.recording = false;
    Shader& shader = LitShaderObject();
    const auto exercise = [&shader](const uint8_t* data, size_t size) { ExerciseMaterial(&shader, data, size); };
    EXPECT_GT(ReplayCorpus("material-corpus", exercise), 0u);
}
} // namespace
