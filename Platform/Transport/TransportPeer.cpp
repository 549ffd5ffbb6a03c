/*
 * Runs password-protected connections over one ENet host that a single network thread owns.
 * Callers hand their work over as commands, which that thread runs at the start of a round before
 * it services ENet. What ENet delivers feeds the handshake while a connection is being set up;
 * afterwards it becomes packets, which are published once a round and taken out by Receive. The
 * connection table, the pending count, the password and the ban list are shared under
 * m_StateMutex, while ENet's peers and their PeerRecord objects belong to the network thread
 * alone. Startup has to succeed before Connect, Send or Ping do anything, and Shutdown joins the
 * thread before it clears what is left.
 */
#include "Platform/Transport/TransportPeer.h"

#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportHandshake.h"
#include "Platform/Transport/TransportPlugin.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace transport
{
namespace
{
// Disconnect values: a close the other side reports as 19, a refusal after a
// reject frame (no further notice); ENet's time-outs carry 0.
constexpr enet_uint32 kTransportDisconnectClose = 1;
constexpr enet_uint32 kTransportDisconnectReject = 2;

// enet_initialize once per process, counted over the started peers.
std::mutex s_TransportEnetMutex;
int s_TransportEnetUsers = 0;

// True leaves the caller with one use that ReleaseTransportEnet has to give back. On failure the
// count stays as it was, so the next start tries enet_initialize again.
bool AcquireTransportEnet()
{
    std::lock_guard<std::mutex> lock(s_TransportEnetMutex);
    if (s_TransportEnetUsers == 0 && enet_initialize() != 0)
        return false;
    ++s_TransportEnetUsers;
    return true;
}

// Pairs with a successful AcquireTransportEnet. With two started peers the count goes 2, 1, 0 and
// only the last step closes ENet; the lock is held across that call, so a peer starting at that
// moment waits and then initialises ENet anew.
void ReleaseTransportEnet()
{
    std::lock_guard<std::mutex> lock(s_TransportEnetMutex);
    if (--s_TransportEnetUsers == 0)
        enet_deinitialize();
}

// The peer whose host the calling network thread services (ENet's
// intercept hook carries no user data).
thread_local TransportPeer* s_TransportServicingPeer = nullptr;

// The host stays in network byte order and the port in the machine's own, as ENetAddress holds
// them; Connect and Ping copy both back unchanged.
SystemAddress TransportAddressOf(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    return result;
}

// Two 32-bit draws seed the generator, the first as the upper half. The loop draws again on the
// one value that stands for "no GUID".
uint64_t MakeTransportGuid()
{
    std::random_device device;
    std::mt19937_64 generator((uint64_t(device()) << 32) ^ device());
    uint64_t guid;
    do
        guid = generator();
    while (guid == UNASSIGNED_TRANSPORT_GUID.g);
    return guid;
}
} // namespace

// The handshake state behind one ENet peer: peer->data points to it and m_Records owns it.
// Outgoing records go from kConnecting through kAwaitingChallenge and kAwaitingAccept to
// kConnected, incoming ones from kAwaitingHello through kAwaitingAnswer. A handshake that is
// refused or fails on a frame ends in kClosing, where whatever still arrives is dropped. Only the
// network thread touches records, so they need no lock.
struct TransportPeer::PeerRecord
{
    enum State
    {
        kConnecting,        // outgoing, ENet's connect under way
        kAwaitingChallenge, // outgoing, our hello sent
        kAwaitingAccept,    // outgoing, our answer sent
        kAwaitingHello,     // incoming, ENet connected
        kAwaitingAnswer,    // incoming, our challenge sent
        kConnected,
        kClosing, // going quietly: no further notice
    };
    State state = kConnecting;
    bool outgoing = false;
    SystemAddress address;
    // The other side's: for an outgoing record the one its challenge named,
    // for an incoming one the one its hello named.
    TransportGUID guid;
    // Outgoing: what Connect was given, for the answer only.
    std::string password;
    // Incoming: the challenge this connection has to answer.
    HandshakeNonce nonce;
    // Set for outgoing records only. Incoming ones keep 0, which does not expire them because
    // Attempting is false for them.
    TransportTime deadline = 0;

    // An attempt of ours still counted as pending.
    bool Attempting() const
    {
        // True for the records that still hold one unit of m_PendingOutgoing, which is how
        // ForgetRecord knows to give it back. Code that lowers the count itself has to move the
        // state out of these three, or the unit is given back twice.
        return outgoing && (state == kConnecting || state == kAwaitingChallenge || state == kAwaitingAccept);
    }
};

TransportPeer::TransportPeer()
{
    m_Thread.SetName("Transport");
}

// The network thread is stopped before the plugins are told. Shutdown returns at once if the peer
// was already stopped, so small packets given back since then are freed by the last call.
TransportPeer::~TransportPeer()
{
    Shutdown(0);
    for (TransportPlugin* plugin : m_Plugins)
        plugin->OnDetach();
    FreeSparePackets();
}

// Waits until the network thread has reported whether the ENet host exists, so a bad bind address
// or a port in use shows up here as false. m_Active turns true last; until then Send, Connect and
// Ping refuse.
bool TransportPeer::Startup(uint16_t maxConnections, uint32_t serviceWaitMs, uint16_t port, const char* hostAddress,
                            int32_t threadPriority)
{
    if (IsActive())
        return false;
    if (maxConnections == 0)
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: a peer needs at least one connection");
    if (!AcquireTransportEnet())
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: ENet could not be initialised");
    m_MaximumConnections = maxConnections;
    m_ServiceWaitMs = serviceWaitMs;
    m_BindHost = hostAddress != nullptr ? hostAddress : "";
    m_BindPort = port;
    m_Guid.g = MakeTransportGuid();
    // Has to come before the thread runs: the quit left by an earlier Shutdown would end its loop
    // at once.
    m_Quit.store(false);
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        m_Connections.clear();
        m_PendingOutgoing = 0;
    }
    {
        // 0 means "no report yet". Without the reset the wait below could take the 1 or -1 of an
        // earlier start for the new one.
        std::lock_guard<std::mutex> lock(m_StartMutex);
        m_StartState = 0;
    }
    m_Thread.Run(&TransportPeer::NetworkThreadEntry, this);
    m_Thread.SetPriority(threadPriority);
    int state;
    {
        std::unique_lock<std::mutex> lock(m_StartMutex);
        // The predicate covers a report that came before the wait began as well as a wake-up
        // without cause.
        m_StartCondition.wait(lock, [this] { return m_StartState != 0; });
        state = m_StartState;
    }
    // The thread has left by itself without a host. It is joined and the use of ENet given back,
    // so Startup can be tried again, for instance with another port.
    if (state < 0)
    {
        m_Thread.WaitForExit();
        ReleaseTransportEnet();
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: could not bind %s:%u",
                            m_BindHost.empty() ? "*" : m_BindHost.c_str(), port);
    }
    m_Active.store(true, std::memory_order_release);
    return true;
}

