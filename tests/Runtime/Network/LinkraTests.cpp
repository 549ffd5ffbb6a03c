/*
 * Takes the network layer through creation, use and teardown, then checks its clock, random
 * numbers and message queue by themselves. The manager tests share process-wide state: the manager
 * itself, its player loop slot, the current transport and the teardown observer. The observer
 * records each teardown step into a global that the test reads once shutdown has returned. Since
 * only one manager can exist at a time, a test has to leave none behind, which the fixture sees
 * to.
 */
#include "Runtime/Network/Linkra/Linkra.h"
#include "Runtime/Network/Linkra/LinkraManager.h"

#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/SpinUntil.h"

#include "tests/Runtime/Network/ReferenceXorShift128.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
constexpr const char* kPauseWarning = "Network layer will still work after application suspends";

// Fits in 32 bits, so the cast that seeds the reference generator loses nothing.
constexpr time_t kCalendarTime = 1767139200;
time_t FixedCalendarTime()
{
    return kCalendarTime;
}

// Serves only as an address that can be recognised in the player loop slot; the test does not call
// it.
void Sentinel() {}

class OtherTransport : public ILinkraTransport
{
public:
    bool IsRunning() const override { return true; }
};

// With no manager, shutdown must not clear the slot or the transport, which may belong to someone
// else. Both are filled with foreign values first, because a null slot could not show whether it
// had been cleared.
TEST(Linkra, ShutdownWithoutAManagerTouchesNothing)
{
    ASSERT_EQ(nullptr, GetLinkraManager());
    PlayerLoopFunction& slot = GetPlayerLoopTable().slots[kLinkraPlayerLoopSlot];
    slot = &Sentinel;
    OtherTransport other;
    SetILinkraTransport(&other);
    LinkraShutdown();
    EXPECT_EQ(&Sentinel, slot);
    EXPECT_EQ(&other, GetILinkraTransport());
    slot = nullptr;
    // The transport is a local object, so the global pointer to it has to go before the test
    // returns.
    SetILinkraTransport(nullptr);
}

// What the observer saw during one shutdown. The fixture resets it before each test.
struct Observed
{
    std::vector<LinkraTeardownStep> steps;
    bool workerJoined = false;
    bool workerFinished = false;
    // One number per host, in the order of GetHosts, and so is the list of totals below.
    std::vector<int32_t> freeAfterDrain;
    std::vector<int32_t> totals;
    // Runs parallel to the steps: the entry at an index tells whether the manager counted as
    // running when that step was reported.
    std::vector<bool> runningAt;
};
// Global because the observer is a plain function that gets only the step and the manager, with no
// pointer to the test.
Observed g_Observed;

// Reads the worker and the pools at the step where they can still be inspected; later steps free
// them, so nothing could be looked up after shutdown. Without a worker both worker flags stay
// false.
void Observe(LinkraTeardownStep step, const LinkraManager& manager)
{
    g_Observed.steps.push_back(step);
    g_Observed.runningAt.push_back(manager.IsRunning());
    if (step == kLinkraWorkerStopped && manager.GetWorker() != nullptr)
    {
        g_Observed.workerJoined = !manager.GetWorker()->thread.IsRunning();
        g_Observed.workerFinished = manager.GetWorker()->finished.load();
    }
    if (step == kLinkraHostsDrained)
        for (const LinkraHost* host : manager.GetHosts())
        {
            g_Observed.freeAfterDrain.push_back(host->packets.GetFreeCount());
            g_Observed.totals.push_back(host->packets.GetTotal());
        }
}

class LinkraManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Observed = Observed();
        SetLinkraTeardownObserver(&Observe);
    }
    // A test that stops at a failed assertion leaves its manager alive, and the next LinkraCreate
    // would then be refused. After a test's own shutdown this second call finds no manager.
    void TearDown() override
    {
        LinkraShutdown();
        SetLinkraTeardownObserver(nullptr);
    }
};

// Two open hosts with queued messages (some in the shared allocator), a
// closed one with queued messages and packets pending on its channels.
const LinkraHostDescription kHosts[] = {
    {kLinkraHostOpen, 8, 5, 2, 2, 0},
    {kLinkraHostOpen, 4, 4, 0, 1, 0},
    {kLinkraHostClosed, 6, 2, 0, 1, 2},
};

