#pragma once

#include "tests/TestSupport/LocalTransportServer.h"

#include <map>
#include <mutex>
#include <string>

// The proxy relay of the legacy multiplayer layer. A server's 136 is
// answered with the proxy version and a relay port (0 on the test's word). A
// client's 132 names its server: the proxy passes it on as a relayed 131,
// and everything else the client sends (its 133-prefixed state without the
// prefix) reaches the server behind a 135 header with the client's address.
// A server's 134-wrapped messages go to the client they name. Connections
// must give the proxy's password.
class LocalProxyServer : public LocalTransportServer
{
public:
    static constexpr int32_t kProxyVersion = 2;

    explicit LocalProxyServer(const std::string& password = std::string(), Options options = Options());
    ~LocalProxyServer() override;

    void SetRelayPort(uint16_t port);

protected:
    void Handle(const transport::Packet& packet) override;

private:
    void ForwardToServer(const transport::SystemAddress& client, const uint8_t* data, size_t length);

    std::mutex m_ProxyMutex;
    uint16_t m_RelayPort = 40000;
    // Each client's server.
    std::map<uint64_t, transport::SystemAddress> m_Clients;
};
