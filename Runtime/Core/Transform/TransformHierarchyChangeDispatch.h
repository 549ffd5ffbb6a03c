#pragma once

#include "Runtime/Core/Transform/TransformHierarchy.h"

#include <cstddef>
#include <cstdint>

typedef int32_t TransformHierarchyChangeSystemID;

// Receives every element of one event that the system marked, in visiting order.
typedef void (*TransformHierarchyChangeCallback)(const TransformAccess* elements, size_t count);

// Structural events (storage moved, children changed, parent changed, about
// to be destroyed), delivered synchronously to the systems that marked the
// elements concerned.
class TransformHierarchyChangeDispatch
{
public:
    static constexpr int kMaxSystems = 31;

    TransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    // kinds: a bit set of TransformHierarchyChangeKind. -1 with an error when all entries are taken.
    TransformHierarchyChangeSystemID RegisterSystem(uint32_t kinds, TransformHierarchyChangeCallback callback);
    void UnregisterSystem(TransformHierarchyChangeSystemID& system);
    void SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, TransformHierarchyChangeSystemID system,
                             bool interested);

    // The subtree of index, in chain order.
    void DispatchSubtree(const TransformHierarchy& hierarchy, int32_t index, uint32_t kind);
    // Index and its ancestors, nearest first.
    void DispatchAncestors(const TransformHierarchy& hierarchy, int32_t index, uint32_t kind);

    uint32_t GetUsedSystems() const { return m_UsedSystems; }

private:
    struct Entry
    {
        uint32_t kinds;
        TransformHierarchyChangeCallback callback;
    };

    template <class Visit> void Dispatch(const TransformHierarchy& hierarchy, uint32_t kind, Visit visit);

    uint32_t m_UsedSystems;
    Entry m_Entries[kMaxSystems];
};

// The process-wide dispatcher, from its runtime initialisation to its cleanup; null outside.
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr();
inline TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    return *GetTransformHierarchyChangeDispatchPtr();
}
