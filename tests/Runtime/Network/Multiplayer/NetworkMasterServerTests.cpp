/*
 * Runs a MasterServerInterface against a LocalMasterServer and checks host registration, row
 * updates, host list queries, server notices, redirects and quitting. The fixture replaces the
 * interface listing and the clock, so the address cell and the time limits depend on what a test
 * sets. Some steps go over a real connection, with Pump updating both ends until a condition
 * holds; others hand raw bytes to HandlePacket through Dispatch and see the effect at once.
 * Results are read from captured log lines, recorded script events, the rows held by the server
 * and the interface's own members. The interface finds the network manager through the game
 * manager table, so a test that needs one must set it there before calling.
 */
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include "Platform/Transport/TransportFrames.h"
#include "Runtime/Network/Multiplayer/MasterServerInterface.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/TestSupport/LocalMasterServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

namespace MultiplayerTests
{
namespace
{
using transport::BitStream;
using transport::CellUpdate;
using transport::SystemAddress;

// Time as the interface sees it. It moves only when a test adds to it, so the real seconds spent
// in Pump do not use up the two, ten or twenty second limits under test.
double g_MasterClock = 0.0;
double MasterClock()
{
    return g_MasterClock;
}

// The text must be a dotted quad, because the result of the parse is not looked at. inet_pton
// writes the four address bytes in network order at the start of the address.
NetworkInterfaceAddress IPv4Interface(const char* text, bool up = true)
{
    NetworkInterfaceAddress entry;
    entry.up = up;
    entry.family = AF_INET;
    inet_pton(AF_INET, text, entry.address);
    return entry;
}

// Loopback, one down interface, an IPv6 one and twelve more: ten are taken.
bool ReplacedInterfaces(std::vector<NetworkInterfaceAddress>& addresses)
{
    addresses.push_back(IPv4Interface("127.0.0.1"));
    // Neither this entry nor the loopback and IPv6 ones may reach the address cell: the
    // registration test expects its first slot to hold 192.168.100.1.
    addresses.push_back(IPv4Interface("10.9.9.9", false));
    NetworkInterfaceAddress six;
    six.up = true;
    six.family = AF_INET6;
    six.address[15] = 1;
    addresses.push_back(six);
    // Twelve usable addresses exceed the ten slots on purpose. Numbers 1 to 10 fill the cell and
    // 11 and 12 are dropped.
    for (int i = 1; i <= 12; ++i)
        addresses.push_back(IPv4Interface(("192.168.100." + std::to_string(i)).c_str()));
    return true;
}

// The failing listing: it leaves the list as it was and returns false.
bool FailedInterfaces(std::vector<NetworkInterfaceAddress>&)
{
    return false;
}

// Must equal the "corva-test" literal the tests use to add and look up rows on the local server.
const core::string kGameType("corva-test");

// Shared set-up for the tests. It owns the local server and the interface under test, and installs
// process-wide settings that TearDown has to take back.
class NetworkMasterServer : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        // Each test starts from the same time, whatever the one before it added.
        g_MasterClock = 1000.0;
        // Has to be in place before a host registers, since the address cell comes from this
        // listing. The setting is static and outlives the interface, which is why TearDown resets
        // it.
        MasterServerInterface::SetInterfaceAddressSource(&ReplacedInterfaces);
        master = NewTestObject<MasterServerInterface>();
        master->SetRealtimeFunction(&MasterClock);
        master->SetMasterServerAddress(masterServer.Address());
        SetGameManager(kManagerMasterServerInterface, master);
    }

    void TearDown() override
    {
        {
            // The block limits the log capture to the destruction of the interface.
            LogCapture quiet;
            DestroySingleObject(master);
        }
        // The table still holds a pointer to the destroyed interface at this point. It is cleared
        // before the base class tears down its managers, so nothing can reach the dead object
        // through it.
        SetGameManager(kManagerMasterServerInterface, nullptr);
        SetGameManager(kManagerNetworkManager, nullptr);
        MasterServerInterface::SetInterfaceAddressSource(nullptr);
        NetworkManagerTest::TearDown();
    }

    // Starts a server and makes it the current network manager. RegisterHost takes no manager
    // argument and refuses when the current one is not running.
    NetworkManager& ServerForMaster()
    {
        NetworkManager& server = StartServer();
        SetGameManager(kManagerNetworkManager, &server);
        return server;
    }

