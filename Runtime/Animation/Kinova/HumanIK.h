#pragma once

#include "Runtime/Animation/Kinova/Human.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/Skeleton.h"

#include <cstdint>

// The humanoid IK pass and the limb twist distribution of an avatar
// evaluation. After HumanPoseToSkeletonPose and a PoseLocalToGlobal, the IK
// pass turns the spine, neck, head and eyes towards the look-at target, pulls
// the feet and hands to their goals (stretching, bending towards the hints)
// and turns them to their goal rotations; when the pose is written out, the
// twist distribution spreads each limb's twist over its joints by the rig's
// twist weights.
//
// The rig must have passed IsHumanRigComplete. Each step recomputes only the
// chains it needs and leaves the others as the steps before left them, so
// the global pose is not current afterwards: callers recompute it from the
// local pose. Weights come from scripts: each acts clamped to [0, 1], a
// weight that is not a number or infinite counts as 0, and a goal, hint or
// look-at target that is not finite skips its step. Nothing here keeps
// state, allocates or reports, so evaluation jobs may run it on any thread.
namespace kinova
{
// The turn about pivot, scaled towards the identity by weight->x, that
// brings the point that eye views along its axis (in frame) at the target's
// distance onto the target; positions and the axis use x, y and z. The
// identity when either of the directions from the pivot has no length.
math::float4 LookAtRotation(const math::float4* pivot, const math::float4* eye, const math::float4* frame,
                            const math::float4* viewAxis, const math::float4* target, const math::float4* weight);

// The look-at stage: limits the target to the angle the clamp weight allows
// from the head's view, then turns the spine bones, the neck, the head and
// the eyes towards it by their weights. The global pose must be current on
// entry.
void SolveLookAt(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local, SkeletonPose* global);

// The whole IK pass: the look-at stage, then per goal (left foot, right
// foot, left hand, right hand) its position and hint, then per goal its
// rotation. The global pose must be current on entry; the scratch pose has
// one element per node like the others.
void SolveHumanIK(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local, SkeletonPose* global,
                  SkeletonPose* scratch);

// Gives goal 0 to 3's end bone the global rotation *rotation, given the
// current global rotation of its parent, and moves the twist this puts into
// it onto the middle bone.
void ApplyGoalRotation(const HumanRig* rig, const math::float4* rotation, int32_t goal, SkeletonPose* local,
                       SkeletonPose* global, SkeletonPose* scratch);

// Moves the end bone's twist onto the middle bone over up to iterations
// passes while the end keeps its rotation relative to the middle's parent;
// stops once the twist is below tolerance degrees, or from the third pass on
// when it grew. Bones are human bone indices; only rotations of the local
// pose change.
void TransferTwistToMiddle(const HumanRig* rig, SkeletonPose* local, SkeletonPose* scratch, int32_t middleBone,
                           int32_t endBone, int32_t iterations, float tolerance);

// The four limbs' twist spread by the rig's twist weights: each forearm and
// lower leg, then its upper arm or upper leg, keeps its weight's share of its
// twist and hands the rest on to its child. Only rotations change.
void DistributeLimbTwist(const HumanRig* rig, SkeletonPose* local, SkeletonPose* scratch);

// Scales the joint bone's twist by weight->x, keeping its bone direction,
// and turns the child bone so that it keeps its rotation relative to the
// joint's parent.
void ScaleJointTwist(const HumanRig* rig, SkeletonPose* local, SkeletonPose* scratch, int32_t jointBone,
                     int32_t childBone, const math::float4* weight);
} // namespace kinova
