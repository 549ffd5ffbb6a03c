#pragma once

#include <cstdint>

namespace systeminfo
{
// The number of processors the system reports that this process may run on
// (its affinity mask may leave some out), queried once and kept.
int GetProcessorCount();

// The physical memory in megabytes, queried once and kept; 0 when the system cannot tell.
int GetPhysicalMemoryMB();

// Makes GetProcessorCount answer count; 0 or less returns to the system's
// answer. For tests of code that sizes itself by the processor count.
void SetProcessorCountOverride(int count);

// The monotonic clock in ticks and the fraction that turns ticks into
// nanoseconds (numerator over denominator). Here a tick is a nanosecond.
uint64_t GetAbsoluteTime();
struct TimebaseInfo
{
    uint32_t numer;
    uint32_t denom;
};
TimebaseInfo GetTimebaseInfo();
// Makes GetTimebaseInfo answer the given fraction until it is called with
// restore set. For tests of code that converts ticks.
void SetTimebaseOverride(TimebaseInfo timebase, bool restore = false);
} // namespace systeminfo
