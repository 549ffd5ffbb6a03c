#pragma once

#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/MotionOutput.h"

#include <cstdint>

// Transforms and human poses read from a clip's muscle curves, and the rates
// of transform deltas: straight-line single-precision code that allocates
// nothing, run inside animation jobs.
namespace kinova
{
// The first slot of each transform among the 161 muscle curves: position
// x, y, z, then rotation x, y, z, w.
enum ClipTransformSlot : int32_t
{
    kMotionTransformSlot = 0,
    kRootTransformSlot = 7,
    kLeftFootTransformSlot = 14,
    kRightFootTransformSlot = 21,
    kLeftHandTransformSlot = 28,
    kRightHandTransformSlot = 35,
};

// What the clip node asks of one evaluation.
struct ClipMotionInput
{
    // In clip lengths: whole numbers count cycles; may be negative.
    float time = 0.0f;
    float previousTime = 0.0f;
    // Its sign reverses the clip, its magnitude converts to real time.
    float speed = 1.0f;
    bool mirror = false;
    // Added to the clip's own cycle offset.
    float cycleOffset = 0.0f;
    // A looping clip's current motion includes every completed cycle.
    bool inputsFlagged = false;
    // Motion, start and stop are reported relative to the motion start.
    bool removeStartOffset = false;
};

// Seven slots from base: each the sampled value the index array names, 0
// where it names none (1 for the rotation's w); the rotation normalised and
// the scale 1. The values hold one float per clip curve.
math::xform ReadClipTransform(const ClipMuscleConstant& constant, const float* values, int32_t base);
// The same from the start or stop of each value's delta: the transform at
// the clip's first or last frame.
math::xform ReadClipStartTransform(const ClipMuscleConstant& constant, int32_t base);
math::xform ReadClipStopTransform(const ClipMuscleConstant& constant, int32_t base);

// The root (scale 1), the four goals' positions and rotations (their scales
// kept), the muscles, both hands' values and the translation offsets from
// the muscle slots of sampled values; slots without a curve read 0.
void HumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
// The same at the clip's first frame.
void HumanPoseFromDeltaStart(const ClipMuscleConstant& constant, HumanPose& pose);
// The clip's reference pose: from its reference values when it has them,
// else from its first frame.
void HumanPoseFromReference(const ClipMuscleConstant& constant, HumanPose& pose);

// The humanoid pose of a clip state from sampled values: the loop-blend
// delta scaled by the normalised time added for a loop-blended clip,
// mirrored when the clip's and the input's mirror flags differ, then the
// root taken from the evaluated motion and every goal placed under it.
void SampleClipHumanPose(const ClipMuscleConstant& constant, const ClipMotionInput& input, const float* values,
                         const MotionOutput& motion, HumanPose& pose);

// Rates are the motion record's delta time, velocity and angular velocity.
math::float4 PositionDeltaFromVelocity(const MotionOutput& rates);
math::float4 RotationDeltaFromAngularVelocity(const MotionOutput& rates);
math::xform DeltaFromRates(const MotionOutput& rates);
// Angular velocity of a rotation delta over the delta time; 0 for a delta
// time or turn of 0.
void AngularVelocityFromRotationDelta(MotionOutput& rates, const math::float4& delta);
void RatesFromDelta(MotionOutput& rates, const math::xform& delta);

// x applied n times on the identity (its scale ignored); the identity for
// n ≤ 0.
math::xform RepeatTransform(const math::xform& x, int32_t n);
// x carried over k whole cycles of a motion from a (start) to b (stop),
// backwards when k and speed disagree in sign.
math::xform ApplyCycles(const math::xform& x, const math::xform& a, const math::xform& b, int32_t k, float speed);
// x moved by the offset (position not turned) and turned by the offset
// rotation, then given the reference's rotation, height or horizontal
// position where kept.
void ApplyRootOffset(math::xform& x, const math::float4& offsetPosition, const math::float4& offsetRotation,
                     const math::xform& reference, bool keepOrientation, bool keepHeight, bool keepHorizontal);

// Whole cycles as a count, toward zero; beyond what 32 bits hold the count
// stops at the largest float below 2^31 (not a number counts 0).
int32_t CycleCount(float cycles);
} // namespace kinova
