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
    const int64_t now = MicrosecondsSinceBoot();
    // The first call's reading is the base, so that call answers exactly 0.
    static const int64_t base = now;
    return static_cast<double>(now - base) / 1000000.0;
}
