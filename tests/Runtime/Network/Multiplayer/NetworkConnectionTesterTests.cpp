/*
 * Runs a NetworkManager's connection test against a LocalConnectionTester on the same machine and
 * checks the status it ends with. A test starts a server, points it at the tester, calls
 * StartConnectionTest and pumps frames until the status is no longer -1, the value that stands
 * while no result is in. Status, log lines and the state of the manager's own ConnectionTester are
 * then compared. The timeout test uses no pumping: it steps a replaced clock and calls Update
 * itself.
 */
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include "Runtime/Network/Multiplayer/ConnectionTester.h"
#include "tests/TestSupport/LocalConnectionTester.h"

namespace MultiplayerTests
{
namespace
{
// Moves only when a test writes to it, so a minute can pass between two frames without any
// waiting.
double g_TesterClock = 0.0;
double TesterClock()
{
    return g_TesterClock;
}

class NetworkConnectionTest : public NetworkManagerTest
{
protected:
    NetworkManager& TestedServer(LocalConnectionTester& tester)
    {
        NetworkManager& server = StartServer();
        server.SetConnectionTesterAddress(tester.Address());
        return server;
    }

    // Any status other than -1 ends the wait, the error -2 included, so a true result says only
    // that the test finished. Callers still have to check which status it was.
    bool PumpUntilDone(NetworkManager& manager)
    {
        return PumpUntil({&manager}, [&] { return manager.GetConnectionTestStatus() != -1; });
    }
};

TEST_F(NetworkConnectionTest, TheNatTypeCodesGiveTheirResults)
{
    struct Case
    {
        uint8_t code;
        // Codes 0 to 4 each have a status of their own; 5, the first one past them, must end as -2
        // with a log line instead of passing through as a number.
        int32_t status;
    } cases[] = {{0, 2}, {1, 7}, {2, 8}, {3, 5}, {4, 6}, {5, -2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.code));
        LocalConnectionTester tester;
        tester.SetNatType(c.code);
        NetworkManager& server = TestedServer(tester);
        LogCapture log;
        server.StartConnectionTest(1);
        ASSERT_TRUE(PumpUntilDone(server)) << log.Text();
        EXPECT_EQ(c.status, server.GetConnectionTestStatus());
        EXPECT_EQ(1u, log.Count("Starting NAT connection test."));
        EXPECT_EQ(c.status == -2 ? 1u : 0u, log.Count("Connection Tester returned invalid NAT type."));
        // A finished test has to leave its peer shut down and its state back at 0, whichever
        // status it ended with.
        EXPECT_FALSE(server.GetConnectionTester()->GetPeer().IsActive());
        EXPECT_EQ(0, server.GetConnectionTester()->GetTestState());
    }
}

TEST_F(NetworkConnectionTest, APortTestIsAnsweredOrConnectedBack)
{
    // The same request ends as 3 when the tester does not connect back and as 2 when it does.
    for (bool connectBack : {false, true})
    {
        SCOPED_TRACE(connectBack);
        LocalConnectionTester tester;
        tester.SetConnectBack(connectBack);
        NetworkManager& server = TestedServer(tester);
        LogCapture log;
        server.StartConnectionTest(2);
        ASSERT_TRUE(PumpUntilDone(server)) << log.Text();
        EXPECT_EQ(connectBack ? 2 : 3, server.GetConnectionTestStatus());
        EXPECT_EQ(1u, log.Count("Connection Tester requesting test on external IP and port " +
                                std::to_string(PortOf(server))));
        // Comparing the whole vector also shows that the request was sent once: a repeat would add
        // a second entry.
        EXPECT_EQ(std::vector<int32_t>{int32_t(PortOf(server))}, tester.RequestedPorts());
        ConnectionTester& own = *server.GetConnectionTester();
        EXPECT_EQ(connectBack ? 2 : 3, own.GetStatus());
        EXPECT_FALSE(own.GetPeer().IsActive());
        // The result stands on the next frames.
        server.Update();
        EXPECT_EQ(connectBack ? 2 : 3, server.GetConnectionTestStatus());
    }
}

TEST_F(NetworkConnectionTest, ATestGivesUpAfterSixtySeconds)
{
    LocalConnectionTester tester;
    NetworkManager& server = TestedServer(tester);
    // The clock has to be in place, and set, before the test starts, because the sixty seconds
    // count from the start time.
    server.SetRealtimeFunction(&TesterClock);
    g_TesterClock = 500.0;
    server.StartConnectionTest(2);
    // 500 + 59 = 559 is still within the limit; the later step to 561 is 61 seconds in and must
    // time out.
    g_TesterClock += 59.0;
    server.Update();
    EXPECT_NE(-2, server.GetConnectionTestStatus());
    g_TesterClock += 2.0;
    LogCapture log;
    server.Update();
    EXPECT_EQ(-2, server.GetConnectionTestStatus());
    EXPECT_EQ(1u, log.Count("Timeout during connection test"));
    server.Update();
    EXPECT_EQ(-2, server.GetConnectionTestStatus());
}

TEST_F(NetworkConnectionTest, ABanAFullTesterOrAClosedConnectionFinishesTheTestWithAnError)
{
    {
        LocalConnectionTester tester;
        tester.Ban("127.0.0.1");
        NetworkManager& server = TestedServer(tester);
        LogCapture log;
        server.StartConnectionTest(2);
        ASSERT_TRUE(PumpUntilDone(server));
        EXPECT_EQ(-2, server.GetConnectionTestStatus());
        EXPECT_EQ(1u, log.Count("The connection tester has banned this connection."));
    }
    {
        // Its one connection taken by another.
        LocalTransportServer::Options full;
        full.maximumClients = 1;
        LocalConnectionTester tester(full);
        std::unique_ptr<transport::TransportPeer> other = TransportTests::StartLoopbackPeer(1);
        ASSERT_TRUE(other->Connect("127.0.0.1", tester.Port(), "", 0, 12, 500));
        // The other peer must hold the only slot before the server tries; otherwise the server
        // could get in first and the test would take its normal course.
        ASSERT_TRUE(TransportTests::TakeUntil(*other, transport::ID_CONNECTION_REQUEST_ACCEPTED));
        NetworkManager& server = TestedServer(tester);
        LogCapture log;
        server.StartConnectionTest(2);
        ASSERT_TRUE(PumpUntilDone(server)) << log.Text();
        EXPECT_EQ(-2, server.GetConnectionTestStatus());
        EXPECT_EQ(1u, log.Count("The connection tester is not accepting new connections, test finished."))
            << log.Text();
    }
    {
        // The tester takes the request and closes the connection.
        LocalConnectionTester tester;
        // A tester that keeps silent leaves the test unfinished, so the closed connection is what
        // ends it.
        tester.SetAnswering(false);
        NetworkManager& server = TestedServer(tester);
        LogCapture log;
        server.StartConnectionTest(7);
        // Waiting for the request makes sure the connection is lost in mid-test, not before it was
        // set up.
        ASSERT_TRUE(PumpUntil({&server}, [&] { return !tester.RequestedPorts().empty(); }));
        tester.CloseConnections();
        ASSERT_TRUE(PumpUntilDone(server));
        EXPECT_EQ(-2, server.GetConnectionTestStatus());
        EXPECT_EQ(1u, log.Count("Disconnected from connection tester.")) << log.Text();
    }
}
} // namespace
} // namespace MultiplayerTests
