/*
 * Stores a transform tree as parallel arrays in one memory block and provides the steps that
 * build, copy, splice, free and announce parts of it. Used elements form a doubly linked chain
 * where parents precede children and a subtree is one unbroken run, so deepChildCount, which
 * includes the element itself, is enough to walk it. Unused elements form a second chain from
 * firstFree through the same link arrays. Copying leaves out parent indices; callers splice a
 * moved range with LinkElementRange, correct the counts with AdjustSubtreeSizes and let
 * RelinkTransforms set parent indices and the transforms' own references.
 */
#include "Runtime/Core/Transform/TransformHierarchy.h"

#include "Runtime/Core/Allocator/BatchAllocation.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"

#include <cstddef>
#include <cstring>

namespace
{
// Scratch lists of up to 124 entries (about 2000 bytes) stay on the stack.
constexpr size_t kStackRecords = 124;

// An array inside the block: its pointer is the member at offset in the first entry.
template <class T> void AddArray(BatchAllocation& batch, size_t offset, uint32_t count, size_t align)
{
    // The offset travels as a pointer value because the hierarchy has no address until Commit; the
    // 0 names the entry it is relative to.
    batch.Add(reinterpret_cast<void*>(offset), 0, sizeof(T), count, align);
}

// Copies what belongs to the element itself. Parent, next and previous indices are left alone,
// since they are only meaningful inside one hierarchy.
void CopyElement(const TransformHierarchy& source, int32_t from, TransformHierarchy& target, int32_t to,
                 uint32_t extraChangedSystems, bool resetSystems)
{
    target.localTransforms[to] = source.localTransforms[from];
    target.transformTypes[to] = source.transformTypes[from];
    target.deepChildCount[to] = source.deepChildCount[from];
    target.transforms[to] = source.transforms[from];
    target.SetChangedMessageReceiver(to, source.IsChangedMessageReceiver(from));
    target.pendingChangeFlags[to] = 0;
    if (resetSystems)
    {
        target.changedSystems[to] = extraChangedSystems;
        target.interestedSystems[to] = extraChangedSystems;
        target.hierarchyChangeInterest[to] = 0;
    }
    else
    {
        // The extra systems count only where the element interests them: changed 0b001, interested
        // 0b011 and extra 0b110 give 0b011.
        const uint32_t changed = source.changedSystems[from] | (extraChangedSystems & source.interestedSystems[from]);
        target.changedSystems[to] = changed;
        target.interestedSystems[to] = source.interestedSystems[from];
        target.hierarchyChangeInterest[to] = source.hierarchyChangeInterest[from];
        target.combinedChangedSystems |= changed;
    }
}
} // namespace

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabel label)
{
    TransformHierarchy* hierarchy = nullptr;
    // One bit per element, rounded up to whole words: 32 elements need one word, 33 need two.
    const uint32_t receiverWords = (capacity + 31) / 32;
    BatchAllocation batch;
    // The hierarchy must be the first entry: AddArray refers to it by number, and freeing its
    // pointer later releases the arrays with it.
    batch.Add(&hierarchy, -1, sizeof(TransformHierarchy), 1, alignof(TransformHierarchy));
    AddArray<TransformTRS>(batch, offsetof(TransformHierarchy, localTransforms), capacity, 16);
    AddArray<int32_t>(batch, offsetof(TransformHierarchy, parentIndices), capacity, 4);
    AddArray<uint32_t>(batch, offsetof(TransformHierarchy, deepChildCount), capacity, 4);
    AddArray<uint32_t>(batch, offsetof(TransformHierarchy, changedMessageReceivers), receiverWords, 4);
    AddArray<Transform*>(batch, offsetof(TransformHierarchy, transforms), capacity, alignof(Transform*));
    AddArray<uint8_t>(batch, offsetof(TransformHierarchy, pendingChangeFlags), capacity, 1);
    AddArray<uint32_t>(batch, offsetof(TransformHierarchy, changedSystems), capacity, 4);
    AddArray<uint32_t>(batch, offsetof(TransformHierarchy, interestedSystems), capacity, 4);
    AddArray<uint32_t>(batch, offsetof(TransformHierarchy, hierarchyChangeInterest), capacity, 4);
    AddArray<uint32_t>(batch, offsetof(TransformHierarchy, transformTypes), capacity, 4);
    AddArray<int32_t>(batch, offsetof(TransformHierarchy, nextIndices), capacity, 4);
    AddArray<int32_t>(batch, offsetof(TransformHierarchy, prevIndices), capacity, 4);
    if (batch.Commit(label) == nullptr)
        return nullptr;

    hierarchy->capacity = capacity;
    hierarchy->firstFree = capacity != 0 ? 0 : -1;
    hierarchy->dispatchIndex = -1;
    hierarchy->combinedChangedSystems = 0;
    hierarchy->systemsInterestedInPosition = 0;
    hierarchy->systemsInterestedInRotation = 0;
    hierarchy->systemsInterestedInScale = 0;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RefreshInterestMasks(*hierarchy);
    hierarchy->memoryLabel = label;
    std::memset(hierarchy->changedMessageReceivers, 0, receiverWords * sizeof(uint32_t));
    std::memset(hierarchy->pendingChangeFlags, 0, capacity);
    // Chains all elements into the free list in index order. Capacity 3 gives next indices 1, 2,
    // -1 and previous indices -1, 0, 1. CopySubtreeToHierarchy relies on this order.
    for (uint32_t i = 0; i < capacity; ++i)
    {
        hierarchy->nextIndices[i] = i + 1 < capacity ? static_cast<int32_t>(i + 1) : -1;
        hierarchy->prevIndices[i] = static_cast<int32_t>(i) - 1;
        hierarchy->parentIndices[i] = -1;
        hierarchy->deepChildCount[i] = 0;
        hierarchy->transforms[i] = nullptr;
        hierarchy->changedSystems[i] = 0;
        hierarchy->interestedSystems[i] = 0;
        hierarchy->hierarchyChangeInterest[i] = 0;
        hierarchy->transformTypes[i] = 0;
    }
    return hierarchy;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // A queued hierarchy must leave the queue before its memory goes, or the next collection would
    // read a freed block.
    if (hierarchy->dispatchIndex != -1)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->RemoveHierarchy(*hierarchy);
    FreeWithLabel(hierarchy, hierarchy->memoryLabel);
}

