/*
 * Drives the exchange that turns a transport connection into an admitted player. The client
 * answers the accepted connection with its protocol version; the server records the player, hands
 * out view ID batches, replies with them and sends the buffered calls. Some tests run real
 * managers on both ends, others put a raw transport peer on one side to read the messages field by
 * field, and others pass packets straight to the handlers. With a proxy in between, the first
 * request names the real server, and what the server sends back travels behind a header with the
 * real player's address.
 */
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include <cstring>

namespace MultiplayerTests
{
namespace
{
using transport::BitStream;
using transport::SystemAddress;

class NetworkHandshake : public NetworkManagerTest
{
};

// Copies the batches into a standard vector so that they can be compared with a literal list in
// one expectation.
std::vector<int32_t> ReceivedBatches(NetworkManager& manager)
{
    const dynamic_array<int32_t>& batches = manager.GetViewIDAllocator().GetReceivedBatches();
    return std::vector<int32_t>(batches.begin(), batches.end());
}

TEST_F(NetworkHandshake, TwoClientsAreAdmittedOneAfterTheOther)
{
    NetworkManager& server = StartServer();
    LogCapture log;
    // The order of these two calls matters: players are numbered as they are admitted, and the
    // checks below rely on first being player 1 and second player 2.
    NetworkManager& first = ConnectClient(server);
    NetworkManager& second = ConnectClient(server);

    ASSERT_EQ(2u, server.GetPlayers().size());
    const NetworkManager* clients[] = {&first, &second};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const PlayerRecord& record = server.GetPlayers()[i];
        // Player indices start at 1 because 0 is the server itself, while initIndex counts from 0.
        // The first client is therefore playerIndex 1 with initIndex 0.
        EXPECT_EQ(i + 1, record.playerIndex);
        EXPECT_EQ(i, record.initIndex);
        // A new player starts with all 32 group bits set, for receiving and for sending.
        EXPECT_EQ(0xFFFFFFFFu, record.receiveGroups);
        EXPECT_EQ(0xFFFFFFFFu, record.sendGroups);
        EXPECT_FALSE(record.relayed);
        EXPECT_FALSE(record.disconnected);
        EXPECT_EQ(const_cast<NetworkManager*>(clients[i])->GetPeer().GetGuid().ToString(),
                  std::string(record.guid.c_str()));
        EXPECT_EQ(TransportTests::LoopbackAddress(const_cast<NetworkManager*>(clients[i])->GetPeer().GetInternalID().port),
                  record.address);
    }
    EXPECT_EQ(2, server.m_HighestPlayerID);
    // The server owns every batch it handed out.
    const dynamic_array<int32_t>& owners = server.GetViewIDAllocator().GetBatchOwners();
    // The position in the list is the batch number and the value is the player holding it. With
    // two batches per player, 0 and 1 belong to player 1, and 2 and 3 to player 2, which matches
    // what each client reports below.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 2}), std::vector<int32_t>(owners.begin(), owners.end()));

