#pragma once

#include "Platform/Transport/NatTypeDetectionClient.h"
#include "Platform/Transport/TransportPeer.h"
#include "Platform/Transport/TransportTypes.h"

#include <cstdint>
#include <memory>

class NetworkManager;

// The connection tester's message identifiers.
enum ConnectionTesterMessageID : uint8_t
{
    kConnectionTesterRequest = 253,
    kConnectionTesterAnswer = 254,
};

// Tells what kind of connectivity this program has, over a peer of its own
// to an outside tester: either the tester's NAT-type detection (state 1) or
// a test of the network manager's own port, which the tester either connects
// back to or answers with 254. The network manager runs its step every frame
// while it exists. Main thread only.
class ConnectionTester
{
public:
    static constexpr double kTimeoutSeconds = 60.0;

    // Starts the tester's peer and connects it to the tester; testState 1
    // runs a NAT-type test, any other positive value a port test.
    ConnectionTester(NetworkManager& manager, const transport::SystemAddress& tester, int32_t testState);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // The status: -2 error; 2, 3, 5, 6, 7 or 8 for a result; -1 while the
    // test runs.
    int32_t Update();
    void StartTest();
    // One packet of the tester's peer.
    void HandlePacket(const transport::Packet& packet);
    // The tester connected back to the manager's peer: the port test passed.
    void ReportConnectedBack();

    int32_t GetStatus() const { return m_Status; }
    int32_t GetTestState() const { return m_TestState; }
    transport::TransportPeer& GetPeer() { return *m_Peer; }

    int32_t m_Status;
    int32_t m_TestState;
    std::unique_ptr<transport::TransportPeer> m_Peer;
    std::unique_ptr<transport::NatTypeDetectionClient> m_NatTypeDetection;
    transport::SystemAddress m_TesterAddress;
    double m_StartTime;

private:
    void Finish(int32_t status);

    NetworkManager& m_Manager;
};
