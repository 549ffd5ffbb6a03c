/*
 * Builds byte vectors of an exact size from a seed, the same on every run: one generator strings
 * together words from a small table, the other takes bytes from a xor-shift state.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Deterministic test data: text-like bytes that compress well, or noise that
// does not compress at all.
inline std::vector<uint8_t> MakeCompressibleBytes(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"corva ", "archive ", "block ", "node ",  "stream ", "window ",
                                         "cache ", "level ",   "asset ", "scene ", "\n",      "data "};
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t state = seed * 2654435761u + 1;
    while (bytes.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        // The size test in the inner loop cuts the last word short, so the result never exceeds
        // size.
        for (const char* c = kWords[(state >> 16) % 12]; *c != '\0' && bytes.size() < size; ++c)
            bytes.push_back(uint8_t(*c));
    }
    return bytes;
}

inline std::vector<uint8_t> MakeNoiseBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // Seed 0 starts at 7 rather than 0, a state the xor-shift steps could never leave.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 7;
    for (uint8_t& byte : bytes)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}
