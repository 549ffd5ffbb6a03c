/*
 * Turns one frame's evaluated motion and human pose into an avatar transform, speed-limited foot
 * goals and a skeleton pose. The steps share the avatar memory, with the pivot, foot places and
 * avatar transform kept between frames, and the workspace, with the new transform and the human
 * skeleton poses. ComputeHumanoidRootMotion belongs before the foot pass, which measures the
 * avatar's step between the two transforms. SolveHumanGoals works on the first workspace pose and
 * stores the feet for the next foot pass. HumanPoseToSkeletonPose reads that same pose, so it
 * belongs after the solve.
 */
#include "Runtime/Animation/Kinova/HumanoidRootMotion.h"

#include "Runtime/Animation/Kinova/ClipTransforms.h"
#include "Runtime/Animation/Kinova/Human.h"
#include "Runtime/Animation/Kinova/HumanIK.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace kinova
{
namespace
{
// Null for an avatar that is not human. Most steps then return early, while ApplyRootMotionDelta
// carries on with the scale 1 of HumanoidScaleOf.
const HumanRig* HumanoidRigOf(const AvatarConstant& constant)
{
    return IsHumanAvatar(constant) ? constant.m_Human.Get() : nullptr;
}

float HumanoidScaleOf(const AvatarConstant& constant)
{
    const HumanRig* rig = HumanoidRigOf(constant);
    return rig != nullptr ? rig->m_RigScale : 1.0f;
}

// 1/s per component, 0 where the component is degenerate.
math::float4 HumanoidRecip(const math::float4& s)
{
    return math::float4(math::inv(s.x), math::inv(s.y), math::inv(s.z), 0.0f);
}

// A rotation as the vector of twice the half-angle arctangents.
math::float4 HumanoidAngleVector(const math::float4& q)
{
    // Near a half turn w approaches 0 and the ratios would divide by zero; the floor keeps them
    // finite. Away from there q and -q have equal ratios and so give the same vector.
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return math::float4(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f);
}

float HumanoidWrapAngle(float a)
{
    // For example 3.5 becomes 3.5 - 6.2832 = -2.7832, the same turn taken the short way round.
    a = std::remainder(a, 2.0f * math::kPi);
    return std::clamp(a, -math::kPi, math::kPi);
}

// The foot's own place of the previous frame in the frame after the step.
math::float4 HumanoidPreviousFoot(const math::float4& d, const math::float4& r, const math::xform& foot,
                                  const math::xform& footDelta)
{
    // The translation of the inverse foot step: -t turned by the conjugate of the step's rotation.
    const math::float4 inverseDeltaT = math::rotate(math::conj(footDelta.q), -math::float4(footDelta.t));
    // The step back is in the foot's own frame, hence the turn by r and foot.q together. Scale and
    // reciprocal cancel to 1, except on a degenerate axis, where the step drops out.
    return d + math::rotate(r, foot.t) +
           math::rotate(math::qmul(r, foot.q), foot.s * inverseDeltaT * HumanoidRecip(foot.s));
}

void HumanoidClearWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = math::float4();
}
} // namespace

void ComputeHumanoidRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                               AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (HumanoidRigOf(constant) == nullptr || output.m_MotionOutput == nullptr)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    const float dt = motion.m_DeltaTime;
    math::float4 d = motion.m_Velocity * dt;
    d.w = 0.0f;
    const math::float4 r = RotationDeltaFromAngularVelocity(motion);
    // Foot speeds from the motion's own deltas. A zero delta time counts as standing still, which
    // puts the pivot midway below.
    const float left = dt != 0.0f ? math::length(motion.m_LeftFootDeltaX.t) / dt : 0.0f;
    const float right = dt != 0.0f ? math::length(motion.m_RightFootDeltaX.t) / dt : 0.0f;
    const float horizontal = motion.m_HorizontalFactor;
    if (!memory.m_FirstEval)
    {
        const math::float4 l = HumanoidPreviousFoot(d, r, motion.m_LeftFootX, motion.m_LeftFootDeltaX);
        const math::float4 rr = HumanoidPreviousFoot(d, r, motion.m_RightFootX, motion.m_RightFootDeltaX);
        // How far the pivot slid: its place kept from the last frame minus where the same point
        // between the feet has gone. This needs the old m_PivotWeight, so it must come before the
        // update below.
        const math::float4 c = memory.m_Pivot - (l + (rr - l) * memory.m_PivotWeight);
        const float k = input.m_FeetPivotActive * horizontal;
        // Height is left out, so the correction slides the avatar in x and z alone. A factor of 0
        // in k turns it off.
        d = d + math::rotate(r, math::float4(k * c.x, 0.0f, k * c.z, 0.0f));
        // The corrected step goes back as a velocity, so that ApplyRootMotionDelta, given the same
        // motion, makes the same move. The scales are not in d yet.
        motion.m_Velocity = dt != 0.0f ? d * (1.0f / dt) : math::float4();
    }
    if (left + right > 0.0f)
    {
        // Weight 0 is the left foot and 1 the right, so the pivot leans to the slower foot. Speeds
        // 3 and 1 give 0.75 at horizontal factor 1, 0.625 at 0.5 and the midpoint at 0.
        const float w = std::clamp(left / (left + right), 0.0f, 1.0f);
        memory.m_PivotWeight = 0.5f + (w - 0.5f) * horizontal;
    }
    else
        memory.m_PivotWeight = 0.5f;
    memory.m_Pivot = motion.m_LeftFootX.t +
                     (math::float4(motion.m_RightFootX.t) - motion.m_LeftFootX.t) * memory.m_PivotWeight;
    memory.m_Pivot.w = 0.0f;

    const float s = HumanoidScaleOf(constant);
    const math::xform& x = memory.m_AvatarX;
    // The step is in human units, so it takes the rig's and the avatar's scale. The result goes to
    // the workspace and the memory keeps the old transform, since LimitFootGoal reads the step as
    // their difference.
    workspace.m_AvatarX.t = x.t + math::rotate(x.q, d * s * x.s);
    workspace.m_AvatarX.t.w = 0.0f;
    workspace.m_AvatarX.q = math::qmul(x.q, r);
    workspace.m_AvatarX.s = x.s;
}

void ApplyRootMotionDelta(const AvatarConstant& constant, const MotionOutput& motion, math::xform& x)
{
    math::float4 v = motion.m_Velocity * motion.m_DeltaTime * HumanoidScaleOf(constant) * x.s;
    v.w = 0.0f;
    // The velocity belongs to the rotation before the turn, so the translation must come first.
    x.t = x.t + math::rotate(x.q, v);
    x.q = math::qmul(x.q, RotationDeltaFromAngularVelocity(motion));
}

void RetargetHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                       AvatarMemory& memory, AvatarWorkspace& workspace, bool fullPose)
{
    const HumanRig* rig = HumanoidRigOf(constant);
    if (rig == nullptr || output.m_HumanPoseBaseOutput == nullptr || output.m_HumanPoseOutput == nullptr ||
        workspace.m_HumanSkeletonPoses[0] == nullptr || workspace.m_HumanSkeletonPoses[1] == nullptr)
        return;
    HumanPose& base = *output.m_HumanPoseBaseOutput;
    HumanPose& pose = *output.m_HumanPoseOutput;
    if (fullPose)
    {
        // The evaluated root, goals and muscles become the base, where a later call without
        // fullPose takes its root and goals from.
        HumanPoseCopy(base, pose, 0);
        HumanPoseToSkeletonPose(rig, base, nullptr, memory.m_AvatarX, pose, workspace.m_HumanSkeletonPoses[0],
                                workspace.m_HumanSkeletonPoses[1]);
    }
    else
    {
        // The muscles of the evaluated pose on the base pose's root and goals.
        HumanPose muscles;
        // A copy is used because the call below also takes pose itself as another argument.
        HumanPoseReset(muscles);
        HumanPoseCopy(muscles, pose, 0);
        HumanPoseToSkeletonPose(rig, base, &muscles, memory.m_AvatarX, pose, workspace.m_HumanSkeletonPoses[0],
                                workspace.m_HumanSkeletonPoses[1]);
    }
    // This must precede the foot pass: LimitFootGoal sets the foot weights to 1, and clearing
    // afterwards would lose them.
    HumanoidClearWeights(pose);
    if (input.m_RunFootPass)
    {
        LimitFootGoal(true, constant, input, memory, workspace, output);
        LimitFootGoal(false, constant, input, memory, workspace, output);
    }
}

