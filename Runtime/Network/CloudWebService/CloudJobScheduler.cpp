#include "Runtime/Network/CloudWebService/CloudJobScheduler.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Threads/Thread.h"

namespace CorvaEngine
{
namespace CloudWebService
{
bool CloudJobScheduler::Start()
{
    ScopedLock lock(m_Mutex);
    if (m_Queue != nullptr)
        return false;
    if (!JobFreeListsExist())
        CreateJobFreeLists();
    m_Queue =
        CORVA_NEW(JobQueue, kMemCloudService)("Worker Thread", "CloudJobScheduler", 1, kTemporaryAllocatorSize, -1, 0);
    m_Queue->SetPriority(kBelowNormalPriority);
    m_Running.store(true, std::memory_order_release);
    return true;
}

bool CloudJobScheduler::Stop()
{
    JobQueue* queue;
    {
        // The queue leaves the scheduler before its worker is joined: a job
        // scheduled meanwhile (a web request ending) is refused instead of
        // waiting on a worker that may itself wait for that thread.
        ScopedLock lock(m_Mutex);
        queue = m_Queue;
        m_Queue = nullptr;
        m_Running.store(false, std::memory_order_release);
    }
    if (queue == nullptr)
        return false;
    queue->Shutdown(JobQueue::kQuitWhenIdle);
    CORVA_DELETE(queue, kMemCloudService);
    return true;
}

bool CloudJobScheduler::ScheduleJob(JobFunc function, void* userData)
{
    ScopedLock lock(m_Mutex);
    if (m_Queue == nullptr)
        return false;
    m_Queue->ScheduleJob(function, userData, JobWaitHandle(), kJobScheduleQueued);
    return true;
}

const Thread* CloudJobScheduler::GetWorker()
{
    ScopedLock lock(m_Mutex);
    return m_Queue != nullptr ? &m_Queue->GetWorker(0) : nullptr;
}
} // namespace CloudWebService
} // namespace CorvaEngine
