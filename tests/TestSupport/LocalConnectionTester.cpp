#include "tests/TestSupport/LocalConnectionTester.h"

#include "Platform/Transport/TransportFrames.h"

LocalConnectionTester::LocalConnectionTester(Options options) : LocalTransportServer(options)
{
    Start();
}

LocalConnectionTester::~LocalConnectionTester()
{
    // The base destructor runs after this class's members are gone, so the stop comes here, while
    // Handle can still use them.
    Stop();
}

void LocalConnectionTester::CloseConnections()
{
    std::lock_guard<std::mutex> lock(m_TesterMutex);
    for (const transport::SystemAddress& address : m_Connected)
        m_Peer.CloseConnection(address, true);
}

std::vector<int32_t> LocalConnectionTester::RequestedPorts()
{
    std::lock_guard<std::mutex> lock(m_TesterMutex);
    return m_Ports;
}

void LocalConnectionTester::Handle(const transport::Packet& packet)
{
    using namespace transport;
    if (packet.length < 1)
        return;
    std::lock_guard<std::mutex> lock(m_TesterMutex);
    if (packet.data[0] == ID_NEW_INCOMING_CONNECTION)
    {
        m_Connected.push_back(packet.systemAddress);
        return;
    }
    if (DecodeNatTypeQuery(packet.data, packet.length))
    {
        BitStream out;
        EncodeNatTypeResult(out, m_NatType.load());
        Reply(packet.systemAddress, out);
        return;
    }
    if (packet.data[0] != 253)
        return;
    BitStream in(packet.data, packet.length);
    in.IgnoreBytes(1);
    int32_t port = 0;
    if (!in.Read(port))
        return;
    // Recorded before the switches are checked, so RequestedPorts also lists requests left
    // unanswered.
    m_Ports.push_back(port);
    if (!m_Answering.load())
        return;
    if (m_ConnectBack.load())
    {
        m_Peer.Connect("127.0.0.1", uint16_t(port), "", 0, 12, 500);
        return;
    }
    BitStream out;
    out.Write(uint8_t(254));
    Reply(packet.systemAddress, out);
}
