/*
 * Exercises quaternions and the rotations built from them: Euler conversion, blending, matrix
 * conversion, axis-angle, rotation between two vectors and look rotation, plus two Vector3f
 * helpers. Many expected rotations are composed from single-axis turns by AxisRotation and
 * compared through ExpectSameRotation, while transformed vectors go through ExpectNear. The
 * functions take radians, so degree figures pass through Deg. kAxes ties each rotation order to
 * its axes and drives the Euler tests.
 */
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
const float kPi = std::numbers::pi_v<float>;

float Deg(float degrees)
{
    return degrees * kPi / 180.0f;
}

// Same rotation: q and -q are equal rotations.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance, const char* what)
{
    // For unit quaternions |dot| is the cosine of half the angle between the rotations, about 1 -
    // angle^2 / 8. A tolerance of 1e-6 therefore still admits roughly 0.0028 radians, or 0.16
    // degrees.
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, tolerance)
        << what << ": (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", "
        << b.z << ", " << b.w << ")";
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// For each order: the axes applied first, second and last.
const int kAxes[kRotationOrderCount][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

Quaternionf AxisRotation(int axis, float angle)
{
    // Relies on a default Vector3f being zero, so that setting one component gives a unit axis.
    Vector3f a;
    a[axis] = 1.0f;
    return QuaternionFromAxisAngle(a, angle);
}

TEST(Quaternionf, EulerOrdersApplyAxesInTheirOrder)
{
    const Vector3f e(Deg(20), Deg(-35), Deg(50));
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        const Quaternionf first = AxisRotation(kAxes[order][0], e[kAxes[order][0]]);
        const Quaternionf second = AxisRotation(kAxes[order][1], e[kAxes[order][1]]);
        const Quaternionf last = AxisRotation(kAxes[order][2], e[kAxes[order][2]]);
        // The rightmost factor acts first. For order 1, kAxes gives 0, 2, 1, so the product is y *
        // z * x; e is indexed by axis, not by place in the order.
        ExpectSameRotation(EulerToQuaternion(e, order), last * second * first, 1e-6f, "composition");
    }
}

TEST(Quaternionf, EulerRoundTripsInEveryOrder)
{
    // Outer angles stay inside 180 degrees and the middle one inside 90, where a rotation has a
    // single set of angles. At exactly 180, -180 would be an equally valid answer and the
    // comparison could fail.
    const float kOuter[] = {-170, -120, -45, 0, 30, 100, 179};
    const float kMiddle[] = {-89, -60, -10, 0, 25, 70, 89};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (float a : kOuter)
            for (float b : kMiddle)
                for (float c : kOuter)
                {
                    Vector3f e;
                    e[kAxes[order][0]] = Deg(a);
                    e[kAxes[order][1]] = Deg(b);
                    e[kAxes[order][2]] = Deg(c);
                    const Vector3f back = QuaternionToEuler(EulerToQuaternion(e, order), order);
                    // Near the lock the outer angles are ill-conditioned; compare rotations there too.
                    const float tolerance = std::fabs(b) > 85.0f ? 2e-2f : 2e-4f;
                    ExpectNear(back, e, tolerance, "round trip");
                    ExpectSameRotation(EulerToQuaternion(back, order), EulerToQuaternion(e, order), 1e-5f,
                                       "round-trip rotation");
                }
    }
}

// With the middle angle at 90 or -90 degrees the first and last axes line up, so only a
// combination of their angles is fixed. For order 0, angles 30, 90, 40 come back as 0, 90, 10, the
// last absorbing the first (40 - 30); with -90 in the middle it becomes 40 + 30 = 70.
TEST(Quaternionf, EulerAtGimbalLockZeroesTheFirstAngleAndKeepsTheRotation)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (float middle : {90.0f, -90.0f})
            for (float first : {0.0f, 30.0f, -70.0f})
            {
                Vector3f e;
                e[kAxes[order][0]] = Deg(first);
                e[kAxes[order][1]] = Deg(middle);
                e[kAxes[order][2]] = Deg(40.0f);
                const Quaternionf q = EulerToQuaternion(e, order);
                const Vector3f back = QuaternionToEuler(q, order);
                EXPECT_EQ(back[kAxes[order][0]], 0.0f) << "order " << order;
                // The sine is flat at 90 degrees, so slight rounding in the quaternion shifts the
                // recovered angle far more than the rotation; hence the wider tolerance.
                EXPECT_NEAR(back[kAxes[order][1]], Deg(middle), 1e-3f) << "order " << order;
                ExpectSameRotation(EulerToQuaternion(back, order), q, 1e-6f, "locked rotation");
            }
    }
}

TEST(Quaternionf, EulerOrderOutsideTheTableGivesIdentityAndZeros)
{
    // 6 is one past the last order, and -1 below is one before the first.
    EXPECT_EQ(EulerToQuaternion(Vector3f(1, 2, 3), 6), Quaternionf::identity);
    EXPECT_EQ(QuaternionToEuler(Normalize(Quaternionf(1, 2, 3, 4)), -1), Vector3f::zero);
}

