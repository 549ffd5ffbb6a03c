/*
 * Checks how a clip constant's values, deltas and reference pose become transforms and human
 * poses, and the arithmetic that moves a root: rates, repeated steps, cycles, offsets and cycle
 * counts. The helpers give every slot a number that tells its index and source, so a read from the
 * wrong place shows up as a wrong value. Expected transforms are worked out separately in double
 * precision and compared within a few ulps, or exactly where nothing should round. Fixtures keep
 * the blob in scope for as long as the constant built with it is used.
 */
#include "Runtime/Animation/Kinova/ClipTransforms.h"

#include "tests/Runtime/Animation/Kinova/KinovaClipTestSupport.h"
#include "tests/Runtime/Animation/Kinova/KinovaReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
// Its own scope: the file shares a unity batch with other tests.
namespace clip_transforms_tests
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova_test;

constexpr int32_t kSlots = kMuscleCurveCount;

// Exact comparison, for results that should be plain copies: the root taken over from the motion,
// and a transform moved by zero cycles.
bool Same(const xform& a, const xform& b)
{
    return a.t == b.t && a.q == b.q && a.s == b.s;
}

// Every slot fed by the value of its own index, valued by the index (the
// deltas start at 1000 + i and stop at 2000 + i); slots listed as absent
// get -1.
ClipMuscleConstant* SlotConstant(TestBlob& blob, const std::vector<int32_t>& absent = {}, bool reference = false)
{
    MuscleClipDescription d;
    d.constants.resize(kSlots);
    for (int32_t i = 0; i < kSlots; ++i)
    {
        // The thousands tell the source and the rest tells the index: slot 8 starts at 1008, stops
        // at 2008 and has 3008 as its reference value.
        d.deltas.push_back(ValueDelta{1000.0f + float(i), 2000.0f + float(i)});
        // Without this the reference pose stays empty, which is the condition that sends
        // HumanPoseFromReference to the start values.
        if (reference)
            d.referencePose.push_back(3000.0f + float(i));
        // An absent slot loses its entry in the slot table while its delta stays stored. A reader
        // that took the slot number for a value index would therefore return 1008 for slot 8, not
        // the default.
        if (std::find(absent.begin(), absent.end(), i) == absent.end())
            d.slots.push_back({i, i});
    }
    return BuildClipConstant(blob, d);
}

std::vector<float> SlotValues(float offset = 0.0f)
{
    // Values at absent slots are filled in as well, so a default read there proves that the slot
    // table was consulted.
    std::vector<float> values(kSlots);
    for (int32_t i = 0; i < kSlots; ++i)
        values[i] = offset + float(i);
    return values;
}

// Rebuilds the transform that starts at a base slot: three position components, then the
// rotation's x, y, z and w. For base 7 and offset 1000 the position is (1007, 1008, 1009) and the
// rotation is (1010, 1011, 1012, 1013) normalised; with slot 8 absent the position becomes (1007,
// 0, 1009).
dxform ExpectedTransform(int32_t base, float offset, const std::vector<int32_t>& absent = {})
{
    const auto slot = [&](int32_t k, double none)
    { return std::find(absent.begin(), absent.end(), base + k) != absent.end() ? none : double(offset + base + k); };
    dxform x;
    x.t = dvec{slot(0, 0), slot(1, 0), slot(2, 0), 0};
    // The default of 1 for w keeps the length above zero when all four curves are absent, so
    // normalising then yields the identity.
    x.q = Normalized(dvec{slot(3, 0), slot(4, 0), slot(5, 0), slot(6, 1)});
    return x;
}

