#include "Platform/Network/BriefSpin.h"
#include "Platform/Network/Condition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The spin checks once more after each pause burst and yield: it answers
// as soon as the state holds, and gives up rather than spinning on.
TEST(BriefSpinTest, AnswersOnTheCheckThatSeesTheStateAndGivesUpOtherwise)
{
    struct Case
    {
        const char* name;
        int readyOnCheck; // 0: never
        bool expected;
    };
    const Case cases[] = {
        {"ReadyAtOnce", 1, true},
        {"ReadyWithinTheFirstBurst", 40, true},
        {"ReadyAfterSomeYields", 64 * 5 + 3, true},
        {"NeverReady", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int checks = 0;
        // A state that comes is waited for as long as the checks take (each
        // yield may give the processor away for long on a loaded machine);
        // one that never comes, for the spin's own limit.
        const auto limit = c.readyOnCheck != 0 ? std::chrono::microseconds(std::chrono::minutes(1))
                                               : network::kBriefSpinLimit;
        const bool ready = network::SpinBriefly(
            [&]
            {
                ++checks;
                return c.readyOnCheck != 0 && checks >= c.readyOnCheck;
            },
            limit);
        EXPECT_EQ(c.expected, ready);
        if (c.readyOnCheck != 0)
        {
            EXPECT_EQ(c.readyOnCheck, checks);
        }
    }
}

// A signal is never lost, whether it comes before the wait, while the
// waiter spins or once it sleeps on the condition variable.
TEST(ConditionTest, ASignalReleasesTheWaiterWhenEverItComes)
{
    struct Case
    {
        const char* name;
        bool signalFirst;
        std::chrono::microseconds delay; // before the other thread signals
    };
    const Case cases[] = {
        {"BeforeTheWait", true, std::chrono::microseconds(0)},
        {"WhileTheWaiterSpins", false, std::chrono::microseconds(0)},
        {"OnceTheWaiterSleeps", false, std::chrono::milliseconds(20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        network::Condition condition;
        std::thread signaller;
        if (c.signalFirst)
            condition.Signal();
        else
            signaller = std::thread(
                [&]
                {
                    std::this_thread::sleep_for(c.delay);
                    condition.Signal();
                });
        condition.Wait();
        EXPECT_TRUE(condition.IsDone());
        EXPECT_TRUE(condition.WaitFor(0.0));
        if (signaller.joinable())
            signaller.join();
    }
}

TEST(ConditionTest, ABoundedWaitWithoutSignalEndsFalse)
{
    network::Condition condition;
    EXPECT_FALSE(condition.WaitFor(0.01));
    EXPECT_FALSE(condition.IsDone());
}
} // namespace
