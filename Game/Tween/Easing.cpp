/*
 * Computes the easing curves and hands them out as shared function objects. The equations turn the
 * elapsed time into a fraction of the duration, shape it and scale it by the change; all but Punch
 * work from the start value. lookupEaseFunction maps an ease number to a slot, makes the object
 * for that slot on first request and returns the same one afterwards. The equations themselves
 * keep no state between calls.
 */
#include "Game/Tween/Easing.h"

#include "Platform/ManagedRuntime/ClassDescription.h"

#include <cmath>
#include <cstdint>
#include <numbers>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<TweenEngine::EaseType>::s_Class{
    Nakri::DescribeEnum<TweenEngine::EaseType>("", "EaseType")};

namespace TweenEngine
{
// With constinit these are initialised before any code runs, so no static constructor can find
// them unready.
constinit Nakri::ClassInfo EaseFunction::s_Class{Nakri::DescribeClass<EaseFunction>("", "EaseFunction")};
constinit Nakri::ClassInfo Easing::s_Class{Nakri::DescribeClass<Easing>("", "Easing")};

EaseFunction* EaseFunction::New(Function function)
{
    // The target is null because the equations are static; Invoke still passes it as the first
    // argument and the thunks ignore it. Invoke casts the void* back to Function, so the signature
    // must match exactly.
    return static_cast<EaseFunction*>(NewWithFunction(&s_Class, nullptr, reinterpret_cast<void*>(function)));
}

// Every step rounds to float except the named double terms, which stay
// double until their one narrowing: a tween then shows the same values on
// every build and platform.
namespace
{
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The trigonometric and power terms: double from float inputs, then narrowed.
float Cosine(double x)
{
    return float(std::cos(x));
}
float Sine(double x)
{
    return float(std::sin(x));
}
float PowerOfTwo(float exponent)
{
    return float(std::pow(2.0, double(exponent)));
}

// sin(x * 2 pi / p) with the angle in double.
float ElasticSine(float x, float p)
{
    return Sine(double(x) * kTwoPi / double(p));
}

// Sets how far the Back curves overshoot: this value gives about 10% of the change. The in-out
// curve spends only c / 2 on each half, so it needs the larger constant below for the same 10%.
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackInOutOvershoot = 2.5949094f;

// Compared in double with the float fraction widened.
constexpr double kBounceFirst = 1.0 / 2.75;
// The bounds are about 0.364, 0.727 and 0.909 of the duration, the moments when the value touches
// the end and bounces off.
constexpr double kBounceSecond = 2.0 / 2.75;
constexpr double kBounceThird = 2.5 / 2.75;
// The offsets are float constants.
constexpr float kBounceSecondOffset = float(1.5 / 2.75);
// Each offset is the middle of its arc: 2.25 lies halfway between 2 and 2.5, and 2.625 halfway
// between 2.5 and 2.75.
constexpr float kBounceThirdOffset = float(2.25 / 2.75);
constexpr float kBounceFourthOffset = float(2.625 / 2.75);

// One swing takes 0.3 of the duration, so a punch makes 3 1/3 swings.
constexpr float kPunchAngle = float(2.0 * std::numbers::pi / 0.3);
} // namespace

float Easing::Linear(float t, float b, float c, float d)
{
    // d must not be 0: 0 / 0 is NaN and would carry through to the result. The same holds for the
    // other equations that divide before any early return.
    const float u = t / d;
    return c * u + b;
}

float Easing::SineIn(float t, float b, float c, float d)
{
    const float u = t / d;
    // A quarter cosine falling from 1 to 0: with c = 10 the terms give -10 + 10 = 0 at the start
    // and 0 + 10 = 10 at the end.
    return -c * Cosine(double(u) * kPi / 2.0) + c + b;
}

float Easing::SineOut(float t, float b, float c, float d)
{
    const float u = t / d;
    return c * Sine(double(u) * kPi / 2.0) + b;
}

float Easing::SineInOut(float t, float b, float c, float d)
{
    const float u = t / d;
    return -c / 2.0f * (Cosine(kPi * double(u)) - 1.0f) + b;
}

float Easing::QuadIn(float t, float b, float c, float d)
{
    const float u = t / d;
    // The grouping is part of the result: c * u * u can round differently from c * (u * u).
    return c * (u * u) + b;
}

float Easing::QuadOut(float t, float b, float c, float d)
{
    const float u = t / d;
    return -c * u * (u - 2.0f) + b;
}

float Easing::QuadInOut(float t, float b, float c, float d)
{
    // v runs from 0 to 2, one unit for each half. Both branches give c / 2 at v = 1, so the curve
    // has no jump there.
    const float v = t / (d / 2.0f);
    if (v < 1.0f)
        return c / 2.0f * (v * v) + b;
    return -c / 2.0f * ((v - 1.0f) * (v - 3.0f) - 1.0f) + b;
}

float Easing::CubicIn(float t, float b, float c, float d)
{
    const float u = t / d;
    return c * (u * u * u) + b;
}

float Easing::CubicOut(float t, float b, float c, float d)
{
    // w runs from -1 to 0, which plays the ease-in backwards from the end: halfway, w = -0.5 gives
    // -0.125 + 1 = 0.875 of the change.
    const float w = t / d - 1.0f;
    return c * (w * w * w + 1.0f) + b;
}

float Easing::CubicInOut(float t, float b, float c, float d)
{
    const float v = t / (d / 2.0f);
    if (v < 1.0f)
        return c / 2.0f * (v * v * v) + b;
    const float w = v - 2.0f;
    return c / 2.0f * (w * w * w + 2.0f) + b;
}

float Easing::QuartIn(float t, float b, float c, float d)
{
    const float u = t / d;
    return c * (u * u * u * u) + b;
}

float Easing::QuartOut(float t, float b, float c, float d)
{
    const float w = t / d - 1.0f;
    // An even power loses the sign of w, so the formula is negated, unlike the cubic and quintic
    // ones: w = -1 gives 0 and w = 0 gives c.
    return -c * (w * w * w * w - 1.0f) + b;
}

float Easing::QuartInOut(float t, float b, float c, float d)
{
    const float v = t / (d / 2.0f);
    if (v < 1.0f)
        return c / 2.0f * (v * v * v * v) + b;
    const float w = v - 2.0f;
    return -c / 2.0f * (w * w * w * w - 2.0f) + b;
}

float Easing::QuintIn(float t, float b, float c, float d)
{
    const float u = t / d;
    return c * (u * u * u * u * u) + b;
}

float Easing::QuintOut(float t, float b, float c, float d)
{
    const float w = t / d - 1.0f;
    return c * (w * w * w * w * w + 1.0f) + b;
}

float Easing::QuintInOut(float t, float b, float c, float d)
{
    const float v = t / (d / 2.0f);
    if (v < 1.0f)
        return c / 2.0f * (v * v * v * v * v) + b;
    const float w = v - 2.0f;
    return c / 2.0f * (w * w * w * w * w + 2.0f) + b;
}

float Easing::ExpoIn(float t, float b, float c, float d)
{
    // 2^-10 would leave c / 1024 at the start.
    if (t == 0.0f)
        return b;
    const float u = t / d;
    return c * PowerOfTwo(10.0f * (u - 1.0f)) + b;
}

float Easing::ExpoOut(float t, float b, float c, float d)
{
    // Without this the tween would end c / 1024 short, as 2^-10 is not 0. The start needs no such
    // test: 1 - 2^0 is exactly 0.
    if (t == d)
        return b + c;
    const float u = t / d;
    return c * (1.0f - PowerOfTwo(-10.0f * u)) + b;
}

float Easing::ExpoInOut(float t, float b, float c, float d)
{
    if (t == 0.0f)
        return b;
    if (t == d)
        return b + c;
    const float v = t / (d / 2.0f);
    if (v < 1.0f)
        return c / 2.0f * PowerOfTwo(10.0f * (v - 1.0f)) + b;
    // Starts at 2 - 2^0 = 1, thus c / 2, where the first half stops.
    return c / 2.0f * (2.0f - PowerOfTwo(-10.0f * (v - 1.0f))) + b;
}

float Easing::CircIn(float t, float b, float c, float d)
{
    const float u = t / d;
    // t must stay within 0 to d: for u above 1 the root is taken of a negative number and the
    // result is NaN.
    return -c * (std::sqrt(1.0f - u * u) - 1.0f) + b;
}

float Easing::CircOut(float t, float b, float c, float d)
{
    const float w = t / d - 1.0f;
    return c * std::sqrt(1.0f - w * w) + b;
}

float Easing::CircInOut(float t, float b, float c, float d)
{
    const float v = t / (d / 2.0f);
    if (v < 1.0f)
        return -c / 2.0f * (std::sqrt(1.0f - v * v) - 1.0f) + b;
    const float w = v - 2.0f;
    return c / 2.0f * (std::sqrt(1.0f - w * w) + 1.0f) + b;
}

float Easing::ElasticIn(float t, float b, float c, float d)
{
    if (t == 0.0f)
        return b;
    const float u = t / d;
    if (u == 1.0f)
        return b + c;
    // p is the length of one swing and s a quarter of it. The shift makes the sine -1 at w = 0, so
    // the curve arrives exactly at b + c; at t = 0 a remainder of about c / 2048 would be left,
    // hence the early return.
    const float p = 0.3f * d;
    const float s = p / 4.0f;
    const float w = u - 1.0f;
    return b - c * PowerOfTwo(10.0f * w) * ElasticSine(w * d - s, p);
}

float Easing::ElasticOut(float t, float b, float c, float d)
{
    if (t == 0.0f)
        return b;
    const float u = t / d;
    // Here the remainder is at the end: the swing has faded to about c / 2048 but is not 0.
    if (u == 1.0f)
        return b + c;
    const float p = 0.3f * d;
    const float s = p / 4.0f;
    return b + c + c * PowerOfTwo(-10.0f * u) * ElasticSine(u * d - s, p);
}

float Easing::ElasticInOut(float t, float b, float c, float d)
{
    if (t == 0.0f)
        return b;
    const float v = t / (d / 2.0f);
    if (v == 2.0f)
        return b + c;
    const float p = 0.45f * d;
    const float s = p / 4.0f;
    // w runs from -1 to 1, and the swing grows up to w = 0 and fades after it. There the sine is
    // -1 and both branches give b + c / 2.
    const float w = v - 1.0f;
    if (v < 1.0f)
        return b - 0.5f * c * PowerOfTwo(10.0f * w) * ElasticSine(w * d - s, p);
    return b + c + 0.5f * c * PowerOfTwo(-10.0f * w) * ElasticSine(w * d - s, p);
}

float Easing::Punch(float t, float, float c, float d)
{
    if (t == 0.0f)
        return 0.0f;
    const float u = t / d;
    // The sine is not 0 after 3 1/3 swings, so the return to 0 has to be forced.
    if (u == 1.0f)
        return 0.0f;
    // All float: the angle is the float product, not a double one.
    return c * PowerOfTwo(-10.0f * u) * Sine(double(u * kPunchAngle));
}

float Easing::BackIn(float t, float b, float c, float d)
{
    const float u = t / d;
    const float s = kBackOvershoot;
    // The last factor is negative until u = s / (s + 1), about 0.63, so for a positive c the value
    // stays below b that long before it climbs.
    return c * (u * u) * ((s + 1.0f) * u - s) + b;
}

float Easing::BackOut(float t, float b, float c, float d)
{
    const float w = t / d - 1.0f;
    const float s = kBackOvershoot;
    return c * (w * w * ((s + 1.0f) * w + s) + 1.0f) + b;
}

float Easing::BackInOut(float t, float b, float c, float d)
{
    const float v = t / (d / 2.0f);
    const float s = kBackInOutOvershoot;
    if (v < 1.0f)
        return c / 2.0f * (v * v) * ((s + 1.0f) * v - s) + b;
    const float w = v - 2.0f;
    return c / 2.0f * (w * w * ((s + 1.0f) * w + s) + 2.0f) + b;
}

float Easing::BounceIn(float t, float b, float c, float d)
{
    // BounceOut with time and value both reversed. It runs from 0, not b, so that b is added once:
    // at t = d it yields 0 and the result is c + b.
    return c - BounceOut(d - t, 0.0f, c, d) + b;
}

float Easing::BounceOut(float t, float b, float c, float d)
{
    const float u = t / d;
    // Four parabolas of the same steepness, 7.5625 = 2.75 * 2.75, each reaching 1 at its bounds.
    // For u = 0.5 the second applies: w is about -0.0455, giving 0.015625 + 0.75 = 0.765625 of the
    // change.
    if (double(u) < kBounceFirst)
        return c * 7.5625f * (u * u) + b;
    if (double(u) < kBounceSecond)
    {
        const float w = u - kBounceSecondOffset;
        return c * (7.5625f * (w * w) + 0.75f) + b;
    }
    if (double(u) < kBounceThird)
    {
        const float w = u - kBounceThirdOffset;
        return c * (7.5625f * (w * w) + 0.9375f) + b;
    }
    const float w = u - kBounceFourthOffset;
    return c * (7.5625f * (w * w) + 0.984375f) + b;
}

float Easing::BounceInOut(float t, float b, float c, float d)
{
    // Each half runs a full bounce at double speed and half height. At t = d / 2 the second branch
    // starts from BounceOut(0) = 0 and gives c / 2 + b.
    if (t < d / 2.0f)
        return (c - BounceOut(d - 2.0f * t, 0.0f, c, d)) * 0.5f + b;
    return BounceOut(2.0f * t - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

namespace
{
// Adds the leading target parameter that Function requires. As the equation is a template
// argument, each one gets a thunk with its own address.
template <float (*Equation)(float, float, float, float)>
float Thunk(System::Object*, float t, float b, float c, float d)
{
    return Equation(t, b, c, d);
}

// By ease type, then the slot shared by every other value.
constexpr EaseFunction::Function kEaseThunks[kEaseTypeCount + 1] = {
    &Thunk<&Easing::Linear>,       &Thunk<&Easing::SineIn>,      &Thunk<&Easing::SineOut>,
    &Thunk<&Easing::SineInOut>,    &Thunk<&Easing::QuadIn>,      &Thunk<&Easing::QuadOut>,
    &Thunk<&Easing::QuadInOut>,    &Thunk<&Easing::CubicIn>,     &Thunk<&Easing::CubicOut>,
    &Thunk<&Easing::CubicInOut>,   &Thunk<&Easing::QuartIn>,     &Thunk<&Easing::QuartOut>,
    &Thunk<&Easing::QuartInOut>,   &Thunk<&Easing::QuintIn>,     &Thunk<&Easing::QuintOut>,
    &Thunk<&Easing::QuintInOut>,   &Thunk<&Easing::ExpoIn>,      &Thunk<&Easing::ExpoOut>,
    &Thunk<&Easing::ExpoInOut>,    &Thunk<&Easing::CircIn>,      &Thunk<&Easing::CircOut>,
    &Thunk<&Easing::CircInOut>,    &Thunk<&Easing::ElasticIn>,   &Thunk<&Easing::ElasticOut>,
    &Thunk<&Easing::ElasticInOut>, &Thunk<&Easing::Punch>,       &Thunk<&Easing::BackIn>,
    &Thunk<&Easing::BackOut>,      &Thunk<&Easing::BackInOut>,   &Thunk<&Easing::BounceIn>,
    &Thunk<&Easing::BounceOut>,    &Thunk<&Easing::BounceInOut>, &Thunk<&Easing::Linear>,
};

// Static slots: the collector scans static data, so the objects live for the
// run. Main thread only, so no lock.
constinit EaseFunction* s_EaseFunctions[kEaseTypeCount + 1] = {};
} // namespace

EaseFunction* Easing::lookupEaseFunction(EaseType easeType)
{
    const int32_t value = int32_t(easeType);
    // Negative and too large values both go to the last slot: -1 and 40 become 32.
    // EaseType::Linear keeps slot 0, so its object is not the one those values share.
    const int32_t slot = value >= 0 && value < kEaseTypeCount ? value : kEaseTypeCount;
    // A failed allocation leaves the slot null, so the next request tries again.
    if (s_EaseFunctions[slot] == nullptr)
        s_EaseFunctions[slot] = EaseFunction::New(kEaseThunks[slot]);
    return s_EaseFunctions[slot];
}
} // namespace TweenEngine
