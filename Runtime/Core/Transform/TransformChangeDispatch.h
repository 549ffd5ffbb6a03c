#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"

#include <cstdint>

// A bit number 0..31; -1 when not registered.
typedef int32_t TransformChangeSystemID;

// The kinds of change a system registers for, as bits.
enum TransformChangeKind : uint32_t
{
    kTransformChangePosition = 1u << 0,
    kTransformChangeRotation = 1u << 1,
    kTransformChangeScale = 1u << 2,
    // Used by the renderer update.
    kTransformChangeFourthKind = 1u << 3,
};

// Receives up to 32 collected elements at a time; called from jobs, possibly
// on several threads at once.
typedef void (*TransformChangeBatchFunc)(void* userData, uint32_t batchIndex, const TransformAccess* entries,
                                         uint32_t count);
typedef void (*TransformChangeFinishedFunc)(void* userData);

// The systems that collect changed transforms per frame: each owns a bit of
// the elements' changedSystems masks, and hierarchies with bits of any
// system that is not excluded wait in the queue.
class TransformChangeDispatch
{
public:
    static constexpr int kMaxSystems = 32;
    static constexpr int kKindCount = 4;

    TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // The lowest free bit, or -1 with an error when all are taken.
    TransformChangeSystemID RegisterSystem(uint32_t kinds);
    // Nothing for -1; the ID becomes -1.
    void UnregisterSystem(TransformChangeSystemID& system);
    // The system never causes queueing and is never collected.
    void ExcludeSystem(TransformChangeSystemID system);
    uint32_t GetInterestMask(uint32_t kinds) const;

    void SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, TransformChangeSystemID system,
                             bool interested);
    bool IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index, TransformChangeSystemID system) const;
    // Copies the position, rotation and scale interest masks into the hierarchy.
    void RefreshInterestMasks(TransformHierarchy& hierarchy) const;

    void QueueHierarchy(TransformHierarchy& hierarchy);
    // Its slot is taken by the last queued hierarchy.
    void RemoveHierarchy(TransformHierarchy& hierarchy);

    // Hands every element changed for the system to batchCallback, from jobs
    // over the queue, clearing the system's bits; hierarchies left without
    // bits of any collected system leave the queue. Returns when all jobs are
    // done, after calling finished (when given). Main thread only.
    void GetChangedTransformsParallel(TransformChangeSystemID system, TransformChangeBatchFunc batchCallback,
                                      void* userData, TransformChangeFinishedFunc finished);
    // The same into one array, in the order in which the jobs handed them over.
    void GetChangedTransforms(TransformChangeSystemID system, dynamic_array<TransformAccess>& output);

    const dynamic_array<TransformHierarchy*>& GetQueue() const { return m_Queue; }
    uint32_t GetUsedSystems() const { return m_UsedSystems; }
    uint32_t GetExcludedSystems() const { return m_ExcludedSystems; }

private:
    dynamic_array<TransformHierarchy*> m_Queue;
    uint32_t m_InterestMasks[kKindCount];
    uint32_t m_UsedSystems;
    uint32_t m_ExcludedSystems;
};

// The bit of the transform class's built-in changed-flag system, which is
// excluded from queueing and collection (0 before the class registers it).
uint32_t GetChangedFlagSystemMask();

// The process-wide dispatcher, from its runtime initialisation to its cleanup; null outside.
TransformChangeDispatch* GetTransformChangeDispatchPtr();
inline TransformChangeDispatch& GetTransformChangeDispatch()
{
    return *GetTransformChangeDispatchPtr();
}
