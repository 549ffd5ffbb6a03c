/*
 * Gives the network manager tests their fixture, crafted packets and a recorder for network script
 * messages. Tests either hand a CraftedPacket straight to a manager's dispatch or run real traffic
 * over loopback, where PumpUntil updates the managers until a condition holds. Script messages
 * reach the recorder on the listener object and are read back with Heard. The message recorder has
 * to be registered before the first test runs, which the suite setup does, and the fixture owns
 * the managers it hands out.
 */
#pragma once

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportPeer.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"
#include "tests/Platform/Transport/TransportTestSupport.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace MultiplayerTests
{
inline const MessageId* const kNetworkScriptMessages[] = {
    &kOnServerInitialized,           &kOnPlayerConnected,   &kOnConnectedToServer,
    &kOnPlayerDisconnected,          &kOnDisconnectedFromServer, &kOnFailedToConnect,
    &kOnFailedToConnectToMasterServer, &kOnDisconnectedFromMasterServer, &kOnMasterServerEvent,
};

// The test recorder hears the nine network messages.
inline void StartNetworkMessageRecorder()
{
    // The initialiser of a local static runs once per program, so several suites can call this
    // without registering the callbacks twice. ResolveCallbacks comes after the loop, when the
    // nine registrations are in place.
    static const bool started = []
    {
        EnsureGameObjectTestEngine();
        for (const MessageId* message : kNetworkScriptMessages)
            GetMessageHandler().RegisterCallback(&g_TestRecorderType, *message, &TestRecorder::OnMessage,
                                                 message->parameterType);
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

// A packet as the peer hands one over, for the dispatch.
struct CraftedPacket
{
    // The packet's data pointer points into this vector, so the CraftedPacket must stay alive and
    // its bytes unresized while the packet is in use.
    std::vector<uint8_t> bytes;
    transport::Packet packet;

    CraftedPacket(std::vector<uint8_t> data, const transport::SystemAddress& from) : bytes(std::move(data))
    {
        packet.systemAddress = from;
        packet.length = uint32_t(bytes.size());
        packet.bitSize = packet.length * 8;
        // An empty body is passed as a null pointer with length 0, which lets a test check that
        // the dispatch does not read the first byte blindly.
        packet.data = bytes.empty() ? nullptr : bytes.data();
    }
    // Copies whole bytes, so a stream that ends inside a byte is rounded up and bitSize counts the
    // padding too.
    CraftedPacket(const transport::BitStream& stream, const transport::SystemAddress& from)
        : CraftedPacket(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()),
                        from)
    {
    }
};

inline transport::SystemAddress Address(const char* text)
{
    transport::SystemAddress address;
    address.FromString(text);
    return address;
}

// Managers on loopback, a listener game object whose recorder hears the
// network messages, and every manager destroyed after the test.
class NetworkManagerTest : public GameObjectTest
{
protected:
    static void SetUpTestSuite()
    {
        GameObjectTest::SetUpTestSuite();
        StartNetworkMessageRecorder();
    }

    void SetUp() override
    {
        GameObjectTest::SetUp();
        listener = &Make("listener", {&g_TestRecorderType});
        // Cleared after the listener is made, so events from its creation do not count in the
        // test.
        TestEvents().clear();
    }

    void TearDown() override
    {
        {
            // Managers go before the base teardown, and what they log while being destroyed stays
            // out of the test output.
            LogCapture quiet;
            for (NetworkManager* manager : m_Managers)
                DestroySingleObject(manager);
            m_Managers.clear();
        }
        GameObjectTest::TearDown();
    }

    // Reset sets the debug level to 0, so the wanted level is set after it. The default of 2 lets
    // error, info and detail lines through, which tests that look for log texts need. The fixture
    // destroys the manager, so a test must not.
    NetworkManager& NewManager(int32_t debugLevel = 2)
    {
        NetworkManager* manager = NewTestObject<NetworkManager>();
        manager->Reset();
        manager->SetDebugLevel(debugLevel);
        m_Managers.push_back(manager);
        return *manager;
    }

    NetworkManager& StartServer(int32_t connections = 4)
    {
        NetworkManager& server = NewManager();
        // Port 0 leaves the choice to the system, so servers do not collide; PortOf reads the port
        // that was really bound. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(server.InitializeServer(connections, "127.0.0.1", 0));
        return server;
    }

    static uint16_t PortOf(NetworkManager& manager) { return manager.GetPeer().GetInternalID().port; }

    // Updates each manager in turn until the condition holds; false after
    // the limit.
    static bool PumpUntil(std::initializer_list<NetworkManager*> managers, const std::function<bool()>& condition)
    {
        std::vector<NetworkManager*> list(managers);
        // The condition is tested after each full round of updates, so at least one round runs
        // even if it already holds.
        return SpinUntil(
            [&]
            {
                for (NetworkManager* manager : list)
                    manager->Update();
                return condition();
            },
            std::chrono::seconds(20));
    }

    // A client manager connected to the server and initialised by it.
    NetworkManager& ConnectClient(NetworkManager& server)
    {
        NetworkManager& client = NewManager();
        EXPECT_EQ(0, client.ConnectToServer("127.0.0.1", PortOf(server), ""));
        // The player count is compared with the one from before, so this also works for a second
        // client: with one player present it waits for two. Both ends are updated because each has
        // to answer the other.
        const size_t before = server.GetPlayers().size();
        EXPECT_TRUE(PumpUntil({&server, &client},
                              [&]
                              {
                                  return client.GetPeerType() == kNetworkPeerClient &&
                                         server.GetPlayers().size() > before;
                              }));
        return client;
    }

    // A raw kit peer connected to the server manager and admitted with 131;
    // answers the 129 it got.
    std::vector<uint8_t> AdmitRawPeer(NetworkManager& server, transport::TransportPeer& raw)
    {
        // Only the server is pumped; the raw peer receives inside TakeQuick. The request may go
        // out once packet 14 has arrived. If a step fails, the expectations report it and the
        // returned bytes may be empty.
        EXPECT_TRUE(raw.Connect("127.0.0.1", PortOf(server), "", 0, 12, 500));
        EXPECT_TRUE(PumpUntil({&server}, [&] { return TakeQuick(raw, 14); }));
        transport::BitStream request;
        request.Write(uint8_t(kNetworkRequestInit));
        request.Write(int32_t(1));
        EXPECT_TRUE(raw.Send(request, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0,
                             TransportTests::LoopbackAddress(PortOf(server)), false));
        TransportTests::Taken reply;
        EXPECT_TRUE(PumpUntil({&server}, [&] { return TakeQuick(raw, kNetworkClientInit, &reply); }));
        return reply.bytes;
    }

    // One receive: whether the next packet (if any) has that identifier.
    static bool TakeQuick(transport::TransportPeer& peer, uint8_t id, TransportTests::Taken* taken = nullptr,
                          bool runRPCs = true)
    {
        // The packet is consumed whatever its identifier, so one that does not match is lost to
        // later calls. Called repeatedly, this skips to the packet that is wanted.
        transport::Packet* packet = runRPCs ? peer.Receive() : peer.ReceiveIgnoreRPC();
        if (packet == nullptr)
            return false;
        // The bytes are copied first, since the packet's data must not be read once it is
        // deallocated.
        TransportTests::Taken copy{packet->systemAddress, packet->guid,
                                   std::vector<uint8_t>(packet->data, packet->data + packet->length)};
        peer.DeallocatePacket(packet);
        if (copy.id() != id)
            return false;
        if (taken != nullptr)
            *taken = copy;
        return true;
    }

    static std::vector<std::string> Heard(const std::string& message)
    {
        // The colon ends the name, so "OnFailedToConnect" does not also match
        // "OnFailedToConnectToMasterServer".
        return TestEventsStartingWith(message + ":");
    }

    GameObject* listener = nullptr;
    std::vector<NetworkManager*> m_Managers;
    // What the managers log outside a test's own capture.
    LogCapture m_Quiet;
};
} // namespace MultiplayerTests
