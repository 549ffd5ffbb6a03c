#include "Platform/Transport/LightweightDatabaseClient.h"
#include "Platform/Transport/NatPunchthroughClient.h"
#include "Platform/Transport/NatTypeDetectionClient.h"
#include "Platform/Transport/TransportFrames.h"
#include "tests/Platform/Transport/TransportTestSupport.h"
#include "tests/TestSupport/LocalNATFacilitator.h"
#include "tests/TestSupport/LocalNATTypeServer.h"
#include "tests/TestSupport/LocalTableServer.h"

#include <gtest/gtest.h>

#include <string>

namespace TransportTests
{
namespace
{
using namespace transport;

const uint8_t kTestVersionStamp[3] = {2, 0, 0};

std::vector<CellUpdate> HostRow(const std::string& name, double players)
{
    std::vector<CellUpdate> cells(8);
    const char* names[8] = {
        "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    for (int i = 0; i < 8; ++i)
        cells[i].columnName = names[i];
    cells[0].cell.SetNumber(0);
    cells[1].cell.SetText(name);
    cells[2].cell.SetNumber(players);
    cells[3].cell.SetNumber(16);
    cells[4].cell.SetNumber(1);
    const char ip[16] = "127.0.0.1";
    cells[5].cell.SetBinary(ip, sizeof(ip));
    cells[6].cell.SetNumber(25000);
    cells[7].cell.SetText("a comment");
    return cells;
}

Packet ViewOf(Taken& taken)
{
    Packet packet;
    packet.systemAddress = taken.from;
    packet.guid = taken.guid;
    packet.data = taken.bytes.data();
    packet.length = uint32_t(taken.bytes.size());
    return packet;
}

class TransportTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        client = StartLoopbackPeer(1);
        client->AttachPlugin(&database);
        EXPECT_EQ(client.get(), database.GetPeer());
        ConnectToPort(*client, server.Port());
    }
    void TearDown() override
    {
        client->DetachPlugin(&database);
        EXPECT_EQ(nullptr, database.GetPeer());
    }

    DataTable Query(const char* table, const char* password = "")
    {
        database.QueryTable(table, password, kTestVersionStamp, server.Address(), false);
        Taken reply;
        DataTable read;
        EXPECT_TRUE(TakeUntil(*client, ID_DATABASE_QUERY_REPLY, &reply));
        EXPECT_TRUE(LightweightDatabaseClient::ReadQueryReply(ViewOf(reply), read));
        return read;
    }

    uint8_t AwaitNotice(std::initializer_list<uint8_t> ids)
    {
        uint8_t seen = 0;
        EXPECT_TRUE(SpinUntil(
            [&]
            {
                Packet* packet = client->Receive();
                if (packet == nullptr)
                    return false;
                for (uint8_t id : ids)
                    if (packet->data[0] == id)
                        seen = id;
                client->DeallocatePacket(packet);
                return seen != 0;
            },
            std::chrono::seconds(20)));
        return seen;
    }

