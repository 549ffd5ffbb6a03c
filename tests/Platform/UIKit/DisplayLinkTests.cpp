#include "Platform/UIKit/DisplayLink.h"

#include "Platform/UIKit/Screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace uikit;

namespace
{
// A run loop on a manual clock; the tests step it one refresh at a time.
class DisplayLinkTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Loop.SetClock(&m_Clock); }

    // Advances by whole refreshes of rate, turning the loop after each.
    void Refreshes(int count, double rate = 60.0)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Clock.Advance(1.0 / rate);
            m_Loop.RunOnce();
        }
    }

    ManualClock m_Clock{5.0};
    RunLoop m_Loop;
};

DisplayDescription Display(const char* name, double refreshRate)
{
    DisplayDescription d;
    d.name = name;
    d.bounds = Rect{{}, {800, 600}};
    d.mode = ScreenMode{Size{800, 600}, refreshRate};
    return d;
}
} // namespace

TEST_F(DisplayLinkTest, FiresOnEveryNthRefresh)
{
    for (int interval : {1, 2, 3})
    {
        SCOPED_TRACE(interval);
        std::vector<int> fired;
        int refresh = 0;
        DisplayLink link([&](DisplayLink&) { fired.push_back(refresh); }, nullptr);
        link.SetFrameInterval(interval);
        link.AddToRunLoop(m_Loop);
        for (refresh = 1; refresh <= 12; ++refresh)
            Refreshes(1, link.RefreshRate());
        std::vector<int> expected;
        for (int r = interval; r <= 12; r += interval)
            expected.push_back(r);
        EXPECT_EQ(fired, expected);
    }
}

TEST_F(DisplayLinkTest, RefreshesAtTheScreensRateOrSixtyWhenItReportsNone)
{
    for (double rate : {0.0, 50.0, 144.0})
    {
        Screen screen(Display("panel", rate));
        DisplayLink link([](DisplayLink&) {}, &screen);
        EXPECT_DOUBLE_EQ(link.RefreshRate(), rate == 0.0 ? kDefaultRefreshRate : rate);
        EXPECT_DOUBLE_EQ(link.Duration(), 1.0 / link.RefreshRate());
    }
    Screen slow(Display("slow", 30.0));
    int fired = 0;
    DisplayLink link([&](DisplayLink&) { ++fired; }, &slow);
    link.AddToRunLoop(m_Loop);
    Refreshes(6, 60.0);
    EXPECT_EQ(fired, 3);
}

TEST_F(DisplayLinkTest, TimestampsAreTheRefreshesFired)
{
    std::vector<double> stamps;
    DisplayLink link([&](DisplayLink& l) { stamps.push_back(l.Timestamp()); }, nullptr);
    link.SetFrameInterval(2);
    link.AddToRunLoop(m_Loop);
    Refreshes(4);
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_NEAR(stamps[0], 5.0 + 2.0 / 60.0, 1e-9);
    EXPECT_NEAR(stamps[1], 5.0 + 4.0 / 60.0, 1e-9);
    EXPECT_NEAR(link.TargetTimestamp(), stamps[1] + 1.0 / 60.0, 1e-9);
}

TEST_F(DisplayLinkTest, PausedOrInvalidatedItNeverFires)
{
    int fired = 0;
    DisplayLink link([&](DisplayLink&) { ++fired; }, nullptr);
    link.AddToRunLoop(m_Loop);
    link.SetPaused(true);
    Refreshes(5);
    EXPECT_EQ(fired, 0);
    link.SetPaused(false);
    Refreshes(2);
    EXPECT_EQ(fired, 2);
    link.Invalidate();
    EXPECT_FALSE(link.IsValid());
    Refreshes(5);
    EXPECT_EQ(fired, 2);
    // Unpausing or re-adding an invalidated link does nothing either.
    link.SetPaused(false);
    link.AddToRunLoop(m_Loop);
    Refreshes(3);
    EXPECT_EQ(fired, 2);
}

TEST_F(DisplayLinkTest, InvalidatingInsideItsOwnCallStopsIt)
{
    int fired = 0;
    DisplayLink link(
        [&](DisplayLink& l)
        {
            ++fired;
            l.Invalidate();
        },
        nullptr);
    link.AddToRunLoop(m_Loop);
    Refreshes(4);
    EXPECT_EQ(fired, 1);
}

TEST_F(DisplayLinkTest, TicksMissedDuringASlowTickAreDropped)
{
    std::vector<int> fired;
    int refresh = 0;
    DisplayLink link(
        [&](DisplayLink&)
        {
            fired.push_back(refresh);
            // The third call takes five refreshes.
            if (fired.size() == 3)
            {
                m_Clock.Advance(5.0 / 60.0);
                refresh += 5;
            }
        },
        nullptr);
    link.AddToRunLoop(m_Loop);
    for (refresh = 1; refresh <= 12; ++refresh)
    {
        Refreshes(1);
        // A further turn at once (the loop's next turn after a slow tick)
        // fires nothing.
        m_Loop.RunOnce();
    }
    // Calls at 1, 2, 3; the slow one ends at 8; the next is 9 (one call,
    // not a burst of the five missed).
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3, 9, 10, 11, 12}));
}

TEST_F(DisplayLinkTest, ALateTurnFiresOnce)
{
    int fired = 0;
    DisplayLink link([&](DisplayLink&) { ++fired; }, nullptr);
    link.SetFrameInterval(2);
    link.AddToRunLoop(m_Loop);
    m_Clock.Advance(11.0 / 60.0);
    m_Loop.RunOnce();
    m_Loop.RunOnce();
    EXPECT_EQ(fired, 1);
    EXPECT_NEAR(link.Timestamp(), 5.0 + 10.0 / 60.0, 1e-9);
    Refreshes(1);
    EXPECT_EQ(fired, 2);
}

TEST_F(DisplayLinkTest, InvalidatingAfterANestedFireKeepsTheRunningTargetAlive)
{
    // The target is called in place: a nested call returning must not let
    // the outer call's Invalidate drop the target it is running in. The
    // capture lives on the heap, so a dropped target is a use after free.
    std::vector<int> depths;
    int depth = 0;
    const std::string note(64, 'x');
    DisplayLink link(
        [&depths, &depth, note](DisplayLink& l)
        {
            depths.push_back(++depth);
            if (depth == 1)
            {
                l.Fire(l.Timestamp());
                l.Invalidate();
                depths.push_back(static_cast<int>(note.size()));
            }
            --depth;
        },
        nullptr);
    link.AddToRunLoop(m_Loop);
    Refreshes(3);
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 64}));
    EXPECT_FALSE(link.IsValid());
}
