/*
 * Tests play through a relay proxy: a server asking for a relay port, messages that arrive wrapped
 * with their real sender's address, a client joining and receiving state, and a refused proxy
 * password. The tests with LocalProxyServer send real loopback traffic and wait with PumpUntil,
 * while the relayed-message test wraps packets itself and dispatches them. There the order
 * matters, since the sender must join as a player before its state is taken and leaves at the end.
 */
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include "Runtime/Core/Transform/Transform.h"
#include "tests/TestSupport/LocalProxyServer.h"

namespace MultiplayerTests
{
namespace
{
using transport::BitStream;
using transport::SystemAddress;

// The manager takes its clock as a plain function pointer, which can carry no state, so the time
// to report lives in a global.
double g_ProxyClock = 0.0;
double ProxyClock()
{
    return g_ProxyClock;
}

class NetworkProxy : public NetworkManagerTest
{
protected:
    // A server relayed by the proxy, its relay request answered.
    NetworkManager& ProxiedServer(LocalProxyServer& proxy)
    {
        NetworkManager& server = StartServer();
        server.SetUseProxy(true);
        server.SetProxyAddress(proxy.Address());
        EXPECT_TRUE(server.GetPeer().Connect("127.0.0.1", proxy.Port(), m_ProxyPassword.c_str(),
                                             int(m_ProxyPassword.size()), 12, 500));
        // The event is raised whether the proxy grants a port or reports none, so this wait ends
        // in both cases. EXPECT is used because a gtest ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(PumpUntil({&server}, [&] { return !Heard("OnServerInitialized").empty(); }));
        return server;
    }

    // Lays out a wrapped message: the identifier in byte 0, the real sender's address in bytes 1
    // to 6, and the inner message from byte 7 on.
    static BitStream Relayed(const SystemAddress& realSender, const std::vector<uint8_t>& inner)
    {
        BitStream stream;
        stream.Write(uint8_t(kNetworkProxyRelayedMessage));
        transport::WriteSystemAddress(stream, realSender);
        stream.WriteBytes(inner.data(), inner.size());
        return stream;
    }

