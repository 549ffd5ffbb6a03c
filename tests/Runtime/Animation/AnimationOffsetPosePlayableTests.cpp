/*
 * Checks a node that puts its input's root motion under a fixed offset and a node that captures an
 * evaluated pose and plays it back. The offset tests run both passes on one output to show that
 * only the root motion pass applies the offset. The pose tests capture from an output record,
 * destroy it and overwrite the live values, so what is read afterwards must come from the node's
 * snapshot. A capture asked for by a mark stays pending until a record is supplied.
 */
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"

#include <cmath>

namespace AnimationPlayableTests
{
namespace
{
class AnimationOffsetPlayableTest : public AnimationPlayableTest
{
};
} // namespace

TEST_F(AnimationOffsetPlayableTest, TheOffsetIsAParentOfTheMotionInTheRootMotionPassOnly)
{
    // The clip's motion at the half: x = 1, no turn.
    AnimationClip* clip = MotionClip("Move", 2.0f);
    // (0, h, 0, h) is a quarter turn about y, as the sine and cosine of 45 degrees are both the
    // root of 0.5.
    const float h = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        math::float4 position;
        math::float4 rotation;
        math::float4 expectedPosition;
        math::float4 expectedRotation;
    };
    // The result is the offset's position plus the clip's motion turned by the offset's rotation.
    // In the third case the turn takes (1, 0, 0) to (0, 0, -1), and adding (1, 0, 0) gives (1, 0,
    // -1).
    const Case cases[] = {
        {"a position adds", {1, 2, 3, 0}, {0, 0, 0, 1}, {2, 2, 3, 0}, {0, 0, 0, 1}},
        {"a quarter turn about y turns the position", {0, 0, 0, 0}, {0, h, 0, h}, {0, 0, -1, 0}, {0, h, 0, h}},
        {"both", {1, 0, 0, 0}, {0, h, 0, h}, {1, 0, -1, 0}, {0, h, 0, h}},
        // Stored as nothing: the identity, not a zeroed motion.
        {"a zero rotation applies as the identity", {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}},
        {"other rotations apply as stored", {0, 0, 0, 0}, {0, 0, 0, 2}, {1, 0, 0, 0}, {0, 0, 0, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.Build({clip}, true);
        AnimationOffsetPlayable* offset = CreateAnimationOffsetPlayable(*graph, c.position, c.rotation);
        ASSERT_NE(offset, nullptr);
        Feed(ClipNode(clip), offset);
        // Sets the clip node's time as well, which puts its motion at the half.
        offset->SetTime(0.5);
        harness.RootMotionOnly(*offset);
        const math::xform& motion = harness.output->m_Motion->m_MotionX;
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR((&motion.t.x)[i], (&c.expectedPosition.x)[i], 1e-5f) << "position " << i;
        }
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR((&motion.q.x)[i], (&c.expectedRotation.x)[i], 1e-5f) << "rotation " << i;
        }
        // The animation pass takes the clip's own motion again.
        AnimationOutputRef ref{harness.output, false};
        // The output still holds the offset motion, 2 for x in the first case, so reading 1 shows
        // that this pass wrote the clip's motion without the offset.
        offset->ProcessAnimation(harness.constant, harness.input, ref);
        EXPECT_NEAR(harness.output->m_Motion->m_MotionX.t.x, 1.0f, 1e-5f);
    }
}

TEST_F(AnimationOffsetPlayableTest, RotationsAreStoredAsGivenAndReadNormalised)
{
    AnimationOffsetPlayable* offset = CreateAnimationOffsetPlayable(*graph, {0, 0, 0, 0}, {0, 0, 0, 1});
    struct Case
    {
        math::float4 stored;
        math::float4 read;
    };
    // (0, 3, 0, 4) has length 5 and reads as (0, 0.6, 0, 0.8). A length of zero, or one as tiny as
    // 1e-16, reads as the identity.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
        {{1e-16f, 0, 0, 0}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        offset->SetRotation(c.stored);
        EXPECT_EQ(offset->GetStoredRotation(), c.stored);
        const math::float4 read = offset->GetRotation();
        EXPECT_NEAR(read.x, c.read.x, 1e-6f);
        EXPECT_NEAR(read.y, c.read.y, 1e-6f);
        EXPECT_NEAR(read.z, c.read.z, 1e-6f);
        EXPECT_NEAR(read.w, c.read.w, 1e-6f);
    }
    offset->SetPosition(1, 2, 3);
    EXPECT_EQ(offset->GetPosition(), math::float4(1, 2, 3, 0));
}

