/*
 * Runs transport peers against each other over loopback and checks what their users see: notices,
 * messages, addresses, GUIDs and connection counts. A test starts peers on ports chosen by the
 * system, connects them, acts on one side and waits with TakeUntil for the effect on the other.
 * Plain UDP sockets take a peer's place where silence or junk is wanted. Delivery is asynchronous,
 * so a count or a negative result is checked after a notice or a marker message that must come
 * later than what is being tested.
 */
#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportPeer.h"
#include "tests/Platform/Transport/TransportTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace TransportTests
{
namespace
{
using namespace transport;

// The port asked for is 0, so a port other than 0 in the internal address shows that the bound one
// is read back. It must return to 0 on shutdown, and the same object must be able to start again.
TEST(TransportPeerTest, BoundPortIsReportedOnlyWhileActive)
{
    TransportPeer peer;
    EXPECT_FALSE(peer.IsActive());
    EXPECT_EQ(0, peer.GetInternalID().port);
    ASSERT_TRUE(peer.Startup(2, 1, 0, "127.0.0.1"));
    EXPECT_TRUE(peer.IsActive());
    EXPECT_NE(0, peer.GetInternalID().port);
    EXPECT_EQ("127.0.0.1", peer.GetInternalID().ToString(false));
    // Matches the first argument of Startup.
    EXPECT_EQ(2, peer.GetMaximumNumberOfPeers());
    EXPECT_FALSE(peer.Startup(2, 1, 0, "127.0.0.1")) << "a started peer does not start again";
    peer.Shutdown(0);
    EXPECT_FALSE(peer.IsActive());
    EXPECT_EQ(0, peer.GetInternalID().port);
    // And it starts again afterwards.
    ASSERT_TRUE(peer.Startup(1, 1, 0, "127.0.0.1"));
    EXPECT_NE(0, peer.GetInternalID().port);
}

TEST(TransportPeerTest, RightPasswordConnectsBothSidesWithTheirGuids)
{
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(4);
    std::unique_ptr<TransportPeer> client = StartLoopbackPeer(1);
    server->SetIncomingPassword("secret", 6);
    EXPECT_EQ("secret", server->GetIncomingPassword());
    // Connect returns before the handshake is done; the outcome arrives as a notice on both sides.
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetInternalID().port, "secret", 6, 12, 500));
    Taken accepted, incoming;
    ASSERT_TRUE(TakeUntil(*client, ID_CONNECTION_REQUEST_ACCEPTED, &accepted));
    ASSERT_TRUE(TakeUntil(*server, ID_NEW_INCOMING_CONNECTION, &incoming));
    EXPECT_EQ(server->GetGuid(), accepted.guid);
    EXPECT_EQ(server->GetInternalID(), accepted.from);
    EXPECT_EQ(client->GetGuid(), incoming.guid);
    // The server sees the client under its bound port, since nothing translates addresses on
    // loopback. That lets the tests name a peer by GetInternalID from either side.
    EXPECT_EQ(client->GetInternalID(), incoming.from);
    EXPECT_TRUE(client->IsConnected(server->GetInternalID()));
    EXPECT_TRUE(server->IsConnected(client->GetInternalID()));
    EXPECT_EQ(1, server->NumberOfConnections());
    EXPECT_EQ(client->GetGuid(), server->GetGuidFromSystemAddress(client->GetInternalID()));
    EXPECT_NE(client->GetGuid(), server->GetGuid());
}

// Names what stands in the way of an attempt; the test body prepares the matching situation for
// each value.
enum class Refusal
{
    WrongPassword,
    Banned,
    Full,
    Twice,
};

// Pairs a cause with the notice the refused client must receive.
struct RefusalCase
{
    const char* name;
    Refusal refusal;
    uint8_t notice;
};

class TransportRefusalTest : public ::testing::TestWithParam<RefusalCase>
{
};

