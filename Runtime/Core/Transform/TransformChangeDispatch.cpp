/*
 * Hands out one mask bit to each system that follows transform changes, queues the hierarchies
 * with uncollected changes, and collects the changed elements for one system at a time. Marking
 * code sets bits in changedSystems and combinedChangedSystems, then QueueHierarchy adds the
 * hierarchy, whose dispatchIndex holds its slot, or -1 when it is not queued. A collection splits
 * the queue into ranges, lets jobs clear the system's bits and pass the elements to a callback,
 * then closes the gaps and renumbers the slots. A hierarchy stands in the queue at most once, so
 * two jobs do not write the same masks.
 */
#include "Runtime/Core/Transform/TransformChangeDispatch.h"

#include "Runtime/Core/Allocator/BatchAllocation.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Jobs/JobBatchDispatcher.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{
TransformChangeDispatch* s_TransformChangeDispatch = nullptr;

void CreateTransformChangeDispatch(void*)
{
    s_TransformChangeDispatch = CORVA_NEW(TransformChangeDispatch, kMemDefault)();
}

void DestroyTransformChangeDispatch(void*)
{
    CORVA_DELETE(s_TransformChangeDispatch, kMemDefault);
    // Cleared because other code tests the pointer for null: a hierarchy destroyed after this
    // point skips its removal from the queue.
    s_TransformChangeDispatch = nullptr;
}

// Before the classes' initialise hooks, which register systems.
RegisterRuntimeInitializeAndCleanup s_TransformChangeDispatchRegistration(&CreateTransformChangeDispatch,
                                                                          &DestroyTransformChangeDispatch, -2);

// Entries are handed over this many at a time from a buffer on the job's stack.
constexpr uint32_t kCollectBufferSize = 32;

// Marks a hierarchy that a collection job keeps, until its slot is renumbered.
constexpr int32_t kKeptDispatchIndex = -2;

// Shared by all jobs of one collection. It lives in raw memory and no constructor runs, so
// GetChangedTransformsParallel must assign each field before a job starts.
struct CollectJobHeader
{
    uint32_t systemBit;
    // The dispatch's queue: each job rewrites only the slots of its own range.
    TransformHierarchy** queue;
    void* userData;
    TransformChangeBatchFunc batchCallback;
    TransformChangeFinishedFunc finishedCallback;
    int32_t batchCount;
    uint32_t excludedSystems;
    // A job sets its batch's count to the number of hierarchies it kept.
    JobBatchRange batches[kMaxJobBatchCount];
};

struct CollectJobArgument
{
    CollectJobHeader* header;
    uint32_t batchIndex;
};

void CollectChangedTransformsJob(void* userData)
{
    const CollectJobArgument& argument = *static_cast<CollectJobArgument*>(userData);
    CollectJobHeader& header = *argument.header;
    JobBatchRange& batch = header.batches[argument.batchIndex];
    TransformHierarchy** queue = header.queue;
    const uint32_t bit = header.systemBit;

    TransformAccess buffer[kCollectBufferSize];
    // Carried over from one hierarchy to the next, so a call can mix elements of several: 70
    // changed elements in a range arrive as 32, 32 and 6.
    uint32_t buffered = 0;
    uint64_t kept = 0;
    for (uint64_t i = 0; i < batch.count; ++i)
    {
        TransformHierarchy* hierarchy = queue[batch.start + i];
        // Excluded bits are dropped first, so they neither cause a walk nor keep the hierarchy in
        // the queue.
        uint32_t mask = hierarchy->combinedChangedSystems & ~header.excludedSystems;
        if ((mask & bit) != 0)
        {
            int32_t element = 0;
            for (uint32_t n = hierarchy->GetElementCount(); n > 0; --n)
            {
                // The combined mask only says that some element may hold the bit.
                // SetSystemInterested can have withdrawn it since, so each element is checked.
                if ((hierarchy->changedSystems[element] & bit) != 0)
                {
                    hierarchy->changedSystems[element] &= ~bit;
                    buffer[buffered++] = TransformAccess{hierarchy, static_cast<uint32_t>(element)};
                    if (buffered == kCollectBufferSize)
                    {
                        header.batchCallback(header.userData, argument.batchIndex, buffer, buffered);
                        buffered = 0;
                    }
                }
                element = hierarchy->nextIndices[element];
            }
            mask &= ~bit;
            hierarchy->combinedChangedSystems = mask;
        }
        if (mask != 0)
        {
            // Not -1, so QueueHierarchy does not append the hierarchy a second time, and negative,
            // so RemoveHierarchy does not take it for a slot.
            hierarchy->dispatchIndex = kKeptDispatchIndex;
            // kept never exceeds i, so this overwrites only slots that were already read.
            queue[batch.start + kept++] = hierarchy;
        }
        else
            hierarchy->dispatchIndex = -1;
    }
    if (buffered != 0)
        header.batchCallback(header.userData, argument.batchIndex, buffer, buffered);
    batch.count = kept;
}

struct CollectIntoArray
{
    TransformAccess* output;
    std::atomic<size_t> count;
};

