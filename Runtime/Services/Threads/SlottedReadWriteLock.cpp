#include "Runtime/Services/Threads/SlottedReadWriteLock.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
constexpr int kWords = (SlottedReadWriteLock::kSlotCount + 63) / 64;
std::atomic<uint64_t> s_TakenSlots[kWords];
// One past the highest index ever handed out: writers look at no slot above.
std::atomic<int> s_SlotsInUse{0};

int TakeFreeSlot()
{
    for (int word = 0; word < kWords; ++word)
    {
        uint64_t taken = s_TakenSlots[word].load(std::memory_order_relaxed);
        while (~taken != 0)
        {
            const int bit = __builtin_ctzll(~taken);
            const int index = word * 64 + bit;
            if (index >= SlottedReadWriteLock::kSlotCount)
                break;
            if (s_TakenSlots[word].compare_exchange_weak(taken, taken | (uint64_t(1) << bit),
                                                         std::memory_order_relaxed))
            {
                // Sequentially consistent, like the slot stores: a writer that
                // read the old count before this raise is seen by this
                // thread's first reading.
                int used = s_SlotsInUse.load(std::memory_order_seq_cst);
                while (used <= index && !s_SlotsInUse.compare_exchange_weak(used, index + 1))
                {
                }
                return index;
            }
        }
    }
    return SlottedReadWriteLock::kSlotCount;
}

// Gives the thread's slot back when the thread ends.
struct SlotOwner
{
    int* slot = nullptr;
    ~SlotOwner()
    {
        const int index = *slot;
        if (index >= 0 && index < SlottedReadWriteLock::kSlotCount)
            s_TakenSlots[index / 64].fetch_and(~(uint64_t(1) << (index % 64)), std::memory_order_relaxed);
        // Locks taken by later thread-exit code use the shared counter.
        *slot = SlottedReadWriteLock::kSlotCount;
    }
};

thread_local SlotOwner t_SlotOwner;
// The address of a thread's own variable marks the thread.
thread_local char t_ThreadMarker;

void Pause(int spins)
{
    if (spins < 64)
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    else
    {
        sched_yield();
    }
}
} // namespace

namespace
{
bool RegisterForMembarrier()
{
    const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return false;
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}
} // namespace

const bool SlottedReadWriteLock::s_CanFenceOtherThreads = RegisterForMembarrier();

bool SlottedReadWriteLock::BeginOptimisticReadSlow(uint32_t& ticket)
{
    if (s_ThreadSlot != kNoSlotYet)
        return false;
    AssignThreadSlot();
    return TryBeginOptimisticRead(ticket);
}

void SlottedReadWriteLock::WaitForOptimisticReaders()
{
    // Without the barrier nobody reads optimistically.
    if (!s_CanFenceOtherThreads)
        return;
    // A reader whose announcement this thread cannot see yet has not read
    // what was taken away before the barrier: it reads what replaced it.
    if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        __builtin_trap();
    const int used = s_SlotsInUse.load(std::memory_order_seq_cst);
    for (int i = 0; i < used; ++i)
    {
        for (int spins = 0; m_Slots[i].optimistic.load(std::memory_order_acquire) != 0; ++spins)
            Pause(spins);
    }
}

int SlottedReadWriteLock::AssignThreadSlot()
{
    const int index = TakeFreeSlot();
    t_SlotOwner.slot = &s_ThreadSlot;
    s_ThreadSlot = index;
    return index;
}

bool SlottedReadWriteLock::IsCurrentThreadWriting() const
{
    return m_Writer.load(std::memory_order_relaxed) == &t_ThreadMarker;
}

void SlottedReadWriteLock::WaitForWriter()
{
    m_WriterMutex.Lock();
    m_WriterMutex.Unlock();
}

void SlottedReadWriteLock::ReadLockSlow()
{
    int index = s_ThreadSlot;
    if (index == kNoSlotYet)
        index = AssignThreadSlot();
    std::atomic<uint32_t>& readers = m_Slots[index].readers;
    if (index == kSlotCount)
    {
        // The shared counter: every change is a read-modify-write.
        for (;;)
        {
            readers.fetch_add(1, std::memory_order_seq_cst);
            if (m_Writing.load(std::memory_order_seq_cst) == 0 || IsCurrentThreadWriting())
                return;
            readers.fetch_sub(1, std::memory_order_release);
            WaitForWriter();
        }
    }
    const uint32_t held = readers.load(std::memory_order_relaxed);
    if (held != 0)
    {
        // A writer that raised its flag waits for this thread's slot, so it
        // has not begun to write.
        readers.store(held + 1, std::memory_order_relaxed);
        return;
    }
    for (;;)
    {
        readers.store(1, std::memory_order_seq_cst);
        // The writer itself may read, from code it calls while it writes (a
        // log handler, say): it is alone.
        if (m_Writing.load(std::memory_order_seq_cst) == 0 || IsCurrentThreadWriting())
            return;
        readers.store(0, std::memory_order_release);
        WaitForWriter();
    }
}

void SlottedReadWriteLock::WriteLock()
{
    m_WriterMutex.Lock();
    // Taken again by the writer (from code its writing calls): it holds the lock already.
    if (m_WriteDepth++ != 0)
        return;
    m_Writer.store(&t_ThreadMarker, std::memory_order_relaxed);
    m_Writing.store(1, std::memory_order_seq_cst);
    const int used = s_SlotsInUse.load(std::memory_order_seq_cst);
    for (int i = 0; i < used; ++i)
    {
        for (int spins = 0; m_Slots[i].readers.load(std::memory_order_seq_cst) != 0; ++spins)
            Pause(spins);
    }
    for (int spins = 0; m_Slots[kSlotCount].readers.load(std::memory_order_seq_cst) != 0; ++spins)
        Pause(spins);
    // Optimistic readers from here on refuse or find their reading void.
    m_Sequence.store(m_Sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void SlottedReadWriteLock::WriteUnlock()
{
    if (--m_WriteDepth != 0)
    {
        m_WriterMutex.Unlock();
        return;
    }
    m_Sequence.store(m_Sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    m_Writer.store(nullptr, std::memory_order_relaxed);
    m_Writing.store(0, std::memory_order_release);
    m_WriterMutex.Unlock();
}
