/*
 * Builds the file in memory, a 44-byte little-endian header and then the samples as 16-bit
 * integers.
 */
#pragma once

// The bytes of a 16-bit mono PCM WAV file of the samples (each in [-1, 1]).

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> MakeMonoWav(const std::vector<float>& samples, uint32_t rate)
{
    std::vector<uint8_t> out;
    auto put = [&](uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    tag("RIFF");
    // The size leaves out the tag and itself: two samples make 36 + 4 = 40, in a file of 48 bytes.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (float s : samples)
        put(uint16_t(int16_t(std::lround(s * 32767.0f))), 2);
    return out;
}
