/*
 * Turns the visible renderers of a culling result into one dense array of render nodes.
 * PrepareRenderNodeQueue reserves a node per item, splits the items into batches and runs or
 * schedules them; each batch writes from its own start, and a combine step closes the gaps between
 * them. FinishRenderNodeQueue must follow with the returned data: it waits, converts deferred
 * items on the main thread, appends projector nodes and frees the data. The nodes' counted
 * references stay with the queue until its next Reset or its destruction. The callback tables are
 * read without a lock, so registration must not overlap a preparation.
 */
#include "Runtime/GI/RenderNodeQueue.h"

#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Geometry/Plane.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// The callbacks of one renderer type, each of which may be null. Without a job callback the items
// are deferred to the main thread; without a main-thread callback the renderer fills its own node.
struct RenderNodeTypeEntry
{
    // Runs once per preparation, before the batches start; its result is passed to the type's job
    // and main-thread calls and at last to cleanup.
    RenderNodePrepareCallback prepare;
    // Runs once at the finish, after the last use of the prepared pointer. It also runs when no
    // prepare is set and then gets null.
    RenderNodeCleanupPreparedCallback cleanup;
    RenderNodeMainThreadCallback mainThread;
    RenderNodeJobCallback job;
};

// Indexed by the masked renderer type. Constant initialization makes the table usable from other
// static initializers, whatever order they run in.
constinit RenderNodeTypeEntry s_RenderNodeTypes[kRenderNodeTypeCount] = {};
constinit RenderNodeRenderCallback s_ProjectorRenderCallback = nullptr;
constinit RenderNodeLightingContextSetup s_LightingContextSetup = nullptr;

// Pairs a per-node cleanup with one that takes a whole run of nodes. A null cleanup marks a free
// slot.
struct RunCleanupEntry
{
    RenderNodeCleanupCallback cleanup;
    RenderNodeRunCleanupCallback run;
};
constexpr int kRunCleanupCount = 4;
// At most this many nodes per run handed to a run cleanup.
constexpr int32_t kRunCleanupNodes = 16;
constinit RunCleanupEntry s_RunCleanups[kRunCleanupCount] = {};

// Returns null when the cleanup has no run version, and the caller then cleans node by node.
RenderNodeRunCleanupCallback FindRunCleanup(RenderNodeCleanupCallback cleanup)
{
    for (const RunCleanupEntry& entry : s_RunCleanups)
        if (entry.cleanup == cleanup)
            return entry.run;
    return nullptr;
}

constexpr int32_t kMinimumItemsPerBatch = 128;

// Gives null for a type beyond the table. A result that is not null therefore also proves the
// masked type a valid index into the prepared pointers.
const RenderNodeTypeEntry* FindType(uint32_t rendererType)
{
    uint32_t index = rendererType & kRendererTypeMask;
    return index < uint32_t(kRenderNodeTypeCount) ? &s_RenderNodeTypes[index] : nullptr;
}

// The default main-thread conversion: the renderer fills its own node.
int32_t AddRendererNode(RenderNodeQueue& queue, const VisibleRenderer& item, int32_t nodeIndex)
{
    if (item.renderer == nullptr)
        return nodeIndex;
    RenderNodeRequest request{item.renderer, ComputeRenderNodeLODFade(queue.GetLODSelection(), item), nodeIndex,
                              &queue.GetMainThreadPages()};
    int32_t added = item.renderer->FillRenderNode(queue, request);
    // The renderer answers -1 when it made no node; the index then stays, and the next item uses
    // the same slot.
    return added != -1 ? nodeIndex + 1 : nodeIndex;
}
} // namespace

// The item's fade within its LOD group. Group index 0 stands for no group, and it, an empty LOD
// mask or missing selection arrays all give 0.
float ComputeRenderNodeLODFade(const LODCameraSelection& lod, const VisibleRenderer& item)
{
    const uint32_t group = item.flags & SceneNode::kLODGroupIndexMask;
    // The clamp comes before the cast: a count of -1 would otherwise become 4294967295 and let
    // every group index through.
    if (group == 0 || item.lodMask == 0 || lod.masks == nullptr || lod.fades == nullptr ||
        group >= uint32_t(std::max(lod.count, 0)))
        return 0.0f;
    return CalculateLODFade(item.lodMask, lod.masks[group], lod.fades[group]);
}

