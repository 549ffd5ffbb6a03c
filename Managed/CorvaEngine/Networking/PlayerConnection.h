#pragma once

// The managed end of the player connection: a hidden singleton that keeps
// the IDs of connected peers and hands each incoming message, by its type
// GUID, to the subscribed handlers. The native side calls its three static
// entry points by name.

#include "Managed/CorvaEngine/CorvaEvent.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine::Networking::PlayerConnection
{
class PlayerMessage : public System::Object
{
    NAKRI_CLASS(PlayerMessage, System::Object)

public:
    int32_t peerId = 0;
    Nakri::Array<uint8_t>* data = nullptr;
};

using PlayerMessageEvent = Events::CorvaEvent<PlayerMessage*>;
using ConnectionEvent = Events::CorvaEvent<int32_t>;

class MessageSubscription : public System::Object
{
    NAKRI_CLASS(MessageSubscription, System::Object)

public:
    static MessageSubscription* New(System::String* typeIdText);
    // Parsed again on every call; malformed text raises FormatException.
    System::Guid get_TypeGuid() const { return System::Guid::Parse(typeIdText); }

    System::String* typeIdText = nullptr;
    int32_t listenerCount = 0;
    PlayerMessageEvent* received = nullptr;
};

class PlayerConnectionEvents : public System::Object
{
    NAKRI_CLASS(PlayerConnectionEvents, System::Object)

public:
    using Subscriptions = System::Collections::Generic::List<System::Object*>;

    static PlayerConnectionEvents* New();
    void Construct();
    // The subscriptions of that type, in list order, each get one message;
    // with none an error naming the ID is logged.
    void DispatchMessage(System::Guid messageId, Nakri::Array<uint8_t>* data, int32_t playerId);

    Subscriptions* subscriptions = nullptr;
    ConnectionEvent* peerConnected = nullptr;
    ConnectionEvent* peerDisconnected = nullptr;
};

class PlayerConnection : public ScriptableObject
{
    NAKRI_CLASS(PlayerConnection, ScriptableObject)

public:
    static constexpr const char* kNoSubscriberText = "No actions found for messageId: ";

    void Construct();

    static PlayerConnection* get_instance();
    static void MessageCallbackInternal(System::IntPtr data, uint64_t size, uint64_t playerId,
                                        System::String* messageId);
    static void ConnectedCallbackInternal(int32_t playerId);
    static void DisconnectedCallback(int32_t playerId);

    static void Register(Nakri::ImageBuilder& image);

    PlayerConnectionEvents* m_PlayerEditorConnectionEvents = nullptr;
    System::Collections::Generic::List<int32_t>* m_connectedPlayers = nullptr;

private:
    static PlayerConnection* CreateInstance();
};
} // namespace CorvaEngine::Networking::PlayerConnection
