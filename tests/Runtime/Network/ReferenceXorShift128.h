#pragma once

#include <cstdint>

// Marsaglia's xorshift128 written out on its own, with the engine's seeding
// of the three further words, to check the engine's generators against.
struct ReferenceXorShift128
{
    uint32_t x, y, z, w;
    explicit ReferenceXorShift128(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ (t ^ (t >> 8));
        return w;
    }
};
