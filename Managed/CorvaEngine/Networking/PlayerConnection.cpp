#include "Managed/CorvaEngine/Networking/PlayerConnection.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>
#include <limits>

namespace CorvaEngine::Networking::PlayerConnection
{
namespace
{
constexpr const char* kNamespace = "CorvaEngine.Networking.PlayerConnection";

// The single instance; a static, so the collector sees it.
PlayerConnection* s_Instance = nullptr;
} // namespace

constinit Nakri::ClassInfo PlayerMessage::s_Class{Nakri::DescribeClass<PlayerMessage>(kNamespace, "PlayerMessage")};
constinit Nakri::ClassInfo MessageSubscription::s_Class{
    Nakri::DescribeClass<MessageSubscription>(kNamespace, "MessageSubscription")};
constinit Nakri::ClassInfo PlayerConnectionEvents::s_Class{
    Nakri::DescribeClass<PlayerConnectionEvents>(kNamespace, "PlayerConnectionEvents")};
constinit Nakri::ClassInfo PlayerConnection::s_Class{
    Nakri::DescribeClass<PlayerConnection>(kNamespace, "PlayerConnection")};

namespace
{
template <class Event> Event* NewEvent()
{
    Event* event = static_cast<Event*>(Event::StaticClass()->New());
    event->Construct();
    return event;
}
} // namespace

MessageSubscription* MessageSubscription::New(System::String* typeIdText)
{
    auto* subscription = static_cast<MessageSubscription*>(s_Class.New());
    subscription->typeIdText = typeIdText;
    subscription->received = NewEvent<PlayerMessageEvent>();
    return subscription;
}

PlayerConnectionEvents* PlayerConnectionEvents::New()
{
    auto* events = static_cast<PlayerConnectionEvents*>(s_Class.New());
    events->Construct();
    return events;
}

void PlayerConnectionEvents::Construct()
{
    subscriptions = Subscriptions::New();
    peerConnected = NewEvent<ConnectionEvent>();
    peerDisconnected = NewEvent<ConnectionEvent>();
}

void PlayerConnectionEvents::DispatchMessage(System::Guid messageId, Nakri::Array<uint8_t>* data, int32_t playerId)
{
    // The matching subscriptions, found as the walk goes (each one's text is
    // parsed again); a handler's exception goes to the native caller.
    PlayerMessage* message = nullptr;
    for (int32_t i = 0; i < subscriptions->Count(); ++i)
    {
        auto* subscription = static_cast<MessageSubscription*>((*subscriptions)[i]);
        if (!(subscription->get_TypeGuid() == messageId))
            continue;
        if (message == nullptr)
        {
            message = static_cast<PlayerMessage*>(PlayerMessage::StaticClass()->New());
            message->peerId = playerId;
            message->data = data;
        }
        subscription->received->Invoke(message);
    }
    if (message == nullptr)
        Debug::LogError(Nakri::StringMembers::Concat(System::String::New(PlayerConnection::kNoSubscriberText),
                                                     messageId.ToString()));
}

void PlayerConnection::Construct()
{
    m_PlayerEditorConnectionEvents = PlayerConnectionEvents::New();
    m_connectedPlayers = System::Collections::Generic::List<int32_t>::New();
    ScriptableObject::Construct();
}

PlayerConnection* PlayerConnection::CreateInstance()
{
    s_Instance = ScriptableObject::CreateInstance<PlayerConnection>();
    if (s_Instance != nullptr)
        s_Instance->set_hideFlags(HideFlags::HideAndDontSave);
    return s_Instance;
}

PlayerConnection* PlayerConnection::get_instance()
{
    if (Object::op_Inequality(s_Instance, nullptr))
        return s_Instance;
    return CreateInstance();
}

void PlayerConnection::MessageCallbackInternal(System::IntPtr data, uint64_t size, uint64_t playerId,
                                               System::String* messageId)
{
    Nakri::Array<uint8_t>* bytes = nullptr;
    if (size > 0)
    {
        // Past the largest array the runtime makes, before anything is
        // allocated or copied.
        if (size > uint64_t(std::numeric_limits<int32_t>::max()))
            Nakri::RaiseOverflowException();
        bytes = Nakri::Array<uint8_t>::New(int32_t(size));
        if (bytes == nullptr)
            Nakri::Raise(nullptr);
        std::memcpy(bytes->GetData(), data.value, size_t(size));
    }
    const System::Guid id = System::Guid::Parse(messageId);
    get_instance()->m_PlayerEditorConnectionEvents->DispatchMessage(id, bytes, int32_t(playerId));
}

void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    connection->m_connectedPlayers->Add(playerId);
    connection->m_PlayerEditorConnectionEvents->peerConnected->Invoke(playerId);
}

void PlayerConnection::DisconnectedCallback(int32_t playerId)
{
    get_instance()->m_PlayerEditorConnectionEvents->peerDisconnected->Invoke(playerId);
}

void PlayerConnection::Register(Nakri::ImageBuilder& image)
{
    Events::RegisterCorvaEvent<PlayerMessage*>(image);
    image.Class<PlayerMessage>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("peerId", &PlayerMessage::peerId, Nakri::kFieldPublic)
        .Field("data", &PlayerMessage::data, Nakri::kFieldPublic);
    image.Class<MessageSubscription>()
        .TypeAttributes(Nakri::kTypeSerializable)
        .Field("m_MessageTypeId", &MessageSubscription::typeIdText, Nakri::kFieldPrivate)
        .Field("subscriberCount", &MessageSubscription::listenerCount, Nakri::kFieldPublic)
        .Field("messageCallback", &MessageSubscription::received, Nakri::kFieldPublic)
        .Method<&MessageSubscription::get_TypeGuid>("get_MessageTypeId");
    image.Class<PlayerConnectionEvents>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("messageTypeSubscribers", &PlayerConnectionEvents::subscriptions, Nakri::kFieldPublic)
        .Field("connectionEvent", &PlayerConnectionEvents::peerConnected, Nakri::kFieldPublic)
        .Field("disconnectionEvent", &PlayerConnectionEvents::peerDisconnected, Nakri::kFieldPublic)
        .Constructor<&PlayerConnectionEvents::Construct>()
        .Method<&PlayerConnectionEvents::DispatchMessage>("InvokeMessageIdSubscribers");
    image.Class<PlayerConnection>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_PlayerEditorConnectionEvents", &PlayerConnection::m_PlayerEditorConnectionEvents,
               Nakri::kFieldPrivate)
        .Field("m_connectedPlayers", &PlayerConnection::m_connectedPlayers, Nakri::kFieldPrivate)
        .Constructor<&PlayerConnection::Construct>()
        .Method<&PlayerConnection::get_instance>("get_instance")
        .Method<&PlayerConnection::MessageCallbackInternal>("MessageCallbackInternal")
        .Method<&PlayerConnection::ConnectedCallbackInternal>("ConnectedCallbackInternal")
        .Method<&PlayerConnection::DisconnectedCallback>("DisconnectedCallback");
}
} // namespace CorvaEngine::Networking::PlayerConnection
