#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/AudioManager.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// An audio manager whose kit starts on the loopback output (or the output a
// test picks), with every log entry recorded.
class AudioManagerTest : public ::testing::Test
{
public:
    struct Report
    {
        std::string message;
        int32_t mode;
        int32_t instanceID;
    };

    void SetUp() override;
    void TearDown() override;

    // Starts the kit the way loading the settings does.
    void Start();
    void DestroyManager();
    // A fresh manager (defaults, not started) in the audio manager's slot.
    void ReplaceManager();
    std::vector<std::string> Trace();
    bool Reported(const std::string& message, int32_t mode) const;
    std::vector<std::string> Errors() const;
    std::vector<float> Pump(unsigned int frames);
    // A file in this test's own temporary folder; returns its path.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // A 16-bit mono WAV at 48 kHz.
    static std::vector<uint8_t> MakeWav(const std::vector<float>& samples);

    std::string folder;
    bool ownsFileSystem = false;

    AudioManager* manager = nullptr;
    std::vector<Report> reports;
    LogCapture quiet;
    static AudioManagerTest* current;
};
