#include "Runtime/Mono/Bindings/MathBindings.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ScriptingTests
{
namespace
{
constexpr float kDegToRad = 0.017453292f;

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const Quaternionf& actual, const Quaternionf& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

Quaternionf FromEulerDegrees(float x, float y, float z)
{
    const Vector3f radians(x * kDegToRad, y * kDegToRad, z * kDegToRad);
    Quaternionf q;
    MathBindings::QuaternionFromEulerRad(&radians, &q);
    return q;
}

TEST(MathBindings, Vector3SlerpClampsTAndBlendsLengths)
{
    const Vector3f a(2.0f, 0.0f, 0.0f), b(0.0f, 4.0f, 0.0f);
    Vector3f result;
    MathBindings::Vector3Slerp(&a, &b, 0.5f, &result);
    // Half way round, half way between the lengths.
    ExpectNear(result, Vector3f(3.0f * std::sqrt(0.5f), 3.0f * std::sqrt(0.5f), 0.0f));

    Vector3f atOne, beyond, before;
    MathBindings::Vector3Slerp(&a, &b, 1.0f, &atOne);
    MathBindings::Vector3Slerp(&a, &b, 2.0f, &beyond);
    MathBindings::Vector3Slerp(&a, &b, -1.0f, &before);
    EXPECT_EQ(beyond, atOne);
    ExpectNear(before, a);

    // Opposite directions turn about an axis orthogonal to a.
    const Vector3f left(-1.0f, 0.0f, 0.0f), right(1.0f, 0.0f, 0.0f);
    MathBindings::Vector3Slerp(&right, &left, 0.5f, &result);
    EXPECT_NEAR(result.x, 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(result), 1.0f, 1e-6f);

    // A zero vector falls back to the linear blend.
    const Vector3f zero;
    MathBindings::Vector3Slerp(&zero, &b, 0.25f, &result);
    EXPECT_EQ(result, Vector3f(0.0f, 1.0f, 0.0f));
}

TEST(MathBindings, AngleAxisOfAZeroAxisIsTheIdentity)
{
    for (float angle : {30.0f, 0.0f, -720.0f})
    {
        for (const Vector3f& axis : {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1e-7f, 0.0f, 0.0f)})
        {
            Quaternionf q(9.0f, 9.0f, 9.0f, 9.0f);
            MathBindings::QuaternionAngleAxis(angle, &axis, &q);
            EXPECT_EQ(q, Quaternionf::identity) << angle;
        }
    }
    // The axis need not be normalised.
    const Vector3f longAxis(0.0f, 0.0f, 5.0f);
    Quaternionf q;
    MathBindings::QuaternionAngleAxis(90.0f, &longAxis, &q);
    ExpectNear(q, Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
}

TEST(MathBindings, EulerAppliesZThenXThenY)
{
    ExpectNear(RotateVectorByQuat(FromEulerDegrees(0.0f, 0.0f, 90.0f), Vector3f(1.0f, 0.0f, 0.0f)),
               Vector3f(0.0f, 1.0f, 0.0f));
    // x first, then y: forward turns down under x and then stays.
    ExpectNear(RotateVectorByQuat(FromEulerDegrees(90.0f, 90.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)),
               Vector3f(0.0f, -1.0f, 0.0f));
    // z first, then x: right turns up under z, then forward under x.
    ExpectNear(RotateVectorByQuat(FromEulerDegrees(90.0f, 0.0f, 90.0f), Vector3f(1.0f, 0.0f, 0.0f)),
               Vector3f(0.0f, 0.0f, 1.0f));

    // Back to the angles, also from a quaternion of another length.
    const Vector3f angles[] = {{0.3f, -1.1f, 2.0f}, {-0.7f, 3.0f, 0.1f}, {0.0f, 0.0f, -0.001f * kDegToRad}};
    for (const Vector3f& e : angles)
    {
        Quaternionf q;
        MathBindings::QuaternionFromEulerRad(&e, &q);
        for (float scale : {1.0f, 2.5f})
        {
            const Quaternionf scaled = q * scale;
            Vector3f back;
            MathBindings::QuaternionToEulerRad(&scaled, &back);
            ExpectNear(back, e);
        }
    }
    // Shorter than 1e-5 counts as the identity.
    const Quaternionf tiny(1e-6f, 0.0f, 0.0f, 1e-6f);
    Vector3f back(1.0f, 1.0f, 1.0f);
    MathBindings::QuaternionToEulerRad(&tiny, &back);
    EXPECT_EQ(back, Vector3f::zero);
}

TEST(MathBindings, InterpolationsClampTAndTakeTheShortWay)
{
    const Quaternionf a = FromEulerDegrees(0.0f, 10.0f, 0.0f);
    const Quaternionf b = FromEulerDegrees(0.0f, 100.0f, 0.0f);
    Quaternionf atOne, beyond, atZero, before;
    MathBindings::QuaternionSlerp(&a, &b, 1.0f, &atOne);
    MathBindings::QuaternionSlerp(&a, &b, 2.0f, &beyond);
    MathBindings::QuaternionSlerp(&a, &b, 0.0f, &atZero);
    MathBindings::QuaternionSlerp(&a, &b, -3.0f, &before);
    EXPECT_EQ(beyond, atOne);
    EXPECT_EQ(before, atZero);
    Quaternionf lerpBeyond, lerpOne;
    MathBindings::QuaternionLerp(&a, &b, 5.0f, &lerpBeyond);
    MathBindings::QuaternionLerp(&a, &b, 1.0f, &lerpOne);
    EXPECT_EQ(lerpBeyond, lerpOne);

    // q and -q are one rotation: blending them gives q.
    const Quaternionf negated = -a;
    Quaternionf lerped, slerped;
    MathBindings::QuaternionLerp(&a, &negated, 0.5f, &lerped);
    MathBindings::QuaternionSlerp(&a, &negated, 0.5f, &slerped);
    ExpectNear(lerped, a);
    ExpectNear(slerped, a);

    // Half way from 10 to 100 degrees about y is 55.
    Quaternionf half;
    MathBindings::QuaternionSlerp(&a, &b, 0.5f, &half);
    ExpectNear(half, FromEulerDegrees(0.0f, 55.0f, 0.0f));
}

TEST(MathBindings, LookRotation)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    Quaternionf q;

    const Vector3f right(3.0f, 0.0f, 0.0f);
    MathBindings::QuaternionLookRotation(&right, &up, &q);
    ExpectNear(RotateVectorByQuat(q, Vector3f::zAxis), Vector3f(1.0f, 0.0f, 0.0f));
    ExpectNear(RotateVectorByQuat(q, Vector3f::yAxis), up);

    // Along the up vector: the shortest turn of z onto it.
    const Vector3f along(0.0f, 2.0f, 0.0f);
    MathBindings::QuaternionLookRotation(&along, &up, &q);
    ExpectNear(RotateVectorByQuat(q, Vector3f::zAxis), up);

    LogEntries log;
    const Vector3f zero;
    q = Quaternionf(1.0f, 2.0f, 3.0f, 4.0f);
    MathBindings::QuaternionLookRotation(&zero, &up, &q);
    EXPECT_EQ(q, Quaternionf::identity);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Look rotation viewing vector is zero");
    EXPECT_EQ(log.entries[0].mode, kLogModeLog);
}

TEST(MathBindings, TRSScalesThenRotatesThenTranslates)
{
    const Vector3f position(1.0f, 2.0f, 3.0f), scale(2.0f, 2.0f, 2.0f);
    const Quaternionf rotation = FromEulerDegrees(0.0f, 0.0f, 90.0f);
    Matrix4x4f m;
    m.SetIdentity();
    MathBindings::Matrix4x4TRS(&position, &rotation, &scale, &m);
    ExpectNear(m.MultiplyPoint3(Vector3f(1.0f, 0.0f, 0.0f)), Vector3f(1.0f, 4.0f, 3.0f));
    EXPECT_EQ(m.GetRow(3).w, 1.0f);
}

TEST(MathBindings, RandomFromASetState)
{
    RandomGenerator& generator = GetGlobalRandomGenerator();

    generator.SetSeed(0);
    EXPECT_EQ(MathBindings::RandomValue(), 0.584139645f);
    generator.SetSeed(0);
    EXPECT_EQ(MathBindings::RandomRangeInt(0, 10), 6);
    generator.SetSeed(0);
    EXPECT_EQ(MathBindings::RandomRangeInt(10, 0), 4);
    generator.SetSeed(0);
    EXPECT_EQ(MathBindings::RandomRange(2.0f, 5.0f), 0.584139645f * 2.0f + (1.0f - 0.584139645f) * 5.0f);

    // Equal bounds draw nothing.
    generator.SetSeed(0);
    EXPECT_EQ(MathBindings::RandomRangeInt(5, 5), 5);
    EXPECT_EQ(MathBindings::RandomValue(), 0.584139645f);

    // The upper bound never comes out; reversed bounds stay within.
    generator.SetSeed(12345);
    bool seen[8] = {};
    for (int i = 0; i < 1000; ++i)
    {
        const int32_t up = MathBindings::RandomRangeInt(3, 7);
        const int32_t down = MathBindings::RandomRangeInt(7, 3);
        ASSERT_GE(up, 3);
        ASSERT_LT(up, 7);
        ASSERT_GT(down, 3);
        ASSERT_LE(down, 7);
        seen[down] = true;
        Vector2f point;
        MathBindings::RandomUnitCircle(&point);
        ASSERT_LE(SqrMagnitude(point), 1.0001f);
    }
    for (int v = 4; v <= 7; ++v)
        EXPECT_TRUE(seen[v]) << v;
}
} // namespace
} // namespace ScriptingTests
