/*
 * Checks how ScheduleForwardRenderJobs cuts a loop's pass entries into jobs and what each job
 * finds in its scratch. The test passes RecordJob as the job function; it appends a JobView per
 * run to s_Jobs, which is then compared with the list in the case. Both that list and the expected
 * device are globals, since the job function receives only its scratch and the loop, and SetUp
 * resets them for each case. The parallel switch and the job queue are global too and are undone
 * after a case.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace
{
// What one job saw of its scratch when the device ran it.
struct JobView
{
    uint32_t first;
    uint32_t end;
    // Index of the first callback node that this job still has to consider, counted after the
    // ordinary nodes.
    uint32_t cursor;
    // Queue of the entry just before the job's first one, or the start of the queue range where
    // there is no such entry or no callback node to place.
    int32_t queueAtStart;
    int32_t queueStart;
    int32_t queueEnd;
    bool last;
    bool onDevice;
    // The fixture's reference plus one for each scratch not yet finished, so three jobs see 4, 3
    // and 2.
    int32_t contextReferences;

    bool operator==(const JobView&) const = default;
};

// Lets gtest print a readable view when the job lists differ.
std::ostream& operator<<(std::ostream& out, const JobView& v)
{
    return out << "[" << v.first << ", " << v.end << ") cursor " << v.cursor << " queue " << v.queueAtStart << " in "
               << v.queueStart << ".." << v.queueEnd << (v.last ? " last" : "") << (v.onDevice ? "" : " off-device")
               << " refs " << v.contextReferences;
}

std::vector<JobView> s_Jobs;
GfxDevice* s_Expected = nullptr;

void RecordJob(GfxDeviceAsyncCommand::ArgScratch* scratch, void* userData)
{
    ForwardShaderRenderLoopScratch& job = *static_cast<ForwardShaderRenderLoopScratch*>(scratch);
    ForwardShaderRenderLoop& loop = *static_cast<ForwardShaderRenderLoop*>(userData);
    // The scratch and the loop must refer to the same context, as the scratch holds a counted
    // reference to it.
    EXPECT_EQ(loop.context, job.context);
    s_Jobs.push_back(JobView{job.firstEntry, job.endEntry, job.callbackNodeCursor, job.queueAtStart, job.queueStart,
                             job.queueEnd, job.lastJob != 0, job.device == s_Expected, job.context->refCount.load()});
}

struct SplitCase
{
    const char* name;
    uint32_t entries;
    int workers;
    bool parallel;
    bool grab;
    // Callback-node queues (the nodes follow 10 ordinary nodes).
    std::vector<int32_t> callbacks;
    bool skipCallbacks;
    bool opaque;
    std::vector<JobView> jobs;
};

class ForwardRenderJobsTest : public testing::TestWithParam<SplitCase>
{
protected:
    void SetUp() override
    {
        s_Jobs.clear();
        s_Expected = &device;
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // Ten ordinary nodes put the first callback node at index 10, the lowest cursor a job can
        // have.
        data->nodeQueue.Reset(10);
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, nullptr, data, nullptr);
    }
    void TearDown() override
    {
        CameraLoopContext::Release(context);
        // The context must have given back its reference to the cull data by now, leaving the
        // fixture's own.
        EXPECT_EQ(1, data->GetRefCount());
        data->Release();
        SetParallelRenderJobsEnabled(false);
    }

    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
    CullRenderData* data = nullptr;
    CameraLoopContext* context = nullptr;
};

// Entry j's record has queue 1000 + 10 j (opaque) or 2600 + j (transparent).
TEST_P(ForwardRenderJobsTest, SplitsTheEntriesAndSetsEachJobsCallbackCursor)
{
    const SplitCase& c = GetParam();
    HangGuard guard;
    for (int32_t queue : c.callbacks)
        data->callbackNodes.push_back(RenderCallbackNode{queue, 1, nullptr});
    context->skipCallbackNodes = c.skipCallbacks ? 1 : 0;
    RenderObjectRecordList records(kMemTempJobAlloc);
    for (uint32_t j = 0; j < c.entries; ++j)
    {
        RenderObjectRecord record{};
        // The highest queue in the cases is 1000 + 10 * 999 = 10990, which fits the 16-bit field.
        record.renderQueue = int16_t(c.opaque ? 1000 + 10 * j : 2600 + j);
        records.push_back(record);
    }
    ForwardShaderRenderLoop* loop = CORVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(*context, records);
    // Entries refer to records by index, in the same order, so entry j has the queue of record j.
    for (uint32_t j = 0; j < c.entries; ++j)
        loop->passEntries.push_back(ForwardPassEntry{nullptr, j, 0});
    if (c.grab)
        loop->flags |= kForwardLoopGrabPass;
    SetParallelRenderJobsEnabled(c.parallel);
    // The queue has to exist before scheduling, because its worker count decides how many jobs the
    // entries are split into.
    if (c.workers > 0)
        CreateJobQueue("RenderJobsTest", "RenderJobsWorker", c.workers);

    JobWaitHandle sortFence;
    ScheduleForwardRenderJobs(*loop, sortFence, c.opaque, false, ShaderPassContext(), &RecordJob);
    EXPECT_TRUE(sortFence.IsEmpty());
    EXPECT_EQ(c.jobs, s_Jobs);
    EXPECT_EQ(1, context->refCount.load()) << "every scratch gave its reference back";
    // All jobs of a loop go to the device in one call, also when the loop is empty or not split.
    EXPECT_EQ(1u, device.CountOf("ExecuteAsyncCommands"));
    // The loop is still alive after its jobs and is handed back through the device. The context
    // count above was already 1, so the loop itself holds no reference to it.
    device.ReleaseAsyncCommandObject(loop);
    if (c.workers > 0)
        DestroyJobQueue();
}

constexpr uint32_t kCallbackStart = 10;

// A job gets max(128, entries / workers + 1) entries and the last one takes the rest: 300 over 2
// gives 151 and 149. The fourth and the next two numbers are the queue at the start and the range,
// 0 to 2501 for opaque and 2501 to 5000 for transparent. In TransparentQueues job 1 follows entry
// 150 with queue 2750, so the node at 2700 is passed and the one at 2800 is not: cursor 11.
// Without callback nodes the queue at the start stays at the range's start, while skipped nodes
// still get it but leave the cursor alone.
INSTANTIATE_TEST_SUITE_P(
    Splits, ForwardRenderJobsTest,
    testing::Values(
        SplitCase{"EmptyLoop", 0, 3, true, false, {1500}, false, true, {{0, 0, 10, 0, 0, 2501, true, true, 2}}},
        SplitCase{"JobsFlagOff", 300, 4, false, false, {1500}, false, true, {{0, 300, 10, 0, 0, 2501, true, true, 2}}},
        // 300 entries over 4 jobs: max(128, 76) per job.
        SplitCase{"MinimumPerJob",
                  300,
                  4,
                  true,
                  false,
                  {},
                  false,
                  true,
                  {{0, 128, 10, 0, 0, 2501, false, true, 4},
                   {128, 256, 10, 0, 0, 2501, false, true, 3},
                   {256, 300, 10, 0, 0, 2501, true, true, 2}}},
        // Grabs go through the camera's prepared records: a grab pass
        // splits like any other list.
        SplitCase{"AGrabPassSplitsLikeAnyOther",
                  300,
                  4,
                  true,
                  true,
                  {},
                  false,
                  true,
                  {{0, 128, 10, 0, 0, 2501, false, true, 4},
                   {128, 256, 10, 0, 0, 2501, false, true, 3},
                   {256, 300, 10, 0, 0, 2501, true, true, 2}}},
        // 1000 entries over 3 jobs: 334 per job. Job 1 starts after entry
        // 333 (queue 4330): callback nodes up to 4330 have run; job 2 after
        // entry 667 (queue 7670).
        SplitCase{"UnevenSplitWithCallbackCursors",
                  1000,
                  3,
                  true,
                  false,
                  {500, 1000, 4000, 4330, 4331, 9000, 20000},
                  false,
                  true,
                  {{0, 334, kCallbackStart, 0, 0, 2501, false, true, 4},
                   {334, 668, kCallbackStart + 4, 4330, 0, 2501, false, true, 3},
                   {668, 1000, kCallbackStart + 5, 7670, 0, 2501, true, true, 2}}},
        SplitCase{"SkippedCallbackNodesKeepTheCursor",
                  1000,
                  3,
                  true,
                  false,
                  {500, 1000, 4000},
                  true,
                  true,
                  {{0, 334, kCallbackStart, 0, 0, 2501, false, true, 4},
                   {334, 668, kCallbackStart, 4330, 0, 2501, false, true, 3},
                   {668, 1000, kCallbackStart, 7670, 0, 2501, true, true, 2}}},
        SplitCase{"TransparentQueues",
                  300,
                  2,
                  true,
                  false,
                  {2700, 2800},
                  false,
                  false,
                  {{0, 151, kCallbackStart, 2501, 2501, 5000, false, true, 3},
                   {151, 300, kCallbackStart + 1, 2750, 2501, 5000, true, true, 2}}},
        SplitCase{"NoCallbackNodesNoCursorJob",
                  300,
                  2,
                  true,
                  false,
                  {},
                  false,
                  false,
                  {{0, 151, 10, 2501, 2501, 5000, false, true, 3}, {151, 300, 10, 2501, 2501, 5000, true, true, 2}}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });
} // namespace
