#pragma once

#include "Runtime/Services/Jobs/JobQueue.h"

// Several for-each handles combined into one: a job that waits for all of
// them.
struct JobDependencyList
{
    uint32_t capacity;
    uint32_t count;
    uint32_t scheduled;
    JobWaitHandle entries[1];
};

// Holds a dependency list while it is filled, then the handle of the job
// that waits for it.
struct JobDependencyListHandle
{
    JobWaitHandle handle;
    JobDependencyList* list = nullptr;
};

// Completes what the holder refers to, then gives it a new list of capacity
// entries (none for capacity 0).
void CreateJobDependencyList(JobDependencyListHandle& holder, uint32_t capacity);
// Schedules the for-each and adds its handle to the holder's list. Refused
// with an error, scheduling nothing, when there is no list or it is full.
JobWaitHandle AddJobDependency(JobDependencyListHandle& holder, JobForEachFunc function, void* userData, uint32_t count,
                               const JobWaitHandle& dependency, JobFunc combine, uint32_t flags = 0);
// Schedules the job that waits for every handle of the list in order and
// then frees it; the holder then holds that job's handle. An empty list
// gives the empty handle.
JobWaitHandle ScheduleJobDependencyList(JobDependencyListHandle& holder, uint32_t flags = 0);
