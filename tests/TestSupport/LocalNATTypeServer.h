#pragma once

#include "tests/TestSupport/LocalTransportServer.h"

#include <atomic>

// Answers every NAT-type request with the code the test sets.
class LocalNATTypeServer : public LocalTransportServer
{
public:
    explicit LocalNATTypeServer(Options options = Options());
    ~LocalNATTypeServer() override;

    void SetNatType(uint8_t code) { m_NatType.store(code); }

protected:
    void Handle(const transport::Packet& packet) override;

private:
    std::atomic<uint8_t> m_NatType{0};
};