// Gives connected peers up to waitMs to take what was sent and confirm the close; 0 cuts them off
// without notice. The last two arguments have no effect. The password, the ban list, the plugins
// and the registered calls outlive it and serve the next Startup.
void TransportPeer::Shutdown(uint32_t waitMs, uint8_t, PacketPriority)
{
    if (!IsActive())
        return;
    {
        // The wait is read by the network thread once it sees the quit.
        std::lock_guard<std::mutex> lock(m_CommandMutex);
        m_ShutdownWaitMs = waitMs;
        m_Quit.store(true, std::memory_order_release);
    }
    // Everything below relies on this join: FreeSparePackets empties m_SparePackets without a
    // lock, and ENet may only be released once the thread has destroyed its host.
    m_Thread.WaitForExit();
    m_Active.store(false, std::memory_order_release);
    FreeSparePackets();
    ReleaseTransportEnet();
    {
        // m_Active stays true during the join, so other threads may have queued commands after the
        // last RunCommands. They are dropped without being run.
        std::lock_guard<std::mutex> lock(m_CommandMutex);
        m_Commands.clear();
        m_CommandBytes.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_IncomingMutex);
        for (Packet* packet : m_Incoming)
            FreePacket(packet);
        m_Incoming.clear();
        m_IncomingCount.store(0);
    }
    // Packets of a batch that NextPacket had already swapped out but not handed on yet.
    for (Packet* packet : m_Delivering)
        FreePacket(packet);
    m_Delivering.clear();
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Connections.clear();
    m_PendingOutgoing = 0;
    m_BoundAddress = SystemAddress();
}

void* TransportPeer::NetworkThreadEntry(void* self)
{
    static_cast<TransportPeer*>(self)->NetworkThreadMain();
    return nullptr;
}

// Creates, services and destroys the host, so that ENet, which does no locking of its own, sees
// one thread only. A round runs the commands, expires attempts, services ENet and publishes; a
// command posted during the service call therefore waits up to m_ServiceWaitMs for the next round.
void TransportPeer::NetworkThreadMain()
{
    // Has to be set before ENet is serviced: InterceptDatagram finds its peer through it, and
    // QueuePacket tells this thread from the others by it.
    s_TransportServicingPeer = this;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = m_BindPort;
    // An empty bind address listens on all interfaces. One that does not parse as a numeric IP
    // leaves m_Host null, which is reported to Startup as -1.
    bool bound = m_BindHost.empty() || enet_address_set_host_ip(&address, m_BindHost.c_str()) == 0;
    // One spare slot beyond the connections answers a caller when all are
    // taken.
    if (bound)
        m_Host = enet_host_create(&address, size_t(m_MaximumConnections) + 1, 1, 0, 0);
    if (m_Host != nullptr)
    {
        // The limit works both ways: ENet refuses larger packets on receipt, as Send does before
        // queuing.
        m_Host->maximumPacketSize = kMaximumPacketSize;
        m_Host->intercept = &TransportPeer::InterceptDatagram;
        // The socket is asked because port 0 lets the system choose; GetInternalID then gives the
        // port really in use.
        ENetAddress boundAddress;
        if (enet_socket_get_address(m_Host->socket, &boundAddress) == 0)
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            m_BoundAddress = TransportAddressOf(boundAddress);
            if (m_BoundAddress.binaryAddress == ENET_HOST_ANY)
                m_BoundAddress.binaryAddress = address.host;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_StartMutex);
        m_StartState = m_Host != nullptr ? 1 : -1;
    }
    m_StartCondition.notify_all();
    if (m_Host == nullptr)
        return;

    while (!m_Quit.load(std::memory_order_acquire))
    {
        RunCommands();
        ExpireConnectAttempts();
        ENetEvent event;
        // Waits up to m_ServiceWaitMs for the first event. enet_host_check_events then takes the
        // ones already at hand without going to the socket again, so that a burst is published as
        // one batch.
        int serviced = enet_host_service(m_Host, &event, m_ServiceWaitMs);
        while (serviced > 0)
        {
            HandleEvent(event);
            serviced = enet_host_check_events(m_Host, &event);
        }
        PublishIncoming();
    }
    // Commands queued before the quit still run, so what was sent just before Shutdown reaches
    // ENet and can go out during the wait.
    RunCommands();
    uint32_t waitMs;
    {
        std::lock_guard<std::mutex> lock(m_CommandMutex);
        waitMs = m_ShutdownWaitMs;
    }
    DisconnectAllAndDestroyHost(waitMs);
    PublishIncoming();
    s_TransportServicingPeer = nullptr;
}

// Closes connected peers with a notice while the wait lasts and resets the others. With three
// connected peers and waitMs 500 it ends when the third confirms or after 500 ms, whichever comes
// first. Leaves m_Host null, which NetworkThreadMain relies on at the next start to tell whether a
// host was created.
void TransportPeer::DisconnectAllAndDestroyHost(uint32_t waitMs)
{
    size_t open = 0;
    for (size_t i = 0; i < m_Host->peerCount; ++i)
    {
        ENetPeer* peer = &m_Host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED)
            continue;
        // Only a peer ENet has fully connected can confirm a close, and with waitMs 0 nobody would
        // wait for it.
        if (waitMs > 0 && peer->state == ENET_PEER_STATE_CONNECTED)
        {
            // Later: what was sent before the shutdown goes out first.
            enet_peer_disconnect_later(peer, kTransportDisconnectClose);
            ++open;
        }
        else
        {
            ForgetRecord(peer);
            enet_peer_reset(peer);
        }
    }
    const TransportTime deadline = GetTransportTime() + waitMs;
    ENetEvent event;
    while (open > 0 && GetTransportTime() < deadline)
    {
        if (enet_host_service(m_Host, &event, 1) <= 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
        {
            ForgetRecord(event.peer);
            --open;
        }
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
        {
            // Data that arrives during the close is not delivered, but a received packet belongs
            // to us and has to be destroyed.
            enet_packet_destroy(event.packet);
        }
    }
    // Whoever did not confirm in time is cut off here. For slots already forgotten ForgetRecord
    // does nothing.
    for (size_t i = 0; i < m_Host->peerCount; ++i)
    {
        ForgetRecord(&m_Host->peers[i]);
        enet_peer_reset(&m_Host->peers[i]);
    }
    m_Records.clear();
    enet_host_destroy(m_Host);
    m_Host = nullptr;
}

