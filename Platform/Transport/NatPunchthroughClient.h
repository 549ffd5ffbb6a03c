#pragma once

#include "Platform/Transport/TransportPlugin.h"

namespace transport
{
// Asks a facilitator this peer is connected to for a connection to another
// of its peers, named by GUID. The outcome comes as a packet: 74 from the
// target's address (second byte non-zero on the initiating side), 73 with
// the initiator bit, and 69 or 71 with the target's GUID after the
// identifier, from the target's address where the facilitator knows it and
// from the facilitator's otherwise. A reply that does not parse comes as 26.
class NatPunchthroughClient : public TransportPlugin
{
public:
    bool OpenNAT(const TransportGUID& target, const SystemAddress& facilitator);

    Packet* OnReceive(Packet* packet) override;
};
} // namespace transport
