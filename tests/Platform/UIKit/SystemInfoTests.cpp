#include "Platform/UIKit/SystemInfo.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
TEST(SystemInfoTest, AbsoluteTimeIsTheMonotonicClockInNanoseconds)
{
    timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    const uint64_t ticks = systeminfo::GetAbsoluteTime();
    timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(ticks, uint64_t(before.tv_sec) * 1000000000ull + uint64_t(before.tv_nsec));
    EXPECT_LE(ticks, uint64_t(after.tv_sec) * 1000000000ull + uint64_t(after.tv_nsec));
    EXPECT_LE(ticks, systeminfo::GetAbsoluteTime());
}

TEST(SystemInfoTest, TheTimeBaseIsOneToOneUnlessOverridden)
{
    systeminfo::TimebaseInfo base = systeminfo::GetTimebaseInfo();
    EXPECT_EQ(1u, base.numer);
    EXPECT_EQ(1u, base.denom);
    systeminfo::SetTimebaseOverride({125, 3});
    base = systeminfo::GetTimebaseInfo();
    EXPECT_EQ(125u, base.numer);
    EXPECT_EQ(3u, base.denom);
    systeminfo::SetTimebaseOverride({}, true);
    EXPECT_EQ(1u, systeminfo::GetTimebaseInfo().denom);
}
} // namespace
