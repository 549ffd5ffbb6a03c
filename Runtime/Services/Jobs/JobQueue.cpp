#include "Runtime/Services/Jobs/JobQueue.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <algorithm>
#include <climits>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace
{
LockFreeStack* s_GroupFreeList = nullptr;
LockFreeStack* s_JobFreeList = nullptr;
// Group-queue nodes not in use: tokens handed back by the queues that
// dequeued them and the dummies of queues that went away. They are reused
// before new nodes are made and freed with the lists.
LockFreeStack* s_SpareGroupNodes = nullptr;

// The main thread's record for sleeping while it waits.
struct WaitSemaphoreRecord
{
    Semaphore semaphore;
};

void FreeWaitSemaphoreRecord(void* record)
{
    CORVA_DELETE(static_cast<WaitSemaphoreRecord*>(record), kMemThread);
}

pthread_key_t CreateWaitSemaphoreKey()
{
    pthread_key_t key;
    pthread_key_create(&key, FreeWaitSemaphoreRecord);
    return key;
}

const pthread_key_t s_WaitSemaphoreKey = CreateWaitSemaphoreKey();

Semaphore& GetThreadWaitSemaphore()
{
    WaitSemaphoreRecord* record = static_cast<WaitSemaphoreRecord*>(pthread_getspecific(s_WaitSemaphoreKey));
    if (record == nullptr)
    {
        record = CORVA_NEW(WaitSemaphoreRecord, kMemThread)();
        pthread_setspecific(s_WaitSemaphoreKey, record);
    }
    return record->semaphore;
}

// A wait for a group stays awake this long before it blocks: a completion
// that comes within a few microseconds then costs no wake-up.
constexpr int32_t kSpinRoundsBeforeBlocking = 256;
constexpr int32_t kPausesPerSpinRound = 16;

void PauseOneSpinRound()
{
    for (int32_t i = 0; i < kPausesPerSpinRound; ++i)
        AtomicPair::Pause();
}

// An idle worker yields between its later rounds: on a loaded machine a
// pure spin holds a processor that the thread bringing the next work (or
// the one that thread waits on) needs, and every hand-off grows slower.
constexpr int32_t kPureIdleSpinRounds = 16;
// An idle worker with nothing pending blocks after this many rounds (some
// 60 microseconds, enough for the next of a run of short fan-outs): a
// frame's fan-outs are mostly further apart, and a worker that polls
// through such a gap only takes processor time from the threads doing the
// frame's other work (a software rasterizer's among them) before it is
// woken anyway.
constexpr int32_t kIdleRoundsBeforeBlocking = 64;

void IdleSpinRound(int32_t round)
{
    PauseOneSpinRound();
    if (round >= kPureIdleSpinRounds)
        sched_yield();
}

// The function of a waiter record on a release list.
void SignalWaiter(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

// Links are written atomically: a stale pop or dequeue on another thread may
// still read them (and then fail its compare-and-swap).
inline void SetNext(LockFreeNode* node, LockFreeNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELAXED);
}

inline void SetNext(LockFreeQueueNode* node, LockFreeQueueNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELAXED);
}

inline void SetPayload(LockFreeQueueNode* node, void* group)
{
    __atomic_store_n(&node->payload[0], group, __ATOMIC_RELAXED);
    __atomic_store_n(&node->payload[1], static_cast<void*>(nullptr), __ATOMIC_RELAXED);
    __atomic_store_n(&node->payload[2], static_cast<void*>(nullptr), __ATOMIC_RELAXED);
}

inline JobInfo* JobsOf(AtomicPair::Word word)
{
    return static_cast<JobInfo*>(AtomicPair::PointerOf(word));
}

inline uint32_t VersionOf(AtomicPair::Word word)
{
    return static_cast<uint32_t>(AtomicPair::TagOf(word));
}

// Acquire, against the release where a recycled group is given its queue: a
// waiter that reads the queue of the group's next life then also sees this
// life finished.
inline JobQueue* QueueOf(const JobGroup* group)
{
    return group->queue.load(std::memory_order_acquire);
}

JobInfo* NewJobInfo()
{
    return new (CORVA_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16)) JobInfo();
}

// An empty list grows by `spares` more: a worker gives its record back
// only after the waiter it released may already be making its next group.
JobInfo* AcquireJobInfo(int32_t spares = 0)
{
    JobInfo* job = static_cast<JobInfo*>(s_JobFreeList->Pop());
    if (job == nullptr)
    {
        for (int32_t i = 0; i < spares; ++i)
            s_JobFreeList->Push(NewJobInfo());
        job = NewJobInfo();
    }
    SetNext(job, nullptr);
    return job;
}

