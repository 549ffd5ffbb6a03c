/*
 * Relays frames between clients and the game servers they ask for. A 132 from a client names its
 * server, which Handle stores in m_Clients; the client's later frames go there through
 * ForwardToServer, wrapped in a 135 with the client's address. A 134 goes the other way and
 * carries the address of the client it is meant for. m_ProxyMutex guards the map and the relay
 * port.
 */
#include "tests/TestSupport/LocalProxyServer.h"

#include "Platform/Transport/TransportFrames.h"

namespace
{
// Joins address and port into one map key, so clients that share an address stay apart: address 1
// with port 2 gives 65538.
uint64_t ProxyClientKey(const transport::SystemAddress& address)
{
    return uint64_t(address.binaryAddress) << 16 | address.port;
}
} // namespace

LocalProxyServer::LocalProxyServer(const std::string& password, Options options) : LocalTransportServer(options)
{
    // Set before Start, so that the password is in place when the first connection comes.
    m_Peer.SetIncomingPassword(password.data(), int(password.size()));
    Start();
}

LocalProxyServer::~LocalProxyServer()
{
    Stop();
}

void LocalProxyServer::SetRelayPort(uint16_t port)
{
    std::lock_guard<std::mutex> lock(m_ProxyMutex);
    m_RelayPort = port;
}

// The caller holds m_ProxyMutex, as this reads m_Clients. Data from a client that has sent no 132
// is dropped.
void LocalProxyServer::ForwardToServer(const transport::SystemAddress& client, const uint8_t* data, size_t length)
{
    std::map<uint64_t, transport::SystemAddress>::const_iterator found = m_Clients.find(ProxyClientKey(client));
    if (found == m_Clients.end())
        return;
    transport::BitStream out;
    out.Write(uint8_t(135));
    transport::WriteSystemAddress(out, client);
    out.WriteBytes(data, length);
    Reply(found->second, out);
}

void LocalProxyServer::Handle(const transport::Packet& packet)
{
    using namespace transport;
    if (packet.length < 1)
        return;
    std::lock_guard<std::mutex> lock(m_ProxyMutex);
    const uint8_t id = packet.data[0];
    BitStream in(packet.data, packet.length);
    in.IgnoreBytes(1);
    if (id == 136)
    {
        BitStream out;
        out.Write(uint8_t(136));
        out.Write(int32_t(kProxyVersion));
        out.Write(m_RelayPort);
        Reply(packet.systemAddress, out);
        return;
    }
    if (id == 132)
    {
        int32_t first = 0, version = 0;
        SystemAddress server;
        bool hasPassword = false, nat = false;
        if (!in.Read(first) || !ReadSystemAddress(in, server) || !in.ReadBit(hasPassword))
            return;
        if (hasPassword)
        {
            uint64_t length = 0;
            // The length comes from the packet, so it is checked against the bytes left before the
            // password is skipped.
            if (!in.Read(length) || length > in.GetNumberOfUnreadBits() / 8)
                return;
            in.IgnoreBytes(uint32_t(length));
        }
        if (!in.ReadBit(nat) || !in.Read(version))
            return;
        // Stored before the forward below, which looks the server up here. A second 132 from the
        // same client replaces its server.
        m_Clients[ProxyClientKey(packet.systemAddress)] = server;
        BitStream request;
        request.Write(uint8_t(131));
        request.Write(int32_t(kProxyVersion));
        request.Write(version);
        ForwardToServer(packet.systemAddress, request.GetData(), request.GetNumberOfBytesUsed());
        return;
    }
    if (id == 134)
    {
        SystemAddress destination;
        if (!ReadSystemAddress(in, destination) || packet.length <= 7)
            return;
        // The payload starts at byte 7, after the id and the address: a frame of 10 bytes passes
        // on 3.
        m_Peer.Send(packet.data + 7, packet.length - 7, HIGH_PRIORITY, RELIABLE_ORDERED, 0, destination, false);
        return;
    }
    if (id == 133)
    {
        // Drops the 133 itself and forwards what it wraps; other ids, handled last, are forwarded
        // whole.
        ForwardToServer(packet.systemAddress, packet.data + 1, packet.length - 1);
        return;
    }
    ForwardToServer(packet.systemAddress, packet.data, packet.length);
}
