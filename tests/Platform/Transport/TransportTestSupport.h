#pragma once

#include "Platform/Transport/TransportPeer.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace TransportTests
{
// A packet copied out of the peer.
struct Taken
{
    transport::SystemAddress from;
    transport::TransportGUID guid;
    std::vector<uint8_t> bytes;
    uint8_t id() const { return bytes.empty() ? 0 : bytes[0]; }
};

// Peers on 127.0.0.1, any free port, a 1 ms service wait and a short ENet
// time-out.
inline std::unique_ptr<transport::TransportPeer> StartLoopbackPeer(uint16_t connections, uint32_t timeoutMs = 2000)
{
    std::unique_ptr<transport::TransportPeer> peer = std::make_unique<transport::TransportPeer>();
    peer->SetTimeoutTime(timeoutMs);
    EXPECT_TRUE(peer->Startup(connections, 1, 0, "127.0.0.1"));
    return peer;
}

inline transport::SystemAddress LoopbackAddress(uint16_t port)
{
    transport::SystemAddress address;
    address.FromString("127.0.0.1");
    address.port = port;
    return address;
}

// Receives until a packet with that first byte comes; what came before it
// goes to `skipped`. False after the time limit.
inline bool TakeUntil(transport::TransportPeer& peer, uint8_t id, Taken* taken = nullptr,
                      std::vector<Taken>* skipped = nullptr, bool runRPCs = true)
{
    return SpinUntil(
        [&]
        {
            transport::Packet* packet = runRPCs ? peer.Receive() : peer.ReceiveIgnoreRPC();
            if (packet == nullptr)
                return false;
            Taken copy{packet->systemAddress, packet->guid,
                       std::vector<uint8_t>(packet->data, packet->data + packet->length)};
            peer.DeallocatePacket(packet);
            if (copy.id() == id)
            {
                if (taken != nullptr)
                    *taken = copy;
                return true;
            }
            if (skipped != nullptr)
                skipped->push_back(copy);
            return false;
        },
        std::chrono::seconds(20));
}

// Connects client to a server serviced elsewhere; waits for the client's
// notice.
inline void ConnectToPort(transport::TransportPeer& client, uint16_t port)
{
    ASSERT_TRUE(client.Connect("127.0.0.1", port, "", 0, 12, 500));
    ASSERT_TRUE(TakeUntil(client, transport::ID_CONNECTION_REQUEST_ACCEPTED));
}

// Connects client to server and waits for both notices.
inline void ConnectLoopback(transport::TransportPeer& client, transport::TransportPeer& server,
                            const char* password = "")
{
    ASSERT_TRUE(
        client.Connect("127.0.0.1", server.GetInternalID().port, password, int(std::strlen(password)), 12, 500));
    ASSERT_TRUE(TakeUntil(client, transport::ID_CONNECTION_REQUEST_ACCEPTED));
    ASSERT_TRUE(TakeUntil(server, transport::ID_NEW_INCOMING_CONNECTION));
}
} // namespace TransportTests