void LimitFootGoal(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                   const AvatarWorkspace& workspace, AvatarOutput& output)
{
    const HumanRig* rig = HumanoidRigOf(constant);
    if (rig == nullptr || output.m_HumanPoseOutput == nullptr)
        return;
    HumanGoal& goal = output.m_HumanPoseOutput->m_GoalArray[left ? kLeftFootGoal : kRightFootGoal];
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    const float dt = input.m_DeltaTime;
    // A paused frame (dt 0) gives no speed to limit by: the goal stays.
    if (input.m_StabilizeFeet && !memory.m_FirstEval && dt > 0.0f && output.m_MotionOutput != nullptr)
    {
        const MotionOutput& motion = *output.m_MotionOutput;
        const float speedT = left ? motion.m_LeftFootSpeedT : motion.m_RightFootSpeedT;
        const float speedR = left ? motion.m_LeftFootSpeedR : motion.m_RightFootSpeedR;
        // A reference into the memory: the goal is measured from this place, and the limited move
        // is written back to it below.
        math::xform& foot = left ? memory.m_LeftFootX : memory.m_RightFootX;
        const math::float4 inverseFoot = math::conj(foot.q);
        math::float4 p = math::rotate(inverseFoot, goal.m_X.t - foot.t);
        p.w = 0.0f;
        const math::float4 z = math::qmul(inverseFoot, goal.m_X.q);

        const math::float4 inverseAvatar = math::conj(memory.m_AvatarX.q);
        // The avatar's own step, in its old frame. If the memory already held the new transform
        // this would be 0, and the foot's speed alone would set the limit.
        const math::float4 stepT = math::rotate(inverseAvatar, workspace.m_AvatarX.t - memory.m_AvatarX.t);
        const math::float4 a = HumanoidAngleVector(math::qmul(inverseAvatar, workspace.m_AvatarX.q));

        const float lengthP = math::length(p);
        if (lengthP > 0.0f)
        {
            float allowed = math::length(stepT) / dt + speedT;
            // Up to 0.1 the foot is held still, up to 1 the allowed speed stands, and above 1 it
            // doubles. With avatar speed 0.5 and foot speed 0.3, 0.8 is allowed; an offset of 0.04
            // in 0.02 s is speed 2, so it shrinks by 0.4 to 0.016.
            allowed = allowed > 0.1f ? (allowed > 1.0f ? 2.0f * allowed : allowed) : 0.0f;
            const float speed = lengthP / dt;
            p = p * (std::min(speed, allowed) / speed);
        }
        math::float4 turn = z;
        math::float4 b = HumanoidAngleVector(z);
        const float lengthB = math::length(b);
        if (lengthB > 0.0f)
        {
            float allowed = math::length(a) / dt + speedR;
            // The same three bands for turning, in radians per second.
            allowed = allowed > 0.17453292f ? (allowed > 1.7453293f ? 2.0f * allowed : allowed) : 0.0f;
            const float speed = lengthB / dt;
            b = b * (std::min(speed, allowed) / speed);
            // Half-angle tangents with w 1, normalised, undo HumanoidAngleVector. The clamp stays
            // short of π/2, where the tangent would blow up.
            const float hx = std::clamp(0.5f * HumanoidWrapAngle(b.x), -1.5707954f, 1.5707954f);
            const float hy = std::clamp(0.5f * HumanoidWrapAngle(b.y), -1.5707954f, 1.5707954f);
            const float hz = std::clamp(0.5f * HumanoidWrapAngle(b.z), -1.5707954f, 1.5707954f);
            turn = math::normalize(math::float4(std::tan(hx), std::tan(hy), std::tan(hz), 1.0f));
        }
        // p was measured in the foot's old rotation, so the foot moves before it turns.
        foot.t = foot.t + math::rotate(foot.q, p * foot.s);
        foot.t.w = 0.0f;
        foot.q = math::qmul(foot.q, turn);
        goal.m_X = foot;
    }
    // The left foot shifts along -z and the right along +z of the goal's rotation; dropping y from
    // the shift keeps the foot's height.
    const float spacing = rig->m_RigScale * rig->m_FeetSpacing * (left ? -1.0f : 1.0f);
    math::float4 h = math::rotate(goal.m_X.q, math::float4(0.0f, 0.0f, spacing, 0.0f));
    h.y = 0.0f;
    h.w = 0.0f;
    goal.m_X.t = goal.m_X.t + memory.m_AvatarX.s * h;
    goal.m_X.t.w = 0.0f;
}

