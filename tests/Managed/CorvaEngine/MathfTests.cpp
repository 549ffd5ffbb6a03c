/*
 * Pins the numeric edge cases of Mathf: tolerance limits, ties in rounding, saturation, NaN,
 * signed zero and the damping step. Most tests run a table of inputs with exact expected results.
 * Where +0 and -0 must be told apart the raw bits are compared, since == treats them as equal. The
 * SmoothDamp tests also follow the velocity, which the function updates through its reference
 * parameter.
 */
#include "Managed/CorvaEngine/Mathf.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::Mathf;
using CorvaEngine::MathfLimits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

TEST(Mathf, EpsilonIsTheSmallestNormalFloat)
{
    // Exponent field 1 and an empty mantissa: 2^-126, about 1.18e-38. The smallest denormal below
    // has just the lowest bit set, 2^-149.
    EXPECT_EQ(Bits(Mathf::Epsilon), 0x00800000u);
    EXPECT_EQ(Bits(MathfLimits::MinNormal), 0x00800000u);
    EXPECT_EQ(Bits(MathfLimits::MinDenormal), 0x00000001u);
    EXPECT_EQ(Mathf::Epsilon * 8.0f, 9.4039548e-38f);
}

TEST(Mathf, ApproximatelyAtBothLimits)
{
    struct Case
    {
        float a, b;
        bool expected;
    };
    // At 1000 the allowed difference is about 0.001, so 0.0009 passes; at 1 it is about 0.000001,
    // so 0.00001 does not. The pair near -2 needs the tolerance to come from magnitudes, and NaN
    // is not even close to itself.
    const Case cases[] = {
        {0.0f, 5e-38f, true},        // under the absolute floor of 8 * Epsilon
        {0.0f, 1e-37f, false},       // just over it
        {1000.0f, 1000.0009f, true}, // within one millionth of the larger
        {1.0f, 1.00001f, false},     // ten millionths apart
        {-2.0f, -2.0000010f, true},  {kNaN, kNaN, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected) << c.a << " " << c.b;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(Mathf::Approximately(c.b, c.a), c.expected) << c.b << " " << c.a;
    }
}

TEST(Mathf, RoundingHalvesToEven)
{
    struct Case
    {
        float value;
        float rounded;
    };
    // 2.5 goes down to 2 and 3.5 up to 4, the even neighbours. 2.5000002 is the next float above
    // the tie and so rounds up to 3.
    const Case cases[] = {{0.5f, 0.0f},   {1.5f, 2.0f},   {2.5f, 2.0f},       {3.5f, 4.0f},
                          {-2.5f, -2.0f}, {-0.5f, -0.0f}, {2.5000002f, 3.0f}, {-1.2f, -1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Comparing bits makes sure that -0.5 gives -0 and not +0.
        EXPECT_EQ(Bits(Mathf::Round(c.value)), Bits(c.rounded));
        EXPECT_EQ(Mathf::RoundToInt(c.value), int32_t(c.rounded));
    }
}

TEST(Mathf, IntegerConversionsSaturateAndNaNGivesZero)
{
    struct Case
    {
        float value;
        int32_t round, ceil, floor;
    };
    // In C++ casting a float outside the int32_t range is undefined, so these values need handling
    // before the cast. 2^31 is one past kIntMax and saturates, while -2^31 is exactly kIntMin. For
    // -0.5 the tie goes to the even 0, the ceiling is 0 and the floor is -1.
    const Case cases[] = {
        {3e9f, kIntMax, kIntMax, kIntMax},
        {-3e9f, kIntMin, kIntMin, kIntMin},
        {kInf, kIntMax, kIntMax, kIntMax},
        {-kInf, kIntMin, kIntMin, kIntMin},
        {kNaN, 0, 0, 0},
        {2147483648.0f, kIntMax, kIntMax, kIntMax},
        {2147483520.0f, 2147483520, 2147483520, 2147483520}, // the largest float below 2^31
        {-2147483648.0f, kIntMin, kIntMin, kIntMin},
        {-0.5f, 0, 0, -1},
        {1.25f, 1, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Mathf::RoundToInt(c.value), c.round);
        EXPECT_EQ(Mathf::CeilToInt(c.value), c.ceil);
        EXPECT_EQ(Mathf::FloorToInt(c.value), c.floor);
    }
}

TEST(Mathf, SignMinMaxAndClamp)
{
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    // Negative zero counts as positive, because it compares equal to zero.
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    // The literal becomes the negative denormal nearest to zero, which must still count as
    // negative.
    EXPECT_EQ(Mathf::Sign(-1e-45f), -1.0f);
    EXPECT_EQ(Mathf::Sign(kNaN), -1.0f);

    // With a NaN the second argument wins.
    EXPECT_EQ(Mathf::Min(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Min(1.0f, kNaN)));
    EXPECT_EQ(Mathf::Max(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Max(1.0f, kNaN)));
    EXPECT_EQ(Mathf::Min(-3, 2), -3);
    EXPECT_EQ(Mathf::Max(-3, 2), 2);

    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Clamp(-5.0f, 0.0f, 3.0f), 0.0f);
    // NaN compares false with both limits and passes through unclamped.
    EXPECT_TRUE(std::isnan(Mathf::Clamp(kNaN, 0.0f, 3.0f)));
    EXPECT_EQ(Mathf::Clamp01(1.5f), 1.0f);
    // The factor is clamped to 0..1, so 3 acts as 1 and, on the next line, -1 acts as 0.
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, 3.0f), 4.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, -1.0f), 2.0f);
    // Equal ends would mean a division by zero; the result is 0 instead.
    EXPECT_EQ(Mathf::InverseLerp(3.0f, 3.0f, 5.0f), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 3.0f), 0.5f);
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 9.0f), 1.0f);
}

