#include "Runtime/Services/Threads/AdaptiveMutex.h"
#include "tests/TestSupport/Sanitizers.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Long enough a run of takings by one thread to bias the mutex towards it.
void TakeManyTimes(AdaptiveMutex& mutex)
{
    for (int i = 0; i < 70000; ++i)
    {
        mutex.Lock();
        mutex.Unlock();
    }
}

// The thread the mutex is biased towards takes it with plain stores; another
// thread must still be kept out while it is inside, and gets in once it has
// left. The thread sanitizer build has no bias: there only the exclusion is
// checked.
TEST(AdaptiveMutex, BiasedThreadIsStillExcludedAndLosesTheBiasToAnother)
{
    AdaptiveMutex mutex;
    TakeManyTimes(mutex);
    EXPECT_EQ(mutex.IsBiasedToCurrentThread(), !kThreadSanitizerBuild);

    mutex.Lock();
    mutex.Lock();
    // A failed try leaves the bias where it was.
    EXPECT_FALSE(TryLockOnAnotherThread(mutex));
    EXPECT_EQ(mutex.IsBiasedToCurrentThread(), !kThreadSanitizerBuild);
    mutex.Unlock();
    EXPECT_FALSE(TryLockOnAnotherThread(mutex));

    std::atomic<bool> inside{false};
    std::atomic<bool> asking{false};
    int guarded = 0;
    std::thread other(
        [&]
        {
            asking.store(true);
            AdaptiveMutexScope lock(mutex);
            inside.store(true);
            guarded += 1;
        });
    ASSERT_TRUE(SpinUntil([&] { return asking.load(); }));
    for (int i = 0; i < 2000; ++i)
    {
        EXPECT_FALSE(inside.load());
        std::this_thread::yield();
    }
    guarded += 10;
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(inside.load());
    EXPECT_EQ(guarded, 11);
    EXPECT_FALSE(mutex.IsBiasedToCurrentThread());
    // Taken the ordinary way now, and biased again after another long run.
    EXPECT_TRUE(TryLockOnAnotherThread(mutex));
    TakeManyTimes(mutex);
    EXPECT_EQ(mutex.IsBiasedToCurrentThread(), !kThreadSanitizerBuild);
}

// One thread runs long alone (and so gets the bias), then goes on while
// another comes in and takes the bias away, round after round: a count kept
// under the mutex comes out exact. Each side's work is bounded: the mutex is
// not fair, and a thread that takes it again at once can keep a woken
// sleeper out for long.
TEST(AdaptiveMutex, BiasComesAndGoesWithoutLosingExclusion)
{
    AdaptiveMutex mutex;
    int64_t counter = 0;
    constexpr int kRounds = 8;
    constexpr int kVisits = 300;
    // 2r + 1: in round r the visitor may come; 2r + 2: it has been.
    std::atomic<int> phase{0};
    int biasedRounds = 0;
    int64_t soloCount = 0;
    std::thread solo(
        [&]
        {
            for (int round = 0; round < kRounds; ++round)
            {
                for (int i = 0; i < 70000; ++i)
                {
                    AdaptiveMutexScope lock(mutex);
                    ++counter;
                    ++soloCount;
                }
                biasedRounds += mutex.IsBiasedToCurrentThread() ? 1 : 0;
                phase.store(2 * round + 1);
                for (int i = 0; i < 20000; ++i)
                {
                    AdaptiveMutexScope lock(mutex);
                    ++counter;
                    ++soloCount;
                    if (i % 64 == 0)
                    {
                        AdaptiveMutexScope inner(mutex);
                        ++counter;
                        ++soloCount;
                    }
                }
                while (phase.load() != 2 * round + 2)
                    std::this_thread::yield();
            }
        });
    for (int round = 0; round < kRounds; ++round)
    {
        ASSERT_TRUE(SpinUntil([&] { return phase.load() == 2 * round + 1; }));
        for (int i = 0; i < kVisits; ++i)
        {
            AdaptiveMutexScope lock(mutex);
            ++counter;
        }
        phase.store(2 * round + 2);
    }
    solo.join();
    EXPECT_EQ(counter, soloCount + int64_t(kRounds) * kVisits);
    EXPECT_EQ(biasedRounds, kThreadSanitizerBuild ? 0 : kRounds);
}
} // namespace
