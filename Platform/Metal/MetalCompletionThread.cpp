#include "Platform/Metal/MetalCompletionThread.h"

#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/GpuSync.h"
#include "Platform/Metal/MTLCommandBuffer.h"

namespace metal
{
MetalCompletionThread& MetalCompletionThread::Get()
{
    // Kept for the process: a device may be released on the thread itself.
    static MetalCompletionThread* const s_Thread = CORVA_NEW(MetalCompletionThread, kMemGfxDevice)();
    return *s_Thread;
}

MetalCompletionThread::MetalCompletionThread()
{
    m_Thread.SetName("MetalCompletion");
    m_Thread.Run(&Run, this);
}

void* MetalCompletionThread::Run(void* self)
{
    static_cast<MetalCompletionThread*>(self)->Loop();
    return nullptr;
}

void MetalCompletionThread::Submit(MTLCommandBuffer* buffer, bool wake)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.push_back(buffer);
    }
    if (wake)
        m_Work.notify_one();
}

void MetalCompletionThread::WaitUntilCompleted(const MTLCommandBuffer* buffer)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!buffer->m_Finished.load(std::memory_order_acquire))
    {
        // The buffers before it and then itself, on this thread, as long as
        // nobody else is at work: no hand-over to the completion thread.
        if (!m_Busy && !m_Held && !m_Pending.empty())
            CompleteFront(lock);
        else
            m_Done.wait(lock);
    }
}

void MetalCompletionThread::SetHeld(bool held)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = held;
    }
    m_Work.notify_one();
}

void MetalCompletionThread::Loop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Work.wait(lock, [this] { return !m_Pending.empty() && !m_Held && !m_Busy; });
        CompleteFront(lock);
    }
}

void MetalCompletionThread::CompleteFront(std::unique_lock<std::mutex>& lock)
{
    // It stays first until it is done, so that the order holds.
    MTLCommandBuffer* buffer = m_Pending.front();
    m_Busy = true;
    lock.unlock();
    {
        const GpuSyncFunctions& sync = GetGpuSyncFunctions();
        const char* reason = buffer->m_FailureReason;
        if (reason == nullptr)
        {
            buffer->m_Status.store(MTLCommandBufferStatusScheduled, std::memory_order_release);
            GpuFenceWait result;
            do
                result = sync.waitFence(buffer->m_Display, buffer->m_Fence, kWaitSliceNanoseconds);
            while (result == kGpuFenceTimeout);
            if (result != kGpuFenceSignalled)
                reason = "waiting for its fence failed";
        }
        if (buffer->m_Fence != nullptr)
            sync.destroyFence(buffer->m_Display, buffer->m_Fence);
        buffer->m_Fence = nullptr;
        {
            AutoreleasePool pool;
            buffer->Finish(reason != nullptr, reason);
        }
    }
    lock.lock();
    m_Pending.pop_front();
    m_Busy = false;
    m_Done.notify_all();
    if (!m_Pending.empty())
        m_Work.notify_one();
    // The buffer may be the last of what holds its device: let it go with
    // the mutex released.
    lock.unlock();
    buffer->release();
    lock.lock();
}
} // namespace metal
