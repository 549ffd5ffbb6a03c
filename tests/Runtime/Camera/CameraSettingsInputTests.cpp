#include "fuzz/CameraSettingsExercise.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

// The fuzz exercise over stored cameras and settings, every truncation of
// them and versions with non-finite and out-of-range values.
TEST_F(CameraTest, DamagedStoredCamerasAndSettingsReadAsDefinedObjects)
{
    LogCapture quiet;
    Camera& camera = MakeCamera();
    camera.SetRenderingPath(2);
    dynamic_array<uint8_t> cameraBytes = WriteObjectFields(camera);
    GraphicsSettings* settings = NewTestObject<GraphicsSettings>();
    settings->m_AlwaysIncludedShaders.push_back({7});
    PlatformShaderDefines defines;
    defines.shaderPlatform = 9;
    settings->m_ShaderDefinesPerShaderCompiler.push_back(defines);
    dynamic_array<uint8_t> settingsBytes = WriteObjectFields(*settings);
    DestroySingleObject(settings);

    std::vector<std::vector<uint8_t>> inputs;
    for (const dynamic_array<uint8_t>* whole : {&cameraBytes, &settingsBytes})
        for (size_t size = 0; size <= whole->size(); ++size)
            inputs.emplace_back(whole->begin(), whole->begin() + size);
    // Every four-byte word of the camera replaced by a NaN, an infinity, a
    // huge count and -1 in turn.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    uint32_t words[4] = {0x7FFFFFFFu, 0xFFFFFFFFu, 0, 0};
    std::memcpy(&words[2], &nan, 4);
    std::memcpy(&words[3], &inf, 4);
    for (size_t at = 0; at + 4 <= cameraBytes.size(); at += 4)
        for (uint32_t word : words)
        {
            std::vector<uint8_t> damaged(cameraBytes.begin(), cameraBytes.end());
            std::memcpy(damaged.data() + at, &word, 4);
            inputs.push_back(damaged);
        }
    for (size_t at = 0; at + 4 <= settingsBytes.size(); at += 4)
    {
        std::vector<uint8_t> damaged(settingsBytes.begin(), settingsBytes.end());
        const uint32_t huge = 0x7FFFFFFFu;
        std::memcpy(damaged.data() + at, &huge, 4);
        inputs.push_back(damaged);
    }
    // Found by fuzzing: a viewport of NaNs rounded to pixels.
    inputs.push_back({0x24, 0xff, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb,
                      0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb,
                      0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xdb, 0xff, 0xff, 0xff});
    for (const std::vector<uint8_t>& input : inputs)
        camerafuzz::ExerciseCameraSettings(input.data(), input.size());
}

// Inputs that broke the readers once.
TEST_F(CameraTest, TheCorpusReplays)
{
    EXPECT_GT(ReplayCorpus("camera-settings-corpus", camerafuzz::ExerciseCameraSettings), 0u);
}
