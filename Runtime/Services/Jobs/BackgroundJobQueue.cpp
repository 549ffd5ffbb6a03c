/*
 * Runs long jobs on a JobQueue of its own and carries callbacks from other threads back to the
 * main thread. A posted callback travels as one node: taken from the free stack or allocated,
 * filled, queued, run by RunMainThreadCallbacks and pushed back for reuse. The free functions
 * forward to a single global instance, which needs the shared job free lists for its whole life.
 */
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

namespace
{
BackgroundJobQueue* s_BackgroundJobQueue = nullptr;

constexpr int32_t kBackgroundWorkerCount = 16;
constexpr uint64_t kBackgroundTemporaryAllocatorSize = 0x8000;
constexpr uint32_t kBackgroundCreationFlags = 2;

void FreeCallbackNodes(LockFreeNode* node)
{
    while (node != nullptr)
    {
        LockFreeNode* next = node->next;
        CORVA_FREE(kMemThread, node);
        node = next;
    }
}
} // namespace

// Members are built in declaration order, so the workers already run before the callback queue and
// the free stack exist. Nothing can be scheduled here until the constructor has returned.
BackgroundJobQueue::BackgroundJobQueue()
    : m_Queue("BackgroundWorker", "BackgroundWorker", kBackgroundWorkerCount, kBackgroundTemporaryAllocatorSize, -1,
              kBackgroundCreationFlags),
      m_MainThreadCallbacks(CreateLockFreeQueue(kMemThread)), m_FreeCallbackNodes(CreateLockFreeStack())
{
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    // Joins the workers before the drain: a job still running could otherwise post into containers
    // about to be destroyed.
    m_Queue.Shutdown(JobQueue::kQuitWhenIdle);
    while (LockFreeQueueNode* node = m_MainThreadCallbacks->Dequeue())
        m_FreeCallbackNodes->Push(reinterpret_cast<LockFreeNode*>(node));
    FreeCallbackNodes(m_FreeCallbackNodes->PopAll());
    DestroyLockFreeStack(m_FreeCallbackNodes);
    DestroyLockFreeQueue(m_MainThreadCallbacks, kMemThread);
}

JobWaitHandle BackgroundJobQueue::ScheduleJob(JobFunc function, void* userData, const JobWaitHandle& dependency)
{
    return m_Queue.ScheduleJob(function, userData, dependency, kJobScheduleQueued);
}

void BackgroundJobQueue::ScheduleMainThreadCallback(JobFunc function, void* userData)
{
    // Nodes are recycled until destruction, not freed, since another thread's stale pop or dequeue
    // may still read one.
    LockFreeQueueNode* node = reinterpret_cast<LockFreeQueueNode*>(m_FreeCallbackNodes->Pop());
    if (node == nullptr)
        node = static_cast<LockFreeQueueNode*>(CORVA_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
    // The payload is the callback record itself: {function, user data}.
    __atomic_store_n(&node->payload[0], reinterpret_cast<void*>(function), __ATOMIC_RELAXED);
    __atomic_store_n(&node->payload[1], userData, __ATOMIC_RELAXED);
    __atomic_store_n(&node->payload[2], static_cast<void*>(nullptr), __ATOMIC_RELAXED);
    m_MainThreadCallbacks->Enqueue(node);
}

void BackgroundJobQueue::RunMainThreadCallbacks()
{
    while (LockFreeQueueNode* node = m_MainThreadCallbacks->Dequeue())
    {
        JobFunc function = reinterpret_cast<JobFunc>(node->payload[0]);
        void* userData = node->payload[1];
        // A callback may post another, which this loop runs in the same call; one that reposts
        // itself each time keeps the loop from ending.
        function(userData);
        m_FreeCallbackNodes->Push(reinterpret_cast<LockFreeNode*>(node));
    }
}

void CreateBackgroundJobQueue()
{
    if (s_BackgroundJobQueue != nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "The background job queue already exists");
    if (!JobFreeListsExist())
        CORVA_REPORT_RETURN(, kLogModeError, "The background job queue needs the main job queue to be created first");
    s_BackgroundJobQueue = CORVA_NEW(BackgroundJobQueue, kMemThread)();
    SetJobQueuePriority(&s_BackgroundJobQueue->GetQueue(), kLowPriority);
}

void DestroyBackgroundJobQueue()
{
    // The global is cleared only after the destructor returns, so jobs finishing during the
    // shutdown can still post; those callbacks are dropped unrun.
    CORVA_DELETE(s_BackgroundJobQueue, kMemThread);
    s_BackgroundJobQueue = nullptr;
}

BackgroundJobQueue* GetBackgroundJobQueue()
{
    return s_BackgroundJobQueue;
}

void ScheduleMainThreadCallback(JobFunc function, void* userData)
{
    if (s_BackgroundJobQueue == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Main-thread callbacks need the background job queue");
    s_BackgroundJobQueue->ScheduleMainThreadCallback(function, userData);
}

void RunMainThreadCallbacks()
{
    if (s_BackgroundJobQueue != nullptr)
        s_BackgroundJobQueue->RunMainThreadCallbacks();
}

JobWaitHandle ScheduleBackgroundJob(JobFunc function, void* userData, const JobWaitHandle& dependency)
{
    // The empty handle counts as done, so a wait on it returns at once although the job never ran.
    if (s_BackgroundJobQueue == nullptr)
        CORVA_REPORT_RETURN(JobWaitHandle(), kLogModeError, "Background jobs need the background job queue");
    return s_BackgroundJobQueue->ScheduleJob(function, userData, dependency);
}
