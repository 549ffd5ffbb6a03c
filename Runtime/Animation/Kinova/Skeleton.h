#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cassert>
#include <cstdint>

// A character's skeleton and the poses over it, as position-independent
// blobs: every array is reached through an offset from its own field, so a
// block of them can be copied as plain bytes. The operations trust the
// records the engine builds (debug builds check the indices they are given)
// and keep no state, so evaluation jobs may run them on any thread.
namespace kinova
{
struct JointAxes;

struct SkeletonNode
{
    // -1 for the root. Every other node's parent has a smaller index, so
    // index order visits parents before children.
    int32_t parentIndex = -1;
    // -1 when the node has no joint axes.
    int32_t axesIndex = -1;
};

struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonNode> m_Node;
    // One identifier per node, naming the same joint across skeletons.
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<JointAxes> m_AxesArray;
};

// One transform per node, in node order.
struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<math::xform> m_X;
};

// One affine matrix per node, in node order.
struct SkeletonMatrixPose
{
    uint32_t m_Count = 0;
    OffsetPtr<math::float4x4> m_X;
};

// Filled and read by the animator; the skeleton code only makes and frees it.
struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
};

// Poses and masks are a header and a separate element array (none for a
// count of 0). Creation returns null when the allocator refuses; destroying
// null does nothing.
SkeletonPose* CreateSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton* skeleton, memory::Allocator& allocator);
void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, memory::Allocator& allocator);
// Count elements, zero-filled, then count × 8 bytes from elements (when not null).
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator);
SkeletonMask* CloneSkeletonMask(const SkeletonMask* mask, memory::Allocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator);

// The first min(counts) transforms.
void PoseCopy(const SkeletonPose* source, SkeletonPose* target);
// target[indices[i]] = source[i] for i below count.
void PoseScatter(const SkeletonPose* source, SkeletonPose* target, uint32_t count, const int32_t* indices);
void PoseToMatrixPose(const SkeletonPose* pose, SkeletonMatrixPose* matrices);

// Whole-skeleton passes; the node count comes from the skeleton and the
// poses hold at least that many elements. Node 0 is copied whatever its
// parent field says.
void PoseLocalToGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global);
void MatrixPoseLocalToGlobal(const Skeleton* skeleton, const SkeletonMatrixPose* local, SkeletonMatrixPose* global);

// The node and its ancestors up to the stop node (to the root when the stop
// node is not one of them). Local to global runs top-down and takes the
// global transform of the stop node's parent as current; the rotation forms
// touch only q (normalised) and leave t and s of the target as they are.
void PoseLocalToGlobalChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                            int32_t stop);
void PoseGlobalToLocalChain(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                            int32_t stop);
void PoseLocalToGlobalRotationChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global,
                                    int32_t node, int32_t stop);
void PoseGlobalToLocalRotationChain(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local,
                                    int32_t node, int32_t stop);

// The node's local rotation carried up through its ancestors, each mirrored
// by the signs of its scale (not normalised).
math::float4 MirroredGlobalRotation(const Skeleton* skeleton, const SkeletonPose* local, int32_t node);
// The plain product of the local rotations from the root down to the node
// (not normalised).
math::float4 NodeGlobalRotation(const Skeleton* skeleton, const SkeletonPose* local, int32_t node);

// Calls step(i) for each node of the chain from the node up to the stop node
// (or to the root when the stop node is not on the way), the topmost first.
// Without recursion or scratch memory: the chain's nodes are gathered from
// the top in blocks of a fixed size, walking up from the node for each.
template <class Step> void ForEachChainNodeTopDown(const Skeleton* skeleton, int32_t node, int32_t stop, Step step)
{
    const SkeletonNode* nodes = skeleton->m_Node.Get();
    uint32_t length = 1;
    for (int32_t i = node; i != stop && nodes[i].parentIndex != -1; i = nodes[i].parentIndex)
    {
        assert(nodes[i].parentIndex < i);
        ++length;
    }

    constexpr uint32_t kBlock = 32;
    int32_t block[kBlock];
    for (uint32_t remaining = length; remaining != 0;)
    {
        const uint32_t n = remaining < kBlock ? remaining : kBlock;
        // The block holds the nodes at distances remaining - 1 (first) down
        // to remaining - n from the node.
        int32_t i = node;
        for (uint32_t k = n; k < remaining; ++k)
            i = nodes[i].parentIndex;
        for (uint32_t k = n; k-- != 0;)
        {
            block[k] = i;
            if (k != 0)
                i = nodes[i].parentIndex;
        }
        for (uint32_t k = 0; k < n; ++k)
            step(block[k]);
        remaining -= n;
    }
}

// The first node with the identifier, or -1.
int32_t FindSkeletonNodeById(const Skeleton* skeleton, uint32_t id);
// output[i] = the "to" node with the identifier of "from" node i, or -1.
void BuildSkeletonIndexMap(int32_t* output, const Skeleton* from, const Skeleton* to);
// output[j] = the "from" node mapped onto "to" node j (the highest when
// several are), or -1.
void InvertSkeletonIndexMap(int32_t* output, const int32_t* map, const Skeleton* from, const Skeleton* to);
} // namespace kinova
