#pragma once

#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/Skeleton.h"

#include <cstdint>

// Joint frames and limits of a humanoid skeleton: conversions between a
// node's local rotation and its limit-normalised axis values (roughly -1 to
// 1 between the limits), and the limb solvers of the humanoid IK pass. Like
// the pose operations they trust their records and keep no state.
namespace kinova
{
enum AxesType : uint32_t
{
    // Three half-tangent components, each an angle of its own.
    kAxesHalfTangent = 0,
    // swing ⊗ twist: a twist about x, then a swing in y and z.
    kAxesTwistFirst = 1,
    // twist ⊗ swing: a swing in y and z, then a twist about x.
    kAxesSwingFirst = 2,
    // Euler angles, Rz(z) ⊗ Ry(y) ⊗ Rx(x).
    kAxesEuler = 3
};

// The frame and limits of one joint; a joint's rotation in its own frame is
// conj(m_PreRotation) ⊗ q ⊗ m_PostRotation for the node's local rotation q.
struct JointAxes
{
    // The frame on the parent side.
    math::float4 m_PreRotation{0.0f, 0.0f, 0.0f, 1.0f};
    // The frame on the child side; its x axis is the bone (twist) axis.
    math::float4 m_PostRotation{0.0f, 0.0f, 0.0f, 1.0f};
    // Only the signs count: the directions of x, y and z.
    math::float4 m_Sign{1.0f, 1.0f, 1.0f, 1.0f};
    // Limits in radians for x, y and z: normally negative and positive.
    math::float4 m_LimitMin;
    math::float4 m_LimitMax;
    float m_Length = 0.0f;
    // An AxesType; values outside it act as kAxesHalfTangent.
    uint32_t m_Type = kAxesHalfTangent;
};

// The axis values (x, y, z; w carries nothing) of the node's local rotation;
// a node without axes gives (x/w, y/w, z/w, 1) of it.
math::float4 RotationToAxes(const Skeleton* skeleton, const SkeletonPose* local, int32_t node);
// Sets the node's local rotation from axis values (t and s unchanged).
void AxesToRotation(const Skeleton* skeleton, SkeletonPose* local, const math::float4* values, int32_t node);

// Turns *rotation so that its bone axis matches the one of *reference and
// returns it; a node without axes returns the fallback and leaves *rotation.
math::float4 AlignJointAxis(const Skeleton* skeleton, const math::float4* reference, math::float4* rotation,
                            int32_t node, math::float4 fallback);

// Lengthens the middle and end bones (local translations) when the goal
// lies beyond 1 - stretch of the chain length, up to 1 + stretch from
// 1 + stretch on. stretch holds one value in all four components.
void StretchLimb(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const math::float4* goal,
                 const math::float4* stretch, SkeletonPose* local, SkeletonPose* global);

// Bends the middle joint and turns the top joint so that the end reaches the
// goal, blended by weight. The global transforms of the top node and its
// parent must be current; the chain's global transforms are left at
// intermediate values (callers recompute them from the local pose).
void SolveTwoBoneLimb(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const math::float4* goal,
                      SkeletonPose* local, SkeletonPose* global, float weight);

// Turns the top joint about the top-to-end axis so that the middle joint
// moves towards the hint; nothing while the middle joint lies within
// threshold × chain length of the axis, the full weight beyond twice that.
// Only the top node changes: its global rotation, and its local transform
// recomputed from it; the middle and end keep their global transforms.
void RotateLimbToHint(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const math::float4* hint,
                      SkeletonPose* local, SkeletonPose* global, float weight, float threshold);
} // namespace kinova