void ReleaseJobInfo(JobInfo* job)
{
    s_JobFreeList->Push(job);
}

LockFreeQueueNode* NewGroupNode()
{
    LockFreeQueueNode* node =
        static_cast<LockFreeQueueNode*>(CORVA_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
    // Stale queue readers may look at its payload before it is first set.
    *node = LockFreeQueueNode{};
    return node;
}

// An empty pool grows by `spares` more than asked: a thread can hold a record
// for a moment after the frame is done with it (a completing worker, a token
// not yet dequeued), and a steady frame should reach its high mark once, not
// a little higher now and then.
LockFreeQueueNode* AcquireGroupNode(int32_t spares)
{
    LockFreeQueueNode* node = reinterpret_cast<LockFreeQueueNode*>(s_SpareGroupNodes->Pop());
    if (node == nullptr)
    {
        for (int32_t i = 0; i < spares; ++i)
            s_SpareGroupNodes->Push(reinterpret_cast<LockFreeNode*>(NewGroupNode()));
        node = NewGroupNode();
    }
    SetNext(node, nullptr);
    return node;
}

JobGroup* NewGroupRecord()
{
    JobGroup* group = new (CORVA_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), alignof(JobGroup))) JobGroup();
    group->jobs.Clear();
    group->node = AcquireGroupNode(0);
    return group;
}

// A token's version: the tag of the life it was made for.
inline intptr_t TokenVersionOf(void* const* payload)
{
    return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(payload[1]));
}

// Tags only grow: once the life has started (or a later one begun), the
// token can never start anything again.
bool IsStaleGroupToken(void* const* payload)
{
    const JobGroup* group = static_cast<const JobGroup*>(payload[0]);
    return group != nullptr && group->jobs.LoadTag() != TokenVersionOf(payload);
}

void FreeRecycledRecords()
{
    if (s_GroupFreeList != nullptr)
    {
        LockFreeNode* node = s_GroupFreeList->PopAll();
        while (node != nullptr)
        {
            LockFreeNode* next = node->next;
            LockFreeQueueNode* groupNode = reinterpret_cast<LockFreeQueueNode*>(node);
            JobGroup* group = static_cast<JobGroup*>(groupNode->payload[0]);
            group->~JobGroup();
            CORVA_FREE(kMemThread, group);
            CORVA_FREE(kMemThread, groupNode);
            node = next;
        }
    }
    if (s_SpareGroupNodes != nullptr)
    {
        LockFreeNode* node = s_SpareGroupNodes->PopAll();
        while (node != nullptr)
        {
            LockFreeNode* next = node->next;
            CORVA_FREE(kMemThread, node);
            node = next;
        }
    }
    if (s_JobFreeList != nullptr)
    {
        LockFreeNode* node = s_JobFreeList->PopAll();
        while (node != nullptr)
        {
            LockFreeNode* next = node->next;
            CORVA_FREE(kMemThread, node);
            node = next;
        }
    }
}

// Prepends first..last to a running group's release list while its version
// is still expectedTag.
bool AttachToReleaseList(JobGroup* group, intptr_t expectedTag, JobInfo* first, JobInfo* last)
{
    AtomicPair::Word word = group->jobs.LoadWord();
    while (AtomicPair::TagOf(word) == expectedTag)
    {
        SetNext(last, JobsOf(word));
        if (group->jobs.CompareExchange(word, AtomicPair::Pack(first, expectedTag)))
            return true;
    }
    return false;
}

bool IsDefaultDependency(const JobGroup* group)
{
    const JobQueue* queue = QueueOf(group);
    return queue != nullptr && queue->GetDefaultDependency().group == group;
}

bool IsRealDependency(const JobWaitHandle& dependency)
{
    return dependency.group != nullptr && !IsDefaultDependency(dependency.group);
}
} // namespace

void CreateJobFreeLists()
{
    if (s_GroupFreeList == nullptr)
        s_GroupFreeList = CreateLockFreeStack();
    if (s_JobFreeList == nullptr)
        s_JobFreeList = CreateLockFreeStack();
    if (s_SpareGroupNodes == nullptr)
        s_SpareGroupNodes = CreateLockFreeStack();
}

void DestroyJobFreeLists()
{
    FreeRecycledRecords();
    DestroyLockFreeStack(s_GroupFreeList);
    DestroyLockFreeStack(s_JobFreeList);
    DestroyLockFreeStack(s_SpareGroupNodes);
    s_GroupFreeList = nullptr;
    s_JobFreeList = nullptr;
    s_SpareGroupNodes = nullptr;
}