    LocalTableServer server;
    std::unique_ptr<TransportPeer> client;
    LightweightDatabaseClient database;
};

TEST_F(TransportTableTest, RowIsAddedFoundUpdatedByIdAndRemoved)
{
    ASSERT_TRUE(database.UpdateRow("Corva Echo", "", kTestVersionStamp, 1, nullptr, HostRow("first game", 1),
                                   server.Address(), false));
    DataTable table = Query("Corva Echo");
    EXPECT_EQ("Corva Echo", table.name);
    ASSERT_EQ(1u, table.rows.size());
    const TableRow& row = table.rows[0];
    ASSERT_NE(nullptr, table.Cell(row, "Game name"));
    EXPECT_EQ(kCellText, table.Cell(row, "Game name")->type);
    EXPECT_EQ("first game", table.Cell(row, "Game name")->bytes);
    EXPECT_EQ(1.0, table.Cell(row, "Connected players")->number);
    EXPECT_EQ(25000.0, table.Cell(row, "Port")->number);
    EXPECT_EQ(kCellBinary, table.Cell(row, "IP address")->type);
    EXPECT_EQ(16u, table.Cell(row, "IP address")->bytes.size());
    EXPECT_EQ(nullptr, table.Cell(row, "No such column"));
    const uint32_t rowId = row.rowId;

    ASSERT_TRUE(database.UpdateRow("Corva Echo", "", kTestVersionStamp, 1, &rowId, HostRow("first game", 5),
                                   server.Address(), false));
    table = Query("Corva Echo");
    ASSERT_EQ(1u, table.rows.size());
    EXPECT_EQ(rowId, table.rows[0].rowId);
    EXPECT_EQ(5.0, table.Cell(table.rows[0], "Connected players")->number);

    ASSERT_TRUE(database.UpdateRow("Corva Echo", "", kTestVersionStamp, 1, nullptr, HostRow("second game", 2),
                                   server.Address(), false));
    database.RemoveRow("Corva Echo", "", rowId, server.Address(), false);
    table = Query("Corva Echo");
    ASSERT_EQ(1u, table.rows.size());
    EXPECT_NE(rowId, table.rows[0].rowId);
    EXPECT_EQ("second game", table.Cell(table.rows[0], "Game name")->bytes);

    // The version stamp travels with every query and update.
    int stamped = 0;
    for (const LocalTransportServer::Received& received : server.ReceivedPackets())
    {
        if (received.bytes.size() < 4 ||
            (received.bytes[0] != kFrameTableQuery && received.bytes[0] != kFrameTableUpdate))
            continue;
        EXPECT_EQ(0, std::memcmp(received.bytes.data() + 1, kTestVersionStamp, 3));
        ++stamped;
    }
    EXPECT_EQ(6, stamped);
}

TEST_F(TransportTableTest, UnknownTableAndWrongPasswordHaveTheirNotices)
{
    database.QueryTable("Nobody plays this", "", kTestVersionStamp, server.Address(), false);
    EXPECT_EQ(ID_DATABASE_UNKNOWN_TABLE, AwaitNotice({ID_DATABASE_UNKNOWN_TABLE, ID_DATABASE_QUERY_REPLY}));
    database.RemoveRow("Nobody plays this", "", 1, server.Address(), false);
    EXPECT_EQ(ID_DATABASE_UNKNOWN_TABLE, AwaitNotice({ID_DATABASE_UNKNOWN_TABLE, ID_DATABASE_QUERY_REPLY}));

    server.SetTablePassword("Locked", "key");
    database.QueryTable("Locked", "guess", kTestVersionStamp, server.Address(), false);
    EXPECT_EQ(ID_DATABASE_INCORRECT_PASSWORD, AwaitNotice({ID_DATABASE_INCORRECT_PASSWORD, ID_DATABASE_QUERY_REPLY}));
    ASSERT_TRUE(
        database.UpdateRow("Locked", "guess", kTestVersionStamp, 1, nullptr, HostRow("x", 1), server.Address(), false));
    EXPECT_EQ(ID_DATABASE_INCORRECT_PASSWORD, AwaitNotice({ID_DATABASE_INCORRECT_PASSWORD, ID_DATABASE_QUERY_REPLY}));
    EXPECT_EQ(0u, Query("Locked", "key").rows.size());
}

// Answers every packet with the bytes the test gives: replies no real
// server would send.
class ScriptedReplyServer : public LocalTransportServer
{
public:
    explicit ScriptedReplyServer(std::vector<uint8_t> reply) : LocalTransportServer(Options()), m_Reply(reply)
    {
        Start();
    }
    ~ScriptedReplyServer() override { Stop(); }

protected:
    void Handle(const Packet& packet) override
    {
        m_Peer.Send(m_Reply.data(), m_Reply.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
    }

private:
    std::vector<uint8_t> m_Reply;
};

TEST(TransportPluginTest, RepliesThatDoNotParseComeAsModifiedPackets)
{
    const std::vector<std::vector<uint8_t>> replies = {
        {kFrameTableReply, ID_DATABASE_QUERY_REPLY, 0, 5, 'a'}, // table name cut short
        {kFrameTableReply, ID_DATABASE_QUERY_REPLY, 0, 0, 1, 0, 1, 'c', 0, 0xFF, 0xFF, 0xFF,
         0xFF},                                                             // rows beyond the bytes
        {kFrameTableReply, 42},                                             // no such notice
        {kFrameNatResult, ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1},                // no address
        {kFrameNatResult, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // no such notice
        {kFrameNatTypeResult},                                              // no code
        {kFrameNatTypeResult, 1, 2},                                        // trailing byte
    };
    for (const std::vector<uint8_t>& reply : replies)
    {
        SCOPED_TRACE(int(reply[0]));
        ScriptedReplyServer server(reply);
        std::unique_ptr<TransportPeer> client = StartLoopbackPeer(1);
        LightweightDatabaseClient database;
        NatPunchthroughClient punch;
        NatTypeDetectionClient natType;
        client->AttachPlugin(&database);
        client->AttachPlugin(&punch);
        client->AttachPlugin(&natType);
        ConnectToPort(*client, server.Port());
        ASSERT_TRUE(natType.DetectNATType(server.Address()));
        std::vector<Taken> before;
        Taken modified;
        ASSERT_TRUE(TakeUntil(*client, ID_MODIFIED_PACKET, &modified, &before));
        EXPECT_EQ(server.Address(), modified.from);
        EXPECT_TRUE(before.empty());
        client->DetachPlugin(&natType);
        client->DetachPlugin(&punch);
        client->DetachPlugin(&database);
    }
}

class TransportNatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(facilitator.IsRunning());
        for (int i = 0; i < 2; ++i)
        {
            peers[i] = StartLoopbackPeer(2);
            peers[i]->AttachPlugin(&clients[i]);
            ConnectToPort(*peers[i], facilitator.Port());
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i)
            peers[i]->DetachPlugin(&clients[i]);
    }