TEST_F(AnimationOffsetPlayableTest, SettingTheTimeSetsTheInputs)
{
    AnimationClip* clip = MotionClip("Move", 2.0f);
    AnimationOffsetPlayable* offset = CreateAnimationOffsetPlayable(*graph, {0, 0, 0, 0}, {0, 0, 0, 1});
    AnimationClipPlayable* node = ClipNode(clip, 0.25);
    Feed(node, offset);
    // The clip's old time of 0.25 becomes its previous time, so the size of the step is not lost.
    offset->SetTime(0.75);
    EXPECT_DOUBLE_EQ(node->GetTime(), 0.75);
    EXPECT_FLOAT_EQ(node->GetPreviousNodeTime(), 0.25f);
}

namespace
{
class AnimationPosePlayableTest : public AnimationPlayableTest
{
};
} // namespace

TEST_F(AnimationPosePlayableTest, CapturesOnAPendingPrepareAndReplaysInBothPasses)
{
    AnimationClip* clip = MotionClip("Move", 2.0f, {{kSpeed, 3, 3}});
    harness.Build({clip}, true);
    AnimationPosePlayable* pose = CreateAnimationPosePlayable(*graph);
    // Binding the node to the layout gives it the snapshot that a capture fills.
    RebindAnimationSubgraph(*pose, harness.constant);
    ASSERT_NE(pose->GetSnapshot(), nullptr);

    // A layer's last output, as the controller hands it.
    AnimationClipPlayable* node = ClipNode(clip, 0.5);
    harness.Run(*node);
    ASSERT_FLOAT_EQ(harness.Float(kSpeed), 3.0f);
    // Takes the evaluated record out of the harness. Clearing the pointer makes MakeOutput start
    // afresh and leave this record alone, so the test has to destroy it.
    AnimationEvaluationOutput* last = harness.output;
    harness.output = nullptr;
    harness.MakeOutput();

    // No output record: the capture waits.
    pose->SetMark();
    pose->PrepareEvaluation(harness.constant, nullptr);
    EXPECT_TRUE(pose->GetCapturePending());
    pose->PrepareEvaluation(harness.constant, last);
    EXPECT_FALSE(pose->GetCapturePending());
    // Destroyed before the replay, so the values checked below come from the node's own copy.
    DestroyAnimationEvaluationOutput(last, harness.allocator);

    pose->SetApplyFootIK(true);
    harness.RootMotionOnly(*pose);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 3.0f);
    EXPECT_TRUE(harness.FloatValid(kSpeed));
    EXPECT_NEAR(harness.output->m_Motion->m_MotionX.t.x, 1.0f, 1e-5f);
    EXPECT_EQ(harness.output->m_CurveFlags, 1u);
    ValueArrayMaskClear(harness.output->m_ValueMask);
    // Together with the cleared mask, this removes what the root motion pass wrote, so the
    // animation pass has to write the value again.
    harness.output->m_Values->m_FloatValues.Get()[harness.FloatIndex(kSpeed)] = 0.0f;
    AnimationOutputRef ref{harness.output, false};
    pose->ProcessAnimation(harness.constant, harness.input, ref);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 3.0f);
    EXPECT_TRUE(harness.FloatValid(kSpeed));
    EXPECT_FALSE(ref.applyFootIK) << "not humanoid";
}

TEST_F(AnimationPosePlayableTest, ANodeThatNeverCapturedMarksNothingValid)
{
    AnimationClip* clip = MotionClip("Move", 2.0f, {{kSpeed, 3, 3}});
    // The clip only supplies the layout; it is not connected to the pose node.
    harness.Build({clip}, true);
    AnimationPosePlayable* pose = CreateAnimationPosePlayable(*graph);
    ValueArrayMaskClear(harness.output->m_ValueMask);
    // A leftover that the run must replace with a zero position and the identity rotation.
    harness.output->m_Motion->m_MotionX.t.x = 5.0f;
    harness.Run(*pose);
    EXPECT_FALSE(harness.FloatValid(kSpeed));
    EXPECT_EQ(harness.output->m_Motion->m_MotionX.t.x, 0.0f) << "the initial motion record";
    EXPECT_EQ(harness.output->m_Motion->m_MotionX.q, math::quatIdentity());
}
} // namespace AnimationPlayableTests