TEST(ClipTransforms, TransformReadsAtEachSlotBase)
{
    TestBlob blob;
    ClipMuscleConstant* constant = SlotConstant(blob);
    ASSERT_NE(constant, nullptr);
    const std::vector<float> values = SlotValues();
    // The bases are seven apart because a transform takes seven slots. These six cover slots 0 to
    // 41, right up to the first muscle at 42.
    for (int32_t base : {0, 7, 14, 21, 28, 35})
    {
        SCOPED_TRACE(base);
        EXPECT_TRUE(Near(ReadClipTransform(*constant, values.data(), base), ExpectedTransform(base, 0), Ulps(4)));
        EXPECT_TRUE(Near(ReadClipStartTransform(*constant, base), ExpectedTransform(base, 1000), Ulps(4)));
        EXPECT_TRUE(Near(ReadClipStopTransform(*constant, base), ExpectedTransform(base, 2000), Ulps(4)));
    }

    // Absent curves read 0 and the rotation's w 1.
    struct Case
    {
        const char* name;
        std::vector<int32_t> absent;
    };
    // All the cases leave out slots of the transform at base 7, the one read in the loop below.
    const Case cases[] = {{"a clip without root curves", {7, 8, 9, 10, 11, 12, 13}},
                          {"all four rotation curves", {10, 11, 12, 13}},
                          {"the rotation's w", {13}},
                          {"a position component", {8}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBlob partial;
        ClipMuscleConstant* sparse = SlotConstant(partial, c.absent);
        ASSERT_NE(sparse, nullptr);
        EXPECT_TRUE(Near(ReadClipTransform(*sparse, values.data(), 7), ExpectedTransform(7, 0, c.absent), Ulps(4)));
        EXPECT_TRUE(Near(ReadClipStartTransform(*sparse, 7), ExpectedTransform(7, 1000, c.absent), Ulps(4)));
    }
    TestBlob noRoot;
    ClipMuscleConstant* without = SlotConstant(noRoot, {7, 8, 9, 10, 11, 12, 13});
    ASSERT_NE(without, nullptr);
    // With all seven curves gone there is nothing to round, so the identity is compared exactly,
    // scale included.
    const xform identity = ReadClipStopTransform(*without, 7);
    EXPECT_EQ(identity.t, float4());
    EXPECT_EQ(identity.q, float4(0, 0, 0, 1));
    EXPECT_EQ(identity.s, float4(1, 1, 1, 1));
}

// Spells out the slot layout of a whole pose: root at 7, four goals at 14, 21, 28 and 35, 55 body
// muscles from 42, 20 left hand muscles from 97, 20 right hand muscles from 117 and eight
// translation triples from 137 to 160. The pose must come from PoseWithScaledGoals, since the goal
// scale of 3 is checked too.
void ExpectPoseFromSlots(const HumanPose& pose, float offset)
{
    EXPECT_TRUE(Near(pose.m_RootX, ExpectedTransform(7, offset), Ulps(4)));
    for (int g = 0; g < 4; ++g)
    {
        const dxform expected = ExpectedTransform(14 + 7 * g, offset);
        EXPECT_TRUE(Near(pose.m_GoalArray[g].m_X.t, expected.t, Ulps(4))) << g;
        EXPECT_TRUE(Near(pose.m_GoalArray[g].m_X.q, expected.q, Ulps(4))) << g;
        EXPECT_EQ(pose.m_GoalArray[g].m_X.s, float4(3, 3, 3, 3)) << "a goal keeps its scale";
    }
    for (int j = 0; j < 55; ++j)
        EXPECT_EQ(pose.m_DoFArray[j], offset + float(42 + j)) << j;
    for (int k = 0; k < 20; ++k)
    {
        EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[k], offset + float(97 + k)) << k;
        EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[k], offset + float(117 + k)) << k;
    }
    // Triple m starts at slot 137 + 3m, so the last one, m = 7, takes slots 158, 159 and 160. The
    // fourth component is 0 whatever the offset.
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(pose.m_TDoFArray[m],
                  float4(offset + float(137 + 3 * m), offset + float(138 + 3 * m), offset + float(139 + 3 * m), 0))
            << m;
}

// Presets scales that no slot supplies. The readers must overwrite the root's 5 with 1 but leave
// the goals' 3 alone, and starting from other numbers lets both be seen.
HumanPose PoseWithScaledGoals()
{
    HumanPose pose;
    pose.m_RootX.s = float4(5, 5, 5, 5);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X.s = float4(3, 3, 3, 3);
    return pose;
}