// Puts an already chained range behind an element: 5, 6 after 0 in the chain 0, 1, 2 gives 0, 5,
// 6, 1, 2. Parent indices and subtree sizes are left to the caller.
void LinkElementRange(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last)
{
    const int32_t next = hierarchy.nextIndices[after];
    hierarchy.nextIndices[after] = first;
    hierarchy.prevIndices[first] = after;
    hierarchy.nextIndices[last] = next;
    if (next != -1)
        hierarchy.prevIndices[next] = last;
}

void AdjustSubtreeSizes(TransformHierarchy& hierarchy, int32_t index, int32_t delta)
{
    // Starts at the element itself and climbs to the root. A negative delta works through unsigned
    // wraparound: a size of 5 with delta -3 becomes 2.
    for (int32_t element = index; element != -1; element = hierarchy.parentIndices[element])
        hierarchy.deepChildCount[element] += static_cast<uint32_t>(delta);
}

// Cuts the range out of its chain and puts it at the head of the free list. Both neighbours are
// read first, because the range's outer links are overwritten below. Ancestors' sizes are not
// adjusted.
void FreeElementRange(TransformHierarchy& hierarchy, int32_t first, int32_t last)
{
    const int32_t before = hierarchy.prevIndices[first];
    const int32_t after = hierarchy.nextIndices[last];
    if (before != -1)
        hierarchy.nextIndices[before] = after;
    if (after != -1)
        hierarchy.prevIndices[after] = before;

    hierarchy.prevIndices[first] = -1;
    hierarchy.nextIndices[last] = hierarchy.firstFree;
    if (hierarchy.firstFree != -1)
        hierarchy.prevIndices[hierarchy.firstFree] = last;
    hierarchy.firstFree = first;
}

// Skipping an element's deepChildCount leads to the first element behind its subtree, or to -1
// when the chain ends there.
int32_t SkipElements(const TransformHierarchy& hierarchy, int32_t index, uint32_t count)
{
    for (; count > 0 && index != -1; --count)
        index = hierarchy.nextIndices[index];
    return index;
}

// Needs a newly created target with room for the whole subtree, because elements are written to 0,
// 1, 2 and so on without consulting the free list. The source is not changed.
void CopySubtreeToHierarchy(const TransformHierarchy& source, int32_t index, TransformHierarchy& target,
                            uint32_t extraChangedSystems, bool resetSystems)
{
    const uint32_t count = source.deepChildCount[index];
    int32_t from = index;
    for (uint32_t to = 0; to < count; ++to)
    {
        CopyElement(source, from, target, static_cast<int32_t>(to), extraChangedSystems, resetSystems);
        from = source.nextIndices[from];
    }
    // A fresh block's free list is in index order: the used chain is 0..count-1.
    target.nextIndices[count - 1] = -1;
    target.firstFree = count < target.capacity ? static_cast<int32_t>(count) : -1;
    if (target.firstFree != -1)
        target.prevIndices[target.firstFree] = -1;
}

// Fills elements from the target's free list, which must hold at least count of them. With the
// free list 4, 7, 2 and two elements to copy, first is 4, last is 7 and firstFree becomes 2. The
// source stays as it was, and the new range is not yet linked to the target's used chain.
void MoveSubtreeToHierarchy(const TransformHierarchy& source, int32_t index, TransformHierarchy& target,
                            uint32_t extraChangedSystems, bool resetSystems, int32_t& first, int32_t& last)
{
    const uint32_t count = source.deepChildCount[index];
    first = target.firstFree;
    int32_t to = first;
    int32_t from = index;
    for (uint32_t i = 0; i < count; ++i)
    {
        CopyElement(source, from, target, to, extraChangedSystems, resetSystems);
        last = to;
        // Read before the range is cut off below, while the free list's links still lead to the
        // next unused element.
        to = target.nextIndices[to];
        from = source.nextIndices[from];
    }
    target.firstFree = to;
    if (to != -1)
        target.prevIndices[to] = -1;
    target.nextIndices[last] = -1;
}

