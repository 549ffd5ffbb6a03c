#pragma once

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/NatPunchthroughClient.h"
#include "Platform/Transport/TransportPeer.h"
#include "Platform/Transport/TransportTypes.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Hashing/GUID.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Network/Multiplayer/BufferedRPC.h"
#include "Runtime/Network/Multiplayer/NetworkViewID.h"
#include "Runtime/Network/Multiplayer/NetworkViewIDAllocator.h"
#include "Runtime/Network/Multiplayer/PlayerRecord.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class ConnectionTester;
class PingSockets;
class PingTime;
class GameObject;
class MessageId;
class MonoBehaviour;
class NetworkView;

namespace Nakri
{
class MethodInfo;
}

// The multiplayer layer's own message identifiers.
enum NetworkMessageID : uint8_t
{
    kNetworkStateUpdate = 127,
    kNetworkInitialState = 128,
    kNetworkClientInit = 129,
    kNetworkRemoveRPCs = 130,
    kNetworkRequestInit = 131,
    kNetworkProxyRequestInit = 132,
    kNetworkProxyStateHeader = 133,
    kNetworkRelayHeader = 134,
    kNetworkProxyRelayedMessage = 135,
    kNetworkProxyServerAnswer = 136,
};

enum NetworkPeerType : int32_t
{
    kNetworkPeerNone = 0,
    kNetworkPeerServer = 1,
    kNetworkPeerClient = 2,
};

