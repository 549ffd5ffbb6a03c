#pragma once

#include <atomic>
#include <cstdint>

// A reader-writer lock in one 64-bit word that never blocks in the kernel:
// 0 is free, a positive value counts the readers, and a writer holds the word
// as kWriterMark, which no reader count reaches. Readers and writers yield
// the processor while they wait. For short critical sections over data that
// many threads read (name registries, ID maps); a writer can be held off for
// as long as readers keep coming. Not reentrant.
class ReadWriteSpinLock
{
public:
    static constexpr int64_t kWriterMark = -15;

    ReadWriteSpinLock() = default;
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock()
    {
        int64_t word = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (word == kWriterMark)
            {
                Yield();
                word = m_Word.load(std::memory_order_relaxed);
                continue;
            }
            if (m_Word.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
    }
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        int64_t expected = 0;
        while (
            !m_Word.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire, std::memory_order_relaxed))
        {
            expected = 0;
            Yield();
        }
    }
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    // The word as it stands, for diagnostics and for tests that wait on it.
    int64_t GetWord() const { return m_Word.load(std::memory_order_acquire); }

private:
    static void Yield();

    std::atomic<int64_t> m_Word{0};
};
