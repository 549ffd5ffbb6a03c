#pragma once

#include "Runtime/Animation/Kinova/AvatarConstant.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/MotionOutput.h"

// The humanoid steps of an animator's frame on its avatar records: the new
// avatar transform from the evaluated root motion with the feet's pivot
// correction, the retarget of the evaluated human pose, the foot goals kept
// where the motion puts them, the goal and IK pass and the human pose
// written into the avatar's skeleton pose. Every step but
// ApplyRootMotionDelta does nothing for an avatar without a human skeleton.
// Each runs inside one animator's job and writes only that animator's
// records.
namespace kinova
{
// The new avatar transform into the workspace's m_AvatarX, the pivot of the
// memory moved to the feet; the motion's velocity takes the pivot
// correction.
void ComputeHumanoidRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                               AvatarWorkspace& workspace, AvatarOutput& output);
// Moves the transform by the motion's velocity and angular velocity over its
// delta time (the velocity in human units for a humanoid).
void ApplyRootMotionDelta(const AvatarConstant& constant, const MotionOutput& motion, math::xform& x);
// The evaluated human pose (the output's second pose) retargeted through the
// avatar transform; its weights cleared; then the foot pass when the input
// asks for it.
void RetargetHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                       AvatarMemory& memory, AvatarWorkspace& workspace, bool fullPose);
// One foot goal of the output's second pose: full weights, limited to the
// speed the motion allows from the foot's last place, then spaced sideways.
void LimitFootGoal(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                   const AvatarWorkspace& workspace, AvatarOutput& output);
// The goal hints (with recomputeHints) and the IK on the workspace poses
// when any weight asks for it; the feet's places kept for the next frame.
void SolveHumanGoals(const AvatarConstant& constant, AvatarOutput& output, AvatarMemory& memory,
                     AvatarWorkspace& workspace, bool recomputeHints);
// The workspace's human skeleton pose, twist spread, into the output's
// avatar skeleton pose under the avatar transform.
void HumanPoseToSkeletonPose(const AvatarConstant& constant, AvatarOutput& output, const AvatarMemory& memory,
                             AvatarWorkspace& workspace);
} // namespace kinova
