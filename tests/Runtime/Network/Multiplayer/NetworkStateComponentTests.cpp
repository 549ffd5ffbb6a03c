#include "Runtime/Network/Multiplayer/BitstreamPacker.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkStateSync.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"
#include "tests/Runtime/Animation/AnimationComponentTestSupport.h"
#include "tests/Runtime/Physics/PhysicsModuleTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using transport::BitStream;

const NetworkViewID kComponentView = NetworkViewID::Scene(0, 12);

transport::SystemAddress ComponentServerAddress()
{
    transport::SystemAddress address;
    address.FromString("10.0.0.1:1");
    return address;
}

// A client manager without a connection: the server is a player record.
NetworkManager& NewStateClient()
{
    NetworkManager* manager = NewTestObject<NetworkManager>();
    manager->Reset();
    manager->m_PeerType = kNetworkPeerClient;
    manager->m_ServerAddress = ComponentServerAddress();
    PlayerRecord server;
    server.playerIndex = 0;
    server.initIndex = 0;
    server.address = ComponentServerAddress();
    manager->m_Players.push_back(server);
    return *manager;
}

NetworkView& ObservingView(NetworkManager& manager, GameObject& gameObject, Object& observed)
{
    NetworkView& view = *static_cast<NetworkView*>(AddComponent(gameObject, &TypeRecords::NetworkView));
    view.SetObserved(&observed);
    view.RemoveFromManager();
    manager.AddView(view);
    view.SetViewIDValue(kComponentView);
    return view;
}

// The initial state of the source view as its owner packs it, delivered to
// the manager as from its server.
void DeliverInitialState(NetworkManager& manager, NetworkView& source)
{
    BitStream message;
    message.Write(uint8_t(kNetworkInitialState));
    kComponentView.Write(message);
    dynamic_array<uint8_t> next;
    BitstreamPacker packer(message, nullptr, 0, &next, false);
    ASSERT_TRUE(NetworkStateSync::SerializeObserved(source, packer, -1.0, -1));
    std::vector<uint8_t> bytes(message.GetData(), message.GetData() + message.GetNumberOfBytesUsed());
    transport::Packet packet;
    packet.systemAddress = ComponentServerAddress();
    packet.data = bytes.data();
    packet.length = uint32_t(bytes.size());
    packet.bitSize = packet.length * 8;
    manager.DispatchPacket(packet);
}

class NetworkBodyState : public PhysicsModuleTest
{
};

TEST_F(NetworkBodyState, ALiveRigidbodyRoundTripsItsPoseAndVelocities)
{
    Rigidbody& sent = MakeBoxBody("Sent", Vector3f(1.0f, 2.0f, 3.0f));
    Rigidbody& copy = MakeBoxBody("Copy", Vector3f(-5.0f, 0.0f, 0.0f));
    sent.SetVelocity(Vector3f(0.5f, 0.0f, -1.5f));
    sent.SetAngularVelocity(Vector3f(0.0f, 2.0f, 0.0f));
    NetworkManager& client = NewStateClient();
    NetworkView& source = ObservingView(client, sent.GetGameObject(), sent);
    source.RemoveFromManager();
    NetworkView& target = ObservingView(client, copy.GetGameObject(), copy);
    LogCapture log;
    DeliverInitialState(client, source);
    EXPECT_TRUE(target.m_HasReceivedInitialState) << log.Text();
    PhysicsBodyState state{};
    GetIPhysics()->GetBodyState(copy, state);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), state.position);
    EXPECT_EQ(Vector3f(0.5f, 0.0f, -1.5f), state.velocity);
    EXPECT_EQ(Vector3f(0.0f, 2.0f, 0.0f), state.angularVelocity);
    EXPECT_EQ(52u, target.m_LastReceivedState.size()) << "thirteen floats";
    DestroySingleObject(&client);
}

class NetworkAnimationState : public AnimationTests::AnimationComponentTest
{
};

TEST_F(NetworkAnimationState, TwoLegacyStatesRoundTripTheirEnabledWeightAndTime)
{
    AnimationClip& walk = NewClip("Walk", 2.0f);
    AnimationClip& run = NewClip("Run", 2.0f);
    Animation& sent = NewAnimation({&walk, &run}, "Sent");
    Animation& copy = NewAnimation({&walk, &run}, "Copy");
    ASSERT_EQ(2, sent.GetStateCount());
    ASSERT_EQ(2, copy.GetStateCount());
    AnimationState& sentRun = *sent.GetStates()[1];
    sentRun.SetEnabled(true);
    sentRun.weight = 0.75f;
    sentRun.SetTime(1.25);
    NetworkManager& client = NewStateClient();
    NetworkView& source = ObservingView(client, sent.GetGameObject(), sent);
    source.RemoveFromManager();
    NetworkView& target = ObservingView(client, copy.GetGameObject(), copy);
    DeliverInitialState(client, source);
    EXPECT_TRUE(target.m_HasReceivedInitialState);
    const AnimationState& walkCopy = *copy.GetStates()[0];
    const AnimationState& runCopy = *copy.GetStates()[1];
    EXPECT_FALSE(walkCopy.IsEnabled());
    EXPECT_TRUE(runCopy.IsEnabled());
    EXPECT_FLOAT_EQ(0.75f, runCopy.weight);
    EXPECT_DOUBLE_EQ(1.25, runCopy.time);
    // A bool, weight and time per state.
    EXPECT_EQ(18u, target.m_LastReceivedState.size());
    DestroySingleObject(&client);
}
} // namespace
