/*
 * Replies to each packet that decodes as a NAT-type query with the current m_NatType, an atomic
 * since the test may change it while the server runs.
 */
#include "tests/TestSupport/LocalNATTypeServer.h"

#include "Platform/Transport/TransportFrames.h"

LocalNATTypeServer::LocalNATTypeServer(Options options) : LocalTransportServer(options)
{
    Start();
}

LocalNATTypeServer::~LocalNATTypeServer()
{
    Stop();
}

void LocalNATTypeServer::Handle(const transport::Packet& packet)
{
    if (!transport::DecodeNatTypeQuery(packet.data, packet.length))
        return;
    transport::BitStream out;
    transport::EncodeNatTypeResult(out, m_NatType.load());
    Reply(packet.systemAddress, out);
}
