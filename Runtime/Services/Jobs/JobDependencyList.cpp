/*
 * Gathers the handles of several for-each jobs in a temporary list and turns them into one handle.
 * The calls go in the order create, add up to the capacity, schedule. The holder owns the list
 * until it is scheduled; then the combining job waits for the entries and frees it.
 */
#include "Runtime/Services/Jobs/JobDependencyList.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstddef>

namespace
{
void WaitForListAndFree(JobDependencyList* list)
{
    for (uint32_t i = 0; i < list->count; ++i)
        WaitForJobs(list->entries[i]);
    CORVA_FREE(kMemTempJobAlloc, list);
}

void CombinedWaitJob(void* list)
{
    WaitForListAndFree(static_cast<JobDependencyList*>(list));
}
} // namespace

void CreateJobDependencyList(JobDependencyListHandle& holder, uint32_t capacity)
{
    // A list that was never scheduled is waited for like a scheduled one.
    if (holder.list != nullptr)
    {
        WaitForListAndFree(holder.list);
        holder.list = nullptr;
    }
    WaitForJobs(holder.handle);
    if (capacity == 0)
        return;
    // entries is declared with one element but runs on past the struct: the size is the header
    // plus capacity handles.
    const size_t size = offsetof(JobDependencyList, entries) + sizeof(JobWaitHandle) * capacity;
    JobDependencyList* list = static_cast<JobDependencyList*>(CORVA_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16));
    list->capacity = capacity;
    list->count = 0;
    list->scheduled = 0;
    holder.list = list;
}

JobWaitHandle AddJobDependency(JobDependencyListHandle& holder, JobForEachFunc function, void* userData, uint32_t count,
                               const JobWaitHandle& dependency, JobFunc combine, uint32_t flags)
{
    JobDependencyList* list = holder.list;
    if (list == nullptr)
        CORVA_REPORT_RETURN(JobWaitHandle(), kLogModeError, "AddJobDependency: the dependency list was not created");
    if (list->count >= list->capacity)
        CORVA_REPORT_RETURN(JobWaitHandle(), kLogModeError,
                            "AddJobDependency: the dependency list is full (%u entries)", list->capacity);
    JobWaitHandle& entry = list->entries[list->count];
    // The block is raw memory, so each handle is constructed just before the scheduling call takes
    // it by reference.
    new (&entry) JobWaitHandle();
    ScheduleJobForEachDepends(entry, function, userData, count, dependency, combine, flags);
    list->count += 1;
    return entry;
}

JobWaitHandle ScheduleJobDependencyList(JobDependencyListHandle& holder, uint32_t flags)
{
    JobDependencyList* list = holder.list;
    if (list == nullptr)
        return holder.handle;
    // The job will free the list, so the holder lets go of it first; a second call then just
    // returns the stored handle.
    holder.list = nullptr;
    list->scheduled = 1;
    if (list->count == 0)
    {
        CORVA_FREE(kMemTempJobAlloc, list);
        holder.handle = JobWaitHandle();
        return holder.handle;
    }
    // Depending on the first entry keeps the job from starting, and holding a worker, until that
    // for-each is done; the others are waited for inside it.
    ScheduleJobDepends(holder.handle, CombinedWaitJob, list, list->entries[0], flags);
    // Without a queue nothing was scheduled: wait here instead.
    if (holder.handle.IsEmpty())
        WaitForListAndFree(list);
    return holder.handle;
}
