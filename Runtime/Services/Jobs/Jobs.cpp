/*
 * Keeps the single main job queue and forwards scheduling to it. CreateJobQueue has to run first;
 * after that each schedule function waits for the handle it is given, asks the queue for a new
 * group and writes the result back into the same handle. Without a queue an error is logged and
 * the caller gets an empty handle. The queue pointer is read without a lock, so creation and
 * destruction must not overlap other calls.
 */
#include "Runtime/Services/Jobs/Jobs.h"

#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
JobQueue* s_JobQueue = nullptr;

constexpr int32_t kMaxJobWorkers = 128;
constexpr uint64_t kWorkerTemporaryAllocatorSize = 0x40000;
constexpr uint32_t kMainQueueCreationFlags = 3;

JobQueue* MainQueueOrReport()
{
    if (s_JobQueue == nullptr)
        LogReport(kLogModeError, "Jobs cannot be scheduled: the job queue has not been created");
    return s_JobQueue;
}
} // namespace

int32_t ComputeJobWorkerCount(int32_t requested, int32_t processorCount)
{
    const int32_t count = requested == -1 ? processorCount - 1 : requested;
    // Only exactly -1 means automatic: 8 processors give 7 workers, and 1 processor gives 0, which
    // the outer max lifts to 1. A request of 500 becomes 128, and -2 is clamped to 0 and so also
    // ends as 1.
    return std::max(std::clamp(count, 0, kMaxJobWorkers), 1);
}

void CreateJobQueue(const char* name, const char* workerName, int32_t workerCount)
{
    if (s_JobQueue != nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "The job queue '%s' already exists", s_JobQueue->GetName());
    // Placed after the check above, so a refused second call does not create the free lists again.
    CreateJobFreeLists();
    const int32_t workers = ComputeJobWorkerCount(workerCount, systeminfo::GetProcessorCount());
    s_JobQueue = CORVA_NEW(JobQueue, kMemThread)(name, workerName, workers, kWorkerTemporaryAllocatorSize, -1,
                                                 kMainQueueCreationFlags);
}

void DestroyJobQueue()
{
    if (s_JobQueue == nullptr)
        return;
    // The pointer stays set during the shutdown, so a job that is still finishing can reach the
    // queue through GetJobQueue.
    s_JobQueue->Shutdown(JobQueue::kQuitImmediately);
    CORVA_DELETE(s_JobQueue, kMemThread);
    // Makes a second destroy return early and lets CreateJobQueue build a new queue.
    s_JobQueue = nullptr;
}

JobQueue* GetJobQueue()
{
    return s_JobQueue;
}

int32_t GetJobQueueWorkerCount()
{
    return s_JobQueue != nullptr ? s_JobQueue->GetWorkerCount() : 0;
}

JobWaitHandle ScheduleJob(JobWaitHandle& handle, JobFunc function, void* userData, uint32_t flags)
{
    return ScheduleJobDepends(handle, function, userData, JobWaitHandle(), flags);
}

JobWaitHandle ScheduleJobDepends(JobWaitHandle& handle, JobFunc function, void* userData,
                                 const JobWaitHandle& dependency, uint32_t flags)
{
    // The handle is about to be overwritten, and the caller could no longer wait for the old group
    // through it. If dependency is the same object as handle, it has been waited for and emptied
    // by the time it is passed on.
    WaitForJobs(handle);
    if (JobQueue* queue = MainQueueOrReport())
        handle = queue->ScheduleJob(function, userData, dependency, flags);
    return handle;
}

JobWaitHandle ScheduleJobForEach(JobWaitHandle& handle, JobForEachFunc function, void* userData, uint32_t count,
                                 JobFunc combine, uint32_t flags)
{
    return ScheduleJobForEachDepends(handle, function, userData, count, JobWaitHandle(), combine, flags);
}

JobWaitHandle ScheduleJobForEachDepends(JobWaitHandle& handle, JobForEachFunc function, void* userData, uint32_t count,
                                        const JobWaitHandle& dependency, JobFunc combine, uint32_t flags)
{
    WaitForJobs(handle);
    if (JobQueue* queue = MainQueueOrReport())
        handle = queue->ScheduleJobForEach(function, userData, count, combine, dependency, flags);
    return handle;
}

JobWaitHandle ScheduleMultipleJobs(JobWaitHandle& handle, const JobDescriptor* jobs, uint32_t count,
                                   const JobWaitHandle& dependency, uint32_t flags)
{
    WaitForJobs(handle);
    if (JobQueue* queue = MainQueueOrReport())
        handle = queue->ScheduleMultipleJobs(jobs, count, dependency, flags);
    return handle;
}

void WaitForJobs(JobWaitHandle& handle)
{
    WaitForJobGroup(handle, true);
    handle = JobWaitHandle();
}

void WaitForJobsWithoutClearing(const JobWaitHandle& handle)
{
    WaitForJobGroup(handle, true);
}

bool IsJobDone(const JobWaitHandle& handle)
{
    return IsJobGroupDone(handle);
}

bool ExecuteJobFromQueue()
{
    // Answers false without a queue and logs nothing, unlike the schedule functions.
    return s_JobQueue != nullptr && s_JobQueue->ExecuteOneJob();
}

void SetJobQueuePriority(JobQueue* queue, int32_t priority)
{
    if (queue != nullptr)
        queue->SetPriority(priority);
}
