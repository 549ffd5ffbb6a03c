#pragma once

#include "Runtime/Services/Jobs/JobQueue.h"

// Collects groups for the main queue and hands them to it in one step: on
// an explicit kick, when enough jobs were collected, or when destroyed.
class JobBatchDispatcher
{
public:
    // Kick only explicitly (or on destruction).
    static constexpr int32_t kKickManually = -1;
    // Kick after as many jobs as the main queue has workers.
    static constexpr int32_t kKickPerWorkerCount = -2;

    // Flag kJobScheduleNoDependency: groups without a dependency get none
    // instead of the queue's default one.
    explicit JobBatchDispatcher(uint32_t flags = 0, int32_t maxJobsPerKick = kKickPerWorkerCount);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // Both first complete what the handle still refers to, then store the
    // new group's handle in it. An empty dependency means the dispatcher's.
    void ScheduleJob(JobWaitHandle& handle, JobFunc function, void* userData,
                     const JobWaitHandle& dependency = JobWaitHandle());
    void ScheduleJobForEach(JobWaitHandle& handle, JobForEachFunc function, void* userData, uint32_t count,
                            JobFunc combine, const JobWaitHandle& dependency = JobWaitHandle());
    void KickJobs();

    int32_t GetMaxJobsPerKick() const { return m_MaxJobsPerKick; }
    int32_t GetCollectedJobCount() const { return m_JobCount; }

private:
    void Collect(JobGroup* group, JobWaitHandle& handle, int32_t jobCount);

    // The collected groups' queue tokens, linked.
    LockFreeQueueNode* m_FirstToken;
    LockFreeQueueNode* m_LastToken;
    JobWaitHandle m_Dependency;
    int32_t m_MaxJobsPerKick;
    int32_t m_JobCount;
    // The job records behind them (a for-each has fewer than its items).
    int32_t m_QueuedJobs;
};