    EXPECT_EQ((std::vector<int32_t>{0, 1}), ReceivedBatches(first));
    EXPECT_EQ((std::vector<int32_t>{2, 3}), ReceivedBatches(second));
    for (NetworkManager* client : {&first, &second})
    {
        EXPECT_EQ(kNetworkPeerClient, client->GetPeerType());
        EXPECT_EQ(0xFFFFFFFFu, client->m_SendGroups);
        NetworkViewIDAllocator& allocator = client->GetViewIDAllocator();
        EXPECT_EQ(50u, allocator.GetBatchSize());
        EXPECT_EQ(0, allocator.GetServerPlayer());
        EXPECT_EQ(client->GetPlayerID(), allocator.GetClientPlayer());
        const dynamic_array<NetworkViewIDAllocator::FreeRange>& ranges = allocator.GetFreeRanges();
        ASSERT_EQ(2u, ranges.size());
        // A batch covers the IDs from its number times the batch size. The first client's range
        // starts at 0 * 50 = 0 and the second client's at 2 * 50 = 100, so the two cannot hand out
        // the same ID.
        EXPECT_EQ(uint32_t(allocator.GetReceivedBatches()[0]) * 50u, ranges[0].first);
        EXPECT_EQ(50u, ranges[0].count);
        // A client lists the server alone, as player 0; the other client does not show up here.
        ASSERT_EQ(1u, client->GetPlayers().size());
        const PlayerRecord& serverRecord = client->GetPlayers()[0];
        EXPECT_EQ(0, serverRecord.playerIndex);
        EXPECT_EQ(0, serverRecord.initIndex);
        EXPECT_EQ(TransportTests::LoopbackAddress(PortOf(server)), serverRecord.address);
        EXPECT_EQ(0xFFFFFFFFu, serverRecord.sendGroups);
        EXPECT_TRUE(client->m_ServerAddress == serverRecord.address);
    }
    EXPECT_EQ(1, first.GetPlayerID());
    EXPECT_EQ(2, second.GetPlayerID());
    EXPECT_EQ((std::vector<std::string>{"OnPlayerConnected:listener:0x1", "OnPlayerConnected:listener:0x2"}),
              Heard("OnPlayerConnected"));
    EXPECT_EQ(2u, Heard("OnConnectedToServer").size());
    EXPECT_EQ(1u, log.Count("Set player ID to 1\n"));
    EXPECT_EQ(1u, log.Count("Set player ID to 2\n"));
    EXPECT_EQ(2u, log.Count("Network protocol version 1 connected"));
    EXPECT_EQ(1u, log.Count("Sent initalization to player 2"));
    EXPECT_EQ(1u, log.Count("Allocated 2 batches of size 50 for player 1"));
}

TEST_F(NetworkHandshake, AClientAnswersTheAcceptWithItsProtocolVersion)
{
    // A raw peer plays the server. It accepts the connection but never sends an initialisation,
    // which holds the client halfway through the handshake.
    std::unique_ptr<transport::TransportPeer> raw = TransportTests::StartLoopbackPeer(2);
    NetworkManager& client = NewManager();
    LogCapture log;
    ASSERT_EQ(0, client.ConnectToServer("127.0.0.1", raw->GetInternalID().port, ""));
    TransportTests::Taken request;
    ASSERT_TRUE(PumpUntil({&client}, [&] { return TakeQuick(*raw, kNetworkRequestInit, &request); }));
    BitStream stream(request.bytes.data(), request.bytes.size());
    uint8_t id = 0;
    int32_t version = 0;
    ASSERT_TRUE(stream.Read(id));
    ASSERT_TRUE(stream.Read(version));
    EXPECT_EQ(1, version);
    // The request is the id byte and the 32-bit version, with nothing after them.
    EXPECT_EQ(0u, stream.GetNumberOfUnreadBits());
    // The server's address is already stored at this stage, before the client has taken on its
    // role.
    EXPECT_TRUE(client.m_ServerAddress == TransportTests::LoopbackAddress(raw->GetInternalID().port));
    EXPECT_EQ(kNetworkPeerNone, client.GetPeerType()) << "a client only once the server answers";
    EXPECT_EQ(1u, log.Count("Connected to 127.0.0.1:"));
}

TEST_F(NetworkHandshake, TheReplyCarriesTheBatchesAtTheEdgesOfTheCount)
{
    struct Case
    {
        const char* name;
        // The number of batches is the minimum divided by the batch size, rounded up: 100 / 50
        // gives 2, 101 / 50 gives 3 and 50 / 50 gives 1. A batch size of 0 cannot be divided by
        // and still has to yield one batch.
        int32_t minimumViewIDs;
        uint32_t batchSize;
        std::vector<uint32_t> batches;
    } cases[] = {
        {"two whole batches", 100, 50, {0, 1}},
        {"one more", 101, 50, {0, 1, 2}},
        {"exactly one", 50, 50, {0}},
        {"batch size 0", 100, 0, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkManager& server = StartServer();
        server.m_MinimumViewIDs = c.minimumViewIDs;
        // The allocator is reset to the same numbers as the manager before the peer connects,
        // since the batches are allocated during admission.
        server.GetViewIDAllocator().Clear(c.batchSize, uint32_t(c.minimumViewIDs), 0, -1);
        std::unique_ptr<transport::TransportPeer> raw = TransportTests::StartLoopbackPeer(1);
        LogCapture log;
        const std::vector<uint8_t> reply = AdmitRawPeer(server, *raw);
        BitStream stream(reply.data(), reply.size());
        uint8_t id = 0;
        // The starting values differ from the expected ones, so a field that was never filled in
        // cannot pass by accident.
        int32_t version = 0, serverPlayer = -1, player = 0;
        uint32_t batchSize = 99, count = 0;
        ASSERT_TRUE(stream.Read(id) && stream.Read(version) && stream.Read(serverPlayer) && stream.Read(player) &&
                    stream.Read(batchSize) && stream.Read(count));
        EXPECT_EQ(kNetworkClientInit, id);
        EXPECT_EQ(1, version);
        EXPECT_EQ(0, serverPlayer);
        EXPECT_EQ(1, player);
        EXPECT_EQ(c.batchSize, batchSize);
        // The count must be confirmed before it sizes the vector and steers the reads that follow.
        ASSERT_EQ(c.batches.size(), count);
        std::vector<uint32_t> batches(count);
        for (uint32_t& batch : batches)
            ASSERT_TRUE(stream.Read(batch));
        EXPECT_EQ(c.batches, batches);
        EXPECT_EQ(0u, stream.GetNumberOfUnreadBits());
    }
}

TEST_F(NetworkHandshake, ALateJoinerGetsTheBufferedCallsInOrder)
{
    NetworkManager& server = StartServer();
    std::unique_ptr<transport::TransportPeer> raw = TransportTests::StartLoopbackPeer(1);
    struct Call
    {
        std::string name;
        int32_t value;
        transport::TransportTime stamp;
    };
    std::vector<Call> calls;
    // Both handlers have to be registered before the peer is admitted, because the buffered calls
    // follow the admission without a further request.
    for (const char* name : {"First", "Second"})
        raw->RegisterAsRemoteProcedureCall(name,
                                           [&calls](const transport::RPCParameters& parameters)
                                           {
                                               BitStream stream;
                                               // The payload length is given in bits, so it is
                                               // copied with WriteBits and then read back as the
                                               // one integer that was buffered.
                                               stream.WriteBits(parameters.input, parameters.numberOfBitsOfData);
                                               int32_t value = 0;
                                               stream.Read(value);
                                               calls.push_back(
                                                   Call{parameters.functionName, value, parameters.remoteTimestamp});
                                           });
    // The names alternate and run against the order of registration, so sending the calls grouped
    // by name, or in the order they were registered, would fail the comparison.
    const struct
    {
        const char* name;
        int32_t value;
    } buffered[] = {{"Second", 1}, {"First", 2}, {"Second", 3}};
    for (const auto& b : buffered)
    {
        BitStream arguments;
        arguments.Write(b.value);
        ASSERT_TRUE(server.AddToBuffer(b.name, 5, NetworkViewID::Allocated(7), 0, arguments));
    }
    // Taken after the calls were buffered and before the peer joins. Stamps no older than this
    // show that a call gets its time when it is sent to the late joiner, not when it was buffered.
    const transport::TransportTime before = transport::GetTransportTime();
    AdmitRawPeer(server, *raw);
    ASSERT_TRUE(PumpUntil({&server},
                          [&]
                          {
                              // The result is not needed: the call makes the raw peer process what
                              // has arrived, which is what runs the handlers that fill the list.
                              TakeQuick(*raw, 0);
                              return calls.size() == 3;
                          }));
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(buffered[i].name, calls[i].name);
        EXPECT_EQ(buffered[i].value, calls[i].value);
        EXPECT_GE(calls[i].stamp, before);
    }
}

TEST_F(NetworkHandshake, ARelayedPlayerGetsTheBufferedCallsThroughTheProxy)
{
    NetworkManager& server = StartServer();
    std::unique_ptr<transport::TransportPeer> proxy = TransportTests::StartLoopbackPeer(1);
    ASSERT_TRUE(proxy->Connect("127.0.0.1", PortOf(server), "", 0, 12, 500));
    // The link to the proxy has to be up before anything is relayed, as the server sends over this
    // existing connection.
    ASSERT_TRUE(PumpUntil({&server}, [&] { return TakeQuick(*proxy, 14); }));
    server.m_ProxyAddress = TransportTests::LoopbackAddress(proxy->GetInternalID().port);
    BitStream arguments;
    arguments.Write(int32_t(42));
    ASSERT_TRUE(server.AddToBuffer("Call", 5, NetworkViewID::Allocated(7), 0, arguments));
    // This record never joins the server's player list; SendBufferedRPCs works from the record it
    // is given. The relayed flag sends the call to the proxy, and the address, to which nothing is
    // connected, appears only in the relay header.
    PlayerRecord behind;
    behind.playerIndex = 9;
    behind.relayed = true;
    behind.address = Address("10.20.30.40:5555");
    server.SendBufferedRPCs(behind);
    TransportTests::Taken relayed;
    ASSERT_TRUE(TransportTests::TakeUntil(*proxy, kNetworkRelayHeader, &relayed, nullptr, false));
    BitStream stream(relayed.bytes.data(), relayed.bytes.size());
    uint8_t id = 0;
    SystemAddress target;
    ASSERT_TRUE(stream.Read(id));
    ASSERT_TRUE(transport::ReadSystemAddress(stream, target));
    EXPECT_EQ(behind.address, target);
    transport::RPCFrame frame;
    // Behind the id and the target address lies an ordinary call frame. The read offset is in
    // bits, so dividing by 8 gives the byte where the frame starts.
    const size_t offset = stream.GetReadOffset() / 8;
    ASSERT_TRUE(transport::DecodeRPC(relayed.bytes.data() + offset, relayed.bytes.size() - offset, frame));
    EXPECT_EQ("Call", frame.name);
    EXPECT_TRUE(frame.hasTimeStamp);
    // One int32_t argument makes 32 bits; the relay header must not be counted in.
    EXPECT_EQ(32u, frame.bitCount);
}

TEST_F(NetworkHandshake, ThroughTheProxyTheFirstMessageNamesTheServerAndItsPassword)
{
    struct Case
    {
        const char* password;
        bool useNat;
    } cases[] = {{"pw", false}, {"", true}};
    // The two cases set password and NAT flag to opposite values, so mixing up the two bits in the
    // message would show.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.password);
        std::unique_ptr<transport::TransportPeer> proxy = TransportTests::StartLoopbackPeer(2);
        NetworkManager& client = NewManager();
        client.SetUseProxy(true);
        client.SetProxyAddress(TransportTests::LoopbackAddress(proxy->GetInternalID().port));
        client.SetUseNat(c.useNat);
        LogCapture log;
        // The server's address is never contacted. It only travels inside the message, which
        // arrives at the proxy.
        ASSERT_EQ(0, client.ConnectToServer("10.1.2.3", 7777, c.password));
        TransportTests::Taken request;
        ASSERT_TRUE(PumpUntil({&client}, [&] { return TakeQuick(*proxy, kNetworkProxyRequestInit, &request); }));
        EXPECT_EQ(1u, log.Count("Sending init req. to 10.1.2.3:7777, relayed through proxy"));
        BitStream stream(request.bytes.data(), request.bytes.size());
        uint8_t id = 0;
        int32_t proxyVersion = 0, version = 0;
        SystemAddress server;
        // Starts as the opposite of the expected value, so the later comparison passes only if the
        // bit was really read.
        bool hasPassword = false, nat = !c.useNat;
        ASSERT_TRUE(stream.Read(id) && stream.Read(proxyVersion));
        EXPECT_EQ(1, proxyVersion);
        ASSERT_TRUE(transport::ReadSystemAddress(stream, server));
        EXPECT_EQ(Address("10.1.2.3:7777"), server);
        // One bit tells whether a password follows. For "pw" it is set, then come a 64-bit length
        // of 2 and the two characters without a terminator; for an empty password the length is
        // left out as well.
        ASSERT_TRUE(stream.ReadBit(hasPassword));
        EXPECT_EQ(c.password[0] != '\0', hasPassword);
        if (hasPassword)
        {
            uint64_t length = 0;
            ASSERT_TRUE(stream.Read(length));
            ASSERT_EQ(std::strlen(c.password), length);
            std::string text(length, '\0');
            ASSERT_TRUE(stream.ReadBytes(text.data(), text.size()));
            EXPECT_EQ(c.password, text);
        }
        ASSERT_TRUE(stream.ReadBit(nat));
        EXPECT_EQ(c.useNat, nat);
        ASSERT_TRUE(stream.Read(version));
        EXPECT_EQ(1, version);
        // The single-bit flags can leave the message off a byte boundary, so up to seven filler
        // bits may remain, but no whole byte.
        EXPECT_LT(stream.GetNumberOfUnreadBits(), 8u);
    }
}

