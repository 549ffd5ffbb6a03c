#include "Platform/UIKit/SystemInfo.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <sched.h>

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

// A process held to fewer processors than the machine has (a CPU set, a
// taskset) counts those it may run on, so that it starts no more workers
// than can run at once.
TEST(SystemInfoTest, TheProcessorCountIsThatOfTheProcessorsTheProcessMayUse)
{
    if (testing_child::InChild())
    {
        std::printf("processors: %d\n", systeminfo::GetProcessorCount());
        return;
    }
    cpu_set_t allowed;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(allowed), &allowed));
    EXPECT_EQ(CPU_COUNT(&allowed), systeminfo::GetProcessorCount());

    // A child started from this thread with one of them.
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
    const testing_child::ChildResult child = testing_child::RunCurrentTestInChild({});
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(allowed), &allowed));
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("processors: 1\n")) << child.output;
}
} // namespace
