#include "Runtime/Services/Threads/AdaptiveMutex.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
bool TryLockOnAnotherThread(AdaptiveMutex& mutex)
{
    bool taken = false;
    std::thread other(
        [&]
        {
            taken = mutex.TryLock();
            if (taken)
                mutex.Unlock();
        });
    other.join();
    return taken;
}

TEST(AdaptiveMutex, RecursiveLocksHoldUntilTheLastUnlock)
{
    AdaptiveMutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Lock();
    EXPECT_FALSE(TryLockOnAnotherThread(mutex));
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_FALSE(TryLockOnAnotherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockOnAnotherThread(mutex));
    // Given back by the other thread, it is this thread's to take again.
    mutex.Lock();
    mutex.Unlock();
}

// Threads that find the mutex held long enough to go to sleep, and threads
// that only spin: every one gets in, one at a time, and none is left asleep.
TEST(AdaptiveMutex, ExcludesAndWakesEveryWaiter)
{
    struct Case
    {
        int threads;
        int rounds;
        bool heldAtStart;
    };
    for (const Case c : {Case{4, 20000, false}, Case{8, 2000, true}, Case{2, 50000, true}})
    {
        SCOPED_TRACE(c.threads);
        AdaptiveMutex mutex;
        int64_t counter = 0;
        int64_t nested = 0;
        std::atomic<int> started{0};
        if (c.heldAtStart)
            mutex.Lock();
        std::vector<std::thread> threads;
        for (int t = 0; t < c.threads; ++t)
        {
            threads.emplace_back(
                [&]
                {
                    started.fetch_add(1);
                    for (int i = 0; i < c.rounds; ++i)
                    {
                        AdaptiveMutexScope outer(mutex);
                        ++counter;
                        if (i % 16 == 0)
                        {
                            AdaptiveMutexScope inner(mutex);
                            ++nested;
                        }
                    }
                });
        }
        if (c.heldAtStart)
        {
            // Everyone arrives at a taken mutex; most of them go to sleep.
            ASSERT_TRUE(SpinUntil([&] { return started.load() == c.threads; }));
            ++counter;
            mutex.Unlock();
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(counter, int64_t(c.threads) * c.rounds + (c.heldAtStart ? 1 : 0));
        EXPECT_EQ(nested, int64_t(c.threads) * ((c.rounds + 15) / 16));
        EXPECT_TRUE(mutex.TryLock());
        mutex.Unlock();
    }
}
} // namespace