// All that one preparation shares between its scheduling, its batches, the combine step and the
// finish. A batch writes just the array elements at its own index, so the batches need no lock
// among themselves.
struct RenderNodeJobData
{
    RenderNodeQueue* queue;
    // The list descriptions are copied, but not the items they point to; those must stay in place
    // until the finish has converted the deferred ones.
    RenderNodeCullingLists culling;
    void* prepared[kRenderNodeTypeCount];
    JobBatchRange ranges[kMaxJobBatchCount];
    int32_t batchCount;
    RenderNodeBatchContext batches[kMaxJobBatchCount];
    // Where each batch's nodes end before the combine step.
    int32_t batchNodeEnd[kMaxJobBatchCount];
    // Checked while the batch's nodes are still in its thread's cache.
    bool batchHoldsReferences[kMaxJobBatchCount];
    // The item count over all lists, and so the upper bound for the renderers' nodes.
    int32_t total;
    // Nodes reserved past the total for projectors.
    int32_t projectorReserve;
    RenderNodeLightingContext lighting;
    uint32_t flags;
    // Set when the batches went to the job system. It and runAtFinish exclude each other; both
    // stay false when there is no job queue and the preparation ran everything itself.
    bool scheduled;
    // A single batch is left for FinishRenderNodeQueue to run: scheduling
    // it would cost more than it saves, the main thread waiting on it.
    bool runAtFinish;
    // Scheduled batches wait on the caller's fence through it; a batch run
    // at the finish waits on it there.
    JobWaitHandle fence;
};

// Replaces the type's whole entry, so a callback passed as null is cleared rather than kept from
// an earlier registration.
void RegisterRenderNodeType(int32_t index, RenderNodeMainThreadCallback mainThread, RenderNodeJobCallback job,
                            RenderNodePrepareCallback prepare, RenderNodeCleanupPreparedCallback cleanup)
{
    if (index < 0 || index >= kRenderNodeTypeCount)
        CORVA_REPORT_RETURN(, kLogModeError, "Render node type %d is outside the %d types", index,
                            kRenderNodeTypeCount);
    s_RenderNodeTypes[index] = RenderNodeTypeEntry{prepare, cleanup, mainThread, job};
}

// Registering a cleanup again replaces its run version; a null run removes the entry and frees its
// slot.
void RegisterRenderNodeRunCleanup(RenderNodeCleanupCallback cleanup, RenderNodeRunCleanupCallback run)
{
    if (cleanup == nullptr)
        return;
    RunCleanupEntry* free = nullptr;
    for (RunCleanupEntry& entry : s_RunCleanups)
    {
        if (entry.cleanup == cleanup)
        {
            entry.run = run;
            if (run == nullptr)
                entry.cleanup = nullptr;
            return;
        }
        // The free slot is just remembered here. The same cleanup may still stand further back,
        // and filling the hole at once would list it twice.
        if (entry.cleanup == nullptr && free == nullptr)
            free = &entry;
    }
    if (run == nullptr)
        return;
    if (free == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Render node run cleanups are full: %d entries", kRunCleanupCount);
    *free = RunCleanupEntry{cleanup, run};
}

// Marks nodes from begin up to end, exclusive, as having their references in the batch's shared
// list, so that the scan and the release pass over them. Ranges are stored as flat begin and end
// pairs and must arrive in ascending order, because their readers walk the gaps between them.
void HoldRenderNodeReferencesInQueue(RenderNodeBatchContext& context, int32_t begin, int32_t end)
{
    if (begin >= end)
        return;
    dynamic_array<int32_t>& ranges = context.heldRanges;
    // A range that starts where the last one ended extends it: 10 to 14 followed by 14 to 20 is
    // kept as the single pair 10, 20.
    if (!ranges.empty() && ranges.back() == begin)
        ranges.back() = end;
    else
    {
        ranges.push_back(begin);
        ranges.push_back(end);
    }
}

// Packs the batch index into the upper 32 bits and the item's position across all lists into the
// lower 32. In batch 2, item 5 of a run that starts at 300 is stored as 2 above and 305 below.
void DeferRenderNodeToMainThread(RenderNodeBatchContext& context, size_t itemInRun)
{
    uint64_t item = context.firstItemIndex + itemInRun;
    context.deferred.push_back((uint64_t(uint32_t(context.batchIndex)) << 32) | (item & 0xFFFFFFFFu));
}

namespace
{
// 8-byte aligned from the queue's pages; a fresh page (of at least 32 KB)
// when the current one lacks room.
void* AllocateFromPages(RenderNodeQueue& queue, PagedBuffer& pages, size_t size)
{
    // Rounds up to a multiple of 8, so the next allocation is aligned too: 13 becomes 16, and 16
    // stays 16.
    size = (size + 7) & ~size_t(7);
    if (pages.GetCurrentPage() == nullptr || pages.GetUsed() + size > pages.GetPageSize())
        pages = PagedBuffer(queue.GetPageAllocator());
    // A size above the page size has already failed the room test, so the buffer reset here is a
    // fresh one and no data in use is lost.
    if (size > pages.GetPageSize())
        pages.Reset(uint32_t(size));
    return pages.Allocate(uint32_t(size));
}
} // namespace

void* AllocateRenderNodePagesSlow(RenderNodeQueue& queue, PagedBuffer& pages, size_t size)
{
    return AllocateFromPages(queue, pages, size);
}

RenderNodeQueue::RenderNodeQueue(MemLabel label)
    : m_Nodes(label), m_PageAllocator("RenderNodeQueue", label), m_PreparationFlags(0), m_ProjectorNodeCount(0),
      m_HeldReferences(label), m_HeldRanges(label), m_NodesHoldReferences(false)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    ReleaseNodes();
}

