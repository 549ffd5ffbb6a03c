/*
 * Checks the conversions between joint rotations and limit-scaled axis values, the alignment of a
 * bone axis, and the solvers that stretch, bend and turn a three-joint limb. Expected values come
 * from formulas worked in double precision or from tables of known answers. OneJoint and Limb each
 * build a small skeleton and its poses inside a blob they own; a test writes to a pose, calls the
 * runtime and reads the pose back. The limb solvers take a local and a global pose together, so
 * tests that move or turn a joint locally run PoseLocalToGlobal again before solving.
 */
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "tests/Runtime/Animation/Kinova/KinovaReference.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova_test;

// The defaults, positive signs and identity frames, drop out of the conversions, so a test that
// passes only a type and limits sees the effect of those alone.
JointAxes Axes(uint32_t type, float4 limitMin, float4 limitMax, float4 sign = float4(1, 1, 1, 1),
               float4 pre = float4(0, 0, 0, 1), float4 post = float4(0, 0, 0, 1))
{
    JointAxes axes;
    axes.m_Type = type;
    axes.m_LimitMin = limitMin;
    axes.m_LimitMax = limitMax;
    axes.m_Sign = sign;
    axes.m_PreRotation = pre;
    axes.m_PostRotation = post;
    return axes;
}

// One node under a root, the second with the given axes.
struct OneJoint
{
    // Node 1 uses entry 0 of the axes list and node 0 has index -1, so the root is the node to
    // pass when a test needs one without axes.
    explicit OneJoint(const JointAxes& axes)
        : skeleton(BuildSkeleton(blob, SkeletonShape{{-1, 0}, {}, {-1, 0}, {axes}})), pose(BuildPose(blob, skeleton))
    {
    }

    // Must stay the first member: members are initialised in declaration order, and both the
    // skeleton and the pose are built inside the blob.
    TestBlob blob;
    const Skeleton* skeleton;
    SkeletonPose* pose;
};

// The conversions written out in double precision from their definitions.
double NormalizeToLimit(double a, double limitMin, double limitMax)
{
    // The limit on the angle's own side decides. A limit of the expected sign divides by its size,
    // so -0.5 against -2 gives -0.25; a limit of the opposite sign leaves the angle as it is; a
    // zero limit gives 0.
    if (a < 0)
        return limitMin < 0 ? a / std::fabs(limitMin) : (limitMin > 0 ? a : 0.0);
    return limitMax > 0 ? a / limitMax : (limitMax < 0 ? a : 0.0);
}

dvec ReferenceQtan(const dvec& q)
{
    // A w closer to zero than 1e-6 is replaced by +1e-6 even when it was negative, so the quotient
    // stays finite and takes its sign from x, y and z alone.
    const double d = std::fabs(q.w) < 1e-6 ? 1e-6 : q.w;
    return dvec{q.x / d, q.y / d, q.z / d, 1.0};
}

// Moves the rotation into the joint's own frame (inverse pre-rotation, rotation, post-rotation),
// reads three angles there and scales each by its limits. The Euler form ignores m_Sign and has no
// gimbal branch, which is why the gimbal test works out its expected angles itself.
dvec ReferenceRotationToAxes(const dvec& q, const JointAxes& axes)
{
    const dvec r = Normalized(Mul(Mul(Conj(D(axes.m_PreRotation)), q), D(axes.m_PostRotation)));
    dvec angles;
    if (axes.m_Type == kAxesEuler)
    {
        const double s = 2 * (r.x * r.z - r.w * r.y);
        angles =
            dvec{std::atan2(2 * (r.y * r.z + r.w * r.x), r.w * r.w - r.x * r.x - r.y * r.y + r.z * r.z), -std::asin(s),
                 std::atan2(2 * (r.x * r.y + r.w * r.z), r.w * r.w + r.x * r.x - r.y * r.y - r.z * r.z), 0};
    }
    else
    {
        // The two ordered forms undo a product of a twist (x, 0, 0, 1) and a swing (0, y, z, 1).
        // Swing times twist has the tangents (x, y + x·z, z - x·y), so t.y - t.x·t.z leaves y·(1 +
        // x²), hence the divisor. With x = 1, y = 0.5, z = 0.25 the tangents are (1, 0.75, -0.25),
        // and (0.75 + 0.25) / 2 gives back 0.5. The other order swaps the signs.
        const dvec t = ReferenceQtan(r);
        dvec h{t.x, t.y, t.z, 0};
        if (axes.m_Type == kAxesTwistFirst)
            h = dvec{t.x, (t.y - t.x * t.z) / (1 + t.x * t.x), (t.z + t.x * t.y) / (1 + t.x * t.x), 0};
        else if (axes.m_Type == kAxesSwingFirst)
            h = dvec{t.x, (t.y + t.x * t.z) / (1 + t.x * t.x), (t.z - t.x * t.y) / (1 + t.x * t.x), 0};
        // Only whether a sign is negative matters, not its size: -2 acts as -1 and 0.5 as 1.
        angles = dvec{2 * std::atan(axes.m_Sign.x < 0 ? -h.x : h.x), 2 * std::atan(axes.m_Sign.y < 0 ? -h.y : h.y),
                      2 * std::atan(axes.m_Sign.z < 0 ? -h.z : h.z), 0};
    }
    return dvec{NormalizeToLimit(angles.x, axes.m_LimitMin.x, axes.m_LimitMax.x),
                NormalizeToLimit(angles.y, axes.m_LimitMin.y, axes.m_LimitMax.y),
                NormalizeToLimit(angles.z, axes.m_LimitMin.z, axes.m_LimitMax.z), 0};
}

