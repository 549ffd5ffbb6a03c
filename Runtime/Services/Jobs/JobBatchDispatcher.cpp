/*
 * Builds job groups one at a time but publishes them together, so that a run of small schedules
 * costs one enqueue and one wake. Each schedule call creates a group, stores its handle and links
 * a token to a private list, which KickJobs hands over and empties. The main queue must outlive
 * the last kick, which the destructor makes.
 */
#include "Runtime/Services/Jobs/JobBatchDispatcher.h"

#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

JobBatchDispatcher::JobBatchDispatcher(uint32_t flags, int32_t maxJobsPerKick)
    : m_FirstToken(nullptr), m_LastToken(nullptr), m_MaxJobsPerKick(maxJobsPerKick), m_JobCount(0),
      m_QueuedJobs(0)
{
    JobQueue* queue = GetJobQueue();
    if ((flags & kJobScheduleNoDependency) == 0 && queue != nullptr)
        m_Dependency = queue->GetDefaultDependency();
    // Without workers the threshold becomes 1, so each collected group is kicked at once.
    if (m_MaxJobsPerKick == kKickPerWorkerCount)
        m_MaxJobsPerKick = std::max(GetJobQueueWorkerCount(), 1);
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobWaitHandle& handle, JobFunc function, void* userData,
                                     const JobWaitHandle& dependency)
{
    WaitForJobs(handle);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Jobs cannot be scheduled: the job queue has not been created");
    JobGroup* group = queue->CreateGroup(1, dependency.IsEmpty() ? m_Dependency : dependency);
    group->tail->function.single = function;
    group->tail->userData = userData;
    Collect(group, handle, 1);
}

void JobBatchDispatcher::ScheduleJobForEach(JobWaitHandle& handle, JobForEachFunc function, void* userData,
                                            uint32_t count, JobFunc combine, const JobWaitHandle& dependency)
{
    WaitForJobs(handle);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Jobs cannot be scheduled: the job queue has not been created");
    if (count > kMaxJobForEachCount)
        CORVA_REPORT_RETURN(, kLogModeError, "ScheduleJobForEach: %u items are too many (at most %u)", count,
                            kMaxJobForEachCount);
    // No group is made, so combine does not run either.
    if (count == 0)
        return;
    JobGroup* group =
        queue->CreateForEachGroup(function, userData, count, combine, dependency.IsEmpty() ? m_Dependency : dependency);
    Collect(group, handle, static_cast<int32_t>(count));
}

void JobBatchDispatcher::Collect(JobGroup* group, JobWaitHandle& handle, int32_t jobCount)
{
    // With tag 6 the handle gets version 8: a tag of 6 then means not started, 7 running, anything
    // else done. The handle works before the kick, as a waiter may take the jobs itself.
    handle = JobWaitHandle(group, static_cast<uint32_t>(group->jobs.LoadTag()) + 2);
    LockFreeQueueNode* token = GetJobQueue()->CreateQueueToken(group);
    if (m_LastToken == nullptr)
        m_FirstToken = token;
    else
        __atomic_store_n(&m_LastToken->next, token, __ATOMIC_RELAXED);
    m_LastToken = token;
    m_JobCount += jobCount;
    // The count word includes one share for a combine function. With 4 workers, 100 items and a
    // combine it is 5 runners + 1, so 5 are added here while m_JobCount grows by 100.
    m_QueuedJobs += static_cast<int32_t>(group->count.load(std::memory_order_relaxed)) -
                    (group->combineFunction != nullptr ? 1 : 0);
    if (m_MaxJobsPerKick != kKickManually && m_JobCount >= m_MaxJobsPerKick)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstToken == nullptr || m_JobCount == 0)
        return;
    // The jobs counted when collected, not the groups' count words now: a
    // waiter may already have run some of them, which took them off the
    // pending count.
    GetJobQueue()->EnqueueGroups(m_FirstToken, m_LastToken, m_QueuedJobs);
    // The tokens now belong to the queue and may already be reused, so no later token may be
    // linked to them.
    m_FirstToken = nullptr;
    m_LastToken = nullptr;
    m_JobCount = 0;
    m_QueuedJobs = 0;
}
