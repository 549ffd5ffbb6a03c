#pragma once

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportTypes.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

class MonoBehaviour;

namespace Nakri
{
class MethodInfo;
}

// Outside bytes as packets reaching the network manager's dispatch under
// every identifier (plain and behind a time stamp), and as the parameters
// of the four internal calls, for a manager in each role with the sender
// as one of its players; no socket is opened. Whatever the bytes, nothing
// is admitted without a well-formed request, the call buffer stays within
// its bounds and every player of a server keeps its init index in the table.
// With a script, the bytes are also each of its methods' parameter stream.
namespace networkpacketfuzz
{
struct ScriptTarget
{
    MonoBehaviour* behaviour = nullptr;
    std::vector<const Nakri::MethodInfo*> methods;
};

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline void ExerciseManager(int32_t role, const uint8_t* data, size_t size)
{
    NetworkManager* manager = static_cast<NetworkManager*>(
        CreateObjectFromType(&TypeRecords::NetworkManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    manager->SetDebugLevel(2);
    manager->m_PeerType = role;
    transport::SystemAddress sender;
    sender.FromString("10.0.0.1:4000");
    if (role != kNetworkPeerNone)
    {
        PlayerRecord player;
        player.playerIndex = 1;
        player.initIndex = manager->AllocateInitIndex();
        player.address = sender;
        manager->m_Players.push_back(player);
        manager->m_ServerAddress = sender;
    }

    std::vector<uint8_t> bytes(size + 1);
    if (size != 0)
        std::memcpy(bytes.data() + 1, data, size);
    std::vector<uint8_t> stamped(size + 10, 0);
    stamped[0] = transport::ID_TIMESTAMP;
    if (size != 0)
        std::memcpy(stamped.data() + 10, data, size);
    for (int id = 0; id < 256; ++id)
    {
        for (std::vector<uint8_t>* packetBytes : {&bytes, &stamped})
        {
            std::vector<uint8_t>& b = *packetBytes;
            b[packetBytes == &bytes ? 0 : 9] = uint8_t(id);
            transport::Packet packet;
            packet.systemAddress = sender;
            packet.length = uint32_t(b.size());
            packet.bitSize = packet.length * 8;
            packet.data = b.data();
            manager->DispatchPacket(packet);
        }
    }

    transport::RPCParameters parameters;
    parameters.input = size != 0 ? data : nullptr;
    parameters.numberOfBitsOfData = uint32_t(size * 8 > 0xFFFFFFFFu ? 0xFFFFFFFFu : size * 8);
    parameters.sender = sender;
    parameters.remoteTimestamp = 5;
    parameters.functionName = "";
    manager->RPCNetworkInstantiate(parameters);
    manager->RPCReceiveViewIDBatch(parameters);
    manager->RPCRequestViewIDBatch(parameters);
    manager->RPCNetworkDestroy(parameters);

    Check(manager->GetRPCBuffer().size() <= NetworkManager::kMaximumBufferedRPCs);
    // A server's players hold init indexes of its table (a client's record
    // of its server holds 0 without one).
    for (const PlayerRecord& player : manager->GetPlayers())
        Check(manager->GetPeerType() != kNetworkPeerServer ||player.initIndex >= 0 && uint64_t(player.initIndex) < manager->m_UsedInitIndexes.GetBitCount() &&
              manager->m_UsedInitIndexes.Test(uint64_t(player.initIndex)));
    DestroySingleObject(manager);
}

inline void ExerciseNetworkPacket(const uint8_t* data, size_t size, const ScriptTarget* script = nullptr)
{
    for (int32_t role : {kNetworkPeerNone, kNetworkPeerServer, kNetworkPeerClient})
        ExerciseManager(role, data, size);
    if (script == nullptr || script->behaviour == nullptr)
        return;
    NetworkManager* manager = static_cast<NetworkManager*>(
        CreateObjectFromType(&TypeRecords::NetworkManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    for (const Nakri::MethodInfo* method : script->methods)
    {
        transport::BitStream stream(data, size);
        manager->InvokeScriptMethod(*script->behaviour, method, stream, 1, NetworkViewID::Allocated(1), 0.5);
        Check(stream.GetReadOffset() <= size * 8);
    }
    DestroySingleObject(manager);
}
} // namespace networkpacketfuzz
