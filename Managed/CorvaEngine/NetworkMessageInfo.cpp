#include "Managed/CorvaEngine/NetworkMessageInfo.h"

#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::NetworkConnectionError>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::NetworkConnectionError>("CorvaEngine", "NetworkConnectionError")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::NetworkDisconnection>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::NetworkDisconnection>("CorvaEngine", "NetworkDisconnection")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::MasterServerEvent>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::MasterServerEvent>("CorvaEngine", "MasterServerEvent")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::NetworkPlayer>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::NetworkPlayer>("CorvaEngine", "NetworkPlayer", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::NetworkViewID>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::NetworkViewID>("CorvaEngine", "NetworkViewID", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::NetworkMessageInfo>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::NetworkMessageInfo>("CorvaEngine", "NetworkMessageInfo",
                                                              Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
void NetworkPlayer::Register(Nakri::ImageBuilder& image)
{
    image.Class<NetworkPlayer>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("index", &NetworkPlayer::index, Nakri::kFieldPrivate);
}

void NetworkViewID::Register(Nakri::ImageBuilder& image)
{
    image.Class<NetworkViewID>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("a", &NetworkViewID::a, Nakri::kFieldPrivate)
        .Field("b", &NetworkViewID::b, Nakri::kFieldPrivate)
        .Field("c", &NetworkViewID::c, Nakri::kFieldPrivate);
}

// With the enums of the messages' arguments.
void NetworkMessageInfo::Register(Nakri::ImageBuilder& image)
{
    using E = NetworkConnectionError;
    image.Class<NetworkConnectionError>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("InternalDirectConnectFailed", &ValueRules::kEnumConstant<E::InternalDirectConnectFailed>)
        .StaticField("EmptyConnectTarget", &ValueRules::kEnumConstant<E::EmptyConnectTarget>)
        .StaticField("IncorrectParameters", &ValueRules::kEnumConstant<E::IncorrectParameters>)
        .StaticField("CreateSocketOrThreadFailure", &ValueRules::kEnumConstant<E::CreateSocketOrThreadFailure>)
        .StaticField("AlreadyConnectedToAnotherServer", &ValueRules::kEnumConstant<E::AlreadyConnectedToAnotherServer>)
        .StaticField("NoError", &ValueRules::kEnumConstant<E::NoError>)
        .StaticField("ConnectionFailed", &ValueRules::kEnumConstant<E::ConnectionFailed>)
        .StaticField("AlreadyConnectedToServer", &ValueRules::kEnumConstant<E::AlreadyConnectedToServer>)
        .StaticField("TooManyConnectedPlayers", &ValueRules::kEnumConstant<E::TooManyConnectedPlayers>)
        .StaticField("RSAPublicKeyMismatch", &ValueRules::kEnumConstant<E::RSAPublicKeyMismatch>)
        .StaticField("ConnectionBanned", &ValueRules::kEnumConstant<E::ConnectionBanned>)
        .StaticField("InvalidPassword", &ValueRules::kEnumConstant<E::InvalidPassword>)
        .StaticField("NATTargetNotConnected", &ValueRules::kEnumConstant<E::NATTargetNotConnected>)
        .StaticField("NATTargetConnectionLost", &ValueRules::kEnumConstant<E::NATTargetConnectionLost>)
        .StaticField("NATPunchthroughFailed", &ValueRules::kEnumConstant<E::NATPunchthroughFailed>);
    image.Class<NetworkDisconnection>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("LostConnection", &ValueRules::kEnumConstant<NetworkDisconnection::LostConnection>)
        .StaticField("Disconnected", &ValueRules::kEnumConstant<NetworkDisconnection::Disconnected>);
    image.Class<MasterServerEvent>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("RegistrationFailedGameName",
                     &ValueRules::kEnumConstant<MasterServerEvent::RegistrationFailedGameName>)
        .StaticField("RegistrationFailedGameType",
                     &ValueRules::kEnumConstant<MasterServerEvent::RegistrationFailedGameType>)
        .StaticField("RegistrationFailedNoServer",
                     &ValueRules::kEnumConstant<MasterServerEvent::RegistrationFailedNoServer>)
        .StaticField("RegistrationSucceeded", &ValueRules::kEnumConstant<MasterServerEvent::RegistrationSucceeded>)
        .StaticField("HostListReceived", &ValueRules::kEnumConstant<MasterServerEvent::HostListReceived>);
    image.Class<NetworkMessageInfo>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_TimeStamp", &NetworkMessageInfo::m_TimeStamp, Nakri::kFieldPrivate)
        .Field("m_Sender", &NetworkMessageInfo::m_Sender, Nakri::kFieldPrivate)
        .Field("m_ViewID", &NetworkMessageInfo::m_ViewID, Nakri::kFieldPrivate);
}
} // namespace CorvaEngine
