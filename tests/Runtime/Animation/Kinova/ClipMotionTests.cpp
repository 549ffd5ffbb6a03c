/*
 * Checks how a clip's motion, root and foot curves become the motion output of one update, against
 * double-precision references and hand-worked numbers. MotionClip builds a small clip with chosen
 * curves and runs EvaluateClipMotion on hand-written samples for the previous and current time.
 * RootMotion wraps such a clip and calls ComputeMotionFromRoot directly, while the later tests
 * call the loop blend, foot space and foot speed steps by themselves. The clip pointer can be null
 * after a failed build, so a test has to assert it before setting flags or evaluating.
 */
#include "Runtime/Animation/Kinova/ClipMotion.h"

#include "tests/Runtime/Animation/Kinova/KinovaClipTestSupport.h"
#include "tests/Runtime/Animation/Kinova/KinovaReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Its own scope: the file shares a unity batch with other tests.
namespace clip_motion_tests
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova_test;

// Four transforms of seven floats each: three for the translation, then four for the rotation.
// Scale has no value here.
constexpr int32_t kValues = 28;

// Narrows double-precision parts to the runtime's floats, so references can be worked out in
// double and compared within a tolerance. The scale stays as xform's constructor leaves it.
xform X(const dvec& t, const dvec& q = dvec{0, 0, 0, 1})
{
    xform x;
    x.t = F(t);
    x.q = F(q);
    return x;
}

// Angles are in radians; a test that starts from degrees converts them first.
dvec RotY(double angle)
{
    return AxisAngle(0, 1, 0, angle);
}
dvec RotX(double angle)
{
    return AxisAngle(1, 0, 0, angle);
}

// Compares bits, scale included, so 0 and -0 count as different. It suits transforms that must be
// passed through untouched, not ones that were recomputed.
bool Same(const xform& a, const xform& b)
{
    return std::memcmp(&a, &b, sizeof(xform)) == 0;
}

// A clip whose values are the motion (slots 0-6), root (7-13) and foot
// (14-27) curves, value i feeding slot i where present; every transform the
// identity until set. Clip length 2 seconds; all flags clear.
struct MotionClip
{
    // The clip is built with this blob, so the two are kept together for the life of the fixture.
    TestBlob blob;
    // Null when the build failed. A constructor cannot use ASSERT_NE, so the check is left to the
    // test that creates the clip.
    ClipMuscleConstant* c = nullptr;
    std::vector<float> prev = std::vector<float>(kValues, 0.0f);
    std::vector<float> cur = std::vector<float>(kValues, 0.0f);

    // The three switches decide which curves get a slot. The sample vectors keep all 28 values
    // either way, so a value can be set without a curve that feeds from it.
    MotionClip(bool motion, bool root, bool feet)
    {
        MuscleClipDescription d;
        d.constants.resize(kValues);
        d.deltas.resize(kValues);
        for (int32_t i = 0; i < kValues; ++i)
            if ((i < 7 && motion) || (i >= 7 && i < 14 && root) || (i >= 14 && feet))
                d.slots.push_back({i, i});
        c = BuildClipConstant(blob, d);
        // Leaves the samples at zero rather than identity; the caller's null check ends the test
        // before they are read.
        if (c == nullptr)
            return;
        // With a length of 2, a step of 0.25 in clip time is 0.5 seconds. The expected delta times
        // and velocities in the tests below depend on this.
        c->m_StopTime = 2.0f;
        // If set, root-derived motion would be shifted until its start height equals the level,
        // which would spoil the tests that expect the root's own height.
        c->m_KeepOriginalPositionY = false;
        // The bases of motion, root, left foot and right foot. They need an explicit identity
        // because an all-zero quaternion is not a rotation.
        for (int32_t base : {0, 7, 14, 21})
        {
            Put(prev, base, xform());
            Put(cur, base, xform());
            PutStart(base, xform());
            PutStop(base, xform());
        }
    }

