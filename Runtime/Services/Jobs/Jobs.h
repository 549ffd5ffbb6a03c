#pragma once

#include "Runtime/Services/Jobs/JobQueue.h"

// The main job queue and the functions that schedule on it. Every schedule
// function first completes what the handle it is given still refers to, then
// stores the new handle in it and returns it.

// Creates the free lists and the main queue. Worker count -1 means one less
// than the processors; the count is kept within 0..128 and is at least 1.
void CreateJobQueue(const char* name, const char* workerName, int32_t workerCount);
// Stops the main queue's workers after their current job and destroys it.
void DestroyJobQueue();
// The worker count that CreateJobQueue makes of a requested count.
int32_t ComputeJobWorkerCount(int32_t requested, int32_t processorCount);

// Null when there is none.
JobQueue* GetJobQueue();
// 0 when there is no main queue.
int32_t GetJobQueueWorkerCount();

// Flags: kJobScheduleStartImmediately, kJobScheduleNoDependency.
JobWaitHandle ScheduleJob(JobWaitHandle& handle, JobFunc function, void* userData, uint32_t flags = 0);
// An empty dependency falls back to the queue's default one.
JobWaitHandle ScheduleJobDepends(JobWaitHandle& handle, JobFunc function, void* userData,
                                 const JobWaitHandle& dependency, uint32_t flags = 0);
// One job per index 0..count-1, then the combine function (may be null)
// once, with the same user data. Zero items give the empty handle and no
// combine; more than kMaxJobForEachCount items are refused.
JobWaitHandle ScheduleJobForEach(JobWaitHandle& handle, JobForEachFunc function, void* userData, uint32_t count,
                                 JobFunc combine, uint32_t flags = 0);
JobWaitHandle ScheduleJobForEachDepends(JobWaitHandle& handle, JobForEachFunc function, void* userData, uint32_t count,
                                        const JobWaitHandle& dependency, JobFunc combine, uint32_t flags = 0);
JobWaitHandle ScheduleMultipleJobs(JobWaitHandle& handle, const JobDescriptor* jobs, uint32_t count,
                                   const JobWaitHandle& dependency, uint32_t flags = 0);

// Waits until the group has finished, running queued jobs meanwhile, and
// clears the handle.
void WaitForJobs(JobWaitHandle& handle);
void WaitForJobsWithoutClearing(const JobWaitHandle& handle);
bool IsJobDone(const JobWaitHandle& handle);
// Runs one ready job or starts one queued group of the main queue.
bool ExecuteJobFromQueue();

void SetJobQueuePriority(JobQueue* queue, int32_t priority);