TEST(ClipTransforms, HumanPosesComeFromTheirSlots)
{
    TestBlob blob;
    ClipMuscleConstant* constant = SlotConstant(blob);
    ASSERT_NE(constant, nullptr);
    const std::vector<float> values = SlotValues(0.5f);
    HumanPose pose = PoseWithScaledGoals();
    // The temporary vector lives until the end of this full expression, so its data pointer stays
    // valid throughout the call.
    HumanPoseFromValues(*constant, SlotValues().data(), pose);
    ExpectPoseFromSlots(pose, 0);
    EXPECT_EQ(pose.m_RootX.s, float4(1, 1, 1, 1)) << "the root's scale is 1";

    HumanPose start = PoseWithScaledGoals();
    HumanPoseFromDeltaStart(*constant, start);
    ExpectPoseFromSlots(start, 1000);

    // The reference pose: the clip's reference values when it has them,
    // else its first frame.
    HumanPose fromStart = PoseWithScaledGoals();
    HumanPoseFromReference(*constant, fromStart);
    ExpectPoseFromSlots(fromStart, 1000);
    TestBlob withReference;
    ClipMuscleConstant* referenced = SlotConstant(withReference, {}, true);
    ASSERT_NE(referenced, nullptr);
    HumanPose reference = PoseWithScaledGoals();
    HumanPoseFromReference(*referenced, reference);
    ExpectPoseFromSlots(reference, 3000);

    // Slots without curves read 0.
    TestBlob sparse;
    // Slot 42 is body muscle 0, slot 100 is left hand muscle 3 (97 + 3) and slot 140 is the x of
    // translation triple 1 (137 + 3).
    ClipMuscleConstant* partial = SlotConstant(sparse, {42, 100, 140});
    ASSERT_NE(partial, nullptr);
    HumanPose holes = PoseWithScaledGoals();
    HumanPoseFromValues(*partial, values.data(), holes);
    EXPECT_EQ(holes.m_DoFArray[0], 0.0f);
    // A neighbour of the gap keeps its own value, 43 + 0.5, so a missing slot does not shift the
    // ones after it.
    EXPECT_EQ(holes.m_DoFArray[1], 43.5f);
    EXPECT_EQ(holes.m_LeftHandPose.m_DoFArray[3], 0.0f);
    // The gap affects a single component: x falls to 0 while y and z still read 141.5 and 142.5.
    EXPECT_EQ(holes.m_TDoFArray[1], float4(0, 141.5f, 142.5f, 0));
}

// A humanoid clip whose sampled pose has muscle 0 at 0.25, muscle 1 (mirror
// sign -1) at 0.5 and the left upper arm's first muscle (37) at 0.1; its
// loop-blend delta moves muscle 0 by 1 and the root by (2, 0, 0).
struct HumanClip
{
    TestBlob blob;
    ClipMuscleConstant* constant = nullptr;
    std::vector<float> values;

    HumanClip()
    {
        MuscleClipDescription d;
        d.constants.resize(kSlots);
        d.deltas.resize(kSlots);
        for (int32_t i = 0; i < kSlots; ++i)
            d.slots.push_back({i, i});
        constant = BuildClipConstant(blob, d);
        values.assign(kSlots, 0.0f);
        // Slot 13 is the w of the root rotation. With the other root values at 0 the sampled root
        // is the identity.
        values[13] = 1;
        for (int g = 0; g < 4; ++g)
        {
            // Goal g gets x = g + 1 and, at slot 20 + 7g, a rotation w of 1. The four distances
            // differ, so a swap of sides can be told from the positions.
            values[14 + 7 * g] = float(g + 1);
            values[20 + 7 * g] = 1;
        }
        values[42] = 0.25f;
        values[43] = 0.5f;
        values[42 + 37] = 0.1f;
        // A gtest ASSERT cannot be used in a constructor, so a failed build returns early here and
        // the test asserts the pointer before using it.
        if (constant == nullptr)
            return;
        // A delta of 1 makes the loop-blend weight readable directly: muscle 0 ends at 0.25 plus
        // the weight.
        constant->m_DeltaPose.m_DoFArray[0] = 1.0f;
        // The checks expect this shift in neither the final root, which is the motion's, nor the
        // goals, which stay at g + 1 in the root's frame even when the loop is blended.
        constant->m_DeltaPose.m_RootX.t = float4(2, 0, 0, 0);
    }
};

