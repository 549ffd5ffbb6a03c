#include "Runtime/Platform/iOS/TimeSinceStartup.h"

#include <cstdint>
#include <time.h>

double GetTimeSinceBoot()
{
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    const int64_t microseconds = now.tv_nsec / 1000;
    return static_cast<double>(now.tv_sec) + static_cast<double>(microseconds) / 1000000.0;
}

double GetTimeSinceStartup()
{
    const double now = GetTimeSinceBoot();
    // The first call's reading is the base, so that call answers exactly 0.
    static const double base = now;
    return now - base;
}
