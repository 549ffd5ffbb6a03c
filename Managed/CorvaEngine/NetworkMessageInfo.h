#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// What a connection attempt's failure reports ("OnFailedToConnect" and
// "OnFailedToConnectToMasterServer").
enum class NetworkConnectionError : int32_t
{
    InternalDirectConnectFailed = -5,
    EmptyConnectTarget = -4,
    IncorrectParameters = -3,
    CreateSocketOrThreadFailure = -2,
    AlreadyConnectedToAnotherServer = -1,
    NoError = 0,
    ConnectionFailed = 15,
    AlreadyConnectedToServer = 16,
    TooManyConnectedPlayers = 18,
    RSAPublicKeyMismatch = 21,
    ConnectionBanned = 22,
    InvalidPassword = 23,
    NATTargetNotConnected = 69,
    NATTargetConnectionLost = 71,
    NATPunchthroughFailed = 73,
};

// How a connection ended ("OnDisconnectedFromServer" and
// "OnDisconnectedFromMasterServer").
enum class NetworkDisconnection : int32_t
{
    LostConnection = 20,
    Disconnected = 19,
};

// What the master server reported ("OnMasterServerEvent").
enum class MasterServerEvent : int32_t
{
    RegistrationFailedGameName = 0,
    RegistrationFailedGameType = 1,
    RegistrationFailedNoServer = 2,
    RegistrationSucceeded = 3,
    HostListReceived = 4,
};

// A player of the session by its index; the server is 0.
struct NetworkPlayer
{
    int32_t index = -1;

    static void Register(Nakri::ImageBuilder& image);
};

// A network view's identifier, laid out as the engine's.
struct NetworkViewID
{
    int32_t a = 0; // level prefix
    int32_t b = 0; // ID
    int32_t c = 0; // type

    static void Register(Nakri::ImageBuilder& image);
};

// What a script method learns about the call that reached it.
struct NetworkMessageInfo
{
    double m_TimeStamp = 0.0;
    NetworkPlayer m_Sender;
    NetworkViewID m_ViewID;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::NetworkConnectionError);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::NetworkDisconnection);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::MasterServerEvent);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::NetworkPlayer);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::NetworkViewID);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::NetworkMessageInfo);