// The release has to come first: it finds the references by reading the old nodes, which the
// resize does not preserve.
void RenderNodeQueue::Reset(size_t count)
{
    ReleaseNodes();
    m_ProjectorNodeCount = 0;
    // The preparation writes every node whole.
    m_Nodes.resize_uninitialized(count, true);
}

// Returns the index of the first added node, or the current size for a count of 0. Pointers to
// nodes taken before the call may be stale after it, since the array can move as it grows.
int32_t RenderNodeQueue::AppendBlankNodes(size_t count)
{
    const size_t first = m_Nodes.size();
    if (count == 0)
        return int32_t(first);
    m_Nodes.resize_uninitialized(first + count);
    // Zeroed nodes have null pointers and zero counts, so releasing one that was never filled does
    // nothing.
    std::memset(static_cast<void*>(m_Nodes.data() + first), 0, count * sizeof(RenderNode));
    return int32_t(first);
}

// Combines the five pointers that ReleaseNodeRange acts on. A new field that owns a reference must
// be added in both places, or nodes holding nothing else would be skipped at the release. An empty
// range gives false.
bool RenderNodeQueue::HoldsReferences(const RenderNode* nodes, int32_t begin, int32_t end)
{
    // Branch-free within runs of eight: a queue without references is read
    // whole, one with them (every mesh node) stops at its first run.
    // A sub-item array with no items counts too; releasing it is harmless.
    uintptr_t any = 0;
    for (int32_t i = begin; i < end; ++i)
    {
        any |= reinterpret_cast<uintptr_t>(nodes[i].cleanup) |
               reinterpret_cast<uintptr_t>(nodes[i].sharedMaterialData) |
               reinterpret_cast<uintptr_t>(nodes[i].subItems) | reinterpret_cast<uintptr_t>(nodes[i].materials) |
               reinterpret_cast<uintptr_t>(nodes[i].rendererData.customProperties);
        // Tests after the 8th, 16th and each further 8th node counted from begin, not from index
        // 0.
        if (((i - begin) & 7) == 7 && any != 0)
            return true;
    }
    return any != 0;
}

// Expects ranges that the combine step has already shifted, and batches in ascending order, so
// that the joined list stays sorted for ReleaseNodes.
void RenderNodeQueue::TakeHeldReferences(ThreadSharedReferenceList& references, const dynamic_array<int32_t>& ranges)
{
    m_HeldReferences.Append(references);
    for (int32_t bound : ranges)
        m_HeldRanges.push_back(bound);
}

void RenderNodeQueue::ReleaseNodes()
{
    // Reference-counted data may have been allocated with a thread's own
    // temporary label: released here, on the main thread, not in the jobs.
    if (m_NodesHoldReferences)
    {

        // Releases only the gaps between the held ranges. With 10 nodes and held ranges 2 to 5 and
        // 7 to 9, it releases nodes 0 to 1, 5 to 6 and 9; the others' references go with the
        // shared list below.
        const int32_t count = GetCount();
        int32_t from = 0;
        for (size_t r = 0; r + 1 < m_HeldRanges.size(); r += 2)
        {
            ReleaseNodeRange(from, std::min(m_HeldRanges[r], count));
            from = std::max(from, m_HeldRanges[r + 1]);
        }
        ReleaseNodeRange(from, count);
    }
    m_HeldReferences.ReleaseAll();
    m_HeldRanges.clear();
    m_NodesHoldReferences = false;
    m_Nodes.clear();
    m_MainThreadPages = PagedBuffer();
    // The pages go last because node cleanups read records that lie in them, as
    // ReleaseProjectorNode does.
    m_PageAllocator.ReleaseAll();
}

