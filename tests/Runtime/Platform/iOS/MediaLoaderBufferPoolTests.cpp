/*
 * Checks the pool that recycles fixed-size media buffers and frees those left idle. Released
 * buffers are stacked for reuse, and a timer started by the first release ages them tick by tick
 * until a sweep drops them; the fuller the pool, the sooner that happens. Most tests swap the
 * timer for one ticked by hand, which makes the ages exact, and the last one lets the real timer
 * run.
 */
#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"

#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
// A sweep timer the test ticks by hand.
struct ManualSweepTimer
{
    // The pool's sweep handler, empty until the pool has started its timer, so a buffer must be
    // released before the first tick.
    std::function<void()> tick;
    int starts = 0;
    int stops = 0;

    // The functions handed out hold a pointer to this object. Declare the timer before the pool,
    // so that it is destroyed after it.
    MediaLoaderBufferPool::StartTimerFunction Starter()
    {
        return [this](std::function<void()> handler)
        {
            tick = std::move(handler);
            ++starts;
            // The pool calls this to stop its timer; here it is merely counted, and tick stays
            // callable.
            return std::function<void()>([this] { ++stops; });
        };
    }
};

TEST(MediaLoaderBufferPoolTests, ReuseIsLastInFirstOutAndBuffersAreAligned)
{
    ManualSweepTimer timer;
    MediaLoaderBufferPool pool(timer.Starter());
    void* a = pool.Acquire();
    void* b = pool.Acquire();
    void* c = pool.Acquire();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % MediaLoaderBufferPool::kBufferAlignment, 0u);
    static_cast<uint8_t*>(a)[MediaLoaderBufferPool::kBufferSize - 1] = 1; // the whole 128 KiB is ours
    pool.Release(a);
    pool.Release(b);
    pool.Release(c);
    EXPECT_EQ(pool.GetCount(), 3u);
    EXPECT_EQ(pool.Acquire(), c);
    EXPECT_EQ(pool.Acquire(), b);
    // b goes back on top of a, so it is the next one out although a has waited longer.
    pool.Release(b);
    EXPECT_EQ(pool.Acquire(), b);
    EXPECT_EQ(pool.Acquire(), a);
    EXPECT_EQ(pool.GetCount(), 0u);
    // The test ends with the buffers back in the pool, as it was lent them and does not free them
    // itself.
    pool.Release(a);
    pool.Release(b);
    pool.Release(c);
}

TEST(MediaLoaderBufferPoolTests, TheSweepLimitFollowsThePoolSize)
{
    struct Case
    {
        size_t buffers;
        int ticksKept; // every buffer survives this many ticks, and goes at the next
    };
    // The ticks survived are 10 minus the number of buffers up to nine, still 1 at ten, and 0 from
    // eleven on. So one buffer lasts 9 ticks and goes at the 10th, while eleven go at the first.
    const Case cases[] = {{1, 9}, {3, 7}, {9, 1}, {10, 1}, {11, 0}, {14, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.buffers);
        ManualSweepTimer timer;
        MediaLoaderBufferPool pool(timer.Starter());
        std::vector<void*> buffers;
        for (size_t i = 0; i < c.buffers; ++i)
            buffers.push_back(pool.Acquire());
        for (void* buffer : buffers)
            pool.Release(buffer);
        EXPECT_EQ(timer.starts, 1);
        EXPECT_TRUE(pool.IsTimerRunning());
        for (int tick = 0; tick < c.ticksKept; ++tick)
        {
            timer.tick();
            ASSERT_EQ(pool.GetCount(), c.buffers) << "tick " << tick + 1;
            EXPECT_EQ(pool.GetIdleCount(0), tick + 1);
        }
        // The whole pool goes in this one tick, so the limit has to be fixed before the sweep
        // removes anything. If it were worked out again after each removal, it would rise as the
        // pool shrank and spare the rest.
        timer.tick();
        EXPECT_EQ(pool.GetCount(), 0u);
        EXPECT_EQ(timer.stops, 1);
        EXPECT_FALSE(pool.IsTimerRunning());
    }
}

TEST(MediaLoaderBufferPoolTests, AReleasedBufferStartsIdleAgainAndRestartsTheTimer)
{
    ManualSweepTimer timer;
    MediaLoaderBufferPool pool(timer.Starter());
    void* a = pool.Acquire();
    void* b = pool.Acquire();
    pool.Release(a);
    timer.tick();
    timer.tick();
    pool.Release(b);
    EXPECT_EQ(timer.starts, 1); // one timer while the pool holds buffers
    // Index 0 is the buffer released first. Releasing b does not reset the age of a.
    EXPECT_EQ(pool.GetIdleCount(0), 2);
    EXPECT_EQ(pool.GetIdleCount(1), 0);
    // Limit 8 for two entries: a goes at the 7th tick from now, b later.
    for (int tick = 0; tick < 6; ++tick)
        timer.tick();
    EXPECT_EQ(pool.GetCount(), 2u);
    timer.tick();
    EXPECT_EQ(pool.GetCount(), 1u);
    EXPECT_EQ(pool.Acquire(), b);
    // Taking the last buffer out does not stop the timer; a sweep that finds or leaves the pool
    // empty does.
    EXPECT_EQ(timer.stops, 0);
    pool.Release(b);
    // Ten ticks are enough for a single buffer, whose limit is 9. The bound keeps a timer that
    // fails to stop from looping for ever.
    for (int tick = 0; tick < 10 && pool.IsTimerRunning(); ++tick)
        timer.tick();
    EXPECT_FALSE(pool.IsTimerRunning());
    EXPECT_EQ(timer.stops, 1);
    pool.Release(pool.Acquire());
    EXPECT_EQ(timer.starts, 2);
}

TEST(MediaLoaderBufferPoolTests, TheRealTimerSweepsOnTheLowPriorityQueueAndStops)
{
    MediaLoaderBufferPool pool;
    std::vector<void*> buffers;
    for (int i = 0; i < 11; ++i)
        buffers.push_back(pool.Acquire());
    for (void* buffer : buffers)
        pool.Release(buffer);
    // The sweep runs on another thread and may have emptied the pool already, so either state is
    // right here.
    EXPECT_TRUE(pool.IsTimerRunning() || pool.GetCount() == 0);
    // Eleven buffers go at the first tick that sees them all.
    EXPECT_TRUE(SpinUntil([&] { return pool.GetCount() == 0 && !pool.IsTimerRunning(); }, std::chrono::seconds(60)));
    EXPECT_EQ(pool.GetCount(), 0u);
    EXPECT_FALSE(pool.IsTimerRunning());
}
} // namespace