bool Finite(const SkeletonPose* pose)
{
    for (uint32_t i = 0; i < pose->m_Count; ++i)
    {
        const xform& x = pose->m_X.Get()[i];
        // The casts give the three addresses one common type, which a braced list in a range-for
        // needs. The w lanes of translation and scale are checked too.
        for (const float4* v : {static_cast<const float4*>(&x.t), &x.q, static_cast<const float4*>(&x.s)})
        {
            if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z) || !std::isfinite(v->w))
                return false;
        }
    }
    return true;
}

TEST(JointAxesConversions, RoundTripsInsideTheLimits)
{
    std::mt19937 random(31);
    // Limits up to 2.8 and values below 1 keep each projected angle under π. Neither the wrap nor
    // the half-angle hold comes into play, so the round trip can be exact up to rounding.
    std::uniform_real_distribution<float> limit(0.2f, 2.8f);
    std::uniform_real_distribution<float> value(-0.999f, 0.999f);
    struct Case
    {
        const char* name;
        uint32_t type;
    };
    const Case types[] = {{"twist first", kAxesTwistFirst},
                          {"swing first", kAxesSwingFirst},
                          {"half tangent", kAxesHalfTangent},
                          {"unknown type as half tangent", 9}};
    // The last entry has sizes other than 1, which shows that a sign's size does not scale the
    // angle.
    const float4 signs[] = {float4(1, 1, 1, 1), float4(-1, 1, -1, 1), float4(-1, -1, -1, -1), float4(1, -2, 0.5f, 1)};
    for (const Case& c : types)
    {
        for (const float4& sign : signs)
        {
            for (int i = 0; i < 40; ++i)
            {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", sign " << sign.x << " " << sign.y << " " << sign.z << ", sample " << i);
                const JointAxes axes = Axes(c.type, float4(-limit(random), -limit(random), -limit(random), 0),
                                            float4(limit(random), limit(random), limit(random), 0), sign,
                                            RandomUnitQuaternion(random), RandomUnitQuaternion(random));
                OneJoint joint(axes);
                const float4 v(value(random), value(random), value(random), 0);
                AxesToRotation(joint.skeleton, joint.pose, &v, 1);
                // Taken as a copy, because the second AxesToRotation below overwrites the pose and
                // is then compared with this rotation.
                const float4 q = At(joint.pose, 1).q;
                EXPECT_TRUE(SameRotation(q, ReferenceAxesToRotation(D(v), axes), 2e-6));
                const float4 back = RotationToAxes(joint.skeleton, joint.pose, 1);
                EXPECT_TRUE(Near(back, ReferenceRotationToAxes(D(q), axes), 2e-6));
                // The round trip adds up the rounding of both directions, so it gets a wider
                // tolerance than the comparisons with the references.
                EXPECT_TRUE(Near(back, D(v), 1e-5));
                AxesToRotation(joint.skeleton, joint.pose, &back, 1);
                EXPECT_TRUE(SameRotation(At(joint.pose, 1).q, D(q), 1e-5));
            }
        }
    }
}

