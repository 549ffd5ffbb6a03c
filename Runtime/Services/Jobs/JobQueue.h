#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Threads/AtomicPair.h"
#include "Runtime/Services/Threads/LockFreeQueue.h"
#include "Runtime/Services/Threads/LockFreeStack.h"
#include "Runtime/Services/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class Thread;
class JobQueue;
struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, uint32_t index);

// Flags of the schedule functions.
enum JobScheduleFlags : uint32_t
{
    kJobScheduleQueued = 0,
    // Push the jobs straight onto the ready stack instead of queueing the
    // group (the only mode value that does; flag 2 is not part of the mode).
    kJobScheduleStartImmediately = 1,
    // No dependency at all, not even the queue's default one.
    kJobScheduleNoDependency = 2,
    // For-each groups of at most kMaxJobAffinityItems items: index i is run
    // by the same thread each time when that thread takes part (worker
    // i % (workers + 1), the last slot for any other thread), so data an
    // index writes every frame stays in one core's cache. Threads that run
    // out of their own indices take the others'. Ignored for larger groups.
    kJobScheduleWorkerAffinity = 4,
};

// {group, version}: finished once the group's version has moved past it.
struct JobWaitHandle
{
    JobWaitHandle() : group(nullptr), version(0) {}
    JobWaitHandle(JobGroup* g, uint32_t v) : group(g), version(v) {}

    bool IsEmpty() const { return group == nullptr; }

    JobGroup* group;
    uint32_t version;
};

struct JobDescriptor
{
    JobFunc function;
    void* userData;
};

// One job. The first word is the link of whichever list holds it.
struct JobInfo : LockFreeNode
{
    union
    {
        JobFunc single;
        JobForEachFunc forEach;
    } function;
    void* userData;
    uint32_t flags;
    JobGroup* group;
};

constexpr uint32_t kJobForEachItemFlag = 1u << 30;
constexpr uint32_t kJobMultiJobItemFlag = 1u << 31;
// For-each counts stay below 2^30, as callers have always been told.
constexpr uint32_t kMaxJobForEachCount = kJobForEachItemFlag - 1;
// One claim bit per index in an affinity group.
constexpr uint32_t kMaxJobAffinityItems = 64;

// A unit of completion. The pair's tag is the version: T while the jobs wait
// in the pointer, T + 1 while they run (the pointer is then the list of
// waiters and dependent jobs to release), T + 2 when done.
struct JobGroup
{
    AtomicPair jobs;
    // Unfinished jobs (plus one for a combine function). The group is
    // recycled the moment it drops to zero, even while a token that named
    // this life still waits in a group queue: tokens carry the version.
    std::atomic<uint32_t> count;
    JobInfo* tail;
    JobFunc combineFunction;
    void* combineUserData;
    // The group's link in the free list (never in a group queue).
    LockFreeQueueNode* node;
    JobWaitHandle dependency;
    uint32_t scheduleMode;
    // Where its jobs go when released, and whose pending count they are in.
    std::atomic<JobQueue*> queue;
    // A for-each group's jobs are runners: each claims runs of indices from
    // nextItem until none is left, so callers still see one job per index.
    // The runner that finishes the last items runs the combine function.
    uint32_t itemCount;
    uint32_t runnerCount;
    std::atomic<uint32_t> itemsLeft;
    // Home slots of an affinity group's indices (workers + 1); 0 without
    // affinity, when runners claim from nextItem.
    uint32_t affinitySlots;
    // Alone on their line: every runner hits them, waiters poll the pair.
    alignas(64) std::atomic<uint32_t> nextItem;
    // An affinity group's claimed indices, one bit each.
    std::atomic<uint64_t> claimedItems;
};

// Wakes sleeping workers; the count is negative by the number of sleepers
// and saturates at the limit.
class JobWakeSemaphore
{
public:
    void SetLimit(int32_t limit) { m_Limit = limit; }
    void Signal(int32_t count);
    void Wait();

private:
    std::atomic<int32_t> m_Count{0};
    int32_t m_Limit = 0;
    Semaphore m_Semaphore;
};

class JobQueue
{
public:
    enum QuitState
    {
        kRunning = 0,
        kQuitImmediately = 1,
        kQuitWhenIdle = 2,
    };

    // The free lists must exist (CreateJobFreeLists). workerCount is at
    // least 1.
    JobQueue(const char* name, const char* workerName, int32_t workerCount, uint64_t temporaryAllocatorSize,
             int32_t processorMask, uint32_t flags);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Stops and joins the workers and frees the recycled records; a second
    // call does nothing.
    void Shutdown(QuitState quitState);

    // Flag kJobScheduleNoDependency with an empty dependency gives none;
    // otherwise an empty dependency is the queue's default one.
    JobWaitHandle ResolveDependency(const JobWaitHandle& dependency, uint32_t flags) const;

