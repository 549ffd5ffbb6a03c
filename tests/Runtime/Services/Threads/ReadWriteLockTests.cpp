#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
class EventLog
{
public:
    void Add(char event)
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Events.push_back(event);
    }
    std::string Get()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Events;
    }

private:
    std::mutex m_Mutex;
    std::string m_Events;
};
} // namespace

TEST(ReadWriteLock, CountersFollowReadersAndWriters)
{
    ReadWriteLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(2u, lock.GetActiveReaders());
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(0u, lock.GetActiveReaders());

    lock.WriteLock();
    EXPECT_EQ(1u, lock.GetWriters());
    lock.WriteUnlock();
    EXPECT_EQ(0u, lock.GetWriters());
}

// Two readers hold the lock when a writer arrives; a third reader queues
// behind it, and a second writer queues after that. When the readers leave,
// one writer goes in (writers among themselves have no order); when it
// leaves, the queued reader goes before the other writer.
TEST(ReadWriteLock, ReadersQueuedBehindWriterGoBeforeTheNextWriter)
{
    for (int round = 0; round < 50; ++round)
    {
        ReadWriteLock lock;
        EventLog log;
        lock.ReadLock();
        lock.ReadLock();

        std::thread firstWriter(
            [&]
            {
                lock.WriteLock();
                log.Add('w');
                lock.WriteUnlock();
            });
        ASSERT_TRUE(SpinUntil([&] { return lock.GetWriters() == 1; }));

        std::thread reader(
            [&]
            {
                lock.ReadLock();
                log.Add('r');
                lock.ReadUnlock();
            });
        ASSERT_TRUE(SpinUntil([&] { return lock.GetWaitingReaders() == 1; }));

        std::thread secondWriter(
            [&]
            {
                lock.WriteLock();
                log.Add('w');
                lock.WriteUnlock();
            });
        ASSERT_TRUE(SpinUntil([&] { return lock.GetWriters() == 2; }));

        EXPECT_EQ("", log.Get());
        lock.ReadUnlock();
        lock.ReadUnlock();
        firstWriter.join();
        reader.join();
        secondWriter.join();
        EXPECT_EQ("wrw", log.Get());
        EXPECT_EQ(0u, lock.GetActiveReaders());
        EXPECT_EQ(0u, lock.GetWaitingReaders());
        EXPECT_EQ(0u, lock.GetWriters());
    }
}

// Many readers queue behind a writer while more writers wait: all of those
// readers are inside together before any later writer gets in.
TEST(ReadWriteLock, AllQueuedReadersAreReleasedTogether)
{
    constexpr int kReaders = 8;
    constexpr int kWriters = 3;
    for (int round = 0; round < 20; ++round)
    {
        ReadWriteLock lock;
        std::atomic<int> readersInside{0};
        std::atomic<int> maxReadersInside{0};
        std::atomic<bool> writerSawReaders{false};
        EventLog log;

        lock.WriteLock();
        std::vector<std::thread> threads;
        for (int i = 0; i < kReaders; ++i)
        {
            threads.emplace_back(
                [&]
                {
                    lock.ReadLock();
                    int inside = ++readersInside;
                    int seen = maxReadersInside.load();
                    while (inside > seen && !maxReadersInside.compare_exchange_weak(seen, inside))
                    {
                    }
                    log.Add('r');
                    // Stay until every queued reader is in: they were released together.
                    SpinUntil([&] { return maxReadersInside.load() == kReaders; });
                    --readersInside;
                    lock.ReadUnlock();
                });
        }
        ASSERT_TRUE(SpinUntil([&] { return lock.GetWaitingReaders() == kReaders; }));
        for (int i = 0; i < kWriters; ++i)
        {
            threads.emplace_back(
                [&]
                {
                    lock.WriteLock();
                    if (readersInside.load() != 0)
                        writerSawReaders = true;
                    log.Add('w');
                    lock.WriteUnlock();
                });
        }
        ASSERT_TRUE(SpinUntil([&] { return lock.GetWriters() == 1 + kWriters; }));
        lock.WriteUnlock();
        for (std::thread& thread : threads)
            thread.join();

        EXPECT_EQ(kReaders, maxReadersInside.load());
        EXPECT_FALSE(writerSawReaders.load());
        EXPECT_EQ(std::string(kReaders, 'r') + std::string(kWriters, 'w'), log.Get());
    }
}

// The writer that the last reader wakes comes after every reader, not only
// after the one that woke it: both readers read plain data that the writer
// then writes (a race that ThreadSanitizer would report otherwise). The
// reader that leaves first tells the other one with a relaxed flag, which
// orders nothing.
TEST(ReadWriteLock, AWokenWriterComesAfterEveryReader)
{
    ReadWriteLock lock;
    int data = 1;
    int seenByFirst = 0;
    std::atomic<int> seenByLast{0};
    std::atomic<bool> firstLeft{false};
    lock.ReadLock();
    std::thread lastReader(
        [&]
        {
            lock.ReadLock();
            seenByLast = data;
            while (!firstLeft.load(std::memory_order_relaxed))
                std::this_thread::yield();
            lock.ReadUnlock();
        });
    ASSERT_TRUE(SpinUntil([&] { return lock.GetActiveReaders() == 2; }));
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            data = 2;
            lock.WriteUnlock();
        });
    ASSERT_TRUE(SpinUntil([&] { return lock.GetWriters() == 1; }));
    seenByFirst = data;
    lock.ReadUnlock();
    firstLeft.store(true, std::memory_order_relaxed);
    lastReader.join();
    writer.join();
    EXPECT_EQ(1, seenByFirst);
    EXPECT_EQ(1, seenByLast.load());
    EXPECT_EQ(2, data);
}

// Mixed traffic from real threads: a writer is always alone, readers never
// see a half-done update, and nobody is left waiting.
TEST(ReadWriteLock, StressKeepsWritersExclusive)
{
    constexpr int kThreads = 8;
    constexpr int kIterations = 3000;
    ReadWriteLock lock;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> broken{false};
    uint64_t first = 0;
    uint64_t second = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kIterations; ++i)
                {
                    if ((i + t) % 4 == 0)
                    {
                        lock.WriteLock();
                        if (++writers != 1 || readers.load() != 0)
                            broken = true;
                        ++first;
                        ++second;
                        --writers;
                        lock.WriteUnlock();
                    }
                    else
                    {
                        lock.ReadLock();
                        ++readers;
                        if (writers.load() != 0 || first != second)
                            broken = true;
                        --readers;
                        lock.ReadUnlock();
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_FALSE(broken.load());
    EXPECT_EQ(uint64_t(kThreads * kIterations / 4), first);
    EXPECT_EQ(0u, lock.GetActiveReaders());
    EXPECT_EQ(0u, lock.GetWaitingReaders());
    EXPECT_EQ(0u, lock.GetWriters());
}
