/*
 * Drives NetworkManager through NAT punchthrough: one test runs a server, a client and a local
 * facilitator over loopback, the others give crafted packets to DispatchPacket. The live test
 * depends on order, since the server must be connected to the facilitator before the client asks
 * for it by GUID. Results are read from the captured log, the recorded events and the manager's
 * own state, with PumpUntil running the managers until a condition on these holds.
 */
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include "tests/TestSupport/LocalNATFacilitator.h"

namespace MultiplayerTests
{
namespace
{
using transport::BitStream;
using transport::SystemAddress;

class NetworkNat : public NetworkManagerTest
{
protected:
    static std::vector<uint8_t> Bytes(const BitStream& stream)
    {
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
};

TEST_F(NetworkNat, AClientPunchesThroughToItsTargetAndConnectsWithTheServerPassword)
{
    LocalNATFacilitator facilitator;
    NetworkManager& server = StartServer();
    server.GetPeer().SetIncomingPassword("pw", 2);
    server.SetUseNat(true);
    server.SetFacilitatorAddress(facilitator.Address());
    LogCapture log;
    ASSERT_TRUE(server.GetPeer().Connect("127.0.0.1", facilitator.Port(), "", 0, 12, 500));
    // The client names the server by GUID, and the facilitator can introduce only peers connected
    // to it, so the client must not start before this connection is up.
    ASSERT_TRUE(PumpUntil({&server}, [&] { return log.Count("Connected to facilitator at") == 1; }));

    NetworkManager& client = NewManager();
    ASSERT_TRUE(client.GetPeer().Startup(4, 30, 0, "127.0.0.1"));
    client.SetUseNat(true);
    client.SetFacilitatorAddress(facilitator.Address());
    client.SetNATTarget(server.GetPeer().GetGuid());
    // Both connections to the facilitator are opened with an empty password, so "pw" has to reach
    // the server from this field once the punchthrough has opened the way.
    client.m_ServerPassword = "pw";
    ASSERT_TRUE(client.GetPeer().Connect("127.0.0.1", facilitator.Port(), "", 0, 12, 500));
    // The client's role and the server's accept line belong to different managers and may come in
    // either order; waiting for one alone could end the pump too early.
    ASSERT_TRUE(PumpUntil({&server, &client},
                          [&]
                          {
                              return client.GetPeerType() == kNetworkPeerClient &&
                                     log.Count("Successfully accepted NAT punchthrough") == 1;
                          }))
        << log.Text();
    EXPECT_EQ(1u, log.Count("Doing NAT punch through to " + server.GetPeer().GetGuid().ToString() + " using " +
                            facilitator.Address().ToString() + "\n"));
    EXPECT_EQ(1u, log.Count("Successfully performed NAT punchthrough to 127.0.0.1:" + std::to_string(PortOf(server))));
    EXPECT_EQ(1u, log.Count("Successfully accepted NAT punchthrough connection from 127.0.0.1:" +
                            std::to_string(PortOf(client))));
    // After the punch the client's server address is the server's own port, not that of the
    // facilitator it connected to first.
    EXPECT_TRUE(client.m_ServerAddress == TransportTests::LoopbackAddress(PortOf(server)));
    ASSERT_EQ(1u, server.GetPlayers().size());
}

TEST_F(NetworkNat, EachPunchThroughFailureHasItsTextAndValue)
{
    NetworkManager& manager = NewManager();
    manager.SetFacilitatorAddress(Address("10.0.0.5:50005"));
    const SystemAddress from = Address("10.0.0.6:6000");
    BitStream guid;
    guid.Write(uint8_t(69));
    guid.Write(uint64_t(1234));
    BitStream lost;
    lost.Write(uint8_t(71));
    lost.Write(uint64_t(99));
    BitStream initiated;
    initiated.Write(uint8_t(73));
    initiated.WriteBit(true);
    BitStream received;
    received.Write(uint8_t(73));
    received.WriteBit(false);
    // Identifiers 69 and 71 carry the target's GUID in 64 bits; 73 carries one bit, set for the
    // initiating side. The failure is the identifier in hexadecimal, such as 69 = 0x45, and null
    // where no event may be raised.
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* text;
        const char* failure;
    } cases[] = {
        {Bytes(guid), "NAT target 1234 not connected to NAT facilitator 10.0.0.5:50005\n", "0x45"},
        {Bytes(lost), "Connection to target 99 lost\n", "0x47"},
        {Bytes(initiated), "Initiating NAT punchthrough attempt to target 77 failed\n", "0x49"},
        {Bytes(received), "Receiving NAT punchthrough attempt from target 77 failed\n", nullptr},
        {{74, 0}, "Successfully accepted NAT punchthrough connection from 10.0.0.6:6000\n", nullptr},
        // Without its GUID the packet's own stands in.
        {{69}, "NAT target 77 not connected to NAT facilitator 10.0.0.5:50005\n", "0x45"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TestEvents().clear();
        CraftedPacket packet(c.bytes, from);
        // A message without a GUID of its own falls back on this one, so 77 shows in the texts for
        // 73 and for the cut 69, while 1234 and 99 come from the payload.
        packet.packet.guid.g = 77;
        LogCapture log;
        manager.DispatchPacket(packet.packet);
        EXPECT_EQ(1u, log.Count(c.text)) << log.Text();
        if (c.failure != nullptr)
            EXPECT_EQ(std::vector<std::string>{std::string("OnFailedToConnect:listener:") + c.failure},
                      TestEvents());
        else
            EXPECT_TRUE(TestEvents().empty());
    }
}

TEST_F(NetworkNat, AServerReconnectsToALostFacilitatorAndIgnoresTheOldOnesAfterARedirect)
{
    LocalNATFacilitator facilitator;
    NetworkManager& server = StartServer();
    server.SetFacilitatorAddress(facilitator.Address());
    server.m_OldFacilitatorAddress = Address("10.0.0.8:50005");
    server.m_OldMasterServerAddress = Address("10.0.0.9:23466");
    LogCapture log;
    // The server has not connected to this facilitator yet: the crafted loss alone starts the
    // connection that the pump below waits for.
    CraftedPacket lost({transport::ID_CONNECTION_LOST}, facilitator.Address());
    server.DispatchPacket(lost.packet);
    EXPECT_EQ(1u, log.Count("Connection lost to NAT facilitator, reconnecting.\n")) << log.Text();
    ASSERT_TRUE(PumpUntil({&server}, [&] { return log.Count("Connected to facilitator at") == 1; }));

    for (const SystemAddress& old : {server.m_OldFacilitatorAddress, server.m_OldMasterServerAddress})
    {
        // A fresh capture for each address, so that lines logged during the reconnect do not count
        // against the silence expected here.
        LogCapture quiet;
        CraftedPacket gone({transport::ID_DISCONNECTION_NOTIFICATION}, old);
        server.DispatchPacket(gone.packet);
        EXPECT_TRUE(quiet.lines.empty()) << quiet.Text();
    }
}

TEST_F(NetworkNat, TheFirstPongWhileConnectingInternallyConnectsToItsSender)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = NewManager();
    client.SetConnectingInternally(true);
    LogCapture log;
    CraftedPacket pong({transport::ID_PONG}, TransportTests::LoopbackAddress(PortOf(server)));
    client.DispatchPacket(pong.packet);
    EXPECT_EQ(1u, log.Count("Received pong from 127.0.0.1:" + std::to_string(PortOf(server))));
    // The first pong clears the flag, and with it cleared the second dispatch of the same packet
    // no longer connects.
    EXPECT_FALSE(client.IsConnectingInternally());
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return client.GetPeerType() == kNetworkPeerClient; }));

    // A later pong only logs.
    LogCapture later;
    client.DispatchPacket(pong.packet);
    EXPECT_EQ(1u, later.lines.size()) << later.Text();
}
} // namespace
} // namespace MultiplayerTests
