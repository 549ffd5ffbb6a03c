#pragma once

#include "Runtime/Animation/Kinova/HumanNames.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

// An avatar's humanoid rig and the step from a muscle-space HumanPose to a
// pose of the rig's skeleton: muscles to joint rotations, the body transform
// (centre of mass and orientation) of a skeleton pose, default IK hints and
// goal offsets, and the translation offsets. The operations read the rig
// without presence tests of the bones every humanoid has: a rig reaches them
// only after IsHumanRigComplete accepted it. They keep no state and
// allocate nothing, so evaluation jobs may run them on any thread.
namespace kinova
{
// One hand's finger nodes.
struct HandRig
{
    static constexpr int32_t kPhalangeCount = human::kFingerCount * human::kPhalangeCount;
    // The node of phalange j of finger f at 3·f + j; -1 when absent.
    int32_t m_PhalangeNodeIndex[kPhalangeCount];

    HandRig()
    {
        for (int32_t& node : m_PhalangeNodeIndex)
            node = -1;
    }
};

// The avatar's humanoid description, a position-independent record built
// with the avatar's constant data; the evaluation only reads it.
struct HumanRig
{
    // Only its rotation is read: the body rotation is measured against it.
    math::xform m_RigRootX;
    OffsetPtr<Skeleton> m_RigSkeleton;
    // The skeleton's default local transforms.
    OffsetPtr<SkeletonPose> m_RigDefaultPose;
    OffsetPtr<HandRig> m_LeftHandRig;
    OffsetPtr<HandRig> m_RightHandRig;
    // The skeleton node of each human bone; -1 when the rig lacks it.
    int32_t m_BoneNodeIndex[human::kBoneCount];
    // Each bone's share of the body's mass.
    float m_BoneMass[human::kBoneCount] = {};
    // The unit of a HumanPose's root and goal translations and offsets.
    float m_RigScale = 1.0f;
    // The sideways offset of each foot goal from its foot, in rig units.
    float m_FeetSpacing = 0.0f;
    float m_UpperArmTwist = 0.0f;
    float m_LowerArmTwist = 0.0f;
    float m_UpperLegTwist = 0.0f;
    float m_LowerLegTwist = 0.0f;
    float m_ArmStretchLimit = 0.0f;
    float m_LegStretchLimit = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    // Non-zero when the translation offsets apply.
    uint8_t m_HasTranslationDoF = 0;

    HumanRig()
    {
        for (int32_t& node : m_BoneNodeIndex)
            node = -1;
    }
};

// Whether the humanoid passes can run on the rig without reading outside
// its records: a skeleton whose parents come first (node 0 the only root)
// and whose axes exist, a default pose for every node, every bone and
// phalange node inside the skeleton; the hips, spine, head and the twelve
// limb bones present, the limb bones with a parent and joint axes, the head
// and the eyes the rig has with joint axes; each translation row the rig
// applies with a reference bone that has a parent and axes; a positive
// mass. With an avatar name, a failing rig reports one error naming the
// avatar and the first fault. The avatar set-up asks once; a rig that fails
// gets no humanoid evaluation.
bool IsHumanRigComplete(const HumanRig* rig, const char* avatarName = nullptr);

// Moves the muscles of bones the rig lacks (neck, upper chest, chest,
// shoulders) onto their neighbours.
void HumanFoldMissingMuscles(const HumanRig* rig, HumanPose& pose);
// The local rotation of the bone's node from its muscles; nothing for a
// bone without a node.
void HumanBoneToSkeleton(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local, int32_t bone);
// Bones 1 to 24, then the hands the rig has.
void HumanMusclesToSkeleton(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local);
// The 15 phalanges of one hand that have nodes.
void HumanHandToSkeleton(const HandRig* handRig, const Skeleton* skeleton, const HandPose& hand, SkeletonPose* local);

// The position that stands for a present bone's mass in the global pose.
math::float4 HumanBoneCenter(const HumanRig* rig, const SkeletonPose* global, int32_t bone);
// The body's orientation from the legs and arms, relative to the rig root.
math::float4 HumanBodyRotation(const HumanRig* rig, const SkeletonPose* global);
// The mass-weighted centre of the present bones and the body rotation.
math::xform HumanComputeBodyX(const HumanRig* rig, const SkeletonPose* global);
// The default hint of goal 0 to 3: the elbow for a hand, for a foot the
// knee moved back along the foot's joint frame.
math::float4 HumanGoalHint(const HumanRig* rig, const SkeletonPose* global, int32_t goal);
// The fixed rotation target matching composes with goal 0 to 3.
math::float4 HumanGoalRotationOffset(int32_t goal);

// Fills the output pose (root and goals in root space, the muscles and
// values of the pose, or of the second pose when one is given) and the
// local pose of every node; the global pose is a working area that callers
// recompute from the local pose. The root, the goals' placement and the hips
// come from the first pose; the poses hold one element per skeleton node.
// The output may be the first pose, not the second.
void HumanPoseToSkeletonPose(const HumanRig* rig, const HumanPose& pose, const HumanPose* secondPose,
                             const math::xform& rootSpace, HumanPose& output, SkeletonPose* local,
                             SkeletonPose* global);
// Moves the spine, chest, upper chest, neck, upper legs and shoulders by the
// pose's translation offsets, each in its reference bone's joint frame; the
// global pose serves as scratch.
void ApplyTranslationDoF(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local, SkeletonPose* global);
} // namespace kinova
