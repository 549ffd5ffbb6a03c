#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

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
    EXPECT_NE(positive.GetHashCode(), negativeZero.GetHashCode());

    // The same four floats as another type, or nearly the same rotation.
    EXPECT_FALSE(positive.Equals(Boxed(Vector4(0.0f, 0.0f, 0.0f, 1.0f))));
    EXPECT_FALSE(positive.Equals(Boxed(Quaternion(0.0f, 0.0f, 0.0f, 0.9999999f))));
    EXPECT_FALSE(positive.Equals(nullptr));

    EXPECT_EQ(uint32_t(Quaternion(0.5f, -0.5f, -0.5f, -0.5f).GetHashCode()), 0xF3400000u);
    EXPECT_EQ(Text(Quaternion(0.5f, -0.5f, 0.0f, 1.0f).ToString()), "(0.5, -0.5, 0.0, 1.0)");
}
} // namespace
} // namespace CorvaEngineTests
