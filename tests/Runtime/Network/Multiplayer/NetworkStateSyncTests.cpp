#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"
#include "Runtime/Network/Multiplayer/NetworkStateSync.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstring>

namespace MultiplayerTests
{
namespace
{
using transport::BitStream;
using transport::SystemAddress;

double g_StateClock = 0.0;
double StateClock()
{
    return g_StateClock;
}

// A view observing its game object's transform (or the component given),
// listed with that manager only.
class NetworkStateSyncTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        g_StateClock = 0.0;
    }

    NetworkView& MakeView(NetworkManager& manager, const char* name, const NetworkViewID& viewID,
                          std::initializer_list<const TypeRecord*> components = {})
    {
        std::vector<const TypeRecord*> types{&TypeRecords::NetworkView};
        types.insert(types.end(), components.begin(), components.end());
        GameObject& gameObject = Make(name);
        for (const TypeRecord* type : types)
            AddComponent(gameObject, type);
        NetworkView& view = *gameObject.QueryComponent<NetworkView>();
        view.RemoveFromManager();
        view.SetObserved(gameObject.GetTransformPtr());
        view.RemoveFromManager();
        manager.AddView(view);
        manager.SetViewID(view, viewID);
        HoldPasses(manager);
        return view;
    }

    // The manager's passes run on the test's clock only.
    static void HoldPasses(NetworkManager& manager)
    {
        manager.SetRealtimeFunction(&StateClock);
        manager.m_LastSendTime = g_StateClock;
    }

    // One state pass of the manager: the clock moves past the send interval.
    static void Pass(NetworkManager& manager)
    {
        manager.SetRealtimeFunction(&StateClock);
        g_StateClock += 1.0;
        manager.Update();
        manager.m_LastSendTime = g_StateClock;
    }

    static std::vector<TransportTests::Taken> TakeState(transport::TransportPeer& peer, NetworkManager& server,
                                                        size_t count)
    {
        std::vector<TransportTests::Taken> taken;
        PumpUntil({&server},
                  [&]
                  {
                      while (transport::Packet* packet = peer.ReceiveIgnoreRPC())
                      {
                          TransportTests::Taken copy{packet->systemAddress, packet->guid,
                                                     std::vector<uint8_t>(packet->data, packet->data + packet->length)};
                          peer.DeallocatePacket(packet);
                          if (copy.bytes.size() >= 10 && copy.bytes[0] == transport::ID_TIMESTAMP)
                              taken.push_back(copy);
                      }
                      return taken.size() >= count;
                  });
        return taken;
    }

    static void Place(NetworkView& view, const Vector3f& position)
    {
        view.GetGameObject().GetTransformPtr()->SetLocalPosition(position);
    }
    static Vector3f PositionOf(NetworkView& view) { return view.GetGameObject().GetTransformPtr()->GetLocalPosition(); }

    // A state message for the view ID: time stamp, identifier, the view ID
    // and then the packed values.
    static BitStream StateMessage(uint8_t id, const NetworkViewID& viewID, const std::function<void(BitStream&)>& body,
                                  bool stamped = true)
    {
        BitStream stream;
        if (stamped)
        {
            stream.Write(uint8_t(transport::ID_TIMESTAMP));
            stream.Write(uint64_t(2500));
        }
        stream.Write(id);
        viewID.Write(stream);
        if (body)
            body(stream);
        return stream;
    }

    // A transform's values packed without delta compression.
    static void PlainTransform(BitStream& stream, const Vector3f& position, const Quaternionf& rotation,
                               const Vector3f& scale)
    {
        for (float f : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, scale.x,
                        scale.y, scale.z})
            stream.Write(f);
    }
};

const NetworkViewID kSceneView = NetworkViewID::Scene(1, 7);