TEST(JointAxesConversions, LimitsNormaliseAndProjectBySignOfTheLimit)
{
    struct Case
    {
        const char* name;
        float angle, limitMin, limitMax, value;
    };
    const Case cases[] = {
        {"negative angle, negative limit", -0.5f, -2.0f, 1.0f, -0.25f},
        {"negative angle, positive lower limit", -0.5f, 0.25f, 1.0f, -0.5f},
        {"negative angle, zero lower limit", -0.5f, 0.0f, 1.0f, 0.0f},
        {"positive angle, positive limit", 0.5f, -1.0f, 2.0f, 0.25f},
        {"positive angle, negative upper limit", 0.5f, -1.0f, -0.25f, 0.5f},
        {"positive angle, zero upper limit", 0.5f, -1.0f, 0.0f, 0.0f},
        {"zero angle", 0.0f, -1.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only x is under test. The identity frames and unit sign make the stored turn about x the
        // very angle that the limits scale.
        OneJoint joint(Axes(kAxesHalfTangent, float4(c.limitMin, -1, -1, 0), float4(c.limitMax, 1, 1, 0)));
        const dvec turn = AxisAngle(1, 0, 0, c.angle);
        At(joint.pose, 1).q = F(turn);
        EXPECT_NEAR(RotationToAxes(joint.skeleton, joint.pose, 1).x, c.value, 1e-6);

        // Projection, the other way: a zero limit gives no turn.
        const float4 v(c.value, 0, 0, 0);
        AxesToRotation(joint.skeleton, joint.pose, &v, 1);
        // Where a zero limit made the value 0, the angle cannot be recovered and the way back
        // gives the identity. In the other rows the original turn returns: -0.5 against a lower
        // limit of 0.25 passes through unscaled both ways.
        const bool lost = (c.angle < 0 && c.limitMin == 0) || (c.angle > 0 && c.limitMax == 0);
        EXPECT_TRUE(SameRotation(At(joint.pose, 1).q, lost ? dvec{0, 0, 0, 1} : turn, 1e-6));
    }
}

TEST(JointAxesConversions, ProjectedAnglesWrapAndHalfAnglesStopShortOfAQuarterTurn)
{
    struct Case
    {
        const char* name;
        // The sign chooses which end of a symmetric range is used: -4 means limits of ±4 driven
        // with the value -1.
        float limit;
        double turn;
    };
    // The wrap has to come before the half-angle hold tested further down. Half of 4 radians is 2,
    // past that hold, and would end as half a turn; wrapped to about -2.28, its half is -1.14 and
    // the tangent gives the right rotation.
    const Case cases[] = {
        {"4 radians wrap to 4 - 2π", 4.0f, 4.0 - 2 * M_PI},
        {"7 radians wrap to 7 - 2π", 7.0f, 7.0 - 2 * M_PI},
        {"-4 radians wrap to 2π - 4", -4.0f, 2 * M_PI - 4.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OneJoint joint(
            Axes(kAxesHalfTangent, float4(-std::fabs(c.limit), -1, -1, 0), float4(std::fabs(c.limit), 1, 1, 0)));
        const float4 v(c.limit < 0 ? -1.0f : 1.0f, 0, 0, 0);
        AxesToRotation(joint.skeleton, joint.pose, &v, 1);
        EXPECT_TRUE(SameRotation(At(joint.pose, 1).q, AxisAngle(1, 0, 0, c.turn), 2e-6));
    }

    // A half turn and just under it: the half angle is held at 1.5707954, so
    // the tangent stays finite and the rotation near half a turn.
    for (float angle : {kPi, 3.1415925f, -kPi})
    {
        SCOPED_TRACE(angle);
        OneJoint joint(Axes(kAxesHalfTangent, float4(-kPi, -1, -1, 0), float4(kPi, 1, 1, 0)));
        const float4 v(angle / kPi, 0, 0, 0);
        AxesToRotation(joint.skeleton, joint.pose, &v, 1);
        const float4 q = At(joint.pose, 1).q;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
        // Floats next to 1 lie at least 6e-8 away, so this tolerance asks for exactly 1. The held
        // half angle is about 9.3e-7 short of a quarter turn, which leaves w near 9.3e-7 and under
        // the bound on the next line.
        EXPECT_NEAR(std::fabs(q.x), 1.0, 1e-9);
        EXPECT_LT(std::fabs(q.w), 2e-6);
        EXPECT_TRUE(SameRotation(
            q, ReferenceAxesToRotation(D(v), Axes(kAxesHalfTangent, float4(-kPi, -1, -1, 0), float4(kPi, 1, 1, 0))),
            1e-6));
    }
}

TEST(JointAxesConversions, NearHalfATurnTheDivisorStaysPositive)
{
    // All three sizes lie under the 1e-6 floor of the divisor. If a negative w kept its sign, the
    // reading would jump from +1 to -1 across half a turn. The value 2·atan(1e6) / π falls short
    // of 1 by only about 6.4e-7.
    for (float w : {5e-7f, -5e-7f, -0.0f})
    {
        SCOPED_TRACE(w);
        OneJoint joint(Axes(kAxesHalfTangent, float4(-kPi, -1, -1, 0), float4(kPi, 1, 1, 0)));
        At(joint.pose, 1).q = normalize(float4(1, 0, 0, w));
        // 2·atan(1e6) just under π, whatever the sign of w.
        EXPECT_NEAR(RotationToAxes(joint.skeleton, joint.pose, 1).x, 1.0, 1e-6);
    }
}

TEST(JointAxesConversions, EulerGimbalBranchFromTheThresholdOn)
{
    const float threshold = std::nextafter(0.999996f, 0.0f);
    // Rotations (0.0005, y, 0.0005, 1) for the y whose squared pitch term
    // reaches the threshold exactly, and the last one below it. The
    // conversion normalises them as this does.
    auto squaredPitch = [](float y)
    {
        const float4 r = normalize(float4(0.0005f, y, 0.0005f, 1));
        const float s = 2.0f * (r.x * r.z - r.w * r.y);
        return s * s;
    };
    float at = 0, below = 0;
    // Steps through neighbouring floats and stops at the first exact hit, so below ends as the
    // last y tried that was still under the threshold.
    for (float y = 0.995f; y < 1.0f && at == 0; y = std::nextafter(y, 2.0f))
    {
        const float s2 = squaredPitch(y);
        if (s2 < threshold)
            below = y;
        else if (s2 == threshold)
            at = y;
    }
    // Without an exact hit the test could not tell "at or above" from "strictly above", so it
    // stops here instead of passing on a weaker check.
    ASSERT_NE(at, 0.0f) << "no rotation reaches the threshold exactly";
    ASSERT_NE(below, 0.0f);

    // Limits of ±1 divide by 1, so the readings are plain radians.
    const JointAxes axes = Axes(kAxesEuler, float4(-1, -1, -1, 0), float4(1, 1, 1, 0));
    OneJoint joint(axes);
    At(joint.pose, 1).q = float4(0.0005f, below, 0.0005f, 1);
    const float4 normal = RotationToAxes(joint.skeleton, joint.pose, 1);
    EXPECT_TRUE(Near(normal, ReferenceRotationToAxes(D(At(joint.pose, 1).q), axes), 1e-4));
    // A z well away from zero shows that the normal branch ran; the gimbal branch sets z to
    // exactly 0.
    EXPECT_GT(std::fabs(normal.z), 0.01f);

    for (float y : {at, 1.0f})
    {
        SCOPED_TRACE(y);
        At(joint.pose, 1).q = float4(0.0005f, y, 0.0005f, 1);
        const dvec r = Normalized(D(At(joint.pose, 1).q));
        const double yz = r.y * r.y + r.z * r.z;
        // Rounding can carry the term slightly past ±1, where asin returns not-a-number.
        const double s = std::clamp(2 * (r.x * r.z - r.w * r.y), -1.0, 1.0);
        const float4 gimbal = RotationToAxes(joint.skeleton, joint.pose, 1);
        EXPECT_EQ(gimbal.z, 0.0f);
        // Both arguments share the positive factor 4·yz, so this is atan2(2·x·w, w² - x²), which
        // is 2·atan(x / w) here, about 0.001 for x = 0.0005 and w = 1 before scaling.
        EXPECT_NEAR(gimbal.x, std::atan2(8 * r.x * r.w * yz, 4 * yz * (r.w * r.w - r.x * r.x)), 1e-5);
        EXPECT_NEAR(gimbal.y, -std::asin(s), 1e-4);
    }
}

TEST(JointAxesConversions, EulerAnglesAgainstTheProductOfAxisRotations)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    // Pitch stays within ±1.4, short of a quarter turn: sin² of 1.4 is about 0.971, below the
    // gimbal threshold. The other two angles stay within ±3, so atan2 returns them without
    // wrapping.
    std::uniform_real_distribution<float> pitch(-1.4f, 1.4f);
    const JointAxes unit = Axes(kAxesEuler, float4(-1, -1, -1, 0), float4(1, 1, 1, 0), float4(-1, -1, -1, 1),
                                RandomUnitQuaternion(random), RandomUnitQuaternion(random));
    OneJoint joint(unit);
    for (int i = 0; i < 200; ++i)
    {
        SCOPED_TRACE(i);
        const float4 v(angle(random), pitch(random), angle(random), 0);
        AxesToRotation(joint.skeleton, joint.pose, &v, 1);
        EXPECT_TRUE(SameRotation(At(joint.pose, 1).q, ReferenceAxesToRotation(D(v), unit), 1e-5));
        // With limits of ±1 (and whatever the signs) the pair are inverses.
        EXPECT_TRUE(Near(RotationToAxes(joint.skeleton, joint.pose, 1), D(v), 2e-5));
    }

    // Other limits: the reading divides by them, the writing does not.
    OneJoint wide(Axes(kAxesEuler, float4(-2, -4, -0.5f, 0), float4(2, 4, 0.5f, 0)));
    // Written as radians and read back divided: 0.6 / 2 = 0.3, -0.4 / 4 = -0.1 and 0.3 / 0.5 =
    // 0.6.
    const float4 v(0.6f, -0.4f, 0.3f, 0);
    AxesToRotation(wide.skeleton, wide.pose, &v, 1);
    EXPECT_TRUE(Near(RotationToAxes(wide.skeleton, wide.pose, 1), dvec{0.3, -0.1, 0.6, 0}, 2e-5));
}

TEST(JointAxesConversions, ANodeWithoutAxesUsesTheHalfTangentFormDirectly)
{
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{{-1, 0}});
    SkeletonPose* pose = BuildPose(blob, skeleton);
    At(pose, 1).q = float4(0.1f, -0.2f, 0.3f, 0.5f);
    At(pose, 1).t = float4(1, 2, 3, 0);
    EXPECT_EQ(RotationToAxes(skeleton, pose, 1), qtan(float4(0.1f, -0.2f, 0.3f, 0.5f)));
    // The 7 in w must have no influence, since the expected quaternion has 1 there. The
    // translation set above must survive as well.
    const float4 v(0.2f, -0.4f, 0.6f, 7.0f);
    AxesToRotation(skeleton, pose, &v, 1);
    EXPECT_EQ(At(pose, 1).q, normalize(float4(0.2f, -0.4f, 0.6f, 1.0f)));
    EXPECT_EQ(At(pose, 1).t, float4(1, 2, 3, 0));
}

