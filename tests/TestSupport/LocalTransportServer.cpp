/*
 * Runs a transport peer on a thread that polls for packets, records a copy of each and hands it to
 * the derived class's Handle. The constructor opens the port, but nothing is served until Start.
 * Stop ends the thread, and m_Mutex guards the record that ReceivedPackets copies.
 */
#include "tests/TestSupport/LocalTransportServer.h"

#include <chrono>

LocalTransportServer::LocalTransportServer(Options options) : m_Options(options)
{
    m_Peer.SetTimeoutTime(options.timeoutMs);
    if (m_Peer.Startup(options.maximumClients, 1, 0, "127.0.0.1"))
        m_Port = m_Peer.GetInternalID().port;
}

LocalTransportServer::~LocalTransportServer()
{
    Stop();
}

transport::SystemAddress LocalTransportServer::Address() const
{
    transport::SystemAddress address;
    address.FromString("127.0.0.1");
    address.port = m_Port;
    return address;
}

std::vector<LocalTransportServer::Received> LocalTransportServer::ReceivedPackets()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Received;
}

void LocalTransportServer::Start()
{
    if (m_Peer.IsActive())
        m_Thread = std::thread([this] { Serve(); });
}

// Joins before Shutdown, so the thread no longer uses the peer when it closes. A second call, from
// the base destructor, finds no thread to join.
void LocalTransportServer::Stop()
{
    m_Stop.store(true);
    if (m_Thread.joinable())
        m_Thread.join();
    m_Peer.Shutdown(0);
}

bool LocalTransportServer::Reply(const transport::SystemAddress& target, const transport::BitStream& stream)
{
    return m_Peer.Send(stream, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0, target, false);
}

void LocalTransportServer::Serve()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_Options.deadlineSeconds);
    while (!m_Stop.load() && std::chrono::steady_clock::now() < deadline)
    {
        transport::Packet* packet = m_Peer.ReceiveIgnoreRPC();
        if (packet == nullptr)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        {
            // Locked for the record alone, so Handle may take its time without blocking
            // ReceivedPackets. The bytes are copied because the packet is released below.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Received.push_back(Received{packet->systemAddress, packet->guid,
                                          std::vector<uint8_t>(packet->data, packet->data + packet->length)});
        }
        Handle(*packet);
        m_Peer.DeallocatePacket(packet);
    }
}
