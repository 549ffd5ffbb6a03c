#include "Runtime/Core/Math/RandomGenerator.h"

#include <bit>
#include <cmath>
#include <ctime>
#include <numbers>

void RandomGenerator::SetSeed(uint32_t seed)
{
    x = seed;
    y = x * 1812433253u + 1u;
    z = y * 1812433253u + 1u;
    w = z * 1812433253u + 1u;
}

uint32_t RandomGenerator::NextUInt()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

float RandomGenerator::NextFloat01()
{
    // The float nearest to 1 / 8388607, so that both 0 and 1 come out.
    const float kScale = std::bit_cast<float>(0x34000001u);
    return float(NextUInt() & 0x7FFFFFu) * kScale;
}

float RandomGenerator::RangeFloat(float min, float max)
{
    const float t = NextFloat01();
    return t * min + (1.0f - t) * max;
}

int32_t RandomGenerator::RangeInt(int32_t min, int32_t max)
{
    const uint32_t umin = uint32_t(min);
    const uint32_t umax = uint32_t(max);
    if (min < max)
        return int32_t(umin + NextUInt() % (umax - umin));
    if (max < min)
        return int32_t(umin - NextUInt() % (umin - umax));
    return min;
}

Vector2f RandomGenerator::InsideUnitCircle()
{
    const float angle = RangeFloat(0.0f, 2.0f * std::numbers::pi_v<float>);
    const float r = std::sqrt(RangeFloat(0.0f, 1.0f));
    return Vector2f(std::cos(angle) * r, std::sin(angle) * r);
}

RandomGenerator& GetGlobalRandomGenerator()
{
    // Built on first use, so a static initialiser elsewhere may already draw from it.
    static RandomGenerator s_Generator(uint32_t(std::time(nullptr)));
    return s_Generator;
}

namespace
{
// Seeds the generator before the engine starts.
[[maybe_unused]] const RandomGenerator& s_SeedAtStartup = GetGlobalRandomGenerator();
} // namespace