    // Passed on by ProxiedServer, so a test whose proxy has a password must set it before that
    // call; it starts out empty.
    std::string m_ProxyPassword;
};

TEST_F(NetworkProxy, AServersRelayRequestKeepsTheRelayPortOrReportsThatThereIsNone)
{
    for (uint16_t port : {40000, 0})
    {
        SCOPED_TRACE(port);
        // ProxiedServer waits until OnServerInitialized has been heard. An event left from the
        // first round would end that wait at once in the second.
        TestEvents().clear();
        LocalProxyServer proxy;
        // The port has to be set before the server sends its request, because the proxy's answer
        // depends on it; 0 makes it report that none is free.
        proxy.SetRelayPort(port);
        LogCapture log;
        NetworkManager& server = ProxiedServer(proxy);
        EXPECT_EQ(1u, log.Count("Sending init req. to proxy server at 127.0.0.1:" + std::to_string(proxy.Port())));
        EXPECT_EQ(1u, log.Count("Proxy version 2"));
        if (port != 0)
        {
            EXPECT_EQ(40000, server.m_RelayPort);
            EXPECT_EQ(1u, log.Count("Successfully initialized relay service from proxy server. Using port 40000."));
            // The event's value tells the outcomes apart: 0xFFFFFFFE with a relay port, 0xFFFFFFFF
            // without one.
            EXPECT_EQ((std::vector<std::string>{"OnServerInitialized:listener:0xFFFFFFFE"}),
                      Heard("OnServerInitialized"));
        }
        else
        {
            EXPECT_EQ(0, server.m_RelayPort);
            EXPECT_EQ(1u, log.Count("Failed to initialize relay service from proxy server. No available ports "
                                    "reported."));
            EXPECT_EQ((std::vector<std::string>{"OnServerInitialized:listener:0xFFFFFFFF"}),
                      Heard("OnServerInitialized"));
        }
    }
}

TEST_F(NetworkProxy, RelayedMessagesAreTakenByTheirInnerIdentifier)
{
    NetworkManager& server = StartServer();
    const SystemAddress proxy = Address("10.0.0.50:10746");
    const SystemAddress real = Address("10.0.0.7:7");
    LogCapture log;

    // 131: the real sender joins as a relayed player.
    BitStream request;
    // One identifier byte and two 32-bit values make 1 + 4 + 4 = 9 bytes, the length copied into
    // the wrapped packet below.
    request.Write(uint8_t(kNetworkRequestInit));
    request.Write(int32_t(2));
    request.Write(int32_t(1));
    CraftedPacket admitted(Relayed(real, std::vector<uint8_t>(request.GetData(), request.GetData() + 9)), proxy);
    server.DispatchPacket(admitted.packet);
    ASSERT_EQ(1u, server.GetPlayers().size()) << log.Text();
    EXPECT_TRUE(server.GetPlayers()[0].relayed);
    EXPECT_TRUE(server.GetPlayers()[0].address == real);
    // No proxy address was set on this server: it takes the one the init request came from.
    EXPECT_TRUE(server.m_ProxyAddress == proxy);
    EXPECT_EQ(1u, log.Count("Proxy version 2"));
    EXPECT_EQ(1u, log.Count("Registering new proxied client 10.0.0.7:7"));

    // 127: the real sender's state, time-stamped (its identifier at 16).
    GameObject& moving = Make("moving", {&TypeRecords::NetworkView});
    NetworkView& view = *moving.QueryComponent<NetworkView>();
    // Taking the view out on both sides of SetObserved leaves it listed nowhere when AddView puts
    // it under this server.
    view.RemoveFromManager();
    view.SetObserved(moving.GetTransformPtr());
    view.RemoveFromManager();
    server.AddView(view);
    view.SetViewIDValue(NetworkViewID::Allocated(3));
    view.m_StateSynchronization = 0;
    BitStream state;
    state.Write(uint8_t(transport::ID_TIMESTAMP));
    state.Write(uint64_t(10));
    state.Write(uint8_t(kNetworkStateUpdate));
    NetworkViewID::Allocated(3).Write(state);
    // The first three floats are the position that the transform must show after the dispatch.
    for (float f : {4.0f, 5.0f, 6.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
        state.Write(f);
    const BitStream stamped = Relayed(real, std::vector<uint8_t>(state.GetData(), state.GetData() +
                                                                                       state.GetNumberOfBytesUsed()));
    // The offset adds up as 1 for the wrapper, 6 for the address, 1 for the timestamp identifier
    // and 8 for the stamp, which makes 16.
    ASSERT_EQ(kNetworkStateUpdate, stamped.GetData()[16]);
    CraftedPacket statePacket(stamped, proxy);
    server.DispatchPacket(statePacket.packet);
    EXPECT_EQ(1u, log.Count("State update from client 10.0.0.7:7, through proxy"));
    EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), moving.GetTransformPtr()->GetLocalPosition()) << log.Text();

    // Inner messages that cannot be used are reported under the inner identifier and the real
    // sender. In the last row the identifier is looked up behind the nine timestamp bytes, so the
    // text names 98 and not the timestamp.
    struct Case
    {
        std::vector<uint8_t> inner;
        const char* text;
    } cases[] = {
        {{transport::ID_RPC, 0}, "Error receiving proxy RPC: "},
        {{99}, "Unhandled relayed message 99 from 10.0.0.7:7"},
        {{transport::ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, 98}, "Unhandled relayed message 98 from 10.0.0.7:7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogCapture odd;
        CraftedPacket packet(Relayed(real, c.inner), proxy);
        server.DispatchPacket(packet.packet);
        EXPECT_EQ(1u, odd.Count(c.text)) << odd.Text();
    }
    {
        LogCapture truncated;
        // Two bytes are too few for the six-byte address, so there is no real sender to name: the
        // message is reported under its outer identifier, 135, with the proxy's address.
        CraftedPacket cut({kNetworkProxyRelayedMessage, 1, 2}, proxy);
        server.DispatchPacket(cut.packet);
        EXPECT_EQ(1u, truncated.Count("Unhandled message 135 from 10.0.0.50:10746"));
    }

    // 19: the relayed player leaves.
    CraftedPacket left(Relayed(real, {transport::ID_DISCONNECTION_NOTIFICATION}), proxy);
    server.DispatchPacket(left.packet);
    EXPECT_EQ(1u, log.Count("A proxied client has disconnected from this server. Player ID 1, IP 10.0.0.7:7"));
    EXPECT_TRUE(server.GetPlayers().empty());
}

TEST_F(NetworkProxy, AClientReachesTheServerThroughTheProxyAndGetsItsState)
{
    // Must be set before ProxiedServer, which connects with it. The client gets the same password
    // separately, through SetProxyPassword.
    m_ProxyPassword = "door";
    LocalProxyServer proxy("door");
    NetworkManager& server = ProxiedServer(proxy);
    NetworkManager& client = NewManager();
    client.SetUseProxy(true);
    client.SetProxyAddress(proxy.Address());
    client.SetProxyPassword("door");
    LogCapture log;
    // The 0 says that the attempt was started; whether it succeeds shows later, while the managers
    // are pumped.
    ASSERT_EQ(0, client.ConnectToServer("127.0.0.1", PortOf(server), ""));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return client.GetPeerType() == kNetworkPeerClient; }))
        << log.Text();
    ASSERT_EQ(1u, server.GetPlayers().size());
    EXPECT_TRUE(server.GetPlayers()[0].relayed);
    // To the client the proxy stands in as its server, so this is the proxy's address and not the
    // server's port.
    EXPECT_TRUE(client.m_ServerAddress == proxy.Address());
    EXPECT_EQ(1u, log.Count("Sending init req. to 127.0.0.1:" + std::to_string(PortOf(server)) +
                            ", relayed through proxy"));