void CopyCollectedTransforms(void* userData, uint32_t, const TransformAccess* entries, uint32_t count)
{
    CollectIntoArray& target = *static_cast<CollectIntoArray*>(userData);
    // Reserves a run of slots in one atomic step: with 64 taken, jobs adding 32 and then 6 get the
    // starts 64 and 96. Relaxed order is enough, since the entries are read only after the jobs
    // have been waited for.
    const size_t at = target.count.fetch_add(count, std::memory_order_relaxed);
    std::memcpy(target.output + at, entries, count * sizeof(TransformAccess));
}
} // namespace

TransformChangeDispatch* GetTransformChangeDispatchPtr()
{
    return s_TransformChangeDispatch;
}

TransformChangeDispatch::TransformChangeDispatch()
    : m_Queue(kMemDynamicArray), m_InterestMasks{0, 0, 0, 0}, m_UsedSystems(0), m_ExcludedSystems(0)
{
}

// Takes the lowest clear bit of m_UsedSystems: with 0b1011 in use the new ID is 2. Kinds of 0b101
// then set that bit in interest masks 0 and 2.
TransformChangeSystemID TransformChangeDispatch::RegisterSystem(uint32_t kinds)
{
    for (int system = 0; system < kMaxSystems; ++system)
    {
        const uint32_t bit = 1u << system;
        if ((m_UsedSystems & bit) != 0)
            continue;
        m_UsedSystems |= bit;
        for (int kind = 0; kind < kKindCount; ++kind)
            if ((kinds & (1u << kind)) != 0)
                m_InterestMasks[kind] |= bit;
        return system;
    }
    LogReport(kLogModeError, "Only up to 32 systems are supported in TransformChangeDispatch");
    return -1;
}

void TransformChangeDispatch::UnregisterSystem(TransformChangeSystemID& system)
{
    if (system < 0 || system >= kMaxSystems)
    {
        system = -1;
        return;
    }
    const uint32_t bit = 1u << system;
    m_UsedSystems &= ~bit;
    // A later system reusing the ID must not inherit the exclusion.
    m_ExcludedSystems &= ~bit;
    for (uint32_t& mask : m_InterestMasks)
        mask &= ~bit;
    system = -1;
}

// Elements still receive the system's changed bits; they just no longer count as a reason to
// queue. Only UnregisterSystem lifts the exclusion.
void TransformChangeDispatch::ExcludeSystem(TransformChangeSystemID system)
{
    if (system >= 0 && system < kMaxSystems)
        m_ExcludedSystems |= 1u << system;
}

uint32_t TransformChangeDispatch::GetInterestMask(uint32_t kinds) const
{
    uint32_t mask = 0;
    for (int kind = 0; kind < kKindCount; ++kind)
        if ((kinds & (1u << kind)) != 0)
            mask |= m_InterestMasks[kind];
    return mask;
}

// The hierarchy holds copies, which go stale when a system registers or unregisters later. The
// fourth kind has no copy and is read through GetInterestMask.
void TransformChangeDispatch::RefreshInterestMasks(TransformHierarchy& hierarchy) const
{
    hierarchy.systemsInterestedInPosition = m_InterestMasks[0];
    hierarchy.systemsInterestedInRotation = m_InterestMasks[1];
    hierarchy.systemsInterestedInScale = m_InterestMasks[2];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, int32_t index,
                                                  TransformChangeSystemID system, bool interested)
{
    RefreshInterestMasks(hierarchy);
    if (system < 0 || system >= kMaxSystems)
        return;
    const uint32_t bit = 1u << system;
    if (interested)
        hierarchy.interestedSystems[index] |= bit;
    else
    {
        hierarchy.interestedSystems[index] &= ~bit;
        // A change not yet collected is dropped too. The combined mask may keep the bit, which
        // costs one walk without a find before the collection clears it.
        hierarchy.changedSystems[index] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index,
                                                 TransformChangeSystemID system) const
{
    // Keeps the shift below in range; a shift by -1 or 32 would be undefined.
    if (system < 0 || system >= kMaxSystems)
        return false;
    return (hierarchy.interestedSystems[index] & (1u << system)) != 0;
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& hierarchy)
{
    // Changes must be marked before this call, because a hierarchy whose combined mask holds
    // nothing but excluded bits is turned away.
    if (hierarchy.dispatchIndex != -1 || (hierarchy.combinedChangedSystems & ~m_ExcludedSystems) == 0)
        return;
    hierarchy.dispatchIndex = static_cast<int32_t>(m_Queue.size());
    m_Queue.push_back(&hierarchy);
}

// Constant time, but the queue order changes: removing A from A, B, C leaves C, B, with C now at
// slot 0.
void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy& hierarchy)
{
    const int32_t index = hierarchy.dispatchIndex;
    if (index < 0 || static_cast<size_t>(index) >= m_Queue.size() || m_Queue[index] != &hierarchy)
        return;
    TransformHierarchy* last = m_Queue.back();
    m_Queue[index] = last;
    last->dispatchIndex = index;
    m_Queue.pop_back();
    // Must come last: when the hierarchy is itself the last entry, the swap above has just written
    // its old slot back.
    hierarchy.dispatchIndex = -1;
}

