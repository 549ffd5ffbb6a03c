/*
 * Pins down the numeric rules of Vector2, Vector3 and Vector4: the two kinds of equality, hashing,
 * normalising, stepping and damping towards a target, interpolation, conversion and text. Many
 * cases sit exactly on a threshold or feed in NaN, zero or a negative value, where a small change
 * of formula would show. Results that must be the very same floats are compared by bits through
 * ExpectSameBits, and results that go through roots or angles get a tolerance. SmoothDamp takes
 * the velocity by reference and updates it, so those tests check both the position and the
 * velocity.
 */
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::Mathf;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Bit-exact: "returns target itself" means the same floats, not nearly them.
void ExpectSameBits(const Vector3& actual, const Vector3& expected)
{
    // Comparing bits also tells 0 from -0, and it lets a NaN match the same NaN.
    EXPECT_EQ(Bits(actual.x), Bits(expected.x));
    EXPECT_EQ(Bits(actual.y), Bits(expected.y));
    EXPECT_EQ(Bits(actual.z), Bits(expected.z));
}

TEST(VectorEquality, SquaredDistanceBelowTheTolerance)
{
    // The largest float below 1e-10, which the float nearest 1e-10 exceeds.
    EXPECT_EQ(CorvaEngine::ValueRules::kVectorEqualityTolerance, std::nextafter(1e-10f, 0.0f));
    // At 1e-5 apart the squared distance is the tolerance itself: not below.
    EXPECT_EQ(0.00001f * 0.00001f, CorvaEngine::ValueRules::kVectorEqualityTolerance);

    struct Case
    {
        float offset;
        bool equal;
    };
    // An offset of 0.000009 squares to 8.1e-11, below the tolerance, so the vectors are equal;
    // 0.00001 squares to the tolerance itself, so they are not. The sign of the offset is lost in
    // the square.
    const Case cases[] = {{0.0f, true}, {0.000009f, true}, {-0.000009f, true}, {0.00001f, false}, {0.001f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // The offset moves between components, x and y for Vector2, z for Vector3 and w for
        // Vector4, so a comparison that leaves out the last component fails.
        EXPECT_EQ(Vector2(0.0f, 0.0f) == Vector2(c.offset, 0.0f), c.equal);
        EXPECT_EQ(Vector2(0.0f, 0.0f) != Vector2(0.0f, c.offset), !c.equal);
        EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f) == Vector3(0.0f, 0.0f, c.offset), c.equal);
        EXPECT_EQ(Vector4(0.0f, 0.0f, 0.0f, 0.0f) == Vector4(0.0f, 0.0f, 0.0f, c.offset), c.equal);
    }

    // A NaN component never compares equal, itself included.
    const Vector2 nan2(kNaN, 0.0f);
    // The squared distance becomes NaN, and an ordered comparison with NaN is false. For that
    // reason != has to be the negation of ==: a test of its own with >= would be false as well.
    const Vector3 nan3(0.0f, kNaN, 0.0f);
    const Vector4 nan4(0.0f, 0.0f, 0.0f, kNaN);
    EXPECT_FALSE(nan2 == nan2);
    EXPECT_TRUE(nan2 != nan2);
    EXPECT_FALSE(nan3 == nan3);
    EXPECT_FALSE(nan4 == nan4);
}

TEST(VectorEquality, EqualsTakesOnlyABoxOfTheExactTypeAndNaNEqualsNaN)
{
    // Each vector carries a NaN in y, so the positive checks below also show that Equals matches
    // NaN with NaN, where == does not.
    const Vector2 v2(1.0f, kNaN);
    const Vector3 v3(1.0f, kNaN, 0.0f);
    const Vector4 v4(1.0f, kNaN, 0.0f, 0.0f);

    EXPECT_TRUE(v2.Equals(Boxed(v2)));
    EXPECT_TRUE(v3.Equals(Boxed(v3)));
    EXPECT_TRUE(v4.Equals(Boxed(v4)));
    // The same floats in another vector type, or none at all.
    EXPECT_FALSE(v2.Equals(Boxed(v3)));
    // Both start with 1 and NaN, so the type of the box decides and not the floats.
    EXPECT_FALSE(v3.Equals(Boxed(v2)));
    EXPECT_FALSE(v4.Equals(Boxed(v3)));
    EXPECT_FALSE(v2.Equals(nullptr));
    EXPECT_FALSE(Vector2(1.0f, 0.0f).Equals(Boxed(1.0f)));
    // Float equality: +0 equals -0, and nearly equal is not equal.
    EXPECT_TRUE(Vector3(0.0f, 0.0f, 0.0f).Equals(Boxed(Vector3(-0.0f, 0.0f, -0.0f))));
    // The operator == would accept this pair, since 1e-6 squared is far below its tolerance.
    EXPECT_FALSE(Vector3(0.0f, 0.0f, 0.0f).Equals(Boxed(Vector3(0.0f, 0.000001f, 0.0f))));
}

