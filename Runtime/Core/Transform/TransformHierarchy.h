#pragma once

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

class Transform;

// Local position, rotation and scale of one element; the fourth components
// of position and scale are held at 0.
struct alignas(16) TransformTRS
{
    Vector3f t;
    float tPadding;
    Quaternionf q;
    Vector3f s;
    float sPadding;
};
static_assert(sizeof(TransformTRS) == 48, "one TRS is twelve floats");

// Change flags of an element; the same values travel with "OnTransformChanged".
enum TransformChangeFlags : uint32_t
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kAncestorChanged = 0x10,
    kAnimatedChange = 0x40,
    kParentChanged = 0x80,
    kAfterLoadChange = 0x100,
    // Only these stay pending per element.
    kPendingChangeMask = 0x3F,
};

// Structural events of TransformHierarchyChangeDispatch.
enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyStorageChanged = 1,
    kHierarchyChildrenChanged = 2,
    kHierarchyParentChanged = 4,
    kHierarchyWillDestroy = 8,
};

// Bits of the scale classification.
enum TransformType : uint32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4,
};

// The storage of one transform tree: parallel per-element arrays in one
// block. The elements in use form a chain through nextIndices/prevIndices
// from element 0 (the root) in depth-first pre-order; the free slots form a
// second chain from firstFree.
struct TransformHierarchy
{
    uint32_t capacity;
    int32_t firstFree;
    TransformTRS* localTransforms;
    int32_t* parentIndices;
    uint32_t* deepChildCount;
    uint32_t* changedMessageReceivers;
    Transform** transforms;
    uint8_t* pendingChangeFlags;
    int32_t dispatchIndex;
    uint32_t combinedChangedSystems;
    uint32_t systemsInterestedInPosition;
    uint32_t systemsInterestedInRotation;
    uint32_t systemsInterestedInScale;
    uint32_t* changedSystems;
    uint32_t* interestedSystems;
    uint32_t* hierarchyChangeInterest;
    uint32_t* transformTypes;
    int32_t* nextIndices;
    int32_t* prevIndices;
    MemLabel memoryLabel;

    uint32_t GetElementCount() const { return deepChildCount[0]; }
    bool IsChangedMessageReceiver(int32_t index) const
    {
        return (changedMessageReceivers[index >> 5] & (1u << (index & 31))) != 0;
    }
    void SetChangedMessageReceiver(int32_t index, bool receiver)
    {
        if (receiver)
            changedMessageReceivers[index >> 5] |= 1u << (index & 31);
        else
            changedMessageReceivers[index >> 5] &= ~(1u << (index & 31));
    }

    // A world position and rotation in the space of element parentIndex.
    static void InverseTransformPositionAndRotation(const TransformHierarchy& hierarchy, int32_t parentIndex,
                                                    Vector3f& position, Quaternionf& rotation);
    // Local TRS of the element such that the given world values hold; marks
    // the interested systems like the setters.
    static void SetWorldPositionRotationAndScaleMatrix(TransformHierarchy& hierarchy, int32_t index,
                                                       const Vector3f& worldPosition, const Quaternionf& worldRotation,
                                                       const Matrix3x3f& worldRotationAndScale);
};

// Reads and writes of one element by renderers, physics, animation and jobs.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;

    bool operator==(const TransformAccess& other) const { return hierarchy == other.hierarchy && index == other.index; }
};

// All slots free in index order; the interest masks copied from the dispatch.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabel label);
// Leaves the dispatch queue and frees the block.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

// Inserts the chain segment first..last after element after.
void LinkElementRange(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last);
// Adds delta to the subtree size of index and of every ancestor.
void AdjustSubtreeSizes(TransformHierarchy& hierarchy, int32_t index, int32_t delta);
// Unlinks index..last from the chain and puts it at the head of the free list.
void FreeElementRange(TransformHierarchy& hierarchy, int32_t first, int32_t last);
// The element reached by following nextIndices count times.
int32_t SkipElements(const TransformHierarchy& hierarchy, int32_t index, uint32_t count);

// Copies the subtree of index into slots 0.. of a freshly created target.
void CopySubtreeToHierarchy(const TransformHierarchy& source, int32_t index, TransformHierarchy& target,
                            uint32_t extraChangedSystems, bool resetSystems);
// Copies the subtree into the slots that target's free list yields; returns
// the first and last target indices, linked in order.
void MoveSubtreeToHierarchy(const TransformHierarchy& source, int32_t index, TransformHierarchy& target,
                            uint32_t extraChangedSystems, bool resetSystems, int32_t& first, int32_t& last);
// Points the transforms of the subtree at first to their elements and
// refreshes the parent indices from their fathers.
void RelinkTransforms(TransformHierarchy& hierarchy, int32_t first);

// Marks the subtree pending, then sends "OnTransformChanged" to the game
// objects of the elements that have a receiver.
void SendTransformChangedMessages(TransformHierarchy& hierarchy, int32_t index, uint32_t flags);
// changedSystems |= mask & interestedSystems over the subtree, and into combinedChangedSystems.
void MarkSubtreeChanged(TransformHierarchy& hierarchy, int32_t index, uint32_t mask);
