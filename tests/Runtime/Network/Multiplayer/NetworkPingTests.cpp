/*
 * Checks pings at three levels: the bytes of the echo request, a single PingBody::Run over fake
 * sockets that fail at a chosen step, and the manager's queue, which runs pings on a thread. A
 * last test pings loopback through the platform's sockets where the kernel allows it. Ping records
 * are reference counted, and the tests hold a reference of their own so that they can read the
 * result after the run or the queue has let go.
 */
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include "Runtime/Network/Multiplayer/PingTime.h"
#include "tests/TestSupport/FakePingSockets.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <fstream>

namespace MultiplayerTests
{
namespace
{
// A ping record the test holds a reference of.
struct HeldPing
{
    // Created with one reference, which belongs to this struct and is given back by the
    // destructor; the queue's references come on top of it.
    PingTime* ping;
    explicit HeldPing(const char* address) : ping(new PingTime(address)) {}
    ~HeldPing() { ping->Release(); }
};

// Sums the 16-bit big-endian words with the checksum field taken as zero,
// folding the carries once at the end.
uint16_t ReferenceChecksum(const uint8_t* data, size_t length)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < length; i += 2)
    {
        // Index 2 is the checksum field itself. An odd last byte becomes the high half of a word
        // whose low half is zero. The first word of an IPv4 request is 8 * 256 + 0 = 2048.
        const uint16_t word = (i == 2) ? 0 : uint16_t(data[i] * 256 + (i + 1 < length ? data[i + 1] : 0));
        sum += word;
    }
    // One fold can carry again, hence the loop: 0x2FFFF gives 2 + 0xFFFF = 0x10001, which gives 1
    // + 1 = 2.
    while (sum > 0xFFFF)
        sum = (sum >> 16) + (sum & 0xFFFF);
    return uint16_t(0xFFFF - sum);
}

TEST(NetworkPingRequest, TheIPv4RequestCarriesTheInternetChecksumAndIPv6LeavesItToTheSystem)
{
    uint8_t request[PingBody::kRequestSize];
    PingBody::BuildEchoRequest(false, request);
    EXPECT_EQ(8, request[0]);
    EXPECT_EQ(0, request[1]);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(0, request[i]) << i;
    for (size_t i = 8; i < sizeof(request); ++i)
        EXPECT_EQ('X', request[i]) << i;
    // For 64 bytes the words are 0x0800 and 28 times 0x5858, in sum 0x9B1A0. Folding gives 0xB1A9
    // and its complement is 0x4E56. The reference is computed separately, so PingBody's checksum
    // is not measured against itself.
    EXPECT_EQ(ReferenceChecksum(request, sizeof(request)), uint16_t(request[2] * 256 + request[3]));
    // With the checksum in place the sum over the whole header is all ones.
    EXPECT_EQ(0, PingBody::InternetChecksum(request, sizeof(request)));

    // The buffer still holds the IPv4 request, so the two zeros below also show that the old
    // checksum was overwritten. An ICMPv6 checksum covers the IP addresses too, which the request
    // alone does not hold.
    PingBody::BuildEchoRequest(true, request);
    EXPECT_EQ(128, request[0]);
    EXPECT_EQ(0, request[2]);
    EXPECT_EQ(0, request[3]);
    EXPECT_EQ('X', request[63]);
}