// Closures and sends share m_Commands, so a caller's Connect, Send and CloseConnection run in the
// order it made them. The closure runs later on the network thread and has to hold copies of what
// it needs.
void TransportPeer::PostCommand(std::function<void()> command)
{
    std::lock_guard<std::mutex> lock(m_CommandMutex);
    m_Commands.emplace_back();
    m_Commands.back().run = std::move(command);
}

// Takes both queues out under the lock and works through them without it, so callers are not held
// up by ENet. The two have to be swapped together: a command's offset counts into the byte buffer
// of its own batch.
void TransportPeer::RunCommands()
{
    {
        std::lock_guard<std::mutex> lock(m_CommandMutex);
        m_RunningCommands.swap(m_Commands);
        m_RunningCommandBytes.swap(m_CommandBytes);
    }
    for (const Command& command : m_RunningCommands)
    {
        // A command without a closure is a send, whose bytes lie in the batch's buffer.
        if (command.run)
            command.run();
        else
            SendQueued(command, m_RunningCommandBytes.data() + command.offset);
    }
    // The next swap hands these to the callers as the empty queues; anything left in them would
    // run a second time.
    m_RunningCommands.clear();
    m_RunningCommandBytes.clear();
}

// Reads target in two ways: without broadcast it is the one receiver, with broadcast the one left
// out. Peers still in the handshake get nothing, even if their address matches.
void TransportPeer::SendQueued(const Command& send, const uint8_t* bytes)
{
    ENetPacket* packet = nullptr;
    for (size_t i = 0; i < m_Host->peerCount; ++i)
    {
        ENetPeer* peer = &m_Host->peers[i];
        PeerRecord* record = static_cast<PeerRecord*>(peer->data);
        if (record == nullptr || record->state != PeerRecord::kConnected)
            continue;
        if (send.broadcast ? record->address == send.target : record->address != send.target)
            continue;
        // One ENet packet serves all receivers, since ENet counts its references and frees it
        // after the last. It is made at the first match, so a send to a peer that has gone in the
        // meantime creates none.
        if (packet == nullptr)
            packet = enet_packet_create(bytes, send.length, send.flags);
        if (packet != nullptr)
            enet_peer_send(peer, 0, packet);
    }
    // A packet no peer took is not freed by ENet.
    if (packet != nullptr && packet->referenceCount == 0)
        enet_packet_destroy(packet);
}

// Takes over the packet. On this peer's network thread it goes to m_Queued, where Receive does not
// see it before the next PublishIncoming.
void TransportPeer::QueuePacket(Packet* packet)
{
    // The network thread gathers a round's packets and notices in order and
    // publishes them under one lock.
    if (s_TransportServicingPeer == this)
    {
        m_Queued.push_back(packet);
        return;
    }
    std::lock_guard<std::mutex> lock(m_IncomingMutex);
    m_Incoming.push_back(packet);
    // Raised under the lock, so that count and queue agree for whoever holds it; NextPacket also
    // reads the count without the lock to see that nothing has come.
    m_IncomingCount.fetch_add(1, std::memory_order_release);
}

void TransportPeer::PublishIncoming()
{
    if (m_Queued.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_IncomingMutex);
        // Appending keeps the order of arrival across rounds, so the notice of a new connection
        // stays ahead of its first data.
        m_Incoming.insert(m_Incoming.end(), m_Queued.begin(), m_Queued.end());
        m_IncomingCount.fetch_add(m_Queued.size(), std::memory_order_release);
    }
    m_Queued.clear();
}

// Refills a returned small packet if the data fits, and allocates otherwise. The spares are the
// network thread's own; the lock is needed only when they run out, and the swap then brings over
// everything returned so far. With 300 packets returned, one lock serves the next 300 small
// packets.
Packet* TransportPeer::TakePacket(const uint8_t* data, size_t length, const SystemAddress& sender,
                                  const TransportGUID& guid)
{
    if (length <= kSmallPacketRoom)
    {
        if (m_SparePackets.empty())
        {
            std::lock_guard<std::mutex> lock(m_ReturnedMutex);
            m_SparePackets.swap(m_ReturnedPackets);
        }
        if (!m_SparePackets.empty())
        {
            Packet* packet = m_SparePackets.back();
            m_SparePackets.pop_back();
            return RefillSmallPacket(packet, data, length, sender, guid);
        }
    }
    return AllocatePacket(data, length, sender, guid);
}

// Small packets wait in m_ReturnedPackets for TakePacket to refill them. Large ones, and small
// ones beyond 4096 waiting, go to FreePacket. The limit does not count the spares the network
// thread has already taken over.
void TransportPeer::DeallocatePacket(Packet* packet)
{
    // Enough spares for a burst between two of the caller's receive loops.
    constexpr size_t kMostReturned = 4096;
    if (IsSmallPacket(packet))
    {
        std::lock_guard<std::mutex> lock(m_ReturnedMutex);
        if (m_ReturnedPackets.size() < kMostReturned)
        {
            m_ReturnedPackets.push_back(packet);
            return;
        }
    }
    FreePacket(packet);
}

// The network thread has to be stopped, because m_SparePackets is emptied without a lock.
void TransportPeer::FreeSparePackets()
{
    for (Packet* packet : m_SparePackets)
        FreePacket(packet);
    m_SparePackets.clear();
    std::lock_guard<std::mutex> lock(m_ReturnedMutex);
    for (Packet* packet : m_ReturnedPackets)
        FreePacket(packet);
    m_ReturnedPackets.clear();
}