TEST_F(LinkraManagerTest, ShutdownTearsTheManagerDownInOrder)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    // Other parts of the engine may listen too, so the test compares against this count instead of
    // against zero and one.
    const uint32_t pauseListeners = callbacks.playerPauseChanged.GetNumRegistered();
    LinkraManager* manager = LinkraCreate({0, kHosts, 3, 3});
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(manager, GetLinkraManager());
    EXPECT_NE(nullptr, GetPlayerLoopTable().slots[kLinkraPlayerLoopSlot]);
    EXPECT_EQ(manager, GetILinkraTransport());
    EXPECT_EQ(pauseListeners + 1, callbacks.playerPauseChanged.GetNumRegistered());
    EXPECT_TRUE(manager->IsRunning());
    for (int32_t i = 0; i < LinkraManager::kStoreCount; ++i)
        EXPECT_EQ(3u, manager->GetStore(i).GetCount());
    // The queued packets are out of their pools.
    EXPECT_EQ(5, manager->GetHosts()[0]->packets.GetFreeCount());
    // A queued message takes a packet from its host's pool unless it lies in the shared allocator.
    // The first host has 8 packets and 5 messages, 2 of them shared: 8 - (5 - 2) = 5 free. The
    // second has 4 and 4, none shared, so 0 are free.
    EXPECT_EQ(0, manager->GetHosts()[1]->packets.GetFreeCount());

    // The frame entry wakes the worker.
    ASSERT_NE(nullptr, manager->GetWorker());
    GetPlayerLoopTable().slots[kLinkraPlayerLoopSlot]();
    // The counter is raised on the worker's thread some time after the call, so the test has to
    // poll for it.
    EXPECT_TRUE(SpinUntil([&] { return manager->GetWorker()->counters[0].load() >= 1; }));

    {
        LogCapture capture;
        callbacks.playerPauseChanged.Invoke(false);
        EXPECT_EQ(0u, capture.Count(kPauseWarning));
        callbacks.playerPauseChanged.Invoke(true);
        EXPECT_EQ(1u, capture.Count(kPauseWarning));
    }
    // A second manager is refused.
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, LinkraCreate({kLinkraWorkerNone, nullptr, 0, 0}));
        EXPECT_EQ(1u, capture.Count("exists already"));
    }

    // Everything the manager hooked into has to be released again: the slot, the transport and the
    // pause listener. Invoking the pause callback once more shows that the warning is gone too.
    LinkraShutdown();
    EXPECT_EQ(nullptr, GetLinkraManager());
    EXPECT_EQ(nullptr, GetPlayerLoopTable().slots[kLinkraPlayerLoopSlot]);
    EXPECT_EQ(nullptr, GetILinkraTransport());
    EXPECT_EQ(pauseListeners, callbacks.playerPauseChanged.GetNumRegistered());
    {
        LogCapture capture;
        callbacks.playerPauseChanged.Invoke(true);
        EXPECT_EQ(0u, capture.Count(kPauseWarning));
    }

    // The worker stops first, so its thread has ended before anything is drained or freed. Its own
    // object goes only at the fourth step, which lets the observer still read the finished flag at
    // the first.
    const std::vector<LinkraTeardownStep> order = {
        kLinkraWorkerStopped,         kLinkraHostsDrained,    kLinkraArraysFreed,    kLinkraWorkerFreed,
        kLinkraMessagePoolsDestroyed, kLinkraHostsDestroyed,  kLinkraTimerDestroyed, kLinkraRunningCleared,
        kLinkraAllocatorsDestroyed,   kLinkraStoresDestroyed,
    };
    EXPECT_EQ(order, g_Observed.steps);
    EXPECT_TRUE(g_Observed.workerJoined);
    EXPECT_TRUE(g_Observed.workerFinished);
    // Open hosts have every packet back; the closed one is released whole later.
    ASSERT_EQ(3u, g_Observed.freeAfterDrain.size());
    EXPECT_EQ(g_Observed.totals[0], g_Observed.freeAfterDrain[0]);
    EXPECT_EQ(g_Observed.totals[1], g_Observed.freeAfterDrain[1]);
    EXPECT_EQ(0, g_Observed.freeAfterDrain[2]);
    // Running is cleared at the eighth of ten steps and a step is reported after it has taken
    // effect, hence seven times true and three times false.
    const std::vector<bool> running = {true, true, true, true, true, true, true, false, false, false};
    EXPECT_EQ(running, g_Observed.runningAt);
}