bool JobFreeListsExist()
{
    return s_GroupFreeList != nullptr && s_JobFreeList != nullptr && s_SpareGroupNodes != nullptr;
}

// ---------------------------------------------------------------------------
// Wake semaphore

void JobWakeSemaphore::Signal(int32_t count)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int32_t current = m_Count.load(std::memory_order_relaxed);
    for (;;)
    {
        // With more sleepers than releases, current + count stays negative
        // and is the target itself.
        const int32_t target = std::min(m_Limit, current + count);
        if (target == current)
            return;
        if (m_Count.compare_exchange_weak(current, target, std::memory_order_seq_cst))
        {
            for (int32_t value = current; value < target; ++value)
            {
                if (value < 0)
                    m_Semaphore.Signal();
            }
            return;
        }
    }
}

void JobWakeSemaphore::Wait()
{
    int32_t current = m_Count.load(std::memory_order_relaxed);
    for (;;)
    {
        if (current - 1 == INT32_MIN)
            return;
        if (m_Count.compare_exchange_weak(current, current - 1, std::memory_order_seq_cst))
            break;
    }
    if (current <= 0)
        m_Semaphore.Wait();
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// ---------------------------------------------------------------------------
// Running, chaining and completing

void CompleteJobGroup(JobGroup* group)
{
    // The version can only move on here, so the started tag read first stays
    // valid for the exchange.
    const intptr_t startedTag = AtomicPair::TagOf(group->jobs.LoadWord());
    JobInfo* record = static_cast<JobInfo*>(group->jobs.ExchangeToNull(AtomicPair::NextTag(startedTag)));

    JobQueue* releaseQueue = nullptr;
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    int32_t released = 0;
    auto flush = [&]()
    {
        if (first == nullptr)
            return;
        releaseQueue->PushReady(first, last);
        releaseQueue->Wake(released);
        first = last = nullptr;
        released = 0;
    };

    while (record != nullptr)
    {
        JobInfo* next = static_cast<JobInfo*>(record->next);
        if (record->function.single == &SignalWaiter)
        {
            void* semaphore = record->userData;
            ReleaseJobInfo(record);
            SignalWaiter(semaphore);
        }
        else
        {
            // Dependent jobs go back to the queue their group was scheduled
            // on, in one push per run of the same queue.
            JobQueue* queue = QueueOf(record->group);
            if (queue != releaseQueue)
            {
                flush();
                releaseQueue = queue;
            }
            SetNext(record, nullptr);
            if (last == nullptr)
                first = record;
            else
                SetNext(last, record);
            last = record;
            ++released;
        }
        record = next;
    }
    flush();
    JobQueue::RecycleGroup(group);
}

namespace
{
// Claims the next run of a for-each group's indices: long runs while much is
// left, down to single indices at the end, so that runners finish together.
bool ClaimItems(JobGroup* group, uint32_t& begin, uint32_t& end)
{
    const uint32_t count = group->itemCount;
    const uint32_t divisor = group->runnerCount * 4;
    uint32_t next = group->nextItem.load(std::memory_order_relaxed);
    for (;;)
    {
        if (next >= count)
            return false;
        const uint32_t run = std::max((count - next) / divisor, 1u);
        if (group->nextItem.compare_exchange_weak(next, next + run, std::memory_order_relaxed))
        {
            begin = next;
            end = next + run;
            return true;
        }
    }
}

bool ClaimAffinityItem(JobGroup* group, uint32_t index)
{
    const uint64_t bit = uint64_t(1) << index;
    return (group->claimedItems.load(std::memory_order_relaxed) & bit) == 0 &&
           (group->claimedItems.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

// The runner's own indices first (those homed at its thread's slot), then
// whatever the other slots have left, last first.
uint32_t RunAffinityItems(const JobInfo* job, JobGroup* group)
{
    const JobForEachFunc function = job->function.forEach;
    void* const userData = job->userData;
    const uint32_t count = group->itemCount;
    const uint32_t slots = group->affinitySlots;
    const uint32_t home = uint32_t(QueueOf(group)->GetCurrentWorkerSlot()) % slots;
    uint32_t done = 0;
    for (uint32_t index = home; index < count; index += slots)
        if (ClaimAffinityItem(group, index))
        {
            function(userData, index);
            ++done;
        }
    // From the end: a late thread still finds its first indices.
    for (uint32_t index = count; index-- != 0;)
        if (index % slots != home && ClaimAffinityItem(group, index))
        {
            function(userData, index);
            ++done;
        }
    return done;
}

// True when this runner finished the group's last items.
bool RunForEachItems(const JobInfo* job, JobGroup* group)
{
    uint32_t done = 0;
    if (group->affinitySlots != 0)
        done = RunAffinityItems(job, group);
    else
    {
        const JobForEachFunc function = job->function.forEach;
        void* const userData = job->userData;
        uint32_t begin;
        uint32_t end;
        while (ClaimItems(group, begin, end))
        {
            for (uint32_t index = begin; index != end; ++index)
                function(userData, index);
            done += end - begin;
        }
    }
    return done != 0 && group->itemsLeft.fetch_sub(done, std::memory_order_acq_rel) == done;
}
} // namespace

void ExecuteJob(JobInfo* job, uint32_t decrement)
{
    JobGroup* group = job->group;
    QueueOf(group)->m_PendingJobs.fetch_sub(1, std::memory_order_seq_cst);

    if (IsRealDependency(group->dependency) && !IsJobGroupDone(group->dependency))
        WaitForJobGroup(group->dependency, false);

    if ((job->flags & kJobForEachItemFlag) != 0)
    {
        // The combine function's share of the count goes with the runner
        // that ran it, so the group cannot complete before it.
        if (RunForEachItems(job, group) && group->combineFunction != nullptr)
        {
            group->combineFunction(group->combineUserData);
            ++decrement;
        }
    }
    else
    {
        job->function.single(job->userData);
    }

    // Once the count drops, another thread may finish and recycle the group.
    if (group->count.fetch_sub(decrement, std::memory_order_seq_cst) == decrement)
        CompleteJobGroup(group);
    ReleaseJobInfo(job);
}

// A run of unstarted groups is linked from the oldest dependency outward, so
// that only the oldest one's jobs reach a ready stack.
void ChainBehindDependency(JobGroup* group, JobInfo* first, JobInfo* last)
{
    JobWaitHandle dependency = group->dependency;
    for (;;)
    {
        if (!IsRealDependency(dependency))
        {
            QueueOf(first->group)->PushReady(first, last);
            return;
        }
        JobGroup* other = dependency.group;
        const AtomicPair::Word word = other->jobs.LoadWord();
        const uint32_t version = VersionOf(word);
        const intptr_t tag = AtomicPair::TagOf(word);
        if (version == dependency.version - 2)
        {
            JobInfo* otherJobs = JobsOf(word);
            if (otherJobs != nullptr && other->jobs.TakeIfUnchanged(otherJobs, tag) != nullptr)
            {
                // Nobody else can finish it now: its jobs are in our hands.
                if (!AttachToReleaseList(other, AtomicPair::NextTag(tag), first, last))
                    QueueOf(first->group)->PushReady(first, last);
                first = otherJobs;
                last = other->tail;
                dependency = other->dependency;
            }
            // Taken by another thread: look again, it is running now.
            continue;
        }
        if (version == dependency.version - 1)
        {
            if (AttachToReleaseList(other, tag, first, last))
                return;
            continue;
        }
        QueueOf(first->group)->PushReady(first, last);
        return;
    }
}

// The caller took the group's jobs: without a real dependency the first one
// runs here and the rest go to the ready stack.
void StartTakenJobs(JobGroup* group, JobInfo* first)
{
    if (IsRealDependency(group->dependency))
    {
        ChainBehindDependency(group, first, group->tail);
        return;
    }
    if (first != group->tail)
        QueueOf(group)->PushReady(static_cast<JobInfo*>(first->next), group->tail);
    ExecuteJob(first, 1);
}

bool IsJobGroupDone(const JobWaitHandle& handle)
{
    if (handle.group == nullptr)
        return true;
    // A full read of the pair: a caller that finds the group done goes on to
    // read what its jobs wrote.
    const uint32_t version = VersionOf(handle.group->jobs.LoadWord());
    return version != handle.version - 2 && version != handle.version - 1;
}

void WaitForJobGroup(const JobWaitHandle& handle, bool mayBlock)
{
    JobGroup* group = handle.group;
    if (group == nullptr)
        return;
    int32_t spinRounds = 0;
    for (;;)
    {
        // The queue before the version: the group may finish and be reused by
        // another queue (one that may go away) at any moment, and only a queue
        // read before a look that finds this life still running is its own.
        JobQueue* queue = QueueOf(group);
        const AtomicPair::Word word = group->jobs.LoadWord();
        const uint32_t version = VersionOf(word);
        if (version == handle.version - 2)
        {
            JobInfo* first = JobsOf(word);
            if (first != nullptr && group->jobs.TakeIfUnchanged(first, AtomicPair::TagOf(word)) != nullptr)
                StartTakenJobs(group, first);
            continue;
        }
        if (version != handle.version - 1)
            return;

        if (queue->ExecuteReadyJob())
            continue;
        if (!mayBlock || !CurrentThreadIsMainThread())
        {
            AtomicPair::Pause();
            continue;
        }
        if (spinRounds < kSpinRoundsBeforeBlocking)
        {
            ++spinRounds;
            PauseOneSpinRound();
            continue;
        }
        spinRounds = 0;

        Semaphore& semaphore = GetThreadWaitSemaphore();
        JobInfo* waiter = AcquireJobInfo();
        waiter->function.single = &SignalWaiter;
        waiter->userData = &semaphore;
        waiter->flags = 0;
        waiter->group = group;
        if (AttachToReleaseList(group, AtomicPair::TagOf(word), waiter, waiter))
            semaphore.Wait();
        else
            ReleaseJobInfo(waiter);
    }
}

// ---------------------------------------------------------------------------
// The queue

JobQueue::JobQueue(const char* name, const char* workerName, int32_t workerCount, uint64_t temporaryAllocatorSize,
                   int32_t processorMask, uint32_t flags)
    : m_GroupQueue(CreateLockFreeQueue(kMemThread)), m_WorkerCount(std::max(workerCount, 1)), m_Workers(nullptr),
      m_Name(name), m_WorkerName(workerName), m_CreationFlag1((flags & 2) != 0)
{
    // The main thread's wait record now, not at its first blocking wait in
    // the middle of some frame.
    if (CurrentThreadIsMainThread())
        GetThreadWaitSemaphore();
    JobGroup* defaultGroup = CreateGroup(0, JobWaitHandle());
    // Its version is its current tag: a handle that counts as finished.
    m_DefaultDependency = JobWaitHandle(defaultGroup, static_cast<uint32_t>(defaultGroup->jobs.LoadTag()));

    m_WakeSemaphore.SetLimit(m_WorkerCount);
    m_Workers = static_cast<Thread*>(CORVA_MALLOC(kMemThread, sizeof(Thread) * m_WorkerCount));
    for (int32_t i = 0; i < m_WorkerCount; ++i)
    {
        Thread* worker = new (&m_Workers[i]) Thread();
        worker->SetName(m_WorkerName.c_str());
        worker->SetTemporaryAllocatorSize(temporaryAllocatorSize);
    }
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].Run(WorkerEntry, this, 0, processorMask);
}

JobQueue::~JobQueue()
{
    Shutdown(kQuitImmediately);
}

void JobQueue::Shutdown(QuitState quitState)
{
    int32_t running = kRunning;
    if (!m_QuitState.compare_exchange_strong(running, quitState, std::memory_order_seq_cst))
        return;
    m_WakeSemaphore.Signal(m_WorkerCount);
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].~Thread();
    CORVA_FREE(kMemThread, m_Workers);
    m_Workers = nullptr;
    m_WorkerCount = 0;

    // Tokens left behind: a group that finished is already recycled, one with
    // work left is abandoned with it.
    while (LockFreeQueueNode* node = m_GroupQueue->Dequeue())
        s_SpareGroupNodes->Push(reinterpret_cast<LockFreeNode*>(node));

    RecycleGroup(m_DefaultDependency.group);
    m_DefaultDependency = JobWaitHandle();
    // The free lists are shared with the other queue, which may still be
    // popping them: their records go with the lists, once no queue runs. So
    // does the last dummy node, which may have been a group's node that a
    // stale look on the other queue still reads.
    s_SpareGroupNodes->Push(reinterpret_cast<LockFreeNode*>(ReleaseLockFreeQueue(m_GroupQueue, kMemThread)));
    m_GroupQueue = nullptr;
}

Thread& JobQueue::GetWorker(int32_t index)
{
    return m_Workers[index];
}

void JobQueue::SetPriority(int32_t priority)
{
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].SetPriority(priority);
}

