#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/ValueArray.h"

#include <cstdint>

// What one node of an animation evaluation produces besides its values: the
// root motion of the step and, for humanoid avatars, the human poses. Mixers
// and layers combine the motion records with the operations below; they run
// inside animation jobs, keep nothing and allocate nothing.
namespace kinova
{
struct alignas(16) MotionOutput
{
    // Real seconds of the step; negative when the time runs backwards.
    float m_DeltaTime = 0.0f;
    math::float4 m_Velocity;
    math::float4 m_AngularVelocity;
    // The root at the current time, relative to the motion at unit scale.
    math::xform m_RootX;
    math::xform m_MotionX;
    math::xform m_MotionStartX;
    math::xform m_MotionStopX;
    // Humanoid only: the foot goals in motion space and their movement.
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    math::xform m_LeftFootDeltaX;
    math::xform m_RightFootDeltaX;
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedR = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedR = 0.0f;
    float m_GravityWeight = 0.0f;
    float m_HorizontalFactor = 0.0f;
    math::xform m_RootDeltaX;
};

// Delta time 0, velocities 0, every transform the identity, the foot speeds,
// gravity weight and horizontal factor 0.
void InitMotionOutput(MotionOutput& motion);
// InitMotionOutput but for root X, motion X, the gravity weight and the
// horizontal factor.
void ResetMotionOutputForClip(MotionOutput& motion);
// Ready for AddWeightedMotionOutput: positions, rotations (all four
// components) and velocities 0, scales (1, 1, 1, 1), foot speeds, gravity
// weight and horizontal factor 0; the delta time stays.
void InitMotionAccumulator(MotionOutput& motion);

// The four operations below touch only the groups the flags and mask open:
// nothing without either flag; the root group (velocities, gravity weight,
// root, motion, motion start and stop, root delta) with the root-motion flag
// or mask bit 0; with the human flag also each foot's group by bits 56 and
// 57 and the horizontal factor. None of them touches the delta time.
void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                      const HumanPoseMask& mask);
// += w × source, rotations on the accumulator's hemisphere, scales left,
// foot speeds by maximum.
void AddWeightedMotionOutput(MotionOutput& accumulator, const MotionOutput& source, bool rootMotion, bool human,
                             const HumanPoseMask& mask, float w);
// Completes a weighted sum of total weight s: the gravity weight and
// horizontal factor divided by s (when s > 0), every rotation given the
// missing weight as identity and normalised; positions stay summed.
void FinishWeightedMotionOutput(MotionOutput& accumulator, bool rootMotion, bool human, const HumanPoseMask& mask,
                                float s);
// The destination moved towards the source by w; w ≥ 1 (or not a number)
// copies. Foot speeds take the maximum of the two.
void LerpMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                      const HumanPoseMask& mask, float w);

// Bits of AnimationEvaluationOutput::m_CurveFlags are the caller's.
struct AnimationEvaluationOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    // With root motion or a human pose.
    MotionOutput* m_Motion = nullptr;
    uint32_t m_CurveFlags = 0;
    // Humanoid only; the second is the pose before inverse kinematics and
    // only kept when asked for.
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_SecondHumanPose = nullptr;
    uint32_t m_HumanPoseWritten = 0;
};

// Values and mask shaped by the constant, a fresh motion record with the
// root-motion or the human flag, fresh human poses with the human flag (one
// with singleHumanPose); null, nothing kept, when the allocator refuses.
AnimationEvaluationOutput* CreateAnimationEvaluationOutput(const ValueArrayConstant* constant, bool rootMotion,
                                                           bool human, bool singleHumanPose,
                                                           memory::Allocator& allocator);
void DestroyAnimationEvaluationOutput(AnimationEvaluationOutput* output, memory::Allocator& allocator);

// Values, mask, motion (CopyNodeMotion) and, with the human flag, the human
// poses under the mask.
void CopyAnimationEvaluationOutput(const AnimationEvaluationOutput& from, AnimationEvaluationOutput& to,
                                   bool rootMotion, bool human, const HumanPoseMask& mask);
// CopyMotionOutput between the two records, when both have one.
void CopyNodeMotion(const AnimationEvaluationOutput& from, AnimationEvaluationOutput& to, bool rootMotion, bool human,
                    const HumanPoseMask& mask);
// The human pose, and the second one where both have it, by
// HumanPoseMaskedCopy.
void CopyNodeHumanPoses(const AnimationEvaluationOutput& from, AnimationEvaluationOutput& to,
                        const HumanPoseMask& mask);
// The motion re-initialised (when there is one) and the curve flags cleared.
void ResetNodeMotion(AnimationEvaluationOutput& output);
// Both human poses reset (HumanPoseReset) and the written flag cleared.
void ResetNodeHumanPoses(AnimationEvaluationOutput& output);
} // namespace kinova
