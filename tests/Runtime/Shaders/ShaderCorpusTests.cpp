#include "fuzz/ShaderExercise.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

// Inputs of the shader fuzzer, replayed through the same steps: each reads
// or is refused cleanly in both byte orders on every renderer.
TEST_F(GfxDeviceTest, EveryShaderCorpusInputReadsCleanly)
{
    device.recording = false;
    EXPECT_GT(
        ReplayCorpus("shader-corpus", [this](const uint8_t* data, size_t size) { ExerciseShader(device, data, size); }),
        0u);
}