TEST(VectorHash, FieldBitsWithArithmeticShifts)
{
    struct Case
    {
        int32_t hash;
        uint32_t expected;
    };
    // The bits of -1, -2, -3 and -4 are 0xBF800000, 0xC0000000, 0xC0400000 and 0xC0800000.
    // Combining x, y shifted left by two, z shifted right by two and w shifted right by one with
    // exclusive or gives these words. The right shifts must keep the sign: z then adds 0xF0100000,
    // while a shift that fills with zeros would add 0x30100000 and turn the first result into
    // 0x8F900000.
    const Case cases[] = {
        {Vector3(-1.0f, 0.0f, -3.0f).GetHashCode(), 0x4F900000u},
        {Vector2(-1.0f, -3.0f).GetHashCode(), 0xBE800000u},
        {Vector4(-1.0f, -2.0f, -3.0f, -4.0f).GetHashCode(), 0xAFD00000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(c.hash), c.expected);
    // The bit pattern: 0 and -0 are Equals but hash differently.
    EXPECT_NE(Vector3(0.0f, 0.0f, 0.0f).GetHashCode(), Vector3(-0.0f, 0.0f, 0.0f).GetHashCode());
}

TEST(VectorNormalize, NothingAtOrBelowTheThresholdBecomesAUnitVector)
{
    struct Case
    {
        float length;
        float expected;
    };
    // A length of exactly 1e-5 still gives the zero vector, and 2e-5 is already scaled up to 1.
    // The row with -3 shows that the direction survives: the result is -1.
    const Case cases[] = {{1e-6f, 0.0f}, {1e-5f, 0.0f}, {2e-5f, 1.0f}, {-3.0f, -1.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        // The same length goes through the in-place, property and static forms, so they have to
        // agree on the threshold. With one component set the result is exactly 1, -1 or 0, which
        // allows EXPECT_EQ.
        Vector2 inPlace(c.length, 0.0f);
        inPlace.Normalize();
        EXPECT_EQ(inPlace.x, c.expected);
        EXPECT_EQ(Vector2(0.0f, c.length).get_normalized().y, c.expected);
        EXPECT_EQ(Vector3::Normalize(Vector3(0.0f, 0.0f, c.length)).z, c.expected);
        EXPECT_EQ(Vector3(c.length, 0.0f, 0.0f).get_normalized().x, c.expected);
    }
}

TEST(Vector3MoveTowards, ReachesTheTargetItself)
{
    const Vector3 a(0.1f, 0.2f, 0.3f);
    const Vector3 b(0.7f, 1.1f, -0.4f);
    const float distance = Vector3::Distance(a, b);

    ExpectSameBits(Vector3::MoveTowards(a, b, 0.0f), a);
    // A step of exactly the remaining distance must hand back b. Adding the scaled difference to a
    // could miss it by a rounding error, and a caller that waits for equality might not finish.
    ExpectSameBits(Vector3::MoveTowards(a, b, distance), b);
    ExpectSameBits(Vector3::MoveTowards(a, b, 100.0f), b);
    // Start and target coincide, so the distance is zero and dividing by it would give NaN.
    ExpectSameBits(Vector3::MoveTowards(b, b, 1.0f), b);
    // Part of the way: along the line, at the step's distance.
    const Vector3 step = Vector3::MoveTowards(a, b, distance * 0.25f);
    EXPECT_NEAR(Vector3::Distance(a, step), distance * 0.25f, 1e-6f);
    EXPECT_NEAR(Vector3::Distance(step, b), distance * 0.75f, 1e-6f);
    // A negative step moves away.
    EXPECT_GT(Vector3::Distance(Vector3::MoveTowards(a, b, -1.0f), b), distance);
}

TEST(Vector2Angle, DegreesInRangeAndNeverNaN)
{
    EXPECT_FLOAT_EQ(Vector2::Angle(Vector2(1.0f, 0.0f), Vector2(-1.0f, 0.0f)), 180.0f);
    // The second vector is three units long; the angle does not depend on length.
    EXPECT_FLOAT_EQ(Vector2::Angle(Vector2(1.0f, 0.0f), Vector2(0.0f, 3.0f)), 90.0f);
    // A zero vector normalises to zero: 90 degrees against anything.
    EXPECT_FLOAT_EQ(Vector2::Angle(Vector2(1.0f, 0.0f), Vector2(0.0f, 0.0f)), 90.0f);

    // The normalised dot product of (2, 3) and (-2, -3) rounds to
    // -1.00000012, that of (1, 4) with itself to 1.00000012.
    const Vector2 directions[] = {{2.0f, 3.0f}, {1.0f, 4.0f}, {0.1f, 0.3f}, {1e-3f, 2e-3f}, {12345.0f, -0.001f}};
    // These products slip just outside [-1, 1], where the arc cosine is NaN, so the product has to
    // be clamped first.
    for (const Vector2& d : directions)
    {
        SCOPED_TRACE(d.x);
        const float opposite = Vector2::Angle(d, -d);
        const float same = Vector2::Angle(d, d);
        EXPECT_FALSE(std::isnan(opposite));
        EXPECT_FALSE(std::isnan(same));
        // The arc cosine is steep near its ends: a product one float step below 1, about 6e-8,
        // already means roughly 0.02 degrees. Hence the wide tolerance.
        EXPECT_NEAR(opposite, 180.0f, 0.05f);
        EXPECT_NEAR(same, 0.0f, 0.05f);
    }
}

TEST(Vector3SmoothDamp, OvershootStopsAtTheTargetWithZeroVelocity)
{
    const Vector3 target(1.0f, 0.0f, 0.0f);
    // At 100 units a second for 0.1 seconds the motion would run far past a target one unit away.
    Vector3 velocity(100.0f, 0.0f, 0.0f);
    const Vector3 output = Vector3::SmoothDamp(Vector3(), target, velocity, 1.0f, Mathf::Infinity, 0.1f);
    ExpectSameBits(output, target);
    // With the velocity cleared too, the next step does not set off again from the target. The bit
    // comparison asks for +0 in each component.
    ExpectSameBits(velocity, Vector3());
}

TEST(Vector3SmoothDamp, PausedStepKeepsPositionAndVelocity)
{
    struct Case
    {
        Vector3 current;
        Vector3 target;
        Vector3 velocity;
    };
    // The time step is zero in all rows. The second and third start at the target, where a
    // velocity worked out as distance over time would be 0 / 0. The last has a target a million
    // units away, so the start must not be lost in large intermediate values.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, {0.5f, 0.0f, -1.0f}},
        {{4.0f, 4.0f, 4.0f}, {4.0f, 4.0f, 4.0f}, {0.0f, 0.0f, 0.0f}},
        {{4.0f, 4.0f, 4.0f}, {4.0f, 4.0f, 4.0f}, {2.0f, 0.0f, 0.0f}},
        {{-3.0f, 0.5f, 8.0f}, {1e6f, -1e6f, 0.0f}, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target.x);
        Vector3 velocity = c.velocity;
        const Vector3 output = Vector3::SmoothDamp(c.current, c.target, velocity, 0.3f, Mathf::Infinity, 0.0f);
        EXPECT_NEAR(output.x, c.current.x, 1e-3f);
        EXPECT_NEAR(output.y, c.current.y, 1e-3f);
        EXPECT_NEAR(output.z, c.current.z, 1e-3f);
        EXPECT_TRUE(velocity.ComponentsEqual(c.velocity)) << velocity.x << " " << velocity.y << " " << velocity.z;
    }
}

TEST(Vector3SmoothDamp, SmoothTimeAtMostTheMinimumActsAsTheMinimum)
{
    // Each of these values has to act as 0.0001, the one passed in the second call. The time step
    // is a fifth of that, so the motion is still under way when the results are compared.
    for (float smoothTime : {0.0f, -5.0f, 0.00001f})
    {
        SCOPED_TRACE(smoothTime);
        // Two copies of the velocity, because each call overwrites the one it is given.
        Vector3 v1(0.2f, 0.0f, 0.0f), v2(0.2f, 0.0f, 0.0f);
        const Vector3 a = Vector3::SmoothDamp(Vector3(), Vector3(5.0f, 1.0f, 0.0f), v1, smoothTime, 3.0f, 0.00002f);
        const Vector3 b = Vector3::SmoothDamp(Vector3(), Vector3(5.0f, 1.0f, 0.0f), v2, 0.0001f, 3.0f, 0.00002f);
        ExpectSameBits(a, b);
        ExpectSameBits(v1, v2);
    }
}

TEST(Vector3SmoothDamp, MaxSpeedLimitsTheStep)
{
    Vector3 velocity;
    const Vector3 output = Vector3::SmoothDamp(Vector3(), Vector3(100.0f, 0.0f, 0.0f), velocity, 0.5f, 2.0f, 0.1f);
    EXPECT_GT(output.x, 0.0f);
    // The goal is pulled within maxSpeed * smoothTime = 1 of the start.
    EXPECT_LT(output.x, 1.0f);
}

TEST(Vector3Arithmetic, MinMaxFollowMathfWithNaN)
{
    // Mathf's rule: with a NaN the second argument wins.
    const Vector3 a(kNaN, 1.0f, 5.0f);
    const Vector3 b(2.0f, kNaN, 3.0f);
    // A choice written as a < b ? a : b falls to b when either side is NaN. So x, NaN against 2,
    // gives 2, and y, 1 against NaN, gives NaN. Swapping the arguments would swap these outcomes.
    const Vector3 min = Vector3::Min(a, b);
    const Vector3 max = Vector3::Max(a, b);
    EXPECT_EQ(min.x, 2.0f);
    EXPECT_TRUE(std::isnan(min.y));
    EXPECT_EQ(min.z, 3.0f);
    EXPECT_EQ(max.x, 2.0f);
    EXPECT_TRUE(std::isnan(max.y));
    EXPECT_EQ(max.z, 5.0f);
}

TEST(Vector3Arithmetic, LerpClampsAndClampMagnitudeKeepsShortVectors)
{
    // Small whole numbers, so a + (b - a) is free of rounding and the end points can be compared
    // by bits.
    const Vector3 a(1.0f, 2.0f, 3.0f), b(-1.0f, 0.0f, 7.0f);
    ExpectSameBits(Vector3::Lerp(a, b, 2.0f), b);
    ExpectSameBits(Vector3::Lerp(a, b, -1.0f), a);
    EXPECT_EQ(Vector2::Lerp(Vector2(0.0f, 0.0f), Vector2(4.0f, 8.0f), 0.25f).y, 2.0f);

    // The length of a is about 3.74, below the limit, so the vector has to come back untouched and
    // not rescaled.
    ExpectSameBits(Vector3::ClampMagnitude(a, 10.0f), a);
    // The length is 50, so the limit of 5 scales by 0.1 and gives (0, 3, 4).
    EXPECT_FLOAT_EQ(Vector3::ClampMagnitude(Vector3(0.0f, 30.0f, 40.0f), 5.0f).get_magnitude(), 5.0f);
    EXPECT_FLOAT_EQ(Vector3::ClampMagnitude(Vector3(0.0f, 30.0f, 40.0f), 5.0f).y, 3.0f);

    // The product with the normal is -1; subtracting twice that along the normal turns y from -1
    // to 1.
    const Vector3 reflected = Vector3::Reflect(Vector3(1.0f, -1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    ExpectSameBits(reflected, Vector3(1.0f, 1.0f, 0.0f));
    ExpectSameBits(Vector3::Cross(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)), Vector3(0.0f, 0.0f, 1.0f));
}

TEST(Vector3Arithmetic, SlerpTurnsTheDirectionAndBlendsTheLength)
{
    const Vector3 a(2.0f, 0.0f, 0.0f), b(0.0f, 4.0f, 0.0f);
    // The lengths 2 and 4 blend to 3 and the direction turns 45 degrees, so x and y are both about
    // 2.12. A straight Lerp would give (1, 2, 0).
    const Vector3 half = Vector3::Slerp(a, b, 0.5f);
    EXPECT_NEAR(half.x, 3.0f * std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(half.y, 3.0f * std::sqrt(0.5f), 1e-5f);
    // t is clamped to [0, 1].
    EXPECT_TRUE(Vector3::Slerp(a, b, 7.0f) == b);
    EXPECT_TRUE(Vector3::Slerp(a, b, -1.0f) == a);
}

TEST(VectorConversion, Vector2AndVector3)
{
    // Both conversions are implicit: copy initialisation would not compile with an explicit one.
    // Widening sets z to 0, and narrowing drops z.
    const Vector3 widened = Vector2(1.5f, -2.0f);
    ExpectSameBits(widened, Vector3(1.5f, -2.0f, 0.0f));
    const Vector2 narrowed = Vector3(1.5f, -2.0f, 9.0f);
    EXPECT_EQ(narrowed.x, 1.5f);
    EXPECT_EQ(narrowed.y, -2.0f);
}

TEST(VectorText, EveryComponentInOrder)
{
    EXPECT_EQ(Text(Vector2(1.0f, -0.5f).ToString()), "(1.0, -0.5)");
    EXPECT_EQ(Text(Vector3(1.0f, 2.5f, -3.0f).ToString()), "(1.0, 2.5, -3.0)");
    EXPECT_EQ(Text(Vector4(0.0f, 1.0f, 2.0f, 3.5f).ToString()), "(0.0, 1.0, 2.0, 3.5)");
}
} // namespace
} // namespace CorvaEngineTests
