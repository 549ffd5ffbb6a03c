#pragma once

#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
// The clocks of the cloud service: wall-clock seconds since 1970 (block ids,
// expiry) and seconds since start-up (retry waits). Tests replace them; null
// restores the system's.
struct CloudServiceClocks
{
    uint64_t (*wallClockSeconds)();
    double (*secondsSinceStartup)();
};
void SetCloudServiceClocks(const CloudServiceClocks* clocks);

uint64_t GetCloudServiceWallClockSeconds();
uint32_t GetCloudServiceSecondsSinceStartup();
} // namespace CloudWebService
} // namespace CorvaEngine
