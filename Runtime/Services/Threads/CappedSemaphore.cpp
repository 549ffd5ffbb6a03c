/*
 * One atomic count decides who passes and who sleeps; the inner semaphore is touched only for
 * threads that found nothing to take.
 */
#include "Runtime/Services/Threads/CappedSemaphore.h"

#include <algorithm>

void CappedSemaphore::Signal(int32_t n)
{
    if (n <= 0)
        return;
    int32_t count = m_Count.load(std::memory_order_acquire);
    int32_t raised;
    do
    {
        if (count == kDestroyed)
            return;
        // Summed in 64 bits, so a large n cannot overflow before the cap applies.
        raised = int32_t(std::min<int64_t>(int64_t(count) + n, m_Maximum));
        if (raised <= count)
            return;
    } while (!m_Count.compare_exchange_weak(count, raised, std::memory_order_acq_rel, std::memory_order_acquire));
    // From -3, a signal of 5 under a maximum of 10 gives 2 and wakes three waiters.
    for (int32_t step = count; step < std::min(raised, 0); ++step)
        m_Dispatch.Signal();
}

void CappedSemaphore::WaitForSignal()
{
    int32_t count = m_Count.load(std::memory_order_acquire);
    do
    {
        if (count == kDestroyed)
            return;
    } while (!m_Count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire));
    // The count before the decrement: 1 passes, 0 waits and leaves -1.
    if (count <= 0)
        m_Dispatch.Wait();
}

int32_t CappedSemaphore::Destroy()
{
    const int32_t count = m_Count.exchange(kDestroyed, std::memory_order_acq_rel);
    const int32_t waiting = count < 0 && count != kDestroyed ? -count : 0;
    for (int32_t i = 0; i < waiting; ++i)
        m_Dispatch.Signal();
    return waiting;
}

void CappedSemaphore::Reset(int64_t maximum)
{
    m_Maximum = maximum;
    m_Dispatch.Reset();
    m_Count.store(0, std::memory_order_release);
}