TEST(JointAxisAlignment, TurnsTheBoneAxisOntoTheReference)
{
    std::mt19937 random(51);
    OneJoint joint(Axes(kAxesTwistFirst, float4(-1, -1, -1, 0), float4(1, 1, 1, 0), float4(1, 1, 1, 1),
                        RandomUnitQuaternion(random), RandomUnitQuaternion(random)));
    // The bone axis is the x axis after the post-rotation, so both sides of the comparison below
    // have to include it.
    const float4 post = joint.skeleton->m_AxesArray.Get()[0].m_PostRotation;
    for (int i = 0; i < 100; ++i)
    {
        SCOPED_TRACE(i);
        const float4 reference = RandomUnitQuaternion(random);
        float4 rotation = RandomUnitQuaternion(random);
        // The rotation is changed in place and also returned. The fallback of nines would show up
        // if the joint were wrongly taken as one without axes.
        const float4 result = AlignJointAxis(joint.skeleton, &reference, &rotation, 1, float4(9, 9, 9, 9));
        EXPECT_EQ(result, rotation);
        EXPECT_TRUE(
            Near(xAxis(normalize(qmul(rotation, post))), Rotate(Mul(D(reference), D(post)), dvec{1, 0, 0, 0}), 1e-5));
        EXPECT_NEAR(dot4(rotation, rotation), 1.0, 1e-6);
    }

    // Opposite bone axes leave no axis to turn about: no turn.
    OneJoint plain(Axes(kAxesTwistFirst, float4(-1, -1, -1, 0), float4(1, 1, 1, 0)));
    const float4 identity(0, 0, 0, 1);
    // Half a turn about z carries x onto -x, exactly opposite the reference's bone axis.
    float4 halfTurn(0, 0, 1, 0);
    EXPECT_EQ(AlignJointAxis(plain.skeleton, &identity, &halfTurn, 1, float4()), float4(0, 0, 1, 0));
    EXPECT_EQ(halfTurn, float4(0, 0, 1, 0));

    // No axes: the fallback, and the rotation untouched.
    float4 rotation(0.5f, 0.5f, 0.5f, 0.5f);
    const float4 reference = RandomUnitQuaternion(random);
    EXPECT_EQ(AlignJointAxis(plain.skeleton, &reference, &rotation, 0, float4(1, 2, 3, 4)), float4(1, 2, 3, 4));
    EXPECT_EQ(rotation, float4(0.5f, 0.5f, 0.5f, 0.5f));
}

