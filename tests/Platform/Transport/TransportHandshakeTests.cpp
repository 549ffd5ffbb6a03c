/*
 * Tests the password handshake, first as plain calculation and then over loopback connections. The
 * connecting side says hello with its GUID, the accepting side sends a challenge with its own GUID
 * and a nonce, the answer is an HMAC over both GUIDs and the nonce, and an accept or a reject ends
 * the exchange. Some tests run two real peers; others put a bare ENet host on one side, so that
 * single frames can be read, repeated or altered. That host moves only while the test calls it,
 * whereas the peer under test works on by itself.
 */
#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportHandshake.h"
#include "Platform/Transport/TransportPeer.h"
#include "tests/Platform/Transport/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace TransportTests
{
namespace
{
using namespace transport;

// Writes the high half of a byte before the low one, so 0xb9 becomes b9 and the text can be set
// beside a digest in its usual form.
std::string HandshakeHex(const HandshakeAnswer& answer)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : answer.bytes)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// A fixed nonce of 0, 1, 2 and so on, which makes the answers repeatable; a random one would rule
// out comparing with literals.
HandshakeNonce CountingNonce()
{
    HandshakeNonce nonce;
    for (size_t i = 0; i < kHandshakeNonceSize; ++i)
        nonce.bytes[i] = uint8_t(i);
    return nonce;
}

TEST(TransportHandshakeTest, AnswerIsTheHmacOverNonceAndBothGuids)
{
    const TransportGUID connecting{0x0102030405060708ull}, accepting{0x1112131415161718ull};
    HandshakeAnswer answer;
    ASSERT_TRUE(ComputeHandshakeAnswer("pw", CountingNonce(), connecting, accepting, answer));
    // A literal pins down the order and byte order of the inputs. Comparing two results of the
    // same function would not notice a change made to both, although peers built before and after
    // it could no longer connect.
    EXPECT_EQ("77b933ae167f7e8bf8ee40a24162c96c2e69a8e7cfac8e9a90ea81c42ce48d91", HandshakeHex(answer));
    ASSERT_TRUE(ComputeHandshakeAnswer("", CountingNonce(), connecting, accepting, answer));
    EXPECT_EQ("bf18fabdbb94ab0f683a0a79be62dd927da0c43c6ac764303ab4544d96a7625e", HandshakeHex(answer));

    // Any input changed gives another answer.
    HandshakeAnswer right, other;
    ASSERT_TRUE(ComputeHandshakeAnswer("pw", CountingNonce(), connecting, accepting, right));
    HandshakeNonce changed = CountingNonce();
    // Flips a single bit in the last byte, so an answer that left out the end of the nonce would
    // be found out.
    changed.bytes[kHandshakeNonceSize - 1] ^= 1;
    // One set of inputs that must not give the reference answer; the name tells which row failed.
    struct Variant
    {
        const char* name;
        std::string password;
        HandshakeNonce nonce;
        TransportGUID connecting, accepting;
    };
    // A row departs from the reference in one respect. The swapped row holds the same two GUIDs in
    // the other order, so it matters which side is connecting and which is accepting.
    const Variant variants[] = {
        {"password", "pW", CountingNonce(), connecting, accepting},
        {"nonce", "pw", changed, connecting, accepting},
        {"connecting guid", "pw", CountingNonce(), TransportGUID{connecting.g + 1}, accepting},
        {"sides swapped", "pw", CountingNonce(), accepting, connecting},
    };
    for (const Variant& v : variants)
    {
        ASSERT_TRUE(ComputeHandshakeAnswer(v.password, v.nonce, v.connecting, v.accepting, other));
        EXPECT_FALSE(HandshakeAnswersMatch(right, other)) << v.name;
    }
    // The unchanged inputs once more: the answer depends on them alone, so the mismatches above
    // come from the variants and not from chance.
    ASSERT_TRUE(ComputeHandshakeAnswer("pw", CountingNonce(), connecting, accepting, other));
    EXPECT_TRUE(HandshakeAnswersMatch(right, other));
}

TEST(TransportHandshakeTest, NoncesAreFreshEachTime)
{
    HandshakeNonce first, second;
    ASSERT_TRUE(MakeHandshakeNonce(first));
    ASSERT_TRUE(MakeHandshakeNonce(second));
    // Two random nonces could in principle be equal, but the chance is too small to matter. A
    // constant or reseeded source fails here.
    EXPECT_NE(0, std::memcmp(first.bytes, second.bytes, kHandshakeNonceSize));
}

// A pair of passwords and the notice the client must get; the notice also decides which connection
// counts are expected.
struct PasswordCase
{
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and must differ from the other rows.
    const char* name;
    const char* server;
    const char* client;
    uint8_t notice;
};

class TransportPasswordTest : public ::testing::TestWithParam<PasswordCase>
{
};

// Runs one attempt between two real peers. The client's notice is awaited first, because the
// counts mean something only after the attempt has ended.
TEST_P(TransportPasswordTest, AttemptEndsAsThePasswordsDecide)
{
    const PasswordCase& c = GetParam();
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(2);
    std::unique_ptr<TransportPeer> client = StartLoopbackPeer(1);
    server->SetIncomingPassword(c.server, int(std::strlen(c.server)));
    // True means that the attempt has begun; a wrong password is reported later, through the
    // notice.
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetInternalID().port, c.client, int(std::strlen(c.client))));
    Taken notice;
    std::vector<Taken> skipped;
    ASSERT_TRUE(TakeUntil(*client, c.notice, &notice, &skipped));
    EXPECT_EQ(server->GetInternalID(), notice.from);
    // Whatever came before the expected notice is looked through, so a client that was first
    // accepted and then refused does not pass.
    for (const Taken& other : skipped)
        EXPECT_NE(ID_CONNECTION_REQUEST_ACCEPTED, other.id());
    const bool accepted = c.notice == ID_CONNECTION_REQUEST_ACCEPTED;
    EXPECT_EQ(accepted ? 1 : 0, client->NumberOfConnections());
    if (accepted)
    {
        // The server gives its own notice, which need not come at the same moment as the client's,
        // so it is awaited before the server's count is read.
        ASSERT_TRUE(TakeUntil(*server, ID_NEW_INCOMING_CONNECTION));
        EXPECT_EQ(1, server->NumberOfConnections());
    }
    else
    {
        EXPECT_EQ(0, server->NumberOfConnections());
    }
}

