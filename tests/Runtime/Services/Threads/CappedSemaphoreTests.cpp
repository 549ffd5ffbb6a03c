/*
 * Checks a semaphore whose count stops at a maximum and whose negative values give the number of
 * waiting threads. The threaded tests first spin until the count shows that every waiter has
 * arrived, then signal or destroy. Destruction lasts until Reset.
 */
#include "Runtime/Services/Threads/CappedSemaphore.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
TEST(CappedSemaphoreTest, TheCountNeverRisesAboveTheMaximum)
{
    CappedSemaphore semaphore(4);
    EXPECT_EQ(0, semaphore.GetCount());
    EXPECT_EQ(4, semaphore.GetMaximum());
    semaphore.Signal(3);
    EXPECT_EQ(3, semaphore.GetCount());
    // 3 + 10 is cut to 4, and the excess is lost.
    semaphore.Signal(10);
    EXPECT_EQ(4, semaphore.GetCount());
    semaphore.Signal();
    EXPECT_EQ(4, semaphore.GetCount());
    // What there is passes without waiting.
    for (int i = 0; i < 4; ++i)
        semaphore.WaitForSignal();
    EXPECT_EQ(0, semaphore.GetCount());
    semaphore.Signal(0);
    // Zero and negative amounts change nothing, so a signal cannot lower the count.
    semaphore.Signal(-2);
    EXPECT_EQ(0, semaphore.GetCount());
}

TEST(CappedSemaphoreTest, EachSignalFromANegativeCountWakesOneWaiter)
{
    CappedSemaphore semaphore(4);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back(
            [&]
            {
                semaphore.WaitForSignal();
                passed.fetch_add(1);
            });
    ASSERT_TRUE(SpinUntil([&] { return semaphore.GetCount() == -3; }));
    EXPECT_EQ(0, passed.load());
    semaphore.Signal();
    EXPECT_TRUE(SpinUntil([&] { return passed.load() == 1; }));
    // The signal itself raises the count from -3 to -2; the woken thread does not change it again.
    EXPECT_EQ(-2, semaphore.GetCount());
    // Two steps start below zero, the rest raises the count to its maximum.
    semaphore.Signal(8);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(3, passed.load());
    // From -2, two of the eight steps free the waiters and the other six are cut to 4.
    EXPECT_EQ(4, semaphore.GetCount());
}

TEST(CappedSemaphoreTest, DestroyReleasesEveryWaiterAndLaterWaitsPass)
{
    CappedSemaphore semaphore(4);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back(
            [&]
            {
                semaphore.WaitForSignal();
                passed.fetch_add(1);
            });
    ASSERT_TRUE(SpinUntil([&] { return semaphore.GetCount() == -2; }));
    // Returns how many waiters were released, which is 0 on a second call.
    EXPECT_EQ(2, semaphore.Destroy());
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(2, passed.load());
    EXPECT_TRUE(semaphore.IsDestroyed());
    EXPECT_EQ(CappedSemaphore::kDestroyed, semaphore.GetCount());
    // Returns at once, or this thread would hang here with nobody to wake it.
    semaphore.WaitForSignal();
    semaphore.Signal(3);
    EXPECT_TRUE(semaphore.IsDestroyed()) << "signals leave a destroyed semaphore alone";
    EXPECT_EQ(0, semaphore.Destroy());

    // A new owner starts it again.
    semaphore.Reset(2);
    // Reset brings back a count of 0 with a new maximum, so 5 signals now stop at 2.
    EXPECT_FALSE(semaphore.IsDestroyed());
    EXPECT_EQ(0, semaphore.GetCount());
    semaphore.Signal(5);
    EXPECT_EQ(2, semaphore.GetCount());
}
} // namespace
