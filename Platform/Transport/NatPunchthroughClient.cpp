/*
 * Sends a request naming the target to the facilitator, then rewrites its result frame as a notice
 * packet that looks as if it came from the target. Packets that are not such a result pass through
 * OnReceive unchanged.
 */
#include "Platform/Transport/NatPunchthroughClient.h"

#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportPeer.h"

namespace transport
{
bool NatPunchthroughClient::OpenNAT(const TransportGUID& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr || !m_Peer->IsConnected(facilitator))
        return false;
    BitStream out;
    EncodeNatOpen(out, target);
    return m_Peer->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

Packet* NatPunchthroughClient::OnReceive(Packet* packet)
{
    if (packet->length < 1 || packet->data[0] != kFrameNatResult)
        return packet;
    NatResultFrame frame;
    if (!DecodeNatResult(packet->data, packet->length, frame))
    {
        const uint8_t modified = ID_MODIFIED_PACKET;
        return AllocatePacket(&modified, 1, packet->systemAddress, packet->guid);
    }
    // An unassigned target address means there is none to show, so the facilitator's stands in.
    // The guid of the new packet is the target's in either case.
    const SystemAddress from =
        frame.targetAddress != UNASSIGNED_SYSTEM_ADDRESS ? frame.targetAddress : packet->systemAddress;
    BitStream out;
    // What follows the notice depends on it: a whole byte on success, a single bit on failure,
    // otherwise the target's GUID. Readers must pick the same width.
    out.Write(frame.notice);
    if (frame.notice == ID_NAT_PUNCHTHROUGH_SUCCEEDED)
        out.Write(static_cast<uint8_t>(frame.initiator ? 1 : 0));
    else if (frame.notice == ID_NAT_PUNCHTHROUGH_FAILED)
        out.WriteBit(frame.initiator);
    else
        out.Write(frame.targetGuid.g);
    return AllocatePacket(out.GetData(), out.GetNumberOfBytesUsed(), from, frame.targetGuid);
}
} // namespace transport