TEST(NetworkPingBody, EveryPathEndsDoneWithItsTimeOrMinusOne)
{
    // One row per way through Run. The answer is what the fake receive returns, with -1 for a
    // time-out; family 0 means that no socket was opened, and closed tells whether an opened one
    // was given back. A short send or a failing close still leaves a time, while a failing connect
    // ends at -1 without a log line.
    struct Case
    {
        const char* name;
        const char* address;
        FakePingSockets::Step failAt;
        ssize_t answer;
        bool timed;
        const char* error;
        int family;
        bool closed;
    } cases[] = {
        {"answered", "127.0.0.1", FakePingSockets::kNone, 64, true, nullptr, AF_INET, true},
        {"IPv6 answered", "::1", FakePingSockets::kNone, 64, true, nullptr, AF_INET6, true},
        {"time-out", "127.0.0.1", FakePingSockets::kNone, -1, false, nullptr, AF_INET, true},
        {"empty answer", "127.0.0.1", FakePingSockets::kNone, 0, false, nullptr, AF_INET, true},
        {"short send", "127.0.0.1", FakePingSockets::kSend, 64, true, nullptr, AF_INET, true},
        {"close fails", "127.0.0.1", FakePingSockets::kClose, 64, true, nullptr, AF_INET, true},
        {"connect fails", "127.0.0.1", FakePingSockets::kConnect, 64, false, nullptr, AF_INET, true},
        {"options fail", "127.0.0.1", FakePingSockets::kOptions, 64, false, "Ping: Error setting socket options",
         AF_INET, true},
        {"no socket", "127.0.0.1", FakePingSockets::kOpen, 64, false, "Cannot open socket", AF_INET, false},
        {"mapped", "::ffff:127.0.0.1", FakePingSockets::kNone, 64, false,
         "Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses.", 0, false},
        {"empty address", "", FakePingSockets::kNone, 64, false, "No IP present in PingTime structure.", 0, false},
        {"not an address", "ping.example", FakePingSockets::kNone, 64, false, "Incorrectly formatted IP address.",
         0, false},
        {"out of range", "300.1.1.1", FakePingSockets::kNone, 64, false, "Incorrectly formatted IP address.", 0,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakePingSockets sockets;
        sockets.failAt = c.failAt;
        sockets.answer = c.answer;
        HeldPing held(c.address);
        LogCapture log;
        PingBody::Run(*held.ping, sockets);
        EXPECT_TRUE(held.ping->IsDone());
        if (c.timed)
            EXPECT_GE(held.ping->GetTime(), 0);
        else
            EXPECT_EQ(-1, held.ping->GetTime());
        if (c.error != nullptr)
            EXPECT_EQ(1u, log.Count(c.error)) << log.Text();
        else
            EXPECT_EQ(0u, log.lines.size()) << log.Text();
        EXPECT_EQ(c.family, sockets.openedFamily);
        EXPECT_EQ(c.closed, sockets.closed);
        // The address is recorded even when connect itself fails, so that row is checked too; the
        // two excluded steps end the run before connect.
        if (c.family == AF_INET && c.failAt != FakePingSockets::kOpen && c.failAt != FakePingSockets::kOptions)
        {
            const sockaddr_in& to = reinterpret_cast<const sockaddr_in&>(sockets.connectedTo);
            EXPECT_EQ(htonl(INADDR_LOOPBACK), to.sin_addr.s_addr);
        }
        if (c.family != 0 && c.answer > 0 && c.failAt == FakePingSockets::kNone)
        {
            ASSERT_EQ(64u, sockets.sent.size());
            EXPECT_EQ(c.family == AF_INET6 ? 128 : 8, sockets.sent[0]);
        }
    }
}

class NetworkPingQueue : public NetworkManagerTest
{
};

TEST_F(NetworkPingQueue, PingsRunOneAtATimeInTheOrderQueued)
{
    NetworkManager& manager = NewManager();
    FakePingSockets sockets;
    // Blocks the thread in its receive until OpenGate, so the first ping stays under way for as
    // long as the test needs, without relying on timing.
    sockets.holdReceive = true;
    manager.SetPingSockets(&sockets);
    HeldPing first("127.0.0.1");
    HeldPing second("127.0.0.2");
    manager.QueuePing(*first.ping);
    manager.QueuePing(*second.ping);
    // The first Update moves one ping from the queue to the thread, which takes the count from 2
    // to 1.
    manager.Update();
    EXPECT_EQ(1u, manager.GetQueuedPingCount());
    // The first holds the thread: the second waits its turn.
    for (int frame = 0; frame < 3; ++frame)
        manager.Update();
    EXPECT_EQ(1u, manager.GetQueuedPingCount());
    EXPECT_FALSE(second.ping->IsDone());
    sockets.OpenGate();
    manager.WaitForPing();
    EXPECT_TRUE(first.ping->IsDone());
    EXPECT_GE(first.ping->GetTime(), 0);
    // A finished ping does not start the next by itself: the second leaves the queue in this
    // Update.
    manager.Update();
    EXPECT_EQ(0u, manager.GetQueuedPingCount());
    manager.WaitForPing();
    EXPECT_TRUE(second.ping->IsDone());
    // The fake keeps the latest connect, so finding the second address here shows that the second
    // ping ran last.
    const sockaddr_in& to = reinterpret_cast<const sockaddr_in&>(sockets.connectedTo);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &to.sin_addr, text, sizeof(text));
    EXPECT_STREQ("127.0.0.2", text);
}

