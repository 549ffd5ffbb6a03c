#pragma once

#include "tests/TestSupport/LocalTransportServer.h"

#include <atomic>
#include <mutex>
#include <vector>

// The connection tester: a 253 with a port is answered by connecting back to
// that port on 127.0.0.1, or with 254; a NAT-type request with the code the
// test sets. On the test's word it closes its connections (the client hears
// 19), leaves requests unanswered or bans an address.
class LocalConnectionTester : public LocalTransportServer
{
public:
    explicit LocalConnectionTester(Options options = Options());
    ~LocalConnectionTester() override;

    void SetConnectBack(bool connectBack) { m_ConnectBack.store(connectBack); }
    // Off: a 253 is taken and left unanswered.
    void SetAnswering(bool answering) { m_Answering.store(answering); }
    void SetNatType(uint8_t code) { m_NatType.store(code); }
    void Ban(const char* ip) { m_Peer.AddToBanList(ip); }
    void CloseConnections();
    // The ports of the 253 requests so far.
    std::vector<int32_t> RequestedPorts();

protected:
    void Handle(const transport::Packet& packet) override;

private:
    std::atomic<bool> m_ConnectBack{false};
    std::atomic<bool> m_Answering{true};
    std::atomic<uint8_t> m_NatType{0};
    std::mutex m_TesterMutex;
    std::vector<transport::SystemAddress> m_Connected;
    std::vector<int32_t> m_Ports;
};