// Prepares one obstacle, makes one attempt and checks that it changed no connection count. The
// password is right except in the wrong-password case, so the obstacle is the sole reason for the
// refusal.
TEST_P(TransportRefusalTest, RefusedAttemptGetsItsNoticeAndNoConnection)
{
    const RefusalCase& c = GetParam();
    // With a single place, one other peer is enough to fill the server.
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(1);
    std::unique_ptr<TransportPeer> client = StartLoopbackPeer(2);
    // Declared outside the branch so that the peer lives to the end of the test; destroyed
    // earlier, it would give up the place it is there to fill.
    std::unique_ptr<TransportPeer> first;
    server->SetIncomingPassword("pw", 2);
    const char* password = "pw";
    if (c.refusal == Refusal::WrongPassword)
        password = "wrong";
    if (c.refusal == Refusal::Banned)
        server->AddToBanList("127.0.0.1");
    if (c.refusal == Refusal::Full)
    {
        first = StartLoopbackPeer(1);
        ConnectLoopback(*first, *server, "pw");
    }
    // The client itself now holds the server's one place, yet the expected notice is
    // ID_ALREADY_CONNECTED and not the one for a full server.
    if (c.refusal == Refusal::Twice)
        ConnectLoopback(*client, *server, "pw");
    // 0 for the wrong password and the ban, 1 for the full server and the second attempt; a
    // refusal must leave it so.
    const uint16_t before = server->NumberOfConnections();

    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetInternalID().port, password, int(std::strlen(password))));
    Taken notice;
    std::vector<Taken> skipped;
    ASSERT_TRUE(TakeUntil(*client, c.notice, &notice, &skipped));
    EXPECT_EQ(server->GetInternalID(), notice.from);
    for (const Taken& other : skipped)
        EXPECT_NE(ID_CONNECTION_REQUEST_ACCEPTED, other.id());
    EXPECT_EQ(before, server->NumberOfConnections());
    // In the Twice case the earlier connection has to survive the refused second attempt.
    EXPECT_EQ(c.refusal == Refusal::Twice ? 1 : 0, client->NumberOfConnections());
}

INSTANTIATE_TEST_SUITE_P(Refusals, TransportRefusalTest,
                         ::testing::Values(RefusalCase{"WrongPassword", Refusal::WrongPassword, ID_INVALID_PASSWORD},
                                           RefusalCase{"Banned", Refusal::Banned, ID_CONNECTION_BANNED},
                                           RefusalCase{"Full", Refusal::Full, ID_NO_FREE_INCOMING_CONNECTIONS},
                                           RefusalCase{"Twice", Refusal::Twice, ID_ALREADY_CONNECTED}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The list works on a peer that was never started, and a ban covers the given address and not its
// neighbour.
TEST(TransportPeerTest, BanListIsByAddressText)
{
    TransportPeer peer;
    peer.AddToBanList("10.0.0.1");
    EXPECT_TRUE(peer.IsBanned("10.0.0.1"));
    EXPECT_FALSE(peer.IsBanned("10.0.0.2"));
    peer.RemoveFromBanList("10.0.0.1");
    EXPECT_FALSE(peer.IsBanned("10.0.0.1"));
}

TEST(TransportPeerTest, UnansweredAttemptFailsAfterItsAttempts)
{
    // A socket that never answers stands where a server would.
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address;
    // Clearing the structure also leaves the port at 0, so bind picks a free one and getsockname
    // below finds out which.
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding keeps the port occupied: the datagrams sent there are taken in and left unread, so
    // the attempt meets silence and not an error from a closed port.
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));

    std::unique_ptr<TransportPeer> client = StartLoopbackPeer(1);
    // The small last two arguments make the attempt give up early and keep the test short.
    ASSERT_TRUE(client->Connect("127.0.0.1", ntohs(address.sin_port), "", 0, 3, 20));
    Taken failed;
    ASSERT_TRUE(TakeUntil(*client, ID_CONNECTION_ATTEMPT_FAILED, &failed));
    // A failed attempt is reported under the address that was tried, as no peer ever answered with
    // one.
    EXPECT_EQ(LoopbackAddress(ntohs(address.sin_port)), failed.from);
    EXPECT_EQ(0, client->NumberOfConnections());
    // The slot is free again.
    ASSERT_TRUE(client->Connect("127.0.0.1", ntohs(address.sin_port), "", 0, 1, 20));
    // The client was started with 1, so this second attempt could not run if the failed one still
    // held its place.
    ASSERT_TRUE(TakeUntil(*client, ID_CONNECTION_ATTEMPT_FAILED));
    ::close(silent);
}

