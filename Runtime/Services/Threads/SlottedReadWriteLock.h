#pragma once

#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"

#include <atomic>
#include <cstdint>

// A reader-writer lock for data that many threads read and few change. Each
// thread counts its readings in a slot of its own, on a cache line of its
// own, so readers on different cores never write a shared line; a writer
// raises a flag and waits until every slot is empty. Reading is one fenced
// store in and one plain store out. A thread that already reads may read
// again, even while a writer waits, and the writer may read what it writes.
// Writing is slower: the writer looks at every slot that a thread has used.
// Short lookups may also read without the lock and check afterwards that no
// writer came (a sequence lock).
class SlottedReadWriteLock
{
public:
    // Threads beyond this many at once share one counter; they may not take
    // the lock recursively while a writer waits.
    static constexpr int kSlotCount = 64;

    SlottedReadWriteLock() = default;
    SlottedReadWriteLock(const SlottedReadWriteLock&) = delete;
    SlottedReadWriteLock& operator=(const SlottedReadWriteLock&) = delete;

    void ReadLock()
    {
        const int index = s_ThreadSlot;
        if (static_cast<unsigned>(index) < unsigned(kSlotCount))
        {
            std::atomic<uint32_t>& readers = m_Slots[index].readers;
            // Only this thread writes its slot. The store and the load of the
            // flag are both sequentially consistent: either the writer sees
            // this reader, or this reader sees the writer.
            if (readers.load(std::memory_order_relaxed) == 0)
            {
                readers.store(1, std::memory_order_seq_cst);
                if (m_Writing.load(std::memory_order_seq_cst) == 0)
                    return;
                readers.store(0, std::memory_order_relaxed);
            }
        }
        ReadLockSlow();
    }

    void ReadUnlock()
    {
        const int index = s_ThreadSlot;
        if (static_cast<unsigned>(index) < unsigned(kSlotCount))
        {
            std::atomic<uint32_t>& readers = m_Slots[index].readers;
            readers.store(readers.load(std::memory_order_relaxed) - 1, std::memory_order_release);
            return;
        }
        m_Slots[kSlotCount].readers.fetch_sub(1, std::memory_order_release);
    }

    void WriteLock();
    void WriteUnlock();

    // Reading without the lock, for short lookups: Begin announces the thread
    // in its slot with a plain store and hands out the writers' sequence; the
    // caller reads (values may be torn while a writer writes) and keeps what
    // it read only when End says no writer wrote meanwhile. Begin refuses
    // (take ReadLock instead) while a writer writes, in the writer itself, on
    // a thread without a slot of its own, and where the system cannot fence
    // other threads. One at a time per thread and lock.
    bool BeginOptimisticRead(uint32_t& ticket)
    {
        if (TryBeginOptimisticRead(ticket)) [[likely]]
            return true;
        return BeginOptimisticReadSlow(ticket);
    }
    // Begin, except that a thread without a slot yet is refused rather than
    // given one (its first ReadLock gives it one): the reading then calls
    // nothing, so that a lookup inlined around it needs no stack frame.
    bool TryBeginOptimisticRead(uint32_t& ticket)
    {
        const int index = s_ThreadSlot;
        if (static_cast<unsigned>(index) >= unsigned(kSlotCount)) [[unlikely]]
            return false;
        std::atomic<uint32_t>& announced = m_Slots[index].optimistic;
        announced.store(1, std::memory_order_relaxed);
        // Kept before the loads below by the compiler; the hardware keeps it
        // there as seen by WaitForOptimisticReaders, which fences every thread.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        ticket = m_Sequence.load(std::memory_order_acquire);
        if ((ticket & 1) == 0 && s_CanFenceOtherThreads) [[likely]]
            return true;
        announced.store(0, std::memory_order_relaxed);
        return false;
    }
    // Whether what was read since Begin holds. Ends the reading either way.
    bool EndOptimisticRead(uint32_t ticket)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        const bool unchanged = m_Sequence.load(std::memory_order_relaxed) == ticket;
        m_Slots[s_ThreadSlot].optimistic.store(0, std::memory_order_release);
        return unchanged;
    }
    // Whether nothing was written since Begin, so far; the reading goes on.
    bool IsOptimisticReadValid(uint32_t ticket) const
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        return m_Sequence.load(std::memory_order_relaxed) == ticket;
    }
    // For the writer, between taking memory out of readers' reach and freeing
    // it: returns once no optimistic reader can still be reading it.
    void WaitForOptimisticReaders();

    // A writer holds the lock or waits for the readers to leave; a snapshot,
    // for tests that wait for a writer to queue up.
    bool HasWriter() const { return m_Writing.load(std::memory_order_acquire) != 0; }

private:
    struct alignas(64) Slot
    {
        std::atomic<uint32_t> readers{0};
        // 1 during an optimistic reading.
        std::atomic<uint32_t> optimistic{0};
    };

    static constexpr int kNoSlotYet = -1;

    // The first reading of a thread, recursive readings, the shared counter
    // and waiting for a writer.
    void ReadLockSlow();
    // Takes a free slot for the calling thread (until it ends), or the shared
    // counter's index kSlotCount.
    static int AssignThreadSlot();
    bool BeginOptimisticReadSlow(uint32_t& ticket);
    bool IsCurrentThreadWriting() const;
    void WaitForWriter();

    // Per thread and shared by every lock. The runtime is linked into
    // executables only: the fast TLS model reads it without a call, which
    // would otherwise make every inlined lookup save registers.
    __attribute__((tls_model("initial-exec"))) static inline thread_local int s_ThreadSlot = kNoSlotYet;
    // Set once at start-up: whether the process may make every one of its
    // running threads pass a memory barrier (Linux membarrier).
    static const bool s_CanFenceOtherThreads;

    Slot m_Slots[kSlotCount + 1];
    alignas(64) std::atomic<uint32_t> m_Writing{0};
    // Odd while a writer writes.
    std::atomic<uint32_t> m_Sequence{0};
    // The writing thread's marker, while one writes.
    std::atomic<const void*> m_Writer{nullptr};
    // One writer at a time; readers that meet a writer wait on it.
    Mutex m_WriterMutex;
    // Write locks the writer holds; only it touches this.
    int m_WriteDepth = 0;
};
