/*
 * Runs one connectivity test over a transport peer of its own. The constructor connects to the
 * tester, Update polls for packets, the accepted connection triggers StartTest, and a result, an
 * error or the time-out ends the test. m_TestState is positive while the test runs and 0
 * afterwards; m_Status is -1 until there is an outcome and then keeps it, so later Update calls
 * return the same value.
 */
#include "Runtime/Network/Multiplayer/ConnectionTester.h"

#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <string>

namespace
{
// The kit's NAT type codes 0-4 as test results.
int32_t ConnectionTestStatusOfNatType(uint8_t code)
{
    // Code 0 gives 2, the status that ReportConnectedBack also sets, and code 3 gives 5. An
    // unknown code gives -2, which HandlePacket logs as invalid.
    switch (code)
    {
        case 0:
            return 2;
        case 1:
            return 7;
        case 2:
            return 8;
        case 3:
            return 5;
        case 4:
            return 6;
        default:
            return -2;
    }
}
} // namespace

// The clock starts here, so the time spent connecting counts towards the 60 seconds.
ConnectionTester::ConnectionTester(NetworkManager& manager, const transport::SystemAddress& tester, int32_t testState)
    : m_Status(-1), m_TestState(testState), m_Peer(new transport::TransportPeer()),
      m_NatTypeDetection(new transport::NatTypeDetectionClient()), m_TesterAddress(tester),
      m_StartTime(manager.GetRealtime()), m_Manager(manager)
{
    m_Peer->AttachPlugin(m_NatTypeDetection.get());
    const std::string ip = tester.ToString(false);
    if (!m_Peer->Startup(1, 30, 0, nullptr) || !m_Peer->Connect(ip.c_str(), tester.port, "", 0, 12, 500))
    {
        m_Manager.LogError("Failed to connect to connection tester at %s", tester.ToString().c_str());
        // With the state at 0, Update returns this -2 at once and never waits for a packet.
        m_Status = -2;
        m_TestState = 0;
    }
}

ConnectionTester::~ConnectionTester()
{
    // The plug-in is taken off while both objects still exist, so the peer is not left holding a
    // pointer to a freed one.
    m_Peer->DetachPlugin(m_NatTypeDetection.get());
    m_NatTypeDetection.reset();
    m_Peer.reset();
}

void ConnectionTester::Finish(int32_t status)
{
    m_Status = status;
    m_TestState = 0;
    m_Peer->Shutdown(200, 0, transport::LOW_PRIORITY);
}

void ConnectionTester::ReportConnectedBack()
{
    m_Status = 2;
    m_TestState = 0;
    m_Peer->Shutdown(200, 0, transport::LOW_PRIORITY);
}

int32_t ConnectionTester::Update()
{
    // Strictly more than 60 seconds: at exactly 60.0 the test still runs.
    if (m_TestState > 0 && m_Manager.GetRealtime() - m_StartTime > kTimeoutSeconds)
    {
        LogReport(kLogModeLog, "Timeout during connection test", 0);
        m_TestState = 0;
        // Kept, so that the next frames report the time-out too.
        m_Status = -2;
        return -2;
    }
    if (!m_Peer->IsActive() || m_TestState == 0)
        return m_Status;
    // Asked again on each pass because HandlePacket can shut the peer down through Finish.
    while (m_Peer->IsActive())
    {
        transport::Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        HandlePacket(*packet);
        transport::FreePacket(packet);
    }
    return m_Status;
}

void ConnectionTester::HandlePacket(const transport::Packet& packet)
{
    // An empty packet has no first byte to read, so it gets 0 as its identifier.
    const uint8_t id = packet.length > 0 ? packet.data[0] : 0;
    const std::string sender = packet.systemAddress.ToString();
    switch (id)
    {
        case transport::ID_CONNECTION_REQUEST_ACCEPTED:
            StartTest();
            break;
        // An existing connection serves as well as a new one, so the test starts the same way.
        case transport::ID_ALREADY_CONNECTED:
            m_Manager.LogInfo("Already connected to connection tester, attempting to trigger new test.");
            StartTest();
            break;
        case transport::ID_CONNECTION_ATTEMPT_FAILED:
            m_Manager.LogInfo("Failed to connect to connection tester at %s", sender.c_str());
            Finish(-2);
            break;
        case transport::ID_NO_FREE_INCOMING_CONNECTIONS:
            m_Manager.LogError("The connection tester is not accepting new connections, test finished.");
            Finish(-2);
            break;
        case transport::ID_DISCONNECTION_NOTIFICATION:
            m_Manager.LogInfo("Disconnected from connection tester.");
            Finish(-2);
            break;
        case transport::ID_CONNECTION_LOST:
            m_Manager.LogError("Lost connection to connection tester.");
            Finish(-2);
            break;
        case transport::ID_CONNECTION_BANNED:
            m_Manager.LogInfo("The connection tester has banned this connection.");
            Finish(-2);
            break;
        case transport::ID_NAT_TYPE_DETECTION_RESULT:
        {
            // A result without its code is no valid type either.
            const int32_t status = packet.length >= 2 ? ConnectionTestStatusOfNatType(packet.data[1]) : -2;
            if (status == -2)
                m_Manager.LogError("Connection Tester returned invalid NAT type.");
            Finish(status);
            break;
        }
        // The tester answered with a message instead of connecting back to the manager's peer,
        // which would have given 2 through ReportConnectedBack.
        case kConnectionTesterAnswer:
            Finish(3);
            break;
        default:
            m_Manager.LogInfo("Received invalid message type %d from connection tester at %s", int(id),
                              sender.c_str());
            break;
    }
}

// Needs the connection to the tester, so HandlePacket calls it once that stands. State 1 leaves
// the work to the plug-in; other states send the request byte followed by the port as a 32-bit
// integer.
void ConnectionTester::StartTest()
{
    if (m_TestState == 1)
    {
        m_Manager.LogInfo("Starting NAT connection test.");
        m_NatTypeDetection->DetectNATType(m_TesterAddress);
        return;
    }
    transport::BitStream request;
    request.Write(uint8_t(kConnectionTesterRequest));
    // The port of the manager's peer, not of m_Peer: that is the one under test.
    const uint16_t port = m_Manager.GetPeer().GetInternalID().port;
    request.Write(int32_t(port));
    m_Peer->Send(request, transport::HIGH_PRIORITY, transport::RELIABLE, 0, m_TesterAddress, false);
    m_Manager.LogInfo("Connection Tester requesting test on external IP and port %d", int(port));
}