    // The server's state goes to the proxy behind 134 and on to the client.
    auto makeView = [&](NetworkManager& manager, const char* name)
    {
        GameObject& gameObject = Make(name, {&TypeRecords::NetworkView});
        NetworkView& view = *gameObject.QueryComponent<NetworkView>();
        view.RemoveFromManager();
        view.SetObserved(gameObject.GetTransformPtr());
        view.RemoveFromManager();
        manager.AddView(view);
        // Both views get the same scene ID in their own manager, which is how the state of one
        // finds the other.
        manager.SetViewID(view, NetworkViewID::Scene(0, 4));
        return &view;
    };
    NetworkView* sent = makeView(server, "sent");
    NetworkView* copy = makeView(client, "copy");
    // Moved before the Update that sends the state, so that the copy can only get this position
    // over the network.
    sent->GetGameObject().GetTransformPtr()->SetLocalPosition(Vector3f(3.0f, 2.0f, 1.0f));
    server.SetRealtimeFunction(&ProxyClock);
    // With the clock set by hand, the sending done in Update does not depend on how long the
    // connection took.
    g_ProxyClock = 100.0;
    server.Update();
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return copy->m_HasReceivedInitialState; })) << log.Text();
    EXPECT_EQ(Vector3f(3.0f, 2.0f, 1.0f), copy->GetGameObject().GetTransformPtr()->GetLocalPosition());
    EXPECT_EQ(1u, log.Count("Sending initial state relay message through proxy, destination is 127.0.0.1:" +
                            std::to_string(PortOf(client))));
    bool wrapped = false;
    // The proxy has received other packets as well, so one match is enough. The wrapped state has
    // its header at 0, the timestamp at 7 and the state identifier at 16; the size check comes
    // first so that byte 16 exists.
    for (const LocalTransportServer::Received& received : proxy.ReceivedPackets())
        wrapped = wrapped || (received.bytes.size() > 16 && received.bytes[0] == kNetworkRelayHeader &&
                              received.bytes[7] == transport::ID_TIMESTAMP &&
                              received.bytes[16] == kNetworkInitialState);
    EXPECT_TRUE(wrapped);
}

TEST_F(NetworkProxy, AWrongProxyPasswordIsReportedAsTheProxys)
{
    LocalProxyServer proxy("door");
    NetworkManager& client = NewManager();
    client.SetUseProxy(true);
    client.SetProxyAddress(proxy.Address());
    client.SetProxyPassword("window");
    LogCapture log;
    // No server listens for this test at port 9: the proxy refuses the password first. The call
    // still returns 0, and the failure comes as an event during the pump.
    ASSERT_EQ(0, client.ConnectToServer("127.0.0.1", 9, ""));
    ASSERT_TRUE(PumpUntil({&client}, [&] { return !Heard("OnFailedToConnect").empty(); }));
    EXPECT_EQ(1u, log.Count("The proxy server is using a password and has refused our connection because we did not "
                            "set it correctly."));
    EXPECT_EQ((std::vector<std::string>{"OnFailedToConnect:listener:0x17"}), Heard("OnFailedToConnect"));
}
} // namespace
} // namespace MultiplayerTests
