#pragma once

// The script class of the network manager tests, in "NetworkScripts.dll":
// each of the network messages appends "<message> <argument class>
// <value>" to the call list.

#include "Managed/CorvaEngine/BitStream.h"
#include "Managed/CorvaEngine/NetworkMessageInfo.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>
#include <vector>

namespace MultiplayerTests
{
inline constexpr const char* kNetworkScriptImageName = "NetworkScripts.dll";

std::vector<std::string>& ScriptCalls();

class NetworkListener : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(NetworkListener, CorvaEngine::MonoBehaviour)

public:
    void OnServerInitialized(CorvaEngine::NetworkPlayer player);
    void OnPlayerConnected(CorvaEngine::NetworkPlayer player);
    void OnConnectedToServer();
    void OnPlayerDisconnected(CorvaEngine::NetworkPlayer player);
    void OnDisconnectedFromServer(CorvaEngine::NetworkDisconnection info);
    void OnFailedToConnect(CorvaEngine::NetworkConnectionError error);
    void OnFailedToConnectToMasterServer(CorvaEngine::NetworkConnectionError error);
    void OnDisconnectedFromMasterServer(CorvaEngine::NetworkDisconnection info);
    void OnMasterServerEvent(CorvaEngine::MasterServerEvent event);
};

// Remote calls of every parameter kind; each records its arguments.
class RPCReceiver : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(RPCReceiver, CorvaEngine::MonoBehaviour)

public:
    void Scalars(bool flag, int32_t number, float ratio, System::String* text);
    void Values(CorvaEngine::NetworkPlayer player, CorvaEngine::NetworkViewID viewID, CorvaEngine::Vector3 position,
                CorvaEngine::Quaternion rotation, CorvaEngine::NetworkMessageInfo info);
    void Arrays(Nakri::Array<bool>* flags, Nakri::Array<uint8_t>* bytes, Nakri::Array<int32_t>* numbers,
                Nakri::Array<float>* ratios, Nakri::Array<CorvaEngine::NetworkPlayer>* players,
                Nakri::Array<CorvaEngine::NetworkViewID>* viewIDs, Nakri::Array<CorvaEngine::Vector3>* positions,
                Nakri::Array<CorvaEngine::Quaternion>* rotations);
    void SixNumbers(int32_t a, float b, int32_t c, float d, bool e, int32_t f);
    void TakesDouble(double value);
    void TakesStrings(Nakri::Array<System::String*>* texts);
    void Raises(int32_t value);
    System::Collections::IEnumerator* Routine(int32_t value);
    void OnNetworkInstantiate(CorvaEngine::NetworkMessageInfo info);
};

// Packs its three fields through the stream it is given and records each
// call; the last stream stays in kept, past its call.
class StateScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(StateScript, CorvaEngine::MonoBehaviour)

public:
    void OnSerializeNetworkView(CorvaEngine::BitStream* stream, CorvaEngine::NetworkMessageInfo info);

    int32_t count = 0;
    float ratio = 0.0f;
    CorvaEngine::Vector3 position;
    CorvaEngine::BitStream* kept = nullptr;
};

void RegisterNetworkScriptImage(Nakri::ImageBuilder& image);
} // namespace MultiplayerTests
