#include "Runtime/Platform/iOS/TimeSinceStartup.h"

#include <gtest/gtest.h>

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