// These calls fail at once with false and no notice to wait for. The .invalid domain is reserved
// and does not resolve.
TEST(TransportPeerTest, ConnectRefusesUnresolvableHostsAndInactivePeers)
{
    LogCapture quiet;
    std::unique_ptr<TransportPeer> client = StartLoopbackPeer(1);
    EXPECT_FALSE(client->Connect("no-such-host.invalid", 4000, "", 0));
    TransportPeer inactive;
    EXPECT_FALSE(inactive.Connect("127.0.0.1", 4000, "", 0));
    EXPECT_FALSE(inactive.Ping("127.0.0.1", 4000));
    // Refused although broadcast is set: a peer that was not started has nobody to send to.
    EXPECT_FALSE(inactive.Send(reinterpret_cast<const uint8_t*>("x"), 1, HIGH_PRIORITY, RELIABLE, 0,
                               LoopbackAddress(4000), true));
}

// Two clients leave one server in different ways, and the notices must tell an announced close
// from a silent loss.
TEST(TransportPeerTest, CloseGivesDisconnectionAndAVanishedPeerConnectionLost)
{
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(2, 1000);
    std::unique_ptr<TransportPeer> closing = StartLoopbackPeer(1, 1000);
    std::unique_ptr<TransportPeer> vanishing = StartLoopbackPeer(1, 1000);
    ConnectLoopback(*closing, *server);
    ConnectLoopback(*vanishing, *server);

    closing->CloseConnection(server->GetInternalID(), true);
    // The closing side stops counting the connection as soon as the call returns, before the
    // server has reported anything.
    EXPECT_FALSE(closing->IsConnected(server->GetInternalID()));
    Taken closed;
    ASSERT_TRUE(TakeUntil(*server, ID_DISCONNECTION_NOTIFICATION, &closed));
    EXPECT_EQ(closing->GetInternalID(), closed.from);
    EXPECT_EQ(closing->GetGuid(), closed.guid);

    // Gone without a word: the other side notices by ENet's time-out.
    const SystemAddress vanished = vanishing->GetInternalID();
    vanishing->Shutdown(0);
    Taken lost;
    ASSERT_TRUE(TakeUntil(*server, ID_CONNECTION_LOST, &lost));
    EXPECT_EQ(vanished, lost.from);
    // Both clients are gone by now, one by each way, so no place may stay occupied.
    EXPECT_EQ(0, server->NumberOfConnections());
}

TEST(TransportPeerTest, GracefulShutdownTellsTheOtherSide)
{
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(1);
    std::unique_ptr<TransportPeer> client = StartLoopbackPeer(1);
    ConnectLoopback(*client, *server);
    // In contrast to the Shutdown(0) above, a time is given here, and the other side must hear a
    // disconnection and not a loss.
    server->Shutdown(2000);
    ASSERT_TRUE(TakeUntil(*client, ID_DISCONNECTION_NOTIFICATION));
    EXPECT_EQ(0, client->NumberOfConnections());
}

// Gives each test a freshly connected pair. The server has places to spare, which the hostile
// datagram test uses for one more client.
class TransportPairTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = StartLoopbackPeer(4);
        client = StartLoopbackPeer(1);
        ConnectLoopback(*client, *server);
    }

    std::unique_ptr<TransportPeer> server;
    std::unique_ptr<TransportPeer> client;
};

// Messages of an application identifier (beyond the kit's), numbered.
BitStream NumberedMessage(uint32_t number, size_t padding = 0)
{
    // Lays out one byte of identifier, four bytes of number and then the padding, so a message is
    // 5 + padding bytes long.
    BitStream out;
    out.Write(uint8_t(130));
    out.Write(number);
    for (size_t i = 0; i < padding; ++i)
        out.Write(uint8_t(i));
    return out;
}