JobWaitHandle JobQueue::ResolveDependency(const JobWaitHandle& dependency, uint32_t flags) const
{
    if (dependency.group != nullptr)
        return dependency;
    return (flags & kJobScheduleNoDependency) != 0 ? JobWaitHandle() : m_DefaultDependency;
}

JobGroup* JobQueue::CreateGroup(uint32_t jobCount, const JobWaitHandle& dependency)
{
    LockFreeQueueNode* node = reinterpret_cast<LockFreeQueueNode*>(s_GroupFreeList->Pop());
    JobGroup* group;
    if (node != nullptr)
    {
        group = static_cast<JobGroup*>(node->payload[0]);
    }
    else
    {
        // One spare per thread, as for the tokens.
        for (int32_t i = 0; i < m_WorkerCount; ++i)
            RecycleGroup(NewGroupRecord());
        group = NewGroupRecord();
        node = group->node;
    }
    SetNext(node, nullptr);
    SetPayload(node, group);
    group->node = node;
    group->tail = nullptr;
    group->combineFunction = nullptr;
    group->combineUserData = nullptr;
    group->dependency = dependency;
    group->scheduleMode = 0;
    group->queue.store(this, std::memory_order_release);
    group->count.store(jobCount, std::memory_order_relaxed);
    if (jobCount == 0)
        return group;

    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (uint32_t i = 0; i < jobCount; ++i)
    {
        JobInfo* job = AcquireJobInfo(m_WorkerCount + 1);
        job->group = group;
        job->flags = 0;
        if (last == nullptr)
            first = job;
        else
            SetNext(last, job);
        last = job;
    }
    group->tail = last;
    // The version goes on from the group's previous life.
    group->jobs.Store(first, group->jobs.LoadTag());
    return group;
}