// The second argument is the index past the last node, not a length; a begin at or beyond it
// releases nothing.
void RenderNodeQueue::ReleaseNodeRange(int32_t begin, int32_t count)
{
    RenderNode* nodes = m_Nodes.data();
    // Runs of nodes share their materials: one release per run.
    ThreadSharedReferenceReleaser<SharedMaterialData> materials;
    // Remembers the last lookup, so the table is searched again only when the cleanup changes from
    // one node to the next.
    RenderNodeCleanupCallback lastCleanup = nullptr;
    RenderNodeRunCleanupCallback lastRun = nullptr;
    int32_t i = begin;
    while (i < count)
    {
        int32_t end = i + 1;
        RenderNodeCleanupCallback cleanup = nodes[i].cleanup;
        // The cleanup comes before the releases below, while the node's own references are still
        // counted and the data behind them still exists.
        if (cleanup != nullptr)
        {
            if (cleanup != lastCleanup)
            {
                lastCleanup = cleanup;
                lastRun = FindRunCleanup(cleanup);
            }
            if (lastRun != nullptr)
            {
                // Short runs: the nodes are still in the cache for the
                // releases below.
                const int32_t limit = std::min(count, i + kRunCleanupNodes);
                // Extends the run over equal cleanups up to the limit: 40 such nodes are handled
                // as runs of 16, 16 and 8.
                while (end < limit && nodes[end].cleanup == cleanup)
                    ++end;
                lastRun(nodes, i, end);
            }
            else
                cleanup(nodes, i);
        }
        for (; i < end; ++i)
        {
            RenderNode& node = nodes[i];
            if (node.sharedMaterialData != nullptr)
                node.sharedMaterialData->Release();
            // A sub-item array may have null entries, and a count may stand beside a null array;
            // both are passed over.
            for (uint32_t item = 0; item < node.subItemCount && node.subItems != nullptr; ++item)
                if (node.subItems[item] != nullptr)
                    node.subItems[item]->Release();
            for (int32_t m = 0; m < node.materialCount && node.materials != nullptr; ++m)
                materials.Release(node.materials[m].data);
            if (node.rendererData.customProperties != nullptr)
                node.rendererData.customProperties->Release();
        }
    }
}

namespace
{
// The item at a position of the five lists taken as one range.
const VisibleRenderer& ItemAt(const RenderNodeCullingLists& culling, uint64_t index)
{
    // Walks the lists, taking each one's count off the index. With lists of 3, 0 and 4 items,
    // index 5 becomes 2 after the first, passes the empty one and finds item 2 of the third.
    for (const RenderNodeCullingLists::List& list : culling.lists)
    {
        if (index < list.count)
            return list.items[index];
        index -= list.count;
    }
    // The index must be below the total of the lists; anything larger is undefined behaviour here,
    // not an error return.
    __builtin_unreachable();
}

// The job system's batch count, lowered where it would give batches of
// fewer than the minimum; the remainder is spread over the first batches.
int32_t SplitBatches(JobBatchRange* ranges, int32_t total)
{
    int32_t batches = ComputeJobBatchCount(total, kMinimumItemsPerBatch);
    // For 1000 items this is 7. If the job system asks for 8 batches, 7 are made: six of 143 items
    // and one of 142. Fewer than 128 items make a single batch.
    int32_t most = total / kMinimumItemsPerBatch;
    if (batches > most)
        batches = most > 0 ? most : 1;
    int32_t perBatch = total / batches;
    int32_t remainder = total % batches;
    uint64_t start = 0;
    for (int32_t b = 0; b < batches; ++b)
    {
        uint64_t count = uint64_t(perBatch + (b < remainder ? 1 : 0));
        ranges[b] = JobBatchRange{start, count, uint64_t(batches)};
        start += count;
    }
    return batches;
}

// Used for types without a job callback. It writes no node itself, and items flagged as having no
// default node are dropped.
void DefaultJobConversion(RenderNodeBatchContext& context, const VisibleRenderer* items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if ((items[i].flags & kVisibleRendererNoDefaultNode) == 0)
            DeferRenderNodeToMainThread(context, i);
}

// Converts one batch, possibly beside others on other threads. Its first node index equals its
// first item index, and an item makes at most one node, so two batches cannot write the same node.
void BatchJob(void* userData, uint32_t batchIndex)
{
    RenderNodeJobData& data = *static_cast<RenderNodeJobData*>(userData);
    RenderNodeBatchContext& context = data.batches[batchIndex];
    RenderNode* nodes = data.queue->GetNodes();
    uint64_t begin = data.ranges[batchIndex].start;
    uint64_t end = begin + data.ranges[batchIndex].count;
    int32_t nodeIndex = int32_t(begin);

    uint64_t listStart = 0;
    for (const RenderNodeCullingLists::List& list : data.culling.lists)
    {
        uint64_t listEnd = listStart + list.count;
        // Cuts the batch's range to the current list. With lists of 100 and 200 items, a batch
        // from 90 to 218 takes items 90 to 99 from the first and 100 to 217 from the second.
        uint64_t from = begin > listStart ? begin : listStart;
        uint64_t to = end < listEnd ? end : listEnd;
        while (from < to)
        {
            const VisibleRenderer* run = list.items + (from - listStart);
            const VisibleRenderer* limit = list.items + (to - listStart);
            // Neighbouring items of one type go to the callback in a single call. A run ends at a
            // type change, at the end of the list or at the end of the batch.
            uint32_t type = run->rendererType & kRendererTypeMask;
            const VisibleRenderer* runEnd = run + 1;
            while (runEnd != limit && (runEnd->rendererType & kRendererTypeMask) == type)
                ++runEnd;
            size_t runLength = size_t(runEnd - run);

            // Must be set before the callback, since deferring an item adds its position in the
            // run to this value.
            context.firstItemIndex = from;
            const RenderNodeTypeEntry* entry = FindType(type);
            if (entry != nullptr && entry->job != nullptr)
            {
                int32_t next = entry->job(context, run, runLength, nodes, nodeIndex, data.prepared[type]);
                // A callback makes at most one node per item of its run.
                if (next >= nodeIndex && next <= nodeIndex + int32_t(runLength))
                    nodeIndex = next;
                else
                    LogReportFormat(kLogModeError, 0, "Render node type %u returned node index %d for %d items from %d",
                                    type, next, int32_t(runLength), nodeIndex);
            }
            else
                DefaultJobConversion(context, run, runLength);
            from += runLength;
        }
        listStart = listEnd;
    }
    data.batchNodeEnd[batchIndex] = nodeIndex;
    // Only the nodes outside the held ranges may hold references of their own.
    bool holds = false;
    // Scans the gaps between the held ranges and, after the loop, the rest up to the last node
    // written. One hit is enough, so the scan stops there.
    int32_t from = int32_t(begin);
    for (size_t r = 0; r + 1 < context.heldRanges.size() && !holds; r += 2)
    {
        holds = RenderNodeQueue::HoldsReferences(nodes, from, context.heldRanges[r]);
        from = context.heldRanges[r + 1];
    }
    data.batchHoldsReferences[batchIndex] = holds || RenderNodeQueue::HoldsReferences(nodes, from, nodeIndex);
}

// Runs alone after all batches and moves their nodes together. If batch 0 started at 0 with 143
// items but made 140 nodes, batch 1's nodes move down by 3, from 143 to 140.
void CombineJob(void* userData)
{
    RenderNodeJobData& data = *static_cast<RenderNodeJobData*>(userData);
    RenderNode* nodes = data.queue->GetNodes();
    int32_t write = data.batchCount > 0 ? data.batchNodeEnd[0] : 0;
    // The flag belongs to the whole queue, so it is set here by one thread and not by the parallel
    // batches.
    for (int32_t b = 0; b < data.batchCount; ++b)
        if (data.batchHoldsReferences[b])
            data.queue->NoteHeldReferences();
    for (int32_t b = 1; b < data.batchCount; ++b)
    {
        int32_t first = int32_t(data.ranges[b].start);
        // Batches behind no gap stay where they are.
        if (first == write)
        {
            write = data.batchNodeEnd[b];
            continue;
        }
        // The batch's held ranges move with its nodes.
        const int32_t shift = write - first;
        for (int32_t& bound : data.batches[b].heldRanges)
            bound += shift;
        // The target lies below the source, so copying upwards is correct even where the two
        // overlap. The references move with the copy; the old slots are cut off by the count and
        // not released.
        for (int32_t read = first; read < data.batchNodeEnd[b]; ++read, ++write)
            nodes[write] = nodes[read];
    }
    data.queue->SetCount(size_t(write));
}
} // namespace

