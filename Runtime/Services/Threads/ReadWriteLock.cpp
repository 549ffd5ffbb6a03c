/*
 * Moves readers and writers through one status word by compare-and-swap, and uses two semaphores
 * only for threads that must sleep. Whoever leaves does the handover: it updates the counters
 * first and signals afterwards, so a woken thread already owns the lock and does not compete for
 * it again.
 */
#include "Runtime/Services/Threads/ReadWriteLock.h"

void ReadWriteLock::ReadLock()
{
    uint64_t status = m_Status.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        if (Field(status, kWritersShift) == 0)
            next = status + (uint64_t(1) << kActiveShift);
        else
            next = status + (uint64_t(1) << kWaitingShift);
    } while (!m_Status.compare_exchange_weak(status, next, std::memory_order_acquire, std::memory_order_relaxed));

    // After a successful swap status still holds the value before it, so this test repeats the
    // choice made in the loop.
    if (Field(status, kWritersShift) != 0)
        m_ReadersSemaphore.Wait();
}

void ReadWriteLock::ReadUnlock()
{
    uint64_t status = m_Status.load(std::memory_order_relaxed);
    while (!m_Status.compare_exchange_weak(status, status - (uint64_t(1) << kActiveShift), std::memory_order_release,
                                           std::memory_order_relaxed))
    {
    }

    // An old count of 1 means this was the last active reader, so it wakes one queued writer.
    if (Field(status, kActiveShift) == 1 && Field(status, kWritersShift) != 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t status = m_Status.load(std::memory_order_relaxed);
    while (!m_Status.compare_exchange_weak(status, status + (uint64_t(1) << kWritersShift), std::memory_order_acquire,
                                           std::memory_order_relaxed))
    {
    }

    if (Field(status, kActiveShift) != 0 || Field(status, kWritersShift) != 0)
    {
        m_WriterSemaphore.Wait();
        // The semaphore orders this writer only after the thread that woke it.
        // The readers that left before that one released through the word, so
        // the writer acquires the word before it writes.
        (void)m_Status.load(std::memory_order_acquire);
    }
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t status = m_Status.load(std::memory_order_relaxed);
    uint64_t next;
    uint32_t waking;
    do
    {
        waking = Field(status, kWaitingShift);
        // With 2 writers and 3 waiting readers, the word becomes 1 writer, 0 waiting and 3 active.
        // Those three are signalled below, and the last of them to unlock wakes the remaining
        // writer.
        next = status - (uint64_t(1) << kWritersShift);
        next &= ~(kFieldMask << kWaitingShift);
        next += uint64_t(waking) << kActiveShift;
    } while (!m_Status.compare_exchange_weak(status, next, std::memory_order_release, std::memory_order_relaxed));

    if (waking != 0)
    {
        for (uint32_t i = 0; i < waking; ++i)
            m_ReadersSemaphore.Signal();
    }
    else if (Field(next, kWritersShift) != 0)
    {
        m_WriterSemaphore.Signal();
    }
}