    // Alternates the two updates on the calling thread and tests the condition after each round,
    // so a condition sees the effect of the round just done. Pass null for the manager when only
    // the interface takes part, as the queries do. The wait is limited to 20 seconds of real time.
    bool Pump(NetworkManager* manager, const std::function<bool()>& condition)
    {
        return SpinUntil(
            [&]
            {
                if (manager != nullptr)
                    manager->Update();
                master->Update();
                return condition();
            },
            std::chrono::seconds(20));
    }

    // A registered server: the row and its id.
    NetworkManager& RegisteredServer()
    {
        // An id of -1 means not registered. The check is an EXPECT because an ASSERT cannot be
        // used in a function that returns a value, so a test goes on even when registration timed
        // out.
        NetworkManager& server = ServerForMaster();
        master->RegisterHost(kGameType, core::string("Echo"), core::string("dark"));
        EXPECT_TRUE(Pump(&server, [&] { return master->GetRegistrationID() != -1; }));
        return server;
    }

    // Returns the first cell with that column name, or null. The pointer leads into the given
    // vector and lasts no longer than its cells. Callers dereference it directly, so the name has
    // to be one of the row's eight columns.
    static const CellUpdate* Find(const std::vector<CellUpdate>& cells, const char* name)
    {
        for (const CellUpdate& cell : cells)
            if (cell.columnName == name)
                return &cell;
        return nullptr;
    }

    // Delivers a packet as if it had come from the given address, without using the connection.
    // The bytes are taken by value because the packet needs a writable pointer; it borrows them
    // for the duration of the call only. The ten-byte notice, for example, gives a bitSize of 80.
    void Dispatch(std::vector<uint8_t> bytes, const SystemAddress& from)
    {
        transport::Packet packet;
        packet.systemAddress = from;
        packet.data = bytes.data();
        packet.length = uint32_t(bytes.size());
        packet.bitSize = packet.length * 8;
        master->HandlePacket(packet);
    }

    LocalMasterServer masterServer;
    // Made in SetUp and destroyed in TearDown; the tests only borrow it.
    MasterServerInterface* master = nullptr;
};

TEST_F(NetworkMasterServer, ARegistrationConnectsFirstThenSendsTheEightCellsAndTakesTheID)
{
    NetworkManager& server = ServerForMaster();
    LogCapture log;
    master->RegisterHost(kGameType, core::string("Echo"), core::string("dark"));
    // There is no connection yet, so the call only starts one and remembers the request. The row
    // goes out from a later Update, once the connection stands.
    EXPECT_TRUE(master->m_PendingRegistration);
    EXPECT_EQ(1u, log.Count("Attempting to connect to master server at 127.0.0.1:" +
                            std::to_string(masterServer.Port())));
    ASSERT_TRUE(Pump(&server, [&] { return master->GetRegistrationID() != -1; })) << log.Text();
    EXPECT_FALSE(master->m_PendingRegistration);
    EXPECT_TRUE(master->m_Registered);
    EXPECT_EQ(1u, log.Count("Connected to master server at 127.0.0.1:"));
    EXPECT_EQ(1u, log.Count("Received identifier " + std::to_string(master->GetRegistrationID()) +
                            " from master server"));
    // Exactly one event for the whole exchange, raised for the successful registration.
    EXPECT_EQ((std::vector<std::string>{"OnMasterServerEvent:listener:0x3"}), Heard("OnMasterServerEvent"));
    // The two ones are connected players and player limit. A server that is not dedicated counts
    // itself in both.
    EXPECT_EQ(1u, log.Count("Sent host registration to master server, registering a non-NAT assisted game as\n "
                            "\"Echo\", 1, 1, not password protected, \"dark\""))
        << log.Text();

    const std::vector<LocalMasterServer::Row> rows = masterServer.Rows("corva-test");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(uint32_t(master->GetRegistrationID()), rows[0].rowId);
    const std::vector<CellUpdate>& cells = rows[0].cells;
    const char* names[] = {"NAT",      "Game name", "Connected players", "Player limit", "Password protected",
                           "IP address", "Port",    "Comment"};
    ASSERT_EQ(8u, cells.size());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(names[i], cells[i].columnName);
    EXPECT_EQ(0.0, cells[0].cell.number);
    EXPECT_EQ("Echo", cells[1].cell.bytes);
    EXPECT_EQ(transport::kCellText, cells[1].cell.type);
    EXPECT_EQ(1.0, cells[2].cell.number) << "no players and the server itself";
    EXPECT_EQ(1.0, cells[3].cell.number);
    EXPECT_EQ(0.0, cells[4].cell.number);
    EXPECT_EQ(transport::kCellBinary, cells[5].cell.type);
    ASSERT_EQ(160u, cells[5].cell.bytes.size()) << "ten entries of 16 bytes";
    EXPECT_EQ(std::string("192.168.100.1\0\0\0", 16), cells[5].cell.bytes.substr(0, 16));
    // Offset 144 is 9 * 16, the tenth and last slot.
    EXPECT_EQ(std::string("192.168.100.10\0\0", 16), cells[5].cell.bytes.substr(144, 16));
    EXPECT_EQ(double(PortOf(server)), cells[6].cell.number);
    EXPECT_EQ("dark", cells[7].cell.bytes);
}

