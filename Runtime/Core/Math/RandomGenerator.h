#pragma once

#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>

// Marsaglia's xorshift128 on 32-bit words.
class RandomGenerator
{
public:
    explicit RandomGenerator(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed);

    uint32_t NextUInt();
    // [0, 1], both ends included.
    float NextFloat01();
    // t * min + (1 - t) * max for t = NextFloat01 (one draw).
    float RangeFloat(float min, float max);
    // From min towards max, max itself excluded; min without drawing when they are equal.
    int32_t RangeInt(int32_t min, int32_t max);
    Vector2f InsideUnitCircle();

    uint32_t x, y, z, w;
};

// The process-wide generator behind the scripting API's random functions, seeded with the calendar
// time at start-up. Main thread only.
RandomGenerator& GetGlobalRandomGenerator();
