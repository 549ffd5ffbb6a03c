#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace CorvaEngine
{
// The float limits behind Mathf.Epsilon.
class MathfLimits
{
public:
    // 0x00800000, the smallest normal float.
    static constexpr float MinNormal = 1.17549435e-38f;
    // 0x00000001, the smallest denormal float.
    static constexpr float MinDenormal = 1.4e-45f;
    // Fixed rather than probed: a processor that flushes denormals to zero
    // would turn MinDenormal into 0 and every Approximately test into a
    // comparison with 0.
    static constexpr bool FlushToZero = true;
};

// Single-precision maths for scripts. Trigonometry and logarithms are the C
// library's double functions narrowed to float, so results do not depend on
// the float variants of the host's library.
class Mathf
{
public:
    static constexpr float Epsilon = MathfLimits::FlushToZero ? MathfLimits::MinNormal : MathfLimits::MinDenormal;
    static constexpr float PI = 3.14159274f;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
    static constexpr float Deg2Rad = 0.0174532924f;
    static constexpr float Rad2Deg = 57.2957802f;

    static float Sin(float f) { return float(std::sin(double(f))); }
    static float Cos(float f) { return float(std::cos(double(f))); }
    static float Tan(float f) { return float(std::tan(double(f))); }
    static float Acos(float f) { return float(std::acos(double(f))); }
    static float Atan2(float y, float x) { return float(std::atan2(double(y), double(x))); }
    static float Pow(float f, float p) { return float(std::pow(double(f), double(p))); }
    static float Log(float f) { return float(std::log(double(f))); }
    static float Log(float f, float p);

    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }
    static float Ceil(float f) { return std::ceil(f); }
    static float Floor(float f) { return std::floor(f); }
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    static float Round(float f) { return std::nearbyint(f); }
    // Values beyond the int32 range saturate and NaN gives 0: the plain
    // conversion of such a value is undefined.
    static int32_t RoundToInt(float f) { return SaturatingInt(std::nearbyint(f)); }
    static int32_t CeilToInt(float f) { return SaturatingInt(std::ceil(f)); }
    static int32_t FloorToInt(float f) { return SaturatingInt(std::floor(f)); }

    // 1 for 0 and -0 too.
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

    // With a NaN the second argument wins.
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

    static float Clamp(float value, float min, float max) { return ClampOf(value, min, max); }
    static int32_t Clamp(int32_t value, int32_t min, int32_t max) { return ClampOf(value, min, max); }
    static float Clamp01(float value)
    {
        if (value < 0.0f)
            return 0.0f;
        if (value > 1.0f)
            return 1.0f;
        return value;
    }

    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float InverseLerp(float a, float b, float value) { return a != b ? Clamp01((value - a) / (b - a)) : 0.0f; }
    // Reaches the target itself, not a value computed from it.
    static float MoveTowards(float current, float target, float maxDelta)
    {
        if (Abs(target - current) <= maxDelta)
            return target;
        return current + Sign(target - current) * maxDelta;
    }
    static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0.0f, length); }
    // The shortest turn from current to target, in (-180, 180].
    static float DeltaAngle(float current, float target)
    {
        const float delta = Repeat(target - current, 360.0f);
        return delta > 180.0f ? delta - 360.0f : delta;
    }
    static bool Approximately(float a, float b)
    {
        return Abs(b - a) < Max(1e-06f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
    }

    // One step of a critically damped spring towards target; never passes
    // it. A step of deltaTime 0 leaves a finite velocity finite.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime);
    // No speed limit, over this frame's delta time.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime);

private:
    template <class T> static T ClampOf(T value, T min, T max)
    {
        if (value < min)
            return min;
        if (value > max)
            return max;
        return value;
    }
    static int32_t SaturatingInt(float integral)
    {
        if (std::isnan(integral))
            return 0;
        if (integral >= 2147483648.0f)
            return std::numeric_limits<int32_t>::max();
        if (integral <= -2147483648.0f)
            return std::numeric_limits<int32_t>::min();
        return int32_t(integral);
    }
};
} // namespace CorvaEngine