// Root 0 at the origin, top 1 at (0, 1, 0), middle 2 one unit along x, end
// 3 one unit further; the middle joint bends about z (twist-first axes).
struct Limb
{
    // The two middle nodes own axes entries 0 and 1, while the root and the end have none. The
    // blob is declared before the skeleton and both poses, which are built inside it in that
    // order.
    explicit Limb(float bend = 0.6f)
        : skeleton(
              BuildSkeleton(blob, SkeletonShape{{-1, 0, 1, 2},
                                                {},
                                                {-1, 0, 1, -1},
                                                {Axes(kAxesTwistFirst, float4(-2, -2, -2, 0), float4(2, 2, 2, 0)),
                                                 Axes(kAxesTwistFirst, float4(-2, -2, -3, 0), float4(2, 2, 3, 0))}})),
          local(BuildPose(blob, skeleton)), global(BuildPose(blob, skeleton))
    {
        At(local, 1).t = float4(0, 1, 0, 0);
        At(local, 2).t = float4(1, 0, 0, 0);
        At(local, 2).q = F(AxisAngle(0, 0, 1, bend));
        At(local, 3).t = float4(1, 0, 0, 0);
        // Taken after the local transforms are set, so both poses describe the same limb when a
        // solver is called.
        PoseLocalToGlobal(skeleton, local, global);
    }