void JobQueue::RecycleGroup(JobGroup* group)
{
    LockFreeQueueNode* node = group->node;
    SetPayload(node, group);
    s_GroupFreeList->Push(reinterpret_cast<LockFreeNode*>(node));
}

JobWaitHandle JobQueue::ScheduleGroup(JobGroup* group, uint32_t mode)
{
    const AtomicPair::Word word = group->jobs.LoadWord();
    JobInfo* first = JobsOf(word);
    if (first == nullptr)
    {
        RecycleGroup(group);
        return JobWaitHandle();
    }
    const intptr_t tag = AtomicPair::TagOf(word);
    const uint32_t version = static_cast<uint32_t>(tag) + 2;
    int32_t jobCount = static_cast<int32_t>(group->count.load(std::memory_order_relaxed));
    if (group->combineFunction != nullptr)
        --jobCount;
    // Made before the jobs count as pending: a worker that sees them pending
    // but nowhere to take sleeps, and the token's pool pop may miss.
    LockFreeQueueNode* const token = mode == kJobScheduleStartImmediately ? nullptr : CreateQueueToken(group);
    m_PendingJobs.fetch_add(jobCount, std::memory_order_seq_cst);
    group->scheduleMode = mode;
    group->queue.store(this, std::memory_order_release);

    if (mode == kJobScheduleStartImmediately)
    {
        // Nobody knows the group yet: starting it needs no compare.
        group->jobs.Store(nullptr, AtomicPair::NextTag(tag));
        if (IsRealDependency(group->dependency))
            ChainBehindDependency(group, first, group->tail);
        else
            PushReady(first, group->tail);
    }
    else
    {
        m_GroupQueue->Enqueue(token);
    }
    Wake(jobCount);
    return JobWaitHandle(group, version);
}

