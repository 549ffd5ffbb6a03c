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

    // A writer holds the lock or waits for the readers to leave; a snapshot,
    // for tests that wait for a writer to queue up.
    bool HasWriter() const { return m_Writing.load(std::memory_order_acquire) != 0; }

private:
    struct alignas(64) Slot
    {
        std::atomic<uint32_t> readers{0};
    };

    static constexpr int kNoSlotYet = -1;

    // The first reading of a thread, recursive readings, the shared counter
    // and waiting for a writer.
    void ReadLockSlow();
    // Takes a free slot for the calling thread (until it ends), or the shared
    // counter's index kSlotCount.
    static int AssignThreadSlot();
    bool IsCurrentThreadWriting() const;
    void WaitForWriter();

    // Per thread and shared by every lock.
    static inline thread_local int s_ThreadSlot = kNoSlotYet;

    Slot m_Slots[kSlotCount + 1];
    alignas(64) std::atomic<uint32_t> m_Writing{0};
    // The writing thread's marker, while one writes.
    std::atomic<const void*> m_Writer{nullptr};
    // One writer at a time; readers that meet a writer wait on it.
    Mutex m_WriterMutex;
};
