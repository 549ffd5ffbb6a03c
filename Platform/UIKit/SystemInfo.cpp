/*
 * Answers questions about the machine from system calls and lets tests replace the processor count
 * and the timebase. The processor count and memory size are kept in function statics after the
 * first query, while the clock is read on each call. The overrides live in atomics, apart from the
 * kept values, so lifting one brings the system's answer back.
 */
#include "Platform/UIKit/SystemInfo.h"

#include <atomic>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace
{
std::atomic<int> s_ProcessorCountOverride{0};
std::atomic<bool> s_TimebaseOverridden{false};
std::atomic<uint64_t> s_TimebaseOverride{0};

int QueryProcessorCount()
{
    // The processors this process may run on: a CPU set or an affinity
    // mask (a container's, taskset's) leaves it fewer than the machine has,
    // and workers beyond them only take turns.
    cpu_set_t allowed;
    // The fixed-size set can be too small for the kernel's mask on very large machines. The call
    // then fails and the count of online processors is used, or 1 if that fails too.
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

int QueryPhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, since the product in bytes may not fit a 32-bit long: 4194304
    // pages of 4096 bytes give 16384.
    return static_cast<int>(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / (1024 * 1024));
}
} // namespace

namespace systeminfo
{
int GetProcessorCount()
{
    // Tested ahead of the static, so an override neither triggers the query nor ends up in the
    // kept count.
    const int overridden = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (overridden > 0)
        return overridden;
    static const int count = QueryProcessorCount();
    return count;
}

int GetPhysicalMemoryMB()
{
    static const int megabytes = QueryPhysicalMemoryMB();
    return megabytes;
}

void SetProcessorCountOverride(int count)
{
    s_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

uint64_t GetAbsoluteTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

TimebaseInfo GetTimebaseInfo()
{
    // The acquire pairs with the release in SetTimebaseOverride: whoever sees the flag set also
    // sees the fraction stored before it.
    if (s_TimebaseOverridden.load(std::memory_order_acquire))
    {
        const uint64_t packed = s_TimebaseOverride.load(std::memory_order_relaxed);
        return TimebaseInfo{static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
    }
    return TimebaseInfo{1, 1};
}

void SetTimebaseOverride(TimebaseInfo timebase, bool restore)
{
    // Both halves travel in one word, so a reader cannot mix two fractions: 125/3 is stored as
    // (125 << 32) | 3.
    s_TimebaseOverride.store((static_cast<uint64_t>(timebase.numer) << 32) | timebase.denom, std::memory_order_relaxed);
    s_TimebaseOverridden.store(!restore, std::memory_order_release);
}
} // namespace systeminfo