// A server that is not dedicated adds itself to both numbers: 3 players and a limit of 8 become 4
// and 9. A dedicated one reports 3 and 8 as they are. The password cell is 1 only for the case
// with a password.
TEST_F(NetworkMasterServer, TheRowCountsPlayersLimitAndPasswordByTheDedicatedFlag)
{
    struct Case
    {
        bool dedicated;
        int players;
        int32_t limit;
        const char* password;
        double connected, limitCell, protectedCell;
    } cases[] = {
        {false, 3, 8, "", 4.0, 9.0, 0.0},
        {true, 3, 8, "secret", 3.0, 8.0, 1.0},
    };
    NetworkManager& server = RegisteredServer();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dedicated);
        // The players of the previous case must go first, or the second case would count six.
        server.m_Players.clear();
        for (int i = 0; i < c.players; ++i)
        {
            PlayerRecord record;
            record.playerIndex = 100 + i;
            record.address = Address(("10.0.0." + std::to_string(i + 1) + ":1").c_str());
            server.m_Players.push_back(record);
        }
        server.m_MaxConnections = c.limit;
        server.GetPeer().SetIncomingPassword(c.password, int(std::strlen(c.password)));
        master->SetDedicatedServer(c.dedicated);
        // Called directly, so no clock step is needed, and the row is read from the interface
        // itself, so the test does not wait for the server.
        master->SendHostUpdate();
        const std::vector<CellUpdate>& row = master->GetHostRow();
        EXPECT_EQ(c.connected, Find(row, "Connected players")->cell.number);
        EXPECT_EQ(c.limitCell, Find(row, "Player limit")->cell.number);
        EXPECT_EQ(c.protectedCell, Find(row, "Password protected")->cell.number);
    }
    // These records have no real connections behind them, so they are removed before the server is
    // torn down.
    server.m_Players.clear();
}

TEST_F(NetworkMasterServer, ASecondRegistrationWithinTwoSecondsAndAnUnchangedRowSendNothing)
{
    NetworkManager& server = RegisteredServer();
    // Baseline for the wait below, which needs to see an update arrive after the registration.
    const size_t updates = masterServer.UpdateCount();
    LogCapture log;
    // The clock has stood still since the registration, so this is 1.5 seconds after it and inside
    // the two-second limit. The second call is dropped whole: the stored name stays "Echo".
    g_MasterClock += 1.5;
    master->RegisterHost(kGameType, core::string("Other"), core::string("x"));
    EXPECT_EQ(0u, log.Count("Sent host registration"));
    EXPECT_EQ("Echo", std::string(master->m_GameName.c_str()));

    // The periodic update: nothing changed, nothing sent.
    g_MasterClock += 11.0;
    // The clock is at 1012.5 and an update is due, but the row equals the one last sent.
    master->Update();
    EXPECT_EQ(0u, log.Count("Sent host update"));
    // A changed limit goes out with the row's id.
    server.m_MaxConnections = 5;
    // A further 11 seconds make the next update due, this time with a changed row.
    g_MasterClock += 11.0;
    master->Update();
    EXPECT_EQ(1u, log.Count("Sent host update to master server with identifier " +
                            std::to_string(master->GetRegistrationID())));
    // The log line proves only the sending; the arrival needs both ends pumped.
    ASSERT_TRUE(Pump(&server, [&] { return masterServer.UpdateCount() > updates; }));
    const std::vector<LocalMasterServer::Row> rows = masterServer.Rows("corva-test");
    // Still one row: the update replaced the registered row and did not add another.
    ASSERT_EQ(1u, rows.size());
    // The limit of 5 plus the server itself.
    EXPECT_EQ(6.0, Find(rows[0].cells, "Player limit")->cell.number);
}