TEST(ClipTransforms, SampledHumanPosesBlendTheLoopMirrorAndSitUnderTheRoot)
{
    struct Case
    {
        const char* name;
        bool loopTime, loopBlend, clipMirror, inputMirror;
        float time, speed, clipOffset, inputOffset;
        float blend;
        bool mirrored;
    };
    // The expected weight is the fraction of the cycle: 1.25 gives 0.25, -0.25 wraps to 0.75,
    // speed -1 turns 0.25 into 0.75, and the two offsets add up as 0.25 + 0.25 + 0.125 = 0.625. It
    // is 0 unless loop time and loop blend are both set. The two mirror flags act as an exclusive
    // or.
    const Case cases[] = {
        {"no loop blend", true, false, false, false, 0.25f, 1, 0, 0, 0, false},
        {"loop blend needs loop time", false, true, false, false, 0.25f, 1, 0, 0, 0, false},
        {"loop blend by the normalised time", true, true, false, false, 1.25f, 1, 0, 0, 0.25f, false},
        {"reversed", true, true, false, false, 0.25f, -1, 0, 0, 0.75f, false},
        {"cycle offsets", true, true, false, false, 0.25f, 1, 0.25f, 0.125f, 0.625f, false},
        {"a negative time", true, true, false, false, -0.25f, 1, 0, 0, 0.75f, false},
        {"mirrored by the input", true, false, false, true, 0.25f, 1, 0, 0, 0, true},
        {"mirrored by the clip", true, false, true, false, 0.25f, 1, 0, 0, 0, true},
        {"mirrored by both: not", true, false, true, true, 0.25f, 1, 0, 0, 0, false},
    };
    MotionOutput motion;
    // A root that is both raised and turned shows whether goals are carried into its space: goal 0
    // at (1, 0, 0) ends at (0, 1, -1).
    motion.m_RootX.t = float4(0, 1, 0, 0);
    motion.m_RootX.q = F(AxisAngle(0, 1, 0, M_PI / 2));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh clip per case, because the flags are written into the constant itself.
        HumanClip clip;
        ASSERT_NE(clip.constant, nullptr);
        clip.constant->m_LoopTime = c.loopTime;
        clip.constant->m_LoopBlend = c.loopBlend;
        clip.constant->m_Mirror = c.clipMirror;
        clip.constant->m_CycleOffset = c.clipOffset;
        ClipMotionInput input;
        input.time = c.time;
        input.speed = c.speed;
        input.cycleOffset = c.inputOffset;
        input.mirror = c.inputMirror;
        HumanPose pose;
        SampleClipHumanPose(*clip.constant, input, clip.values.data(), motion, pose);

        EXPECT_NEAR(pose.m_DoFArray[0], 0.25f + c.blend, 1e-6);
        EXPECT_EQ(pose.m_DoFArray[1], c.mirrored ? -0.5f : 0.5f);
        EXPECT_EQ(pose.m_DoFArray[37], c.mirrored ? 0.0f : 0.1f) << "the arms change sides";
        // Muscle 46 is the counterpart of 37 on the other arm, so a mirror moves the 0.1 there and
        // brings the 0 back.
        EXPECT_EQ(pose.m_DoFArray[46], c.mirrored ? 0.1f : 0.0f);
        EXPECT_TRUE(Same(pose.m_RootX, motion.m_RootX)) << "the root is the motion's";
        // Goal g sat at (g + 1, 0, 0) in the root's frame; after a mirror
        // the other side's goal sits at its mirrored place.
        for (int g = 0; g < 4; ++g)
        {
            // Flipping the lowest bit pairs goals 0 with 1 and 2 with 3. Mirrored, goal 0 takes
            // goal 1's place at x = 2 with the sign turned, so it sits at -2.
            const int from = c.mirrored ? (g ^ 1) : g;
            const double x = c.mirrored ? -(from + 1) : from + 1;
            // Just the position of the result is compared. The child's rotation and scale have no
            // influence on it and can stay empty.
            const dxform placed = Compose(D(motion.m_RootX), dxform{dvec{x, 0, 0, 0}, {}, {}});
            EXPECT_TRUE(Near(pose.m_GoalArray[g].m_X.t, placed.t, 1e-6)) << g;
        }
        // Feet turned half a turn about y by the mirror, hands about z.
        const dvec footTurn = c.mirrored ? dvec{0, 1, 0, 0} : dvec{0, 0, 0, 1};
        EXPECT_TRUE(SameRotation(pose.m_GoalArray[0].m_X.q, Mul(D(motion.m_RootX.q), footTurn), 1e-6));
    }
}

