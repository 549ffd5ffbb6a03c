/*
 * Tests a lock whose state shows in one signed word: it counts readers upward from 0 and holds a
 * fixed negative mark while a writer is in. The simple cases read the word directly, the waiting
 * cases step threads through a shared stage value, and a contended run checks that no reader sees
 * a half-finished write.
 */
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ReadWriteSpinLock, TheWordCountsReadersAndHoldsTheWriterMark)
{
    ReadWriteSpinLock lock;
    EXPECT_EQ(0, lock.GetWord());
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(2, lock.GetWord());
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(0, lock.GetWord());
    lock.WriteLock();
    EXPECT_EQ(-15, lock.GetWord());
    lock.WriteUnlock();
    EXPECT_EQ(0, lock.GetWord());
}

TEST(ReadWriteSpinLock, AWriterWaitsForTheReadersAndReadersForTheWriter)
{
    ReadWriteSpinLock lock;
    // Stage 0 means the writer is not in yet, 1 that it holds the lock, and 2 that it may leave.
    std::atomic<int> stage{0};
    lock.ReadLock();
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            stage = 1;
            // Held until the reader below has queued up behind it.
            while (stage.load() != 2)
                std::this_thread::yield();
            lock.WriteUnlock();
        });
    // The writer cannot get in while a reader holds the word.
    std::this_thread::yield();
    EXPECT_EQ(0, stage.load());
    // A waiting writer leaves no trace in the word, which still counts just the one reader.
    EXPECT_EQ(1, lock.GetWord());
    lock.ReadUnlock();
    ASSERT_TRUE(SpinUntil([&] { return stage.load() == 1; }));
    EXPECT_EQ(ReadWriteSpinLock::kWriterMark, lock.GetWord());

    std::atomic<bool> read{false};
    std::thread reader(
        [&]
        {
            ReadLockScope<ReadWriteSpinLock> scope(lock);
            read = true;
        });
    std::this_thread::yield();
    EXPECT_FALSE(read.load());
    stage = 2;
    writer.join();
    reader.join();
    EXPECT_TRUE(read.load());
    EXPECT_EQ(0, lock.GetWord());
}

TEST(ReadWriteSpinLock, WritersExcludeEachOtherAndReaders)
{
    ReadWriteSpinLock lock;
    int64_t counter = 0;
    int64_t torn = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    {
                        WriteLockScope<ReadWriteSpinLock> scope(lock);
                        counter += 1;
                        counter += 1;
                    }
                    // The inner block has released the write lock by now. Each write adds 2 in two
                    // steps, so an odd counter means this reader got in between them.
                    ReadLockScope<ReadWriteSpinLock> scope(lock);
                    if (counter % 2 != 0)
                        ++torn;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4 * 2000 * 2, counter);
    EXPECT_EQ(0, torn);
}
