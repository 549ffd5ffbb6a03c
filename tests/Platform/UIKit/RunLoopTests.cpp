/*
 * Drives RunLoop objects by hand: tasks and events append strings to a shared log, and the log's
 * order after each turn is what gets checked. The timing tests use a ManualClock, so a delay runs
 * out only when the test advances it. QueueInput stands where a real event source would be and
 * lets a test choose which events a turn finds. The thread test sets no clock and blocks in Run
 * until a task calls Stop.
 */
#include "Platform/UIKit/RunLoop.h"

#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace uikit;

namespace
{
// Pending "events" that the loop's input source hands out.
class QueueInput : public InputSource
{
public:
    explicit QueueInput(std::vector<std::string>& log) : m_Log(log) {}
    void DispatchPending() override
    {
        // Events are logged and then dropped, so each one is delivered once even if the loop
        // dispatches several times in a turn.
        for (const std::string& e : pending)
            m_Log.push_back("event " + e);
        pending.clear();
    }
    // Returns at once, so a loop blocked in Run on this source would spin; the test that installs
    // it only takes single turns.
    void Wait(double) override {}
    void Wake() override { ++wakes; }

    std::vector<std::string> pending;
    // Atomic because tasks may be posted, and the source woken, from a thread other than the
    // loop's.
    std::atomic<int> wakes{0};

private:
    std::vector<std::string>& m_Log;
};
} // namespace

TEST(RunLoop, TasksRunOnTheNextTurnInPostingOrder)
{
    // Declared before the loop, which is given its address, so the clock is destroyed after it.
    ManualClock clock;
    RunLoop loop;
    loop.SetClock(&clock);
    std::vector<std::string> log;
    loop.Perform([&] { log.push_back("a"); });
    loop.DispatchAsync([&] { log.push_back("b"); });
    // Work posted by a running task waits for the next turn, even with a delay of 0.0. Otherwise a
    // task that posts itself again would keep one turn from ever ending.
    loop.Perform(
        [&]
        {
            log.push_back("c");
            loop.DispatchAsync([&] { log.push_back("posted by c"); });
            loop.Perform([&] { log.push_back("delayed by c"); }, 0.0);
        });
    loop.DispatchAsync([&] { log.push_back("d"); });
    EXPECT_TRUE(log.empty());
    loop.RunOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
    loop.RunOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d", "posted by c", "delayed by c"}));
}

TEST(RunLoop, DelayedTasksWaitForTheirTime)
{
    ManualClock clock(10.0);
    RunLoop loop;
    loop.SetClock(&clock);
    std::vector<std::string> log;
    loop.Perform([&] { log.push_back("late"); }, 0.5);
    loop.Perform([&] { log.push_back("soon"); }, 0.1);
    loop.Perform([&] { log.push_back("now"); });
    loop.RunOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"now"}));
    // At 10.2 "soon", due at 10.1, has come up, while "late", due at 10.5, must wait for the next
    // advance to 11.2.
    clock.Advance(0.2);
    loop.RunOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"now", "soon"}));
    clock.Advance(1.0);
    loop.RunOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"now", "soon", "late"}));
}

TEST(RunLoop, ATurnDispatchesEventsFirstAndTheOneShotPumpOnlyEvents)
{
    ManualClock clock;
    RunLoop loop;
    loop.SetClock(&clock);
    std::vector<std::string> log;
    QueueInput input(log);
    loop.SetInputSource(&input);
    loop.SetLayoutPass([&] { log.push_back("layout"); });
    loop.Perform([&] { log.push_back("task"); });
    input.pending = {"1", "2"};
    // Hands out the two events but leaves the queued task and the layout pass alone; both show up
    // only after RunOnce.
    loop.AcceptInputOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"event 1", "event 2"}));
    input.pending = {"3"};
    loop.RunOnce();
    // One full turn runs the layout pass twice, both times after the task.
    EXPECT_EQ(log, (std::vector<std::string>{"event 1", "event 2", "event 3", "task", "layout", "layout"}));
    // Posting wakes a waiting input source.
    EXPECT_GE(input.wakes.load(), 1);
    // The input was declared after the loop and is destroyed first, so the loop must let go of its
    // address here.
    loop.SetInputSource(nullptr);
}

TEST(RunLoop, TasksPostedFromOtherThreadsRunOnTheLoopsThread)
{
    RunLoop loop;
    const std::thread::id loopThread = std::this_thread::get_id();
    std::atomic<int> ran{0};
    std::atomic<bool> wrongThread{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back(
            [&]
            {
                for (int i = 0; i < 50; ++i)
                    loop.DispatchAsync(
                        [&]
                        {
                            if (std::this_thread::get_id() != loopThread)
                                wrongThread = true;
                            // The atomic increment gives each task its own number, so exactly one
                            // of the 4 x 50 tasks sees 200 and stops the loop.
                            if (++ran == 200)
                                loop.Stop();
                        });
            });
    // Run waits for the posts (none may be there yet) and ends on Stop.
    loop.Run();
    // The threads use this function's locals by reference, so they must end before it returns.
    for (std::thread& t : posters)
        t.join();
    EXPECT_EQ(ran.load(), 200);
    EXPECT_FALSE(wrongThread.load());
}
