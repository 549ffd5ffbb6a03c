/*
 * Answers NAT open requests by looking up the target's GUID among the connected peers and telling
 * the sides the result. The test picks an outcome from its own thread through SetNextOutcome, and
 * Handle uses it up under m_OutcomeMutex.
 */
#include "tests/TestSupport/LocalNATFacilitator.h"

#include "Platform/Transport/TransportFrames.h"

LocalNATFacilitator::LocalNATFacilitator(Options options) : LocalTransportServer(options)
{
    Start();
}

LocalNATFacilitator::~LocalNATFacilitator()
{
    Stop();
}

void LocalNATFacilitator::SetNextOutcome(uint8_t notice)
{
    std::lock_guard<std::mutex> lock(m_OutcomeMutex);
    m_NextOutcome = notice;
}

void LocalNATFacilitator::Handle(const transport::Packet& packet)
{
    using namespace transport;
    TransportGUID target;
    if (!DecodeNatOpen(packet.data, packet.length, target))
        return;
    uint8_t outcome;
    {
        std::lock_guard<std::mutex> lock(m_OutcomeMutex);
        // Read and cleared in one step, so a chosen outcome serves one open request; a packet that
        // doesn't decode leaves it in place.
        outcome = m_NextOutcome;
        m_NextOutcome = 0;
    }
    const SystemAddress targetAddress = m_Peer.GetSystemAddressFromGuid(target);
    const bool known = targetAddress != UNASSIGNED_SYSTEM_ADDRESS;
    // Each side is told the address and GUID of the other, and the flag is true for the initiator.
    NatResultFrame toInitiator{ID_NAT_PUNCHTHROUGH_SUCCEEDED, true, targetAddress, target};
    NatResultFrame toTarget{ID_NAT_PUNCHTHROUGH_SUCCEEDED, false, packet.systemAddress, packet.guid};
    // Only the initiator hears of these. An unknown target has no address to reply to, and that
    // result wins over an outcome the test has chosen.
    if (outcome == ID_NAT_CONNECTION_TO_TARGET_LOST || !known)
    {
        toInitiator.notice = known ? ID_NAT_CONNECTION_TO_TARGET_LOST : ID_NAT_TARGET_NOT_CONNECTED;
        BitStream out;
        EncodeNatResult(out, toInitiator);
        Reply(packet.systemAddress, out);
        return;
    }
    if (outcome == ID_NAT_PUNCHTHROUGH_FAILED)
        toInitiator.notice = toTarget.notice = ID_NAT_PUNCHTHROUGH_FAILED;
    BitStream first, second;
    EncodeNatResult(first, toInitiator);
    EncodeNatResult(second, toTarget);
    Reply(packet.systemAddress, first);
    Reply(targetAddress, second);
}
