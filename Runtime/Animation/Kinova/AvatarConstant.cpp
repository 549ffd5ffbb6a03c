/*
 * Builds and frees the records an animator works with: a constant that ties the avatar skeleton to
 * a human or root-motion skeleton, and the input, memory, workspace and output. The constant comes
 * first, because the workspace and the output are shaped by its skeletons and rig. Creators that
 * fail halfway hand the partial record to the matching destroyer, which depends on unfilled
 * pointers being null. The dynamic values and the motion are a second step on an existing output,
 * with a create and destroy pair of their own.
 */
#include "Runtime/Animation/Kinova/AvatarConstant.h"

#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <algorithm>
#include <new>

namespace kinova
{
namespace
{
// count entries of -1; false when the allocator refuses.
bool NewIndexArray(BlobArray<int32_t>& array, uint32_t count, memory::Allocator& allocator)
{
    // An empty map is a success with nothing allocated, so false means only that the allocator
    // refused.
    if (count == 0)
        return true;
    void* block = allocator.Allocate(sizeof(int32_t) * count, alignof(int32_t));
    if (block == nullptr)
        return false;
    int32_t* indices = static_cast<int32_t*>(block);
    // The -1 entries stand as they are when MapById has no target skeleton, and so read as no
    // match.
    std::fill_n(indices, count, -1);
    array.m_Count = count;
    array.m_Data.Set(indices);
    return true;
}

// Per node of the first skeleton, the node of the second with its identifier.
void MapById(BlobArray<int32_t>& array, const Skeleton& from, const Skeleton* to)
{
    // An empty array has no block to write to, and without a second skeleton the entries stay -1.
    if (to != nullptr && array.m_Count != 0)
        BuildSkeletonIndexMap(array.begin(), &from, to);
}
} // namespace

// The index maps depend on the kind of avatar: with a rig the two human maps are built, and only
// without one does a root-motion node other than -1 get the root-motion map. The skeletons, poses
// and rig are stored by pointer, so they must outlive the constant.
AvatarConstant* CreateAvatarConstant(const Skeleton* skeleton, const SkeletonPose* skeletonPose,
                                     const SkeletonPose* defaultPose, const HumanRig* human,
                                     const Skeleton* rootMotionSkeleton, int32_t rootMotionNodeIndex,
                                     const math::xform& rootMotionNodeX, memory::Allocator& allocator)
{
    AvatarConstant* constant = memory::NewRecord<AvatarConstant>(allocator, 16);
    if (constant == nullptr)
        return nullptr;
    constant->m_RootMotionNodeX = rootMotionNodeX;
    constant->m_RootMotionNodeIndex = rootMotionNodeIndex;
    // The fields point to non-const types, hence the casts; nothing here writes through them.
    constant->m_AvatarSkeleton.Set(const_cast<Skeleton*>(skeleton));
    constant->m_AvatarSkeletonPose.Set(const_cast<SkeletonPose*>(skeletonPose));
    constant->m_DefaultPose.Set(const_cast<SkeletonPose*>(defaultPose));
    constant->m_Human.Set(const_cast<HumanRig*>(human));
    constant->m_RootMotionSkeleton.Set(const_cast<Skeleton*>(rootMotionSkeleton));

    bool complete = true;
    const Skeleton* humanSkeleton = human != nullptr ? human->m_RigSkeleton.Get() : nullptr;
    if (human != nullptr)
    {
        // A missing skeleton counts as zero nodes: a rig without one still gets a reverse map,
        // with -1 for every avatar node.
        const uint32_t humanCount = humanSkeleton != nullptr ? humanSkeleton->m_Count : 0;
        const uint32_t avatarCount = skeleton != nullptr ? skeleton->m_Count : 0;
        complete = NewIndexArray(constant->m_HumanSkeletonIndices, humanCount, allocator) &&
                   NewIndexArray(constant->m_HumanSkeletonReverseIndices, avatarCount, allocator);
        if (complete && humanSkeleton != nullptr)
        {
            MapById(constant->m_HumanSkeletonIndices, *humanSkeleton, skeleton);
            // The reverse map is derived from the forward one, so MapById has to run first. If
            // human node 2 maps to avatar node 5, entry 5 of the reverse map becomes 2.
            if (skeleton != nullptr && avatarCount != 0)
                InvertSkeletonIndexMap(constant->m_HumanSkeletonReverseIndices.begin(),
                                       constant->m_HumanSkeletonIndices.begin(), humanSkeleton, skeleton);
        }
    }
    else if (rootMotionNodeIndex != -1 && rootMotionSkeleton != nullptr)
    {
        complete = NewIndexArray(constant->m_RootMotionSkeletonIndices, rootMotionSkeleton->m_Count, allocator);
        if (complete)
            MapById(constant->m_RootMotionSkeletonIndices, *rootMotionSkeleton, skeleton);
    }
    // One of the maps may exist already; the destroyer frees it together with the record.
    if (!complete)
    {
        DestroyAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    memory::Free(constant->m_HumanSkeletonIndices.begin(), allocator);
    memory::Free(constant->m_HumanSkeletonReverseIndices.begin(), allocator);
    memory::Free(constant->m_RootMotionSkeletonIndices.begin(), allocator);
    allocator.Deallocate(constant);
}

// The workspace poses and the skeleton pose output depend on this test, so a rig with a missing or
// empty skeleton gets what a generic avatar gets there.
bool IsHumanAvatar(const AvatarConstant& constant)
{
    const HumanRig* human = constant.m_Human.Get();
    const Skeleton* skeleton = human != nullptr ? human->m_RigSkeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->m_Count != 0;
}

AvatarInput* CreateAvatarInput(memory::Allocator& allocator)
{
    return memory::NewRecord<AvatarInput>(allocator);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    memory::Free(input, allocator);
}

AvatarMemory* CreateAvatarMemory(memory::Allocator& allocator)
{
    AvatarMemory* memory = memory::NewRecord<AvatarMemory>(allocator, 16);
    if (memory == nullptr)
        return nullptr;
    memory->m_PivotWeight = 0.5f;
    // Holds until ClearAvatarFirstEval sees a frame with a non-zero delta time.
    memory->m_FirstEval = true;
    memory->m_SkeletonPoseOutputReady = false;
    return memory;
}

void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    memory::Free(memory, allocator);
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = memory::NewRecord<AvatarWorkspace>(allocator, 16);
    // One return covers both a refused record, which is null, and a generic avatar, whose
    // workspace has no human poses. Past it the rig and its skeleton are known to exist.
    if (workspace == nullptr || !IsHumanAvatar(constant))
        return workspace;
    const Skeleton* skeleton = constant.m_Human.Get()->m_RigSkeleton.Get();
    // Taken by reference so that each pose lands in the workspace at once; if the second is
    // refused, the destroyer frees the first and skips the null rest.
    for (SkeletonPose*& pose : workspace->m_HumanSkeletonPoses)
    {
        pose = CreateSkeletonPose(skeleton, allocator);
        if (pose == nullptr)
        {
            DestroyAvatarWorkspace(workspace, allocator);
            return nullptr;
        }
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (SkeletonPose* pose : workspace->m_HumanSkeletonPoses)
        if (pose != nullptr)
            DestroySkeletonPose(pose, allocator);
    allocator.Deallocate(workspace);
}

// Without a hierarchy an avatar with nodes gets both pose and matrices; with one, a humanoid gets
// the pose alone and a generic avatar neither.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy,
                                 memory::Allocator& allocator)
{
    AvatarOutput* output = memory::NewRecord<AvatarOutput>(allocator, 8);
    if (output == nullptr)
        return nullptr;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const bool hasNodes = skeleton != nullptr && skeleton->m_Count != 0;
    const bool human = IsHumanAvatar(constant);
    bool complete = true;
    if (hasNodes && (!hasTransformHierarchy || human))
    {
        output->m_SkeletonPoseOutput = CreateSkeletonPose(skeleton, allocator);
        complete = output->m_SkeletonPoseOutput != nullptr;
    }
    if (complete && hasNodes && !hasTransformHierarchy)
    {
        output->m_SkeletonMatrixOutput = CreateSkeletonMatrixPose(skeleton, allocator);
        complete = output->m_SkeletonMatrixOutput != nullptr;
    }
    // The rig itself is tested here, not IsHumanAvatar, so a rig without nodes still gets both
    // human poses.
    if (complete && constant.m_Human.Get() != nullptr)
    {
        output->m_HumanPoseBaseOutput = memory::NewRecord<HumanPose>(allocator, 16);
        output->m_HumanPoseOutput = memory::NewRecord<HumanPose>(allocator, 16);
        // Both are requested before the check, so a single refusal leaves the other one for the
        // destroyer to free.
        complete = output->m_HumanPoseBaseOutput != nullptr && output->m_HumanPoseOutput != nullptr;
    }
    if (!complete)
    {
        DestroyAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

// Also frees what CreateAvatarOutputValues added, so an output can go without a prior
// DestroyAvatarOutputValues.
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_DynamicValuesOutput, allocator);
    DestroyValueArrayMask(output->m_DynamicValuesMask, allocator);
    if (output->m_SkeletonPoseOutput != nullptr)
        DestroySkeletonPose(output->m_SkeletonPoseOutput, allocator);
    if (output->m_SkeletonMatrixOutput != nullptr)
        DestroySkeletonMatrixPose(output->m_SkeletonMatrixOutput, allocator);
    memory::Free(output->m_MotionOutput, allocator);
    memory::Free(output->m_HumanPoseBaseOutput, allocator);
    memory::Free(output->m_HumanPoseOutput, allocator);
    allocator.Deallocate(output);
}

// Values from an earlier call must be destroyed first, since their pointers are overwritten. On
// failure the output itself survives with its three value pointers null.
bool CreateAvatarOutputValues(AvatarOutput& output, bool withMotion, const ValueArrayConstant* valueConstant,
                              memory::Allocator& allocator)
{
    if (withMotion)
    {
        output.m_MotionOutput = memory::NewRecord<MotionOutput>(allocator, 16);
        if (output.m_MotionOutput != nullptr)
            InitMotionOutput(*output.m_MotionOutput);
    }
    output.m_DynamicValuesOutput = CreateValueArray(valueConstant, allocator);
    output.m_DynamicValuesMask = CreateValueArrayMask(valueConstant, allocator);
    if ((withMotion && output.m_MotionOutput == nullptr) || output.m_DynamicValuesOutput == nullptr ||
        output.m_DynamicValuesMask == nullptr)
    {
        DestroyAvatarOutputValues(output, allocator);
        return false;
    }
    return true;
}

void DestroyAvatarOutputValues(AvatarOutput& output, memory::Allocator& allocator)
{
    memory::Free(output.m_MotionOutput, allocator);
    DestroyValueArray(output.m_DynamicValuesOutput, allocator);
    DestroyValueArrayMask(output.m_DynamicValuesMask, allocator);
    // The output outlives its values, and DestroyAvatarOutput frees the same fields; stale
    // pointers would be freed twice.
    output.m_MotionOutput = nullptr;
    output.m_DynamicValuesOutput = nullptr;
    output.m_DynamicValuesMask = nullptr;
}

void ClearAvatarFirstEval(AvatarMemory& memory, float deltaTime)
{
    // The flag can only go from true to false here: a delta time of 0 keeps it, 0.02 clears it,
    // and once cleared it stays so.
    memory.m_FirstEval = memory.m_FirstEval && deltaTime == 0.0f;
}

void RegisterAvatarConstantRenames()
{
    RegisterRenamedField("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterRenamedField("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}
} // namespace kinova
