#pragma once

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportTypes.h"
#include "Runtime/Services/Threads/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace transport
{
class TransportPlugin;
class TransportPeer;

// What a remote procedure call's handler gets.
struct RPCParameters
{
    const uint8_t* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    // The sender's time stamp, 0 when the call had none.
    TransportTime remoteTimestamp = 0;
    const char* functionName = nullptr;
    TransportPeer* recipient = nullptr;
};

typedef std::function<void(const RPCParameters&)> RPCHandler;

// One ENet host per started peer, serviced by a network thread of the
// peer's own: every ENet call happens there. The caller's thread reaches it
// through two queues (commands and sends in, packets and notices out) and
// reads the connection table the network thread keeps up to date before it
// queues the notice that changed it. Connections carry a handshake of ours
// after ENet's own connect: each side's random GUID, and a challenge the
// connecting side answers with an HMAC keyed by the password, so that the
// password itself never crosses the wire. There is no encryption of the
// traffic: DisableSecurity only records the wish.
class TransportPeer
{
public:
    TransportPeer();
    ~TransportPeer();
    TransportPeer(const TransportPeer&) = delete;
    TransportPeer& operator=(const TransportPeer&) = delete;

    // maxConnections incoming and outgoing connections; serviceWaitMs is how
    // long the network thread waits in ENet's service per turn. hostAddress
    // null or empty binds every interface; port 0 takes any free port.
    bool Startup(uint16_t maxConnections, uint32_t serviceWaitMs, uint16_t port, const char* hostAddress = nullptr,
                 int32_t threadPriority = kNormalPriority);
    // Disconnects every connection gracefully within waitMs, then the host
    // goes. Packets not yet received are dropped.
    void Shutdown(uint32_t waitMs, uint8_t orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    bool IsActive() const { return m_Active.load(std::memory_order_acquire); }

    // Begins an attempt: the outcome comes later as a notice (14, or 15 after
    // attempts × interval without an answer, 16, 18, 22, 23). False for an
    // inactive peer, a host that does not resolve or a full table.
    bool Connect(const char* host, uint16_t remotePort, const char* passwordData, int passwordLength,
                 uint32_t connectionAttempts = 12, uint32_t attemptIntervalMs = 500);
    // The other side gets 19.
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, uint8_t orderingChannel = 0,
                         PacketPriority priority = LOW_PRIORITY);
    bool IsConnected(const SystemAddress& address) const;
    uint16_t NumberOfConnections() const;
    uint16_t GetMaximumNumberOfPeers() const { return m_MaximumConnections; }
    // The bound address (port 0 while inactive).
    SystemAddress GetInternalID() const;
    TransportGUID GetGuid() const { return m_Guid; }
    // The GUID of a connected system; unassigned when there is none.
    TransportGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
    SystemAddress GetSystemAddressFromGuid(const TransportGUID& guid) const;

    void SetOccasionalPing(bool doPing) { m_OccasionalPing.store(doPing); }
    bool GetOccasionalPing() const { return m_OccasionalPing.load(); }
    // There is no encryption; this is a flag only.
    void DisableSecurity() { m_SecurityDisabled.store(true); }
    bool IsSecurityDisabled() const { return m_SecurityDisabled.load(); }
    void SetIncomingPassword(const char* passwordData, int passwordLength);
    std::string GetIncomingPassword() const;
    // ENet's peer time-out for connections made from now on, in ms; 0 keeps
    // ENet's own.
    void SetTimeoutTime(uint32_t timeoutMs) { m_TimeoutMs.store(timeoutMs); }
    // Incoming connections from these dotted IPv4 addresses are refused with
    // 22.
    void AddToBanList(const char* ip);
    void RemoveFromBanList(const char* ip);
    bool IsBanned(const char* ip) const;

    // The next packet for the caller, or null. Receive runs remote procedure
    // calls itself; ReceiveIgnoreRPC hands them on as 11.
    Packet* Receive();
    Packet* ReceiveIgnoreRPC();
    void DeallocatePacket(Packet* packet);

    // Reliability 1 (and 0) is ENet's unreliable, sequenced; 2 and 3 its
    // reliable, ordered. Broadcast goes to everyone but target.
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast);
    bool Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability,
              uint8_t orderingChannel, const SystemAddress& target, bool broadcast);

    // Remote procedure calls by name, run on the thread that calls Receive.
    void RegisterAsRemoteProcedureCall(const char* name, RPCHandler handler);
    void UnregisterAsRemoteProcedureCall(const char* name);
    // timeStamp null sends the call without one.
    bool RPC(const char* name, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
             uint8_t orderingChannel, const SystemAddress& target, bool broadcast, const TransportTime* timeStamp);
    // The call wrapped for a proxy: 134 and the final address before it, sent
    // to the proxy.
    bool RPCRelayed(const char* name, const BitStream* parameters, PacketPriority priority,
                    PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& proxy,
                    const SystemAddress& finalTarget, const TransportTime* timeStamp);
    // Runs the call in data as coming from sender; null when it ran, else an
    // error text (valid until the next call).
    const char* HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender);

    // An unconnected ping; the answer comes as 28 and the ping's time.
    bool Ping(const char* host, uint16_t remotePort);

    void AttachPlugin(TransportPlugin* plugin);
    void DetachPlugin(TransportPlugin* plugin);

