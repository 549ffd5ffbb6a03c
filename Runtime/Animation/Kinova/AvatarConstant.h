#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/BlobArray.h"
#include "Runtime/Animation/Kinova/Human.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/Memory.h"
#include "Runtime/Animation/Kinova/MotionOutput.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

// What an animator animates: the avatar's skeleton and poses, optionally a
// humanoid rig and a root-motion node, and the four per-animator records
// built from it. The constant references the caller's skeleton, poses and
// rig; it owns only the index maps it builds between them.
namespace kinova
{
struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    // Filled by the asset side; a run-time avatar leaves it empty.
    BlobArray<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<HumanRig> m_Human;
    // Per human skeleton node, the avatar node of the same identifier, or -1.
    BlobArray<int32_t> m_HumanSkeletonIndices;
    // Per avatar node, the human node mapped onto it, or -1.
    BlobArray<int32_t> m_HumanSkeletonReverseIndices;
    int32_t m_RootMotionNodeIndex = -1;
    math::xform m_RootMotionNodeX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    // Per root-motion skeleton node, the avatar node of the same identifier.
    BlobArray<int32_t> m_RootMotionSkeletonIndices;
};

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    // -1 for no target match.
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    // Scales the pivot correction of humanoid root motion.
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    // The animation pass produced the humanoid pose.
    bool m_HumanPoseProduced = false;
    // Root-motion velocities are already rates.
    bool m_VelocitiesAreRates = false;
    // Written by the animator every frame before use.
    bool m_RunFootPass = false;
};

struct AvatarWorkspace
{
    // Sized for the human skeleton; null for a generic avatar.
    SkeletonPose* m_HumanSkeletonPoses[3] = {};
    math::xform m_AvatarX;
    // Recompute the goal hints from the skeleton.
    bool m_IKOnFeetHints = false;
    // Run the goal and IK pass.
    bool m_IKPassRequested = false;
    // The animator's pose write-back is pending.
    bool m_WriteBackPending = false;
};

struct AvatarOutput
{
    ValueArray* m_DynamicValuesOutput = nullptr;
    ValueArrayMask* m_DynamicValuesMask = nullptr;
    SkeletonPose* m_SkeletonPoseOutput = nullptr;
    // One matrix per avatar node, the identity at creation.
    SkeletonMatrixPose* m_SkeletonMatrixOutput = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPoseBaseOutput = nullptr;
    HumanPose* m_HumanPoseOutput = nullptr;
};

// Creation returns null, nothing left allocated, when the allocator
// refuses; destruction ignores null.
AvatarConstant* CreateAvatarConstant(const Skeleton* skeleton, const SkeletonPose* skeletonPose,
                                     const SkeletonPose* defaultPose, const HumanRig* human,
                                     const Skeleton* rootMotionSkeleton, int32_t rootMotionNodeIndex,
                                     const math::xform& rootMotionNodeX, memory::Allocator& allocator);
// Frees the index maps and the record; the skeletons, poses and rig are the
// caller's.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);
// A rig whose skeleton has nodes.
bool IsHumanAvatar(const AvatarConstant& constant);

AvatarInput* CreateAvatarInput(memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* CreateAvatarMemory(memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
// With the hierarchy flag the skeleton pose is made for a humanoid only and
// no matrices at all.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy,
                                 memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);
bool CreateAvatarOutputValues(AvatarOutput& output, bool withMotion, const ValueArrayConstant* valueConstant,
                              memory::Allocator& allocator);
void DestroyAvatarOutputValues(AvatarOutput& output, memory::Allocator& allocator);

// The flag stays set until a frame with time passing has run.
void ClearAvatarFirstEval(AvatarMemory& memory, float deltaTime);

// In class "AvatarConstant", "m_AvatarSkeleton" and "m_AvatarSkeletonPose"
// may be stored as "m_Skeleton" and "m_SkeletonPose".
void RegisterAvatarConstantRenames();
} // namespace kinova
