/*
 * Keeps returned video buffers for reuse and frees them by a periodic sweep. Acquire takes the
 * newest entry or allocates; Release puts a buffer back and starts the timer if none runs; Sweep
 * ages the entries and stops the timer once the pool is empty. One mutex guards the entries and
 * the stop function, and a non-null stop function is what marks the timer as running.
 */
#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"

#include "Platform/Media/DispatchQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <chrono>
#include <memory>
#include <utility>

namespace
{
MediaLoaderBufferPool* g_SharedMediaLoaderBufferPool = nullptr;

std::function<void()> StartMediaLoaderSweepTimer(std::function<void()> tick)
{
    std::shared_ptr<media::DispatchTimer> timer = std::make_shared<media::DispatchTimer>(
        media::GetGlobalDispatchQueue(media::kDispatchQueuePriorityLow), std::chrono::seconds(1), std::move(tick));
    // The returned function shares ownership of the timer, so the timer lives at least as long as
    // the pool keeps its stop function.
    return [timer] { timer->Cancel(); };
}

void InitializeMediaLoaderBufferPool(void*)
{
    g_SharedMediaLoaderBufferPool = CORVA_NEW(MediaLoaderBufferPool, kMemVideo)();
}

void CleanupMediaLoaderBufferPool(void*)
{
    CORVA_DELETE(g_SharedMediaLoaderBufferPool, kMemVideo);
    g_SharedMediaLoaderBufferPool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_MediaLoaderBufferPoolStartUp(&InitializeMediaLoaderBufferPool,
                                                                   &CleanupMediaLoaderBufferPool);
} // namespace

MediaLoaderBufferPool::MediaLoaderBufferPool() : MediaLoaderBufferPool(&StartMediaLoaderSweepTimer) {}

MediaLoaderBufferPool::MediaLoaderBufferPool(StartTimerFunction startTimer) : m_StartTimer(std::move(startTimer)) {}

MediaLoaderBufferPool::~MediaLoaderBufferPool()
{
    std::function<void()> stop;
    std::deque<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        stop = std::move(m_StopTimer);
        // A moved-from std::function has an unspecified state, so the explicit null is needed for
        // the tests of m_StopTimer to be reliable.
        m_StopTimer = nullptr;
        entries.swap(m_Entries);
    }
    // Outside the lock: a tick that is running waits for it.
    if (stop)
        stop();
    for (const Entry& entry : entries)
        CORVA_FREE(kMemVideo, entry.buffer);
}

MediaLoaderBufferPool* MediaLoaderBufferPool::GetShared()
{
    return g_SharedMediaLoaderBufferPool;
}

void* MediaLoaderBufferPool::Acquire()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Entries.empty())
        {
            void* buffer = m_Entries.back().buffer;
            m_Entries.pop_back();
            return buffer;
        }
    }
    // Reached only with the lock released, so a slow allocation does not hold up Release or Sweep.
    return AllocateWithLabel(kBufferSize, kBufferAlignment, kMemVideo, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
}

void MediaLoaderBufferPool::Release(void* buffer)
{
    if (buffer == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.push_back(Entry{buffer, 0});
    // The timer is started under the lock, and Sweep takes the same lock. A start function must
    // therefore never run the tick on the calling thread before it returns.
    if (m_Entries.size() == 1 && !m_StopTimer)
        m_StopTimer = m_StartTimer([this] { Sweep(); });
}

void MediaLoaderBufferPool::Sweep()
{
    std::function<void()> stop;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const size_t count = m_Entries.size();
        // A small pool keeps its buffers a few idle ticks; from 11 on,
        // everything goes at once.
        const int64_t limit = count == 10 ? 1 : 10 - static_cast<int64_t>(count);
        std::deque<Entry> kept;
        // The limit comes from the count before this sweep. One lone buffer has limit 9: nine
        // ticks raise its idle count from 0 to 9 and the tenth frees it. With 9 or 10 entries the
        // limit is 1; with 11 it is -1, which no idle count is below.
        for (const Entry& entry : m_Entries)
        {
            if (static_cast<int64_t>(entry.idleCount) < limit)
                kept.push_back(Entry{entry.buffer, entry.idleCount + 1});
            else
                CORVA_FREE(kMemVideo, entry.buffer);
        }
        m_Entries.swap(kept);
        if (m_Entries.empty())
        {
            stop = std::move(m_StopTimer);
            m_StopTimer = nullptr;
        }
    }
    if (stop)
        stop();
}

size_t MediaLoaderBufferPool::GetCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries.size();
}

bool MediaLoaderBufferPool::IsTimerRunning()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<bool>(m_StopTimer);
}

int32_t MediaLoaderBufferPool::GetIdleCount(size_t index)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return index < m_Entries.size() ? static_cast<int32_t>(m_Entries[index].idleCount) : -1;
}