// The range must already be chained, and the father and child pointers must be final, because
// parent indices are derived from them.
void RelinkTransforms(TransformHierarchy& hierarchy, int32_t first)
{
    int32_t element = first;
    for (uint32_t n = hierarchy.deepChildCount[first]; n > 0; --n)
    {
        Transform* transform = hierarchy.transforms[element];
        // Set before any child is reached: a child asks its father for the index, and the father
        // comes earlier in the chain.
        transform->SetHierarchyInternal(&hierarchy, element);
        Transform* father = transform->GetParent();
        // Element 0 is the hierarchy's root, so it gets no parent index even if its transform has
        // a father.
        if (element == first && first == 0)
            hierarchy.parentIndices[element] = -1;
        else
            hierarchy.parentIndices[element] = father != nullptr ? father->GetHierarchyIndex() : -1;
        element = hierarchy.nextIndices[element];
    }
}

void MarkSubtreeChanged(TransformHierarchy& hierarchy, int32_t index, uint32_t mask)
{
    if (mask == 0)
        return;
    uint32_t combined = 0;
    int32_t element = index;
    for (uint32_t n = hierarchy.deepChildCount[index]; n > 0; --n)
    {
        // A system sees a change only on elements it is interested in: mask 0b110 on interest
        // 0b011 marks 0b010. The hierarchy is not queued here; that takes a QueueHierarchy call.
        const uint32_t bits = mask & hierarchy.interestedSystems[element];
        hierarchy.changedSystems[element] |= bits;
        combined |= bits;
        element = hierarchy.nextIndices[element];
    }
    hierarchy.combinedChangedSystems |= combined;
}

// Works in three passes: spread the pending flags down the subtree, record the receivers while
// clearing the bytes, then send. Receivers can therefore change transforms without disturbing a
// walk in progress.
void SendTransformChangedMessages(TransformHierarchy& hierarchy, int32_t index, uint32_t flags)
{
    uint8_t* pending = hierarchy.pendingChangeFlags;
    pending[index] |= static_cast<uint8_t>(flags & kPendingChangeMask);

    const uint32_t count = hierarchy.deepChildCount[index];
    if (count == 1)
    {
        // A leaf, the usual physics write-back: one receiver at most, sent
        // after its byte is cleared, as below.
        const uint32_t leafFlags = flags | pending[index];
        pending[index] = 0;
        if (!hierarchy.IsChangedMessageReceiver(index))
            return;
        GameObject* gameObject = hierarchy.transforms[index]->GetGameObjectPtr();
        if (gameObject == nullptr)
            return;
        MessageData data;
        data.SetData(static_cast<int32_t>(leafFlags), &TypeRecords::Int);
        gameObject->SendMessage(kOnTransformChanged, data);
        return;
    }
    // Parents precede their children, so each inherits an updated byte.
    int32_t element = hierarchy.nextIndices[index];
    for (uint32_t n = 1; n < count; ++n)
    {
        const uint8_t own = pending[element];
        // A child takes over its parent's flags and counts as moved, since a turn or scaling above
        // also shifts its world position. A child with flags of its own loses the ancestor mark,
        // but its children get the mark again.
        uint8_t value =
            static_cast<uint8_t>(own | pending[hierarchy.parentIndices[element]] | kPositionChanged | kAncestorChanged);
        if (own != 0)
            value &= static_cast<uint8_t>(~kAncestorChanged);
        pending[element] = value;
        element = hierarchy.nextIndices[element];
    }

    // A receiver may destroy a later transform of the subtree (a layout
    // reaching scripts): each is looked up by its ID before it is told.
    struct Record
    {
        Transform* transform;
        uint32_t flags;
        int32_t instanceID;
    };
    Record stackRecords[kStackRecords];
    dynamic_array<Record> records(stackRecords, 0, kStackRecords, kMemTempAlloc);
    element = index;
    for (uint32_t n = 0; n < count; ++n)
    {
        if (hierarchy.IsChangedMessageReceiver(element))
        {
            Transform* transform = hierarchy.transforms[element];
            // Bits of flags outside the pending mask are not stored in the bytes, so they are
            // added here to reach the receiver.
            records.push_back(Record{transform, flags | pending[element], transform->GetInstanceID()});
        }
        pending[element] = 0;
        element = hierarchy.nextIndices[element];
    }

    const ObjectTable* table = GetObjectTable();
    for (const Record& record : records)
    {
        // Compares pointers without reading the transform, which may already be gone. Without a
        // table the check is skipped.
        if (table != nullptr && table->Find(record.instanceID) != record.transform)
            continue;
        GameObject* gameObject = record.transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        MessageData data;
        data.SetData(static_cast<int32_t>(record.flags), &TypeRecords::Int);
        gameObject->SendMessage(kOnTransformChanged, data);
    }
}
