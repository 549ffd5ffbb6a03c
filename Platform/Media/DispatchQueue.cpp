/*
 * Runs closures one after another on a lazily started thread, and builds repeating timers on top
 * of that. Work goes in through Async under the queue's mutex, and Run takes it out in order and
 * calls it unlocked. A timer adds a second thread that only measures the period; its handler runs
 * on the queue. That thread, the queued ticks and the timer object share one State, whose mutex
 * decides whether a tick starts before or after Cancel.
 */
#include "Platform/Media/DispatchQueue.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

namespace media
{
// Only the pointer is kept, and Run reads it when the thread starts, so the text has to stay alive
// until then.
DispatchQueue::DispatchQueue(const char* threadName) : m_ThreadName(threadName) {}

DispatchQueue::~DispatchQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
}

void DispatchQueue::Async(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A queue on its way out takes no new work.
    if (m_Stopping)
        return;
    m_Work.push_back(std::move(work));
    // Run needs m_Mutex before it takes work, so m_ThreadId is set before the first closure can
    // ask IsCurrent.
    if (!m_Thread.joinable())
    {
        m_Thread = std::thread([this] { Run(); });
        m_ThreadId = m_Thread.get_id();
    }
    m_Wake.notify_one();
}

bool DispatchQueue::IsCurrent() const
{
    return std::this_thread::get_id() == m_ThreadId;
}

void DispatchQueue::Run()
{
    char name[16] = {};
    // Linux allows 15 characters and a terminator for a thread name; a longer one is cut here, as
    // pthread_setname_np would reject it.
    std::strncpy(name, m_ThreadName, sizeof(name) - 1);
    pthread_setname_np(pthread_self(), name);
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Stopping || !m_Work.empty(); });
        // Empty after the wait means stopping, so work queued before the destructor still runs.
        if (m_Work.empty())
            return;
        std::function<void()> work = std::move(m_Work.front());
        m_Work.pop_front();
        // Unlocked so that the closure may itself call Async on this queue.
        lock.unlock();
        work();
        lock.lock();
    }
}

DispatchQueue& GetGlobalDispatchQueue(DispatchQueuePriority priority)
{
    // Never destroyed: timers and late work may still reach them while the
    // process's static objects go.
    static DispatchQueue* s_High = new DispatchQueue("MediaQueueHigh");
    static DispatchQueue* s_Default = new DispatchQueue("MediaQueue");
    static DispatchQueue* s_Low = new DispatchQueue("MediaQueueLow");
    return priority == kDispatchQueuePriorityHigh ? *s_High
                                                  : (priority == kDispatchQueuePriorityLow ? *s_Low : *s_Default);
}

struct DispatchTimer::State
{
    DispatchQueue* queue = nullptr;
    std::chrono::milliseconds interval{0};
    std::function<void()> handler;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread waiter;
    bool cancelled = false;
    bool inHandler = false;
};

DispatchTimer::DispatchTimer(DispatchQueue& queue, std::chrono::milliseconds interval, std::function<void()> handler)
    : m_State(std::make_shared<State>())
{
    m_State->queue = &queue;
    m_State->interval = interval;
    m_State->handler = std::move(handler);
    // One thread keeps the period and hands each tick to the queue.
    std::shared_ptr<State> state = m_State;
    m_State->waiter = std::thread(
        [state]
        {
            pthread_setname_np(pthread_self(), "MediaTimer");
            std::unique_lock<std::mutex> lock(state->mutex);
            while (!state->cancelled)
            {
                lock.unlock();
                Schedule(state);
                lock.lock();
                // The predicate keeps a finished tick's notify from cutting the interval short;
                // only cancelling does.
                state->changed.wait_for(lock, state->interval, [&] { return state->cancelled; });
            }
        });
}

void DispatchTimer::Schedule(const std::shared_ptr<State>& state)
{
    state->queue->Async(
        [state]
        {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                // Checked when the tick runs, so ticks still queued at Cancel do nothing.
                if (state->cancelled)
                    return;
                state->inHandler = true;
            }
            state->handler();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->inHandler = false;
            state->changed.notify_all();
        });
}

DispatchTimer::~DispatchTimer()
{
    Cancel();
}

void DispatchTimer::Cancel()
{
    std::unique_lock<std::mutex> lock(m_State->mutex);
    m_State->cancelled = true;
    m_State->changed.notify_all();
    // On the queue's own thread the handler would be waiting for itself.
    if (!m_State->queue->IsCurrent())
        m_State->changed.wait(lock, [this] { return !m_State->inHandler; });
    // The waiter needs this mutex to leave its loop, so holding it through the join would
    // deadlock.
    lock.unlock();
    if (m_State->waiter.joinable())
    {
        if (m_State->waiter.get_id() == std::this_thread::get_id())
            m_State->waiter.detach();
        else
            m_State->waiter.join();
    }
}

bool DispatchTimer::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->cancelled;
}
} // namespace media
