#include "Runtime/Platform/iOS/TimeSinceStartup.h"

#include <cstdint>
#include <time.h>

namespace
{
int64_t MicrosecondsSinceBoot()
{
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
} // namespace

double GetTimeSinceStartup()
{
    static const int64_t base = MicrosecondsSinceBoot();
    return static_cast<double>(MicrosecondsSinceBoot() - base) / 1000000.0;
}