    // Works the positions out again from the local pose, so a check shows what the local rotations
    // really do, not what a solver wrote into its global pose. Each call takes another pose from
    // the blob.
    float4 Global(int32_t node)
    {
        SkeletonPose* fresh = BuildPose(blob, skeleton);
        PoseLocalToGlobal(skeleton, local, fresh);
        return At(fresh, node).t;
    }

    TestBlob blob;
    const Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;
};

TEST(LimbSolvers, StretchLengthensBothBonesOnASquaredRamp)
{
    struct Case
    {
        float reach, factor;
    };
    // h = 0.1: nothing up to 90% of the chain, 1 + 0.1·u² with
    // u = (reach - 0.9) / 0.2 up to 110%, then 10% longer.
    const Case cases[] = {{0.8f, 1.0f},      {0.85f, 1.0f}, {0.9f, 1.0f},  {0.95f, 1.00625f}, {1.0f, 1.025f},
                          {1.05f, 1.05625f}, {1.1f, 1.1f},  {1.15f, 1.1f}, {1.2f, 1.1f}};
    // The chain is 2 long and starts at (0, 1, 0), so the goal lies reach times the chain length
    // away. At reach 0.95, u is 0.25 and the factor is 1 + 0.1 · 0.0625 = 1.00625.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reach);
        Limb limb(0.0f);
        // Nonzero w lanes show that the factor multiplies all four lanes of a translation.
        At(limb.local, 2).t.w = 0.5f;
        At(limb.local, 3).t.w = 0.25f;
        const float4 goal(2.0f * c.reach, 1, 0, 0);
        const float4 stretch(0.1f, 0.1f, 0.1f, 0.1f);
        StretchLimb(limb.skeleton, 1, 2, 3, &goal, &stretch, limb.local, limb.global);
        EXPECT_TRUE(Near(At(limb.local, 2).t, dvec{c.factor, 0, 0, 0.5 * c.factor}, 1e-6));
        EXPECT_TRUE(Near(At(limb.local, 3).t, dvec{c.factor, 0, 0, 0.25 * c.factor}, 1e-6));
        EXPECT_EQ(At(limb.local, 1).t, float4(0, 1, 0, 0));
    }

    // A chain of no length stretches nothing.
    Limb folded(0.0f);
    // Only the global positions are folded; the local bones stay 1 long. Measured from those, the
    // goal about 8.1 away would lengthen them by 10%, so unchanged bones show that the chain is
    // measured in the global pose.
    for (int32_t i : {1, 2, 3})
        At(folded.global, i).t = float4(0, 1, 0, 0);
    const float4 goal(5, 5, 5, 0);
    const float4 stretch(0.1f, 0.1f, 0.1f, 0.1f);
    StretchLimb(folded.skeleton, 1, 2, 3, &goal, &stretch, folded.local, folded.global);
    EXPECT_EQ(At(folded.local, 2).t, float4(1, 0, 0, 0));
    EXPECT_TRUE(Finite(folded.local));
}

TEST(LimbSolvers, TwoBoneSolveReachesBendsOrStraightensTowardsTheGoal)
{
    const float4 top(0, 1, 0, 0);
    struct Case
    {
        const char* name;
        float4 goal;
    };
    // These goals lie about 1.44, 1.36 and 1.57 from the top, inside the reach of 2, so the end
    // must arrive at the goal itself.
    const Case reachable[] = {
        {"in the bend's plane", float4(1.2f, 1.8f, 0, 0)},
        {"out of the plane", float4(0.4f, 0.3f, 1.1f, 0)},
        {"behind", float4(-1.5f, 1.2f, -0.4f, 0)},
    };
    for (const Case& c : reachable)
    {
        SCOPED_TRACE(c.name);
        Limb limb;
        SolveTwoBoneLimb(limb.skeleton, 1, 2, 3, &c.goal, limb.local, limb.global, 1.0f);
        EXPECT_LT(length(limb.Global(3) - c.goal), 2.0f * 1e-4f);
        // The bones keep their lengths.
        EXPECT_NEAR(length(limb.Global(2) - top), 1.0, 1e-5);
        EXPECT_NEAR(length(limb.Global(3) - limb.Global(2)), 1.0, 1e-5);
    }

    // Beyond reach: straight and pointing at the goal.
    {
        Limb limb;
        // About 3.35 from the top, beyond the reach of 2, so only the direction can be met.
        const float4 goal(2.0f, 3.5f, 1.0f, 0);
        SolveTwoBoneLimb(limb.skeleton, 1, 2, 3, &goal, limb.local, limb.global, 1.0f);
        const float4 reach = limb.Global(3) - top;
        EXPECT_NEAR(length(reach), 2.0, 1e-4);
        EXPECT_TRUE(Near(reach * (1.0f / length(reach)), D((goal - top) * (1.0f / length(goal - top))), 1e-4));
    }

    // At the top joint: folded completely, the end back on the top.
    {
        Limb limb;
        SolveTwoBoneLimb(limb.skeleton, 1, 2, 3, &top, limb.local, limb.global, 1.0f);
        EXPECT_LT(length(limb.Global(3) - top), 1e-3f);
        EXPECT_TRUE(Finite(limb.local));
        EXPECT_TRUE(Finite(limb.global));
    }
}