// The centre of the multiplayer layer (manager slot 13): one transport peer,
// this program's role, the player table, the network views, the view-ID
// allocator and the buffer of calls replayed to late joiners. Once a frame
// it drains the peer and dispatches each packet by its identifier, and
// sends state at the send rate. Main thread only.
class NetworkManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr uint32_t kBatchSize = 50;
    static constexpr int32_t kDefaultMinimumViewIDs = 100;
    static constexpr uint16_t kDefaultFacilitatorPort = 50005;
    static constexpr uint16_t kDefaultConnectionTesterPort = 10737;
    static constexpr uint16_t kDefaultProxyPort = 10746;
    static constexpr int32_t kNetworkProtocolVersion = 1;
    // Bounds of the server's call buffer: every client adds to it.
    static constexpr size_t kMaximumBufferedRPCs = 10000;
    static constexpr size_t kMaximumBufferedRPCBytes = 16u * 1024u * 1024u;

    NetworkManager(MemLabel label, ObjectCreationMode mode);
    ~NetworkManager() override;

    bool GetConstantClassFlag() const override { return true; }
    void Reset() override;
    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void NetworkUpdate() override;
    void ApplicationWillQuit() override;

    // The per-frame update.
    void Update();
    // One packet, by its identifier (what the update does with each packet
    // it receives).
    void DispatchPacket(transport::Packet& packet);

    // Starts the peer as a server: not part of the scripting API, for hosts
    // that start one natively.
    bool InitializeServer(int32_t connections, const char* address, uint16_t port);
    // 0, -2 (the proxy) or -3 (the server).
    int32_t ConnectToServer(const char* host, uint16_t port, const char* password);
    void Disconnect(int32_t timeoutMs, bool resetPeer);

    // A client's initialisation request (131), the stream after the
    // identifier; a request the proxy relays comes with the client's real
    // address.
    void HandleRequestInit(transport::Packet& packet, transport::BitStream& stream, bool relayed,
                           const transport::SystemAddress& realAddress);

    // Player table lookups by address.
    int32_t GetPlayerIndex(const transport::SystemAddress& address) const;
    PlayerRecord* FindPlayer(const transport::SystemAddress& address);
    PlayerRecord* FindPlayerByIndex(int32_t playerIndex);
    // Whether the player takes calls and state of the group.
    bool PlayerTakesGroup(const transport::SystemAddress& address, uint32_t group);
    int32_t AllocateInitIndex();
    void RemovePlayer(const transport::SystemAddress& address);

    // Views: lookup by view ID (the synchronising ones first).
    void AddView(NetworkView& view);
    NetworkView* ViewIDToView(const NetworkViewID& viewID);
    void SetViewID(NetworkView& view, const NetworkViewID& viewID);

    // Calls.
    void SendToPlayers(const char* name, const transport::BitStream& stream, transport::PacketPriority priority,
                       const transport::SystemAddress& excluded, const transport::TransportTime* timeStamp,
                       uint32_t group);
    void RelayRPC(const char* name, int32_t mode, const NetworkViewID& viewID, uint32_t group,
                  const transport::TransportTime* timeStamp, const transport::SystemAddress& sender,
                  const transport::BitStream& stream);
    // False when the buffer is full.
    bool AddToBuffer(const char* name, int32_t sender, const NetworkViewID& viewID, uint32_t group,
                     const transport::BitStream& stream);
    void SendBufferedRPCs(const PlayerRecord& player);
    void RemoveRPCs(int32_t player, const NetworkViewID& viewID, uint32_t groupMask);
    // Calls the script method with its arguments read from the stream, one
    // per declared parameter; a NetworkMessageInfo parameter takes the
    // call's time stamp (seconds), sender and view ID. False when the
    // parameters do not match the stream or the method raised.
    bool InvokeScriptMethod(MonoBehaviour& behaviour, const Nakri::MethodInfo* method, transport::BitStream& stream,
                            int32_t sender, const NetworkViewID& viewID, double timeStamp);

    // Log levels: errors unless the debug level is negative, informational
    // from level 1, full detail from level 2.
    void LogError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogInfo(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogDetail(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // Where the real time comes from (seconds since start-up); a clock of
    // the caller's replaces it, null restores it.
    typedef double (*RealtimeFunction)();
    void SetRealtimeFunction(RealtimeFunction function);
    double GetRealtime() const { return m_Realtime(); }
    // Pinging NAT targets on the local network, given up after 5 seconds.
    void SetConnectingInternally(bool connecting);
    bool IsConnectingInternally() const { return m_ConnectingInternally; }

    // A test of this program's connectivity against the connection tester
    // (testState 1: its NAT type; any other positive value: the peer's port).
    void StartConnectionTest(int32_t testState);
    ConnectionTester* GetConnectionTester() { return m_ConnectionTester.get(); }

    // Pings run one at a time on the ping thread, in the order queued; the
    // queue holds a reference of each until its ping starts.
    void QueuePing(PingTime& ping);
    size_t GetQueuedPingCount() const { return m_PingQueue.size(); }
    bool IsPingRunning() const { return m_PingThread.IsRunning(); }
    // Waits for the running ping, if any.
    void WaitForPing() { m_PingThread.WaitForExit(false); }
    // The sockets the pings use; null restores the platform's.
    void SetPingSockets(PingSockets* sockets);
    int32_t GetConnectionTestStatus() const { return m_ConnectionTestStatus; }

    transport::TransportPeer& GetPeer() { return *m_Peer; }
    int32_t GetPeerType() const { return m_PeerType; }
    int32_t GetPlayerID() const { return m_PlayerID; }
    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate);
    const dynamic_array<PlayerRecord>& GetPlayers() const { return m_Players; }
    const dynamic_array<BufferedRPC*>& GetRPCBuffer() const { return m_RPCBuffer; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_ViewIDAllocator; }

    // Native settings of the auxiliary services, empty or off by default.
    void SetUseProxy(bool use) { m_UseProxy = use; }
    void SetProxyHost(const char* host) { m_ProxyHost = host != nullptr ? host : ""; }
    void SetProxyAddress(const transport::SystemAddress& address) { m_ProxyAddress = address; }
    void SetProxyPassword(const char* password) { m_ProxyPassword = password != nullptr ? password : ""; }
    void SetFacilitatorHost(const char* host) { m_FacilitatorHost = host != nullptr ? host : ""; }
    void SetConnectionTesterHost(const char* host) { m_ConnectionTesterHost = host != nullptr ? host : ""; }
    void SetFacilitatorAddress(const transport::SystemAddress& address) { m_FacilitatorAddress = address; }
    void SetConnectionTesterAddress(const transport::SystemAddress& address) { m_ConnectionTesterAddress = address; }
    // NAT punch-through for the next connection: the punch-through client is
    // attached once the facilitator accepts.
    void SetUseNat(bool use) { m_UseNat = use; }
    void SetNATTarget(const transport::TransportGUID& guid) { m_NATTargetGUID = guid; }

    const std::map<GUID, PPtr<GameObject>>& GetAssetToPrefab() const { return m_AssetToPrefab; }
    std::map<GUID, PPtr<GameObject>>& GetAssetToPrefab() { return m_AssetToPrefab; }
    const std::map<int32_t, GUID>& GetPrefabToAsset() const { return m_PrefabToAsset; }
    void RebuildPrefabToAsset();

    // The four internal calls' handlers, registered with the peer at
    // construction.
    void RPCNetworkInstantiate(const transport::RPCParameters& parameters);
    void RPCReceiveViewIDBatch(const transport::RPCParameters& parameters);
    void RPCRequestViewIDBatch(const transport::RPCParameters& parameters);
    void RPCNetworkDestroy(const transport::RPCParameters& parameters);

    bool m_ProcessIncoming;
    float m_Sendrate;
    double m_LastSendTime;
    int32_t m_PeerType;
    int32_t m_PlayerID;
    int32_t m_HighestPlayerID;
    int32_t m_MinimumViewIDs;
    std::unique_ptr<transport::TransportPeer> m_Peer;
    transport::Packet* m_Packet;
    transport::BitStream m_BitStream;
    transport::SystemAddress m_ServerAddress;
    core::string m_ServerPassword;
    transport::TransportGUID m_NATTargetGUID;
    dynamic_array<BufferedRPC*> m_RPCBuffer;
    size_t m_RPCBufferBytes;
    List<NetworkView> m_Sources;
    List<NetworkView> m_NonSyncSources;
    List<NetworkView> m_AllViews;
    dynamic_array<PlayerRecord> m_Players;
    int32_t m_DebugLevel;
    NetworkViewIDAllocator m_ViewIDAllocator;
    uint32_t m_SendGroups;
    bool m_UseNat;
    transport::NatPunchthroughClient m_NatPunchthrough;
    bool m_NatPunchthroughAttached;
    transport::SystemAddress m_FacilitatorAddress;
    bool m_ConnectingInternally;
    double m_ConnectingInternallyStart;
    transport::SystemAddress m_OldMasterServerAddress;
    transport::SystemAddress m_OldFacilitatorAddress;
    DynamicBitset m_UsedInitIndexes;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int32_t m_ConnectionTestStatus;
    transport::SystemAddress m_ConnectionTesterAddress;
    int32_t m_MaxConnections;
    Thread m_PingThread;
    std::deque<PingTime*> m_PingQueue;
    PingSockets* m_PingSockets;
    transport::SystemAddress m_ProxyAddress;
    bool m_UseProxy;
    core::string m_ProxyPassword;
    uint16_t m_RelayPort;
    core::string m_ProxyHost;
    core::string m_FacilitatorHost;
    core::string m_ConnectionTesterHost;
    std::map<GUID, PPtr<GameObject>> m_AssetToPrefab;
    std::map<int32_t, GUID> m_PrefabToAsset;

private:
    void RegisterInternalRPCs();
    void SendStatePasses();
    void SendMessageToEveryone(const MessageId& message, int32_t value);
    void SendMessageToEveryone(const MessageId& message);
    void FailToConnect(int32_t error);
    void HandleConnectionAccepted(transport::Packet& packet);
    void HandleClientInit(transport::Packet& packet);
    void HandleDisconnectNotice(transport::Packet& packet, uint8_t id);
    void HandleNewIncomingConnection(transport::Packet& packet);
    void HandleRemoveRPCsMessage(transport::Packet& packet);
    void HandleNatResult(transport::Packet& packet, uint8_t id);
    void HandlePong(transport::Packet& packet);
    void HandleProxyServerAnswer(transport::Packet& packet);
    void HandleRelayedMessage(transport::Packet& packet);
    void AttachNatPunchthrough();
    void DetachNatPunchthrough();
    void StartQueuedPing();
    void ReleaseQueuedPings();
    bool ResolveProxyAddress();
    void ReportUnhandled(uint8_t id, const transport::SystemAddress& sender) const;

    RealtimeFunction m_Realtime;
    bool m_WarnedSendRate;
};

// The manager of slot 13, or null.
NetworkManager* GetNetworkManagerPtr();
