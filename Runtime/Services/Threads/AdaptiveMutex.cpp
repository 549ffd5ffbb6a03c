#include "Runtime/Services/Threads/AdaptiveMutex.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVA_NO_LOCK_BIAS 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define CORVA_NO_LOCK_BIAS 1
#endif

namespace
{
// About the length of the allocator's critical section a few times over:
// past that the holder is more likely off its core than about to finish.
constexpr int kSpins = 100;

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

long Futex(std::atomic<uint32_t>& word, int operation, uint32_t value, const timespec* timeout)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation | FUTEX_PRIVATE_FLAG, value, timeout,
                   nullptr, 0);
}

bool CanFenceOtherThreads()
{
#ifdef CORVA_NO_LOCK_BIAS
    return false;
#else
    static const bool registered = []
    {
        const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return false;
        return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return registered;
#endif
}

void FenceOtherThreads()
{
    // Registered before any bias was given; a child process keeps it.
    if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        __builtin_trap();
}
} // namespace

void AdaptiveMutex::LockSlow(uintptr_t self)
{
    uint32_t expected = kFree;
    const bool contended =
        !m_State.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed);
    if (contended)
        LockContended();
    if (m_BiasedTo.load(std::memory_order_relaxed) != 0)
        RemoveBias(true);
    CountTaking(self, contended);
}

bool AdaptiveMutex::TryLockSlow(uintptr_t self)
{
    uint32_t expected = kFree;
    if (!m_State.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    if (m_BiasedTo.load(std::memory_order_relaxed) != 0 && !RemoveBias(false))
    {
        UnlockState();
        return false;
    }
    CountTaking(self, false);
    return true;
}

bool AdaptiveMutex::RemoveBias(bool mayWait)
{
    const uintptr_t biased = m_BiasedTo.load(std::memory_order_relaxed);
    m_BiasedTo.store(0, std::memory_order_relaxed);
    FenceOtherThreads();
    for (int spin = 0; m_BiasedHeld.load(std::memory_order_acquire) != 0; ++spin)
    {
        if (!mayWait)
        {
            // It is inside, or looking and about to find no bias and come
            // through the state word, which this thread holds.
            m_BiasedTo.store(biased, std::memory_order_relaxed);
            return false;
        }
        if (spin < kSpins)
            CpuRelax();
        else
            sched_yield();
    }
    return true;
}

void AdaptiveMutex::CountTaking(uintptr_t self, bool contended)
{
    if (contended || m_RunThread != self)
    {
        m_RunThread = self;
        m_RunLength = 0;
        return;
    }
    if (++m_RunLength >= kBiasAfter && CanFenceOtherThreads())
    {
        m_RunLength = 0;
        m_BiasedTo.store(self, std::memory_order_relaxed);
    }
}

void AdaptiveMutex::LockContended()
{
    for (int spin = 0; spin < kSpins; ++spin)
    {
        CpuRelax();
        // Read first: a compare-and-swap that fails still takes the line away
        // from the holder.
        uint32_t state = m_State.load(std::memory_order_relaxed);
        if (state == kFree &&
            m_State.compare_exchange_weak(state, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Marked as having sleepers from here on: whoever takes the mutex this
    // way leaves the mark, so that its Unlock wakes the next sleeper.
    while (m_State.exchange(kLockedWithSleepers, std::memory_order_acquire) != kFree)
        Futex(m_State, FUTEX_WAIT, kLockedWithSleepers, nullptr);
}

void AdaptiveMutex::WakeOne()
{
    Futex(m_State, FUTEX_WAKE, 1, nullptr);
}