    LocalNATFacilitator facilitator;
    std::unique_ptr<TransportPeer> peers[2];
    NatPunchthroughClient clients[2];
};

TEST_F(TransportNatTest, OpenToAConnectedGuidSucceedsOnBothSides)
{
    ASSERT_TRUE(clients[0].OpenNAT(peers[1]->GetGuid(), facilitator.Address()));
    Taken initiator, target;
    ASSERT_TRUE(TakeUntil(*peers[0], ID_NAT_PUNCHTHROUGH_SUCCEEDED, &initiator));
    ASSERT_TRUE(TakeUntil(*peers[1], ID_NAT_PUNCHTHROUGH_SUCCEEDED, &target));
    ASSERT_EQ(2u, initiator.bytes.size());
    EXPECT_NE(0, initiator.bytes[1]);
    EXPECT_EQ(peers[1]->GetInternalID(), initiator.from);
    EXPECT_EQ(peers[1]->GetGuid(), initiator.guid);
    ASSERT_EQ(2u, target.bytes.size());
    EXPECT_EQ(0, target.bytes[1]);
    EXPECT_EQ(peers[0]->GetInternalID(), target.from);
    // The initiator then connects to the address it was given.
    ASSERT_TRUE(peers[0]->Connect("127.0.0.1", initiator.from.port, "", 0));
    ASSERT_TRUE(TakeUntil(*peers[0], ID_CONNECTION_REQUEST_ACCEPTED));
}

TEST_F(TransportNatTest, UnknownGuidGivesTargetNotConnected)
{
    TransportGUID stranger;
    stranger.g = 0x1234567890ull;
    ASSERT_TRUE(clients[0].OpenNAT(stranger, facilitator.Address()));
    Taken reply;
    ASSERT_TRUE(TakeUntil(*peers[0], ID_NAT_TARGET_NOT_CONNECTED, &reply));
    EXPECT_EQ(facilitator.Address(), reply.from);
    BitStream in(reply.bytes.data() + 1, reply.bytes.size() - 1);
    uint64_t guid = 0;
    ASSERT_TRUE(in.Read(guid));
    EXPECT_EQ(stranger.g, guid);
    EXPECT_FALSE(clients[0].OpenNAT(stranger, LoopbackAddress(1))) << "not connected to that facilitator";
}

TEST_F(TransportNatTest, LostAndFailedComeOnTheFacilitatorsWord)
{
    facilitator.SetNextOutcome(ID_NAT_CONNECTION_TO_TARGET_LOST);
    ASSERT_TRUE(clients[0].OpenNAT(peers[1]->GetGuid(), facilitator.Address()));
    Taken lost;
    ASSERT_TRUE(TakeUntil(*peers[0], ID_NAT_CONNECTION_TO_TARGET_LOST, &lost));
    BitStream lostIn(lost.bytes.data() + 1, lost.bytes.size() - 1);
    uint64_t guid = 0;
    ASSERT_TRUE(lostIn.Read(guid));
    EXPECT_EQ(peers[1]->GetGuid().g, guid);

    facilitator.SetNextOutcome(ID_NAT_PUNCHTHROUGH_FAILED);
    ASSERT_TRUE(clients[0].OpenNAT(peers[1]->GetGuid(), facilitator.Address()));
    Taken initiator, target;
    ASSERT_TRUE(TakeUntil(*peers[0], ID_NAT_PUNCHTHROUGH_FAILED, &initiator));
    ASSERT_TRUE(TakeUntil(*peers[1], ID_NAT_PUNCHTHROUGH_FAILED, &target));
    bool initiated = false;
    BitStream first(initiator.bytes.data() + 1, initiator.bytes.size() - 1);
    ASSERT_TRUE(first.ReadBit(initiated));
    EXPECT_TRUE(initiated);
    BitStream second(target.bytes.data() + 1, target.bytes.size() - 1);
    ASSERT_TRUE(second.ReadBit(initiated));
    EXPECT_FALSE(initiated);
    EXPECT_EQ(peers[0]->GetGuid(), target.guid);
}

class TransportNatTypeTest : public ::testing::TestWithParam<uint8_t>
{
};

TEST_P(TransportNatTypeTest, ResultCarriesTheServersCode)
{
    LocalNATTypeServer server;
    ASSERT_TRUE(server.IsRunning());
    server.SetNatType(GetParam());
    std::unique_ptr<TransportPeer> client = StartLoopbackPeer(1);
    NatTypeDetectionClient detection;
    client->AttachPlugin(&detection);
    EXPECT_FALSE(detection.DetectNATType(server.Address())) << "not connected yet";
    ConnectToPort(*client, server.Port());
    ASSERT_TRUE(detection.DetectNATType(server.Address()));
    Taken result;
    ASSERT_TRUE(TakeUntil(*client, ID_NAT_TYPE_DETECTION_RESULT, &result));
    ASSERT_EQ(2u, result.bytes.size());
    EXPECT_EQ(GetParam(), result.bytes[1]);
    EXPECT_EQ(server.Address(), result.from);
    client->DetachPlugin(&detection);
}

// 0 to 4 are the codes a server gives; 9 is one the multiplayer layer refuses.
INSTANTIATE_TEST_SUITE_P(Codes, TransportNatTypeTest, ::testing::Values(0, 1, 2, 3, 4, 9));
} // namespace
} // namespace TransportTests
