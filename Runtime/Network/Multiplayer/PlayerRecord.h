#pragma once

#include "Platform/Transport/TransportTypes.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// One connected player as the network manager keeps it (a client keeps one:
// its server).
struct PlayerRecord
{
    int32_t playerIndex = -1;
    // Index into the per-view bitsets of initial state and scope.
    int32_t initIndex = -1;
    // For a relayed player its real address behind the proxy.
    transport::SystemAddress address;
    // Bit g: messages of group g from this player are accepted.
    uint32_t receiveGroups = 0xFFFFFFFFu;
    // Bit g: calls and state of group g go to this player.
    uint32_t sendGroups = 0xFFFFFFFFu;
    // Set while the player's leaving is announced.
    bool disconnected = false;
    bool relayed = false;
    core::string guid;
};