void JobQueue::DropStaleTokens()
{
    while (LockFreeQueueNode* node = m_GroupQueue->DequeueIf(&IsStaleGroupToken))
        s_SpareGroupNodes->Push(reinterpret_cast<LockFreeNode*>(node));
}

LockFreeQueueNode* JobQueue::CreateQueueToken(JobGroup* group)
{
    // The workers drop stale tokens as they come to them; only an empty
    // pool makes this thread look for some first, instead of allocating.
    LockFreeQueueNode* token = reinterpret_cast<LockFreeQueueNode*>(s_SpareGroupNodes->Pop());
    if (token == nullptr)
    {
        DropStaleTokens();
        token = AcquireGroupNode(m_WorkerCount);
    }
    SetNext(token, nullptr);
    __atomic_store_n(&token->payload[0], static_cast<void*>(group), __ATOMIC_RELAXED);
    __atomic_store_n(&token->payload[1], reinterpret_cast<void*>(static_cast<uintptr_t>(group->jobs.LoadTag())),
                     __ATOMIC_RELAXED);
    __atomic_store_n(&token->payload[2], static_cast<void*>(nullptr), __ATOMIC_RELAXED);
    return token;
}

void JobQueue::EnqueueGroups(LockFreeQueueNode* first, LockFreeQueueNode* last, int32_t jobCount)
{
    m_PendingJobs.fetch_add(jobCount, std::memory_order_seq_cst);
    m_GroupQueue->EnqueueRange(first, last);
    Wake(jobCount);
}

