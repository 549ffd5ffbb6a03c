/*
 * Checks the runtime's single-precision vector, quaternion, scalar and transform functions against
 * double-precision answers. Inputs are generated or listed as floats, and the same rounded values
 * are widened with D for the reference, so the difference measured is the runtime's error and not
 * the input's. Vector results go through Near, whose tolerance grows with the largest expected
 * component; scalars use an absolute bound or a ratio to 1. Random tests seed their own engine, so
 * the tests share no state and can run in any order.
 */
#include "Runtime/Animation/Kinova/Math.h"
#include "tests/Runtime/Animation/Kinova/KinovaReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace kinova::math;
using namespace kinova_test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(KinovaMath, QuaternionProductRotationAndConjugateMatchTheDefinitions)
{
    std::mt19937 random(11);
    for (int i = 0; i < 500; ++i)
    {
        SCOPED_TRACE(i);
        const float4 a = RandomUnitQuaternion(random);
        const float4 b = RandomUnitQuaternion(random);
        // The non-zero w makes a leak visible: a three-component dot that included w would be off
        // by 0.25 times b.w.
        const float4 v = RandomVector(random, 100.0f, 0.25f);
        EXPECT_TRUE(Near(qmul(a, b), Mul(D(a), D(b)), Ulps(4)));
        // Flipping signs does not round, so the tolerance can be zero.
        EXPECT_TRUE(Near(conj(a), Conj(D(a)), 0.0));
        // The expanded form agrees with R(q)·v; v's w passes through.
        EXPECT_TRUE(Near(rotate(a, v), Rotate(D(a), D(v)), Ulps(8)));
        EXPECT_TRUE(Near(xAxis(a), Rotate(D(a), dvec{1, 0, 0, 0}), Ulps(4)));
        // Components of v reach 100 and may cancel to a small result, which Near would measure
        // against 1, so the bound is widened by the operand size.
        EXPECT_TRUE(Near(cross(v, b), Cross(D(v), D(b)), Ulps(4) * 100.0));
        EXPECT_NEAR(dot(v, b), Dot3(D(v), D(b)), Ulps(4) * 100.0);
        EXPECT_NEAR(dot4(a, b), Dot4(D(a), D(b)), Ulps(4));
    }
}

TEST(KinovaMath, EstimatesAreWithinAFewUnitsInTheLastPlace)
{
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f)
    {
        SCOPED_TRACE(x);
        // Multiplying by the root in double turns this into a relative check: at x = 1e-30 the
        // estimate itself is about 1e15.
        EXPECT_NEAR(rsqrt(x) * std::sqrt(double(x)), 1.0, Ulps(2));
        EXPECT_NEAR(rcp(x) * double(x), 1.0, Ulps(2));
        EXPECT_NEAR(rcp(-x) * double(x), -1.0, Ulps(2));
    }
}

TEST(KinovaMath, NormalizeGivesUnitLengthAndTheIdentityForNoDirection)
{
    std::mt19937 random(5);
    // The extreme scales still have squared lengths a float can hold, about 1e-30 and 1e24, so the
    // direction must survive.
    for (float scale : {1e-15f, 1e-3f, 1.0f, 7.0f, 1e12f})
    {
        for (int i = 0; i < 50; ++i)
        {
            const float4 q = RandomUnitQuaternion(random) * scale;
            EXPECT_TRUE(Near(normalize(q), Normalized(D(q)), Ulps(3))) << scale;
        }
    }
    struct Case
    {
        const char* name;
        float4 q;
    };
    // The last case squares to 1e-40, under the smallest normal float of about 1.18e-38, and so
    // counts as having no direction.
    const Case degenerate[] = {
        {"zero", float4(0, 0, 0, 0)},
        {"negative zero", float4(-0.0f, 0, -0.0f, 0)},
        {"squared length below the normal range", float4(1e-20f, 0, 0, 0)},
    };
    for (const Case& c : degenerate)
        EXPECT_EQ(normalize(c.q), float4(0, 0, 0, 1)) << c.name;
    // A NaN must come through and not be mistaken for a zero length, which would hide it behind
    // the identity.
    EXPECT_TRUE(std::isnan(normalize(float4(kNaN, 0, 0, 1)).x));
}

