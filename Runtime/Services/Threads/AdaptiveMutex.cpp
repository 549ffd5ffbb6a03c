#include "Runtime/Services/Threads/AdaptiveMutex.h"

#include <sched.h>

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
} // namespace

void AdaptiveMutex::LockContended()
{
    for (int attempt = 0;; ++attempt)
    {
        if (attempt < kSpins)
            CpuRelax();
        else
            sched_yield();
        // Read first: a compare-and-swap that fails still takes the line away
        // from the holder.
        uint32_t state = m_State.load(std::memory_order_relaxed);
        if (state == kFree &&
            m_State.compare_exchange_weak(state, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
}
