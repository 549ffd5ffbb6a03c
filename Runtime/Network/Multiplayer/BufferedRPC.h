#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/Multiplayer/NetworkViewID.h"

#include <cstdint>

// A call the server keeps to replay to players who join later.
struct BufferedRPC
{
    core::string name;
    NetworkViewID viewID;
    // The caller's player index.
    int32_t sender = -1;
    uint32_t group = 0;
    // The call's parameter bits, owned by the entry.
    dynamic_array<uint8_t> stream;
    uint32_t bitCount = 0;
};