void SolveHumanGoals(const AvatarConstant& constant, AvatarOutput& output, AvatarMemory& memory,
                     AvatarWorkspace& workspace, bool recomputeHints)
{
    const HumanRig* rig = HumanoidRigOf(constant);
    SkeletonPose** poses = workspace.m_HumanSkeletonPoses;
    if (rig == nullptr || output.m_HumanPoseOutput == nullptr || poses[0] == nullptr || poses[1] == nullptr ||
        poses[2] == nullptr)
        return;
    HumanPose& pose = *output.m_HumanPoseOutput;
    const math::float4& look = pose.m_LookAtWeight;
    bool ikNeeded = look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        ikNeeded = ikNeeded || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    // The root is set before the conversion below, so that the global pose used for hints and IK
    // lies under the pose's own root.
    poses[0]->m_X.Get()[0] = pose.m_RootX;
    if (ikNeeded || recomputeHints)
    {
        const Skeleton* skeleton = rig->m_RigSkeleton.Get();
        PoseLocalToGlobal(skeleton, poses[0], poses[1]);
        // Hints come from the global pose before the solve, so that IK already finds them in the
        // goals.
        if (recomputeHints)
            for (int32_t g = 0; g < int32_t(HumanPose::kGoalCount); ++g)
                pose.m_GoalArray[g].m_HintT = HumanGoalHint(rig, poses[1], g);
        if (ikNeeded)
            SolveHumanIK(rig, pose, poses[0], poses[1], poses[2]);
    }
    // The feet are kept even when no IK ran, because the next foot limit starts from them. The
    // weights are cleared last, so they serve one solve and must be set again.
    memory.m_LeftFootX = pose.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[kRightFootGoal].m_X;
    HumanoidClearWeights(pose);
}

void HumanPoseToSkeletonPose(const AvatarConstant& constant, AvatarOutput& output, const AvatarMemory& memory,
                             AvatarWorkspace& workspace)
{
    const HumanRig* rig = HumanoidRigOf(constant);
    SkeletonPose** poses = workspace.m_HumanSkeletonPoses;
    SkeletonPose* out = output.m_SkeletonPoseOutput;
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    if (rig == nullptr || out == nullptr || avatarSkeleton == nullptr || constant.m_AvatarSkeletonPose.Get() == nullptr ||
        poses[0] == nullptr || poses[1] == nullptr || poses[2] == nullptr || constant.m_HumanSkeletonIndices.size() == 0)
        return;
    const Skeleton* humanSkeleton = rig->m_RigSkeleton.Get();
    const int32_t* indices = constant.m_HumanSkeletonIndices.begin();
    const int32_t d = indices[0];
    // Human node 0 maps to avatar node d, and human node 1 is used below, so both must exist.
    if (d < 0 || uint32_t(d) >= out->m_Count || humanSkeleton->m_Count < 2)
        return;
    // Spreading the twist on a copy leaves the solved pose in poses[0] as it was.
    PoseCopy(poses[0], poses[1]);
    DistributeLimbTwist(rig, poses[1], poses[2]);
    // Nodes that no human node maps to keep the transforms of the avatar's own pose.
    PoseCopy(constant.m_AvatarSkeletonPose.Get(), out);
    out->m_X.Get()[0] = memory.m_AvatarX;

    math::xform* human = poses[1]->m_X.Get();
    // Human node 1 has to keep its global place while its parent, node 0, is replaced by avatar
    // node d. Both are made global, node 0 takes d's global transform, and node 1 is made local
    // again under it. The copy must come before the avatar chain goes back to local in place.
    PoseLocalToGlobalChain(humanSkeleton, poses[1], poses[1], 1, 1);
    PoseLocalToGlobalChain(avatarSkeleton, out, out, d, 0);
    human[0] = out->m_X.Get()[d];
    PoseGlobalToLocalChain(avatarSkeleton, out, out, d, 0);
    PoseGlobalToLocalChain(humanSkeleton, poses[1], poses[1], 1, 1);
    // Node 0 now takes d's local transform, so the loop below writes d back unchanged.
    human[0] = out->m_X.Get()[d];

    const uint32_t count = std::min<uint32_t>(humanSkeleton->m_Count, uint32_t(constant.m_HumanSkeletonIndices.size()));
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t node = indices[i];
        // A human node with a negative index has no avatar node and is skipped.
        if (node >= 0 && uint32_t(node) < out->m_Count)
            out->m_X.Get()[node] = human[i];
    }
}
} // namespace kinova