// A notice is a packet whose only byte is its id, so it takes the same way to the caller as data
// and keeps its place among it.
void TransportPeer::QueueNotice(uint8_t id, const SystemAddress& address, const TransportGUID& guid)
{
    QueuePacket(AllocatePacket(&id, 1, address, guid));
}

void TransportPeer::AddConnection(const SystemAddress& address, const TransportGUID& guid)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Connections.push_back(Connection{address, guid});
}

// Address and GUID both have to match, so a peer that came back from the same address under a new
// GUID keeps its row. Finding nothing is normal: CloseConnection may have removed the row already.
void TransportPeer::RemoveConnection(const SystemAddress& address, const TransportGUID& guid)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    for (size_t i = 0; i < m_Connections.size(); ++i)
    {
        if (m_Connections[i].address == address && m_Connections[i].guid == guid)
        {
            m_Connections.erase(m_Connections.begin() + i);
            return;
        }
    }
}

// Destroys the peer's record and gives back what it held: its unit of the pending count or its row
// in the table. It queues no notice, so callers that want one copy address and GUID before the
// call. A peer without a record is left alone.
void TransportPeer::ForgetRecord(ENetPeer* peer)
{
    PeerRecord* record = static_cast<PeerRecord*>(peer->data);
    if (record == nullptr)
        return;
    // HandleEvent takes a null pointer as the sign of a new incoming connection. One left behind
    // in a slot that ENet uses again would dangle and hide the newcomer.
    peer->data = nullptr;
    if (record->Attempting())
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        --m_PendingOutgoing;
    }
    if (record->state == PeerRecord::kConnected)
        RemoveConnection(record->address, record->guid);
    m_Records.erase(std::remove_if(m_Records.begin(), m_Records.end(),
                                   [record](const std::unique_ptr<PeerRecord>& held) { return held.get() == record; }),
                    m_Records.end());
}