void TransformChangeDispatch::GetChangedTransformsParallel(TransformChangeSystemID system,
                                                           TransformChangeBatchFunc batchCallback, void* userData,
                                                           TransformChangeFinishedFunc finished)
{
    if (batchCallback == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "GetChangedTransformsParallel: no batch callback given");
    if (m_Queue.empty())
    {
        if (finished != nullptr)
            finished(userData);
        return;
    }

    CollectJobHeader* header = nullptr;
    JobWaitHandle* fences = nullptr;
    CollectJobArgument* arguments = nullptr;
    JobBatchRange batches[kMaxJobBatchCount];
    // The split is made before the allocation because batchCount sizes the fence and argument
    // arrays.
    const int32_t batchCount = SplitJobBatches(batches, static_cast<int32_t>(m_Queue.size()), 1);
    BatchAllocation allocation;
    allocation.Add(&header, -1, sizeof(CollectJobHeader), 1, alignof(CollectJobHeader));
    allocation.Add(&fences, -1, sizeof(JobWaitHandle), batchCount, alignof(JobWaitHandle));
    allocation.Add(&arguments, -1, sizeof(CollectJobArgument), batchCount, alignof(CollectJobArgument));
    void* block = allocation.Commit(kMemTempJobAlloc);
    // Nothing has been touched yet, so the marked changes stay queued for a later collection.
    if (block == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "GetChangedTransformsParallel: no memory for %d collection jobs",
                            batchCount);

    // An unregistered ID collects nothing; the walk still drops hierarchies without bits.
    header->systemBit = system >= 0 && system < kMaxSystems ? 1u << system : 0;
    // The jobs work on this raw pointer, so the queue must not grow or shrink until all of them
    // have been waited for.
    header->queue = m_Queue.data();
    header->userData = userData;
    header->batchCallback = batchCallback;
    header->finishedCallback = finished;
    header->batchCount = batchCount;
    header->excludedSystems = m_ExcludedSystems;
    std::memcpy(header->batches, batches, sizeof(batches));
    for (int32_t i = 0; i < batchCount; ++i)
    {
        new (&fences[i]) JobWaitHandle();
        arguments[i] = CollectJobArgument{header, static_cast<uint32_t>(i)};
    }

    if (GetJobQueue() != nullptr)
    {
        // Started together, in one hand-over to the workers.
        JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kKickManually);
        for (int32_t i = 0; i < batchCount; ++i)
            dispatcher.ScheduleJob(fences[i], &CollectChangedTransformsJob, &arguments[i]);
        dispatcher.KickJobs();
        for (int32_t i = batchCount - 1; i >= 0; --i)
            WaitForJobs(fences[i]);
    }
    else
    {
        // Before the job queue exists (or after it is gone) the batches run here.
        for (int32_t i = 0; i < batchCount; ++i)
            CollectChangedTransformsJob(&arguments[i]);
    }

    // Closes the gaps between the ranges. If slots 0 to 2 kept one hierarchy and slots 3 to 5 kept
    // two, slots 0, 3 and 4 move to 0, 1 and 2. The ranges must ascend, or an unread slot would be
    // overwritten.
    size_t kept = 0;
    for (int32_t i = 0; i < header->batchCount; ++i)
    {
        const JobBatchRange& batch = header->batches[i];
        for (uint64_t k = 0; k < batch.count; ++k)
        {
            TransformHierarchy* hierarchy = m_Queue[batch.start + k];
            hierarchy->dispatchIndex = static_cast<int32_t>(kept);
            m_Queue[kept++] = hierarchy;
        }
    }
    m_Queue.resize(kept);

    // Called once slots and dispatch indices agree again. The header is still read here, so the
    // block is freed afterwards.
    if (header->finishedCallback != nullptr)
        header->finishedCallback(header->userData);
    FreeWithLabel(block, kMemTempJobAlloc);
}

void TransformChangeDispatch::GetChangedTransforms(TransformChangeSystemID system,
                                                   dynamic_array<TransformAccess>& output)
{
    const uint32_t bit = system >= 0 && system < kMaxSystems ? 1u << system : 0;
    // An upper limit, since an element is handed over at most once: flagged hierarchies of 10 and
    // 5 elements give 15. Sizing the array now lets the jobs write without a reallocation.
    size_t bound = 0;
    for (const TransformHierarchy* hierarchy : m_Queue)
        if ((hierarchy->combinedChangedSystems & bit) != 0)
            bound += hierarchy->GetElementCount();
    output.resize(bound);

    CollectIntoArray target;
    target.output = output.data();
    target.count.store(0, std::memory_order_relaxed);
    GetChangedTransformsParallel(system, &CopyCollectedTransforms, &target, nullptr);
    // Trims the array to what was really collected, for example from 15 to 3.
    output.resize(target.count.load(std::memory_order_relaxed));
}
