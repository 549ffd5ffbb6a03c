/*
 * Checks the steps that carry humanoid motion from a clip to an avatar: limiting foot goals,
 * turning root motion into a new avatar transform, retargeting the human pose, solving its goals
 * and writing the result to the avatar's skeleton. A shared fixture builds a complete avatar, and
 * the tests then set a few inputs, call one step directly and read back what it changed. The steps
 * work in place on shared state: the output holds the pose and goals, the workspace this frame's
 * avatar transform and scratch poses, and the memory what carries over to the next frame. Many
 * tests plant a marker value first, so that a step which should leave something alone can be told
 * from one that rewrote it.
 */
#include "Runtime/Animation/Kinova/HumanoidRootMotion.h"

#include "Runtime/Animation/Kinova/Human.h"
#include "Runtime/Animation/Kinova/HumanIK.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace humanoid_root_motion_tests
{
using namespace kinova;
using namespace kinova::math;
using kinova_test::TestBlob;

// The axis must have unit length, or the result is not a unit quaternion and NearQ fails on it. A
// quarter turn about y gives (0, 0.7071, 0, 0.7071), because the quaternion holds the sine and
// cosine of half the angle.
float4 AxisAngle(float x, float y, float z, float radians)
{
    const float s = std::sin(0.5f * radians);
    return float4(x * s, y * s, z * s, std::cos(0.5f * radians));
}

// Ignores w, so positions can be compared whatever their fourth component holds. A NaN in x, y or
// z makes its comparison false, so it counts as a mismatch.
bool Near3(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Both arguments must be unit quaternions. The tolerance applies to the cosine of half the angle
// between them, not to the angle: 1e-5 lets about 0.5 degrees pass, and 1e-4 about 1.6 degrees.
bool NearQ(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    // q and -q are the same turn.
    return std::fabs(std::fabs(dot4(a, b)) - 1.0f) <= tolerance;
}

// The test humanoid as an avatar: its own rig skeleton, or (withArmature)
// that skeleton below two avatar nodes of its own, the second turned and
// moved, so that the human root maps to avatar node 2.
struct HumanoidAvatar
{
    // The rig, skeletons and poses are built in the blob, while the constant, input, memory,
    // workspace and output come from the allocator and are destroyed one by one. Both are declared
    // ahead of the pointers and outlive the destructor's body, so they are still there when it
    // runs.
    explicit HumanoidAvatar(bool withArmature = false) : blob(size_t(1) << 20), allocator(kMemAnimation)
    {
        kinova_test::HumanRigShape shape = kinova_test::TestHumanoidShape();
        rig = kinova_test::BuildHumanRig(blob.Allocator(), shape);
        Skeleton* skeleton = rig->m_RigSkeleton.Get();
        SkeletonPose* pose = rig->m_RigDefaultPose.Get();
        if (withArmature)
        {
            kinova_test::SkeletonShape avatarShape;
            avatarShape.parents = {-1, 0};
            avatarShape.ids = {9000, 9001};
            // Rig node i becomes avatar node i + 2 and keeps its id. A rig root, whose parent is
            // -1, hangs from armature node 1, and a rig parent p becomes p + 2. The loop must
            // finish before skeleton is pointed at the larger avatar skeleton, as it reads the
            // rig's nodes through it.
            for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            {
                const int32_t parent = skeleton->m_Node.Get()[i].parentIndex;
                avatarShape.parents.push_back(parent < 0 ? 1 : parent + 2);
                avatarShape.ids.push_back(skeleton->m_ID.Get()[i]);
            }
            skeleton = kinova_test::BuildSkeleton(blob.Allocator(), avatarShape);
            SkeletonPose* avatarPose = CreateSkeletonPose(skeleton, blob.Allocator());
            avatarPose->m_X.Get()[1].t = float3(0.0f, 0.5f, 0.25f);
            avatarPose->m_X.Get()[1].q = AxisAngle(0.0f, 1.0f, 0.0f, 0.5f * kPi);
            // Counts by the rig's own skeleton, because skeleton now has two more nodes than the
            // rig's default pose.
            for (uint32_t i = 0; i < rig->m_RigSkeleton->m_Count; ++i)
                avatarPose->m_X.Get()[i + 2] = rig->m_RigDefaultPose->m_X.Get()[i];
            pose = avatarPose;
        }
        constant = CreateAvatarConstant(skeleton, pose, pose, rig, nullptr, -1, xform(), allocator);
        input = CreateAvatarInput(allocator);
        memory = CreateAvatarMemory(allocator);
        workspace = CreateAvatarWorkspace(*constant, allocator);
        output = CreateAvatarOutput(*constant, true, allocator);
        // The output points at a member of this struct, so a test can set the clip's motion
        // through motion and the step under test sees it.
        output->m_MotionOutput = &motion;
        // The defaults put the foot limit in force: not a first evaluation, stabilizing on, and a
        // step of one second, so that a distance moved and a speed are the same number. Tests that
        // need something else override these after construction.
        memory->m_FirstEval = false;
        input->m_StabilizeFeet = true;
        input->m_DeltaTime = 1.0f;
    }
    ~HumanoidAvatar()
    {
        // The motion was not handed out by the allocator, so the output must let go of it before
        // it is destroyed.
        output->m_MotionOutput = nullptr;
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarMemory(memory, allocator);
        DestroyAvatarInput(input, allocator);
        DestroyAvatarConstant(constant, allocator);
    }
    // Returns the goal inside the pose output itself. A test sets up the request and reads the
    // limited result through the same reference.
    HumanGoal& Goal(bool left) { return output->m_HumanPoseOutput->m_GoalArray[left ? kLeftFootGoal : kRightFootGoal]; }

    TestBlob blob;
    memory::KinovaAllocator allocator;
    HumanRig* rig = nullptr;
    AvatarConstant* constant = nullptr;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
    MotionOutput motion;
};

// The first three rows sample how far a foot may go for a given clip speed. The relation is not
// proportional: 0.05 allows nothing, 0.5 allows 0.5 and 2 allows 4. The last three rows cover what
// switches the limit off, where the goal keeps its full distance of 10.
TEST(HumanoidLimitFootGoal, TranslationIsLimitedByTheExpectedFootSpeed)
{
    // The goal lies 10 from the foot's last place, one second later.
    struct Case
    {
        const char* name;
        float footSpeed;
        float avatarStep;
        float deltaTime;
        bool firstEval;
        bool limit;
        float expected;
    } cases[] = {
        {"expected speed 0.05 does not move", 0.05f, 0.0f, 1.0f, false, true, 0.0f},
        {"expected speed 0.5 moves at 0.5", 0.5f, 0.0f, 1.0f, false, true, 0.5f},
        {"expected speed 2 moves at up to 4", 2.0f, 0.0f, 1.0f, false, true, 4.0f},
        {"the avatar's own step counts", 0.0f, 0.3f, 1.0f, false, true, 0.3f},
        {"a paused frame keeps the goal", 0.0f, 0.0f, 0.0f, false, true, 10.0f},
        {"the first evaluation never limits", 0.0f, 0.0f, 1.0f, true, true, 10.0f},
        {"no limit without the flag", 0.0f, 0.0f, 1.0f, false, false, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (bool left : {true, false})
        {
            // A fresh avatar for each side and case, because LimitFootGoal stores the foot's place
            // in the memory and a second call would start from there.
            HumanoidAvatar a;
            a.input->m_DeltaTime = c.deltaTime;
            a.input->m_StabilizeFeet = c.limit;
            a.memory->m_FirstEval = c.firstEval;
            (left ? a.motion.m_LeftFootSpeedT : a.motion.m_RightFootSpeedT) = c.footSpeed;
            // The workspace holds the avatar's new transform and the memory its last one, which
            // stays at its default here. An x of 0.3 is therefore a step of 0.3 in one second, and
            // it raises the limit even though the clip's foot speed is 0.
            a.workspace->m_AvatarX.t = float3(c.avatarStep, 0.0f, 0.0f);
            a.Goal(left).m_X.t = float3(10.0f, 0.0f, 0.0f);
            LimitFootGoal(left, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
            const HumanGoal& goal = a.Goal(left);
            EXPECT_TRUE(Near3(goal.m_X.t, float4(c.expected, 0.0f, 0.0f, 0.0f)))
                << goal.m_X.t.x << " " << goal.m_X.t.y << " " << goal.m_X.t.z;
            // Matters most for the row with a step of 0 seconds, where a speed found by dividing
            // by the step would be infinite or NaN.
            EXPECT_TRUE(std::isfinite(goal.m_X.q.x) && std::isfinite(goal.m_X.q.w));
            // Full weights on the side's goal, whatever the limit did.
            EXPECT_EQ(goal.m_WeightT, 1.0f);
            EXPECT_EQ(goal.m_WeightR, 1.0f);
            // The call works on one side; the other foot's goal must not gain weight from it.
            EXPECT_EQ(a.Goal(!left).m_WeightT, 0.0f);
        }
    }
}

TEST(HumanoidLimitFootGoal, TurnIsSuppressedBelowTenDegreesPerSecond)
{
    // The goal asks for 20 degrees in one second, well above the threshold, so what decides is the
    // expected speed and not the size of the request.
    const float4 turn = AxisAngle(0.0f, 1.0f, 0.0f, 20.0f * kDegreesToRadians);
    struct Case
    {
        const char* name;
        float footSpeedR;
        bool turned;
    } cases[] = {
        {"avatar at 5 degrees per second, clip foot still", 0.0f, false},
        {"the clip turns the foot", 1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanoidAvatar a;
        a.motion.m_LeftFootSpeedR = c.footSpeedR;
        // With the fixture's step of one second this is 5 degrees per second, below the threshold,
        // so the foot holds its last rotation, the identity. In the second row the clip's own foot
        // speed lets the whole 20 degrees through, not a part of them.
        a.workspace->m_AvatarX.q = AxisAngle(0.0f, 1.0f, 0.0f, 5.0f * kDegreesToRadians);
        a.Goal(true).m_X.q = turn;
        LimitFootGoal(true, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
        EXPECT_TRUE(NearQ(a.Goal(true).m_X.q, c.turned ? turn : quatIdentity()));
        // The memory must keep the rotation after the limit, not the one requested, as the next
        // frame measures from it.
        EXPECT_TRUE(NearQ(a.memory->m_LeftFootX.q, a.Goal(true).m_X.q));
    }
}

TEST(HumanoidLimitFootGoal, FeetSpacingIsSidewaysOnly)
{
    struct Case
    {
        const char* name;
        float4 goalRotation;
        float avatarScale;
        float expectedZ;
    } cases[] = {
        {"goal unturned", quatIdentity(), 1.0f, 0.1f},
        {"avatar scale 2", quatIdentity(), 2.0f, 0.2f},
        {"goal turned 90 degrees about x: vertical, dropped", AxisAngle(1.0f, 0.0f, 0.0f, 0.5f * kPi), 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (bool left : {true, false})
        {
            HumanoidAvatar a;
            // The rig is changed after the constant was built from it, so the test relies on
            // LimitFootGoal reading these values at the time of the call. A rig scale of 1 leaves
            // the spacing and the avatar's scale as the only factors: 0.1 times 2 gives 0.2.
            a.rig->m_RigScale = 1.0f;
            a.rig->m_FeetSpacing = 0.1f;
            // The spacing applies without stabilizing too. With the limit on, the foot would be
            // held near its last place and the offset could not be seen.
            a.input->m_StabilizeFeet = false;
            a.memory->m_AvatarX.s = float3(c.avatarScale, c.avatarScale, c.avatarScale);
            // The offset follows the goal's rotation. Turned 90 degrees about x, a sideways 0.1
            // along z points along y, and since the vertical part is dropped nothing remains.
            a.Goal(left).m_X.q = c.goalRotation;
            LimitFootGoal(left, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
            // The left foot moves towards negative z and the right foot towards positive z.
            const float z = left ? -c.expectedZ : c.expectedZ;
            EXPECT_TRUE(Near3(a.Goal(left).m_X.t, float4(0.0f, 0.0f, z, 0.0f))) << left;
            EXPECT_TRUE(NearQ(a.Goal(left).m_X.q, c.goalRotation));
        }
    }
}

// The pivot weight runs from 0 at the left foot to 1 at the right one. The correction is the old
// pivot's offset from the point at the old weight, divided by the step: (0.05, 0, 0.2) over 0.5 s
// gives (0.1, 0, 0.4), and over 1 s (0.05, 0, 0.2). The weight moves off 0.5 just in the row where
// one foot moves and the correction is active.
TEST(HumanoidRootMotion, PivotWeightAndCorrection)
{
    struct Case
    {
        const char* name;
        float deltaTime;
        float horizontalFactor;
        float pivotFactor;
        float leftStep, rightStep;
        float expectedWeight;
        float4 expectedVelocity;
    } cases[] = {
        // Feet at rest at x = -0.1 and 0.1, the old pivot 0.05 right and 0.2
        // ahead of their middle.
        {"dt 0: no speeds, no velocity", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f, float4()},
        {"horizontal factor 0: no correction", 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, float4()},
        {"pivot factor 0: no correction", 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, float4()},
        {"the left foot moves: pivot on the right", 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f,
         float4(0.1f, 0.0f, 0.4f, 0.0f)},
        {"both feet move alike", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, float4(0.05f, 0.0f, 0.2f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanoidAvatar a;
        // The step used here is the motion's, not the input's, which stays at the fixture's 1
        // second.
        a.motion.m_DeltaTime = c.deltaTime;
        a.motion.m_HorizontalFactor = c.horizontalFactor;
        a.input->m_FeetPivotActive = c.pivotFactor;
        a.motion.m_LeftFootX.t = float3(-0.1f, 0.0f, 0.0f);
        a.motion.m_RightFootX.t = float3(0.1f, 0.0f, 0.0f);
        // The steps' lengths give the feet's speeds; their direction is
        // vertical so the previous places stay where they are.
        a.motion.m_LeftFootDeltaX.t = float3(0.0f, 0.0f, 0.0f);
        a.motion.m_RightFootDeltaX.t = float3(0.0f, 0.0f, 0.0f);
        a.motion.m_LeftFootDeltaX.t.y = c.leftStep;
        a.motion.m_RightFootDeltaX.t.y = c.rightStep;
        // The height is that of the middle between the feet's previous places: steps of 1 and 0
        // put it at -0.5. The old pivot is then off by a horizontal amount alone, and the expected
        // velocities have no y.
        a.memory->m_Pivot = float4(0.05f, -c.leftStep * 0.5f - c.rightStep * 0.5f, 0.2f, 0.0f);
        a.memory->m_PivotWeight = 0.5f;
        ComputeHumanoidRootMotion(*a.constant, *a.input, *a.memory, *a.workspace, *a.output);
        EXPECT_FLOAT_EQ(a.memory->m_PivotWeight, c.expectedWeight);
        EXPECT_TRUE(Near3(a.motion.m_Velocity, c.expectedVelocity))
            << a.motion.m_Velocity.x << " " << a.motion.m_Velocity.y << " " << a.motion.m_Velocity.z;
        // The pivot is stored anew even in the rows without a correction. A weight of 1 puts it at
        // x = 0.1, the right foot, and 0.5 at the middle.
        const float4 expectedPivot(-0.1f + 0.2f * c.expectedWeight, 0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(Near3(a.memory->m_Pivot, expectedPivot));
        EXPECT_TRUE(std::isfinite(a.workspace->m_AvatarX.t.x));
    }
}

TEST(HumanoidRootMotion, NewAvatarTransformInHumanUnits)
{
    HumanoidAvatar a;
    a.memory->m_FirstEval = true;
    // The rig's scale and the avatar's scale both multiply the distance: 0.5 s times 1 times 1.5
    // times 2 is 1.5. The rotation is not scaled, so 1 radian per second gives 0.5 radians.
    a.rig->m_RigScale = 1.5f;
    a.motion.m_DeltaTime = 0.5f;
    a.motion.m_Velocity = float4(1.0f, 0.0f, 0.0f, 0.0f);
    a.motion.m_AngularVelocity = float4(0.0f, 1.0f, 0.0f, 0.0f);
    a.memory->m_AvatarX.t = float3(1.0f, 2.0f, 3.0f);
    a.memory->m_AvatarX.q = AxisAngle(0.0f, 1.0f, 0.0f, 0.5f * kPi);
    a.memory->m_AvatarX.s = float3(2.0f, 2.0f, 2.0f);
    const xform before = a.memory->m_AvatarX;
    ComputeHumanoidRootMotion(*a.constant, *a.input, *a.memory, *a.workspace, *a.output);
    // 0.5 s at 1, scale 1.5 and 2, turned from +x to -z.
    EXPECT_TRUE(Near3(a.workspace->m_AvatarX.t, float4(1.0f, 2.0f, 3.0f - 1.5f, 0.0f)));
    EXPECT_TRUE(NearQ(a.workspace->m_AvatarX.q, qmul(before.q, AxisAngle(0.0f, 1.0f, 0.0f, 0.5f))));
    // The memory's transform moves only by ApplyRootMotionDelta, the same way.
    EXPECT_TRUE(Near3(a.memory->m_AvatarX.t, before.t));
    // Writes the memory's transform in place. Both routes must agree, or the avatar would end up
    // somewhere other than where the workspace's transform placed it.
    ApplyRootMotionDelta(*a.constant, a.motion, a.memory->m_AvatarX);
    EXPECT_TRUE(Near3(a.memory->m_AvatarX.t, a.workspace->m_AvatarX.t));
    EXPECT_TRUE(NearQ(a.memory->m_AvatarX.q, a.workspace->m_AvatarX.q));
}

// An avatar built without a human rig must pass through ComputeHumanoidRootMotion with its memory
// and workspace unchanged, while ApplyRootMotionDelta still moves it.
TEST(HumanoidRootMotion, GenericAvatarIsLeftAlone)
{
    TestBlob blob;
    memory::KinovaAllocator allocator(kMemAnimation);
    Skeleton* skeleton = kinova_test::BuildSkeleton(blob.Allocator(), kinova_test::SkeletonShape({-1, 0}));
    SkeletonPose* pose = CreateSkeletonPose(skeleton, blob.Allocator());
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, xform(), allocator);
    AvatarInput input;
    AvatarMemory memory;
    AvatarWorkspace workspace;
    AvatarOutput output;
    MotionOutput motion;
    motion.m_DeltaTime = 1.0f;
    motion.m_Velocity = float4(2.0f, 0.0f, 0.0f, 0.0f);
    output.m_MotionOutput = &motion;
    // A marker that a pivot worked out from the feet, which are at their defaults, would replace.
    memory.m_Pivot = float4(7.0f, 7.0f, 7.0f, 0.0f);
    ComputeHumanoidRootMotion(*constant, input, memory, workspace, output);
    EXPECT_TRUE(Near3(memory.m_Pivot, float4(7.0f, 7.0f, 7.0f, 0.0f)));
    EXPECT_TRUE(Near3(workspace.m_AvatarX.t, float4()));
    // ApplyRootMotionDelta moves a generic avatar at scale 1.
    ApplyRootMotionDelta(*constant, motion, memory.m_AvatarX);
    // 1 second at 2 gives 2, with no rig scale to multiply it.
    EXPECT_TRUE(Near3(memory.m_AvatarX.t, float4(2.0f, 0.0f, 0.0f, 0.0f)));
    DestroyAvatarConstant(constant, allocator);
}

TEST(HumanoidRetarget, FullPoseTakesTheEvaluatedRootElseTheBasePoses)
{
    for (bool fullPose : {true, false})
    {
        SCOPED_TRACE(fullPose);
        HumanoidAvatar a;
        HumanPose& base = *a.output->m_HumanPoseBaseOutput;
        HumanPose& pose = *a.output->m_HumanPoseOutput;
        // Both poses are reset before they are given different roots and muscle values, so each
        // expectation below shows which pose a value came from.
        HumanPoseReset(base);
        HumanPoseReset(pose);
        base.m_RootX.t = float3(5.0f, 0.0f, 0.0f);
        pose.m_RootX.t = float3(1.0f, 2.0f, 3.0f);
        pose.m_DoFArray[10] = 0.25f;
        base.m_DoFArray[10] = -0.5f;
        // All weights start at 1, so the zeros below prove that the call clears them and not that
        // they were never set.
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        pose.m_LookAtWeight = float4(1.0f, 1.0f, 1.0f, 1.0f);
        // The foot pass would give the feet's goals full weight again and hide the clearing.
        a.input->m_RunFootPass = false;
        RetargetHumanPose(*a.constant, *a.input, *a.output, *a.memory, *a.workspace, fullPose);
        EXPECT_TRUE(Near3(pose.m_RootX.t, fullPose ? float4(1.0f, 2.0f, 3.0f, 0.0f) : float4(5.0f, 0.0f, 0.0f, 0.0f)))
            << pose.m_RootX.t.x << " " << pose.m_RootX.t.y << " " << pose.m_RootX.t.z;
        // The muscles are the evaluated pose's either way.
        EXPECT_FLOAT_EQ(pose.m_DoFArray[10], 0.25f);
        for (const HumanGoal& goal : pose.m_GoalArray)
        {
            EXPECT_EQ(goal.m_WeightT, 0.0f);
            EXPECT_EQ(goal.m_WeightR, 0.0f);
            EXPECT_EQ(goal.m_HintWeightT, 0.0f);
        }
        EXPECT_EQ(pose.m_LookAtWeight.x, 0.0f);
        EXPECT_EQ(pose.m_LookAtWeight.w, 0.0f);
    }
}

// Reads the position weight on one foot and the rotation weight on the other. The left hand's goal
// must stay at 0 in both runs, as the pass concerns the feet alone.
TEST(HumanoidRetarget, FootPassGivesTheFeetFullWeight)
{
    for (bool footPass : {true, false})
    {
        HumanoidAvatar a;
        HumanPoseReset(*a.output->m_HumanPoseBaseOutput);
        HumanPoseReset(*a.output->m_HumanPoseOutput);
        a.input->m_RunFootPass = footPass;
        RetargetHumanPose(*a.constant, *a.input, *a.output, *a.memory, *a.workspace, true);
        const float w = footPass ? 1.0f : 0.0f;
        EXPECT_EQ(a.Goal(true).m_WeightT, w);
        EXPECT_EQ(a.Goal(false).m_WeightR, w);
        EXPECT_EQ(a.output->m_HumanPoseOutput->m_GoalArray[kLeftHandGoal].m_WeightT, 0.0f);
    }
}

TEST(HumanoidSolveGoals, IKRunsOnlyWhenAWeightAsksForIt)
{
    struct Case
    {
        const char* name;
        int32_t weightKind; // -1 none, 0 position, 1 rotation, 2 hint, 3 look-at
        bool recomputeHints;
        bool globalPoseWritten;
    } cases[] = {
        {"no weight, no hints", -1, false, false},
        {"hints only", -1, true, true},
        {"a position weight", 0, false, true},
        {"a rotation weight", 1, false, true},
        {"a hint weight", 2, false, true},
        {"a look-at weight", 3, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanoidAvatar a;
        // The first pose holds local transforms and the second global ones, which are worked out
        // from the first.
        SkeletonPose* local = a.workspace->m_HumanSkeletonPoses[0];
        SkeletonPose* global = a.workspace->m_HumanSkeletonPoses[1];
        PoseCopy(a.rig->m_RigDefaultPose.Get(), local);
        // Marks the global pose. If no IK runs, node 1 still holds 99 after the call, which is how
        // the test tells whether the global pose was written.
        for (uint32_t i = 0; i < global->m_Count; ++i)
            global->m_X.Get()[i].t = float3(99.0f, 99.0f, 99.0f);
        HumanPose& pose = *a.output->m_HumanPoseOutput;
        HumanPoseReset(pose);
        pose.m_RootX.t = float3(0.0f, 0.25f, 0.0f);
        pose.m_GoalArray[kLeftFootGoal].m_X.t = float3(-0.1f, 0.05f, 0.0f);
        pose.m_GoalArray[kRightFootGoal].m_X.t = float3(0.1f, 0.05f, 0.0f);
        // The hint marker sits on the left hand while the weights go to the right hand, so a
        // weight alone must not change it.
        pose.m_GoalArray[kLeftHandGoal].m_HintT = float3(42.0f, 0.0f, 0.0f);
        if (c.weightKind == 0)
            pose.m_GoalArray[kRightHandGoal].m_WeightT = 0.5f;
        if (c.weightKind == 1)
            pose.m_GoalArray[kRightHandGoal].m_WeightR = 0.5f;
        if (c.weightKind == 2)
            pose.m_GoalArray[kRightHandGoal].m_HintWeightT = 0.5f;
        // Only w is set, so a look-at weight in a single component has to be enough to start the
        // IK.
        if (c.weightKind == 3)
            pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.5f);
        SolveHumanGoals(*a.constant, *a.output, *a.memory, *a.workspace, c.recomputeHints);
        // The pose's root reaches the local skeleton pose in every row, including the one where no
        // IK runs.
        EXPECT_TRUE(Near3(local->m_X.Get()[0].t, float4(0.0f, 0.25f, 0.0f, 0.0f)));
        EXPECT_EQ(global->m_X.Get()[1].t.x != 99.0f, c.globalPoseWritten);
        // Hints come from the skeleton only when asked for.
        EXPECT_EQ(pose.m_GoalArray[kLeftHandGoal].m_HintT.x == 42.0f, !c.recomputeHints);
        // The feet's goals are remembered whether or not the IK ran, so the next frame's foot
        // limit has a place to measure from.
        EXPECT_TRUE(Near3(a.memory->m_LeftFootX.t, float4(-0.1f, 0.05f, 0.0f, 0.0f)));
        EXPECT_TRUE(Near3(a.memory->m_RightFootX.t, float4(0.1f, 0.05f, 0.0f, 0.0f)));
        // The call uses up the weights. Whoever wants IK on the next frame has to set them again.
        for (const HumanGoal& goal : pose.m_GoalArray)
            EXPECT_EQ(goal.m_WeightT + goal.m_WeightR + goal.m_HintWeightT, 0.0f);
        EXPECT_EQ(pose.m_LookAtWeight.w, 0.0f);
    }
}

TEST(HumanoidPoseToSkeleton, HumanPoseLandsUnderTheAvatarsOwnNodes)
{
    HumanoidAvatar a(true);
    // Stops the test here on failure, because the comparisons below rely on human node i being
    // avatar node i + 2.
    ASSERT_EQ(a.constant->m_HumanSkeletonIndices.begin()[0], 2);
    const Skeleton* avatarSkeleton = a.constant->m_AvatarSkeleton.Get();
    const Skeleton* humanSkeleton = a.rig->m_RigSkeleton.Get();
    SkeletonPose* local = a.workspace->m_HumanSkeletonPoses[0];
    PoseCopy(a.rig->m_RigDefaultPose.Get(), local);
    // The human root somewhere else than the avatar's nodes put it.
    local->m_X.Get()[0].t = float3(0.3f, 0.1f, -0.2f);
    local->m_X.Get()[0].q = AxisAngle(0.0f, 0.0f, 1.0f, 0.3f);
    local->m_X.Get()[1].q = AxisAngle(1.0f, 0.0f, 0.0f, 0.2f);
    // Copied out of the workspace, because HumanPoseToSkeletonPose is handed that same workspace
    // and may use its poses as scratch.
    std::vector<xform> humanGlobal(humanSkeleton->m_Count);
    {
        SkeletonPose* global = a.workspace->m_HumanSkeletonPoses[1];
        PoseLocalToGlobal(humanSkeleton, local, global);
        humanGlobal.assign(global->m_X.Get(), global->m_X.Get() + global->m_Count);
    }
    // An avatar transform away from the origin. The human pose's global transforms do not include
    // it, so the hips' new local transform has to cancel it along with the armature's.
    a.memory->m_AvatarX.t = float3(4.0f, 0.0f, 1.0f);
    a.memory->m_AvatarX.q = AxisAngle(0.0f, 1.0f, 0.0f, 1.0f);
    HumanPoseToSkeletonPose(*a.constant, *a.output, *a.memory, *a.workspace);

    SkeletonPose* out = a.output->m_SkeletonPoseOutput;
    EXPECT_TRUE(Near3(out->m_X.Get()[0].t, a.memory->m_AvatarX.t));
    // The armature nodes keep the avatar's pose.
    EXPECT_TRUE(Near3(out->m_X.Get()[1].t, a.constant->m_AvatarSkeletonPose->m_X.Get()[1].t));
    // Node 2 is the human root, yet it does not take the root set above. That offset goes into the
    // hips below it instead.
    EXPECT_TRUE(Near3(out->m_X.Get()[2].t, a.constant->m_AvatarSkeletonPose->m_X.Get()[2].t));
    // The hips keep their place: their global transform through the
    // avatar's nodes is the one the human pose gave them from its root.
    std::vector<xform> g(avatarSkeleton->m_Count);
    g[0] = out->m_X.Get()[0];
    // One pass is enough because parents come before their children in the node order, so a
    // parent's global transform is ready when it is needed.
    for (uint32_t i = 1; i < avatarSkeleton->m_Count; ++i)
        g[i] = mul(g[size_t(avatarSkeleton->m_Node.Get()[i].parentIndex)], out->m_X.Get()[i]);
    // Avatar node 3 is human node 1, the hips. The wider tolerance leaves room for rounding
    // through the chain of products.
    EXPECT_TRUE(Near3(g[3].t, humanGlobal[1].t, 1e-4f));
    EXPECT_TRUE(NearQ(g[3].q, humanGlobal[1].q, 1e-4f));
    // Below the hips the nodes take the human pose's local transforms.
    for (uint32_t i = 2; i < humanSkeleton->m_Count; ++i)
        EXPECT_TRUE(Near3(out->m_X.Get()[i + 2].t, local->m_X.Get()[i].t)) << i;
}
} // namespace humanoid_root_motion_tests
