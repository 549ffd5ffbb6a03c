#pragma once

#include "Platform/Transport/TransportPlugin.h"

namespace transport
{
// Asks a NAT-type server this peer is connected to what kind of NAT stands
// between them; the answer comes as 108 and the type code. A reply that
// does not parse comes as 26.
class NatTypeDetectionClient : public TransportPlugin
{
public:
    bool DetectNATType(const SystemAddress& server);

    Packet* OnReceive(Packet* packet) override;
};
} // namespace transport