// Handshake frames go out reliably on channel 0, the one data uses too, so an accept arrives
// before anything sent after it.
void TransportPeer::SendFrame(ENetPeer* peer, const BitStream& frame)
{
    ENetPacket* packet = enet_packet_create(frame.GetData(), frame.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
    // A packet that enet_peer_send refuses still belongs to us.
    if (packet != nullptr && enet_peer_send(peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

// Refuses an incoming connection. The disconnect is a later one so that the frame with the reason
// gets out first, and kClosing keeps the DISCONNECT event silent on this side.
void TransportPeer::Reject(ENetPeer* peer, PeerRecord& record, uint8_t notice)
{
    BitStream frame;
    EncodeReject(frame, notice);
    SendFrame(peer, frame);
    record.state = PeerRecord::kClosing;
    enet_peer_disconnect_later(peer, kTransportDisconnectReject);
}

// One deadline covers all three steps of an attempt, ENet's connect and both handshake replies. It
// loops over ENet's slots and not over m_Records, from which ForgetRecord erases.
void TransportPeer::ExpireConnectAttempts()
{
    const TransportTime now = GetTransportTime();
    for (size_t i = 0; i < m_Host->peerCount; ++i)
    {
        ENetPeer* peer = &m_Host->peers[i];
        PeerRecord* record = static_cast<PeerRecord*>(peer->data);
        if (record == nullptr || !record->Attempting() || record->deadline > now)
            continue;
        // Copied because ForgetRecord destroys the record.
        const SystemAddress address = record->address;
        ForgetRecord(peer);
        enet_peer_reset(peer);
        QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_TRANSPORT_GUID);
    }
}

// Routes an event by the state of the peer's record. Without a record, received data is dropped
// and a disconnect passes silently; that is how a connection we closed ourselves fades out.
void TransportPeer::HandleEvent(const ENetEvent& event)
{
    ENetPeer* peer = event.peer;
    PeerRecord* record = static_cast<PeerRecord*>(peer->data);
    switch (event.type)
    {
    case ENET_EVENT_TYPE_CONNECT:
    {
        // Connect attaches a record before ENet can report the connection, so a peer without one
        // has called us. Nothing is sent yet: the caller has to begin with its hello.
        if (record == nullptr)
        {
            m_Records.push_back(std::make_unique<PeerRecord>());
            record = m_Records.back().get();
            record->state = PeerRecord::kAwaitingHello;
            record->address = TransportAddressOf(peer->address);
            peer->data = record;
            // 0 leaves ENet's own limits in place. Otherwise minimum and maximum get the same
            // value, so a connection ends once reliable data has gone unacknowledged for that
            // long.
            if (const uint32_t timeoutMs = m_TimeoutMs.load())
                enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
            return;
        }
        if (record->state == PeerRecord::kConnecting)
        {
            // ENet being connected is not yet success for the caller of Connect; our hello only
            // starts the handshake.
            BitStream hello;
            EncodeHello(hello, m_Guid);
            SendFrame(peer, hello);
            record->state = PeerRecord::kAwaitingChallenge;
        }
        return;
    }
    case ENET_EVENT_TYPE_RECEIVE:
    {
        if (record != nullptr && record->state == PeerRecord::kConnected)
            HandleConnectedPacket(*record, event.packet->data, event.packet->dataLength);
        else if (record != nullptr && record->state != PeerRecord::kClosing)
            HandleHandshakeFrame(peer, *record, event.packet->data, event.packet->dataLength);
        // Destroyed after the handlers, which read the bytes in place, and also when no handler
        // wanted them.
        enet_packet_destroy(event.packet);
        return;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
    {
        if (record == nullptr)
            return;
        // Everything the notice depends on is read before ForgetRecord destroys the record.
        const SystemAddress address = record->address;
        const TransportGUID guid = record->guid;
        const bool connected = record->state == PeerRecord::kConnected;
        const bool attempting = record->Attempting();
        ForgetRecord(peer);
        // Only the value 1 counts as a close the other side announced; any other value, such as
        // the 0 of a time-out, is a lost connection. Records in kClosing and unfinished incoming
        // ones give no notice here.
        if (connected)
            QueueNotice(event.data == kTransportDisconnectClose ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST,
                        address, guid);
        else if (attempting)
            QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_TRANSPORT_GUID);
        return;
    }
    default:
        return;
    }
}

// The accepting side's half: a hello is answered by a challenge, and a right answer by an accept.
// Frames for outgoing records go on to HandleOutgoingHandshake.
void TransportPeer::HandleHandshakeFrame(ENetPeer* peer, PeerRecord& record, const uint8_t* data, size_t length)
{
    if (record.outgoing)
        return HandleOutgoingHandshake(peer, record, data, length);
    if (record.state == PeerRecord::kAwaitingHello)
    {
        TransportGUID guid;
        if (!DecodeHello(data, length, guid))
            return DropIncoming(peer, record);
        bool banned;
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            const std::string ip = record.address.ToString(false);
            banned = std::find(m_BanList.begin(), m_BanList.end(), ip) != m_BanList.end();
        }
        if (banned)
            return Reject(peer, record, ID_CONNECTION_BANNED);
        ChallengeFrame challenge;
        challenge.guid = m_Guid;
        // Without a fresh challenge there is nothing safe to ask: the
        // connection goes, and the caller's attempt fails (15).
        if (!MakeHandshakeNonce(challenge.nonce))
        {
            record.state = PeerRecord::kClosing;
            enet_peer_disconnect_later(peer, kTransportDisconnectReject);
            return;
        }
        // Kept for checking the answer: nonce and GUID both enter the expected hash, so the answer
        // frame has to repeat neither.
        record.guid = guid;
        record.nonce = challenge.nonce;
        record.state = PeerRecord::kAwaitingAnswer;
        BitStream frame;
        EncodeChallenge(frame, challenge);
        SendFrame(peer, frame);
        return;
    }
    if (record.state != PeerRecord::kAwaitingAnswer)
        return;
    HandshakeAnswer answer;
    if (!DecodeAnswer(data, length, answer))
        return DropIncoming(peer, record);
    std::string password;
    bool alreadyConnected = false;
    size_t connected;
    {
        // Password and table are read in one step, and the hash is computed after the lock is gone
        // so that it does not hold up callers.
        std::lock_guard<std::mutex> lock(m_StateMutex);
        password = m_IncomingPassword;
        for (const Connection& connection : m_Connections)
            alreadyConnected = alreadyConnected || connection.guid == record.guid;
        // Our own pending attempts take up room too. With a maximum of 4, three connections and
        // one attempt make 4, and the caller is refused.
        connected = m_Connections.size() + m_PendingOutgoing;
    }
    HandshakeAnswer expected;
    const bool answered = ComputeHandshakeAnswer(password, record.nonce, record.guid, m_Guid, expected) &&
                          HandshakeAnswersMatch(answer, expected);
    // The challenge is spent whatever the outcome.
    record.nonce = HandshakeNonce();
    // Checked before the other two, so that only a caller who knows the password learns that it is
    // already connected or that there is no room.
    if (!answered)
        return Reject(peer, record, ID_INVALID_PASSWORD);
    if (alreadyConnected)
        return Reject(peer, record, ID_ALREADY_CONNECTED);
    if (connected >= m_MaximumConnections)
        return Reject(peer, record, ID_NO_FREE_INCOMING_CONNECTIONS);
    record.state = PeerRecord::kConnected;
    BitStream accept;
    EncodeAccept(accept, m_Guid);
    SendFrame(peer, accept);
    // The row is in the table before the notice can be received, so a caller may send to the new
    // address as soon as it sees the notice; Send refuses addresses without a row.
    AddConnection(record.address, record.guid);
    QueueNotice(ID_NEW_INCOMING_CONNECTION, record.address, record.guid);
}

// The connecting side's half: the challenge is answered, then the accept completes the connection.
// In either state a reject ends the attempt with the notice it carries, and a frame that is
// neither ends it with ID_MODIFIED_PACKET.
void TransportPeer::HandleOutgoingHandshake(ENetPeer* peer, PeerRecord& record, const uint8_t* data, size_t length)
{
    if (record.state != PeerRecord::kAwaitingChallenge && record.state != PeerRecord::kAwaitingAccept)
        return;
    uint8_t notice = 0;
    bool rejected = false;
    if (record.state == PeerRecord::kAwaitingChallenge)
    {
        ChallengeFrame challenge;
        if (DecodeChallenge(data, length, challenge))
        {
            HandshakeAnswer answer;
            // Here m_Guid is the connecting side and the challenge names the accepting one; the
            // other side passes its record's GUID first and its own second, so both hash the same
            // message.
            const bool computed =
                ComputeHandshakeAnswer(record.password, challenge.nonce, m_Guid, challenge.guid, answer);
            // Needed no longer: the answer is all that goes.
            record.password.clear();
            if (computed)
            {
                record.guid = challenge.guid;
                record.state = PeerRecord::kAwaitingAccept;
                BitStream frame;
                EncodeAnswer(frame, answer);
                SendFrame(peer, frame);
                return;
            }
            // Not a frame fault: the attempt ends as one that failed.
            FailAttempt(peer, record, ID_CONNECTION_ATTEMPT_FAILED);
            return;
        }
        rejected = DecodeReject(data, length, notice);
    }
    else
    {
        TransportGUID guid;
        // The accept has to come from the side that set the challenge.
        if (DecodeAccept(data, length, guid) && guid == record.guid)
        {
            {
                // Both changes under one lock keep the sum that is compared with the maximum: 1
                // connected and 1 pending becomes 2 and 0, with no moment at which a place seems
                // free.
                std::lock_guard<std::mutex> lock(m_StateMutex);
                --m_PendingOutgoing;
                m_Connections.push_back(Connection{record.address, record.guid});
            }
            record.state = PeerRecord::kConnected;
            QueueNotice(ID_CONNECTION_REQUEST_ACCEPTED, record.address, record.guid);
            return;
        }
        rejected = DecodeReject(data, length, notice);
    }
    FailAttempt(peer, record, rejected ? notice : uint8_t(ID_MODIFIED_PACKET));
}

// For a record that is still attempting. It gives the pending unit back itself and then sets
// kClosing, so that the DISCONNECT event neither gives it back again nor adds a second notice.
void TransportPeer::FailAttempt(ENetPeer* peer, PeerRecord& record, uint8_t notice)
{
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        --m_PendingOutgoing;
    }
    record.state = PeerRecord::kClosing;
    enet_peer_disconnect(peer, kTransportDisconnectReject);
    QueueNotice(notice, record.address, UNASSIGNED_TRANSPORT_GUID);
}

// For frames from a caller that do not decode. Our side gets a notice; the other side gets no
// reject frame, only the disconnect, which it reports as a failed attempt.
void TransportPeer::DropIncoming(ENetPeer* peer, PeerRecord& record)
{
    QueueNotice(ID_MODIFIED_PACKET, record.address, UNASSIGNED_TRANSPORT_GUID);
    record.state = PeerRecord::kClosing;
    enet_peer_disconnect_later(peer, kTransportDisconnectReject);
}

// Lets a packet through to the caller only if its form holds. A bad one is replaced by a notice
// and the connection stays open.
void TransportPeer::HandleConnectedPacket(PeerRecord& record, const uint8_t* data, size_t length)
{
    // Empty packets fail first, which lets the checks below read data[0]. Handshake frames have no
    // place once connected, and a packet marked ID_TIMESTAMP needs at least 9 bytes: 8 fail, 9
    // pass.
    bool wellFormed = length > 0;
    if (wellFormed && (data[0] == kFrameHello || data[0] == kFrameChallenge || data[0] == kFrameAnswer ||
                       data[0] == kFrameAccept || data[0] == kFrameReject))
        wellFormed = false;
    else if (wellFormed && data[0] == ID_TIMESTAMP && length < 9)
        wellFormed = false;
    else if (wellFormed && IsRPCPacket(data, length))
    {
        // Decoded only to see whether it can be; RunRPC decodes it again when the caller receives
        // it.
        RPCFrame frame;
        wellFormed = DecodeRPC(data, length, frame);
    }
    if (!wellFormed)
    {
        QueueNotice(ID_MODIFIED_PACKET, record.address, record.guid);
        return;
    }
    QueuePacket(TakePacket(data, length, record.address, record.guid));
}

// ENet calls this for a datagram before reading it itself: 1 means it was dealt with here, 0
// leaves it to ENet. That way pings are answered without a connection.
int TransportPeer::InterceptDatagram(ENetHost* host, ENetEvent*)
{
    TransportPeer* self = s_TransportServicingPeer;
    TransportTime time = 0;
    const int kind = DecodePingDatagram(host->receivedData, host->receivedDataLength, time);
    if (self == nullptr || kind == 0)
        return 0;
    if (kind == 1)
    {
        // The pong carries the ping's own time back, so the asking side needs no list of open
        // pings.
        uint8_t pong[kPingDatagramSize];
        EncodePingDatagram(true, time, pong);
        ENetBuffer buffer;
        buffer.data = pong;
        buffer.dataLength = sizeof(pong);
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
        return 1;
    }
    // The id and then the time, most significant byte first: a time of 258 (0x0102) puts 1 in
    // notice[7] and 2 in notice[8], with zeros between them and the id.
    uint8_t notice[9] = {ID_PONG};
    for (int i = 0; i < 8; ++i)
        notice[1 + i] = static_cast<uint8_t>(time >> (56 - 8 * i));
    self->QueuePacket(
        AllocatePacket(notice, sizeof(notice), TransportAddressOf(host->receivedAddress), UNASSIGNED_TRANSPORT_GUID));
    return 1;
}

// True means only that the attempt was queued; how it ends comes as a notice from Receive. The
// name is looked up on the calling thread. False covers an inactive peer, a host that does not
// resolve and a full table.
bool TransportPeer::Connect(const char* host, uint16_t remotePort, const char* passwordData, int passwordLength,
                            uint32_t connectionAttempts, uint32_t attemptIntervalMs)
{
    if (!IsActive() || host == nullptr)
        return false;
    const std::string ip = LookupHostIPv4(host);
    SystemAddress address;
    if (ip.empty() || !address.FromString(ip))
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: cannot resolve host %s", host);
    address.port = remotePort;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        // The place is taken now and not when the command runs, so two quick calls cannot share
        // the last one: with a maximum of 8 and 7 in use, the first call makes it 8 and the second
        // is refused.
        if (m_Connections.size() + m_PendingOutgoing >= m_MaximumConnections)
            return false;
        ++m_PendingOutgoing;
    }
    std::string password;
    if (passwordData != nullptr && passwordLength > 0)
        password.assign(passwordData, size_t(passwordLength));
    // Counted from this call, so time spent in the queue is part of it. 12 attempts at 500 ms give
    // 6000 ms in all, and 0 attempts count as one. The cast comes before the multiplication, which
    // therefore is not done in 32 bits.
    const TransportTime deadline =
        GetTransportTime() + TransportTime(connectionAttempts ? connectionAttempts : 1) * attemptIntervalMs;
    PostCommand(
        [this, address, password, deadline]
        {
            ENetAddress target;
            target.host = address.binaryAddress;
            target.port = address.port;
            ENetPeer* peer = enet_host_connect(m_Host, &target, 1, 0);
            // ENet has no free slot. No record exists yet that could give the place back, so it is
            // done here.
            if (peer == nullptr)
            {
                {
                    std::lock_guard<std::mutex> lock(m_StateMutex);
                    --m_PendingOutgoing;
                }
                QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_TRANSPORT_GUID);
                return;
            }
            if (const uint32_t timeoutMs = m_TimeoutMs.load())
                enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
            m_Records.push_back(std::make_unique<PeerRecord>());
            PeerRecord* record = m_Records.back().get();
            record->outgoing = true;
            record->state = PeerRecord::kConnecting;
            record->address = address;
            record->password = password;
            record->deadline = deadline;
            // Has to happen within this command: if ENet were serviced first, HandleEvent would
            // take the finished connect for an incoming one.
            peer->data = record;
        });
    return true;
}

