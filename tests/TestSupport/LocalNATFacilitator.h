#pragma once

#include "tests/TestSupport/LocalTransportServer.h"

// The facilitator of NAT punch-through: it knows each connected peer's GUID
// and address. An open request for a connected GUID gives 74 to both sides,
// for an unknown one 69; 71 and 73 come when the test asks for them.
class LocalNATFacilitator : public LocalTransportServer
{
public:
    explicit LocalNATFacilitator(Options options = Options());
    ~LocalNATFacilitator() override;

    // The next open request is answered with 71 (to the initiator) or 73 (to
    // both sides); 0 returns to the normal answers.
    void SetNextOutcome(uint8_t notice);

protected:
    void Handle(const transport::Packet& packet) override;

private:
    std::mutex m_OutcomeMutex;
    uint8_t m_NextOutcome = 0;
};
