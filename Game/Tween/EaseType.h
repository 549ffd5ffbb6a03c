/*
 * Numbers the easing equations; Easing::lookupEaseFunction uses the number as a table index, so
 * the order here and the order of that table must match.
 */
#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace TweenEngine
{
// The easing equations by number. Values outside 0 to 31 ease linearly.
enum class EaseType : int32_t
{
    Linear = 0,
    SineIn = 1,
    SineOut = 2,
    SineInOut = 3,
    QuadIn = 4,
    QuadOut = 5,
    QuadInOut = 6,
    CubicIn = 7,
    CubicOut = 8,
    CubicInOut = 9,
    QuartIn = 10,
    QuartOut = 11,
    QuartInOut = 12,
    QuintIn = 13,
    QuintOut = 14,
    QuintInOut = 15,
    ExpoIn = 16,
    ExpoOut = 17,
    ExpoInOut = 18,
    CircIn = 19,
    CircOut = 20,
    CircInOut = 21,
    ElasticIn = 22,
    ElasticOut = 23,
    ElasticInOut = 24,
    Punch = 25,
    BackIn = 26,
    BackOut = 27,
    BackInOut = 28,
    BounceIn = 29,
    BounceOut = 30,
    BounceInOut = 31,
};

// One more than the highest value, so it must grow with the enum. The lookup also uses it as the
// slot for unknown values.
inline constexpr int32_t kEaseTypeCount = 32;
} // namespace TweenEngine

NAKRI_DECLARE_VALUE_TYPE(TweenEngine::EaseType);