// Returns null when there are no items, which FinishRenderNodeQueue accepts; projectors then get
// no nodes either. The optional fence is one the batches must wait for before they read the items.
RenderNodeJobData* PrepareRenderNodeQueue(RenderNodeQueue& queue, const RenderNodeCullingLists& culling, uint32_t flags,
                                          const JobWaitHandle* fence)
{
    size_t total = 0;
    for (const RenderNodeCullingLists::List& list : culling.lists)
        total += list.count;
    if (total == 0)
    {
        // Nothing of an earlier pass may stay drawable.
        queue.Reset(0);
        return nullptr;
    }

    void* memory = AllocateWithLabel(sizeof(RenderNodeJobData), 16, kMemTempJobAlloc, 0, "", 0);
    // The empty parentheses zero the plain members first, so scheduled and runAtFinish start out
    // false.
    RenderNodeJobData* data = new (memory) RenderNodeJobData();
    data->queue = &queue;
    data->culling = culling;
    data->total = int32_t(total);
    data->flags = flags;
    queue.SetPreparationFlags(flags);
    queue.SetLODSelection(culling.lod);
    // Each registered type is prepared, even if none of its items is visible, which keeps the
    // calls paired with the cleanup loop at the finish.
    for (int32_t i = 0; i < kRenderNodeTypeCount; ++i)
        data->prepared[i] = s_RenderNodeTypes[i].prepare != nullptr ? s_RenderNodeTypes[i].prepare() : nullptr;

    // Projectors add at most one node each, after the renderers'.
    size_t projectors = 0;
    if ((flags & kRenderNodeQueueProjectors) != 0 && GetRenderManager() != nullptr)
        projectors = GetRenderManager()->GetProjectors().size();
    data->projectorReserve = int32_t(projectors);
    // Sizes the array for the projectors as well, then puts the count back to the items, so the
    // finish can raise it again within the size reserved here.
    queue.Reset(total + projectors);
    queue.SetCount(total);

    data->batchCount = SplitBatches(data->ranges, int32_t(total));
    // Filled before any batch starts, since the batches read it through their contexts.
    if (s_LightingContextSetup != nullptr)
        s_LightingContextSetup(data->lighting);
    // The queue points into the job data, so the finish must clear this pointer before it frees
    // the data.
    queue.SetLightingContext(&data->lighting);
    for (int32_t b = 0; b < data->batchCount; ++b)
    {
        RenderNodeBatchContext& context = data->batches[b];
        context.queue = &queue;
        context.lighting = &data->lighting;
        context.batchIndex = b;
        context.firstItemIndex = data->ranges[b].start;
        context.deferred.set_memory_label(kMemTempJobAlloc);
        // The starting value describes an empty batch; BatchJob replaces it with the real end.
        data->batchNodeEnd[b] = int32_t(data->ranges[b].start);
    }

    if (GetJobQueue() != nullptr && data->batchCount > 1)
    {
        JobWaitHandle dependency = fence != nullptr ? *fence : JobWaitHandle();
        // The same batches to the same threads each frame: a batch's nodes
        // are then rewritten in the cache that holds them from last frame.
        ScheduleJobForEachDepends(data->fence, &BatchJob, data, uint32_t(data->batchCount), dependency, &CombineJob,
                                  kJobScheduleWorkerAffinity);
        data->scheduled = true;
    }
    else if (GetJobQueue() != nullptr)
    {
        if (fence != nullptr)
            data->fence = *fence;
        data->runAtFinish = true;
    }
    else
    {
        // Without a job queue the batches run here in order. The caller's fence is waited on but
        // left as it is.
        if (fence != nullptr)
            WaitForJobsWithoutClearing(*fence);
        for (int32_t b = 0; b < data->batchCount; ++b)
            BatchJob(data, uint32_t(b));
        CombineJob(data);
    }
    return data;
}