// Wrong differs from the server's password in the case of its last letter, and Prefix is the first
// 4 of its 11 characters, so a comparison that ignores case or stops at the shorter length would
// fail.
INSTANTIATE_TEST_SUITE_P(Passwords, TransportPasswordTest,
                         ::testing::Values(PasswordCase{"BothEmpty", "", "", ID_CONNECTION_REQUEST_ACCEPTED},
                                           PasswordCase{"Same", "open sesame", "open sesame",
                                                        ID_CONNECTION_REQUEST_ACCEPTED},
                                           PasswordCase{"Wrong", "open sesame", "open sesamE", ID_INVALID_PASSWORD},
                                           PasswordCase{"ClientEmpty", "open sesame", "", ID_INVALID_PASSWORD},
                                           PasswordCase{"ServerEmpty", "", "open sesame", ID_INVALID_PASSWORD},
                                           PasswordCase{"Prefix", "open sesame", "open", ID_INVALID_PASSWORD}),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

// A bare ENet host on the test's thread speaking the handshake frames by
// hand, to see what the peer puts on the wire and how it takes what an
// eavesdropper could send.
class RawHandshakeHost
{
public:
    RawHandshakeHost()
    {
        // Paired with enet_deinitialize in the destructor. The checks here are EXPECTs because
        // GoogleTest's fatal assertions cannot be used in a constructor.
        EXPECT_EQ(0, enet_initialize());
        ENetAddress address;
        address.host = ENET_HOST_ANY;
        // Port 0 lets the system choose a free one, so tests running side by side do not collide;
        // Port reads the choice back.
        address.port = 0;
        enet_address_set_host_ip(&address, "127.0.0.1");
        // Room for four peers with one channel and no bandwidth limits. The replay test opens
        // three connections in turn through a single host.
        m_Host = enet_host_create(&address, 4, 1, 0, 0);
        EXPECT_NE(nullptr, m_Host);
    }
    ~RawHandshakeHost()
    {
        // The host may be null if its creation failed, and it has to be destroyed before ENet
        // itself is shut down.
        if (m_Host != nullptr)
            enet_host_destroy(m_Host);
        enet_deinitialize();
    }
    uint16_t Port() const { return m_Host->address.port; }

    // Starts a connection and services the host until it stands, so the caller can send at once.
    // Returns null when no peer slot is free or the events run dry.
    ENetPeer* Connect(uint16_t port)
    {
        ENetAddress target;
        enet_address_set_host_ip(&target, "127.0.0.1");
        target.port = port;
        ENetPeer* peer = enet_host_connect(m_Host, &target, 1, 0);
        if (peer == nullptr)
            return nullptr;
        // What is left of an earlier connection is passed over.
        ENetEvent event;
        while (Next(event))
        {
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            // The peer is compared too, since an event of an earlier connection may still be
            // waiting.
            if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == peer)
                return peer;
        }
        return nullptr;
    }
    // The next event; false when none comes.
    bool Next(ENetEvent& event)
    {
        // Waits up to twenty seconds, servicing the host for a millisecond at a time. This is also
        // what sends and acknowledges traffic, so the host stands still between calls. An ENet
        // error, which is negative, counts as no event yet.
        return SpinUntil([&] { return enet_host_service(m_Host, &event, 1) > 0; }, std::chrono::seconds(20));
    }
    // Takes exactly one event. If it is anything but a packet, it is used up and the result is
    // false, so a close that arrives in place of a frame fails the caller.
    bool Receive(std::vector<uint8_t>& bytes)
    {
        ENetEvent event;
        if (!Next(event) || event.type != ENET_EVENT_TYPE_RECEIVE)
            return false;
        // Copied before the packet is destroyed; a received packet belongs to the receiver, and
        // its data goes with it.
        bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);
        return true;
    }
    void Send(ENetPeer* peer, const BitStream& frame)
    {
        // ENet copies the bytes into the packet, so the stream may go out of scope as soon as this
        // returns.
        ENetPacket* packet =
            enet_packet_create(frame.GetData(), frame.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(peer, 0, packet);
        // Sending only queues the packet; the flush puts it on the wire without waiting for the
        // next service call.
        enet_host_flush(m_Host);
    }
    // Resets the peer at once and raises no disconnect event on this side, so nothing has to be
    // awaited here.
    void Drop(ENetPeer* peer) { enet_peer_disconnect_now(peer, 0); }
    // Waits for the other side to close the connection.
    bool Closed(ENetPeer* peer)
    {
        ENetEvent event;
        while (Next(event))
        {
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer)
                return true;
        }
        return false;
    }

