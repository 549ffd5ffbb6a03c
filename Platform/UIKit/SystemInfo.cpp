#include "Platform/UIKit/SystemInfo.h"

#include <atomic>
#include <unistd.h>

namespace
{
std::atomic<int> s_ProcessorCountOverride{0};

int QueryProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}
} // namespace

namespace systeminfo
{
int GetProcessorCount()
{
    const int overridden = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (overridden > 0)
        return overridden;
    static const int count = QueryProcessorCount();
    return count;
}

void SetProcessorCountOverride(int count)
{
    s_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed);
}
} // namespace systeminfo