TEST(LimbSolvers, TwoBoneSolveWithWeightZeroGivesBothRotationsBack)
{
    Limb limb;
    At(limb.local, 1).q = F(Normalized(dvec{0.1, 0.3, -0.2, 0.9}));
    At(limb.local, 2).q = F(Normalized(dvec{0.05, -0.1, 0.3, 0.9}));
    // Both rotations have just changed, and the global pose would otherwise still describe the old
    // bend.
    PoseLocalToGlobal(limb.skeleton, limb.local, limb.global);
    const float4 qa0 = At(limb.local, 1).q;
    const float4 qb0 = At(limb.local, 2).q;
    const float4 goal(1.0f, 2.0f, 0.5f, 0);
    SolveTwoBoneLimb(limb.skeleton, 1, 2, 3, &goal, limb.local, limb.global, 0.0f);
    EXPECT_TRUE(SameRotation(At(limb.local, 1).q, D(qa0), Ulps(8)));
    EXPECT_TRUE(SameRotation(At(limb.local, 2).q, D(qb0), Ulps(8)));
}

TEST(LimbSolvers, TwoBoneSolveStaysFiniteOnDegenerateLimbs)
{
    struct Case
    {
        const char* name;
        float bend;
        float4 goal;
        bool collapse;
    };
    // Each case removes something the solve could divide by or turn about: a straight or folded
    // limb has no bend plane, a goal straight behind is opposite to the limb, and bones of no
    // length have no direction.
    const Case cases[] = {
        {"straight limb, goal within reach", 0.0f, float4(1.0f, 2.0f, 0, 0), false},
        {"folded limb", kPi, float4(1.0f, 2.0f, 0, 0), false},
        {"straight limb, goal straight behind", 0.0f, float4(-2.0f, 1.0f, 0, 0), false},
        {"bones of no length", 0.4f, float4(1.0f, 2.0f, 0, 0), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Limb limb(c.bend);
        if (c.collapse)
        {
            At(limb.local, 2).t = float4(0, 0, 0, 0);
            At(limb.local, 3).t = float4(0, 0, 0, 0);
            PoseLocalToGlobal(limb.skeleton, limb.local, limb.global);
        }
        // The limb is not rebuilt between weights, so each pass starts from what the solve,
        // stretch and hint of the pass before left behind.
        for (float weight : {0.0f, 0.5f, 1.0f})
        {
            SolveTwoBoneLimb(limb.skeleton, 1, 2, 3, &c.goal, limb.local, limb.global, weight);
            EXPECT_TRUE(Finite(limb.local)) << weight;
            EXPECT_TRUE(Finite(limb.global)) << weight;
            const float4 stretch(0.1f, 0.1f, 0.1f, 0.1f);
            StretchLimb(limb.skeleton, 1, 2, 3, &c.goal, &stretch, limb.local, limb.global);
            RotateLimbToHint(limb.skeleton, 1, 2, 3, &c.goal, limb.local, limb.global, weight, 0.05f);
            EXPECT_TRUE(Finite(limb.local)) << weight;
        }
    }

    // Not-a-number goals and weights pass through without a fault.
    Limb limb;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float4 goal(nan, 1, 0, 0);
    SolveTwoBoneLimb(limb.skeleton, 1, 2, 3, &goal, limb.local, limb.global, 1.0f);
    const float4 good(1, 2, 0, 0);
    SolveTwoBoneLimb(limb.skeleton, 1, 2, 3, &good, limb.local, limb.global, nan);
}

TEST(LimbSolvers, HintTurnsTheLimbOnceTheMiddleJointIsOffTheAxis)
{
    // The middle joint sits p off the top-to-end axis (x), the hint is along
    // z: a full turn is a quarter turn about x; half the factor's weight is
    // a turn of 2·atan(1/2).
    auto offsetFor = [](double share) { return float(2 * share / std::sqrt(1 - 4 * share * share)); };
    struct Case
    {
        const char* name;
        float offset, weight;
        double turn;
    };
    const double quarter = M_PI / 2;
    // The weight scales the half tangent, not the angle. A quarter turn has tan(45°) = 1, and
    // halving that gives 2·atan(0.5), about 53.1° rather than 45°.
    const double half = 2 * std::atan(0.5);
    // The 0.05f passed below is where the turn begins, and it reaches full weight at twice that
    // share. At 7.5% the ramp stands at (0.075 - 0.05) / 0.05 = 0.5.
    const Case cases[] = {
        {"2% of the chain", offsetFor(0.02), 1.0f, 0.0},
        {"just within 5%", offsetFor(0.05 * 0.999), 1.0f, 0.0},
        {"7.5%: half the weight", offsetFor(0.075), 1.0f, half},
        {"just beyond 10%", offsetFor(0.1 * 1.001), 1.0f, quarter},
        {"30%", offsetFor(0.3), 1.0f, quarter},
        {"30% at weight 0.5", offsetFor(0.3), 0.5f, half},
        {"30% at weight 0", offsetFor(0.3), 0.0f, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Limb limb(0.0f);
        At(limb.local, 2).t = float4(1, c.offset, 0, 0);
        At(limb.local, 3).t = float4(1, -c.offset, 0, 0);
        PoseLocalToGlobal(limb.skeleton, limb.local, limb.global);
        std::vector<xform> before(limb.global->m_X.Get(), limb.global->m_X.Get() + 4);
        std::vector<xform> localBefore(limb.local->m_X.Get(), limb.local->m_X.Get() + 4);
        // Seen from the top this is (1, 0, 1). Its part along the axis drops out and leaves +z, a
        // quarter turn about x from the middle joint's +y offset.
        const float4 hint(1.0f, 1.0f, 1.0f, 0);
        RotateLimbToHint(limb.skeleton, 1, 2, 3, &hint, limb.local, limb.global, c.weight, 0.05f);
        EXPECT_TRUE(SameRotation(At(limb.local, 1).q, AxisAngle(1, 0, 0, c.turn), 2e-6));
        EXPECT_TRUE(SameRotation(At(limb.global, 1).q, AxisAngle(1, 0, 0, c.turn), 2e-6));
        // Only the top's rotations change: the middle and end globals stay.
        for (int32_t i : {2, 3})
        {
            // Compared byte by byte: after the call these globals still describe the limb before
            // the turn, so code that needs the new positions must derive them from the local pose.
            EXPECT_EQ(std::memcmp(&At(limb.global, i), &before[i], sizeof(xform)), 0) << i;
            EXPECT_EQ(std::memcmp(&At(limb.local, i), &localBefore[i], sizeof(xform)), 0) << i;
        }
        EXPECT_EQ(At(limb.global, 1).t, before[1].t);
        EXPECT_TRUE(Near(At(limb.local, 1).t, D(localBefore[1].t), Ulps(2)));
        EXPECT_TRUE(Near(At(limb.local, 1).s, D(localBefore[1].s), Ulps(2)));
    }
}

TEST(LimbSolvers, HintLeavesThePoseWithoutAnAxisOrADirection)
{
    struct Case
    {
        const char* name;
        float4 middle, end, hint;
    };
    // The rows with an offset of 0.5 stand 22% of the chain off the axis, past the full-weight
    // share, so it is the missing axis or direction that stops the turn and not the ramp. In the
    // last row the hint points along -y, opposite the +y offset, where no turning axis can be
    // derived.
    const Case cases[] = {
        {"end on the top", float4(1, 0.5f, 0, 0), float4(-1, -0.5f, 0, 0), float4(1, 1, 1, 0)},
        {"middle on the axis", float4(1, 0, 0, 0), float4(1, 0, 0, 0), float4(1, 1, 1, 0)},
        {"hint on the axis", float4(1, 0.5f, 0, 0), float4(1, -0.5f, 0, 0), float4(1.5f, 1, 0, 0)},
        {"hint opposite the middle, weight kept", float4(1, 0.5f, 0, 0), float4(1, -0.5f, 0, 0), float4(1, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Limb limb(0.0f);
        At(limb.local, 2).t = c.middle;
        At(limb.local, 3).t = c.end;
        PoseLocalToGlobal(limb.skeleton, limb.local, limb.global);
        std::vector<xform> before(limb.global->m_X.Get(), limb.global->m_X.Get() + 4);
        std::vector<xform> localBefore(limb.local->m_X.Get(), limb.local->m_X.Get() + 4);
        RotateLimbToHint(limb.skeleton, 1, 2, 3, &c.hint, limb.local, limb.global, 1.0f, 0.05f);
        EXPECT_EQ(std::memcmp(limb.global->m_X.Get(), before.data(), 4 * sizeof(xform)), 0);
        EXPECT_EQ(std::memcmp(limb.local->m_X.Get(), localBefore.data(), 4 * sizeof(xform)), 0);
    }
}
} // namespace