// A message that does not suit the role, or cannot be read to its end, must leave the manager as
// it was: no role change, no player, no ID and no event.
TEST_F(NetworkHandshake, OddOrHostileHandshakeMessagesAreDroppedWithoutAdmission)
{
    const SystemAddress from = Address("10.0.0.7:700");
    struct Case
    {
        const char* name;
        int32_t role;
        // The first byte is the message id and the integers after it have their highest byte
        // first, so 0, 0, 0, 50 is a batch size of 50. The request without version has two bytes
        // where four are needed. The hostile count announces 0x7FFFFFFF batches with the bytes of
        // a single one behind it, so it must be refused before it is used to reserve memory or to
        // loop.
        std::vector<uint8_t> bytes;
        const char* log;
    } cases[] = {
        {"request without version", kNetworkPeerServer, {131, 0, 0}, "Unhandled message 131 from 10.0.0.7:700"},
        {"request to a client", kNetworkPeerClient, {131, 0, 0, 0, 1}, "Unhandled message 131 from 10.0.0.7:700"},
        {"initialisation to a server", kNetworkPeerServer, {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50,
                                                            0, 0, 0, 0},
         "Unhandled message 129 from 10.0.0.7:700"},
        {"truncated initialisation", kNetworkPeerNone, {129, 0, 0, 0, 1, 0, 0, 0}, "Unhandled message 129 from "
                                                                                  "10.0.0.7:700"},
        {"initialisation with a hostile count", kNetworkPeerNone,
         {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1},
         "Unhandled message 129 from 10.0.0.7:700"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkManager& manager = NewManager();
        // The role is set directly and no connection is opened; DispatchPacket needs just the role
        // and the packet to decide.
        manager.m_PeerType = c.role;
        // The event list is shared between the cases, so it is emptied first to make the final
        // check speak for this case alone.
        TestEvents().clear();
        LogCapture log;
        CraftedPacket packet(c.bytes, from);
        manager.DispatchPacket(packet.packet);
        EXPECT_EQ(1u, log.Count(c.log)) << log.Text();
        EXPECT_EQ(c.role, manager.GetPeerType());
        EXPECT_TRUE(manager.GetPlayers().empty());
        // Still -1 even for the messages that break off or lie about their count: fields read
        // before the failure must not be applied.
        EXPECT_EQ(-1, manager.GetPlayerID());
        EXPECT_TRUE(TestEvents().empty());
    }
}

TEST_F(NetworkHandshake, ARequestRelayedByTheProxyAdmitsTheRealAddress)
{
    NetworkManager& server = StartServer();
    std::unique_ptr<transport::TransportPeer> proxy = TransportTests::StartLoopbackPeer(1);
    ASSERT_TRUE(proxy->Connect("127.0.0.1", PortOf(server), "", 0, 12, 500));
    ASSERT_TRUE(PumpUntil({&server}, [&] { return TakeQuick(*proxy, 14); }));
    server.m_ProxyAddress = TransportTests::LoopbackAddress(proxy->GetInternalID().port);
    const SystemAddress real = Address("10.5.6.7:8000");
    // The handler gets a stream that starts at the version, since for a relayed request the id and
    // the address have been dealt with before it is called.
    BitStream version;
    version.Write(int32_t(1));
    CraftedPacket packet(std::vector<uint8_t>{kNetworkProxyRelayedMessage}, server.m_ProxyAddress);
    // The packet comes from the proxy's address, yet the player must be recorded under the address
    // passed separately. The GUID is taken from the packet, so 77 ends up as the text "77".
    packet.packet.guid.g = 77;
    LogCapture log;
    server.HandleRequestInit(packet.packet, version, true, real);
    ASSERT_EQ(1u, server.GetPlayers().size());
    const PlayerRecord& record = server.GetPlayers()[0];
    EXPECT_TRUE(record.relayed);
    EXPECT_EQ(real, record.address);
    EXPECT_EQ("77", std::string(record.guid.c_str()));
    EXPECT_EQ(1u, log.Count("Registering new proxied client 10.5.6.7:8000"));
    EXPECT_EQ(std::vector<std::string>{"OnPlayerConnected:listener:0x1"}, Heard("OnPlayerConnected"));
    // The reply goes to the proxy behind the relay header.
    TransportTests::Taken reply;
    // The player's own address cannot be reached from here, so the reply is looked for at the
    // proxy: relay id, real address, then the usual initialisation starting with its own id.
    ASSERT_TRUE(TransportTests::TakeUntil(*proxy, kNetworkRelayHeader, &reply, nullptr, false));
    BitStream stream(reply.bytes.data(), reply.bytes.size());
    uint8_t id = 0, inner = 0;
    SystemAddress target;
    int32_t protocol = 0, serverPlayer = -1, player = 0;
    ASSERT_TRUE(stream.Read(id) && transport::ReadSystemAddress(stream, target) && stream.Read(inner) &&
                stream.Read(protocol) && stream.Read(serverPlayer) && stream.Read(player));
    EXPECT_EQ(real, target);
    EXPECT_EQ(kNetworkClientInit, inner);
    EXPECT_EQ(1, player);
}

TEST_F(NetworkHandshake, APlayerTakesTheGroupsOfItsSendMask)
{
    NetworkManager& server = StartServer();
    PlayerRecord record;
    record.playerIndex = 1;
    record.address = Address("10.0.0.8:8");
    // Bits 0 and 31 are the two ends of the mask, the places where a shift that is off by one
    // would show.
    record.sendGroups = (1u << 0) | (1u << 31);
    server.m_Players.push_back(record);
    struct Case
    {
        SystemAddress address;
        uint32_t group;
        bool takes;
        // A group missing from the mask is refused silently, while an unknown address is refused
        // with a log line. Group 32 lies past the mask and must be refused by a range check,
        // because shifting a 32-bit value by 32 is undefined in C++.
        size_t logged;
    } cases[] = {
        {Address("10.0.0.8:8"), 0, true, 0},   {Address("10.0.0.8:8"), 31, true, 0},
        {Address("10.0.0.8:8"), 1, false, 0},  {Address("10.0.0.8:8"), 32, false, 0},
        {Address("10.0.0.9:8"), 0, false, 1},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.takes, server.PlayerTakesGroup(c.address, c.group)) << c.group;
        EXPECT_EQ(c.logged, log.Count("NetworkPlayer instance not found for address 10.0.0.9:8, probably not "
                                      "connected"));
    }
}