// Completes the preparation and frees the data, which must not be used afterwards. Returns whether
// the final node count, projectors included, differs from the item count; null data gives false.
bool FinishRenderNodeQueue(RenderNodeJobData* data)
{
    if (data == nullptr)
        return false;
    if (data->scheduled)
        WaitForJobs(data->fence);
    else if (data->runAtFinish)
    {
        WaitForJobsWithoutClearing(data->fence);
        // Batch 0 is the whole work here, because runAtFinish is set only when there is a single
        // batch.
        BatchJob(data, 0);
        CombineJob(data);
    }

    RenderNodeQueue& queue = *data->queue;
    // Comes after the combine step, which has moved the held ranges to the nodes' final places.
    for (int32_t b = 0; b < data->batchCount; ++b)
        queue.TakeHeldReferences(data->batches[b].heldReferences, data->batches[b].heldRanges);
    // Main-thread items write after the combined nodes, within the items'
    // reservation.
    int32_t nodeIndex = queue.GetCount();
    // Raises the count so that the callbacks can write behind the combined nodes. With 300 items,
    // 250 nodes from the jobs and 40 deferred items that each make one, nodes 250 to 289 are
    // written and the count ends at 290.
    queue.SetCount(size_t(data->total));
    for (int32_t b = 0; b < data->batchCount; ++b)
    {
        for (uint64_t deferred : data->batches[b].deferred)
        {
            // An item both converted and deferred would run past the nodes.
            if (nodeIndex >= data->total)
            {
                LogReportFormat(kLogModeError, 0, "Render node queue is full: %d nodes", data->total);
                break;
            }
            // The lower half alone locates the item, as it counts across all lists and not within
            // the batch.
            const VisibleRenderer& item = ItemAt(data->culling, deferred & 0xFFFFFFFFu);
            uint32_t type = item.rendererType & kRendererTypeMask;
            const RenderNodeTypeEntry* entry = FindType(type);
            int32_t next = entry != nullptr && entry->mainThread != nullptr
                               ? entry->mainThread(queue, item, nodeIndex, data->prepared[type])
                               : AddRendererNode(queue, item, nodeIndex);
            // A main-thread conversion may add one node or none; any other index is reported and
            // the position kept.
            if (next == nodeIndex + 1)
            {
                if (RenderNodeQueue::HoldsReferences(queue.GetNodes(), nodeIndex, next))
                    queue.NoteHeldReferences();
                nodeIndex = next;
            }
            else if (next == nodeIndex)
                continue;
            else
                LogReportFormat(kLogModeError, 0, "Render node type %u returned node index %d after %d", type, next,
                                nodeIndex);
        }
    }
    if ((data->flags & kRenderNodeQueueProjectors) != 0 && GetRenderManager() != nullptr)
    {
        int32_t projectorNodes = 0;
        // The map gives the projectors in ascending key order, and their nodes follow in that
        // order. They come last because each one collects from the nodes before it.
        for (const auto& [key, projector] : GetRenderManager()->GetProjectors())
        {
            // Only as many as were reserved (a projector added meanwhile waits).
            if (projector == nullptr || projectorNodes == data->projectorReserve)
                continue;
            // The slot must lie within the count before it is written. If the projector adds
            // nothing, the next one uses the same slot.
            queue.SetCount(size_t(nodeIndex + 1));
            if (AddProjectorNodes(*projector, key, queue, nodeIndex))
            {
                ++nodeIndex;
                ++projectorNodes;
            }
        }
        queue.SetProjectorNodeCount(projectorNodes);
    }
    // Cuts off the slots that items without a node and refused projectors left unused.
    queue.SetCount(size_t(nodeIndex));

    for (int32_t i = 0; i < kRenderNodeTypeCount; ++i)
        if (s_RenderNodeTypes[i].cleanup != nullptr)
            s_RenderNodeTypes[i].cleanup(data->prepared[i]);
    bool changed = nodeIndex != data->total;
    queue.SetLightingContext(nullptr);
    // The object was built with placement new, so its destructor is called by hand before the
    // memory is returned.
    data->~RenderNodeJobData();
    FreeWithLabel(data, kMemTempJobAlloc);
    return changed;
}

