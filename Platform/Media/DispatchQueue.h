#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace media
{
// A serial queue of work on a thread of its own, made on the first work.
// The media layer's global queues (high and low priority) are of this kind.
class DispatchQueue
{
public:
    explicit DispatchQueue(const char* threadName);
    // Runs what is queued, then ends the thread.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    void Async(std::function<void()> work);
    bool IsCurrent() const;

private:
    void Run();

    const char* m_ThreadName;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Work;
    std::thread m_Thread;
    std::thread::id m_ThreadId;
    bool m_Stopping = false;
};

enum DispatchQueuePriority
{
    kDispatchQueuePriorityHigh,
    kDispatchQueuePriorityDefault,
    kDispatchQueuePriorityLow,
};

DispatchQueue& GetGlobalDispatchQueue(DispatchQueuePriority priority);

// A repeating timer on a queue: fires at once, then every interval, until
// cancelled. Cancel waits for a tick that is running on another thread;
// called from inside the handler it only stops later ticks.
class DispatchTimer
{
public:
    DispatchTimer(DispatchQueue& queue, std::chrono::milliseconds interval, std::function<void()> handler);
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    void Cancel();
    bool IsCancelled() const;

private:
    struct State;
    static void Schedule(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_State;
};
} // namespace media
