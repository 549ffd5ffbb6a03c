#pragma once

#include "Platform/Network/BriefSpin.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace network
{
// A one-shot done signal: a signal that comes before the wait is not lost.
class Condition
{
public:
    void Signal()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
            m_Changed.notify_all();
        }
        // Last: a spinning waiter that sees it may free the condition.
        m_Signalled.store(true, std::memory_order_release);
    }
    void Wait()
    {
        if (SpinBriefly([this] { return m_Signalled.load(std::memory_order_acquire); }))
            return;
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Done; });
    }
    // False when the time passed first.
    bool WaitFor(double seconds)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_Done; });
    }
    bool IsDone()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Done;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Done = false;
    // m_Done for the spin before the wait, read without the lock.
    std::atomic<bool> m_Signalled{false};
};
} // namespace network
