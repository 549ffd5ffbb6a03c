/*
 * Cuts a forward loop's pass entries into contiguous slices and hands one scratch per slice to the
 * graphics device as render jobs. The slices share one loop object, while each scratch holds its
 * own reference on the camera context until it has executed or is destroyed. With several slices
 * and callback nodes present, an extra job between the sort and the render jobs walks the entries
 * once and stores in the scratches where their slices start among the callbacks. The scheduler
 * drops its references on the scratches before it returns, but leaves the loop to its caller.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"

#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Services/Jobs/Jobs.h"

#include <algorithm>
#include <cstring>
#include <new>

// Copies the source list, so the jobs read the loop's own records and not the caller's list.
ForwardShaderRenderLoop::ForwardShaderRenderLoop(CameraLoopContext& loopContext, const RenderObjectRecordList& source)
    : Arg(kMemTempJobAlloc), context(&loopContext), records(kMemTempJobAlloc), lightBlockOffsets(kMemTempJobAlloc),
      lightBlocks(kMemTempJobAlloc), passEntries(kMemTempJobAlloc), shadowLights(kMemTempJobAlloc)
{
    records.assign(source.begin(), source.end());
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    if (lightmapData != nullptr)
        lightmapData->Release();
    GrabPass::ClearGrabRecords(grabRecordMap);
}

ForwardShaderRenderLoopScratch::ForwardShaderRenderLoopScratch(CameraLoopContext& loopContext,
                                                               const ShaderPassContext& pass)
    : ArgScratch(kMemTempJobAlloc), passContext(pass), context(&loopContext)
{
    // Paired with exactly one release, in ReleaseAfterExecute or else in the destructor.
    context->AddRef();
}

ForwardShaderRenderLoopScratch::~ForwardShaderRenderLoopScratch()
{
    // A scratch that never ran still gives its reference back.
    CameraLoopContext::Release(context);
}

void ForwardShaderRenderLoopScratch::ReleaseAfterExecute()
{
    // The member is cleared before the release, so the destructor cannot give the same reference
    // back a second time.
    CameraLoopContext* held = context;
    context = nullptr;
    CameraLoopContext::Release(held);
}

namespace
{
constexpr int32_t kOpaqueQueueStart = 0;
// Equal to the transparent start, so with an exclusive end the two ranges meet without gap or
// overlap.
constexpr int32_t kOpaqueQueueEnd = 2501;
constexpr int32_t kTransparentQueueStart = 2501;
constexpr int32_t kTransparentQueueEnd = 5000;
constexpr uint32_t kStackJobMarks = 2000;

// Input of the cursor job, which frees this block and the pointer array at its end, but not the
// scratches themselves.
struct CursorJobData
{
    ForwardShaderRenderLoopScratch** scratches;
    uint32_t scratchCount;
    ForwardShaderRenderLoop* loop;
    int32_t queueStart;
    uint32_t perJob;
};

// Replays the queue progress of the whole entry list once, so that a slice in the middle knows
// which callback nodes earlier slices have passed. Example: slices of 3, entry queues 1000, 2000,
// 2000, 2450 and callbacks at 2000 and 2400. The second slice starts at entry 3 with queue 2000
// and the cursor one past the first callback; the node at 2400 is left for that slice to run.
void AssignCallbackNodeCursors(void* userData)
{
    CursorJobData* job = static_cast<CursorJobData*>(userData);
    const uint32_t count = job->scratchCount;
    uint8_t stackMarks[kStackJobMarks];
    // Up to 1999 marks fit on the stack; from 2000 on they are allocated and freed below.
    uint8_t* marks = count < kStackJobMarks
                         ? stackMarks
                         : static_cast<uint8_t*>(AllocateWithLabel(count, 1, kMemTempAlloc, 0, __FILE__, __LINE__));
    std::memset(marks, 0, count);

    const CameraLoopContext& context = *job->loop->context;
    const CullRenderData& data = *context.cullRenderData;
    const uint32_t firstCallback = uint32_t(context.nodeQueue->GetCount());
    const uint32_t callbackCount = uint32_t(data.callbackNodes.size());
    uint32_t cursor = firstCallback;
    int32_t queue = job->queueStart;
    const dynamic_array<ForwardPassEntry>& entries = job->loop->passEntries;
    const RenderObjectRecordList& records = job->loop->records;
    for (size_t j = 0; j < entries.size(); ++j)
    {
        const uint32_t index = job->perJob != 0 ? uint32_t(j / job->perJob) : 0;
        // Stores the state before this entry's own queue is applied, and before the record check,
        // so a slice that opens on a skipped entry still gets its cursor. The mark keeps later
        // entries of the slice from overwriting it.
        if (index < count && marks[index] == 0)
        {
            job->scratches[index]->callbackNodeCursor = cursor;
            job->scratches[index]->queueAtStart = queue;
            marks[index] = 1;
        }
        const uint32_t recordIndex = entries[j].recordIndex;
        if (recordIndex >= records.size())
            continue;
        const int32_t q = records[recordIndex].renderQueue;
        // Only a rising queue can pass more callbacks; the cursor never moves back.
        if (q <= queue)
            continue;
        // The scan stops at the first node beyond q, so it relies on callbackNodes being in
        // ascending queue order. When callbacks are skipped, the cursor stays at the first one
        // while the queue still advances.
        if (context.skipCallbackNodes == 0)
            while (cursor - firstCallback < callbackCount &&
                   data.callbackNodes[cursor - firstCallback].renderQueue <= q)
                ++cursor;
        queue = q;
    }
    if (marks != stackMarks)
        FreeWithLabel(marks, kMemTempAlloc);
    FreeWithLabel(job->scratches, kMemTempJobAlloc);
    FreeWithLabel(job, kMemTempJobAlloc);
}
} // namespace

void ScheduleForwardRenderJobs(ForwardShaderRenderLoop& loop, JobWaitHandle& sortFence, bool opaque, bool shadowMaskOff,
                               const ShaderPassContext& passContext, GfxDeviceAsyncCommand::Func jobFunction)
{
    GfxDevice& device = *GetGfxDevice();
    CameraLoopContext& context = *loop.context;
    const uint32_t total = uint32_t(loop.passEntries.size());
    const int32_t jobs = std::max(1, device.GetRenderJobCount(int(total)));
    // Adding 1 keeps the size above zero and the slice count within the job count. Ten entries for
    // 4 jobs give 10 / 4 + 1 = 3, so the slices are 0-3, 3-6, 6-9 and 9-10; a device minimum of 8
    // gives just 0-8 and 8-10.
    const uint32_t perJob =
        std::max(uint32_t(std::max(0, device.GetMinItemsPerRenderJob())), total / uint32_t(jobs) + 1);

    // At most total / perJob + 1 scratches; at least one, also for no entries.
    const uint32_t capacity = total / std::max(perJob, 1u) + 1;
    ForwardShaderRenderLoopScratch** scratches = static_cast<ForwardShaderRenderLoopScratch**>(AllocateWithLabel(
        sizeof(ForwardShaderRenderLoopScratch*) * capacity, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
    const uint32_t firstCallback = context.nodeQueue != nullptr ? uint32_t(context.nodeQueue->GetCount()) : 0;
    const int32_t width = device.GetActiveRenderTargetWidth();
    const int32_t height = device.GetActiveRenderTargetHeight();
    uint32_t count = 0;
    uint32_t start = 0;
    // Runs at least once: an empty loop still gets one scratch with an empty range, which then
    // counts as the last job and can run the remaining callbacks.
    do
    {
        const uint32_t end = std::min(total, start + perJob);
        ForwardShaderRenderLoopScratch* scratch =
            CORVA_NEW(ForwardShaderRenderLoopScratch, kMemTempJobAlloc)(context, passContext);
        scratch->firstEntry = start;
        scratch->endEntry = end;
        // These start values are already right for the first slice, and for every slice when there
        // are no callback nodes; otherwise the cursor job replaces them.
        scratch->callbackNodeCursor = firstCallback;
        scratch->queueAtStart = opaque ? kOpaqueQueueStart : kTransparentQueueStart;
        scratch->queueStart = opaque ? kOpaqueQueueStart : kTransparentQueueStart;
        scratch->queueEnd = opaque ? kOpaqueQueueEnd : kTransparentQueueEnd;
        scratch->targetWidth = width;
        scratch->targetHeight = height;
        scratch->shadowMaskOff = shadowMaskOff ? 1 : 0;
        scratches[count++] = scratch;
        start = end;
    } while (start < total && count < capacity);
    scratches[count - 1]->lastJob = 1;

    JobWaitHandle fence = sortFence;
    const bool callbacks = context.cullRenderData != nullptr && !context.cullRenderData->callbackNodes.empty();
    if (count >= 2 && total != 0 && callbacks)
    {
        CursorJobData* job = static_cast<CursorJobData*>(
            AllocateWithLabel(sizeof(CursorJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
        job->scratches = static_cast<ForwardShaderRenderLoopScratch**>(AllocateWithLabel(
            sizeof(ForwardShaderRenderLoopScratch*) * count, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
        // The cursor job gets its own copy of the pointers because it and this function each free
        // their array.
        std::memcpy(job->scratches, scratches, sizeof(ForwardShaderRenderLoopScratch*) * count);
        job->scratchCount = count;
        job->loop = &loop;
        job->queueStart = scratches[0]->queueStart;
        job->perJob = perJob;
        JobWaitHandle cursorFence;
        // Must follow the sort, since the cursors depend on the final order of the entries.
        // Waiting for this fence therefore covers the sort too.
        ScheduleJobDepends(cursorFence, &AssignCallbackNodeCursors, job, sortFence);
        fence = cursorFence;
    }
    sortFence = JobWaitHandle();
    device.ExecuteAsyncCommands(int(count), jobFunction,
                                reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches), &loop, fence);
    // The base device waited already; a device that runs the jobs otherwise
    // must not leave the cursor job writing into scratches released below.
    if (!fence.IsEmpty())
        WaitForJobs(fence);
    // Gives up the creation references, only after the wait above, as the cursor job writes
    // through these pointers.
    for (uint32_t i = 0; i < count; ++i)
        scratches[i]->Release();
    FreeWithLabel(scratches, kMemTempJobAlloc);
}
