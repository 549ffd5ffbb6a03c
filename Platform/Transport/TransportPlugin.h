#pragma once

#include "Platform/Transport/TransportTypes.h"

namespace transport
{
class TransportPeer;

// A plug-in sees every incoming packet before the caller does, on the
// thread that calls Receive.
class TransportPlugin
{
public:
    virtual ~TransportPlugin() = default;

    virtual void OnAttach(TransportPeer& peer) { m_Peer = &peer; }
    virtual void OnDetach() { m_Peer = nullptr; }
    // The packet to hand on: this one, another in its place (the peer then
    // frees this one), or null when the plug-in consumed it.
    virtual Packet* OnReceive(Packet* packet) = 0;

    TransportPeer* GetPeer() const { return m_Peer; }

protected:
    TransportPeer* m_Peer = nullptr;
};
} // namespace transport
