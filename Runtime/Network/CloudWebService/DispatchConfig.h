#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
// How a handler's dispatcher uploads: filled by the cloud client.
struct DispatchConfig
{
    // Batch form of blocks without a tag: 1 a JSON object, any other value
    // the line form.
    uint32_t protocol = 1;
    // 0: all events of the block in one request.
    uint32_t maximumEventsPerRequest = 1;
    // 0: blocks never expire.
    uint32_t archiveExpirySeconds = 2592000;
    // 0: no limit.
    uint32_t maximumContinuousRequests = 20;
    // 0: no pause.
    uint32_t continuousPauseSeconds = 60;
    core::string headerKey = core::string("header", kMemCloudService);
    core::string commonKey = core::string("common", kMemCloudService);
    core::string eventsKey = core::string("events", kMemCloudService);
    // Empty until set: a block for an empty endpoint is not sent.
    core::string jsonEndpoint = core::string(kMemCloudService);
    core::string linesEndpoint = core::string(kMemCloudService);
    dynamic_array<uint32_t> retryDelays = dynamic_array<uint32_t>(kMemDynamicArray);
};
} // namespace CloudWebService
} // namespace CorvaEngine