TEST(Mathf, MoveTowardsRepeatAndDeltaAngle)
{
    // A step longer than the remaining distance stops at the target: 20 allowed, 10 needed.
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 20.0f), 10.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(10.0f, 0.0f, 3.0f), 7.0f);

    // The result lies in the range from 0 up to the length even for negative input: -1 + 360 =
    // 359, and 725 - 2 * 360 = 5.
    EXPECT_EQ(Mathf::Repeat(-1.0f, 360.0f), 359.0f);
    EXPECT_EQ(Mathf::Repeat(725.0f, 360.0f), 5.0f);
    // A zero length gives NaN and raises nothing.
    EXPECT_TRUE(std::isnan(Mathf::Repeat(3.0f, 0.0f)));

    struct Case
    {
        float current, target, delta;
    };
    // The result is the shorter way round: 350 - 10 = 340 is more than half a turn, so it becomes
    // 340 - 360 = -20. Exactly 180 stays positive, 181 turns into -179.
    const Case cases[] = {{10.0f, 350.0f, -20.0f}, {350.0f, 10.0f, 20.0f}, {0.0f, 180.0f, 180.0f},
                          {0.0f, 181.0f, -179.0f}, {720.0f, 10.0f, 10.0f}, {-90.0f, 90.0f, 180.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(Mathf::DeltaAngle(c.current, c.target), c.delta) << c.current << " " << c.target;
}

TEST(Mathf, LogarithmOfABase)
{
    EXPECT_FLOAT_EQ(Mathf::Log(8.0f, 2.0f), 3.0f);
    // log 1 / log 0.5 is -0 in double precision: the result is +0.
    EXPECT_EQ(Bits(Mathf::Log(1.0f, 0.5f)), 0u);
    // Without a base the logarithm is the natural one.
    EXPECT_FLOAT_EQ(Mathf::Log(std::exp(2.0f)), 2.0f);
}

TEST(MathfSmoothDamp, OvershootReturnsTheTargetExactly)
{
    // At 100 units per second a step of 0.1 would cover about 10 units, far past the target at
    // distance 1.
    float velocity = 100.0f;
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 1.0f, velocity, 1.0f, kInf, 0.1f), 1.0f);
    EXPECT_EQ(velocity, 0.0f);
}

TEST(MathfSmoothDamp, PausedStepNeverMakesTheVelocityNaN)
{
    struct Case
    {
        float current, target, velocity, expectedVelocity;
    };
    // At the target the step counts as an overshoot, whose velocity was a
    // division by the step length.
    const Case cases[] = {
        {5.0f, 5.0f, 2.0f, 0.0f}, {5.0f, 5.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 1.5f, 1.5f}, {3.0f, 0.0f, -0.5f, -0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.current);
        // A copy, because SmoothDamp writes the new velocity back into its argument.
        float velocity = c.velocity;
        EXPECT_EQ(Mathf::SmoothDamp(c.current, c.target, velocity, 0.3f, kInf, 0.0f), c.current);
        // Away from the target a step of zero length keeps the velocity as it was; at the target
        // it becomes 0.
        EXPECT_EQ(velocity, c.expectedVelocity);
    }
}

TEST(MathfSmoothDamp, ApproachesWithoutPassingAndSmoothTimeHasAFloor)
{
    float position = 0.0f, velocity = 0.0f;
    // 200 steps of 1/60 make about 3.3 seconds, more than six smooth times of 0.5, enough to come
    // within 0.01 of the target.
    for (int step = 0; step < 200; ++step)
    {
        const float next = Mathf::SmoothDamp(position, 10.0f, velocity, 0.5f, kInf, 1.0f / 60.0f);
        ASSERT_GE(next, position);
        ASSERT_LE(next, 10.0f);
        position = next;
    }
    EXPECT_NEAR(position, 10.0f, 0.01f);

    float v1 = 0.3f, v2 = 0.3f;
    // A smooth time of 0 must act like 0.0001. The step is a fifth of that, and each call gets its
    // own velocity because both write to it.
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 2.0f, v1, 0.0f, 4.0f, 0.00002f),
              Mathf::SmoothDamp(0.0f, 2.0f, v2, 0.0001f, 4.0f, 0.00002f));
    EXPECT_EQ(v1, v2);
}
} // namespace
} // namespace CorvaEngineTests