TEST(ClipTransforms, RatesAndDeltasConvertBothWays)
{
    MotionOutput rates;
    // Half a second doubles the numbers: (1, 2, 3) becomes a velocity of (2, 4, 6) and a quarter
    // turn becomes pi radians per second.
    rates.m_DeltaTime = 0.5f;
    xform quarter;
    quarter.t = float4(1, 2, 3, 0);
    quarter.q = F(AxisAngle(0, 1, 0, M_PI / 2));
    RatesFromDelta(rates, quarter);
    EXPECT_TRUE(Near(rates.m_Velocity, dvec{2, 4, 6, 0}, Ulps(2)));
    EXPECT_TRUE(Near(rates.m_AngularVelocity, dvec{0, M_PI, 0, 0}, 1e-5)) << "a quarter turn over half a second";
    EXPECT_TRUE(Near(PositionDeltaFromVelocity(rates), D(quarter.t), Ulps(2)));
    EXPECT_TRUE(Near(RotationDeltaFromAngularVelocity(rates), D(quarter.q), 1e-5));
    EXPECT_TRUE(Near(DeltaFromRates(rates), dxform{D(quarter.t), D(quarter.q), dvec{1, 1, 1, 1}}, 1e-5));

    // Any axis and angle round-trips through the polynomials.
    const dvec axis = Normalized(dvec{1, -2, 0.5, 0});
    // The angles run from nearly no turn to just under pi. Past pi the shorter way round goes
    // about the opposite axis, and the axis would no longer come back as given.
    for (double angle : {0.001, 0.5, 2.0, 3.1})
    {
        SCOPED_TRACE(angle);
        MotionOutput r;
        // A negative time step flips the rate but not the recovered turn: an angle of 0.5 gives -2
        // about the axis, and -2 times -0.25 is 0.5 again.
        r.m_DeltaTime = -0.25f;
        AngularVelocityFromRotationDelta(r, F(AxisAngle(axis.x, axis.y, axis.z, angle)));
        EXPECT_TRUE(Near(r.m_AngularVelocity, axis * (angle / -0.25), 1e-5));
        EXPECT_TRUE(Near(RotationDeltaFromAngularVelocity(r), AxisAngle(axis.x, axis.y, axis.z, angle), 1e-5));
    }

    // No time or no turn: no rates; a turn of half a circle stays finite.
    MotionOutput still;
    // The time step is left at its default here, and the conversion must give zero rates instead
    // of dividing by it.
    RatesFromDelta(still, quarter);
    EXPECT_EQ(still.m_Velocity, float4());
    EXPECT_EQ(still.m_AngularVelocity, float4());
    EXPECT_EQ(RotationDeltaFromAngularVelocity(still), float4(0, 0, 0, 1));
    MotionOutput noTurn;
    noTurn.m_DeltaTime = 1.0f;
    // The identity has no axis to normalise, so the answer must be an exact zero vector.
    AngularVelocityFromRotationDelta(noTurn, float4(0, 0, 0, 1));
    EXPECT_EQ(noTurn.m_AngularVelocity, float4());
    // At half a turn w is at or near 0. The last two quaternions are also not exactly unit length,
    // one being about 3 long, and the angle must still come out as pi.
    for (const float4& half : {float4(0, 0, 1, 0), float4(0.70710677f, 0.70710683f, 0, 0), float4(0, 3, 0, 1e-7f)})
    {
        MotionOutput r;
        r.m_DeltaTime = 2.0f;
        AngularVelocityFromRotationDelta(r, half);
        // A NaN or infinity in one component makes the sum non-finite, so a single check covers
        // all three.
        EXPECT_TRUE(std::isfinite(r.m_AngularVelocity.x + r.m_AngularVelocity.y + r.m_AngularVelocity.z));
        // Half a turn, pi, over 2 seconds is pi / 2. Just the length is checked, as either
        // direction of the axis describes the same half turn.
        EXPECT_NEAR(length(r.m_AngularVelocity), M_PI / 2, 1e-5);
    }
}

