#pragma once

#include <chrono>
#include <thread>

namespace network
{
// Spins for a short while until ready() holds, before a caller blocks on a
// condition variable. A local request ends within tens of microseconds,
// while putting a thread to sleep and waking it again costs about as much
// on each side; a waiter that is still spinning needs no wake-up at all.
// Past a first burst the waiter yields between checks: on a loaded machine
// a pure spin holds a processor that the thread it waits for (or the server
// that thread waits for) needs, and every wake-up grows slower still.
// True when ready() held in time.
constexpr std::chrono::microseconds kBriefSpinLimit{500};
template <class Ready> bool SpinBriefly(Ready ready, std::chrono::microseconds limit = kBriefSpinLimit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        for (int i = 0; i < 64; ++i)
        {
            if (ready())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            __asm__ __volatile__("yield");
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
}
} // namespace network
