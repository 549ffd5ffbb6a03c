#include "Runtime/Platform/iOS/TimeSinceStartup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <time.h>

namespace
{
double BootSeconds()
{
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The first call of a process records the base, so it runs in a fresh one.
TEST(TimeSinceStartupDeathTest, FirstCallIsZero)
{
    EXPECT_EXIT(std::exit(GetTimeSinceStartup() == 0.0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(TimeSinceStartup, CountsSecondsOfTheBootClock)
{
    const double first = GetTimeSinceStartup();
    const double bootStart = BootSeconds();
    // Wait on the clock itself until 5 ms have passed.
    while (BootSeconds() - bootStart < 0.005)
    {
    }
    const double second = GetTimeSinceStartup();
    EXPECT_GE(second - first, 0.004);
    EXPECT_LT(second - first, 5.0);
    EXPECT_GE(GetTimeSinceStartup(), second);
}
} // namespace

namespace
{
TEST(TimeSinceBoot, IsTheBootClockInMicroseconds)
{
    const double before = BootSeconds();
    const double boot = GetTimeSinceBoot();
    const double after = BootSeconds();
    EXPECT_GE(boot, before - 1e-6);
    EXPECT_LE(boot, after);
    // Whole microseconds.
    const double micro = boot * 1e6;
    EXPECT_NEAR(micro, std::round(micro), 0.5);
}

TEST(TimeSinceStartup, NeverGoesBackwards)
{
    double last = GetTimeSinceStartup();
    for (int i = 0; i < 100000; ++i)
    {
        const double now = GetTimeSinceStartup();
        ASSERT_GE(now, last) << "call " << i;
        last = now;
    }
    EXPECT_GE(last, 0.0);
}
} // namespace
