#pragma once

#include <cstdint>

class Animator;
class Transform;
struct ControllerBindings;

struct TransformAccess;

namespace kinova
{
struct SkeletonMatrixPose;
struct ValueArray;
namespace math
{
struct float4;
struct xform;
} // namespace math
} // namespace kinova

// An animator's global skeleton pose for the bone-matrix job.
struct AnimatorGlobalPose
{
    // One matrix per avatar node; null when the animator has none.
    const kinova::SkeletonMatrixPose* matrices = nullptr;
    // Built for the call when the write-back made none this frame; freed by
    // ReleaseGlobalPose.
    kinova::SkeletonMatrixPose* temporary = nullptr;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The animator of the instance ID while it exists (never loaded); a
// script callback may have destroyed it.
Animator* FindLiveAnimator(int32_t instanceID);

// Writes a value array into the generic transform bindings with running
// position, rotation and scale indices; transform skip is left alone.
// Values that are not finite are not written: the answer is false then.
bool WriteTransformValues(const ControllerBindings& bindings, const kinova::ValueArray& values, const Transform* skip);
// The float-like values, then the object references, into their bound
// properties; each run of changed values of one target ends with that
// target's after-load notification.
void WritePropertyValues(const ControllerBindings& bindings, const kinova::ValueArray& values);

// Inside the write-back job of the animator's hierarchy: the evaluated
// pose into the transforms. False when a value was not finite and skipped.
bool WriteBack(Animator& animator);
// Inside the state-machine job after the root-motion pass: the frame's
// world-space root motion from the motion record; the avatar transform
// advances by it.
void ComputeRootMotion(Animator& animator);
// Main thread, state-machine pass: "OnAnimatorMove" to scripts, else the
// built-in root motion ("OnAnimatorMoveBuiltin" to the rigid bodies, else
// the root transform moved); without root motion the root transform takes
// the clip's root values.
void ApplyRootMotion(Animator& animator);
// True when ApplyRootMotion would send no message and write nothing: no
// component takes "OnAnimatorMove" (a script's support bit counts: its answer
// is not asked), no state-machine behaviours, root motion not applied and no
// root values bound. Reads no script state: safe in a job.
bool ApplyRootMotionIsIdle(const Animator& animator);
// X (world space) into the element's local position and rotation; false
// when both stay exactly as stored.
bool WriteRootTransform(const TransformAccess& access, const kinova::math::xform& x);
// The root's position, rotation (unless skipped) and scale from the
// evaluated values; its subtree is marked changed for the dispatch.
void WriteRootValues(Animator& animator, Transform& root, bool skipPositionAndRotation);
// Main thread, evaluation pass: "OnAnimatorIK" with the layer index to
// scripts that set IK goals.
void SendAnimatorIK(Animator& animator, int32_t layer);
// Main thread, end of the evaluation pass. flushed: the animator's transform
// access when its evaluation job already cleared the subtree's pending
// changes (no change receivers there) and nothing has run since that could
// set them again or move the transform; the hierarchy is then only marked
// and queued for the dispatch.
void FinishFrame(Animator& animator, float deltaTime, const TransformAccess* flushed = nullptr);
// In the evaluation job that wrote the animator's transforms, alone in its
// hierarchy: the flush's work when no transform of the animator's subtree
// receives change messages (the pending changes only cleared). False when
// one does: the main thread's flush must send them.
bool ClearPendingChangesWithoutReceivers(const TransformAccess& access);
// The defaults back into the scene, before the bindings are rebuilt.
void WriteDefaultValues(Animator& animator);

// The write-back's node matrices when it produced them this frame, else a
// pose built from the avatar's default pose with the root at the animator's
// world transform (job-temporary memory).
AnimatorGlobalPose GetGlobalPose(Animator& animator, int32_t node);
void ReleaseGlobalPose(kinova::SkeletonMatrixPose* temporary);
