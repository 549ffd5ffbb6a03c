/*
 * Checks the network manager's construction, serialized settings, cleanup, update loop, packet
 * dispatch, player table, disconnecting and connecting. Many tests write the manager's members
 * directly to set up a state, then call one method and compare members, log lines and recorded
 * script messages. Timing tests replace the real clock with FakeClock and move g_FakeClock by hand
 * between updates. Tests that involve views put the manager in its slot first, because the views
 * join the lists of the manager found there. Table-driven tests make a new manager per case where
 * the state of one case would disturb the next.
 */
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include <cmath>
#include <limits>

namespace MultiplayerTests
{
namespace
{
using transport::SystemAddress;

// Global because the manager takes a plain function as its clock. It keeps its value from one test
// to the next, so a test sets it before installing the clock.
double g_FakeClock = 0.0;
double FakeClock()
{
    return g_FakeClock;
}

class NetworkManagerBasics : public NetworkManagerTest
{
};

TEST_F(NetworkManagerBasics, ConstructionRegistersTheCallsAndStartsDisconnected)
{
    NetworkManager& manager = NewManager();
    EXPECT_TRUE(manager.GetConstantClassFlag());
    EXPECT_EQ(&TypeRecords::NetworkManager, manager.GetType());
    // Every internal call is registered: running each finds a handler.
    for (const char* name :
         {"__RPCNetworkInstantiate", "__RPCReceiveViewIDBatch", "__RPCRequestViewIDBatch", "__RPCNetworkDestroy"})
    {
        transport::BitStream frame;
        // The call is encoded with no arguments, so this shows that the name is known, not that
        // the handler does useful work. HandleRPCPacket answers null when it found a handler; the
        // capture takes whatever the handler logs about the empty body.
        ASSERT_TRUE(transport::EncodeRPC(frame, name, nullptr, 0, false, 0));
        LogCapture log;
        const char* error =
            manager.GetPeer().HandleRPCPacket(frame.GetData(), frame.GetNumberOfBytesUsed(), Address("10.0.0.9:5"));
        EXPECT_EQ(nullptr, error) << name;
    }
    EXPECT_TRUE(manager.GetPeer().GetOccasionalPing());
    // The disconnect with reset ran.
    EXPECT_TRUE(manager.GetPeer().IsSecurityDisabled());
    EXPECT_EQ("", manager.GetPeer().GetIncomingPassword());
    EXPECT_FALSE(manager.GetPeer().IsActive());
    EXPECT_EQ(-1, manager.GetPlayerID());
    EXPECT_EQ(-1.0, manager.m_LastSendTime);
    EXPECT_EQ(kNetworkPeerNone, manager.GetPeerType());
    EXPECT_TRUE(manager.m_ProcessIncoming);
    EXPECT_EQ(0u, manager.m_SendGroups);
    EXPECT_TRUE(manager.m_ServerAddress == transport::UNASSIGNED_SYSTEM_ADDRESS);

    NetworkViewIDAllocator& allocator = manager.GetViewIDAllocator();
    EXPECT_EQ(50u, allocator.GetBatchSize());
    EXPECT_EQ(100u, allocator.GetMinimumViewIDs());
    EXPECT_EQ(0, allocator.GetServerPlayer());
    EXPECT_EQ(-1, allocator.GetClientPlayer());
    EXPECT_EQ(0, allocator.m_PendingBatchRequests);
    EXPECT_EQ(100, manager.m_MinimumViewIDs);

    // Until a host is set, these addresses hold a port and a zero IP. Setting a host later keeps
    // the port, as the proxy case of the connect test shows with 10746.
    const struct
    {
        const SystemAddress& address;
        uint16_t port;
    } ports[] = {{manager.m_FacilitatorAddress, 50005},
                 {manager.m_ConnectionTesterAddress, 10737},
                 {manager.m_ProxyAddress, 10746}};
    for (const auto& p : ports)
    {
        EXPECT_EQ(0u, p.address.binaryAddress);
        EXPECT_EQ(p.port, p.address.port);
    }
    EXPECT_EQ("", std::string(manager.m_ProxyPassword.c_str()));
    EXPECT_EQ("", std::string(manager.m_ServerPassword.c_str()));
    EXPECT_EQ(-1, manager.m_ConnectionTestStatus);
    EXPECT_EQ(0, manager.m_MaxConnections);
    EXPECT_FALSE(manager.m_UseProxy);
    EXPECT_FALSE(manager.m_UseNat);
}

TEST_F(NetworkManagerBasics, ResetRestoresTheSerializedSettings)
{
    NetworkManager& manager = NewManager();
    // The values are moved away from the defaults first, or the test would pass even if Reset did
    // nothing: level 2 has to fall to 0 and rate 3 has to return to 15.
    manager.SetDebugLevel(2);
    manager.SetSendRate(3.0f);
    manager.GetAssetToPrefab()[GUID(1, 2, 3, 4)] = PPtr<GameObject>(77);
    manager.Reset();
    EXPECT_EQ(0, manager.GetDebugLevel());
    EXPECT_EQ(15.0f, manager.GetSendRate());
    EXPECT_TRUE(manager.GetAssetToPrefab().empty());
}

TEST_F(NetworkManagerBasics, TheSerializedFormRoundTripsAndRebuildsTheReverseMap)
{
    NetworkManager& source = NewManager();
    source.SetDebugLevel(1);
    source.SetSendRate(30.0f);
    source.GetAssetToPrefab()[GUID(9, 8, 7, 6)] = PPtr<GameObject>(1001);
    source.GetAssetToPrefab()[GUID(1, 2, 3, 4)] = PPtr<GameObject>(1002);

    // The names, types and order of the fields are the stored format. The reverse map is not among
    // them, so it has to be derived from m_AssetToPrefab after a read.
    const std::vector<std::string> expectedFields = {"m_DebugLevel: int", "m_Sendrate: float",
                                                     "m_AssetToPrefab: map"};
    std::vector<std::string> fields;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    source.VirtualTransfer(builder);
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        fields.push_back(std::string(child.Name()) + ": " + child.Type());
    EXPECT_EQ(expectedFields, fields);

    // Reads the same bytes in two ways: directly in the current layout, and through the type tree,
    // which matches the stored fields with those of the object.
    for (int kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind == 0 ? "stream" : "converted");
        NetworkManager& target = NewManager();
        // With two entries this comes to 12 bytes of header fields plus 2 times 28, so 68 bytes.
        dynamic_array<uint8_t> bytes = WriteObjectFields(source);
        // int32, float, count, then per entry 16 bytes of GUID and a 12-byte
        // reference.
        EXPECT_EQ(4u + 4u + 4u + 2u * (16u + 12u), bytes.size());
        if (kind == 0)
            ReadObjectFields<BinaryStreamReader>(target, bytes, kNoTransferOptions);
        else
            ReadObjectConverted(target, tree, bytes);
        // The reverse map is filled here, not by the read. Without this call the lookups by 1001
        // and 1002 below would have nothing to find.
        target.AfterLoad(0);
        EXPECT_EQ(1, target.GetDebugLevel());
        EXPECT_EQ(30.0f, target.GetSendRate());
        ASSERT_EQ(2u, target.GetAssetToPrefab().size());
        EXPECT_EQ(1001, target.GetAssetToPrefab().at(GUID(9, 8, 7, 6)).GetInstanceID());
        ASSERT_EQ(2u, target.GetPrefabToAsset().size());
        EXPECT_TRUE(target.GetPrefabToAsset().at(1002) == GUID(1, 2, 3, 4));
        EXPECT_TRUE(target.GetPrefabToAsset().at(1001) == GUID(9, 8, 7, 6));
    }
}

TEST_F(NetworkManagerBasics, CleanupDestroysThePeerAndEmptiesTheViewLists)
{
    NetworkManager& manager = NewManager();
    ManagerTableScope table;
    // Has to come before Make, since the view enters the lists of the manager that sits in the
    // slot.
    SetGameManager(kManagerNetworkManager, &manager);
    GameObject& object = Make("view", {&TypeRecords::NetworkView});
    NetworkView& view = *object.QueryComponent<NetworkView>();
    EXPECT_TRUE(view.m_AllViewsNode.IsInList());
    EXPECT_TRUE(view.m_SourceNode.IsInList());
    // The view observes nothing yet, so it counts among the sources that do not synchronise.
    EXPECT_EQ(1u, manager.m_NonSyncSources.size());
    manager.CleanupBeforeDestroy();
    // The peer is gone but the manager object is not; the fixture destroys it later, so
    // destruction has to cope with a manager that is already cleaned up.
    EXPECT_EQ(nullptr, manager.m_Peer.get());
    EXPECT_FALSE(view.m_AllViewsNode.IsInList());
    EXPECT_FALSE(view.m_SourceNode.IsInList());
    EXPECT_EQ(nullptr, GetGameManager(kManagerNetworkManager));
    // Updating a cleaned-up manager does nothing.
    manager.Update();
}

TEST_F(NetworkManagerBasics, QuitHandlingRunsOnlyWhileTheApplicationQuits)
{
    ManagerTableScope table;
    // ApplicationWillQuit depends on the quit request held by the input manager, so one has to be
    // in its slot.
    InputManager* input = NewTestObject<InputManager>();
    SetGameManager(kManagerInputManager, input);
    for (bool quitting : {false, true})
    {
        SCOPED_TRACE(quitting);
        NetworkManager& manager = StartServer();
        // Each value differs from the constructed one. The pass without a quit then proves that
        // nothing was touched, and the pass with a quit proves that each was put back.
        manager.m_MinimumViewIDs = 7;
        manager.m_UseProxy = true;
        manager.m_UseNat = true;
        manager.SetProxyPassword("secret");
        manager.m_ConnectionTestStatus = 3;
        manager.m_MaxConnections = 9;
        manager.m_ProxyAddress = Address("10.1.1.1:99");
        if (quitting)
            input->RequestQuit();
        else
            input->CancelQuit();
        manager.ApplicationWillQuit();
        EXPECT_EQ(quitting, !manager.GetPeer().IsActive());
        EXPECT_EQ(quitting ? kNetworkPeerNone : kNetworkPeerServer, manager.GetPeerType());
        EXPECT_EQ(quitting ? 100 : 7, manager.m_MinimumViewIDs);
        EXPECT_EQ(!quitting, manager.m_UseProxy);
        EXPECT_EQ(!quitting, manager.m_UseNat);
        EXPECT_EQ(quitting ? "" : "secret", std::string(manager.m_ProxyPassword.c_str()));
        EXPECT_EQ(quitting ? -1 : 3, manager.m_ConnectionTestStatus);
        EXPECT_EQ(quitting ? 0 : 9, manager.m_MaxConnections);
        // Only the IP is compared here, so the address on the right needs no port. The port is
        // checked on the next line and returns to 10746, not to 0.
        EXPECT_EQ(quitting ? 0u : Address("10.1.1.1").binaryAddress, manager.m_ProxyAddress.binaryAddress);
        EXPECT_EQ(quitting ? 10746 : 99, manager.m_ProxyAddress.port);
        // A server that quits tells the scripts.
        EXPECT_EQ(quitting ? 1u : 0u, Heard("OnDisconnectedFromServer").size());
        TestEvents().clear();
    }
    input->CancelQuit();
    DestroySingleObject(input);
}

// ---------------------------------------------------------------------------
// Update

TEST_F(NetworkManagerBasics, TheIdentifierOfATimeStampedPacketIsAtOffsetNine)
{
    // A first byte of 27 announces a stamp of eight bytes, so the real identifier follows at 1 + 8
    // = 9 and the packet needs at least 10 bytes. The nine-byte case ends one short, so 27 itself
    // is taken as the identifier. In the plain case the 27 stands second and means nothing, and a
    // packet without bytes counts as identifier 0.
    NetworkManager& manager = NewManager();
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* expected;
    } cases[] = {
        {"stamped", {27, 0, 0, 0, 0, 0, 0, 0, 1, 200}, "Unhandled message 200 from 10.0.0.1:7"},
        {"stamped with a body", {27, 1, 2, 3, 4, 5, 6, 7, 8, 201, 9, 9}, "Unhandled message 201 from 10.0.0.1:7"},
        {"stamp shorter than 10 bytes", {27, 0, 0, 0, 0, 0, 0, 0, 200}, "Unhandled message 27 from 10.0.0.1:7"},
        {"stamp alone", {27}, "Unhandled message 27 from 10.0.0.1:7"},
        {"plain", {202, 27}, "Unhandled message 202 from 10.0.0.1:7"},
        {"empty", {}, "Unhandled message 0 from 10.0.0.1:7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CraftedPacket packet(c.bytes, Address("10.0.0.1:7"));
        LogCapture log;
        manager.DispatchPacket(packet.packet);
        EXPECT_EQ(1u, log.Count(c.expected)) << log.Text();
    }
}

TEST_F(NetworkManagerBasics, InternalConnectingGivesUpAfterFiveSecondsOfTheClock)
{
    NetworkManager& manager = NewManager();
    // The clock reads 100.0 both when connecting begins and at the first update, so the limit lies
    // at 105.0. Exactly five seconds is still within it; 105.01 is the first value past it.
    g_FakeClock = 100.0;
    manager.SetRealtimeFunction(&FakeClock);
    manager.SetConnectingInternally(true);
    LogCapture log;
    for (double now : {100.0, 104.0, 105.0})
    {
        g_FakeClock = now;
        manager.Update();
        EXPECT_TRUE(manager.IsConnectingInternally()) << now;
    }
    EXPECT_TRUE(Heard("OnFailedToConnect").empty());
    g_FakeClock = 105.01;
    manager.Update();
    EXPECT_FALSE(manager.IsConnectingInternally());
    EXPECT_EQ(1u, log.Count("Unable to connect internally to NAT target(s), no response."));
    // The recorder prints the value as 32 bits in hex: 0xFFFFFFFB is -5.
    EXPECT_EQ(std::vector<std::string>{"OnFailedToConnect:listener:0xFFFFFFFB"}, Heard("OnFailedToConnect"));
    // Giving up cleared the flag, so a further update does not send the message a second time.
    manager.Update();
    EXPECT_EQ(1u, Heard("OnFailedToConnect").size());
}

TEST_F(NetworkManagerBasics, StatePassesRunAtTheSendRateAndOnlyWithPlayers)
{
    NetworkManager& manager = StartServer();
    g_FakeClock = 10.0;
    manager.SetRealtimeFunction(&FakeClock);
    manager.Update();
    // The time of the last pass stays at its starting value of -1, which is how the tests here see
    // that no pass ran.
    EXPECT_EQ(-1.0, manager.m_LastSendTime) << "no pass without players";

    PlayerRecord player;
    // A record written by hand is enough to count as a player; no connection stands behind the
    // address.
    player.playerIndex = 1;
    player.address = Address("10.0.0.5:1");
    manager.m_Players.push_back(player);
    manager.SetSendRate(15.0f);
    // At 15 passes a second the interval is about 0.0667 s and has to be exceeded, not just
    // reached. From 10.0, the clock at 10.05 is too early and 10.07 is due. The last send time
    // then becomes the current clock, not the old time plus one interval: 10.20 is stored as it
    // is, although more than one interval has passed since 10.07.
    struct Step
    {
        double now;
        double lastSend;
    } steps[] = {
        {10.0, 10.0},         // first pass at once
        {10.05, 10.0},        // within 1/15 s
        {10.0 + 1.0 / 15.0, 10.0}, // not past it
        {10.07, 10.07},       // past it
        {10.10, 10.07},
        {10.20, 10.20},
    };
    for (const Step& step : steps)
    {
        g_FakeClock = step.now;
        manager.Update();
        EXPECT_DOUBLE_EQ(step.lastSend, manager.m_LastSendTime) << step.now;
    }
}

TEST_F(NetworkManagerBasics, ASendRateThatIsNoPositiveNumberSendsNothingAndIsReportedOnce)
{
    // Infinity is refused along with zero, negative values and NaN. Comparisons with NaN are
    // false, so a bare test for "zero or less" would let it through.
    const float rates[] = {0.0f, -15.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (float rate : rates)
    {
        SCOPED_TRACE(rate);
        // A new server for each rate, because the report is given once per manager and would
        // otherwise be missing from the second rate on.
        NetworkManager& manager = StartServer();
        g_FakeClock = 50.0;
        manager.SetRealtimeFunction(&FakeClock);
        PlayerRecord player;
        player.playerIndex = 1;
        manager.m_Players.push_back(player);
        // As loading leaves it.
        manager.m_Sendrate = rate;
        manager.AfterLoad(0);
        LogCapture log;
        // The clock moves a whole second per update, so at a valid rate such as 15 a pass would be
        // due each time. Three refused passes must still leave a single log line.
        for (int frame = 0; frame < 3; ++frame)
        {
            g_FakeClock += 1.0;
            manager.Update();
        }
        EXPECT_EQ(-1.0, manager.m_LastSendTime);
        EXPECT_EQ(1u, log.Count("is not a positive number; no state is sent.")) << log.Text();
    }
}

TEST_F(NetworkManagerBasics, TheReceiveLoopStopsOnceProcessingIsSwitchedOff)
{
    NetworkManager& server = StartServer();
    std::unique_ptr<transport::TransportPeer> raw = TransportTests::StartLoopbackPeer(1);
    ASSERT_TRUE(raw->Connect("127.0.0.1", PortOf(server), "", 0, 12, 500));
    // The raw peer has to be connected before it can send the two packets below.
    ASSERT_TRUE(PumpUntil({&server}, [&] { return TakeQuick(*raw, 14); }));
    // The admission's message switches processing off; the packet behind it
    // waits.
    RecorderOf(*listener).hook = [&](TestRecorder&, const std::string& event)
    {
        if (event == "OnPlayerConnected")
            server.m_ProcessIncoming = false;
    };
    transport::BitStream request;
    request.Write(uint8_t(kNetworkRequestInit));
    request.Write(int32_t(1));
    transport::BitStream odd;
    odd.Write(uint8_t(210));
    const SystemAddress to = TransportTests::LoopbackAddress(PortOf(server));
    // Both packets are reliable and ordered on the same channel, so the admission request arrives
    // before the one with identifier 210. The hook therefore runs while 210 is still behind it.
    ASSERT_TRUE(raw->Send(request, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0, to, false));
    ASSERT_TRUE(raw->Send(odd, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0, to, false));
    LogCapture log;
    ASSERT_TRUE(PumpUntil({&server}, [&] { return !server.m_ProcessIncoming; }));
    // Repeated updates give the second packet time to arrive, so its absence from the log comes
    // from the switch and not from the network.
    for (int frame = 0; frame < 20; ++frame)
        server.Update();
    EXPECT_EQ(0u, log.Count("Unhandled message 210"));
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    RecorderOf(*listener).hook = nullptr;
    server.m_ProcessIncoming = true;
    // The packet was held back, not dropped: once processing is on again, it is dispatched exactly
    // once.
    EXPECT_TRUE(PumpUntil({&server}, [&] { return log.Count("Unhandled message 210") == 1; }));
}

// ---------------------------------------------------------------------------
// Dispatch

TEST_F(NetworkManagerBasics, EveryNoticeHasItsTextAndItsScriptMessage)
{
    NetworkManager& manager = NewManager();
    // Identifier 23 has two texts, and the sender decides which one is logged. The proxy address
    // must be set for the second of those cases to match.
    manager.m_ProxyAddress = Address("10.9.9.9:10746");
    const SystemAddress other = Address("10.0.0.2:4000");
    // A failed connection passes the packet's own identifier on to the scripts, printed in hex: 15
    // becomes 0xF and 23 becomes 0x17. The packets consist of the identifier alone, which is why
    // 127 is reported as too short.
    struct Case
    {
        uint8_t id;
        SystemAddress from;
        const char* text;
        const char* failure; // the recorder's value of "OnFailedToConnect", or none
    } cases[] = {
        {15, other, "The connection request to 10.0.0.2:4000 failed. Are you sure the server can be connected to?",
         "0xF"},
        {16, other,
         "Failed to connect to 10.0.0.2:4000 because this system is already connected. This can occur when the "
         "network connection is disconnected too quickly for the remote system to receive the disconnect "
         "notification, for example when using Network.Disconnect(0).",
         "0x10"},
        {18, other, "The system we attempted to connect to is not accepting new connections.", "0x12"},
        {21, other, "We preset an RSA public key which does not match what the system we connected to is using.",
         "0x15"},
        {22, other, "We are banned from the system we attempted to connect to.", "0x16"},
        {23, other,
         "The remote system is using a password and has refused our connection because we did not set the correct "
         "password.",
         "0x17"},
        {23, manager.m_ProxyAddress,
         "The proxy server is using a password and has refused our connection because we did not set it correctly.",
         "0x17"},
        {26, other, "A packet has been tampered with in transit.", nullptr},
        {99, other, "Unhandled message 99 from 10.0.0.2:4000", nullptr},
        {28, other, "Received pong from 10.0.0.2:4000", nullptr},
        {74, other, "Successfully accepted NAT punchthrough connection from 10.0.0.2:4000\n", nullptr},
        {127, other, "Received a state update from 10.0.0.2:4000 that is too short or not a state update.", nullptr},
        {135, other, "Unhandled message 135 from 10.0.0.2:4000", nullptr},
        {136, other, "Unhandled message 136 from 10.0.0.2:4000", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.id));
        TestEvents().clear();
        CraftedPacket packet({c.id}, c.from);
        LogCapture log;
        manager.DispatchPacket(packet.packet);
        // The total is checked as well as the text, so a notice that falls through into a second
        // message fails the test.
        EXPECT_EQ(1u, log.lines.size()) << log.Text();
        EXPECT_EQ(1u, log.Count(c.text)) << log.Text();
        if (c.failure != nullptr)
            EXPECT_EQ(std::vector<std::string>{std::string("OnFailedToConnect:listener:") + c.failure},
                      TestEvents());
        else
            EXPECT_TRUE(TestEvents().empty());
    }
}

TEST_F(NetworkManagerBasics, ANewIncomingConnectionIsLoggedByAServerAndClosedByAClient)
{
    for (bool asServer : {true, false})
    {
        SCOPED_TRACE(asServer);
        NetworkManager& manager = asServer ? StartServer() : NewManager();
        if (!asServer)
        {
            // NewManager starts no peer, and PortOf needs a running one. The peer is started
            // directly and the role written by hand, giving a client that a stranger can connect
            // to.
            manager.GetPeer().Startup(2, 1, 0, "127.0.0.1");
            manager.m_PeerType = kNetworkPeerClient;
        }
        std::unique_ptr<transport::TransportPeer> raw = TransportTests::StartLoopbackPeer(1);
        ASSERT_TRUE(raw->Connect("127.0.0.1", PortOf(manager), "", 0, 12, 500));
        LogCapture log;
        // Waits for the part that both texts share; the exact text is checked afterwards according
        // to the role.
        ASSERT_TRUE(PumpUntil({&manager}, [&] { return log.Count("New") > 0; }));
        if (asServer)
        {
            EXPECT_EQ(1u, log.Count("New connection established (127.0.0.1:"));
            EXPECT_EQ(1, manager.GetPeer().NumberOfConnections());
        }
        else
        {
            EXPECT_EQ(1u, log.Count("New incoming connection but not a server."));
            // The raw peer hears the close.
            EXPECT_TRUE(TransportTests::TakeUntil(*raw, transport::ID_DISCONNECTION_NOTIFICATION));
        }
    }
}

TEST_F(NetworkManagerBasics, TheDebugLevelChoosesWhatIsLogged)
{
    // Each kind of line has its lowest level: errors appear from 0, info from 1 and detail from 2.
    // At -1 even errors are silent.
    struct Case
    {
        int32_t level;
        bool error, info, detail;
    } cases[] = {
        {-1, false, false, false},
        {0, true, false, false},
        {1, true, true, false},
        {2, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        NetworkManager& manager = NewManager(c.level);
        LogCapture log;
        manager.LogError("error %d", 1);
        manager.LogInfo("info %d", 2);
        manager.LogDetail("detail %d", 3);
        EXPECT_EQ(c.error, log.Count("error 1") == 1);
        EXPECT_EQ(c.info, log.Count("info 2") == 1);
        EXPECT_EQ(c.detail, log.Count("detail 3") == 1);
    }
}

// ---------------------------------------------------------------------------
// Disconnect notices, the player table and Disconnect

TEST_F(NetworkManagerBasics, DisconnectNoticesAreToldApartBySenderAndRole)
{
    const SystemAddress facilitator = Address("10.0.0.50:50005");
    const SystemAddress oldMaster = Address("10.0.0.51:23466");
    const SystemAddress oldFacilitator = Address("10.0.0.52:50005");
    const SystemAddress tester = Address("10.0.0.53:10737");
    const SystemAddress proxy = Address("10.0.0.54:10746");
    const SystemAddress player = Address("10.0.0.60:1234");
    const SystemAddress stranger = Address("10.0.0.61:1234");
    // Sender and role together decide the outcome. A server ignores its old master server and old
    // facilitator, while a client takes the same senders for its server and ends its role. The
    // tester is ignored, and a lost proxy is logged in either role but announced to the scripts by
    // a client. The message to a client's scripts carries the identifier: 19 is 0x13 and 20 is
    // 0x14. A server's message carries the player index instead, here 3.
    struct Case
    {
        const char* name;
        int32_t role;
        SystemAddress from;
        uint8_t id;
        const char* log;             // a text logged, or none
        std::vector<std::string> heard; // the recorder's messages
        int32_t roleAfter;
        size_t playersAfter;
    } cases[] = {
        {"old master server, server", kNetworkPeerServer, oldMaster, 19, nullptr, {}, kNetworkPeerServer, 1},
        {"old facilitator, server", kNetworkPeerServer, oldFacilitator, 20, nullptr, {}, kNetworkPeerServer, 1},
        {"tester, client", kNetworkPeerClient, tester, 19, nullptr, {}, kNetworkPeerClient, 1},
        {"facilitator, server", kNetworkPeerServer, facilitator, 20, "Failed to reconnect to NAT facilitator at "
                                                                     "10.0.0.50:50005",
         {}, kNetworkPeerServer, 1},
        {"proxy, client", kNetworkPeerClient, proxy, 20, "Lost connection to proxy server at 10.0.0.54:10746",
         {"OnDisconnectedFromServer:listener:0x14"}, kNetworkPeerClient, 1},
        {"proxy, server", kNetworkPeerServer, proxy, 19, "Lost connection to proxy server at 10.0.0.54:10746", {},
         kNetworkPeerServer, 1},
        {"player, server", kNetworkPeerServer, player, 19,
         "A client has disconnected from this server. Player ID 3, IP 10.0.0.60:1234",
         {"OnPlayerDisconnected:listener:0x3"}, kNetworkPeerServer, 0},
        {"stranger, server", kNetworkPeerServer, stranger, 20,
         "A client which was not in the connected player list disconnected. ???", {}, kNetworkPeerServer, 1},
        {"server, client", kNetworkPeerClient, player, 20,
         "The server has disconnected from the client. Most likely the server has shut down.",
         {"OnDisconnectedFromServer:listener:0x14"}, kNetworkPeerNone, 0},
        {"old master server, client", kNetworkPeerClient, oldMaster, 19,
         "The server has disconnected from the client. Most likely the server has shut down.",
         {"OnDisconnectedFromServer:listener:0x13"}, kNetworkPeerNone, 0},
        {"facilitator, client", kNetworkPeerClient, facilitator, 19,
         "The server has disconnected from the client. Most likely the server has shut down.",
         {"OnDisconnectedFromServer:listener:0x13"}, kNetworkPeerNone, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkManager& manager = NewManager();
        manager.m_FacilitatorAddress = facilitator;
        manager.m_OldMasterServerAddress = oldMaster;
        manager.m_OldFacilitatorAddress = oldFacilitator;
        manager.m_ConnectionTesterAddress = tester;
        manager.m_ProxyAddress = proxy;
        // Only the role is set; the peer is not started. That is why the facilitator case logs a
        // failed reconnect, while the test after this one, with a running server, sees the
        // reconnect go out.
        manager.m_PeerType = c.role;
        PlayerRecord record;
        record.playerIndex = 3;
        // The index is taken from the manager, so removing the player has a real bit to free.
        record.initIndex = manager.AllocateInitIndex();
        record.address = player;
        manager.m_Players.push_back(record);
        TestEvents().clear();
        LogCapture log;
        CraftedPacket packet({c.id}, c.from);
        manager.DispatchPacket(packet.packet);
        if (c.log != nullptr)
            EXPECT_EQ(1u, log.Count(c.log)) << log.Text();
        else
            EXPECT_TRUE(log.lines.empty()) << log.Text();
        EXPECT_EQ(c.heard, TestEvents());
        EXPECT_EQ(c.roleAfter, manager.GetPeerType());
        EXPECT_EQ(c.playersAfter, manager.GetPlayers().size());
    }
}

TEST_F(NetworkManagerBasics, ALostFacilitatorIsReconnectedByAServer)
{
    NetworkManager& server = StartServer();
    std::unique_ptr<transport::TransportPeer> facilitator = TransportTests::StartLoopbackPeer(2);
    // The role of facilitator is decided by address alone, so a plain loopback peer can play it
    // once its port is known.
    server.m_FacilitatorAddress = TransportTests::LoopbackAddress(facilitator->GetInternalID().port);
    LogCapture log;
    CraftedPacket packet({20}, server.m_FacilitatorAddress);
    server.DispatchPacket(packet.packet);
    EXPECT_EQ(1u, log.Count("Connection lost to NAT facilitator, reconnecting.")) << log.Text();
    // The log line shows the intention; the other peer hearing a new connection shows that the
    // request was really sent.
    EXPECT_TRUE(TransportTests::TakeUntil(*facilitator, transport::ID_NEW_INCOMING_CONNECTION));
}

TEST_F(NetworkManagerBasics, RemovingAPlayerKeepsTheOthersInOrderAndFreesItsInitIndex)
{
    NetworkManager& manager = StartServer();
    // Players 1 to 4 get the init indexes 0 to 3, so player 2, who leaves below, holds index 1.
    for (int32_t i = 1; i <= 4; ++i)
    {
        PlayerRecord record;
        record.playerIndex = i;
        record.initIndex = manager.AllocateInitIndex();
        record.address = Address(("10.0.0." + std::to_string(i) + ":100").c_str());
        manager.m_Players.push_back(record);
    }
    EXPECT_EQ(4u, manager.m_UsedInitIndexes.GetBitCount());
    // The leaving player is marked while its message goes out.
    bool markedWhileAnnounced = false;
    RecorderOf(*listener).hook = [&](TestRecorder&, const std::string& event)
    {
        // The lookup by address still succeeds inside the message, so the record is erased after
        // the scripts have been told. Scripts can ask about the leaving player during that call.
        if (event == "OnPlayerDisconnected")
            markedWhileAnnounced = manager.FindPlayer(Address("10.0.0.2:100"))->disconnected;
    };
    manager.RemovePlayer(Address("10.0.0.2:100"));
    RecorderOf(*listener).hook = nullptr;
    EXPECT_TRUE(markedWhileAnnounced);
    EXPECT_EQ(std::vector<std::string>{"OnPlayerDisconnected:listener:0x2"}, Heard("OnPlayerDisconnected"));
    std::vector<int32_t> left;
    for (const PlayerRecord& record : manager.GetPlayers())
        left.push_back(record.playerIndex);
    // The records behind the gap move up. Filling the gap with the last record would give 1, 4, 3
    // and fail here.
    EXPECT_EQ((std::vector<int32_t>{1, 3, 4}), left);
    EXPECT_FALSE(manager.m_UsedInitIndexes.Test(1));
    // The lowest free init index is reused, then the bitset grows.
    EXPECT_EQ(1, manager.AllocateInitIndex());
    EXPECT_EQ(4, manager.AllocateInitIndex());
    EXPECT_EQ(5u, manager.m_UsedInitIndexes.GetBitCount());
}

TEST_F(NetworkManagerBasics, InitIndexesMarkTheSynchronisingViewsInScope)
{
    NetworkManager& manager = StartServer();
    ManagerTableScope table;
    SetGameManager(kManagerNetworkManager, &manager);
    GameObject& object = Make("synced", {&TypeRecords::NetworkView});
    NetworkView& view = *object.QueryComponent<NetworkView>();
    // Observing something moves the view into m_Sources, the list that allocation goes through.
    view.SetObserved(object.GetTransformPtr());
    ASSERT_EQ(1u, manager.m_Sources.size());
    EXPECT_EQ(0, manager.AllocateInitIndex());
    EXPECT_EQ(1, manager.AllocateInitIndex());
    // Each allocated index has its own bit in the view's scope, so the bitset has grown to two.
    ASSERT_EQ(2u, view.m_Scope.GetBitCount());
    // Makes index 0 look as a departed player might leave it: out of scope and with its initial
    // state marked as sent. Handing the index out again must undo both, or the next player with it
    // would get no first state. The bit of index 1 belongs to another player and has to stay.
    view.m_Scope.Set(0, false);
    view.m_InitialStateSent.Resize(2, true);
    manager.m_UsedInitIndexes.Set(0, false);
    EXPECT_EQ(0, manager.AllocateInitIndex());
    EXPECT_TRUE(view.m_Scope.Test(0));
    EXPECT_FALSE(view.m_InitialStateSent.Test(0));
    EXPECT_TRUE(view.m_InitialStateSent.Test(1));
}

TEST_F(NetworkManagerBasics, DisconnectEndsEveryConnectionAndClearsTheState)
{
    NetworkManager& server = StartServer();
    ManagerTableScope table;
    SetGameManager(kManagerNetworkManager, &server);
    NetworkManager& client = ConnectClient(server);
    GameObject& object = Make("view", {&TypeRecords::NetworkView});
    NetworkView& view = *object.QueryComponent<NetworkView>();
    // Owner, sent bits, the buffered call and the flags below are set by hand to values that
    // differ from the cleared ones, so each later check can fail if Disconnect skips its member.
    view.m_Owner = Address("10.0.0.1:1");
    view.m_InitialStateSent.Resize(3, true);
    transport::BitStream arguments;
    arguments.Write(int32_t(5));
    ASSERT_TRUE(server.AddToBuffer("Call", 1, NetworkViewID::Allocated(3), 0, arguments));
    server.m_ConnectingInternally = true;
    server.m_ProcessIncoming = false;
    g_FakeClock = 20.0;
    server.SetRealtimeFunction(&FakeClock);
    TestEvents().clear();

    // The second argument leaves out the reset of the peer's settings, which the end of this test
    // covers. The value 0x13 that the scripts get is 19, the same as for a disconnection notice
    // from the other side.
    server.Disconnect(200, false);
    EXPECT_FALSE(server.GetPeer().IsActive());
    EXPECT_EQ(std::vector<std::string>{"OnDisconnectedFromServer:listener:0x13"}, Heard("OnDisconnectedFromServer"));
    EXPECT_TRUE(server.GetPlayers().empty());
    EXPECT_EQ(kNetworkPeerNone, server.GetPeerType());
    EXPECT_TRUE(server.m_ProcessIncoming);
    EXPECT_EQ(0u, server.m_SendGroups);
    EXPECT_TRUE(server.GetRPCBuffer().empty());
    EXPECT_TRUE(server.m_ServerAddress == transport::UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(-1, server.GetPlayerID());
    EXPECT_EQ(-1.0, server.m_LastSendTime);
    EXPECT_FALSE(server.IsConnectingInternally());
    // The bitset is emptied, not just cleared, so the next server hands out init indexes from 0
    // again. The views drop their sent bits along with it.
    EXPECT_EQ(0u, server.m_UsedInitIndexes.GetBitCount());
    EXPECT_EQ(0u, view.m_InitialStateSent.GetBitCount());
    EXPECT_TRUE(view.m_Owner == transport::UNASSIGNED_SYSTEM_ADDRESS);

    // The client hears its server go.
    TestEvents().clear();
    // Only the client is updated, since the server's peer is already down. Events were cleared
    // before this, because both managers report to the same listener with the same message.
    EXPECT_TRUE(PumpUntil({&client}, [&] { return client.GetPeerType() == kNetworkPeerNone; }));
    EXPECT_EQ(std::vector<std::string>{"OnDisconnectedFromServer:listener:0x13"}, Heard("OnDisconnectedFromServer"));
    EXPECT_TRUE(client.GetPlayers().empty());

    // Restarted, the next state pass is due at once.
    ASSERT_TRUE(server.InitializeServer(4, "127.0.0.1", 0));
    PlayerRecord record;
    record.playerIndex = 1;
    server.m_Players.push_back(record);
    // The clock still stands at 20.0 and the last send time went back to -1, so the pass runs in
    // the first update. The player is needed, as no pass runs without one.
    server.Update();
    EXPECT_EQ(20.0, server.m_LastSendTime);

    // A disconnect without a role sends nothing; the reset clears the
    // password.
    server.Disconnect(0, false);
    // Set after the first disconnect has ended the role, so the second one finds a password to
    // clear but no role to report to the scripts.
    server.GetPeer().SetIncomingPassword("pw", 2);
    TestEvents().clear();
    server.Disconnect(0, true);
    EXPECT_TRUE(TestEvents().empty());
    EXPECT_EQ("", server.GetPeer().GetIncomingPassword());
}

TEST_F(NetworkManagerBasics, ConnectToServerAnswersByWhatCouldBeStarted)
{
    // Zero means that a request was sent, not that a connection exists. With a proxy, -2 stands
    // both for a host that does not resolve and for a request that cannot be sent; a direct
    // attempt that fails gives -3.
    struct Case
    {
        const char* name;
        bool useProxy;
        const char* proxyHost;
        const char* host;
        int32_t result;
        const char* log;
    } cases[] = {
        {"direct", false, "", "127.0.0.1", 0, "Running as client. No player ID set yet."},
        {"no host", false, "", "", -3,
         "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
         "connections."},
        {"proxy unresolved", true, "", "127.0.0.1", -2,
         "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a "
         "server."},
        {"proxy", true, "127.0.0.1", "127.0.0.1", 0, "Sent connect request to proxy at 127.0.0.1:10746"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkManager& manager = NewManager();
        manager.SetUseProxy(c.useProxy);
        // Gives the host only, so the port in the expected text, 10746, is the one from
        // construction.
        manager.SetProxyHost(c.proxyHost);
        LogCapture log;
        EXPECT_EQ(c.result, manager.ConnectToServer(c.host, 4321, "pw"));
        EXPECT_EQ(1u, log.Count(c.log)) << log.Text();
        // Holds for the failing cases too: a caller that gets an error still has a running peer.
        EXPECT_TRUE(manager.GetPeer().IsActive()) << "the peer starts first";
        EXPECT_EQ(1, manager.GetPeer().GetMaximumNumberOfPeers());
        if (c.useProxy && c.result == 0)
        {
            // The request goes to the proxy, so the address and password of the real server are
            // kept on the manager instead of being used in the connect call.
            EXPECT_TRUE(manager.m_ServerAddress == Address("127.0.0.1:4321"));
            EXPECT_EQ("pw", std::string(manager.m_ServerPassword.c_str()));
            // The one connection is taken: the next attempt fails.
            LogCapture again;
            // The peer allows one connection and the request to the proxy already occupies it. The
            // second capture keeps this failure apart from the lines of the first attempt.
            EXPECT_EQ(-2, manager.ConnectToServer(c.host, 4321, "pw"));
            EXPECT_EQ(1u, again.Count("Failed to connect to proxy server at 127.0.0.1:10746"));
        }
    }
}
} // namespace
} // namespace MultiplayerTests