JobWaitHandle JobQueue::ScheduleJob(JobFunc function, void* userData, const JobWaitHandle& dependency, uint32_t flags)
{
    JobGroup* group = CreateGroup(1, ResolveDependency(dependency, flags));
    JobInfo* job = group->tail;
    job->function.single = function;
    job->userData = userData;
    return ScheduleGroup(group, flags & ~kJobScheduleNoDependency);
}

JobGroup* JobQueue::CreateForEachGroup(JobForEachFunc function, void* userData, uint32_t count, JobFunc combine,
                                       const JobWaitHandle& dependency, bool affinity)
{
    // One runner per thread that can take part (the workers and a waiter).
    const uint32_t runners = std::min(count, static_cast<uint32_t>(m_WorkerCount) + 1);
    JobGroup* group = CreateGroup(runners, dependency);
    for (JobInfo* job = JobsOf(group->jobs.LoadWord()); job != nullptr; job = static_cast<JobInfo*>(job->next))
    {
        job->function.forEach = function;
        job->userData = userData;
        job->flags = kJobForEachItemFlag | kJobMultiJobItemFlag;
    }
    group->itemCount = count;
    group->runnerCount = runners;
    group->itemsLeft.store(count, std::memory_order_relaxed);
    group->nextItem.store(0, std::memory_order_relaxed);
    group->affinitySlots = affinity && count <= kMaxJobAffinityItems ? uint32_t(m_WorkerCount) + 1 : 0;
    group->claimedItems.store(0, std::memory_order_relaxed);
    if (combine != nullptr)
    {
        group->combineFunction = combine;
        group->combineUserData = userData;
        group->count.store(runners + 1, std::memory_order_relaxed);
    }
    return group;
}

JobWaitHandle JobQueue::ScheduleJobForEach(JobForEachFunc function, void* userData, uint32_t count, JobFunc combine,
                                           const JobWaitHandle& dependency, uint32_t flags)
{
    if (count > kMaxJobForEachCount)
        CORVA_REPORT_RETURN(JobWaitHandle(), kLogModeError, "ScheduleJobForEach: %u items are too many (at most %u)",
                            count, kMaxJobForEachCount);
    const JobWaitHandle resolved = ResolveDependency(dependency, flags);
    // No items: a group without jobs, which scheduling gives back at once.
    JobGroup* group = count == 0 ? CreateGroup(0, resolved)
                                 : CreateForEachGroup(function, userData, count, combine, resolved,
                                                      (flags & kJobScheduleWorkerAffinity) != 0);
    return ScheduleGroup(group, flags & ~(kJobScheduleNoDependency | kJobScheduleWorkerAffinity));
}

JobWaitHandle JobQueue::ScheduleMultipleJobs(const JobDescriptor* jobs, uint32_t count, const JobWaitHandle& dependency,
                                             uint32_t flags)
{
    if (count == 0)
        return JobWaitHandle();
    JobGroup* group = CreateGroup(count, ResolveDependency(dependency, flags));
    uint32_t index = 0;
    for (JobInfo* job = JobsOf(group->jobs.LoadWord()); job != nullptr; job = static_cast<JobInfo*>(job->next))
    {
        job->function.single = jobs[index].function;
        job->userData = jobs[index].userData;
        job->flags = kJobMultiJobItemFlag;
        ++index;
    }
    return ScheduleGroup(group, flags & ~kJobScheduleNoDependency);
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last)
{
    m_ReadyJobs.PushRange(first, last);
}

void JobQueue::Wake(int32_t jobCount)
{
    if (jobCount <= 0)
        return;
    // A worker still polling takes the work without a wake-up. The work was
    // pushed before this look, so a worker that leaves polling afterwards
    // sees it (and wakes the next one when there is more).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const int32_t wake = std::min(m_WorkerCount, jobCount) - m_PollingWorkers.load(std::memory_order_relaxed);
    if (wake > 0)
        m_WakeSemaphore.Signal(wake);
}

bool JobQueue::HasVisibleWork() const
{
    return !m_ReadyJobs.IsEmpty() || !m_GroupQueue->IsEmpty();
}

void JobQueue::LeavePolling()
{
    // Before the taken work runs (it may run long): with nobody else left
    // polling, wake a worker for whatever else was left to this one.
    m_PollingWorkers.fetch_sub(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_PollingWorkers.load(std::memory_order_relaxed) == 0 && HasVisibleWork())
        m_WakeSemaphore.Signal(1);
}

void JobQueue::ReturnToPolling()
{
    m_PollingWorkers.fetch_add(1, std::memory_order_seq_cst);
}