// Reads back the number NumberedMessage wrote, passing over the identifier in front of it.
uint32_t NumberOf(const Taken& taken)
{
    BitStream in(taken.bytes.data(), taken.bytes.size());
    uint8_t id = 0;
    uint32_t number = 0;
    in.Read(id);
    in.Read(number);
    return number;
}

TEST_F(TransportPairTest, ReliableMessagesArriveAllAndInOrder)
{
    const uint32_t count = 300;
    // The padding runs through 0, 100 and on to 600, so neighbouring messages differ in size: for
    // i = 9 it is 9 % 7 * 100 = 200, a message of 205 bytes.
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_TRUE(client->Send(NumberedMessage(i, i % 7 * 100), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                 server->GetInternalID(), false));
    for (uint32_t i = 0; i < count; ++i)
    {
        Taken message;
        ASSERT_TRUE(TakeUntil(*server, 130, &message));
        // One message is taken per round and its number must be the loop's own, so a lost,
        // repeated or swapped message fails at its position.
        ASSERT_EQ(i, NumberOf(message));
        EXPECT_EQ(5 + i % 7 * 100, message.bytes.size());
        EXPECT_EQ(client->GetGuid(), message.guid);
    }
}

// One message at a time, so that the packet given back before each is the
// one its bytes arrive in: each must hold exactly what was sent, whether it
// is shorter or longer than the one before, or too long to be reused.
TEST_F(TransportPairTest, EachMessageArrivesWholeInAPacketGivenBackBeforeIt)
{
    // Short messages follow long ones and long ones follow short, so leftover bytes or an old
    // length would show. The one of length 1 is nothing but its identifier.
    const size_t lengths[] = {256, 3, 250, 1, 257, 40, 1000, 2};
    for (size_t k = 0; k < std::size(lengths); ++k)
    {
        std::vector<uint8_t> sent(lengths[k]);
        sent[0] = 130;
        // Adding k shifts the pattern from message to message: byte 1 is 7 in the first and 8 in
        // the second. Bytes left from the message before would therefore not match.
        for (size_t i = 1; i < sent.size(); ++i)
            sent[i] = uint8_t(i * 7 + k);
        ASSERT_TRUE(
            client->Send(sent.data(), sent.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
        Taken message;
        // Taken before the next one is sent, so no two messages are under way at once and the
        // packet just used can come back.
        ASSERT_TRUE(TakeUntil(*server, 130, &message));
        EXPECT_EQ(sent, message.bytes) << "message " << k;
        EXPECT_EQ(client->GetGuid(), message.guid);
    }
}

TEST_F(TransportPairTest, UnreliableMessagesAreNeverOlderAfterNewer)
{
    const uint32_t count = 300;
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_TRUE(
            client->Send(NumberedMessage(i), HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0, server->GetInternalID(), false));
    // A reliable message after them marks the end.
    ASSERT_TRUE(client->Send(NumberedMessage(count), HIGH_PRIORITY, RELIABLE, 0, server->GetInternalID(), false));
    std::vector<uint32_t> numbers;
    for (;;)
    {
        Taken message;
        ASSERT_TRUE(TakeUntil(*server, 130, &message));
        numbers.push_back(NumberOf(message));
        // The marker's number is 300, one past the last unreliable one, so it cannot be confused
        // with them.
        if (numbers.back() == count)
            break;
    }
    // Gaps are allowed, but the numbers must rise strictly: 0, 1, 4, 300 passes, while 0, 4, 1 or
    // a repeated 4 fails.
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_LT(numbers[i - 1], numbers[i]) << "at " << i;
}

TEST_F(TransportPairTest, TimeStampedMessageArrivesWithItsTime)
{
    const TransportTime now = GetTransportTime();
    // The stamp wraps the message: identifier, eight bytes of time, then the inner identifier 131
    // and its value.
    BitStream out;
    out.Write(uint8_t(ID_TIMESTAMP));
    out.Write(static_cast<uint64_t>(now));
    out.Write(uint8_t(131));
    out.Write(int32_t(-7));
    ASSERT_TRUE(client->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    Taken message;
    // The first byte counts as the message's identifier, so the wait is for ID_TIMESTAMP and not
    // for 131.
    ASSERT_TRUE(TakeUntil(*server, ID_TIMESTAMP, &message));
    BitStream in(message.bytes.data(), message.bytes.size());
    uint8_t id = 0, inner = 0;
    uint64_t time = 0;
    int32_t value = 0;
    // The && reads the fields from left to right and stops at the first that fails, which keeps
    // them in the order they were written.
    ASSERT_TRUE(in.Read(id) && in.Read(time) && in.Read(inner) && in.Read(value));
    // Sender and receiver share this process, so the time must come back exactly as sent.
    EXPECT_EQ(now, time);
    EXPECT_EQ(131, inner);
    EXPECT_EQ(-7, value);
    EXPECT_LE(time, GetTransportTime());
}

TEST_F(TransportPairTest, SendRefusesUnknownTargetsEmptyAndOversizedPackets)
{
    LogCapture quiet;
    const uint8_t byte = 130;
    // No peer is connected at that address, and without broadcast a message needs a connected
    // target.
    EXPECT_FALSE(client->Send(&byte, 1, HIGH_PRIORITY, RELIABLE, 0, LoopbackAddress(1), false));
    EXPECT_FALSE(client->Send(&byte, 0, HIGH_PRIORITY, RELIABLE, 0, server->GetInternalID(), false));
    // One byte more than allowed, which with the full-sized message further down tests both sides
    // of the limit.
    std::vector<uint8_t> big(kMaximumPacketSize + 1, 130);
    EXPECT_FALSE(client->Send(big.data(), big.size(), HIGH_PRIORITY, RELIABLE, 0, server->GetInternalID(), false));
    // The largest allowed one goes through whole.
    big.resize(kMaximumPacketSize);
    // The first byte stays 130 as the identifier; the second now differs from the uniform filling,
    // so the comparison is not between identical bytes alone.
    big[1] = 0x5A;
    ASSERT_TRUE(client->Send(big.data(), big.size(), HIGH_PRIORITY, RELIABLE, 0, server->GetInternalID(), false));
    Taken message;
    ASSERT_TRUE(TakeUntil(*server, 130, &message));
    EXPECT_EQ(big, message.bytes);
}

// A frame that does not parse must reach the user as a modified packet from its sender, one notice
// per frame, without costing the connection.
TEST_F(TransportPairTest, FramesThatDoNotParseComeAsModifiedPackets)
{
    const std::vector<std::vector<uint8_t>> broken = {
        {ID_RPC, 200, 'x'},                          // name longer than the bytes
        {ID_RPC, 0, 0, 0, 0, 0},                     // empty name
        {ID_RPC, 1, 'f', 0, 0, 0, 64, 1},            // 64 bits announced, 8 there
        {ID_TIMESTAMP, 1, 2, 3},                     // time stamp cut short
        {kFrameHello, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, // handshake after the handshake
        std::vector<uint8_t>(1 + kHandshakeAnswerSize, kFrameAnswer),
    };
    for (const std::vector<uint8_t>& bytes : broken)
        ASSERT_TRUE(client->Send(bytes.data(), bytes.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                 server->GetInternalID(), false));
    // Sent over the same ordered channel as the broken frames, so when it arrives they have all
    // been dealt with.
    ASSERT_TRUE(client->Send(NumberedMessage(1), HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    std::vector<Taken> before;
    ASSERT_TRUE(TakeUntil(*server, 130, nullptr, &before, false));
    // Six frames were sent and six notices must precede the marker; none may be swallowed or
    // reported twice.
    ASSERT_EQ(broken.size(), before.size());
    for (const Taken& taken : before)
    {
        EXPECT_EQ(ID_MODIFIED_PACKET, taken.id());
        EXPECT_EQ(client->GetInternalID(), taken.from);
    }
    EXPECT_EQ(1, server->NumberOfConnections());
}

// Throws datagrams that belong to no connection at the server's port and then checks that old and
// new connections still work.
TEST_F(TransportPairTest, HostileDatagramsAreIgnored)
{
    const int hostile = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(hostile, 0);
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(server->GetInternalID().port);
    uint8_t junk[512];
    // Lengths grow from 1 by 7 to 1 + 63 * 7 = 442 bytes, which stays within the buffer of 512.
    for (int round = 0; round < 64; ++round)
    {
        // The contents are computed, not random, so a failure comes back on the next run; the
        // round shifts the pattern.
        for (size_t i = 0; i < sizeof(junk); ++i)
            junk[i] = uint8_t(i * 31 + round * 17);
        ::sendto(hostile, junk, size_t(1 + round * 7), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    }
    ::close(hostile);
    // The connection still carries messages, and a new peer still connects.
    ASSERT_TRUE(client->Send(NumberedMessage(9), HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    Taken message;
    ASSERT_TRUE(TakeUntil(*server, 130, &message));
    EXPECT_EQ(9u, NumberOf(message));
    std::unique_ptr<TransportPeer> late = StartLoopbackPeer(1);
    ConnectLoopback(*late, *server);
}

// With the broadcast flag set, the address names the one peer to leave out and not the one to
// reach.
TEST(TransportPeerTest, BroadcastReachesEveryoneButTheTarget)
{
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(3);
    std::unique_ptr<TransportPeer> clients[3];
    for (std::unique_ptr<TransportPeer>& client : clients)
    {
        client = StartLoopbackPeer(1);
        ConnectLoopback(*client, *server);
    }
    const SystemAddress excluded = clients[0]->GetInternalID();
    ASSERT_TRUE(server->Send(NumberedMessage(1), HIGH_PRIORITY, RELIABLE_ORDERED, 0, excluded, true));
    // Then a message to the excluded one alone: over its ordered channel it
    // would come after the broadcast, had that reached it.
    ASSERT_TRUE(server->Send(NumberedMessage(2), HIGH_PRIORITY, RELIABLE_ORDERED, 0, excluded, false));
    // Starts at 1 because client 0 is the one left out.
    for (int i = 1; i < 3; ++i)
    {
        Taken message;
        ASSERT_TRUE(TakeUntil(*clients[i], 130, &message));
        EXPECT_EQ(1u, NumberOf(message));
    }
    Taken first;
    ASSERT_TRUE(TakeUntil(*clients[0], 130, &first));
    // This is the first application message client 0 has taken, so the number 2 proves that the
    // broadcast numbered 1 did not reach it.
    EXPECT_EQ(2u, NumberOf(first));
    // Broadcast to the unassigned address reaches all.
    ASSERT_TRUE(server->Send(NumberedMessage(3), HIGH_PRIORITY, RELIABLE_ORDERED, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
    for (std::unique_ptr<TransportPeer>& client : clients)
    {
        Taken message;
        ASSERT_TRUE(TakeUntil(*client, 130, &message));
        EXPECT_EQ(3u, NumberOf(message));
    }
}

// Neither peer calls Connect: ping and pong travel outside any connection.
TEST(TransportPeerTest, UnconnectedPingIsAnsweredWithPongAndItsTime)
{
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(1);
    std::unique_ptr<TransportPeer> pinger = StartLoopbackPeer(1);
    const TransportTime before = GetTransportTime();
    ASSERT_TRUE(pinger->Ping("127.0.0.1", server->GetInternalID().port));
    Taken pong;
    ASSERT_TRUE(TakeUntil(*pinger, ID_PONG, &pong));
    // One identifier byte and eight bytes of time; the reader below skips the first.
    ASSERT_EQ(9u, pong.bytes.size());
    EXPECT_EQ(server->GetInternalID(), pong.from);
    BitStream in(pong.bytes.data() + 1, 8);
    uint64_t time = 0;
    ASSERT_TRUE(in.Read(time));
    // The time must lie between the moment before the ping and now. Both peers run in this
    // process, so they go by one clock.
    EXPECT_GE(time, before);
    EXPECT_LE(time, GetTransportTime());
    // Answering a ping must not take up a place on the server.
    EXPECT_EQ(0, server->NumberOfConnections());
}
} // namespace
} // namespace TransportTests
