#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace CorvaEngine
{
namespace Connect
{
// The fields sent with every batch of events and every configuration
// request, written in this order; the last four only when set.
struct ConnectCommonHeader
{
    core::string appid;
    core::string userid;
    uint64_t sessionid = 0;
    core::string platform;
    uint32_t platformid = 0;
    core::string sdkVersion;
    bool debugDevice = false;
    core::string localProjectId;
    core::string buildGuid;
    core::string deviceId;

    // The header object alone, compact.
    core::string Write() const;
    // {"common":<the header object>}, compact.
    core::string BuildConfigRequestBody() const;
};
} // namespace Connect
} // namespace CorvaEngine