private:
    ENetHost* m_Host = nullptr;
};

// The text must not be empty, since an empty one is found at the start of any bytes that are not
// empty.
bool ContainsBytes(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The raw host plays the server here, so the two frames the client sends can be seen as they
// arrive.
TEST(TransportHandshakeTest, ConnectingSideSendsOnlyItsGuidAndTheAnswer)
{
    RawHandshakeHost server;
    std::unique_ptr<TransportPeer> client = StartLoopbackPeer(1);
    const std::string password = "never on the wire";
    ASSERT_TRUE(client->Connect("127.0.0.1", server.Port(), password.data(), int(password.size())));
    ENetEvent event;
    ASSERT_TRUE(server.Next(event));
    ASSERT_EQ(ENET_EVENT_TYPE_CONNECT, event.type);
    ENetPeer* peer = event.peer;

    std::vector<uint8_t> hello, answerBytes;
    ASSERT_TRUE(server.Receive(hello));
    TransportGUID guid;
    ASSERT_TRUE(DecodeHello(hello.data(), hello.size(), guid));
    EXPECT_EQ(client->GetGuid(), guid);
    ChallengeFrame challenge;
    // The accepting side's GUID is made up by the test; the client learns it from the challenge
    // and must put it into its answer.
    challenge.guid.g = 0x5151515151515151ull;
    challenge.nonce = CountingNonce();
    BitStream frame;
    EncodeChallenge(frame, challenge);
    server.Send(peer, frame);
    ASSERT_TRUE(server.Receive(answerBytes));
    HandshakeAnswer answer, expected;
    ASSERT_TRUE(DecodeAnswer(answerBytes.data(), answerBytes.size(), answer));
    // Worked out from the password, which the test knows on both sides, with the client as the
    // connecting GUID and the challenge's as the accepting one.
    ASSERT_TRUE(ComputeHandshakeAnswer(password, challenge.nonce, client->GetGuid(), challenge.guid, expected));
    EXPECT_TRUE(HandshakeAnswersMatch(expected, answer));
    EXPECT_FALSE(ContainsBytes(hello, password));
    EXPECT_FALSE(ContainsBytes(answerBytes, password));

    // An accept naming another side than the challenge did is not taken.
    BitStream accept;
    // The GUID is one higher than in the challenge, ending in 52 where that ended in 51. The
    // client must report a modified packet and stay unconnected.
    EncodeAccept(accept, TransportGUID{challenge.guid.g + 1});
    server.Send(peer, accept);
    Taken notice;
    ASSERT_TRUE(TakeUntil(*client, ID_MODIFIED_PACKET, &notice));
    EXPECT_EQ(0, client->NumberOfConnections());
}

// Completes one genuine handshake, keeps its answer, then sends that same answer on two later
// connections, where it has to be refused.
TEST(TransportHandshakeTest, AnAnswerSeenOnceOpensNothingElse)
{
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(2);
    server->SetIncomingPassword("pw", 2);
    RawHandshakeHost raw;
    const TransportGUID guid{0x0A0B0C0D0E0F1011ull}, otherGuid{0x2122232425262728ull};

    // Says hello as that GUID and returns the challenge it gets.
    auto open = [&](const TransportGUID& as, ENetPeer*& peer, ChallengeFrame& challenge)
    {
        // Results go out through references because the ASSERT macros need a function returning
        // void. They leave just the lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // the test as well.
        peer = raw.Connect(server->GetInternalID().port);
        ASSERT_NE(nullptr, peer);
        BitStream hello;
        EncodeHello(hello, as);
        raw.Send(peer, hello);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(raw.Receive(bytes));
        ASSERT_TRUE(DecodeChallenge(bytes.data(), bytes.size(), challenge));
        EXPECT_EQ(server->GetGuid(), challenge.guid);
    };
    auto answerWith = [&](ENetPeer* peer, const HandshakeAnswer& answer, std::vector<uint8_t>& reply)
    {
        BitStream frame;
        EncodeAnswer(frame, answer);
        raw.Send(peer, frame);
        ASSERT_TRUE(raw.Receive(reply));
    };

    // The right answer connects: what an eavesdropper would have seen.
    ENetPeer* peer = nullptr;
    ChallengeFrame first;
    ASSERT_NO_FATAL_FAILURE(open(guid, peer, first));
    HandshakeAnswer seen;
    ASSERT_TRUE(ComputeHandshakeAnswer("pw", first.nonce, guid, server->GetGuid(), seen));
    std::vector<uint8_t> reply;
    ASSERT_NO_FATAL_FAILURE(answerWith(peer, seen, reply));
    TransportGUID accepted;
    ASSERT_TRUE(DecodeAccept(reply.data(), reply.size(), accepted));
    ASSERT_TRUE(TakeUntil(*server, ID_NEW_INCOMING_CONNECTION));
    raw.Drop(peer);
    // Waits until the server has let the first connection go; otherwise the counts of zero
    // expected below could still include it.
    ASSERT_TRUE(SpinUntil([&] { return server->NumberOfConnections() == 0; }));

    struct Replay
    {
        const char* name;
        TransportGUID as;
    };
    // The first row changes nothing but the nonce the server hands out; the second also claims a
    // different GUID.
    const Replay replays[] = {{"same guid, new nonce", guid}, {"another guid", otherGuid}};
    for (const Replay& replay : replays)
    {
        ChallengeFrame again;
        ASSERT_NO_FATAL_FAILURE(open(replay.as, peer, again));
        EXPECT_NE(0, std::memcmp(first.nonce.bytes, again.nonce.bytes, kHandshakeNonceSize)) << replay.name;
        // The old answer was made with the first nonce, so it does not fit the challenge just
        // received, even under the same GUID.
        ASSERT_NO_FATAL_FAILURE(answerWith(peer, seen, reply));
        uint8_t notice = 0;
        ASSERT_TRUE(DecodeReject(reply.data(), reply.size(), notice)) << replay.name;
        EXPECT_EQ(ID_INVALID_PASSWORD, notice) << replay.name;
        EXPECT_EQ(0, server->NumberOfConnections()) << replay.name;
        // The refused connection is closed by the server.
        ASSERT_TRUE(raw.Closed(peer)) << replay.name;
    }
}

// A connection closed as soon as it is accepted: the other side hears the
// accept, then the close. (Sent together, the close dropped the accept still
// in the other side's queue, which then took its attempt for failed: on a
// loaded machine a peer closed by a client that is not a server heard no
// close notice.)
TEST(TransportHandshakeTest, AConnectionClosedRightAfterItsAcceptHearsTheAcceptFirst)
{
    // The test goes through the handshake frame by frame, because it needs a side that leaves its
    // incoming packets unread for a while.
    std::unique_ptr<TransportPeer> server = StartLoopbackPeer(2);
    RawHandshakeHost raw;
    const TransportGUID guid{0x3132333435363738ull};
    ENetPeer* peer = raw.Connect(server->GetInternalID().port);
    ASSERT_NE(nullptr, peer);
    BitStream hello;
    EncodeHello(hello, guid);
    raw.Send(peer, hello);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(raw.Receive(bytes));
    ChallengeFrame challenge;
    ASSERT_TRUE(DecodeChallenge(bytes.data(), bytes.size(), challenge));
    HandshakeAnswer answer;
    ASSERT_TRUE(ComputeHandshakeAnswer("", challenge.nonce, guid, server->GetGuid(), answer));
    BitStream frame;
    EncodeAnswer(frame, answer);
    raw.Send(peer, frame);
    Taken accepted;
    ASSERT_TRUE(TakeUntil(*server, ID_NEW_INCOMING_CONNECTION, &accepted));
    // The raw host is not serviced between its last Send and the Receive below, so at this point
    // the accept cannot have been read yet.
    server->CloseConnection(accepted.from, true, 0, LOW_PRIORITY);
    // Whatever the server sends at once is waiting when the raw side looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Receive looks at the very next event, so a close that overtook the accept makes it return
    // false.
    ASSERT_TRUE(raw.Receive(bytes)) << "the accept was dropped";
    TransportGUID acceptedGuid;
    EXPECT_TRUE(DecodeAccept(bytes.data(), bytes.size(), acceptedGuid));
    EXPECT_TRUE(raw.Closed(peer));
}
} // namespace
} // namespace TransportTests