// A ping that fails on the thread reports its error from there.
TEST_F(NetworkPingQueue, APingThatFailsOnTheThreadEndsDone)
{
    NetworkManager& manager = NewManager();
    FakePingSockets sockets;
    manager.SetPingSockets(&sockets);
    HeldPing mapped("::ffff:10.0.0.1");
    manager.QueuePing(*mapped.ping);
    manager.Update();
    // Logs from the main thread while the ping may be logging from its own, so both reach the log
    // at about the same time.
    manager.LogError("the main thread logs meanwhile");
    manager.WaitForPing();
    EXPECT_TRUE(mapped.ping->IsDone());
    EXPECT_EQ(-1, mapped.ping->GetTime());
    EXPECT_EQ(1u, m_Quiet.Count("Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses."));
}

// The queue's references go with the manager: the records the test holds
// are the last ones (the leak check sees any that stayed).
TEST_F(NetworkPingQueue, QueuedPingsAreReleasedAtCleanup)
{
    NetworkManager& manager = NewManager();
    FakePingSockets sockets;
    manager.SetPingSockets(&sockets);
    PingTime* queued = new PingTime("127.0.0.1");
    manager.QueuePing(*queued);
    // The same record is queued twice and holds two queue references. After the Release below
    // these alone keep it alive, and no Update runs, so both are still queued at cleanup.
    manager.QueuePing(*queued);
    queued->Release();
    EXPECT_EQ(2u, manager.GetQueuedPingCount());
    // The fixture's list must drop the manager before it is destroyed here, or it would keep a
    // dangling pointer.
    m_Managers.erase(std::find(m_Managers.begin(), m_Managers.end(), &manager));
    DestroySingleObject(&manager);
}

// Real ICMP datagram sockets: the kernel opens them only to the groups of
// net.ipv4.ping_group_range.
bool PingGroupRangeHoldsThisUser()
{
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    long low = 1, high = 0;
    if (!(range >> low >> high))
        return false;
    // A size of 0 makes getgroups return just the number of groups. The extra slot keeps the
    // second call from passing 0 as well when there are none.
    std::vector<gid_t> groups(size_t(getgroups(0, nullptr)) + 1);
    const int count = getgroups(int(groups.size()), groups.data());
    groups.resize(count > 0 ? size_t(count) : 0);
    // getgroups may leave out the process's own group, so it is added by hand.
    groups.push_back(getgid());
    for (gid_t group : groups)
        if (long(group) >= low && long(group) <= high)
            return true;
    return false;
}

TEST(NetworkPingRealSocket, APingOfLoopbackIsAnswered)
{
    if (!PingGroupRangeHoldsThisUser())
        GTEST_SKIP() << "net.ipv4.ping_group_range does not hold this user's group: the kernel refuses ICMP "
                        "datagram sockets";
    HeldPing held("127.0.0.1");
    PingBody::Run(*held.ping, GetPlatformPingSockets());
    EXPECT_TRUE(held.ping->IsDone());
    EXPECT_GE(held.ping->GetTime(), 0);
}
} // namespace
} // namespace MultiplayerTests
