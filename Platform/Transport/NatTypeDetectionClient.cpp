/*
 * Sends the server a bare query and turns its two-byte result frame into a packet for the caller,
 * passing other packets through untouched.
 */
#include "Platform/Transport/NatTypeDetectionClient.h"

#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportPeer.h"

namespace transport
{
bool NatTypeDetectionClient::DetectNATType(const SystemAddress& server)
{
    if (m_Peer == nullptr || !m_Peer->IsConnected(server))
        return false;
    BitStream out;
    EncodeNatTypeQuery(out);
    return m_Peer->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}

Packet* NatTypeDetectionClient::OnReceive(Packet* packet)
{
    if (packet->length < 1 || packet->data[0] != kFrameNatTypeResult)
        return packet;
    uint8_t natType = 0;
    // Braced initializers run left to right, so the decoder has filled natType before the second
    // element copies it. A frame of 250, 3 gives 108, 3; a bad one is cut to its first byte below.
    const uint8_t reply[2] = {DecodeNatTypeResult(packet->data, packet->length, natType)
                                  ? uint8_t(ID_NAT_TYPE_DETECTION_RESULT)
                                  : uint8_t(ID_MODIFIED_PACKET),
                              natType};
    return AllocatePacket(reply, reply[0] == ID_MODIFIED_PACKET ? 1 : 2, packet->systemAddress, packet->guid);
}
} // namespace transport
