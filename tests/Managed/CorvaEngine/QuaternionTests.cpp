/*
 * Checks Quaternion by what it does to points, by its managed Equals, hash and text, and by its
 * Euler, axis, look and interpolation functions. Rotations are compared mostly through turned
 * points with a small tolerance, because q and -q turn a point alike while their components
 * differ. Exact comparison of the four floats is kept for results that have to come back
 * unchanged.
 */
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::Quaternion;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

// Sine and cosine of 45 degrees; a quaternion holds half the angle, so these give a turn of 90.
const float kHalfSqrt2 = std::sqrt(0.5f);
// Quarter turns about z and about x.
const Quaternion kTurnZ(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2);
const Quaternion kTurnX(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2);

void ExpectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

bool SameFloats(const Quaternion& a, const Quaternion& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TEST(Quaternion, TurnsPointsAndComposesRightToLeft)
{
    ExpectNear(kTurnZ * Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    ExpectNear(kTurnX * Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE((Quaternion::get_identity() * Vector3(1.0f, 2.0f, 3.0f)).ComponentsEqual(Vector3(1.0f, 2.0f, 3.0f)));

    // In a * b, b turns first.
    const Vector3 points[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.3f, -2.0f, 5.0f}};
    for (const Vector3& p : points)
    {
        ExpectNear((kTurnZ * kTurnX) * p, kTurnZ * (kTurnX * p));
        ExpectNear((kTurnX * kTurnZ) * p, kTurnX * (kTurnZ * p));
    }
    // The turn about x comes first and takes y to z, then the turn about z leaves z alone. In the
    // other order, below, y goes to -x, which the turn about x leaves alone.
    ExpectNear((kTurnZ * kTurnX) * Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    ExpectNear((kTurnX * kTurnZ) * Vector3(0.0f, 1.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f));
}

TEST(Quaternion, EqualsHashAndText)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Quaternion withNaN(nan, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(withNaN.Equals(Boxed(withNaN)));

    const Quaternion positive(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternion negativeZero(-0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(positive.Equals(Boxed(negativeZero)));
    // The hash is built from the bits, where -0 has the sign bit set, so the two are equal yet
    // hash differently.
    EXPECT_NE(positive.GetHashCode(), negativeZero.GetHashCode());

    // The same four floats as another type, or nearly the same rotation.
    EXPECT_FALSE(positive.Equals(Boxed(Vector4(0.0f, 0.0f, 0.0f, 1.0f))));
    // 0.9999999 is stored as a float just below 1, so even this small a step counts: Equals has no
    // tolerance.
    EXPECT_FALSE(positive.Equals(Boxed(Quaternion(0.0f, 0.0f, 0.0f, 0.9999999f))));
    EXPECT_FALSE(positive.Equals(nullptr));

    // h(x) ^ h(y) << 2 ^ h(z) >> 2 ^ h(w) >> 1, with right shifts that copy the sign: 3F000000 ^
    // FC000000 ^ EFC00000 ^ DF800000 = F3400000. The negative z and w tell such shifts from ones
    // that fill with zeros.
    EXPECT_EQ(uint32_t(Quaternion(0.5f, -0.5f, -0.5f, -0.5f).GetHashCode()), 0xF3400000u);
    EXPECT_EQ(Text(Quaternion(0.5f, -0.5f, 0.0f, 1.0f).ToString()), "(0.5, -0.5, 0.0, 1.0)");
}

TEST(QuaternionMembers, EulerDegreesTurnZThenXThenY)
{
    ExpectNear(Quaternion::Euler(0.0f, 0.0f, 90.0f) * Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    ExpectNear(Quaternion::Euler(Vector3(90.0f, 0.0f, 0.0f)) * Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    const Vector3 back = Quaternion::Euler(10.0f, 20.0f, 30.0f).get_eulerAngles();
    EXPECT_NEAR(back.x, 10.0f, 1e-3f);
    EXPECT_NEAR(back.y, 20.0f, 1e-3f);
    EXPECT_NEAR(back.z, 30.0f, 1e-3f);
}

TEST(QuaternionMembers, EulerAnglesWrapIntoAFullTurnButKeepTinyNegatives)
{
    // The result lies in a full turn whose start is shifted slightly below zero. So -0.001 stays
    // as it is, while -0.01 is past the limit and becomes -0.01 + 360 = 359.99.
    const struct
    {
        float z;
        float expected;
        float tolerance;
    } cases[] = {
        {-0.001f, -0.001f, 1e-4f}, // stays just below 0, not 360
        {-0.01f, 359.99f, 1e-3f},  {-90.0f, 270.0f, 1e-3f}, {0.0f, 0.0f, 0.0f}, {180.0f, 180.0f, 1e-3f},
    };
    for (const auto& c : cases)
    {
        const Vector3 angles = Quaternion::Euler(0.0f, 0.0f, c.z).get_eulerAngles();
        EXPECT_NEAR(angles.z, c.expected, c.tolerance) << c.z;
        EXPECT_GE(angles.z, -0.005729578f) << c.z;
        EXPECT_LE(angles.z, 359.99426f) << c.z;
    }
}

TEST(QuaternionMembers, ConstructionsAndInterpolations)
{
    const Quaternion identity = Quaternion::get_identity();
    const Quaternion zeroAxis = Quaternion::AngleAxis(90.0f, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(SameFloats(zeroAxis, identity));
    // The axis is normalized first, so its length of 5 does not matter.
    ExpectNear(Quaternion::AngleAxis(90.0f, Vector3(0.0f, 0.0f, 5.0f)) * Vector3(1.0f, 0.0f, 0.0f),
               Vector3(0.0f, 1.0f, 0.0f));

    // Looking along x keeps y up.
    const Quaternion look = Quaternion::LookRotation(Vector3(2.0f, 0.0f, 0.0f));
    ExpectNear(look * Vector3(0.0f, 0.0f, 1.0f), Vector3(1.0f, 0.0f, 0.0f));
    ExpectNear(look * Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    // Has to exist before the call below, or the message would be missed.
    ScriptingTests::LogEntries log;
    EXPECT_TRUE(SameFloats(Quaternion::LookRotation(Vector3(0.0f, 0.0f, 0.0f)), identity));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Look rotation viewing vector is zero");

    // t is clamped; Lerp takes the short way, so q and -q give q.
    EXPECT_TRUE(SameFloats(Quaternion::Slerp(identity, kTurnZ, 2.0f), kTurnZ));
    EXPECT_TRUE(SameFloats(Quaternion::Slerp(identity, kTurnZ, -1.0f), identity));
    const Quaternion negated(-kTurnZ.x, -kTurnZ.y, -kTurnZ.z, -kTurnZ.w);
    // Halfway between q and -q a plain blend is 0.5q - 0.5q = 0, which is no rotation. Flipping
    // the sign of one end first leaves q.
    const Quaternion lerped = Quaternion::Lerp(kTurnZ, negated, 0.5f);
    EXPECT_NEAR(lerped.z, kTurnZ.z, 1e-6f);
    EXPECT_NEAR(lerped.w, kTurnZ.w, 1e-6f);
}
} // namespace
} // namespace CorvaEngineTests