TEST_F(NetworkStateSyncTest, ALateJoinerGetsTheFullStateWhileTheOthersGetUpdates)
{
    NetworkManager& server = StartServer();
    NetworkView& view = MakeView(server, "Moving", kSceneView);
    ASSERT_TRUE(view.GetOwnerAddress() == server.GetPeer().GetInternalID());
    std::unique_ptr<transport::TransportPeer> first = TransportTests::StartLoopbackPeer(1);
    AdmitRawPeer(server, *first);
    Place(view, Vector3f(1.0f, 2.0f, 3.0f));
    LogCapture log;
    Pass(server);
    std::vector<TransportTests::Taken> taken = TakeState(*first, server, 1);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ(kNetworkInitialState, taken[0].bytes[9]);
    EXPECT_EQ(1u, log.Count("Sending generic initial state update, broadcast on, view ID 'SceneID: 7 Level Prefix: 1'\n"));

    std::unique_ptr<transport::TransportPeer> second = TransportTests::StartLoopbackPeer(1);
    AdmitRawPeer(server, *second);
    Place(view, Vector3f(4.0f, 2.0f, 3.0f));
    Pass(server);
    std::vector<TransportTests::Taken> firstGot = TakeState(*first, server, 1);
    std::vector<TransportTests::Taken> secondGot = TakeState(*second, server, 1);
    ASSERT_EQ(1u, firstGot.size());
    ASSERT_EQ(1u, secondGot.size());
    EXPECT_EQ(kNetworkStateUpdate, firstGot[0].bytes[9]);
    EXPECT_EQ(kNetworkInitialState, secondGot[0].bytes[9]);
    // The update carries only the changed x behind its flag bits; the full
    // state every value.
    EXPECT_LT(firstGot[0].bytes.size(), secondGot[0].bytes.size());
    EXPECT_EQ(1u, log.Count("Sending generic state update, broadcast on, view ID 'SceneID: 7 Level Prefix: 1'\n"));
}

TEST_F(NetworkStateSyncTest, ModeOneWithNothingChangedSendsNothingAndOtherModesSendEveryPass)
{
    for (int32_t mode : {1, 0})
    {
        SCOPED_TRACE(mode);
        NetworkManager& server = StartServer();
        NetworkView& view = MakeView(server, "Still", kSceneView);
        view.m_StateSynchronization = mode;
        std::unique_ptr<transport::TransportPeer> player = TransportTests::StartLoopbackPeer(1);
        AdmitRawPeer(server, *player);
        Place(view, Vector3f(1.0f, 1.0f, 1.0f));
        Pass(server);
        ASSERT_EQ(1u, TakeState(*player, server, 1).size());
        const std::vector<uint8_t> lastSent(view.m_LastSentState.begin(), view.m_LastSentState.end());
        LogCapture log;
        Pass(server);
        Pass(server);
        if (mode == 1)
        {
            EXPECT_EQ(0u, log.Count("Sending generic state update"));
            EXPECT_EQ(lastSent, std::vector<uint8_t>(view.m_LastSentState.begin(), view.m_LastSentState.end()));
            EXPECT_EQ(40u, lastSent.size()) << "ten floats";
        }
        else
        {
            const std::vector<TransportTests::Taken> later = TakeState(*player, server, 2);
            ASSERT_EQ(2u, later.size());
            for (const TransportTests::Taken& message : later)
            {
                EXPECT_EQ(kNetworkStateUpdate, message.bytes[9]);
                // Header, view ID (2 bytes) and ten plain floats.
                EXPECT_EQ(10u + 2u + 40u, message.bytes.size());
            }
        }
    }
}

TEST_F(NetworkStateSyncTest, ATransformRoundTripsFromServerToClientThroughTheDeltaState)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = ConnectClient(server);
    NetworkView& sent = MakeView(server, "Sent", kSceneView);
    NetworkView& copy = MakeView(client, "Copy", kSceneView);
    EXPECT_TRUE(copy.GetOwnerAddress() == transport::UNASSIGNED_SYSTEM_ADDRESS);
    Transform& transform = *sent.GetGameObject().GetTransformPtr();
    const Quaternionf turned(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    transform.SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), turned, Vector3f(2.0f, 2.0f, 2.0f));
    LogCapture log;
    Pass(server);
    ASSERT_TRUE(PumpUntil({&client}, [&] { return copy.m_HasReceivedInitialState; })) << log.Text();
    Transform& received = *copy.GetGameObject().GetTransformPtr();
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), received.GetLocalPosition());
    EXPECT_NEAR(turned.y, received.GetLocalRotation().y, 1e-6f);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), received.GetLocalScale());

    transform.SetLocalPosition(Vector3f(1.0f, 5.0f, 3.0f));
    Pass(server);
    ASSERT_TRUE(PumpUntil({&client}, [&] { return received.GetLocalPosition().y == 5.0f; })) << log.Text();
    // The unchanged values stood from the last state received.
    EXPECT_EQ(Vector3f(1.0f, 5.0f, 3.0f), received.GetLocalPosition());
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), received.GetLocalScale());
    EXPECT_EQ(sent.m_LastSentState.size(), copy.m_LastReceivedState.size());
    EXPECT_GE(log.Count("Received state update for view ID SceneID: 7 Level Prefix: 1\n"), 2u);
}

