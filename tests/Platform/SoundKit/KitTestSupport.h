#pragma once

#include "Platform/SoundKit/SoundKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kittest
{
// A WAV file in memory: frames of interleaved floats in [-1, 1], written in
// the given integer or float layout.
struct WavLayout
{
    int channels = 1;
    int rate = 48000;
    int bits = 16;
    bool isFloat = false;
    bool extensible = false;
};
std::vector<uint8_t> MakeWav(const WavLayout& layout, const std::vector<float>& frames);
// Ogg Vorbis (quality 0.6) of interleaved frames.
std::vector<uint8_t> MakeOgg(int channels, int rate, const std::vector<float>& frames);
std::vector<float> Sine(int rate, float hz, int frames, float amplitude = 1.0f, int channels = 1);

// Files served through the kit's file callbacks; opens of names not here
// answer "not found". Reads past failAfter bytes fail.
struct MemoryFiles
{
    std::map<std::string, std::vector<uint8_t>> files;
    int opens = 0;
    int64_t failAfter = -1;
    static MemoryFiles* current;
};
FMOD_RESULT F_CALLBACK FileOpen(const char* name, int, unsigned int* size, void** handle, void** userdata);
FMOD_RESULT F_CALLBACK FileClose(void* handle, void* userdata);
FMOD_RESULT F_CALLBACK FileRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void* userdata);
FMOD_RESULT F_CALLBACK FileSeek(void* handle, unsigned int position, void* userdata);

// A loopback system at 48 kHz stereo, 256-frame blocks, 32 channels, with
// the memory files installed.
class KitFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    void Init(int maxChannels = 32, int softwareChannels = 64);

    FMOD::Sound* SoundFromBytes(const std::vector<uint8_t>& bytes, FMOD_MODE mode = FMOD_DEFAULT);
    FMOD::Sound* SineSound(float hz, int frames, int rate = 48000, FMOD_MODE mode = FMOD_DEFAULT);
    // Pumps frames through the mixer and returns them (interleaved stereo).
    std::vector<float> Pump(unsigned int frames);
    static float Peak(const std::vector<float>& stereo, int channel, size_t from = 0, size_t to = SIZE_MAX);
    static int ZeroCrossings(const std::vector<float>& stereo, int channel, size_t from, size_t to);

    FMOD::System* system = nullptr;
    MemoryFiles files;
    bool initialised = false;
};
} // namespace kittest
