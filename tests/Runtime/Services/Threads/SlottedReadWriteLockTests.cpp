#include "Runtime/Services/Threads/SlottedReadWriteLock.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Two values that a writer keeps equal; a reader that sees them differ read
// while the writer wrote.
struct Pair
{
    int64_t first = 0;
    int64_t second = 0;
};

// Readers on `readerCount` threads at once check the pair while one writer
// changes it; threads beyond the slot count share the overflow counter.
void CheckExclusion(int readerCount, int rounds)
{
    SlottedReadWriteLock lock;
    Pair pair;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> readersStarted{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < readerCount; ++i)
    {
        readers.emplace_back(
            [&]
            {
                readersStarted.fetch_add(1);
                while (!stop.load(std::memory_order_relaxed))
                {
                    ReadLockScope scope(lock);
                    if (pair.first != pair.second)
                        torn.fetch_add(1);
                }
            });
    }
    ASSERT_TRUE(SpinUntil([&] { return readersStarted.load() == readerCount; }));
    for (int i = 0; i < rounds; ++i)
    {
        WriteLockScope scope(lock);
        pair.first++;
        pair.second++;
    }
    stop.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(rounds, pair.first);
}
} // namespace

struct ExclusionCase
{
    const char* name;
    int readers;
    int writes;
};

class SlottedReadWriteLockExclusion : public testing::TestWithParam<ExclusionCase>
{
};

TEST_P(SlottedReadWriteLockExclusion, ReadersNeverSeeAHalfWrittenValue)
{
    CheckExclusion(GetParam().readers, GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(Threads, SlottedReadWriteLockExclusion,
                         testing::Values(ExclusionCase{"one", 1, 2000}, ExclusionCase{"four", 4, 2000},
                                         ExclusionCase{"more_than_slots", SlottedReadWriteLock::kSlotCount + 6, 300}),
                         [](const testing::TestParamInfo<ExclusionCase>& info) { return info.param.name; });

TEST(SlottedReadWriteLock, AReaderMayReadAgainWhileAWriterWaits)
{
    SlottedReadWriteLock lock;
    lock.ReadLock();
    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            WriteLockScope scope(lock);
            written.store(true);
        });
    ASSERT_TRUE(SpinUntil([&] { return lock.HasWriter(); }));
    // The writer waits for this thread, so reading again must not wait for it.
    lock.ReadLock();
    EXPECT_FALSE(written.load());
    lock.ReadUnlock();
    EXPECT_FALSE(written.load());
    lock.ReadUnlock();
    writer.join();
    EXPECT_TRUE(written.load());
}

// Code that the writer calls while it writes (a log handler, say) may take the
// lock for reading.
TEST(SlottedReadWriteLock, TheWriterMayReadWhatItWrites)
{
    SlottedReadWriteLock lock;
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            WriteLockScope scope(lock);
            ReadLockScope nested(lock);
            done.store(true);
        });
    writer.join();
    EXPECT_TRUE(done.load());
    // And the lock is free again for others.
    std::thread reader([&] { ReadLockScope scope(lock); });
    reader.join();
}

// A thread's slot goes back when the thread ends: more threads than slots, one
// after another, all read, and a writer still gets through after them.
TEST(SlottedReadWriteLock, SlotsOfEndedThreadsAreReused)
{
    SlottedReadWriteLock lock;
    int value = 0;
    constexpr int kThreads = SlottedReadWriteLock::kSlotCount + 16;
    for (int i = 0; i < kThreads; ++i)
    {
        std::thread reader(
            [&]
            {
                ReadLockScope scope(lock);
                EXPECT_EQ(i, value);
            });
        reader.join();
        WriteLockScope scope(lock);
        ++value;
    }
    EXPECT_EQ(kThreads, value);
}

// ---- Optimistic readings