// Goes by address whatever the state, so it also cancels an attempt under way. Without the
// notification the other side is told nothing and notices the loss only when it times out.
void TransportPeer::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, uint8_t,
                                    PacketPriority)
{
    if (!IsActive())
        return;
    PostCommand(
        [this, target, sendDisconnectionNotification]
        {
            for (size_t i = 0; i < m_Host->peerCount; ++i)
            {
                ENetPeer* peer = &m_Host->peers[i];
                PeerRecord* record = static_cast<PeerRecord*>(peer->data);
                if (record == nullptr || record->address != target)
                    continue;
                // Forgotten before the disconnect, so that ENet's later event finds no record and
                // the caller gets no notice of its own close.
                ForgetRecord(peer);
                // Later: what was sent before the close reaches the other
                // side first (a close sent with it drops what the other
                // side has not taken yet).
                if (sendDisconnectionNotification)
                    enet_peer_disconnect_later(peer, kTransportDisconnectClose);
                else
                    enet_peer_reset(peer);
            }
        });
    // The table changes at once for the caller; the network thread's removal
    // finds nothing left to remove.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Connections.erase(std::remove_if(m_Connections.begin(), m_Connections.end(),
                                       [&target](const Connection& held) { return held.address == target; }),
                        m_Connections.end());
}