TEST_F(LinkraManagerTest, WorkerModeTwoHasNoWorkerToStop)
{
    LinkraManager* manager = LinkraCreate({kLinkraWorkerNone, kHosts, 1, 1});
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(nullptr, manager->GetWorker());
    // The frame entry is installed without a worker as well and must cope with having none to
    // wake.
    GetPlayerLoopTable().slots[kLinkraPlayerLoopSlot]();
    LinkraShutdown();
    EXPECT_FALSE(g_Observed.workerJoined);
    ASSERT_EQ(1u, g_Observed.freeAfterDrain.size());
    // The pool is full again: 5 packets were free and the 3 held by queued messages came back.
    EXPECT_EQ(8, g_Observed.freeAfterDrain[0]);
}

// The value is bracketed by two readings of the same clock. Truncation keeps their order, so the
// bounds hold however long the calls take, as long as the time fits in 32 bits of milliseconds,
// about 49 days.
TEST(Linkra, MillisecondsAreSecondsSinceStartUp)
{
    const double before = GetTimeSinceStartup();
    const uint32_t milliseconds = LinkraMilliseconds();
    const double after = GetTimeSinceStartup();
    EXPECT_GE(milliseconds, static_cast<uint32_t>(before * 1000.0));
    EXPECT_LE(milliseconds, static_cast<uint32_t>(after * 1000.0));
}

// A reference generator with the same seed is stepped along with the real one. After eight equal
// numbers the ninth must turn up as the connection's token, which shows that the reset draws from
// the same sequence and does not seed it again.
TEST(Linkra, RandomIsSeededOnceFromTheCalendarTime)
{
    SetLinkraCalendarClock(&FixedCalendarTime);
    ReferenceXorShift128 expected(static_cast<uint32_t>(kCalendarTime));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected.Next(), LinkraRandom()) << i;

    LinkraConnection connection;
    // These fields are set to values a reset must change, so that the checks below cannot pass by
    // leaving them alone.
    connection.statistics.packetsSent = 9;
    connection.ackWindow.count = 3;
    connection.sendWindow.inFlight = 2;
    connection.bits[5] = 0;
    const uint32_t before = LinkraMilliseconds();
    LinkraResetConnection(connection);
    const uint32_t after = LinkraMilliseconds();
    EXPECT_EQ(expected.Next(), connection.token);
    // The reset dates both times 1500 ms back. The subtraction is unsigned: at 2000 ms the result
    // is 500, and below 1500 ms it wraps round to a large number.
    EXPECT_GE(connection.lastSendTime, before - 1500u);
    EXPECT_LE(connection.lastSendTime, after - 1500u);
    EXPECT_EQ(connection.lastSendTime, connection.lastReceiveTime);
    EXPECT_EQ(0u, connection.statistics.packetsSent);
    EXPECT_EQ(0u, connection.ackWindow.count);
    EXPECT_EQ(0u, connection.sendWindow.inFlight);
    for (uint64_t word : connection.bits)
        EXPECT_EQ(~0ull, word);
    SetLinkraCalendarClock(nullptr);
}

// One thread pushes while the test's thread pops. The messages are plain numbers cast to pointers
// and are never dereferenced; they start at 1 so that none is null.
TEST(LinkraMessageStore, AProducerThreadPassesEveryMessageOnceInOrder)
{
    constexpr uintptr_t kMessages = 100000;
    LinkraMessageStore store(16, 4096);
    std::thread producer(
        [&]
        {
            for (uintptr_t i = 1; i <= kMessages; ++i)
                store.Push(reinterpret_cast<void*>(i));
        });
    uintptr_t expected = 1;
    bool inOrder = true;
    const bool finished = SpinUntil(
        [&]
        {
            void* message;
            while (store.Pop(message))
            {
                // Stays false after the first mismatch, while the expected number goes on
                // counting, so a lost or doubled message also shows in the final count.
                inOrder = inOrder && reinterpret_cast<uintptr_t>(message) == expected;
                ++expected;
            }
            return expected > kMessages;
        });
    // Has to run before the test ends, whatever the result: destroying a std::thread that was not
    // joined terminates the process, and the thread uses the store by reference.
    producer.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(inOrder);
    void* extra;
    EXPECT_FALSE(store.Pop(extra));
    EXPECT_EQ(kMessages + 1, expected);
    EXPECT_EQ(0u, store.GetCount());
}

} // namespace