// Both halves in one blocking call, with no fence to wait for.
bool PrepareAndFinishRenderNodeQueue(const RenderNodeCullingLists& culling, uint32_t flags, RenderNodeQueue& queue)
{
    return FinishRenderNodeQueue(PrepareRenderNodeQueue(queue, culling, flags));
}

// Builds four matrices that start from world space: texture coordinates, a distance ramp, a
// near-to-far ramp and the clip matrix for culling. Each operation is applied on the right, so the
// last one multiplied in acts first on a point. The far plane must be neither 0 nor equal to the
// near plane, as both ramps divide by these values.
ProjectorMatrices ComputeProjectorMatrices(const ProjectorParameters& projector, const Matrix4x4f& worldToLocal)
{
    const float nearPlane = projector.nearClipPlane;
    const float farPlane = projector.farClipPlane;
    Matrix4x4f projection;
    if (projector.orthographic)
    {
        float halfWidth = projector.orthographicSize * projector.aspectRatio;
        projection.SetOrtho(-halfWidth, halfWidth, -projector.orthographicSize, projector.orthographicSize, nearPlane,
                            farPlane);
    }
    else
        projection.SetPerspective(projector.fieldOfView, projector.aspectRatio, nearPlane, farPlane);

    // The projector looks down its +z; the projection down -z.
    Matrix4x4f flipped = projection;
    flipped.Scale(Vector3f(1, 1, -1));

    // Moves z into x: the distance and clip ramps are read from x.
    Matrix4x4f zToX;
    zToX.SetIdentity();
    zToX.Get(0, 0) = 0;
    zToX.Get(0, 2) = 1;

    ProjectorMatrices result;
    // Takes x and y from the range -1 to 1 into 0 to 1: the scale halves them, and the translation
    // adds half of w, which becomes 0.5 after the divide. Scaling before the projection gives the
    // same result because both projections are symmetric in x and y.
    result.textureProjection.SetTranslate(Vector3f(0.5f, 0.5f, 0));
    result.textureProjection.Multiply(flipped);
    result.textureProjection.Scale(Vector3f(0.5f, 0.5f, 1));
    result.textureProjection.Multiply(worldToLocal);

    // The ramp is depth divided by the far distance: at far 100, a point at depth 25 gets x =
    // 0.25.
    float inverseFar = 1.0f / farPlane;
    result.distance = zToX;
    result.distance.Scale(Vector3f(inverseFar, inverseFar, inverseFar));
    result.distance.Multiply(worldToLocal);

    // Subtracts the near distance first and then divides by the range, so near gives 0 and far
    // gives 1. With near 1 and far 11, depth 6 gives 0.5.
    float inverseRange = 1.0f / (farPlane - nearPlane);
    result.clip = zToX;
    result.clip.Scale(Vector3f(inverseRange, inverseRange, inverseRange));
    result.clip.Translate(Vector3f(-nearPlane, -nearPlane, -nearPlane));
    result.clip.Multiply(worldToLocal);

    result.frustum = flipped;
    result.frustum.Multiply(worldToLocal);
    return result;
}