bool TransportPeer::IsConnected(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    for (const Connection& connection : m_Connections)
        if (connection.address == address)
            return true;
    return false;
}

// Attempts and unfinished handshakes are not counted, although attempts do take up room for
// Connect.
uint16_t TransportPeer::NumberOfConnections() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return static_cast<uint16_t>(m_Connections.size());
}

// The network thread fills in the address before Startup has set m_Active, so port 0 tells the
// caller that the peer is not running, whatever the address says.
SystemAddress TransportPeer::GetInternalID() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    if (!IsActive())
    {
        SystemAddress inactive = m_BoundAddress;
        inactive.port = 0;
        return inactive;
    }
    return m_BoundAddress;
}

// An address still in the handshake has no row yet and gives the unassigned GUID, like an unknown
// one.
TransportGUID TransportPeer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    for (const Connection& connection : m_Connections)
        if (connection.address == address)
            return connection.guid;
    return UNASSIGNED_TRANSPORT_GUID;
}

SystemAddress TransportPeer::GetSystemAddressFromGuid(const TransportGUID& guid) const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    for (const Connection& connection : m_Connections)
        if (connection.guid == guid)
            return connection.address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

// Read when an answer arrives, so a change also applies to handshakes already under way but not to
// finished connections. A null pointer or a length of 0 or less sets the empty password.
void TransportPeer::SetIncomingPassword(const char* passwordData, int passwordLength)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    if (passwordData == nullptr || passwordLength <= 0)
        m_IncomingPassword.clear();
    else
        m_IncomingPassword.assign(passwordData, size_t(passwordLength));
}

std::string TransportPeer::GetIncomingPassword() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_IncomingPassword;
}

// Looked at only when a hello arrives: a ban does not end a connection that already exists.
void TransportPeer::AddToBanList(const char* ip)
{
    // IsBanned takes m_StateMutex itself, so it has to be called before the lock below; the mutex
    // cannot be locked twice by one thread.
    if (ip == nullptr || IsBanned(ip))
        return;
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_BanList.push_back(ip);
}

void TransportPeer::RemoveFromBanList(const char* ip)
{
    if (ip == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_BanList.erase(std::remove(m_BanList.begin(), m_BanList.end(), std::string(ip)), m_BanList.end());
}

bool TransportPeer::IsBanned(const char* ip) const
{
    if (ip == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return std::find(m_BanList.begin(), m_BanList.end(), std::string(ip)) != m_BanList.end();
}

bool TransportPeer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                         uint8_t orderingChannel, const SystemAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, orderingChannel, target,
                broadcast);
}

// Copies the bytes and returns; true means queued, not delivered, and a peer gone by the time the
// command runs gets nothing. Priority and ordering channel have no effect, as everything goes over
// ENet's channel 0.
bool TransportPeer::Send(const uint8_t* data, size_t length, PacketPriority, PacketReliability reliability, uint8_t,
                         const SystemAddress& target, bool broadcast)
{
    if (!IsActive() || data == nullptr || length == 0)
        return false;
    if (length > kMaximumPacketSize)
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: a packet of %zu bytes is larger than %zu", length,
                            kMaximumPacketSize);
    // A broadcast is not checked, so with nobody connected it returns true and reaches no one.
    if (!broadcast && !IsConnected(target))
        return false;
    std::lock_guard<std::mutex> lock(m_CommandMutex);
    Command& send = m_Commands.emplace_back();
    // An offset and not a pointer, because the buffer may move as it grows. Two sends of 5 and 7
    // bytes get offsets 0 and 5 and leave 12 bytes. It has to be taken before the bytes are
    // appended.
    send.offset = m_CommandBytes.size();
    send.length = length;
    // Relies on the order of the enumeration: RELIABLE and everything after it goes reliably. With
    // flags 0 ENet may lose packets and drops those that arrive late.
    send.flags = reliability >= RELIABLE ? ENET_PACKET_FLAG_RELIABLE : 0;
    send.target = target;
    send.broadcast = broadcast;
    m_CommandBytes.insert(m_CommandBytes.end(), data, data + length);
    return true;
}

// A second handler under the same name replaces the first. m_RPCHandlers has no lock, so
// registering, unregistering and receiving have to take place on one thread.
void TransportPeer::RegisterAsRemoteProcedureCall(const char* name, RPCHandler handler)
{
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > kMaximumRPCNameLength)
        CORVA_REPORT_RETURN(, kLogModeError, "Transport: a remote procedure call needs a name of 1 to %zu bytes",
                            kMaximumRPCNameLength);
    m_RPCHandlers[name] = std::move(handler);
}

void TransportPeer::UnregisterAsRemoteProcedureCall(const char* name)
{
    if (name != nullptr)
        m_RPCHandlers.erase(name);
}

// The call travels as an ordinary packet under the rules of Send. Null parameters make a call with
// 0 bits, and without a time stamp the handler sees 0 as its time.
bool TransportPeer::RPC(const char* name, const BitStream* parameters, PacketPriority priority,
                        PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& target,
                        bool broadcast, const TransportTime* timeStamp)
{
    BitStream frame;
    if (name == nullptr || !EncodeRPC(frame, name, parameters ? parameters->GetData() : nullptr,
                                      parameters ? uint32_t(parameters->GetNumberOfBitsUsed()) : 0,
                                      timeStamp != nullptr, timeStamp ? *timeStamp : 0))
        return false;
    return Send(frame, priority, reliability, orderingChannel, target, broadcast);
}