private:
    struct PeerRecord;
    // A queued command: a call to run on the network thread, or (run empty)
    // a send, whose bytes lie in the queue's byte buffer at that offset. One
    // buffer for every send keeps a steady stream free of allocations.
    struct Command
    {
        std::function<void()> run;
        size_t offset = 0;
        size_t length = 0;
        uint32_t flags = 0;
        SystemAddress target;
        bool broadcast = false;
    };
    struct Connection
    {
        SystemAddress address;
        TransportGUID guid;
    };

    static void* NetworkThreadEntry(void* self);
    static int InterceptDatagram(_ENetHost* host, _ENetEvent* event);
    void NetworkThreadMain();
    void RunCommands();
    void SendQueued(const Command& send, const uint8_t* bytes);
    void HandleEvent(const _ENetEvent& event);
    void HandleHandshakeFrame(_ENetPeer* peer, PeerRecord& record, const uint8_t* data, size_t length);
    void HandleOutgoingHandshake(_ENetPeer* peer, PeerRecord& record, const uint8_t* data, size_t length);
    // Ends an attempt of ours with that notice.
    void FailAttempt(_ENetPeer* peer, PeerRecord& record, uint8_t notice);
    // Closes an incoming connection whose handshake frame did not parse.
    void DropIncoming(_ENetPeer* peer, PeerRecord& record);
    void HandleConnectedPacket(PeerRecord& record, const uint8_t* data, size_t length);
    void ExpireConnectAttempts();
    void SendFrame(_ENetPeer* peer, const BitStream& frame);
    void Reject(_ENetPeer* peer, PeerRecord& record, uint8_t notice);
    void ForgetRecord(_ENetPeer* peer);
    void DisconnectAllAndDestroyHost(uint32_t waitMs);
    void QueueNotice(uint8_t id, const SystemAddress& address, const TransportGUID& guid);
    void QueuePacket(Packet* packet);
    // Hands what the network thread queued this round to the caller at once.
    void PublishIncoming();
    // A packet of those bytes, from the spares when they are few.
    Packet* TakePacket(const uint8_t* data, size_t length, const SystemAddress& sender, const TransportGUID& guid);
    void FreeSparePackets();
    void AddConnection(const SystemAddress& address, const TransportGUID& guid);
    void RemoveConnection(const SystemAddress& address, const TransportGUID& guid);
    void PostCommand(std::function<void()> command);
    Packet* NextPacket(bool runRPCs);
    bool RunRPC(const uint8_t* data, size_t length, const SystemAddress& sender, std::string& error);

    // Set before the thread starts; read-only while it runs.
    uint16_t m_MaximumConnections = 0;
    uint32_t m_ServiceWaitMs = 0;
    TransportGUID m_Guid;
    std::string m_BindHost;
    uint16_t m_BindPort = 0;
    Thread m_Thread;
    std::atomic<bool> m_Active{false};
    std::atomic<bool> m_Quit{false};
    std::atomic<bool> m_OccasionalPing{false};
    std::atomic<bool> m_SecurityDisabled{false};
    std::atomic<uint32_t> m_TimeoutMs{0};
    uint32_t m_ShutdownWaitMs = 0;

    // Start-up result from the network thread.
    std::mutex m_StartMutex;
    std::condition_variable m_StartCondition;
    int m_StartState = 0; // 0 pending, 1 started, -1 failed

    mutable std::mutex m_CommandMutex;
    std::vector<Command> m_Commands;
    std::vector<uint8_t> m_CommandBytes;

    mutable std::mutex m_IncomingMutex;
    std::deque<Packet*> m_Incoming;
    // Lets a caller polling an empty queue pass without the lock.
    std::atomic<size_t> m_IncomingCount{0};

    // Small packets the caller gave back, for the network thread to fill
    // again: a steady stream allocates nothing, and its blocks do not go
    // from one thread's heap to another's.
    std::mutex m_ReturnedMutex;
    std::vector<Packet*> m_ReturnedPackets;

    // The caller's thread only: packets taken from m_Incoming in one swap,
    // handed out one by one.
    std::deque<Packet*> m_Delivering;

    // What both threads read; the network thread writes.
    mutable std::mutex m_StateMutex;
    std::vector<Connection> m_Connections;
    uint16_t m_PendingOutgoing = 0;
    SystemAddress m_BoundAddress;
    std::string m_IncomingPassword;
    std::vector<std::string> m_BanList;

    // The caller's thread only.
    std::map<std::string, RPCHandler> m_RPCHandlers;
    std::vector<TransportPlugin*> m_Plugins;
    std::string m_RPCError;

    // The network thread only.
    _ENetHost* m_Host = nullptr;
    std::vector<std::unique_ptr<PeerRecord>> m_Records;
    // Swapped with the queue's, so both keep their capacity.
    std::vector<Command> m_RunningCommands;
    std::vector<uint8_t> m_RunningCommandBytes;
    std::vector<Packet*> m_SparePackets;
    std::vector<Packet*> m_Queued;
};
} // namespace transport
