#pragma once

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportTypes.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Network/Multiplayer/ConnectionTester.h"
#include "Runtime/Network/Multiplayer/MasterServerInterface.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkStateSync.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Outside bytes as the multiplayer layer's messages: state messages (127
// and 128, with and without delta compression) for views observing a
// transform, an animation, a script without one and an object of no
// synchronised class; the master server's 78, 200, 201 and 202; the proxy's
// 135 and 136; and the NAT-type result (108) of a connection test. Whatever
// the bytes, a state is kept only as the packer read it in full and every
// host's addresses fit their 16-byte entries.
namespace multiplayermessagefuzz
{
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline transport::Packet MessagePacket(std::vector<uint8_t>& bytes, const transport::SystemAddress& sender)
{
    transport::Packet packet;
    packet.systemAddress = sender;
    packet.length = uint32_t(bytes.size());
    packet.bitSize = packet.length * 8;
    packet.data = bytes.empty() ? nullptr : bytes.data();
    return packet;
}

inline std::vector<uint8_t> WithHeader(std::initializer_list<uint8_t> header, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(header);
    bytes.insert(bytes.end(), data, data + size);
    return bytes;
}

inline void ExerciseState(const uint8_t* data, size_t size)
{
    NetworkManager* manager = static_cast<NetworkManager*>(
        CreateObjectFromType(&TypeRecords::NetworkManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    manager->SetDebugLevel(2);
    manager->m_PeerType = kNetworkPeerClient;
    transport::SystemAddress server;
    server.FromString("10.0.0.1:4000");
    manager->m_ServerAddress = server;
    PlayerRecord record;
    record.playerIndex = 0;
    record.initIndex = 0;
    record.address = server;
    manager->m_Players.push_back(record);

    const TypeRecord* observedTypes[] = {&TypeRecords::Transform, &TypeRecords::Animation,
                                         &TypeRecords::MonoBehaviour, &TypeRecords::NetworkView};
    std::vector<GameObject*> objects;
    uint32_t id = 1;
    for (const TypeRecord* type : observedTypes)
        for (int32_t mode : {1, 0})
        {
            GameObject* gameObject = CreateGameObject("Observed", "Transform", nullptr);
            objects.push_back(gameObject);
            NetworkView* view = static_cast<NetworkView*>(AddComponent(*gameObject, &TypeRecords::NetworkView));
            Object* observed = type == &TypeRecords::Transform      ? gameObject->GetTransformPtr()
                               : type == &TypeRecords::NetworkView ? static_cast<Object*>(view)
                                                                   : AddComponent(*gameObject, type);
            if (view == nullptr || observed == nullptr)
                continue;
            view->SetObserved(observed);
            view->RemoveFromManager();
            manager->AddView(*view);
            view->m_StateSynchronization = mode;
            const NetworkViewID viewID = NetworkViewID::Allocated(id++);
            view->SetViewIDValue(viewID);
            transport::BitStream header;
            viewID.Write(header);
            for (uint8_t message : {uint8_t(kNetworkInitialState), uint8_t(kNetworkStateUpdate),
                                    uint8_t(kNetworkStateUpdate)})
            {
                const dynamic_array<uint8_t> before(view->m_LastReceivedState);
                std::vector<uint8_t> bytes = {transport::ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, message};
                bytes.insert(bytes.end(), header.GetData(), header.GetData() + header.GetNumberOfBytesUsed());
                bytes.insert(bytes.end(), data, data + size);
                transport::Packet packet = MessagePacket(bytes, server);
                manager->DispatchPacket(packet);
                // A state is kept whole or not at all: a transform's ten
                // floats, nothing for the others (no animation states, no
                // script) and never without delta compression.
                const size_t kept = view->m_LastReceivedState.size();
                const size_t whole = type == &TypeRecords::Transform && mode == 1 ? 40 : 0;
                Check(kept == whole || kept == 0 || kept == before.size());
            }
        }
    for (GameObject* gameObject : objects)
        DestroyGameObjectHierarchy(*gameObject);
    DestroySingleObject(manager);
}

inline void ExerciseMasterServer(const uint8_t* data, size_t size)
{
    MasterServerInterface* master = static_cast<MasterServerInterface*>(
        CreateObjectFromType(&TypeRecords::MasterServerInterface, 0, kMemBaseObject, kCreateObjectDefault));
    transport::SystemAddress from;
    from.FromString("10.0.0.2:23466");
    master->SetMasterServerAddress(from);
    for (uint8_t id : {uint8_t(transport::ID_DATABASE_QUERY_REPLY), uint8_t(kMasterServerRegistrationID),
                       uint8_t(kMasterServerRedirect), uint8_t(kMasterServerNotice)})
    {
        std::vector<uint8_t> bytes = WithHeader({id}, data, size);
        transport::Packet packet = MessagePacket(bytes, from);
        master->HandlePacket(packet);
    }
    for (const HostData& host : master->GetHostList())
        for (const core::string& ip : host.ip)
            Check(!ip.empty() && ip.size() <= MasterServerInterface::kInterfaceAddressTextSize);
    DestroySingleObject(master);
}

inline void ExerciseProxyAndTester(const uint8_t* data, size_t size)
{
    NetworkManager* manager = static_cast<NetworkManager*>(
        CreateObjectFromType(&TypeRecords::NetworkManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    manager->SetDebugLevel(2);
    manager->m_PeerType = kNetworkPeerServer;
    transport::SystemAddress proxy;
    proxy.FromString("10.0.0.3:10746");
    for (uint8_t id : {uint8_t(kNetworkProxyRelayedMessage), uint8_t(kNetworkProxyServerAnswer)})
    {
        std::vector<uint8_t> bytes = WithHeader({id}, data, size);
        transport::Packet packet = MessagePacket(bytes, proxy);
        manager->DispatchPacket(packet);
    }
    // A tester that reached nobody, stepping a NAT-type result.
    ConnectionTester tester(*manager, transport::UNASSIGNED_SYSTEM_ADDRESS, 1);
    std::vector<uint8_t> bytes = WithHeader({transport::ID_NAT_TYPE_DETECTION_RESULT}, data, size);
    transport::Packet packet = MessagePacket(bytes, proxy);
    tester.HandlePacket(packet);
    const int32_t status = tester.GetStatus();
    Check(status == -2 || status == 2 || status == 5 || status == 6 || status == 7 || status == 8);
    DestroySingleObject(manager);
}

inline void ExerciseMultiplayerMessage(const uint8_t* data, size_t size)
{
    ExerciseState(data, size);
    ExerciseMasterServer(data, size);
    ExerciseProxyAndTester(data, size);
}
} // namespace multiplayermessagefuzz
