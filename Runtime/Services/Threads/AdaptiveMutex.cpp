#include "Runtime/Services/Threads/AdaptiveMutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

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
} // namespace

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