// A reading that a write overlaps is void; one that no write overlaps holds;
// while a writer writes, and in the writer itself, no reading starts.
TEST(SlottedReadWriteLock, AnOptimisticReadingHoldsOnlyWithoutAWriteMeanwhile)
{
    SlottedReadWriteLock lock;
    uint32_t ticket = 0;
    ASSERT_TRUE(lock.BeginOptimisticRead(ticket));
    EXPECT_TRUE(lock.IsOptimisticReadValid(ticket));
    EXPECT_TRUE(lock.EndOptimisticRead(ticket));

    ASSERT_TRUE(lock.BeginOptimisticRead(ticket));
    std::thread([&] { WriteLockScope scope(lock); }).join();
    EXPECT_FALSE(lock.IsOptimisticReadValid(ticket));
    EXPECT_FALSE(lock.EndOptimisticRead(ticket));

    std::atomic<bool> writing{false};
    std::atomic<bool> release{false};
    std::thread writer(
        [&]
        {
            WriteLockScope scope(lock);
            uint32_t own = 0;
            EXPECT_FALSE(lock.BeginOptimisticRead(own)) << "the writer reads under its lock instead";
            // Taken again from code the writing calls: still one write.
            lock.WriteLock();
            lock.WriteUnlock();
            writing.store(true);
            while (!release.load())
                std::this_thread::yield();
        });
    ASSERT_TRUE(SpinUntil([&] { return writing.load(); }));
    EXPECT_TRUE(lock.HasWriter()) << "readers stay out after the writer's nested unlock";
    EXPECT_FALSE(lock.BeginOptimisticRead(ticket)) << "a writer is still writing after its nested unlock";
    release.store(true);
    writer.join();
    ASSERT_TRUE(lock.BeginOptimisticRead(ticket));
    EXPECT_TRUE(lock.EndOptimisticRead(ticket));
}

// The writer's wait returns only once a reading under way has ended.
TEST(SlottedReadWriteLock, WaitingForOptimisticReadersWaitsForAReadingUnderWay)
{
    SlottedReadWriteLock lock;
    std::atomic<bool> reading{false};
    std::atomic<bool> finish{false};
    std::atomic<bool> waited{false};
    std::thread reader(
        [&]
        {
            uint32_t ticket = 0;
            ASSERT_TRUE(lock.BeginOptimisticRead(ticket));
            reading.store(true);
            while (!finish.load())
                std::this_thread::yield();
            EXPECT_FALSE(waited.load());
            lock.EndOptimisticRead(ticket);
        });
    ASSERT_TRUE(SpinUntil([&] { return reading.load(); }));
    std::thread writer(
        [&]
        {
            WriteLockScope scope(lock);
            lock.WaitForOptimisticReaders();
            waited.store(true);
        });
    ASSERT_TRUE(SpinUntil([&] { return lock.HasWriter(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waited.load());
    finish.store(true);
    reader.join();
    writer.join();
    EXPECT_TRUE(waited.load());
}

// The refusing start gives no slot: a thread's first one is refused, and
// once the thread has read under the lock, or begun the usual way, it reads
// without the lock from then on.
TEST(SlottedReadWriteLock, TheRefusingStartWaitsForTheThreadToHaveASlot)
{
    SlottedReadWriteLock lock;
    for (bool underTheLock : {true, false})
    {
        SCOPED_TRACE(underTheLock ? "slot from ReadLock" : "slot from BeginOptimisticRead");
        std::thread(
            [&]
            {
                uint32_t ticket = 0;
                EXPECT_FALSE(lock.TryBeginOptimisticRead(ticket));
                if (underTheLock)
                {
                    lock.ReadLock();
                    lock.ReadUnlock();
                }
                else
                {
                    ASSERT_TRUE(lock.BeginOptimisticRead(ticket));
                    EXPECT_TRUE(lock.EndOptimisticRead(ticket));
                }
                ASSERT_TRUE(lock.TryBeginOptimisticRead(ticket));
                EXPECT_TRUE(lock.EndOptimisticRead(ticket));
            })
            .join();
    }
    // No reading was left announced: the writer's wait returns.
    WriteLockScope scope(lock);
    lock.WaitForOptimisticReaders();
}