TEST(Quaternionf, SlerpAndLerp)
{
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.5f));
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        // Both inputs are the same rotation, so there is nowhere to travel. Components are
        // compared directly because the result must be q itself, even at t = 1 where the second
        // input is -q.
        const Quaternionf r = Slerp(q, -q, t);
        EXPECT_NEAR(r.x, q.x, 1e-6f);
        EXPECT_NEAR(r.y, q.y, 1e-6f);
        EXPECT_NEAR(r.z, q.z, 1e-6f);
        EXPECT_NEAR(r.w, q.w, 1e-6f);
    }

    const Quaternionf a = Quaternionf::identity;
    const Quaternionf b = AxisRotation(1, Deg(90));
    ExpectSameRotation(Slerp(a, b, 0.5f), AxisRotation(1, Deg(45)), 1e-6f, "slerp halfway");
    ExpectSameRotation(Slerp(a, b, 0.25f), AxisRotation(1, Deg(22.5f)), 1e-6f, "slerp quarter");

    // Within dot 0.95 the blend is linear and normalised, not an arc.
    const Quaternionf near = AxisRotation(1, Deg(20));
    // The dot product is cos(10 degrees) = 0.985 here; the 90 degree pair above has cos(45
    // degrees) = 0.707 and follows the arc.
    const Quaternionf expected = Normalize(a + (near - a) * 0.3f);
    const Quaternionf s = Slerp(a, near, 0.3f);
    EXPECT_EQ(s, expected);
    EXPECT_NEAR(Magnitude(s), 1.0f, 1e-6f);

    // -b has a negative dot product with a, so it has to be flipped before blending. Unflipped,
    // the midpoint would be a turn of -135 degrees instead of 45.
    const Quaternionf l = Lerp(a, -b, 0.5f);
    EXPECT_NEAR(Magnitude(l), 1.0f, 1e-6f);
    ExpectSameRotation(l, AxisRotation(1, Deg(45)), 1e-6f, "lerp takes the short way");
}

TEST(Quaternionf, MatrixConversionsRoundTripOnEveryBranch)
{
    // The trace of a unit quaternion's matrix is 4w^2 - 1, so a small w makes it negative, and
    // dividing by w would then be inaccurate. The last two entries reach that case with y and with
    // z largest, without being exact half turns.
    const Quaternionf kRotations[] = {
        Quaternionf::identity,
        Normalize(Quaternionf(0.3f, -0.2f, 0.5f, 0.8f)),
        AxisRotation(0, Deg(180)), // trace -1: x largest
        AxisRotation(1, Deg(180)),
        AxisRotation(2, Deg(180)),
        Normalize(Quaternionf(0.6f, 0.7f, -0.3f, 0.05f)),
        Normalize(Quaternionf(-0.2f, 0.3f, 0.9f, -0.1f)),
    };
    for (const Quaternionf& q : kRotations)
    {
        Matrix3x3f m3;
        QuaternionToMatrix(q, m3);
        Quaternionf back;
        MatrixToQuaternion(m3, back);
        ExpectSameRotation(back, q, 1e-6f, "3x3");
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);

        Matrix4x4f m4;
        QuaternionToMatrix(q, m4);
        EXPECT_EQ(m4.GetRow(3), Vector4f(0, 0, 0, 1));
        EXPECT_EQ(m4.GetPosition(), Vector3f::zero);
        MatrixToQuaternion(m4, back);
        ExpectSameRotation(back, q, 1e-6f, "4x4");

        // The matrix turns vectors the way the quaternion does.
        const Vector3f v(0.3f, -1.2f, 2.0f);
        ExpectNear(m3.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f, "matrix vs quaternion");
    }
}