    // Writes the seven floats in curve order, x y z then x y z w, dropping t.w and the scale. The
    // base must be 0, 7, 14 or 21 to hit a whole transform.
    static void Put(std::vector<float>& values, int32_t base, const xform& x)
    {
        const float v[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
        std::copy(v, v + 7, values.begin() + base);
    }
    // The start and stop of a curve are kept per value in the delta array, apart from the samples
    // in prev and cur. Their difference is what one full cycle adds.
    void PutStart(int32_t base, const xform& x)
    {
        const float v[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
        for (int k = 0; k < 7; ++k)
            c->m_ValueArrayDelta.begin()[base + k].m_Start = v[k];
    }
    void PutStop(int32_t base, const xform& x)
    {
        const float v[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
        for (int k = 0; k < 7; ++k)
            c->m_ValueArrayDelta.begin()[base + k].m_Stop = v[k];
    }

    // Runs the whole evaluation on the current samples. The times in the input do not resample
    // anything, so a test must set prev and cur to what a sampler would give at those times.
    MotionOutput Evaluate(const ClipMotionInput& input, bool humanoid) const
    {
        MotionOutput output;
        // Fills the output with a junk pattern first, so a field that EvaluateClipMotion fails to
        // reset cannot pass as a default by luck.
        std::memset(static_cast<void*>(&output), 0x5a, sizeof(output));
        EvaluateClipMotion(*c, input, prev.data(), cur.data(), output, humanoid);
        return output;
    }
};

// Times are counted in clip lengths, not seconds: 1.25 is a quarter into the second cycle.
// Mirroring, start offset removal and the flagged inputs keep their defaults.
ClipMotionInput Input(float previousTime, float time, float speed = 1.0f)
{
    ClipMotionInput input;
    input.previousTime = previousTime;
    input.time = time;
    input.speed = speed;
    return input;
}

// Foot curves alone do not give a generic clip any motion, which is why the clip here has them and
// still expects the default output.
TEST(ClipMotion, AGenericClipWithoutMotionOrRootCurvesLeavesTheResetOutput)
{
    MotionClip clip(false, false, true);
    ASSERT_NE(clip.c, nullptr);
    EXPECT_TRUE(SameMotionBits(clip.Evaluate(Input(0.1f, 0.4f), false), MotionOutput()));
    // A humanoid avatar derives its motion from the root even without root
    // curves: the identity.
    const MotionOutput humanoid = clip.Evaluate(Input(0.1f, 0.4f), true);
    EXPECT_EQ(humanoid.m_MotionX.q, float4(0, 0, 0, 1));
    EXPECT_EQ(humanoid.m_HorizontalFactor, 1.0f);
}

// Motion curves moving along x by 4 over the clip: the values at the two
// mapped times are given, the delta counts the whole cycles between them.
TEST(ClipMotion, TheDeltaCountsWholeCyclesInTheSpeedsDirection)
{
    struct Case
    {
        const char* name;
        bool loop;
        // The delta time is the time step times the 2 second length, divided by the size of the
        // speed: from 0.2 to 0.4 at speed 2 is 0.2 * 2 / 2 = 0.2. Speed 0 gives 0 instead of a
        // division.
        float previousTime, time, speed;
        // The motion positions the sampler gives at the mapped times.
        float previousX, currentX;
        // The motion step is checked through the velocity, so deltaX has no effect in the rows
        // whose dt is 0.
        float deltaX, dt;
    };
    // Across the seam the step is 0.4 - 3.6 + 4 = 0.8. Reversed, the samples swap and the cycle is
    // subtracted: 3.6 - 0.4 - 4 = -0.8. Two cycles on, equal samples still give 2 * 4 = 8.
    const Case cases[] = {
        {"forward", true, 0.2f, 0.4f, 2, 0.8f, 1.6f, 0.8f, 0.2f},
        {"across the loop seam", true, 0.9f, 1.1f, 1, 3.6f, 0.4f, 0.8f, 0.4f},
        {"across the seam, reversed", true, 0.9f, 1.1f, -1, 0.4f, 3.6f, -0.8f, 0.4f},
        {"back across the seam", true, 1.1f, 0.9f, 1, 0.4f, 3.6f, -0.8f, -0.4f},
        {"two cycles on", true, 0.5f, 2.5f, 1, 2.0f, 2.0f, 8.0f, 4.0f},
        {"not looping", false, 0.2f, 0.4f, 1, 0.8f, 1.6f, 0.8f, 0.4f},
        {"not looping, equal times", false, 0.3f, 0.3f, 1, 0.8f, 1.6f, 0.0f, 0.0f},
        {"speed 0", true, 0.2f, 0.4f, 0, 0.8f, 1.6f, 0.8f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MotionClip clip(true, false, false);
        ASSERT_NE(clip.c, nullptr);
        clip.c->m_LoopTime = c.loop;
        // The start is the identity, so a stop at x = 4 makes one cycle worth exactly 4.
        clip.PutStop(0, X(dvec{4, 0, 0, 0}));
        MotionClip::Put(clip.prev, 0, X(dvec{c.previousX, 0, 0, 0}));
        MotionClip::Put(clip.cur, 0, X(dvec{c.currentX, 0, 0, 0}));
        const MotionOutput out = clip.Evaluate(Input(c.previousTime, c.time, c.speed), false);
        EXPECT_NEAR(out.m_DeltaTime, c.dt, 1e-6);
        // A delta time of 0 must give a velocity of 0, not an infinity, even where the two samples
        // differ.
        EXPECT_NEAR(out.m_Velocity.x, c.dt != 0 ? c.deltaX / c.dt : 0.0, 1e-4);
        EXPECT_EQ(out.m_Velocity.y, 0.0f);
        EXPECT_EQ(out.m_AngularVelocity, float4());
        // The transforms are written whatever the delta time.
        EXPECT_EQ(out.m_MotionX.t.x, c.currentX);
        EXPECT_EQ(out.m_MotionStopX.t.x, 4.0f);
        EXPECT_EQ(out.m_MotionStartX.t, float4());
        EXPECT_EQ(out.m_GravityWeight, 0.0f) << "not touched";
        EXPECT_EQ(out.m_HorizontalFactor, 0.0f) << "motion curves leave it reset";
    }

    // With every completed cycle flagged in, the current motion carries them.
    MotionClip clip(true, false, false);
    ASSERT_NE(clip.c, nullptr);
    clip.c->m_LoopTime = true;
    clip.PutStop(0, X(dvec{4, 0, 0, 0}));
    MotionClip::Put(clip.cur, 0, X(dvec{1, 0, 0, 0}));
    ClipMotionInput input = Input(2.1f, 2.25f);
    input.inputsFlagged = true;
    // Time 2.25 has two completed cycles behind it, so the sampled 1 becomes 1 + 2 * 4 = 9.
    EXPECT_NEAR(clip.Evaluate(input, false).m_MotionX.t.x, 9.0f, 1e-5);
    // The cycles carried into the current motion ignore the sign of the speed, unlike those
    // counted in the delta.
    input.speed = -1.0f;
    EXPECT_NEAR(clip.Evaluate(input, false).m_MotionX.t.x, 9.0f, 1e-5) << "step 10 passes speed 0";
}

// The root relative to the motion is corrected by the loop blend at the
// mapped times; its "+1" for a negative time follows the current time.
TEST(ClipMotion, ThePlusOneOfANegativeTimeFollowsTheCurrentTime)
{
    struct Case
    {
        float previousTime, time;
        float tPrev, tCur;
    };
    // In the first row the current time is negative, so both times gain one: 0.1 becomes 1.1 and
    // -0.25 becomes 0.75. In the second it is positive, so the previous time stays at -0.5
    // although it is negative itself.
    const Case cases[] = {{0.1f, -0.25f, 1.1f, 0.75f}, {-0.5f, 0.25f, -0.5f, 0.25f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.previousTime << " to " << c.time);
        MotionClip clip(true, true, true);
        ASSERT_NE(clip.c, nullptr);
        clip.c->m_LoopTime = true;
        clip.c->m_LoopBlend = true;
        // The motion curves stand still, so a root that ends 2 ahead of its start is all mismatch
        // for the loop blend to take out.
        clip.c->m_StopX.t = float4(2, 0, 0, 0);
        const MotionOutput out = clip.Evaluate(Input(c.previousTime, c.time), true);
        // The mismatch of the root's last frame: (-2, 0, 0) per cycle.
        EXPECT_NEAR(out.m_RootX.t.x, -2.0 * c.tCur, 1e-6);
        // Uses the raw times, not the mapped ones: 0.1 to -0.25 gives 2 * -0.35 = -0.7 seconds.
        const float dt = 2.0f * (c.time - c.previousTime);
        EXPECT_NEAR(out.m_DeltaTime, dt, 1e-6);
        // Without elapsed time there is no foot speed to divide out, so the speed must stay at its
        // reset value.
        if (dt == 0.0f)
        {
            EXPECT_EQ(out.m_LeftFootSpeedT, 0.0f);
            continue;
        }
        // The foot curves do not move; the feet shift only because the corrected root carries
        // them. In the first row that is -2 * (0.75 - 1.1) = 0.7.
        EXPECT_NEAR(out.m_LeftFootDeltaX.t.x, -2.0 * (c.tCur - c.tPrev), 1e-5);
        // The distance is positive but the delta time keeps its sign, so playing backwards gives a
        // negative speed: 0.7 / -0.7 = -1.
        EXPECT_NEAR(out.m_RightFootSpeedT, 2.0 * std::fabs(c.tCur - c.tPrev) / dt, 1e-5);
    }
}

TEST(ClipMotion, ALoopIsOnlyBlendedWithBothFlags)
{
    for (int flags = 0; flags < 4; ++flags)
    {
        const bool loopTime = (flags & 1) != 0, loopBlend = (flags & 2) != 0;
        SCOPED_TRACE(testing::Message() << "loop time " << loopTime << " loop blend " << loopBlend);
        MotionClip clip(true, true, false);
        ASSERT_NE(clip.c, nullptr);
        clip.c->m_LoopTime = loopTime;
        clip.c->m_LoopBlend = loopBlend;
        clip.c->m_StopX.t = float4(2, 0, 0, 0);
        MotionClip::Put(clip.cur, 7, X(dvec{0.5, 0, 0, 0}));
        const MotionOutput out = clip.Evaluate(Input(0.25f, 0.5f), false);
        // At half the cycle the blend removes half of the 2 unit mismatch, taking 0.5 to -0.5.
        // With either flag clear the sampled root comes through.
        EXPECT_NEAR(out.m_RootX.t.x, loopTime && loopBlend ? 0.5 - 1.0 : 0.5, 1e-6);
        EXPECT_EQ(out.m_RootX.s, float4(1, 1, 1, 1));
    }
}

// The clip's flag and the input's flag cancel when both are set, and a generic avatar ignores
// them. The samples differ on each axis and side, so a wrong sign or unswapped foot shows up.
TEST(ClipMotion, MirroringNeedsAHumanoidAndExactlyOneFlag)
{
    MotionClip clip(true, true, true);
    ASSERT_NE(clip.c, nullptr);
    MotionClip::Put(clip.prev, 0, X(dvec{0.5, 0, 0.25, 0}, RotY(0.1)));
    MotionClip::Put(clip.cur, 0, X(dvec{1, 2, 3, 0}, Mul(RotY(0.3), RotX(0.2))));
    clip.PutStop(0, X(dvec{4, 0, 1, 0}, RotY(0.6)));
    MotionClip::Put(clip.cur, 7, X(dvec{0.1, 1, 0.2, 0}, RotX(0.1)));
    MotionClip::Put(clip.prev, 7, X(dvec{0.1, 1, 0.1, 0}));
    MotionClip::Put(clip.cur, 14, X(dvec{0.2, -1, 0.3, 0}, RotY(0.5)));
    MotionClip::Put(clip.prev, 14, X(dvec{0.1, -1, 0.3, 0}, RotY(0.45)));
    MotionClip::Put(clip.cur, 21, X(dvec{-0.2, -1, 0.5, 0}, RotX(0.3)));
    MotionClip::Put(clip.prev, 21, X(dvec{-0.2, -1, 0.4, 0}));
    const MotionOutput plain = clip.Evaluate(Input(0.25f, 0.5f), true);
    // Reflects across the plane x = 0: the x of the translation changes sign, and so do the y and
    // z of the quaternion.
    const auto mirror = [](const xform& x) {
        return dxform{dvec{-x.t.x, x.t.y, x.t.z, x.t.w}, dvec{x.q.x, -x.q.y, -x.q.z, x.q.w}, D(x.s)};
    };
    // A foot needs more than the reflection: it is also turned by half a turn about its own y
    // axis, hence the multiplication on the right.
    const auto mirrorFoot = [&](const xform& x)
    {
        dxform m = mirror(x);
        m.q = Normalized(Mul(m.q, dvec{0, 1, 0, 0}));
        return m;
    };
    struct Case
    {
        bool humanoid, clipMirror, inputMirror, mirrored;
    };
    const Case cases[] = {
        {true, true, false, true}, {true, false, true, true}, {true, true, true, false}, {false, true, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.humanoid << c.clipMirror << c.inputMirror);
        clip.c->m_Mirror = c.clipMirror;
        ClipMotionInput input = Input(0.25f, 0.5f);
        input.mirror = c.inputMirror;
        const MotionOutput out = clip.Evaluate(input, c.humanoid);
        // The clip is shared by all rows, so the flag is cleared before taking the reference for
        // the same kind of avatar.
        clip.c->m_Mirror = false;
        const MotionOutput reference = clip.Evaluate(Input(0.25f, 0.5f), c.humanoid);
        if (!c.mirrored)
        {
            EXPECT_TRUE(SameMotionBits(out, reference));
            continue;
        }
        EXPECT_TRUE(Near(out.m_MotionX, mirror(plain.m_MotionX), Ulps(4)));
        EXPECT_TRUE(Near(out.m_MotionStopX, mirror(plain.m_MotionStopX), Ulps(4)));
        EXPECT_TRUE(Near(out.m_RootX, mirror(plain.m_RootX), Ulps(4)));
        // Linear velocity flips in x, while angular velocity flips in y and z, because a
        // reflection reverses the sense of a rotation.
        EXPECT_TRUE(Near(out.m_Velocity, dvec{-plain.m_Velocity.x, plain.m_Velocity.y, plain.m_Velocity.z, 0}, 1e-5));
        EXPECT_TRUE(Near(out.m_AngularVelocity,
                         dvec{plain.m_AngularVelocity.x, -plain.m_AngularVelocity.y, -plain.m_AngularVelocity.z, 0},
                         1e-5));
        EXPECT_TRUE(Near(out.m_LeftFootX, mirrorFoot(plain.m_RightFootX), 1e-6)) << "the feet change sides";
        EXPECT_TRUE(Near(out.m_RightFootX, mirrorFoot(plain.m_LeftFootX), 1e-6));
        EXPECT_NEAR(out.m_LeftFootSpeedT, plain.m_RightFootSpeedT, 1e-4);
        EXPECT_NEAR(out.m_RightFootSpeedR, plain.m_LeftFootSpeedR, 1e-4);
    }
}

TEST(ClipMotion, AHalfTurnDeltaStaysFinite)
{
    MotionClip clip(true, false, false);
    ASSERT_NE(clip.c, nullptr);
    // A half turn about x has a w of 0, where an angle found by dividing by w would break down.
    // Over 0.25 seconds it must give pi / 0.25 about x.
    MotionClip::Put(clip.cur, 0, X(dvec{0, 0, 0, 0}, dvec{1, 0, 0, 0}));
    const MotionOutput out = clip.Evaluate(Input(0.25f, 0.375f), false);
    ASSERT_EQ(out.m_DeltaTime, 0.25f);
    EXPECT_TRUE(Near(out.m_AngularVelocity, dvec{M_PI / 0.25, 0, 0, 0}, 1e-5));
}

TEST(ClipMotion, RemovingTheStartOffsetReportsTheMotionFromItsStart)
{
    MotionClip clip(true, false, false);
    ASSERT_NE(clip.c, nullptr);
    const xform start = X(dvec{1, 0, 0, 0}, RotY(0.5));
    const xform stop = X(dvec{3, 0, 1, 0}, RotY(1.0));
    const xform now = X(dvec{2, 0.5, 0.5, 0}, RotY(0.7));
    clip.PutStart(0, start);
    clip.PutStop(0, stop);
    MotionClip::Put(clip.cur, 0, now);
    ClipMotionInput input = Input(0.25f, 0.5f);
    const MotionOutput raw = clip.Evaluate(input, false);
    EXPECT_TRUE(Near(raw.m_MotionStartX, D(start), Ulps(4)));
    EXPECT_TRUE(Near(raw.m_MotionStopX, D(stop), Ulps(4)));
    // The start turns into an exact identity, and the stop and current motion are then given
    // relative to the old start, in its axes.
    input.removeStartOffset = true;
    const MotionOutput out = clip.Evaluate(input, false);
    EXPECT_EQ(out.m_MotionStartX.t, float4());
    EXPECT_EQ(out.m_MotionStartX.q, float4(0, 0, 0, 1));
    EXPECT_TRUE(Near(out.m_MotionStopX, Decompose(D(start), D(stop)), 1e-6));
    EXPECT_TRUE(Near(out.m_MotionX, Decompose(D(start), D(now)), 1e-6));
    EXPECT_TRUE(Near(out.m_Velocity, D(raw.m_Velocity), Ulps(4))) << "the step is the same";
}

// ComputeMotionFromRoot on four roots, each turned about y and tilted.
struct RootMotion
{
    // Root curves without motion curves, the case in which motion has to be derived from the root.
    MotionClip clip{false, true, false};
    // The turn about y stands left of the tilt, so the heading left after removing the tilt is the
    // RotY angle itself. The heading test repeats these angles and must change with them.
    xform start = X(dvec{1, 2, 3, 0}, Mul(RotY(0.4), RotX(0.3)));
    xform stop = X(dvec{5, 2.5f, -1, 0}, Mul(RotY(1.2), AxisAngle(0, 0, 1, -0.2)));
    xform prev = X(dvec{2, 1.5f, 1, 0}, Mul(RotY(-0.5), RotX(-0.4)));
    xform cur = X(dvec{3, 2.25f, 0, 0}, RotY(0.9));
    ClipFootGoals feet;

    // Runs the derivation on the four roots as they are now. It can be called again after changing
    // a flag or a root, which is how the tests get a baseline and a variant from one fixture.
    ClipMotionTransforms Compute(bool humanoid = false)
    {
        MotionOutput output;
        // A value the function is not expected to produce, so that a factor left unwritten is
        // noticed.
        output.m_HorizontalFactor = -1.0f;
        const ClipMotionTransforms m = ComputeMotionFromRoot(*clip.c, start, stop, prev, cur, humanoid, feet, output);
        horizontal = output.m_HorizontalFactor;
        return m;
    }
    // The horizontal factor from the latest Compute call, kept here because the call returns just
    // the transforms.
    float horizontal = 0.0f;
};

// Gives the transforms by index in the order start, stop, prev, cur, so tests can loop over them.
// The reference points into m, and i must be 0 to 3.
const xform& Pick(const ClipMotionTransforms& m, int i)
{
    const xform* all[4] = {&m.start, &m.stop, &m.prev, &m.cur};
    return *all[i];
}

TEST(ClipMotion, RootMotionKeepsTheRootsPositionAndHeading)
{
    RootMotion r;
    ASSERT_NE(r.clip.c, nullptr);
    const ClipMotionTransforms m = r.Compute();
    const double headings[4] = {0.4, 1.2, -0.5, 0.9};
    const xform* roots[4] = {&r.start, &r.stop, &r.prev, &r.cur};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Pick(m, i).t, roots[i]->t);
        EXPECT_TRUE(SameRotation(Pick(m, i).q, RotY(headings[i]), 1e-6));
        EXPECT_EQ(Pick(m, i).s, float4(1, 1, 1, 1));
    }
    EXPECT_EQ(r.horizontal, 1.0f);

    // Tilted but not turned: no heading; up turned onto down: the identity.
    for (const dvec& q : {RotX(0.7), AxisAngle(0, 0, 1, -1.2), RotX(M_PI), dvec{0, 0, 1, 0}})
    {
        // The last two rotations are half turns that put up onto down, where the heading is
        // undefined. Such a root must fall back to no rotation rather than an arbitrary or invalid
        // one.
        r.start.q = F(q);
        EXPECT_TRUE(SameRotation(r.Compute().start.q, dvec{0, 0, 0, 1}, 1e-6)) << q.x << ", " << q.z;
    }
}

TEST(ClipMotion, RootMotionOffsetsTheStartAndMeasuresFromIt)
{
    struct Case
    {
        const char* name;
        float level, offsetDegrees;
        bool keepY, keepXZ, keepOrientation;
    };
    const Case cases[] = {
        {"level", 0.5f, 0, false, false, false},
        {"height from the start", 0.5f, 0, true, false, false},
        {"start on the vertical axis", 0, 0, false, true, false},
        {"heading from the start", 0, 0, false, false, true},
        {"heading offset", 0, 30, false, false, false},
        {"everything", -0.25f, -45, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RootMotion r;
        ASSERT_NE(r.clip.c, nullptr);
        // The baseline has to be taken before the settings change, since the expected offsets are
        // measured from its start.
        const ClipMotionTransforms plain = r.Compute();
        r.clip.c->m_Level = c.level;
        r.clip.c->m_OrientationOffsetY = c.offsetDegrees;
        r.clip.c->m_KeepOriginalPositionY = c.keepY;
        r.clip.c->m_KeepOriginalPositionXZ = c.keepXZ;
        r.clip.c->m_KeepOriginalOrientation = c.keepOrientation;
        const ClipMotionTransforms m = r.Compute();

        // The expected shift, the same for all four transforms. For the row with level 0.5 and the
        // start at height 2 it is 0.5 - 2 = -1.5, so the start lands on 0.5 and the stop goes from
        // 2.5 to 1.
        dvec offset{0, c.level, 0, 0};
        if (c.keepY)
            offset.y = c.level - plain.start.t.y;
        if (c.keepXZ)
            offset = dvec{-plain.start.t.x, offset.y, -plain.start.t.z, 0};
        // Undoing the start's heading comes first and the offset second, so with both set the
        // start ends up facing the offset angle.
        dvec turn = RotY(c.offsetDegrees * M_PI / 180);
        if (c.keepOrientation)
            turn = Mul(turn, Conj(D(plain.start.q)));
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            // The turn is applied to the rotations alone; positions are shifted but not swung
            // around the start.
            EXPECT_TRUE(Near(Pick(m, i).t, D(Pick(plain, i).t) + offset, Ulps(8)));
            EXPECT_TRUE(Near(Pick(m, i).q, Normalized(Mul(turn, D(Pick(plain, i).q))), 1e-5));
        }
        if (c.keepY)
        {
            EXPECT_EQ(m.start.t.y, c.level) << "exactly the level";
        }
        if (c.keepXZ)
        {
            EXPECT_EQ(m.start.t.x, 0.0f);
            EXPECT_EQ(m.start.t.z, 0.0f);
        }
        // With an offset as well, the start faces that offset, so the identity is expected just
        // for a zero offset.
        if (c.keepOrientation && c.offsetDegrees == 0)
        {
            EXPECT_TRUE(SameRotation(m.start.q, dvec{0, 0, 0, 1}, 1e-6));
        }
    }

    // Heading offsets wrap: 190 degrees acts as -170.
    RootMotion a, b;
    ASSERT_NE(a.clip.c, nullptr);
    ASSERT_NE(b.clip.c, nullptr);
    a.clip.c->m_OrientationOffsetY = 190;
    b.clip.c->m_OrientationOffsetY = -170;
    const ClipMotionTransforms wrapped = a.Compute(), direct = b.Compute();
    EXPECT_TRUE(Near(wrapped.cur.q, D(direct.cur.q), 1e-6));
}

TEST(ClipMotion, RootMotionBakesTheFlaggedAxesIntoThePose)
{
    for (int flags = 0; flags < 8; ++flags)
    {
        const bool orientation = (flags & 1) != 0, height = (flags & 2) != 0, horizontal = (flags & 4) != 0;
        SCOPED_TRACE(testing::Message() << orientation << height << horizontal);
        RootMotion r;
        ASSERT_NE(r.clip.c, nullptr);
        r.clip.c->m_Level = 0.25f;
        // Holds the level but no baked axis, so the differences below come from the three blend
        // flags alone.
        const ClipMotionTransforms plain = r.Compute();
        r.clip.c->m_LoopBlendOrientation = orientation;
        r.clip.c->m_LoopBlendPositionY = height;
        r.clip.c->m_LoopBlendPositionXZ = horizontal;
        const ClipMotionTransforms m = r.Compute();
        EXPECT_TRUE(Same(m.start, plain.start)) << "the start is never baked";
        for (int i = 1; i < 4; ++i)
        {
            const xform& x = Pick(m, i);
            // A baked axis is frozen at the start's value. With height baked and the level at
            // 0.25, the stop moves from 2.75 to the start's 2.25; the other axes must match the
            // baseline exactly.
            EXPECT_EQ(x.q, orientation ? m.start.q : Pick(plain, i).q);
            EXPECT_EQ(x.t.y, height ? m.start.t.y : Pick(plain, i).t.y);
            EXPECT_EQ(x.t.x, horizontal ? m.start.t.x : Pick(plain, i).t.x);
            EXPECT_EQ(x.t.z, horizontal ? m.start.t.z : Pick(plain, i).t.z);
        }
        // Baking the horizontal axes leaves no horizontal travel in the motion, which the factor
        // reports as 0.
        EXPECT_EQ(r.horizontal, horizontal ? 0.0f : 1.0f);
    }
}

TEST(ClipMotion, RootMotionFollowsTheLowerFootOnlyForHumanoids)
{
    RootMotion r;
    ASSERT_NE(r.clip.c, nullptr);
    r.clip.c->m_HeightFromFeet = true;
    // For the start and stop the heights come from these stored clip poses, not from the roots
    // passed to the call, so the numbers are chosen to differ from them.
    r.clip.c->m_StartX = X(dvec{0, 1, 0, 0});
    r.clip.c->m_LeftFootStartX = X(dvec{0.1, -0.75, 0, 0});
    r.clip.c->m_RightFootStartX = X(dvec{-0.1, -0.5, 0, 0});
    r.clip.c->m_StopX = X(dvec{0, 3, 0, 0});
    // The left foot ends 0.25 lower than it began, the right 2 higher.
    r.clip.c->m_DeltaPose.m_GoalArray[0].m_X = X(dvec{0, 0.25, 0, 0});
    r.clip.c->m_DeltaPose.m_GoalArray[1].m_X = X(dvec{0, -2, 0, 0});
    r.feet.leftPrev = X(dvec{0, -1, 0, 0});
    r.feet.rightPrev = X(dvec{0, -0.5, 0, 0});
    r.feet.leftCur = X(dvec{0, 1, 0, 0});
    r.feet.rightCur = X(dvec{0, 2, 0, 0});
    const ClipMotionTransforms generic = r.Compute(false);
    EXPECT_EQ(generic.start.t.y, 2.0f) << "generic clips ignore the flag";
    const ClipMotionTransforms human = r.Compute(true);
    EXPECT_NEAR(human.start.t.y, 0.25, 1e-6) << "the left foot's 1 - 0.75";
    // The left foot ends at 3 - 0.75 - 0.25 = 2 and the right at 3 - 0.5 + 2 = 4.5, so the left
    // one is used.
    EXPECT_NEAR(human.stop.t.y, 3 - 0.75 - 0.25, 1e-6);
    EXPECT_EQ(human.stop.t.x, r.stop.t.x) << "only the height changes";
    // prev: the root at (2, 1.5, 1) tilted: the feet below it turned with the
    // root's full rotation.
    const double prevLeft = r.prev.t.y + Rotate(D(r.prev.q), D(r.feet.leftPrev.t)).y;
    EXPECT_NEAR(human.prev.t.y, prevLeft, 1e-6);
    EXPECT_EQ(human.cur.t.y, r.cur.t.y) << "feet above the root leave it";
}

TEST(ClipMotion, RootDerivedDeltasTurnAboutTheVerticalAndDropBakedAxes)
{
    for (int flags = 0; flags < 8; ++flags)
    {
        const bool orientation = (flags & 1) != 0, height = (flags & 2) != 0, horizontal = (flags & 4) != 0;
        SCOPED_TRACE(testing::Message() << orientation << height << horizontal);
        MotionClip clip(false, true, false);
        ASSERT_NE(clip.c, nullptr);
        clip.c->m_LoopBlendOrientation = orientation;
        clip.c->m_LoopBlendPositionY = height;
        clip.c->m_LoopBlendPositionXZ = horizontal;
        // The heading goes from 0 to 0.4 and the tilts of 0.2 and 0.3 must not count. Over 0.5
        // seconds that is 0.8 about y, and the step (1, 0.5, 2) gives a velocity of (2, 1, 4).
        MotionClip::Put(clip.prev, 7, X(dvec{0, 1, 0, 0}, RotX(0.2)));
        MotionClip::Put(clip.cur, 7, X(dvec{1, 1.5, 2, 0}, Mul(RotY(0.4), RotX(0.3))));
        const MotionOutput out = clip.Evaluate(Input(0.25f, 0.5f), false);
        ASSERT_EQ(out.m_DeltaTime, 0.5f);
        EXPECT_NEAR(out.m_Velocity.y, height ? 0.0 : 1.0, 1e-5);
        EXPECT_NEAR(out.m_Velocity.x, horizontal ? 0.0 : 2.0, 1e-5);
        EXPECT_NEAR(out.m_Velocity.z, horizontal ? 0.0 : 4.0, 1e-5);
        EXPECT_TRUE(Near(out.m_AngularVelocity, dvec{0, orientation ? 0.0 : 0.8, 0, 0}, 1e-5));
        EXPECT_EQ(out.m_HorizontalFactor, horizontal ? 0.0f : 1.0f);
    }
}

TEST(ClipMotion, LoopBlendClosesTheLoopAtTheEndOfTheCycle)
{
    MotionClip clip(false, true, true);
    ASSERT_NE(clip.c, nullptr);
    const xform start = X(dvec{0.5, 0, 0.25, 0}, RotY(0.2));
    const xform stop = X(dvec{4, 0, 1, 0}, RotY(0.9));
    clip.c->m_StartX = X(dvec{0.5, 1, 0.5, 0}, Mul(RotY(0.3), RotX(0.1)));
    clip.c->m_StopX = X(dvec{4.25, 1.1, 0.5, 0}, Mul(RotY(1.1), RotX(-0.05)));
    // The odd scale proves that the blend ignores it: the expected poses are built with unscaled
    // products.
    clip.c->m_StartX.s = float4(3, 3, 3, 3);
    // The root as seen from the motion at each end of the clip. The loop closes when the end pose,
    // fully corrected, equals the start pose.
    const xform stopRel = invMulUnscaled(stop, clip.c->m_StopX);
    const xform startRel = invMulUnscaled(start, clip.c->m_StartX);
    for (bool humanoid : {false, true})
    {
        SCOPED_TRACE(humanoid);
        ClipFootGoals feet;
        feet.leftCur = X(dvec{1, 0, 0, 0});
        const ClipFootGoals before = feet;
        xform relCur = stopRel, relPrev = stopRel;
        // The current time is 1 and the previous 0, so one call covers the full correction and
        // none at all.
        ApplyLoopBlend(*clip.c, start, stop, 1.0f, 0.0f, humanoid, relCur, relPrev, feet);
        EXPECT_TRUE(Near(relCur.t, D(startRel.t), 1e-5)) << "no jump at the seam";
        EXPECT_TRUE(SameRotation(relCur.q, D(startRel.q), 1e-5));
        EXPECT_TRUE(Near(relPrev, D(stopRel), 1e-6)) << "no correction at 0 (generic: not even looked at)";
        EXPECT_TRUE(Same(feet.leftCur, before.leftCur)) << "an identity goal change moves no foot";
    }

    // The feet follow their goals' change over the clip, by the times.
    ClipFootGoals feet;
    feet.leftCur = X(dvec{1, 0, 0, 0}, RotY(0.5));
    feet.rightPrev = X(dvec{-1, 0, 0, 0});
    // The left goal change is applied at 0.5 and the right one at 0.25: 0.4 becomes 0.2 in the
    // foot's own axes, and 0.2 becomes 0.05, which moves -1 to -0.95.
    clip.c->m_DeltaPose.m_GoalArray[0].m_X = X(dvec{0, 0, 0.4, 0}, RotY(0.6));
    clip.c->m_DeltaPose.m_GoalArray[1].m_X = X(dvec{0.2, 0, 0, 0});
    xform relCur, relPrev;
    ApplyLoopBlend(*clip.c, start, stop, 0.5f, 0.25f, true, relCur, relPrev, feet);
    EXPECT_TRUE(Near(feet.leftCur.t, dvec{1, 0, 0, 0} + Rotate(RotY(0.5), dvec{0, 0, 0.2, 0}), 1e-6));
    // The goal's rotation is weighted by scaling its vector part, keeping w and normalizing. Half
    // of 0.6 radians then comes to about 0.307 rather than 0.3, so a spherical blend would not
    // match.
    EXPECT_TRUE(Near(feet.leftCur.q, Mul(RotY(0.5), Normalized(dvec{0, 0.5 * RotY(0.6).y, 0, RotY(0.6).w})), 1e-6));
    EXPECT_TRUE(Near(feet.rightPrev.t, dvec{-0.95, 0, 0, 0}, 1e-6));
}

TEST(ClipMotion, FootGoalsSitInMotionSpace)
{
    ClipFootGoals feet;
    feet.leftCur = X(dvec{1, 0, 0, 0});
    feet.rightCur = X(dvec{-1, 0, 0, 0});
    feet.leftPrev = X(dvec{0, 0, 1, 0});
    // A quarter turn about y takes +x to -z, so the left foot at (1, 0, 0) lands on (0, 1, -1)
    // once the offset is added. The current and previous feet use separate transforms.
    const xform relCur = X(dvec{0, 1, 0, 0}, RotY(M_PI / 2));
    const xform relPrev = X(dvec{2, 0, 0, 0});
    FootGoalsToMotionSpace(relCur, relPrev, feet);
    EXPECT_TRUE(Near(feet.leftCur.t, dvec{0, 1, -1, 0}, 1e-6));
    EXPECT_TRUE(Near(feet.rightCur.t, dvec{0, 1, 1, 0}, 1e-6));
    EXPECT_TRUE(SameRotation(feet.rightCur.q, RotY(M_PI / 2), 1e-6));
    EXPECT_TRUE(Near(feet.leftPrev.t, dvec{2, 0, 1, 0}, 1e-6));
}

TEST(ClipMotion, FootMotionFromWhereEachFootStood)
{
    struct Case
    {
        const char* name;
        xform prev, cur, delta;
        float dt;
        // Distance and angle in radians divided by the delta time, sign included.
        double speedT, speedR;
    };
    // The current foot is first carried by the motion step and then compared with the previous
    // one. A step of 2 in 0.5 seconds gives 4, a quarter turn in the same time gives pi, and 0.5
    // in -0.25 seconds gives -2.
    const Case cases[] = {
        {"a foot that stays put", X(dvec{1, 0, 0, 0}), X(dvec{1, 0, 0, 0}), xform(), 0.5f, 0, 0},
        {"carried by the step", X(dvec{1, 0, 0, 0}), X(dvec{1, 0, 0, 0}), X(dvec{0, 0, 2, 0}), 0.5f, 4, 0},
        {"backwards", X(dvec{1, 0, 0, 0}), X(dvec{1, 0, 0.5, 0}), xform(), -0.25f, -2, 0},
        {"turned a quarter", X(dvec{0, 0, 0, 0}), X(dvec{0, 0, 0, 0}, RotY(M_PI / 2)), xform(), 0.5f, 0, M_PI},
        {"half a turn", X(dvec{0, 0, 0, 0}), X(dvec{0, 0, 0, 0}, dvec{0, 1, 0, 0}), xform(), 2.0f, 0, M_PI / 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipFootGoals feet;
        feet.leftPrev = feet.rightPrev = c.prev;
        feet.leftCur = feet.rightCur = c.cur;
        MotionOutput out;
        ComputeFootMotion(feet, c.delta, c.dt, out);
        EXPECT_TRUE(Near(out.m_LeftFootDeltaX, Decompose(D(c.prev), Compose(D(c.delta), D(c.cur))), 1e-6));
        EXPECT_NEAR(out.m_LeftFootSpeedT, c.speedT, 1e-5);
        EXPECT_NEAR(out.m_LeftFootSpeedR, c.speedR, 1e-5);
        EXPECT_NEAR(out.m_RightFootSpeedT, c.speedT, 1e-5);
        EXPECT_NEAR(out.m_RightFootSpeedR, c.speedR, 1e-5);
    }
}

TEST(ClipMotion, FootMotionIsSkippedWithoutTimeOrForGenericAvatars)
{
    MotionClip clip(true, true, true);
    ASSERT_NE(clip.c, nullptr);
    MotionClip::Put(clip.cur, 14, X(dvec{0.5, 0, 0, 0}));
    // The motion advances as far as the foot value, so the foot ends at 0 in motion space. It
    // still travelled 0.5 with the step, which is what makes its speed nonzero.
    MotionClip::Put(clip.cur, 0, X(dvec{0.5, 0, 0, 0}));
    const MotionOutput moving = clip.Evaluate(Input(0.25f, 0.5f), true);
    EXPECT_NE(moving.m_LeftFootSpeedT, 0.0f);
    EXPECT_TRUE(Near(moving.m_LeftFootX.t, dvec{0, 0, 0, 0}, 1e-6)) << "the foot in motion space";
    // Speed 0 and equal times both lead to a delta time of 0; the last row has time but no
    // humanoid.
    for (const auto& [input, humanoid] : {std::pair{Input(0.25f, 0.5f, 0.0f), true}, std::pair{Input(0.5f, 0.5f), true},
                                          std::pair{Input(0.25f, 0.5f), false}})
    {
        const MotionOutput out = clip.Evaluate(input, humanoid);
        EXPECT_TRUE(Same(out.m_LeftFootDeltaX, xform()));
        EXPECT_TRUE(Same(out.m_RightFootDeltaX, xform()));
        EXPECT_EQ(out.m_LeftFootSpeedT + out.m_LeftFootSpeedR + out.m_RightFootSpeedT + out.m_RightFootSpeedR, 0.0f);
        if (!humanoid)
        {
            EXPECT_TRUE(Same(out.m_LeftFootX, xform())) << "a generic avatar has no feet";
        }
        else
        {
            // The foot's position does not depend on elapsed time, so it is written even when its
            // delta and speeds are skipped.
            EXPECT_TRUE(Near(out.m_LeftFootX.t, dvec{0, 0, 0, 0}, 1e-6));
        }
    }
}
} // namespace clip_motion_tests
} // namespace
