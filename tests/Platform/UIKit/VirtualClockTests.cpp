// The run loop on a virtual clock: instead of waiting it moves its clock on
// to the next due time, so that a display link at a set rate fires once a
// frame time apart and delayed tasks run at their times, without a wait.

#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/RunLoop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace uikit;

TEST(VirtualClock, TheLinkFiresAtItsOwnRateAndTheClockMovesOnlyByItsSteps)
{
    ManualClock clock(10.0);
    RunLoop loop;
    loop.SetClock(&clock);
    loop.SetVirtualClock(&clock);
    std::vector<double> fired;
    DisplayLink link(
        [&](DisplayLink& l)
        {
            fired.push_back(l.Timestamp());
            if (fired.size() == 6)
                loop.Stop();
        });
    link.SetRefreshRate(25.0);
    link.AddToRunLoop(loop);
    // A task a tenth of a second out runs at its time on the way.
    double taskRanAt = 0.0;
    loop.Perform([&] { taskRanAt = clock.Now(); }, 0.1);
    loop.Run();

    ASSERT_EQ(6u, fired.size());
    for (size_t i = 0; i < fired.size(); ++i)
        EXPECT_NEAR(10.0 + double(i + 1) / 25.0, fired[i], 1e-9) << i;
    EXPECT_NEAR(10.0 + 6.0 / 25.0, clock.Now(), 1e-6);
    EXPECT_NEAR(10.1, taskRanAt, 1e-9);
}

TEST(VirtualClock, ARateIsSetOnlyBeforeTheLinkRunsAndOnlyAboveZero)
{
    ManualClock clock;
    RunLoop loop;
    loop.SetClock(&clock);
    DisplayLink link([](DisplayLink&) {});
    const double screens = link.RefreshRate();
    link.SetRefreshRate(0.0);
    link.SetRefreshRate(-30.0);
    EXPECT_EQ(screens, link.RefreshRate());
    link.SetRefreshRate(30.0);
    link.AddToRunLoop(loop);
    link.SetRefreshRate(90.0);
    EXPECT_EQ(30.0, link.RefreshRate());
}