// Each case breaks a single condition, and the refusal must come before anything is marked
// pending.
TEST_F(NetworkMasterServer, ARegistrationThatCannotGoAheadReportsItsEvent)
{
    struct Case
    {
        const char* type;
        const char* name;
        bool running;
        const char* text;
        const char* event;
    } cases[] = {
        {"", "Echo", true, "Empty game type given during host registration, aborting", "0x0"},
        {"corva-test", "", true, "Empty game name given during host registration, aborting", "0x1"},
        {"corva-test", "Echo", false, "It's not possible to register a host until it is running.", "0x2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The cases with an empty type or name use a running server, so that the missing text is
        // the only reason to refuse.
        NetworkManager& manager = c.running ? StartServer() : NewManager();
        SetGameManager(kManagerNetworkManager, &manager);
        // Drops events from the previous case and from starting the server, since a single event
        // is expected below.
        TestEvents().clear();
        LogCapture log;
        master->RegisterHost(core::string(c.type), core::string(c.name), core::string("x"));
        EXPECT_EQ(1u, log.Count(c.text)) << log.Text();
        EXPECT_EQ((std::vector<std::string>{std::string("OnMasterServerEvent:listener:") + c.event}),
                  Heard("OnMasterServerEvent"));
        EXPECT_FALSE(master->m_PendingRegistration);
        EXPECT_FALSE(master->m_Registered);
    }
}

TEST_F(NetworkMasterServer, AFailedInterfaceListingRegistersAnEmptyAddressList)
{
    // Replaces the listing set by SetUp and must come before the registration that reads it. The
    // failure is logged, yet the host still gets its id, with a zero-length address cell.
    MasterServerInterface::SetInterfaceAddressSource(&FailedInterfaces);
    LogCapture log;
    NetworkManager& server = RegisteredServer();
    (void)server;
    EXPECT_EQ(1u, log.Count("Could not retrieve internal IP address. Host registration failed."));
    EXPECT_TRUE(Find(master->GetHostRow(), "IP address")->cell.bytes.empty());
}

TEST_F(NetworkMasterServer, AQueryReadsTheHostListSkippingMalformedRows)
{
    // Builds a row in the column order used for registration. An empty ip or a zero port leaves
    // that cell without a value, which makes the row malformed for the reader.
    auto row = [](const char* name, const std::string& ip, double port)
    {
        std::vector<CellUpdate> cells(8);
        const char* names[] = {"NAT",      "Game name", "Connected players", "Player limit", "Password protected",
                               "IP address", "Port",    "Comment"};
        for (size_t i = 0; i < 8; ++i)
            cells[i].columnName = names[i];
        cells[0].cell.SetNumber(1);
        cells[1].cell.SetText(name);
        cells[2].cell.SetNumber(2);
        cells[3].cell.SetNumber(8);
        cells[4].cell.SetNumber(1);
        if (!ip.empty())
            cells[5].cell.SetBinary(ip.data(), ip.size());
        if (port != 0)
            cells[6].cell.SetNumber(port);
        cells[7].cell.SetText(std::string("about ") + name);
        return cells;
    };
    masterServer.SetServerText("welcome");
    // Two padded slots of 16 bytes make 32, which has to come back as two addresses. The explicit
    // length is needed because of the embedded zeros.
    masterServer.AddRow("corva-test", row("Two", std::string("10.0.0.1\0\0\0\0\0\0\0\0", 16) +
                                                     std::string("10.0.0.2\0\0\0\0\0\0\0\0", 16), 7000));
    // This row and the next lack a port and an address. Both are left out of the list, giving the
    // two malformed-data messages and four hosts out of six rows.
    masterServer.AddRow("corva-test", row("NoPort", std::string("10.0.0.3\0\0\0\0\0\0\0\0", 16), 0));
    masterServer.AddRow("corva-test", row("NoIP", "", 7001));
    // 20 bytes is not a whole number of 16-byte slots. The host stays in the list, but without an
    // address.
    masterServer.AddRow("corva-test", row("Twenty", std::string(20, '1'), 7002));
    // The second slot is all zeros and counts as unused, so one address remains.
    masterServer.AddRow("corva-test", row("OneOfTwo", std::string("10.0.0.4\0\0\0\0\0\0\0\0", 16) +
                                                          std::string(16, '\0'), 7003));
    // Sixteen characters fill the slot with no terminating zero, so the reader has to stop at the
    // slot's end by itself.
    masterServer.AddRow("corva-test", row("Unended", std::string(16, '7'), 7004));
    LogCapture log;
    master->QueryHostList(kGameType);
    EXPECT_TRUE(master->m_PendingQuery);
    ASSERT_TRUE(Pump(nullptr, [&] { return !Heard("OnMasterServerEvent").empty(); })) << log.Text();
    EXPECT_EQ((std::vector<std::string>{"OnMasterServerEvent:listener:0x4"}), Heard("OnMasterServerEvent"));
    EXPECT_EQ(2u, log.Count("Received malformed data in the host list from the master server\n"));
    EXPECT_EQ(1u, log.Count("Malformed data inside IP information packet. Size was 20.000000"));
    const std::vector<HostData>& hosts = master->GetHostList();
    // The order of the rows is kept: Two, Twenty, OneOfTwo, Unended.
    ASSERT_EQ(4u, hosts.size());
    EXPECT_EQ("Two", std::string(hosts[0].gameName.c_str()));
    EXPECT_EQ("corva-test", std::string(hosts[0].gameType.c_str()));
    EXPECT_EQ(1, hosts[0].useNat);
    EXPECT_EQ(2, hosts[0].connectedPlayers);
    EXPECT_EQ(8, hosts[0].playerLimit);
    EXPECT_TRUE(hosts[0].passwordProtected);
    EXPECT_EQ(7000, hosts[0].port);
    ASSERT_EQ(2u, hosts[0].ip.size());
    EXPECT_EQ("10.0.0.2", std::string(hosts[0].ip[1].c_str()));
    EXPECT_EQ("welcome", std::string(hosts[0].serverText.c_str()));
    EXPECT_EQ("about Two", std::string(hosts[0].comment.c_str()));
    EXPECT_TRUE(hosts[1].ip.empty()) << "the 20-byte cell gives no address";
    ASSERT_EQ(1u, hosts[2].ip.size());
    EXPECT_EQ("10.0.0.4", std::string(hosts[2].ip[0].c_str()));
    ASSERT_EQ(1u, hosts[3].ip.size());
    EXPECT_EQ(std::string(16, '7'), std::string(hosts[3].ip[0].c_str()));

    // The query peer goes 20 seconds after the last query.
    EXPECT_TRUE(master->GetPeer().IsActive());
    // 19 seconds after the query the peer must still be there; two more make 21 and pass the
    // limit.
    g_MasterClock += 19.0;
    master->Update();
    EXPECT_TRUE(master->GetPeer().IsActive());
    g_MasterClock += 2.0;
    master->Update();
    EXPECT_FALSE(master->GetPeer().IsActive());
}

TEST_F(NetworkMasterServer, AnUnknownGameTypeAndABanAreReported)
{
    LogCapture log;
    master->QueryHostList(core::string("nobody-plays-this"));
    ASSERT_TRUE(Pump(nullptr, [&] { return log.Count("Unkown game type") == 1; })) << log.Text();
    // A ban shows up as a failed connection. The open one is closed so that the next query has to
    // connect again and meets the ban.
    master->ShutdownQueryPeer(0);
    // The unknown-type notice leaves this flag set, so it is cleared by hand.
    master->m_PendingQuery = false;

    masterServer.Ban("127.0.0.1");
    master->QueryHostList(kGameType);
    ASSERT_TRUE(Pump(nullptr, [&] { return !Heard("OnFailedToConnectToMasterServer").empty(); })) << log.Text();
    // The event carries the packet id in hexadecimal: id 22 gives 0x16.
    EXPECT_EQ((std::vector<std::string>{"OnFailedToConnectToMasterServer:listener:0x16"}),
              Heard("OnFailedToConnectToMasterServer"));
    EXPECT_EQ(1u, log.Count("Temporarily banned from the master server"));
}

TEST_F(NetworkMasterServer, EachNoticeOfTheMasterServerHasItsTextAndMessage)
{
    // A manager that is not running as a server, so the loss of the connection is reported as an
    // event. A registered server reconnects instead, as a later test shows.
    NetworkManager& client = NewManager();
    SetGameManager(kManagerNetworkManager, &client);
    const SystemAddress from = masterServer.Address();
    // The id byte, a four-byte length with the high byte first, then the text: a length of 5 and
    // "hello".
    std::vector<uint8_t> notice = {202, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'};
    // Announces 9 bytes but carries 2. The text must be refused, not read past the end of the
    // packet.
    std::vector<uint8_t> liar = {202, 0, 0, 0, 9, 'h', 'i'};
    // A packet, the log text and event it must cause (null for no event), and whether the query is
    // still pending afterwards. Ids 200 and 201 appear with bodies too short to be used and must
    // end as unknown messages; a 201 with two full addresses is a redirect.
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* text;
        const char* message;
        bool pendingQueryAfter;
    } cases[] = {
        {{15}, "Failed to connect to master server at 127.0.0.1:", "OnFailedToConnectToMasterServer:listener:0xF",
         true},
        {{16}, "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt "
               "disconnection.",
         "OnFailedToConnectToMasterServer:listener:0x10", false},
        {{19}, "Disconnected from master server", "OnDisconnectedFromMasterServer:listener:0x13", false},
        {{20}, "Connection with master server lost", "OnDisconnectedFromMasterServer:listener:0x14", false},
        {{22}, "Temporarily banned from the master server", "OnFailedToConnectToMasterServer:listener:0x16", true},
        {{79}, "Unkown game type", nullptr, true},
        {{80}, "Incorrect master server password", nullptr, true},
        {notice, "Message from master server: hello", nullptr, true},
        {liar, "Message from master server of 9 bytes was refused: only 2 bytes came.", nullptr, true},
        {{200, 1, 2}, "Unknown message from master server (127.0.0.1:", nullptr, true},
        {{201, 1, 2, 3}, "Unknown message from master server (127.0.0.1:", nullptr, true},
        {{99}, "Unknown message from master server (127.0.0.1:", nullptr, true},
    };
    client.SetDebugLevel(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TestEvents().clear();
        // Set again for each case because some notices clear the query flag.
        master->m_PendingQuery = true;
        master->m_PendingRegistration = true;
        LogCapture log;
        Dispatch(c.bytes, from);
        EXPECT_EQ(1u, log.Count(c.text)) << log.Text();
        // Compares the full event list, not one event name, so an extra event also fails the case.
        if (c.message != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.message}, TestEvents());
        else
            EXPECT_TRUE(TestEvents().empty());
        EXPECT_EQ(c.pendingQueryAfter, master->m_PendingQuery);
    }
    master->m_PendingQuery = false;
    master->m_PendingRegistration = false;
}