TEST(ClipTransforms, RepeatTransformAppliesTheStepNTimes)
{
    xform step;
    step.t = float4(1, 0, 0, 0);
    step.q = F(AxisAngle(0, 1, 0, M_PI / 2));
    step.s = float4(5, 5, 5, 5);
    const xform three = RepeatTransform(step, 3);
    // The path turns as it goes: (1, 0, 0), then (1, 0, -1), then (0, 0, -1). Adding the
    // translation three times without turning would give (3, 0, 0).
    EXPECT_TRUE(Near(three.t, dvec{0, 0, -1, 0}, 1e-6));
    EXPECT_TRUE(SameRotation(three.q, AxisAngle(0, 1, 0, 3 * M_PI / 2), 1e-6));
    EXPECT_EQ(three.s, float4(1, 1, 1, 1)) << "the step's scale is ignored";
    // Zero and negative counts both give the identity; a negative count does not run the step
    // backwards.
    for (int32_t n : {0, -3})
    {
        const xform none = RepeatTransform(step, n);
        EXPECT_EQ(none.t, float4());
        EXPECT_EQ(none.q, float4(0, 0, 0, 1));
    }

    // Any count against the step applied one at a time in double precision.
    xform walk;
    walk.t = float4(0.3f, 0.1f, -0.2f, 0);
    walk.q = F(AxisAngle(0.6, 0.8, 0, 0.05));
    dxform expected;
    for (int32_t n = 1; n <= 40; ++n)
    {
        expected = Compose(expected, dxform{D(walk.t), D(walk.q), dvec{1, 1, 1, 1}});
        EXPECT_TRUE(Near(RepeatTransform(walk, n), expected, 2e-5)) << n;
    }
    // A count of every cycle of a long-running state takes no longer than
    // its bits: a pure step lands n steps on.
    xform straight;
    straight.t = float4(0.5f, 0, 0, 0);
    // Half of 2^20 is 2^19, and doubling 0.5 stays exact in float, so equality is required.
    EXPECT_EQ(RepeatTransform(straight, 1 << 20).t, float4(float(1 << 19), 0, 0, 0));
    EXPECT_TRUE(std::isfinite(RepeatTransform(step, 2147483520).t.x));
}