namespace
{
// The six planes (left, right, bottom, top, near, far) of a clip matrix,
// normals inward.
void FrustumPlanes(const Matrix4x4f& m, Plane planes[6])
{
    // Adds or subtracts a row of the matrix and its w row: i = 0 gives w + x for left, i = 3 gives
    // w - y for top. A point is inside a plane when the sum is not negative. The near plane is w +
    // z, which fits clip depths from -w to w.
    for (int i = 0; i < 6; ++i)
    {
        int row = i / 2;
        float sign = i % 2 == 0 ? 1.0f : -1.0f;
        Plane& p = planes[i];
        p.a = m.Get(3, 0) + sign * m.Get(row, 0);
        p.b = m.Get(3, 1) + sign * m.Get(row, 1);
        p.c = m.Get(3, 2) + sign * m.Get(row, 2);
        p.d = m.Get(3, 3) + sign * m.Get(row, 3);
        // Unit normals make d a true distance, which a box test with extents relies on. A plane
        // with a zero normal is left as it is to avoid dividing by 0.
        float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        if (length > 0)
        {
            p.a /= length;
            p.b /= length;
            p.c /= length;
            p.d /= length;
        }
    }
}

// The cleanup of projector nodes. It drops the material reference and clears the pointer, so a
// second call does nothing; the record's memory belongs to the queue's pages.
void ReleaseProjectorNode(RenderNode* nodes, int32_t nodeIndex)
{
    ProjectorDrawRecord* record = static_cast<ProjectorDrawRecord*>(nodes[nodeIndex].customData);
    if (record != nullptr && record->materialData != nullptr)
    {
        record->materialData->Release();
        record->materialData = nullptr;
    }
}

} // namespace

void SetRenderNodeLightingContextSetup(RenderNodeLightingContextSetup setup)
{
    s_LightingContextSetup = setup;
}

// The callback is read when a projector node is made, so nodes that already exist keep the earlier
// one.
void SetProjectorNodeRenderCallback(RenderNodeRenderCallback callback)
{
    s_ProjectorRenderCallback = callback;
}

// Writes at most one node, at nodeIndex, which lists the earlier nodes the projector touches. The
// caller must have raised the count past that index. On false the node is not written and no
// material reference is kept.
bool AddProjectorNodes(Projector& projector, int32_t key, RenderNodeQueue& queue, int32_t nodeIndex)
{
    RenderManagerCamera* camera = GetRenderManager() != nullptr ? GetRenderManager()->GetCurrentCamera() : nullptr;
    // Without a current camera the layer and replacement shader tests are skipped and the
    // projector is accepted.
    if (camera != nullptr)
    {
        int32_t layer = projector.GetLayer();
        // The range test comes first because shifting a 32-bit value by a negative amount or by
        // more than 31 is undefined.
        if (layer < 0 || layer > 31 || (camera->GetCullingMask() & (1u << layer)) == 0)
            return false;
        if (camera->UsesReplacementShader())
            return false;
    }
    int32_t passCount = 0;
    // The reference acquired here is owned by this function until the record takes it, so each
    // later failure path has to release it.
    RenderNodeSharedData* material = projector.AcquireMaterialData(passCount);
    if (material == nullptr)
        return false;

    ProjectorMatrices matrices =
        ComputeProjectorMatrices(projector.GetParameters(), projector.GetWorldToLocalMatrixNoScale());
    Plane planes[6];
    FrustumPlanes(matrices.frustum, planes);

    RenderNode* nodes = queue.GetNodes();
    uint32_t ignoreLayers = projector.GetIgnoreLayers();
    dynamic_array<int32_t> collected(kMemTempAlloc);
    for (int32_t i = 0; i < nodeIndex; ++i)
    {
        int32_t layer = nodes[i].layer;
        // A node whose layer lies outside 0 to 31 cannot be in the mask and so counts as not
        // ignored.
        bool ignored = layer >= 0 && layer < 32 && (ignoreLayers & (1u << layer)) != 0;
        if (!ignored && IntersectAABBFrustum(nodes[i].worldAABB, planes))
            collected.push_back(i);
    }
    if (collected.empty())
    {
        material->Release();
        return false;
    }

    // The buffer is local, but its pages belong to the queue's allocator, so the indices and the
    // record last until the queue releases its nodes.
    PagedBuffer pages;
    int32_t* indices = static_cast<int32_t*>(AllocateFromPages(queue, pages, collected.size() * sizeof(int32_t)));
    ProjectorDrawRecord* record =
        static_cast<ProjectorDrawRecord*>(AllocateFromPages(queue, pages, sizeof(ProjectorDrawRecord)));
    if (indices == nullptr || record == nullptr)
    {
        material->Release();
        return false;
    }
    // The indices are positions in this queue. They hold because the combine step is over; moving
    // nodes afterwards would make them point at the wrong ones.
    std::memcpy(indices, collected.data(), collected.size() * sizeof(int32_t));
    *record = ProjectorDrawRecord{material, matrices, &projector, 0, passCount, int32_t(collected.size()), indices};

    RenderNode& node = nodes[nodeIndex];
    // The slot may hold old bytes or a moved node's pointers. Clearing it whole keeps the later
    // release from dropping references this node does not own.
    node = RenderNode{};
    node.localToWorld.SetIdentity();
    // For a projector node this field carries the projector's key instead of a layer.
    node.layer = key;
    node.subItemCount = 1;
    node.customData = record;
    node.render = s_ProjectorRenderCallback;
    node.cleanup = &ReleaseProjectorNode;
    // Without this note ReleaseNodes could skip the nodes altogether, and the cleanup that drops
    // the material reference would not run.
    queue.NoteHeldReferences();
    return true;
}