TEST_F(NetworkMasterServer, AServerThatLosesTheMasterServerResendsItsRow)
{
    NetworkManager& server = RegisteredServer();
    // Makes the row differ from the one last sent; an unchanged row would not go out.
    server.m_MaxConnections = 3;
    master->m_PendingRegistration = true;
    LogCapture log;
    // No Pump follows: the resend must happen within this one call.
    Dispatch({transport::ID_CONNECTION_LOST}, masterServer.Address());
    EXPECT_EQ(1u, log.Count("Lost connection to master server, reconnecting and resending host info"));
    EXPECT_EQ(0u, log.Count("Connection with master server lost"));
    EXPECT_TRUE(Heard("OnDisconnectedFromMasterServer").empty());
    EXPECT_EQ(1u, log.Count("Sent host update to master server with identifier")) << log.Text();
    // The limit of 3 plus the server itself.
    EXPECT_EQ(4.0, Find(master->GetHostRow(), "Player limit")->cell.number);
}

// One redirect packet, handled in two roles: a server sends its further updates to the new
// address, while a client repeats its host list query there. Both remember the addresses they
// leave.
TEST_F(NetworkMasterServer, ARedirectMovesTheMasterServerAndTheFacilitator)
{
    const SystemAddress newMaster = Address("10.20.30.40:23467");
    const SystemAddress newFacilitator = Address("10.20.30.41:50006");
    for (bool asServer : {true, false})
    {
        SCOPED_TRACE(asServer);
        NetworkManager& manager = asServer ? StartServer() : NewManager();
        SetGameManager(kManagerNetworkManager, &manager);
        const SystemAddress oldMaster = masterServer.Address();
        // The first pass leaves the interface at another address if the redirect worked. oldMaster
        // is read from the local server, so setting it here gives both passes the same start.
        master->SetMasterServerAddress(oldMaster);
        const SystemAddress oldFacilitator = Address("10.1.1.1:50005");
        manager.SetFacilitatorAddress(oldFacilitator);
        // Set by hand because no registration or query came before, and the repeated query needs a
        // type to ask for.
        master->m_GameType = kGameType;
        BitStream redirect;
        // The order is fixed: id byte, master server address, facilitator address. Swapping the
        // two would exchange their roles.
        redirect.Write(uint8_t(201));
        transport::WriteSystemAddress(redirect, newMaster);
        transport::WriteSystemAddress(redirect, newFacilitator);
        LogCapture log;
        Dispatch(std::vector<uint8_t>(redirect.GetData(), redirect.GetData() + redirect.GetNumberOfBytesUsed()),
                 oldMaster);
        EXPECT_TRUE(master->GetMasterServerAddress() == newMaster);
        EXPECT_TRUE(manager.m_OldMasterServerAddress == oldMaster);
        EXPECT_TRUE(manager.m_FacilitatorAddress == newFacilitator);
        EXPECT_TRUE(manager.m_OldFacilitatorAddress == oldFacilitator);
        EXPECT_EQ(1u, log.Count("Changing facilitator location to 10.20.30.41:50006"));
        if (asServer)
            EXPECT_EQ(1u, log.Count("Redirecting master server host updates to 10.20.30.40:23467"));
        else
        {
            EXPECT_EQ(1u, log.Count("Redirecting master server host list queries to 10.20.30.40:23467"));
            EXPECT_TRUE(master->m_PendingQuery) << "the query is asked again of the new master server";
        }
        // Ends the connection attempt that the redirect started, so the second pass begins without
        // it.
        master->ShutdownQueryPeer(0);
        master->m_PendingQuery = false;
        master->m_PendingRegistration = false;
    }
}

