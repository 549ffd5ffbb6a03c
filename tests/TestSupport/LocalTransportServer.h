#pragma once

#include "Platform/Transport/TransportPeer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A transport kit peer on 127.0.0.1 with a free port, serviced by a thread
// of its own: at most a given number of clients, and it stops by itself
// after a deadline. Every packet it receives is recorded before the server
// answers it. The test servers of the plug-ins stand on it.
class LocalTransportServer
{
public:
    struct Options
    {
        uint16_t maximumClients = 4;
        double deadlineSeconds = 30.0;
        // ENet's peer time-out of its connections, in ms.
        uint32_t timeoutMs = 2000;
    };

    struct Received
    {
        transport::SystemAddress sender;
        transport::TransportGUID guid;
        std::vector<uint8_t> bytes;
    };

    explicit LocalTransportServer(Options options);
    virtual ~LocalTransportServer();
    LocalTransportServer(const LocalTransportServer&) = delete;
    LocalTransportServer& operator=(const LocalTransportServer&) = delete;

    bool IsRunning() const { return m_Peer.IsActive(); }
    uint16_t Port() const { return m_Port; }
    transport::SystemAddress Address() const;
    transport::TransportGUID Guid() const { return m_Peer.GetGuid(); }
    std::vector<Received> ReceivedPackets();

protected:
    // Starts the service thread; derived servers call it last in their
    // constructor, and Stop first in their destructor.
    void Start();
    void Stop();
    // On the service thread, after the packet is recorded.
    virtual void Handle(const transport::Packet& packet) = 0;
    bool Reply(const transport::SystemAddress& target, const transport::BitStream& stream);

    transport::TransportPeer m_Peer;

private:
    void Serve();

    Options m_Options;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::vector<Received> m_Received;
};