TEST(KinovaMath, InverseScaleGivesZeroBelowOneBillionth)
{
    struct Case
    {
        float s;
        float expected;
    };
    // The cutoff is strict: 9.9e-10 gives 0 while 1e-9 itself gives 1e9. The tolerance scales with
    // the expected value, so the zero cases must be exactly zero.
    const Case cases[] = {
        {0.0f, 0.0f}, {-0.0f, 0.0f},   {9.9e-10f, 0.0f}, {-9.9e-10f, 0.0f},
        {2.0f, 0.5f}, {-4.0f, -0.25f}, {1e-9f, 1e9f},    {3.0f, 1.0f / 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(inv(c.s), c.expected, Ulps(2) * std::fabs(c.expected)) << c.s;
    EXPECT_TRUE(Near(inv(float4(0, 2, -1e-10f, 4)), dvec{0, 0.5, 0, 0.25}, Ulps(2)));
}

TEST(KinovaMath, HalfTangentFormDividesByAPositiveDivisorNearHalfATurn)
{
    struct Case
    {
        float4 q;
        float4 expected;
    };
    // With w = 0.5 this is plain division, 0.2 / 0.5 = 0.4. For the tiny w values the divisor is
    // +1e-6 whatever the sign of w, so 1 / 1e-6 = 1e6 and -5e-7 does not flip the result.
    const Case cases[] = {
        {float4(0.2f, -0.4f, 0.6f, 0.5f), float4(0.4f, -0.8f, 1.2f, 1)},
        {float4(0.2f, -0.4f, 0.6f, -0.5f), float4(-0.4f, 0.8f, -1.2f, 1)},
        {float4(1, 0, 0, 5e-7f), float4(1e6f, 0, 0, 1)},
        {float4(1, 0, 0, -5e-7f), float4(1e6f, 0, 0, 1)},
        {float4(0, -1, 0, -0.0f), float4(0, -1e6f, 0, 1)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(qtan(c.q), D(c.expected), Ulps(2)));
}

TEST(KinovaMath, ArcTangentsFollowTheLibraryOnEveryQuadrant)
{
    for (float t = -50.0f; t <= 50.0f; t += 0.01f)
        EXPECT_NEAR(polyAtan(t), std::atan(double(t)), 1e-6) << t;
    EXPECT_NEAR(polyAtan(std::numeric_limits<float>::infinity()), M_PI / 2, 1e-6);
    EXPECT_NEAR(polyAtan(-std::numeric_limits<float>::infinity()), -M_PI / 2, 1e-6);

    struct Case
    {
        float y, x;
    };
    // The pairs cover the four quadrants, the axes, and both |y| < |x| and |y| > |x|. For {0, -1}
    // the answer is +π, not -π.
    const Case cases[] = {{1, 1},  {1, -1},   {-1, -1},   {-1, 1},    {0, 1},      {0, -1},   {1, 0},
                          {-1, 0}, {3, 0.5f}, {-3, 0.5f}, {3, -0.5f}, {-3, -0.5f}, {0.5f, 3}, {-0.5f, -3}};
    for (const Case& c : cases)
        EXPECT_NEAR(polyAtan2(c.y, c.x), std::atan2(double(c.y), double(c.x)), 2e-6) << c.y << ", " << c.x;
    EXPECT_EQ(polyAtan2(0, 0), 0.0f);

    // 1/512 is exact in binary, so the sweep lands on 1.0 itself and never steps past the domain.
    for (float c = -1.0f; c <= 1.0f; c += 1.0f / 512)
    {
        EXPECT_NEAR(polyAcos(c), std::acos(double(c)), 2e-6) << c;
        EXPECT_NEAR(polyAsin(c), std::asin(double(c)), 2e-6) << c;
    }
    EXPECT_NEAR(polyAcos(1.0f), 0.0, 1e-7);
    EXPECT_NEAR(polyAcos(-1.0f), M_PI, 1e-6);
}

TEST(KinovaMath, SinesAndCosinesFromTheTurnPolynomial)
{
    // Twenty radians is over three turns each way, so wrapping the angle is tested along with the
    // polynomial.
    for (float a = -20.0f; a <= 20.0f; a += 0.003f)
    {
        EXPECT_NEAR(polySin(a), std::sin(double(a)), 4e-6) << a;
        EXPECT_NEAR(polyCos(a), std::cos(double(a)), 4e-6) << a;
    }
    struct Case
    {
        float turns, sine, cosine;
    };
    const Case cases[] = {{0, 0, 1},       {0.25f, 1, 0}, {0.5f, 0, -1},
                          {-0.25f, -1, 0}, {1.0f, 0, 1},  {0.125f, 0.70710678f, 0.70710678f}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(sinTurns(c.turns), c.sine, 1e-6) << c.turns;
        EXPECT_NEAR(cosTurns(c.turns), c.cosine, 1e-6) << c.turns;
    }
}

TEST(KinovaMath, LogarithmAndPowerOfTwoPolynomials)
{
    for (float x = 1e-3f; x < 1e3f; x *= 1.01f)
        EXPECT_NEAR(polyLog2(x), std::log2(double(x)), 3e-3) << x;
    // Results span roughly 1e-9 to 1e9, so the error is taken as a ratio; the logarithm above uses
    // an absolute bound.
    for (float x = -30.0f; x < 30.0f; x += 0.01f)
        EXPECT_NEAR(polyExp2(x) / std::exp2(double(x)), 1.0, 6e-3) << x;
    // Exact at the powers of two, the mantissa's ends.
    for (int k = -20; k <= 20; ++k)
    {
        EXPECT_EQ(polyLog2(std::ldexp(1.0f, k)), float(k));
        EXPECT_EQ(polyExp2(float(k)), std::ldexp(1.0f, k));
    }
    // Zero gives the finite value -127 instead of minus infinity, and -127 maps back to exactly 0.
    EXPECT_EQ(polyLog2(0.0f), -127.0f);
    EXPECT_EQ(polyExp2(-127.0f), 0.0f);
    EXPECT_EQ(polyExp2(-1000.0f), 0.0f);
    EXPECT_TRUE(std::isnan(polyLog2(kNaN)));
    EXPECT_TRUE(std::isnan(polyExp2(kNaN)));
    // The two-bone solve's (1 - w)^4: exactly 1 at w = 0 and 0 at w = 1.
    EXPECT_EQ(polyExp2(4.0f * polyLog2(1.0f)), 1.0f);
    // The exponent here is 4 × -127 = -508, far below float's range; it must give 0 and not wrap
    // into another exponent.
    EXPECT_EQ(polyExp2(4.0f * polyLog2(0.0f)), 0.0f);
    for (float w = 0.0f; w <= 1.0f; w += 1.0f / 64)
        EXPECT_NEAR(polyExp2(4.0f * polyLog2(1.0f - w)), std::pow(1.0 - w, 4), 4e-3) << w;
}

TEST(KinovaMath, TransformCompositionAndDecompositionMatchTheDefinitions)
{
    std::mt19937 random(3);
    // Scales stay well away from the 1e-9 cutoff, so dividing by the parent's scale can recover
    // the local transform.
    std::uniform_real_distribution<float> scale(0.25f, 4.0f);
    for (int i = 0; i < 200; ++i)
    {
        SCOPED_TRACE(i);
        xform p, l;
        p.t = RandomVector(random, 10.0f);
        p.q = RandomUnitQuaternion(random);
        p.s = float4(scale(random), scale(random), scale(random), 1.0f);
        l.t = RandomVector(random, 10.0f);
        l.q = RandomUnitQuaternion(random);
        l.s = float4(scale(random), scale(random), scale(random), 1.0f);
        const xform g = mul(p, l);
        EXPECT_TRUE(Near(g, Compose(D(p), D(l)), Ulps(16)));
        EXPECT_TRUE(Near(invMul(p, g), Decompose(D(p), D(g)), Ulps(16)));
        // The round trip also carries the rounding of mul, and dividing by a scale as small as
        // 0.25 magnifies it fourfold, hence the looser bound than above.
        EXPECT_TRUE(Near(invMul(p, g), D(l), Ulps(64)));
        const xform unscaled = invMulUnscaled(p, g);
        // The unscaled form ignores the parent's scale, so the reference parent gets unit scale.
        // Its expected.s would still be g's scale, which is why s is compared with ones
        // separately.
        const dxform unitP{D(p.t), D(p.q), dvec{1, 1, 1, 1}};
        const dxform expected = Decompose(unitP, D(g));
        EXPECT_TRUE(Near(unscaled.t, expected.t, Ulps(16)));
        EXPECT_TRUE(Near(unscaled.q, expected.q, Ulps(16)));
        EXPECT_EQ(unscaled.s, float4(1, 1, 1, 1)) << "whatever either scale";
        EXPECT_TRUE(Near(inverse(p), Decompose(D(p), dxform{}), Ulps(16)));
    }
}

TEST(KinovaMath, CanonicalRotationsHaveNonNegativeWAndStayFiniteNearHalfATurn)
{
    struct Case
    {
        float4 q;
        dvec expected;
    };
    // The expected values are the half-tangent form normalised: a negative w flips the whole
    // quaternion, and w = 0 becomes a w of about 1e-6.
    const Case cases[] = {
        {float4(0.6f, 0, 0, 0.8f), dvec{0.6, 0, 0, 0.8}},
        {float4(-0.6f, 0, 0, -0.8f), dvec{0.6, 0, 0, 0.8}},
        {float4(0.2f, -0.4f, 0.6f, 0.5f), Normalized(dvec{0.4, -0.8, 1.2, 1})},
        {float4(0, 1, 0, 0), Normalized(dvec{0, 1e6, 0, 1})},
        {float4(0, 1, 0, -5e-7f), Normalized(dvec{0, 1e6, 0, 1})},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(canon(c.q), c.expected, Ulps(4))) << c.q.x << ", " << c.q.w;
}

TEST(KinovaMath, FreshTransformsAreTheIdentityWithUnitScaleW)
{
    const xform x;
    EXPECT_EQ(x.t, float4(0, 0, 0, 0));
    EXPECT_EQ(x.q, float4(0, 0, 0, 1));
    EXPECT_EQ(x.s, float4(1, 1, 1, 1));
    const float4x4 m;
    EXPECT_EQ(m.x, float4(1, 0, 0, 0));
    EXPECT_EQ(m.y, float4(0, 1, 0, 0));
    EXPECT_EQ(m.z, float4(0, 0, 1, 0));
    // The translation's w is 0, not the 1 of a usual homogeneous matrix.
    EXPECT_EQ(m.t, float4(0, 0, 0, 0));
    // Fails the build if float3 loses its padding to 16 bytes or xform is no longer three packed
    // 16-byte vectors.
    static_assert(sizeof(float3) == 16 && alignof(float3) == 16 && sizeof(xform) == 48);
}
} // namespace