    // Builds a group of jobCount jobs (fields left for the caller) and
    // schedules it. jobCount 0 builds a group without jobs.
    JobGroup* CreateGroup(uint32_t jobCount, const JobWaitHandle& dependency);
    // A group running function(userData, i) for every i below count, then
    // combine (may be null) once. count is 1 to kMaxJobForEachCount.
    JobGroup* CreateForEachGroup(JobForEachFunc function, void* userData, uint32_t count, JobFunc combine,
                                 const JobWaitHandle& dependency, bool affinity = false);
    JobWaitHandle ScheduleGroup(JobGroup* group, uint32_t mode);
    // A group-queue token for the group's current, unstarted life: {group,
    // version}. Dequeued after that life started or finished, it does
    // nothing. With no pooled node left, stale tokens at the front of the
    // queue are dropped first, so that groups their waiters ran themselves
    // leave no trail.
    LockFreeQueueNode* CreateQueueToken(JobGroup* group);
    // Hands the groups of already built tokens (linked first to last) to the
    // workers in one step.
    void EnqueueGroups(LockFreeQueueNode* first, LockFreeQueueNode* last, int32_t jobCount);
    // Gives a group that was built but never scheduled back.
    static void RecycleGroup(JobGroup* group);

    JobWaitHandle ScheduleJob(JobFunc function, void* userData, const JobWaitHandle& dependency, uint32_t flags);
    JobWaitHandle ScheduleJobForEach(JobForEachFunc function, void* userData, uint32_t count, JobFunc combine,
                                     const JobWaitHandle& dependency, uint32_t flags);
    JobWaitHandle ScheduleMultipleJobs(const JobDescriptor* jobs, uint32_t count, const JobWaitHandle& dependency,
                                       uint32_t flags);

    // Runs one ready job or starts one queued group; false when there was
    // neither.
    bool ExecuteOneJob();

    int32_t GetWorkerCount() const { return m_WorkerCount; }
    // The calling thread's place among this queue's workers (0 to workers
    // - 1); the worker count for any other thread.
    int32_t GetCurrentWorkerSlot() const;
    Thread& GetWorker(int32_t index);
    const JobWaitHandle& GetDefaultDependency() const { return m_DefaultDependency; }
    int32_t GetPendingJobCount() const { return m_PendingJobs.load(std::memory_order_relaxed); }
    const char* GetName() const { return m_Name.c_str(); }
    const char* GetWorkerName() const { return m_WorkerName.c_str(); }
    void SetPriority(int32_t priority);

private:
    static void* WorkerEntry(void* queue);
    void WorkerLoop();
    // fromWorkerLoop: the caller is a worker counted in m_PollingWorkers,
    // which leaves the count while the work runs.
    bool ExecuteReadyJob(bool fromWorkerLoop = false);
    bool StartQueuedGroup(bool fromWorkerLoop = false);
    void LeavePolling();
    void ReturnToPolling();
    void Wake(int32_t jobCount);
    bool HasVisibleWork() const;
    void DropStaleTokens();
    void PushReady(JobInfo* first, JobInfo* last);

    LockFreeStack m_ReadyJobs;
    LockFreeQueue* m_GroupQueue;
    JobWaitHandle m_DefaultDependency;
    int32_t m_WorkerCount;
    Thread* m_Workers;
    JobWakeSemaphore m_WakeSemaphore;
    std::atomic<int32_t> m_PendingJobs{0};
    std::atomic<int32_t> m_ActiveWorkers{0};
    std::atomic<int32_t> m_QuitState{kRunning};
    core::string m_Name;
    core::string m_WorkerName;
    bool m_CreationFlag1;
    // Workers awake and not running work: scheduling wakes only as many
    // more as the new jobs need.
    std::atomic<int32_t> m_PollingWorkers{0};
    // Hands each starting worker its slot.
    std::atomic<int32_t> m_NextWorkerSlot{0};

    friend void ExecuteJob(JobInfo* job, uint32_t decrement);
    friend void StartTakenJobs(JobGroup* group, JobInfo* first);
    friend void ChainBehindDependency(JobGroup* group, JobInfo* first, JobInfo* last);
    friend void CompleteJobGroup(JobGroup* group);
    friend void WaitForJobGroup(const JobWaitHandle& handle, bool mayBlock);
};

// Waits until the handle's group has finished, running queued jobs meanwhile.
// Only the main thread, and only with mayBlock, sleeps when there is none.
void WaitForJobGroup(const JobWaitHandle& handle, bool mayBlock);
// Never blocks; true for the empty handle.
bool IsJobGroupDone(const JobWaitHandle& handle);

// The recycled groups and job records shared by every queue.
void CreateJobFreeLists();
void DestroyJobFreeLists();
bool JobFreeListsExist();