bool JobQueue::ExecuteReadyJob(bool fromWorkerLoop)
{
    // A plain look first: idle threads poll, and a pop is a locked exchange
    // even on an empty stack.
    if (m_ReadyJobs.IsEmpty())
        return false;
    JobInfo* job = static_cast<JobInfo*>(m_ReadyJobs.Pop());
    if (job == nullptr)
        return false;
    if (fromWorkerLoop)
        LeavePolling();
    ExecuteJob(job, 1);
    if (fromWorkerLoop)
        ReturnToPolling();
    return true;
}

bool JobQueue::StartQueuedGroup(bool fromWorkerLoop)
{
    if (m_GroupQueue->IsEmpty())
        return false;
    LockFreeQueueNode* node = m_GroupQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->payload[0]);
    const intptr_t version = TokenVersionOf(node->payload);

    // Groups are never freed while a queue runs, so the look is safe even
    // when this life is long over; the pair's tag tells a later life apart,
    // and only the life the token names can be taken. Plain loads of the
    // two halves: the take compares both at once.
    if (group->jobs.LoadTag() == version)
    {
        JobInfo* first = static_cast<JobInfo*>(group->jobs.LoadPointer());
        if (first != nullptr && group->jobs.TakeIfUnchanged(first, version) != nullptr)
        {
            if (fromWorkerLoop)
                LeavePolling();
            StartTakenJobs(group, first);
            if (fromWorkerLoop)
                ReturnToPolling();
        }
    }
    // Only now: the start above is what the workers wait for.
    s_SpareGroupNodes->Push(reinterpret_cast<LockFreeNode*>(node));
    return true;
}

bool JobQueue::ExecuteOneJob()
{
    return ExecuteReadyJob() || StartQueuedGroup();
}

void* JobQueue::WorkerEntry(void* queue)
{
    static_cast<JobQueue*>(queue)->WorkerLoop();
    return nullptr;
}

namespace
{
// The queue whose worker this thread is, and its slot there.
thread_local const JobQueue* t_JobWorkerQueue = nullptr;
thread_local int32_t t_JobWorkerSlot = 0;
} // namespace

int32_t JobQueue::GetCurrentWorkerSlot() const
{
    return t_JobWorkerQueue == this ? t_JobWorkerSlot : m_WorkerCount;
}

void JobQueue::WorkerLoop()
{
    t_JobWorkerQueue = this;
    t_JobWorkerSlot = m_NextWorkerSlot.fetch_add(1, std::memory_order_relaxed);
    m_ActiveWorkers.fetch_add(1, std::memory_order_seq_cst);
    // Awake and not in a job: schedulers count on this worker instead of
    // waking one.
    m_PollingWorkers.fetch_add(1, std::memory_order_seq_cst);
    int32_t idleRounds = 0;
    int32_t pendingRounds = 0;
    while (m_QuitState.load(std::memory_order_acquire) != kQuitImmediately)
    {
        if (ExecuteReadyJob(true) || StartQueuedGroup(true))
        {
            idleRounds = 0;
            pendingRounds = 0;
            continue;
        }
        if (m_QuitState.load(std::memory_order_acquire) == kQuitWhenIdle)
            break;
        if (m_PendingJobs.load(std::memory_order_seq_cst) < m_ActiveWorkers.load(std::memory_order_seq_cst))
        {
            if (idleRounds < kIdleRoundsBeforeBlocking)
            {
                IdleSpinRound(idleRounds++);
                continue;
            }
            idleRounds = 0;
            m_PollingWorkers.fetch_sub(1, std::memory_order_seq_cst);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            // Pushed by a thread that counted on this worker.
            if (!HasVisibleWork())
            {
                m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
                m_WakeSemaphore.Wait();
                m_ActiveWorkers.fetch_add(1, std::memory_order_seq_cst);
            }
            m_PollingWorkers.fetch_add(1, std::memory_order_seq_cst);
        }
        else
        {
            // Work counted as pending is often a moment from being visible
            // (a schedule between its count and its push, or a group behind
            // a dependency that is running): an idle worker's rounds, pure
            // then yielding, before the sleep. A sleep of 0 is no yield on
            // Linux: with the timer slack it lasts some 60 microseconds, and
            // a worker that took it while the batches it waited behind
            // finished came back after their dependent jobs had run on the
            // waiting thread alone. A count of its own, so that these rounds
            // do not bring the idle branch's block nearer.
            if (pendingRounds < kIdleRoundsBeforeBlocking)
            {
                IdleSpinRound(pendingRounds++);
                continue;
            }
            pendingRounds = 0;
            ThreadSleep(0);
        }
    }
    m_PollingWorkers.fetch_sub(1, std::memory_order_seq_cst);
    m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
}