// Puts a relay header with the final target in front of the call and sends both to the proxy,
// which has to be connected. The final target is only data here; whether it can be reached is not
// checked.
bool TransportPeer::RPCRelayed(const char* name, const BitStream* parameters, PacketPriority priority,
                               PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& proxy,
                               const SystemAddress& finalTarget, const TransportTime* timeStamp)
{
    BitStream frame;
    frame.Write(kRelayHeaderID);
    WriteSystemAddress(frame, finalTarget);
    if (name == nullptr || !EncodeRPC(frame, name, parameters ? parameters->GetData() : nullptr,
                                      parameters ? uint32_t(parameters->GetNumberOfBitsUsed()) : 0,
                                      timeStamp != nullptr, timeStamp ? *timeStamp : 0))
        return false;
    return Send(frame, priority, reliability, orderingChannel, proxy, false);
}

// Runs the handler on the calling thread before it returns. The error text is written only on
// failure.
bool TransportPeer::RunRPC(const uint8_t* data, size_t length, const SystemAddress& sender, std::string& error)
{
    RPCFrame frame;
    if (data == nullptr || !DecodeRPC(data, length, frame))
    {
        error = "Malformed remote procedure call";
        return false;
    }
    std::map<std::string, RPCHandler>::iterator found = m_RPCHandlers.find(frame.name);
    if (found == m_RPCHandlers.end())
    {
        error = "No remote procedure call named '" + frame.name + "' is registered";
        return false;
    }
    // Input and name point into the local frame, so a handler may use them only until it returns.
    RPCParameters parameters;
    parameters.input = frame.bits.empty() ? nullptr : frame.bits.data();
    parameters.numberOfBitsOfData = frame.bitCount;
    parameters.sender = sender;
    parameters.remoteTimestamp = frame.hasTimeStamp ? frame.timeStamp : 0;
    parameters.functionName = frame.name.c_str();
    parameters.recipient = this;
    // A copy: the handler may unregister itself.
    RPCHandler handler = found->second;
    handler(parameters);
    return true;
}

// Null means the call ran. The text otherwise returned lies in m_RPCError and holds until the next
// call that fails.
const char* TransportPeer::HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender)
{
    if (RunRPC(data, length, sender, m_RPCError))
        return nullptr;
    return m_RPCError.c_str();
}

// Needs a started peer but no connection. An answer arrives as an ID_PONG packet; if none comes,
// there is no notice.
bool TransportPeer::Ping(const char* host, uint16_t remotePort)
{
    if (!IsActive() || host == nullptr)
        return false;
    const std::string ip = LookupHostIPv4(host);
    SystemAddress address;
    if (ip.empty() || !address.FromString(ip))
        return false;
    address.port = remotePort;
    // Taken before queuing, so the wait for the network thread counts towards the measured time.
    const TransportTime now = GetTransportTime();
    PostCommand(
        [this, address, now]
        {
            uint8_t ping[kPingDatagramSize];
            EncodePingDatagram(false, now, ping);
            ENetAddress target;
            target.host = address.binaryAddress;
            target.port = address.port;
            ENetBuffer buffer;
            buffer.data = ping;
            buffer.dataLength = sizeof(ping);
            enet_socket_send(m_Host->socket, &target, &buffer, 1);
        });
    return true;
}

// The peer keeps the bare pointer, so the plugin has to live until it is detached or the peer is
// destroyed. Packets pass the plugins in the order of attaching, and attaching one twice changes
// nothing.
void TransportPeer::AttachPlugin(TransportPlugin* plugin)
{
    if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
        return;
    m_Plugins.push_back(plugin);
    plugin->OnAttach(*this);
}

void TransportPeer::DetachPlugin(TransportPlugin* plugin)
{
    std::vector<TransportPlugin*>::iterator found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (found == m_Plugins.end())
        return;
    m_Plugins.erase(found);
    plugin->OnDetach();
}

// Goes on until a packet is left for the caller or none remains; packets a plugin kept and calls
// that were run are passed over. m_Delivering, m_Plugins and m_RPCHandlers are used without a
// lock, so only one thread may receive.
Packet* TransportPeer::NextPacket(bool runRPCs)
{
    for (;;)
    {
        if (m_Delivering.empty())
        {
            // An idle poll ends here without taking the lock.
            if (m_IncomingCount.load(std::memory_order_acquire) == 0)
                return nullptr;
            std::lock_guard<std::mutex> lock(m_IncomingMutex);
            // Takes the whole batch at once, so the packets after the first need no lock.
            m_Delivering.swap(m_Incoming);
            m_IncomingCount.store(0, std::memory_order_relaxed);
            if (m_Delivering.empty())
                return nullptr;
        }
        Packet* packet = m_Delivering.front();
        m_Delivering.pop_front();
        for (size_t i = 0; packet != nullptr && i < m_Plugins.size(); ++i)
        {
            // A plugin returns the packet to pass it on, null to keep it from the caller, or
            // another packet in its place. In the last two cases the old one is freed here, so the
            // plugin must neither free it nor hold on to it.
            Packet* handedOn = m_Plugins[i]->OnReceive(packet);
            if (handedOn != packet)
                FreePacket(packet);
            packet = handedOn;
        }
        if (packet == nullptr)
            continue;
        if (runRPCs && IsRPCPacket(packet->data, packet->length))
        {
            // A call that cannot be run is logged and dropped; the caller sees neither it nor an
            // error and gets the next packet.
            std::string error;
            if (!RunRPC(packet->data, packet->length, packet->systemAddress, error))
                LogReportFormat(kLogModeError, 0, "Transport: %s (from %s)", error.c_str(),
                                packet->systemAddress.ToString().c_str());
            FreePacket(packet);
            continue;
        }
        return packet;
    }
}

// Runs the remote procedure calls it meets on the calling thread, so handlers run only while the
// caller polls. The returned packet is the caller's until it goes back through DeallocatePacket.
Packet* TransportPeer::Receive()
{
    return NextPacket(true);
}

// Hands calls out like data; the caller can run them with HandleRPCPacket.
Packet* TransportPeer::ReceiveIgnoreRPC()
{
    return NextPacket(false);
}
} // namespace transport
