#include "Runtime/Network/CloudWebService/CloudServiceClock.h"

#include "Runtime/Platform/iOS/TimeSinceStartup.h"

#include <atomic>
#include <ctime>

namespace CorvaEngine
{
namespace CloudWebService
{
namespace
{
uint64_t SystemWallClockSecondsForCloudService()
{
    const time_t now = time(nullptr);
    return now > 0 ? static_cast<uint64_t>(now) : 0;
}

const CloudServiceClocks kSystemCloudServiceClocks = {&SystemWallClockSecondsForCloudService, &GetTimeSinceStartup};
std::atomic<const CloudServiceClocks*> s_CloudServiceClocks{&kSystemCloudServiceClocks};
} // namespace

void SetCloudServiceClocks(const CloudServiceClocks* clocks)
{
    s_CloudServiceClocks.store(clocks != nullptr ? clocks : &kSystemCloudServiceClocks, std::memory_order_release);
}

uint64_t GetCloudServiceWallClockSeconds()
{
    return s_CloudServiceClocks.load(std::memory_order_acquire)->wallClockSeconds();
}

uint32_t GetCloudServiceSecondsSinceStartup()
{
    const double seconds = s_CloudServiceClocks.load(std::memory_order_acquire)->secondsSinceStartup();
    return seconds > 0.0 ? static_cast<uint32_t>(seconds) : 0u;
}
} // namespace CloudWebService
} // namespace CorvaEngine
