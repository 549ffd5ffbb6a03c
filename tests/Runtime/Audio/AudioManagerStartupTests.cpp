#include "tests/Runtime/Audio/AudioManagerTestSupport.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <cstdio>

TEST_F(AudioManagerTest, Explore)
{
    for (const std::string& line : DescribeTypeTree(*manager))
        std::printf("%s\n", line.c_str());
    soundkit::SetTracing(true);
    Start();
    for (const std::string& line : Trace())
        std::printf("T %s\n", line.c_str());
    for (const Report& r : reports)
        std::printf("R %d %s\n", r.mode, r.message.c_str());
}