TEST(Quaternionf, AxisAngleAndProducts)
{
    // An axis too short to normalise gives the identity. The axis of length 5 below acts like a
    // unit one, so its length does not affect the turn.
    EXPECT_EQ(QuaternionFromAxisAngle(Vector3f(1e-7f, 0, 0), 1.0f), Quaternionf::identity);
    const Quaternionf q = QuaternionFromAxisAngle(Vector3f(0, 0, 5), Deg(90));
    ExpectNear(RotateVectorByQuat(q, Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f, "about z");

    // In a * b * c, c is applied first.
    const Quaternionf a = AxisRotation(0, Deg(90)), b = AxisRotation(1, Deg(90)), c = AxisRotation(2, Deg(90));
    const Vector3f v(1, 2, 3);
    ExpectNear(RotateVectorByQuat(MultiplyQuaternions(a, b, c), v),
               RotateVectorByQuat(a, RotateVectorByQuat(b, RotateVectorByQuat(c, v))), 1e-5f, "product order");

    Matrix3x3f m;
    m.SetAxisAngle(Vector3f(0, 0, 1), Deg(90));
    ExpectNear(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f, "axis-angle matrix");
}

TEST(Quaternionf, RotationBetweenVectors)
{
    Matrix3x3f m;
    const Vector3f v = Normalize(Vector3f(1, 2, 3));
    // Equal vectors must give exactly the identity; i % 4 == 0 picks elements 0, 4 and 8, the
    // diagonal.
    m.SetRotationBetween(v, v);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], i % 4 == 0 ? 1.0f : 0.0f);

    // The cross product of opposite vectors is zero and gives no axis, so a perpendicular one has
    // to be chosen. Vectors along x, along y and off-axis keep a single fixed axis from passing by
    // luck.
    const Vector3f kOpposites[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Normalize(Vector3f(1, -2, 0.5f))};
    for (const Vector3f& from : kOpposites)
    {
        m.SetRotationBetween(from, -from);
        ExpectNear(m.MultiplyVector3(from), -from, 1e-6f, "opposite");
        // A half turn: the axis is perpendicular to from and kept; the matrix is its own inverse.
        const Matrix3x3f twice = m * m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(twice.Get(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
        Quaternionf q;
        MatrixToQuaternion(m, q);
        // w is the cosine of half the angle, so it is 0 for a half turn, and (x, y, z) is the
        // axis.
        EXPECT_NEAR(q.w, 0.0f, 1e-6f);
        EXPECT_NEAR(Dot(Vector3f(q.x, q.y, q.z), from), 0.0f, 1e-6f);
    }

    const Vector3f from = Normalize(Vector3f(1, 0.5f, -0.2f));
    const Vector3f to = Normalize(Vector3f(-0.3f, 1, 0.8f));
    m.SetRotationBetween(from, to);
    ExpectNear(m.MultiplyVector3(from), to, 1e-6f, "general");
    ExpectNear(RotateVectorByQuat(QuaternionBetween(from, to), from), to, 1e-6f, "quaternion between");
}

TEST(Quaternionf, LookRotation)
{
    Matrix3x3f m;
    // A recognisable column shows that a failure overwrites the matrix with identity axes.
    m.SetColumn(0, Vector3f(5, 5, 5));
    EXPECT_FALSE(LookRotationMatrix(Vector3f(0, 0, 0), Vector3f(0, 1, 0), m));
    EXPECT_EQ(m.GetColumn(0), Vector3f(1, 0, 0));
    m.SetColumn(0, Vector3f(5, 5, 5));
    // A view direction parallel to up leaves the sideways axis undefined, so this fails just as a
    // zero view does.
    EXPECT_FALSE(LookRotationMatrix(Vector3f(0, 3, 0), Vector3f(0, 1, 0), m));
    EXPECT_EQ(m.GetColumn(0), Vector3f(1, 0, 0));
    EXPECT_EQ(m.GetColumn(2), Vector3f(0, 0, 1));

    ASSERT_TRUE(LookRotationMatrix(Vector3f(0, 0, 2), Vector3f(0, 1, 0), m));
    EXPECT_EQ(m.GetColumn(0), Vector3f(1, 0, 0));
    EXPECT_EQ(m.GetColumn(1), Vector3f(0, 1, 0));
    EXPECT_EQ(m.GetColumn(2), Vector3f(0, 0, 1));

    // Unlike the matrix version, a failed LookRotationQuaternion leaves its output untouched.
    Quaternionf q(9, 9, 9, 9);
    EXPECT_FALSE(LookRotationQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf(9, 9, 9, 9));
    ASSERT_TRUE(LookRotationQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    ExpectNear(RotateVectorByQuat(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f, "looks along view");
    ExpectNear(RotateVectorByQuat(q, Vector3f(0, 1, 0)), Vector3f(0, 1, 0), 1e-6f, "keeps up");
}

TEST(Vector3f, PerpendicularAndSlerp)
{
    for (const Vector3f& n : {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0.3f, -0.4f, 2.0f), Vector3f(1, 1, 0.1f)})
    {
        const Vector3f p = PerpendicularUnitVector(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
    }

    // Directions follow the arc; lengths blend linearly.
    const Vector3f halfway = SlerpVector3(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f);
    // The length is (2 + 4) / 2 = 3 at 45 degrees, so x and y are 3 / sqrt(2), about 2.12.
    ExpectNear(halfway, Vector3f(3, 3, 0) / std::sqrt(2.0f), 1e-5f, "arc");
    // Opposite vectors have no unique arc between them, so only the length and the right angle to
    // the start are checked.
    const Vector3f opposite = SlerpVector3(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_NEAR(Magnitude(opposite), 1.0f, 1e-5f);
    EXPECT_NEAR(opposite.x, 0.0f, 1e-5f);
    // A zero vector has no direction, so the blend is linear: 0.25 * 2 = 0.5.
    ExpectNear(SlerpVector3(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 0.25f), Vector3f(0, 0.5f, 0), 0.0f, "zero length");
    ExpectNear(SlerpVector3(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0), 0.0f, "parallel");
}
} // namespace
