#pragma once

#include <atomic>
#include <cstdint>

// A recursive mutex for short critical sections taken very often (the
// default allocator's statistics and page table): taking it free costs one
// compare-and-swap and giving it back one exchange, with no call into the
// thread library while nobody sleeps on it. A thread that finds it taken
// spins briefly, then sleeps on a futex; the exchange sees whether anyone
// sleeps, so no wake-up is lost.
// The same thread may lock again; each Lock needs its Unlock.
// Constant-initialised, like Mutex.
class AdaptiveMutex
{
public:
    constexpr AdaptiveMutex() = default;
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void Lock()
    {
        const uintptr_t self = CurrentThreadToken();
        // Only this thread ever stores its own token, so reading it back
        // means this thread holds the mutex.
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        m_Owner.store(self, std::memory_order_relaxed);
    }

    void Unlock()
    {
        if (m_Depth != 0)
        {
            --m_Depth;
            return;
        }
        m_Owner.store(0, std::memory_order_relaxed);
        // A plain store here could overwrite a sleeper's mark set just after
        // a check, leaving it asleep with the mutex free.
        if (m_State.exchange(kFree, std::memory_order_release) == kLockedWithSleepers)
            WakeOne();
    }

    bool TryLock()
    {
        const uintptr_t self = CurrentThreadToken();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return true;
        }
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        m_Owner.store(self, std::memory_order_relaxed);
        return true;
    }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kLocked = 1;
    // Some thread sleeps (or is about to) on the state word.
    static constexpr uint32_t kLockedWithSleepers = 2;

    // The address of a thread-local byte: distinct for every running thread
    // and never 0.
    static uintptr_t CurrentThreadToken() { return reinterpret_cast<uintptr_t>(&t_ThreadToken); }

    void LockContended();
    void WakeOne();

    static inline thread_local char t_ThreadToken = 0;

    std::atomic<uint32_t> m_State{kFree};
    // Recursive locks beyond the first; only the holder touches it.
    uint32_t m_Depth = 0;
    std::atomic<uintptr_t> m_Owner{0};
};

class AdaptiveMutexScope
{
public:
    explicit AdaptiveMutexScope(AdaptiveMutex& mutex) : m_Mutex(&mutex) { m_Mutex->Lock(); }
    ~AdaptiveMutexScope() { m_Mutex->Unlock(); }
    AdaptiveMutexScope(const AdaptiveMutexScope&) = delete;
    AdaptiveMutexScope& operator=(const AdaptiveMutexScope&) = delete;

private:
    AdaptiveMutex* m_Mutex;
};