TEST(ClipTransforms, ApplyCyclesReversesWhenCountAndSpeedDisagree)
{
    xform a, b, x;
    a.t = float4(1, 0, 0, 0);
    a.q = F(AxisAngle(0, 1, 0, 0.3));
    a.s = float4(2, 2, 2, 2);
    b.t = float4(3, 0, 1, 0);
    b.q = F(AxisAngle(0, 1, 0, 1.1));
    b.s = float4(4, 4, 4, 4);
    x.t = float4(0.5f, 0.25f, 0, 0);
    x.q = F(AxisAngle(1, 0, 0, 0.2));
    // The scales of 2 and 4 on a and b are left out of the expected steps, which fails the test if
    // ApplyCycles lets them in.
    const dxform unitA{D(a.t), D(a.q), dvec{1, 1, 1, 1}}, unitB{D(b.t), D(b.q), dvec{1, 1, 1, 1}};
    // The forward step is b times the inverse of a, the motion that carries a onto b; the backward
    // step is its inverse.
    const dxform forward = Compose(unitB, Decompose(unitA, dxform{}));
    const dxform backward = Compose(unitA, Decompose(unitB, dxform{}));
    struct Case
    {
        int32_t k;
        float speed;
        bool reversed;
    };
    // Forward is taken when count and speed have the same sign, so -2 at speed -1 goes forward
    // twice. A speed of 0 counts as positive, and so does -0.0, which is why -1 at -0.0 is
    // reversed.
    const Case cases[] = {{1, 1, false}, {2, -1, true},     {-2, -1, false}, {-1, 1, true},
                          {3, 0, false}, {-1, -0.0f, true}, {2, 2.5f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " speed " << c.speed);
        dxform expected = D(x);
        // The step is composed on the left because it acts in the space that x is placed in, not
        // in x's own frame.
        for (int32_t i = 0; i < std::abs(c.k); ++i)
            expected = Compose(c.reversed ? backward : forward, expected);
        EXPECT_TRUE(Near(ApplyCycles(x, a, b, c.k, c.speed), expected, 1e-5));
    }
    // With no cycles the input must come back bit for bit, not through a composition that could
    // round.
    const xform same = ApplyCycles(x, a, b, 0, -1);
    EXPECT_TRUE(Same(same, x));
}

TEST(ClipTransforms, RootOffsetsKeepTheReferencesAxesByFlag)
{
    xform reference;
    reference.t = float4(7, 8, 9, 0);
    reference.q = F(AxisAngle(0, 0, 1, 0.4));
    const float4 offsetT(1, 2, 3, 0);
    const float4 offsetQ = F(AxisAngle(0, 1, 0, 0.5));
    xform start;
    start.t = float4(0.5f, 0.25f, -1, 0);
    start.q = F(AxisAngle(1, 0, 0, 0.3));
    // The offset is added without being turned by either rotation: (0.5, 0.25, -1) + (1, 2, 3) =
    // (1.5, 2.25, 2). These sums are exact in float, so the checks below can use equality.
    const dvec moved = D(start.t) + D(offsetT);
    // The offset rotation goes on the left, so it is applied after the start's own rotation.
    const dvec turned = Normalized(Mul(D(offsetQ), D(start.q)));
    // Runs all eight combinations, as the flags must act independently. Flags = 2, height alone,
    // gives (1.5, 8, 2) and the turned rotation.
    for (int flags = 0; flags < 8; ++flags)
    {
        const bool orientation = (flags & 1) != 0, height = (flags & 2) != 0, horizontal = (flags & 4) != 0;
        SCOPED_TRACE(testing::Message() << orientation << height << horizontal);
        xform x = start;
        ApplyRootOffset(x, offsetT, offsetQ, reference, orientation, height, horizontal);
        EXPECT_TRUE(Near(x.q, orientation ? D(reference.q) : turned, Ulps(4)));
        EXPECT_EQ(x.t.y, height ? 8.0f : float(moved.y));
        EXPECT_EQ(x.t.x, horizontal ? 7.0f : float(moved.x));
        EXPECT_EQ(x.t.z, horizontal ? 9.0f : float(moved.z));
    }
}

TEST(ClipTransforms, CycleCountsTruncateAndStayRepresentable)
{
    struct Case
    {
        float cycles;
        int32_t count;
    };
    // Truncation is toward zero, so -0.5 gives 0 and not -1. Converting a float outside the
    // int32_t range is undefined in C++, hence the limit of 2147483520, the largest float below
    // 2^31; NaN has no sensible count and gives 0.
    const Case cases[] = {{2.7f, 2},
                          {-2.7f, -2},
                          {-0.5f, 0},
                          {1e20f, 2147483520},
                          {-1e20f, -2147483520},
                          {std::numeric_limits<float>::infinity(), 2147483520},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CycleCount(c.cycles), c.count) << c.cycles;
}
} // namespace clip_transforms_tests
} // namespace
