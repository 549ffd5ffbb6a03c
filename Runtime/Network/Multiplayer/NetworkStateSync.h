#pragma once

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportTypes.h"

#include <cstdint>

class BitstreamPacker;
class NetworkManager;
class NetworkView;

// A network view's state over the wire: the owner sends the observed
// component's state at the manager's send rate, the first time to each
// player in full (128), later as updates (127) that mode 1 delta-compresses
// against the last state sent; receivers apply it to their copy. Each view
// keeps per init index whether that player has the initial state and
// whether it is in scope. Main thread only.
class NetworkStateSync
{
public:
    static void SendState(NetworkManager& manager, NetworkView& view, const transport::SystemAddress& target,
                          bool broadcast);
    // A 127 or 128 message (its time stamp before it, if any) from sender.
    static void ReceiveState(NetworkManager& manager, transport::BitStream& stream,
                             const transport::SystemAddress& sender);

    static void SetScope(NetworkManager& manager, NetworkView& view, int32_t initIndex, bool inScope);
    static bool InScope(NetworkView& view, int32_t initIndex);
    static void SetInitialStateSent(NetworkManager& manager, NetworkView& view, int32_t initIndex, bool sent);

    // Packs (or, reading, unpacks and applies) the observed component's
    // state by its class; false for an observed object of a class that
    // cannot be synchronised. A read that fails applies nothing (a script
    // applies what it reads itself). The time stamp and sender are a
    // script's NetworkMessageInfo.
    static bool SerializeObserved(NetworkView& view, BitstreamPacker& packer, double timeStamp, int32_t sender);
};