TEST_F(NetworkMasterServer, DisconnectRemovesTheRegistrationAndQuitHandlingForgetsIt)
{
    NetworkManager& server = RegisteredServer();
    ASSERT_EQ(1u, masterServer.Rows("corva-test").size());
    server.Disconnect(200, true);
    // The interface forgets its id and game type within Disconnect. The row on the server goes
    // later, hence the wait below.
    EXPECT_EQ(-1, master->GetRegistrationID());
    EXPECT_FALSE(master->m_Registered);
    EXPECT_TRUE(master->m_GameType.empty());
    // Nothing is updated while waiting, so the removal has to be on its way already when
    // Disconnect returns.
    EXPECT_TRUE(SpinUntil([&] { return masterServer.Rows("corva-test").empty(); }, std::chrono::seconds(20)));

    // ApplicationWillQuit acts only when the input manager has a quit requested, so one has to be
    // in the table.
    InputManager* input = NewTestObject<InputManager>();
    SetGameManager(kManagerInputManager, input);
    master->m_PendingQuery = true;
    master->SetUpdateRate(3);
    // Without a quit request the call must change nothing.
    master->ApplicationWillQuit();
    EXPECT_TRUE(master->m_PendingQuery) << "only while quitting";
    input->RequestQuit();
    master->ApplicationWillQuit();
    EXPECT_FALSE(master->m_PendingQuery);
    // The rate of 3 set above is back at 10, and the address returns to an empty host with port
    // 23466.
    EXPECT_EQ(10, master->m_UpdateRate);
    EXPECT_EQ(0u, master->GetMasterServerAddress().binaryAddress);
    EXPECT_EQ(23466, master->GetMasterServerAddress().port);
    input->CancelQuit();
    // The fixture does not know about this object, so the test takes it out of the table before
    // destroying it.
    SetGameManager(kManagerInputManager, nullptr);
    DestroySingleObject(input);
}
} // namespace
} // namespace MultiplayerTests
