#include "fuzz/ShaderBuildExercise.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace
{
using namespace shaderobjecttest;

class ShaderBuildCorpus : public ShaderObjectTest
{
};

// Inputs of the shader fuzzers and the built-in shaders, each read into a
// Shader and built with the error shader to fall back to.
TEST_F(ShaderBuildCorpus, EveryInputBuildsOrFallsBackCleanly)
{
    device.recording = false;
    const auto exercise = [this](const uint8_t* data, size_t size) { ExerciseShaderBuild(device, data, size); };
    EXPECT_GT(ReplayCorpus("shader-corpus", exercise), 0u);
    EXPECT_GT(ReplayCorpus("shader-build-corpus", exercise), 0u);
    for (const WrittenShader& shader : builtins)
        exercise(shader.output.data.data(), shader.output.data.size());
}
} // namespace
