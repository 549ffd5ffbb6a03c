#pragma once

#include <atomic>
#include <cstdint>

// A recursive mutex for short critical sections taken very often (the
// default allocator's statistics and page table): taking it free costs one
// compare-and-swap and giving it back one exchange, with no call into the
// thread library while nobody sleeps on it. A thread that finds it taken
// spins briefly, then sleeps on a futex; the exchange sees whether anyone
// sleeps, so no wake-up is lost.
// A thread that has taken it many times in a row with nobody else asking
// gets it biased towards itself: it then takes and gives it back with plain
// stores and no atomic read-modify-write at all. Another thread that wants
// it takes the bias away first, making every running thread of the process
// pass a memory barrier (Linux membarrier) and waiting until the biased
// thread is out; that costs microseconds, so the bias is given again only
// after a long run of one thread alone. Without membarrier (and under the
// thread sanitizer, which cannot see that barrier) there is no bias.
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
        const bool biased = m_BiasedTo.load(std::memory_order_relaxed) == self && TryLockBiased(self);
        if (!biased)
            LockSlow(self);
        m_HeldBiased = biased;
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
        if (m_HeldBiased)
        {
            m_HeldBiased = false;
            m_BiasedHeld.store(0, std::memory_order_release);
            return;
        }
        UnlockState();
    }

    bool TryLock()
    {
        const uintptr_t self = CurrentThreadToken();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return true;
        }
        const bool biased = m_BiasedTo.load(std::memory_order_relaxed) == self && TryLockBiased(self);
        if (!biased && !TryLockSlow(self))
            return false;
        m_HeldBiased = biased;
        m_Owner.store(self, std::memory_order_relaxed);
        return true;
    }

    // Whether the calling thread may take it without an atomic
    // read-modify-write just now.
    bool IsBiasedToCurrentThread() const { return m_BiasedTo.load(std::memory_order_relaxed) == CurrentThreadToken(); }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kLocked = 1;
    // Some thread sleeps (or is about to) on the state word.
    static constexpr uint32_t kLockedWithSleepers = 2;

    // The address of a thread-local byte: distinct for every running thread
    // and never 0.
    static uintptr_t CurrentThreadToken() { return reinterpret_cast<uintptr_t>(&t_ThreadToken); }

    // Uncontended takings in a row by one thread after which the mutex is
    // biased towards it.
    static constexpr uint32_t kBiasAfter = 1u << 16;

    // Announces the biased thread inside, then looks again whether it is
    // still the biased one: together with the barrier that a thread taking
    // the bias away makes every thread pass between its clearing of the bias
    // and its reading of the announcement, either the biased thread sees the
    // bias gone or that thread sees it inside.
    bool TryLockBiased(uintptr_t self)
    {
        m_BiasedHeld.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (m_BiasedTo.load(std::memory_order_relaxed) == self)
            return true;
        m_BiasedHeld.store(0, std::memory_order_release);
        return false;
    }

    void LockSlow(uintptr_t self);
    bool TryLockSlow(uintptr_t self);
    void LockContended();
    void UnlockState()
    {
        // A plain store here could overwrite a sleeper's mark set just after
        // a check, leaving it asleep with the mutex free.
        if (m_State.exchange(kFree, std::memory_order_release) == kLockedWithSleepers)
            WakeOne();
    }
    void WakeOne();
    // With the state word held: takes the bias away from its thread and waits
    // for that thread to leave. Without mayWait, a biased thread found inside
    // keeps its bias and the answer is false.
    bool RemoveBias(bool mayWait);
    // With the state word held: counts runs of one thread and biases the
    // mutex towards a thread whose run is long enough.
    void CountTaking(uintptr_t self, bool contended);

    // The fast TLS model (the runtime is linked into executables only): the
    // token's address is then no call, and a locking path keeps its values
    // in the registers a call would clobber.
    __attribute__((tls_model("initial-exec"))) static inline thread_local char t_ThreadToken = 0;

    std::atomic<uint32_t> m_State{kFree};
    // Recursive locks beyond the first; only the holder touches it.
    uint32_t m_Depth = 0;
    // Whether the holder took it through the bias; only the holder touches
    // it.
    bool m_HeldBiased = false;
    std::atomic<uintptr_t> m_Owner{0};
    // The thread the mutex is biased towards, 0 for none; changed only with
    // the state word held.
    std::atomic<uintptr_t> m_BiasedTo{0};
    // 1 while the biased thread is inside (or about to look whether it may
    // be); only that thread stores it.
    std::atomic<uint32_t> m_BiasedHeld{0};
    // The run of takings by one thread, with the state word held.
    uintptr_t m_RunThread = 0;
    uint32_t m_RunLength = 0;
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