TEST_F(NetworkStateSyncTest, AClientSendsItsOwnViewsToTheServerOnlyWhichForwardsThemToTheOthers)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = ConnectClient(server);
    std::unique_ptr<transport::TransportPeer> other = TransportTests::StartLoopbackPeer(1);
    AdmitRawPeer(server, *other);
    // A view of the client's first batch.
    const NetworkViewID owned = NetworkViewID::Allocated(3);
    NetworkView& mine = MakeView(client, "Mine", owned);
    NetworkView& relayed = MakeView(server, "Relayed", owned);
    ASSERT_TRUE(mine.GetOwnerAddress() == client.GetPeer().GetInternalID());
    ASSERT_TRUE(relayed.GetOwnerAddress() == server.GetPlayers()[0].address);
    Place(mine, Vector3f(9.0f, 8.0f, 7.0f));
    LogCapture log;
    Pass(client);
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return relayed.m_HasReceivedInitialState; })) << log.Text();
    EXPECT_EQ(Vector3f(9.0f, 8.0f, 7.0f), PositionOf(relayed));
    EXPECT_EQ(1u, log.Count("Sending generic initial state update, broadcast off, view ID 'AllocatedID: 3'\n"));

    // The server passes it on to everyone but the owner.
    Pass(server);
    EXPECT_EQ(1u, TakeState(*other, server, 1).size());
    int fromServer = 0;
    for (int i = 0; i < 20; ++i)
    {
        client.Update();
        server.Update();
    }
    fromServer = int(log.Count("State update for an object this players owns has been received."));
    EXPECT_EQ(0, fromServer) << "the owner is not sent its own state";
}

TEST_F(NetworkStateSyncTest, AReusedInitIndexStartsWithoutTheInitialStateBitAndInScope)
{
    NetworkManager& server = StartServer();
    NetworkView& view = MakeView(server, "Scoped", kSceneView);
    std::unique_ptr<transport::TransportPeer> first = TransportTests::StartLoopbackPeer(1);
    AdmitRawPeer(server, *first);
    const int32_t index = server.GetPlayers()[0].initIndex;
    Pass(server);
    ASSERT_EQ(1u, TakeState(*first, server, 1).size());
    ASSERT_TRUE(view.m_InitialStateSent.Test(uint64_t(index)));
    NetworkStateSync::SetScope(server, view, index, false);
    first->Shutdown(100);
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.GetPlayers().empty(); }));

    std::unique_ptr<transport::TransportPeer> second = TransportTests::StartLoopbackPeer(1);
    AdmitRawPeer(server, *second);
    ASSERT_EQ(index, server.GetPlayers()[0].initIndex);
    EXPECT_FALSE(view.m_InitialStateSent.Test(uint64_t(index)));
    EXPECT_TRUE(NetworkStateSync::InScope(view, index));
    Pass(server);
    const std::vector<TransportTests::Taken> got = TakeState(*second, server, 1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(kNetworkInitialState, got[0].bytes[9]);
}

TEST_F(NetworkStateSyncTest, ScopeAndInitialStateBitsGrowWithTheirTexts)
{
    NetworkManager& manager = NewManager();
    NetworkView& view = MakeView(manager, "Bits", kSceneView);
    LogCapture log;
    NetworkStateSync::SetScope(manager, view, 2, false);
    EXPECT_EQ(1u, log.Count("New scope index 2 is now out of scope for SceneID: 7 Level Prefix: 1"));
    EXPECT_EQ(3u, view.m_Scope.GetBitCount());
    EXPECT_TRUE(view.m_Scope.Test(0));
    EXPECT_FALSE(NetworkStateSync::InScope(view, 2));
    NetworkStateSync::SetScope(manager, view, 2, true);
    EXPECT_EQ(1u, log.Count("Scope index 2 is now in scope for SceneID: 7 Level Prefix: 1"));
    EXPECT_TRUE(NetworkStateSync::InScope(view, 5));
    EXPECT_EQ(6u, view.m_Scope.GetBitCount());

    NetworkStateSync::SetInitialStateSent(manager, view, 4, false);
    EXPECT_EQ(0u, view.m_InitialStateSent.GetBitCount()) << "clearing beyond the bitset grows nothing";
    NetworkStateSync::SetInitialStateSent(manager, view, 4, true);
    EXPECT_EQ(5u, view.m_InitialStateSent.GetBitCount());
    EXPECT_TRUE(view.m_InitialStateSent.Test(4));
    NetworkStateSync::SetInitialStateSent(manager, view, 4, false);
    EXPECT_FALSE(view.m_InitialStateSent.Test(4));
    EXPECT_EQ(1u, log.Count("Initial state being sent to index 4"));
}

