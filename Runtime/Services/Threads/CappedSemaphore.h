#pragma once

#include "Runtime/Services/Threads/Semaphore.h"

#include <atomic>
#include <climits>
#include <cstdint>

// A counting semaphore whose count never rises above a maximum: the count
// is what may pass without waiting, a negative count the number of threads
// waiting. Signalling and waiting are lock-free until a thread has to wait
// (or to be woken) on the underlying semaphore. Destroy releases every
// waiter and lets later waits through at once, so that nothing waits on a
// semaphore whose owner is going.
class CappedSemaphore
{
public:
    // The count of a destroyed semaphore.
    static constexpr int32_t kDestroyed = INT32_MIN + 1;

    // Count 0.
    explicit CappedSemaphore(int64_t maximum) : m_Maximum(maximum) {}
    CappedSemaphore(const CappedSemaphore&) = delete;
    CappedSemaphore& operator=(const CappedSemaphore&) = delete;

    // Raises the count by n but not above the maximum; each step that starts
    // from a negative count wakes one waiter.
    void Signal(int32_t n = 1);
    // Lowers the count by one and waits when there was nothing to take.
    void WaitForSignal();
    // Wakes every waiter; later waits return at once. How many were waiting.
    int32_t Destroy();
    // Count 0 again with the maximum, for a new owner; nobody may be waiting.
    void Reset(int64_t maximum);

    int32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }
    int64_t GetMaximum() const { return m_Maximum; }
    bool IsDestroyed() const { return GetCount() == kDestroyed; }

private:
    std::atomic<int32_t> m_Count{0};
    int64_t m_Maximum;
    Semaphore m_Dispatch;
};
