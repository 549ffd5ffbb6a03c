#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A sound manager over a loopback kit system (48 kHz stereo, 256-frame
// blocks) reading WAV files from memory; opens of gated files wait until
// the test opens the gate, so a non-blocking sound stays loading.
class SoundManagerTest : public ::testing::Test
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
    void StartKit(int channels);

    // A 16-bit mono WAV of the given samples at 48 kHz.
    void AddFile(const std::string& name, const std::vector<float>& samples, bool gated = false);
    StreamedResource Resource(const std::string& name) const;
    SampleClip* MakeClip(const std::string& name);
    void OpenGate();
    // Waits (on the kit sound itself) until the file thread has opened it.
    void WaitKitOpened(const SoundHandle& handle);
    std::vector<float> Pump(unsigned int frames);
    bool Reported(const std::string& message, int32_t instanceID = -1) const;
    std::vector<std::string> KitTrace();

    FMOD::System* system = nullptr;
    SoundManager* manager = nullptr;
    std::vector<Report> reports;
    std::vector<SampleClip*> clips;
    LogCapture quiet;

    static SoundManagerTest* current;
    struct Files
    {
        std::map<std::string, std::vector<uint8_t>> bytes;
        std::map<std::string, bool> gated;
        std::mutex lock;
        std::condition_variable changed;
        bool gateOpen = false;
    } files;
};