TEST_F(NetworkStateSyncTest, AnUnsupportedObservedClassSendsNoUpdateAndAnInitialWithTheHeaderAlone)
{
    NetworkManager& server = StartServer();
    NetworkView& view = MakeView(server, "Odd", kSceneView);
    // The view observes itself: no state of its own to pack.
    view.SetObserved(&view);
    view.RemoveFromManager();
    server.AddView(view);
    std::unique_ptr<transport::TransportPeer> player = TransportTests::StartLoopbackPeer(1);
    AdmitRawPeer(server, *player);
    LogCapture log;
    Pass(server);
    const std::vector<TransportTests::Taken> got = TakeState(*player, server, 1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(kNetworkInitialState, got[0].bytes[9]);
    EXPECT_EQ(12u, got[0].bytes.size()) << "the time stamp, the identifier and the view ID";
    Pass(server);
    EXPECT_EQ(0u, log.Count("Sending generic state update, "));
    EXPECT_EQ(2u, log.Count("Network View synchronization of  NetworkView is not supported. Pack the state manually "
                            "from a script."));
}

TEST_F(NetworkStateSyncTest, EveryRefusalOfAStateIsLoggedAndLeavesTheViewAsItWas)
{
    const SystemAddress serverAddress = Address("10.0.0.1:1");
    const SystemAddress stranger = Address("10.0.0.9:9");
    struct Case
    {
        const char* name;
        uint8_t id;
        NetworkViewID viewID;
        SystemAddress sender;
        uint32_t receiveGroups;
        bool owned;
        const char* text;
    } cases[] = {
        {"no view", kNetworkInitialState, NetworkViewID::Scene(1, 99), serverAddress, ~0u, false,
         "Received state update for view id' SceneID: 99 Level Prefix: 1' but the NetworkView doesn't exist"},
        {"group closed", kNetworkInitialState, kSceneView, serverAddress, 0u, false,
         "Received state update for view 'SceneID: 7 Level Prefix: 1' and ignored it because the channel 0 is "
         "disabled.\n"},
        {"no player", kNetworkInitialState, kSceneView, stranger, ~0u, false,
         "Received state update for view 'SceneID: 7 Level Prefix: 1' and ignored it because the channel 0 is "
         "disabled.\n"},
        {"own view", kNetworkInitialState, kSceneView, serverAddress, ~0u, true,
         "State update for an object this players owns has been received. Packet was ignored."},
        {"no initial", kNetworkStateUpdate, kSceneView, serverAddress, ~0u, false,
         "Received state update for view ID SceneID: 7 Level Prefix: 1 but no initial state has ever been sent. "
         "Ignoring message.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkManager& client = NewManager();
        client.m_PeerType = kNetworkPeerClient;
        client.m_ServerAddress = serverAddress;
        PlayerRecord record;
        record.playerIndex = 0;
        record.initIndex = 0;
        record.address = serverAddress;
        record.receiveGroups = c.receiveGroups;
        client.m_Players.push_back(record);
        if (c.sender == stranger)
            client.m_Players[0].address = Address("10.0.0.2:2");
        NetworkView& view = MakeView(client, c.name, kSceneView);
        if (c.owned)
            view.SetOwnerAddress(client.GetPeer().GetInternalID());
        Place(view, Vector3f(5.0f, 5.0f, 5.0f));
        BitStream message = StateMessage(c.id, c.viewID,
                                         [](BitStream& s)
                                         { PlainTransform(s, Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)); });
        LogCapture log;
        CraftedPacket packet(message, c.sender);
        client.DispatchPacket(packet.packet);
        EXPECT_EQ(1u, log.Count(c.text)) << log.Text();
        EXPECT_EQ(Vector3f(5.0f, 5.0f, 5.0f), PositionOf(view));
        EXPECT_FALSE(view.m_HasReceivedInitialState && c.id == kNetworkStateUpdate);
    }

    // From a player who is not the server.
    NetworkManager& client = NewManager();
    client.m_PeerType = kNetworkPeerClient;
    client.m_ServerAddress = serverAddress;
    PlayerRecord record;
    record.playerIndex = 3;
    record.initIndex = 0;
    record.address = stranger;
    client.m_Players.push_back(record);
    MakeView(client, "Other", kSceneView);
    LogCapture log;
    CraftedPacket packet(StateMessage(kNetworkInitialState, kSceneView, nullptr), stranger);
    client.DispatchPacket(packet.packet);
    EXPECT_EQ(1u, log.Count("State update was received from someone else than the server. Packet was ignored. "
                            "Sender was 10.0.0.9:9"));
}

// A state whose values end early is not applied and does not become the
// base of the next update.
TEST_F(NetworkStateSyncTest, AStateWhoseReadsFailIsNeitherAppliedNorKept)
{
    const SystemAddress serverAddress = Address("10.0.0.1:1");
    NetworkManager& client = NewManager();
    client.m_PeerType = kNetworkPeerClient;
    client.m_ServerAddress = serverAddress;
    PlayerRecord record;
    record.playerIndex = 0;
    record.initIndex = 0;
    record.address = serverAddress;
    client.m_Players.push_back(record);
    NetworkView& view = MakeView(client, "Copy", kSceneView);
    view.m_StateSynchronization = 0;
    Place(view, Vector3f(5.0f, 5.0f, 5.0f));
    view.m_LastReceivedState.push_back(42);

    BitStream cut = StateMessage(kNetworkStateUpdate, kSceneView,
                                 [](BitStream& s) { s.Write(1.0f); s.Write(2.0f); });
    LogCapture log;
    CraftedPacket packet(cut, serverAddress);
    client.DispatchPacket(packet.packet);
    EXPECT_EQ(Vector3f(5.0f, 5.0f, 5.0f), PositionOf(view));
    EXPECT_EQ(1u, log.Count("that ends before its values; it was not applied.")) << log.Text();
    EXPECT_EQ(0u, log.Count("Received state update for view ID SceneID: 7 Level Prefix: 1\n"));

    // Mode 1: the bad update leaves the last received state alone.
    view.m_StateSynchronization = 1;
    view.m_HasReceivedInitialState = true;
    dynamic_array<uint8_t> before(view.m_LastReceivedState);
    BitStream flags = StateMessage(kNetworkStateUpdate, kSceneView, [](BitStream& s) { s.Write1(); });
    CraftedPacket flagged(flags, serverAddress);
    client.DispatchPacket(flagged.packet);
    EXPECT_EQ(Vector3f(5.0f, 5.0f, 5.0f), PositionOf(view));
    EXPECT_EQ(std::vector<uint8_t>(before.begin(), before.end()),
              std::vector<uint8_t>(view.m_LastReceivedState.begin(), view.m_LastReceivedState.end()));

    // A whole plain state is applied, with its detail text.
    view.m_StateSynchronization = 0;
    BitStream whole = StateMessage(kNetworkStateUpdate, kSceneView,
                                   [](BitStream& s)
                                   { PlainTransform(s, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)); },
                                   false);
    CraftedPacket good(whole, serverAddress);
    client.DispatchPacket(good.packet);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), PositionOf(view));
    EXPECT_EQ(1u, log.Count("Received state update for view ID SceneID: 7 Level Prefix: 1\n"));
}

TEST_F(NetworkStateSyncTest, AMissingObservedObjectIsLogged)
{
    const SystemAddress serverAddress = Address("10.0.0.1:1");
    NetworkManager& server = StartServer();
    NetworkView& view = MakeView(server, "Gone", kSceneView);
    GameObject& observed = Make("Observed");
    view.SetObserved(observed.GetTransformPtr());
    view.RemoveFromManager();
    server.AddView(view);
    PlayerRecord record;
    record.playerIndex = 1;
    record.initIndex = 0;
    record.address = serverAddress;
    server.m_Players.push_back(record);
    DestroyGameObjectHierarchy(observed);
    LogCapture log;
    CraftedPacket packet(StateMessage(kNetworkInitialState, kSceneView, nullptr), serverAddress);
    server.DispatchPacket(packet.packet);
    EXPECT_EQ(1u, log.Count("Receiving state for an object whose network view exists but the observed object no "
                            "longer exists"))
        << log.Text();
}
} // namespace
} // namespace MultiplayerTests
