#pragma once

#include <cmath>

namespace physics2d
{
// value within [low, high]; a NaN, which no comparison would catch, becomes
// fallback.
inline float ClampOrDefault(float value, float low, float high, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < low ? low : (value > high ? high : value);
}
} // namespace physics2d