TEST_F(NetworkHandshake, AServerConnectingToItsProxyAsksForARelay)
{
    for (bool proxySupport : {false, true})
    {
        SCOPED_TRACE(proxySupport);
        NetworkManager& server = StartServer();
        std::unique_ptr<transport::TransportPeer> proxy = TransportTests::StartLoopbackPeer(2);
        server.SetUseProxy(proxySupport);
        // The server recognises the proxy by this address when the connection is accepted, so it
        // has to be set before connecting.
        server.SetProxyAddress(TransportTests::LoopbackAddress(proxy->GetInternalID().port));
        ASSERT_TRUE(server.GetPeer().Connect("127.0.0.1", proxy->GetInternalID().port, "", 0, 12, 500));
        LogCapture log;
        // Without proxy support the server just logs that it reached a proxy, so there is no
        // message to take and the case ends here.
        if (!proxySupport)
        {
            ASSERT_TRUE(PumpUntil({&server}, [&] { return log.Count("Connected to proxy server but proxy support not "
                                                                    "enabled.") == 1; }));
            continue;
        }
        TransportTests::Taken answer;
        ASSERT_TRUE(PumpUntil({&server}, [&] { return TakeQuick(*proxy, kNetworkProxyServerAnswer, &answer); }));
        // The whole message is the id 136 followed by the 32-bit number 1, highest byte first.
        EXPECT_EQ((std::vector<uint8_t>{136, 0, 0, 0, 1}), answer.bytes);
        EXPECT_EQ(1u, log.Count("Sending init req. to proxy server at 127.0.0.1:"));
    }
}
} // namespace
} // namespace MultiplayerTests
