/*
 * Runs the delayed call queue on a clock that is moved by hand, so due times can be checked
 * without waiting. The fixture sets up the time manager, the queue and an owner object. A typical
 * test adds calls whose user data is a probe, moves the clock with Frame and then runs passes with
 * Update. The callbacks and cleanups count on the probe, and the callbacks also log to one shared
 * list that set-up clears. Update alone moves no time, so a Frame has to come before a pass that
 * should find later calls due.
 */
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Seconds reported by FakeClock. SetUp and Frame write it, so it stands still while a pass runs.
double s_Now = 0.0;

double FakeClock()
{
    return s_Now;
}

// Names in the order the callbacks ran. The counters of the probes cannot show the order between
// two calls.
std::vector<std::string> s_Order;

// The user data of a test call: what it records and what it does when it runs.
struct Probe
{
    explicit Probe(const char* text) : name(text) {}

    std::string name;
    int calls = 0;
    int cleanups = 0;
    // The answer RunProbe gives: true asks for a cleanup of the user data after a one-shot run.
    bool cleanupAfterCall = true;
    // Optional step inside the callback, used to add or cancel calls while a pass is under way.
    std::function<void()> action;
};

// Counts and logs before running the action, so the run is on record whatever the action does to
// the queue. The object is ignored, which lets OtherCallback pass null.
bool RunProbe(Object*, void* userData)
{
    Probe* probe = static_cast<Probe*>(userData);
    ++probe->calls;
    s_Order.push_back(probe->name);
    if (probe->action)
        probe->action();
    return probe->cleanupAfterCall;
}

// Same effect as RunProbe under a second function address, to show that calls are matched by
// callback.
bool OtherCallback(Object*, void* userData)
{
    return RunProbe(nullptr, userData);
}

// Counts and frees nothing, as the fixture owns the probes. A repeated cleanup therefore shows as
// a count of 2 instead of a double free.
void CleanupProbe(void* userData)
{
    ++static_cast<Probe*>(userData)->cleanups;
}

// Matches by address, so two probes with the same name stay distinct.
bool SameProbe(void* callUserData, void* userData)
{
    return callUserData == userData;
}

class DelayedCallManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Order.clear();
        s_Now = 50.0;
        // Set before the time manager exists, so that any reading it takes while being created and
        // reset comes from the fake clock.
        TimeManager::SetTimeSource(&FakeClock);
        time = NewTestObject<TimeManager>();
        time->Reset();
        // Frames of any length move the clock by their full length.
        LoadTimeSettings(*time, 0.02f, 100.0f);
        time->ResetTime(true);
        SetGameManager(kManagerTimeManager, time);
        calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, calls);
        owner = NewTestObject<PreloadData>();
        // Past the skipped and the nominal frame.
        Frame(0.1);
        Frame(0.1);
    }
    void TearDown() override
    {
        // The queue goes first, while the owner, the time manager and the probes its cleanups
        // write to are still alive.
        DestroySingleObject(calls);
        DestroySingleObject(owner);
        DestroySingleObject(time);
        // Later tests in the same process must not keep running on s_Now.
        TimeManager::SetTimeSource(nullptr);
    }

    // Moves the clock before the update, which would otherwise see no time pass. Frame(0.0) still
    // begins a new frame.
    void Frame(double seconds)
    {
        s_Now += seconds;
        time->Update();
    }
    // Calls added here share callback, owner and cleanup, and only the probe address tells them
    // apart. Cancelling RunProbe with a null matcher thus removes all of them. A repeat rate of 0
    // makes a one-shot call.
    void Add(Probe& probe, int32_t mode, float delay, float repeatRate = 0.0f)
    {
        calls->CallDelayed(&RunProbe, owner->GetInstanceID(), &probe, &CleanupProbe, mode, delay, repeatRate);
    }
    // Calls still pending when the test ends are cleaned up as the manager
    // goes in the tear-down, so their probes live as long as the fixture.
    Probe& NewProbe(const char* name) { return probes.emplace_back(name); }

    // A deque keeps references to its elements valid when it grows at the end. The queue holds raw
    // probe addresses, which a growing vector would invalidate.
    std::deque<Probe> probes;
    ManagerTableScope table;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    PreloadData* owner = nullptr;
};

// late is added first and runs last, so the due time decides. early is already 0.5 s overdue,
// while a, b and c tie at the current time and keep their adding order.
TEST_F(DelayedCallManagerTest, CallsRunInTimeOrderAndEqualTimesInAddingOrder)
{
    Probe& late = NewProbe("late");
    Probe& a = NewProbe("a");
    Probe& b = NewProbe("b");
    Probe& c = NewProbe("c");
    Probe& early = NewProbe("early");
    Add(late, kRunDynamicFrameRate, 0.5f);
    Add(a, kRunDynamicFrameRate, 0.0f);
    Add(b, kRunDynamicFrameRate, 0.0f);
    Add(early, kRunDynamicFrameRate, -0.5f);
    Add(c, kRunDynamicFrameRate, 0.0f);

    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<std::string>{"early", "a", "b", "c"}), s_Order);
    EXPECT_EQ(1u, calls->GetPendingCallCount());

    Frame(0.25);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(0, late.calls);
    // 0.25 + 0.25 just reaches the delay of 0.5: a call is due at its time, not only after it.
    Frame(0.25);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, late.calls);
    // A one-shot call whose callback answers true has its user data cleaned up.
    EXPECT_EQ(1, late.cleanups);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
}

// After an answer of false the manager leaves the user data alone, so releasing it stays with the
// callback's side.
TEST_F(DelayedCallManagerTest, CleanupAfterAOneShotOnlyWhenTheCallbackAsks)
{
    Probe& keep = NewProbe("keep");
    Probe& release = NewProbe("release");
    keep.cleanupAfterCall = false;
    Add(keep, kRunDynamicFrameRate, 0.0f);
    Add(release, kRunDynamicFrameRate, 0.0f);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, keep.calls);
    EXPECT_EQ(0, keep.cleanups);
    EXPECT_EQ(1, release.cleanups);
}

// added is due now and so sorts behind the adder at -1.0, where the running pass could still reach
// it. Without this rule a callback that adds itself again with no delay could keep one pass going
// for ever.
TEST_F(DelayedCallManagerTest, ACallAddedDuringAPassRunsInTheNextOne)
{
    Probe& added = NewProbe("added");
    Probe& adder = NewProbe("adder");
    adder.action = [&] { Add(added, kRunDynamicFrameRate, 0.0f); };
    Add(adder, kRunDynamicFrameRate, -1.0f);

    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, adder.calls);
    EXPECT_EQ(0, added.calls);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, added.calls);
}

// One shared bit between mode and mask is enough, as the case with three modes shows. Every call
// is 10 s overdue, so the mask alone decides.
TEST_F(DelayedCallManagerTest, PassesRunOnlyTheModesOfTheirMask)
{
    struct Case
    {
        int32_t mode;
        int32_t mask;
        bool runs;
    };
    const Case cases[] = {
        {kRunFixedFrameRate, kRunDynamicFrameRate, false},
        {kRunFixedFrameRate, kRunFixedFrameRate, true},
        {kRunDynamicFrameRate, kRunStartupFrame, false},
        {kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame, kRunStartupFrame, true},
        {kEndOfFrame, kEndOfFrame, true},
        {kEndOfFrame, kRunDynamicFrameRate | kRunFixedFrameRate, false},
        {kAfterLoadingCompleted, kAfterLoadingCompleted, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Probe& probe = NewProbe("probe");
        Add(probe, c.mode, -10.0f);
        const int32_t passes = calls->GetPassCount();
        calls->Update(c.mask);
        // The pass counter moves on even if no call matched.
        EXPECT_EQ(passes + 1, calls->GetPassCount());
        EXPECT_EQ(c.runs ? 1 : 0, probe.calls);
        // Removes a call that the mask held back, so the next case starts with an empty queue.
        calls->CancelCallDelayed(owner->GetInstanceID(), &RunProbe, nullptr, nullptr);
    }
}

TEST_F(DelayedCallManagerTest, BaseTimeComesFromTheClocksOfTheMode)
{
    // The frame clock runs ahead of the fixed clock until fixed steps run.
    Frame(0.2);
    const double gap = time->GetFrameTime() - time->GetFixedTime();
    ASSERT_GT(gap, 0.1);
    // Half the gap puts the due times on either side of the frame time. With a gap of 0.4 the
    // delay is 0.2: counted from the fixed clock the call is 0.2 s overdue, counted from the frame
    // clock it is 0.2 s early.
    const float delay = static_cast<float>(gap / 2);

    Probe& fixed = NewProbe("fixed");
    Probe& frame = NewProbe("frame");
    Probe& both = NewProbe("both");
    Add(fixed, kRunFixedFrameRate, delay);
    Add(frame, kRunDynamicFrameRate, delay);
    Add(both, kRunFixedFrameRate | kRunDynamicFrameRate, delay);
    calls->Update(kRunFixedFrameRate | kRunDynamicFrameRate);
    // A call with both mode bits counts from the fixed clock, so it ties with fixed and follows it
    // in adding order.
    EXPECT_EQ((std::vector<std::string>{"fixed", "both"}), s_Order);
}

// The cancelled call is the one the pass would visit next, so the pass must not hold on to it and
// has to go on with third. The cancelled call gets its cleanup without having run.
TEST_F(DelayedCallManagerTest, CancellingTheNextCallDuringAPass)
{
    Probe& first = NewProbe("first");
    Probe& second = NewProbe("second");
    Probe& third = NewProbe("third");
    first.action = [&] { calls->CancelCallDelayed(owner->GetInstanceID(), &RunProbe, &SameProbe, &second); };
    Add(first, kRunDynamicFrameRate, 0.0f);
    Add(second, kRunDynamicFrameRate, 0.0f);
    Add(third, kRunDynamicFrameRate, 0.0f);

    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<std::string>{"first", "third"}), s_Order);
    EXPECT_EQ(0, second.calls);
    EXPECT_EQ(1, second.cleanups);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
}

// Object, callback and user data must all match; a null matcher accepts any user data. other is
// not found under RunProbe because it was added with OtherCallback.
TEST_F(DelayedCallManagerTest, CancelMatchesObjectCallbackAndUserData)
{
    Probe& a = NewProbe("a");
    Probe& b = NewProbe("b");
    Probe& other = NewProbe("other");
    Add(a, kRunDynamicFrameRate, 1.0f);
    Add(b, kRunDynamicFrameRate, 1.0f);
    calls->CallDelayed(&OtherCallback, owner->GetInstanceID(), &other, &CleanupProbe, kRunDynamicFrameRate, 1.0f, 0.0f);
    const int32_t id = owner->GetInstanceID();

    EXPECT_TRUE(calls->HasDelayedCall(id, &RunProbe, nullptr, nullptr));
    EXPECT_TRUE(calls->HasDelayedCall(id, &RunProbe, &SameProbe, &b));
    EXPECT_FALSE(calls->HasDelayedCall(id, &RunProbe, &SameProbe, &other));
    EXPECT_FALSE(calls->HasDelayedCall(id + 2, &RunProbe, nullptr, nullptr));

    calls->CancelCallDelayed(id, &RunProbe, &SameProbe, &a);
    EXPECT_EQ(1, a.cleanups);
    EXPECT_EQ(0, b.cleanups);
    // Nothing to cancel: nothing happens.
    calls->CancelCallDelayed(id, &RunProbe, &SameProbe, &a);
    calls->CancelCallDelayed(id + 2, &RunProbe, nullptr, nullptr);
    EXPECT_EQ(1, a.cleanups);
    EXPECT_EQ(2u, calls->GetPendingCallCount());

    // Cancels under either callback: b goes by RunProbe, other by OtherCallback.
    calls->CancelCallDelayedPair(id, &RunProbe, &OtherCallback);
    EXPECT_EQ(1, b.cleanups);
    EXPECT_EQ(1, other.cleanups);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
}

// A cleanup may cancel further calls while the outer cancel is still working through the queue.
// The second call of a takes b with it, and the outer cancel must cope with that.
TEST_F(DelayedCallManagerTest, ACleanupThatCancelsMoreCalls)
{
    Probe& a = NewProbe("a");
    Probe& b = NewProbe("b");
    Add(a, kRunDynamicFrameRate, 1.0f);
    calls->CallDelayed(&OtherCallback, owner->GetInstanceID(), &b, &CleanupProbe, kRunDynamicFrameRate, 1.0f, 0.0f);
    // A lambda that becomes a plain function pointer cannot capture, so it reaches the manager
    // through statics. They are assigned separately because a static initializer runs once per
    // process, while each test run has a new manager.
    static DelayedCallManager* s_Calls = nullptr;
    static int32_t s_ID = 0;
    s_Calls = calls;
    s_ID = owner->GetInstanceID();
    DelayedCallCleanup cancelOther = [](void* userData)
    {
        CleanupProbe(userData);
        s_Calls->CancelCallDelayed(s_ID, &OtherCallback, nullptr, nullptr);
    };
    calls->CallDelayed(&RunProbe, owner->GetInstanceID(), &a, cancelOther, kRunDynamicFrameRate, 1.0f, 0.0f);

    calls->CancelCallDelayed(owner->GetInstanceID(), &RunProbe, nullptr, nullptr);
    // The probe was queued twice, each time with a cleanup that counts, hence 2.
    EXPECT_EQ(2, a.cleanups);
    EXPECT_EQ(1, b.cleanups);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
}

// A delay of -0.35 with a period of 0.1 gives the due times -0.35, -0.25, -0.15 and -0.05, then
// 0.05, which is still ahead. Four runs are owed, and a pass normally works off one.
TEST_F(DelayedCallManagerTest, RepeatingCallsCatchUpOnePeriodPerPass)
{
    struct Case
    {
        int32_t mode;
        bool withNeighbour;
        std::vector<int> runsPerPass;
    };
    const Case cases[] = {
        {kRunDynamicFrameRate, false, {1, 1, 1, 1, 0}},
        {kRunDynamicFrameRate | kWaitForNextFrame, false, {1, 0, 0}},
        // A call due 0.05 s after it puts the copy back on the pass's way.
        {kRunDynamicFrameRate, true, {2, 1, 1, 0}},
        {kRunDynamicFrameRate | kWaitForNextFrame, true, {1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << (c.withNeighbour ? " with neighbour" : ""));
        Probe& repeating = NewProbe("repeating");
        Probe& neighbour = NewProbe("neighbour");
        Add(repeating, c.mode, -0.35f, 0.1f);
        // After its first run the call goes back in at -0.25. The neighbour at -0.30 keeps the
        // pass going until it meets that copy, hence 2 runs in the first pass and still four in
        // total. With bit 8 the copy waits for the next frame instead.
        if (c.withNeighbour)
            Add(neighbour, kRunDynamicFrameRate, -0.30f);
        // Into the next frame, so that bit 8 lets the first run through; the
        // clock moves by the minimum step only.
        Frame(0.0);
        for (size_t pass = 0; pass < c.runsPerPass.size(); ++pass)
        {
            SCOPED_TRACE(pass);
            const int before = repeating.calls;
            calls->Update(kRunDynamicFrameRate);
            EXPECT_EQ(c.runsPerPass[pass], repeating.calls - before);
        }
        EXPECT_EQ(c.withNeighbour ? 1 : 0, neighbour.calls);
        // The repeating call stays pending and never cleans up while it repeats.
        EXPECT_EQ(0, repeating.cleanups);
        EXPECT_TRUE(calls->HasDelayedCall(owner->GetInstanceID(), &RunProbe, &SameProbe, &repeating));
        calls->CancelCallDelayed(owner->GetInstanceID(), &RunProbe, nullptr, nullptr);
        EXPECT_EQ(1, repeating.cleanups);
    }
}

// The call is a full second overdue and owes many runs, yet six passes in three frames give three:
// the second pass of a frame finds it waiting for the next one.
TEST_F(DelayedCallManagerTest, RepeatingWithBit8RunsOncePerFrame)
{
    Probe& repeating = NewProbe("repeating");
    Add(repeating, kRunDynamicFrameRate | kWaitForNextFrame, -1.0f, 0.1f);
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(0.0);
        calls->Update(kRunDynamicFrameRate);
        calls->Update(kRunDynamicFrameRate);
    }
    EXPECT_EQ(3, repeating.calls);
}

// The object is looked up by its ID when the call is due. A dead object's call is dropped after
// one cleanup even though it has a repeat rate, and ID 0, which names no object, is treated alike.
TEST_F(DelayedCallManagerTest, ADeadObjectGetsItsCleanupAndNoCallback)
{
    PreloadData* doomed = NewTestObject<PreloadData>();
    Probe& probe = NewProbe("probe");
    Probe& none = NewProbe("none");
    calls->CallDelayed(&RunProbe, doomed->GetInstanceID(), &probe, &CleanupProbe, kRunDynamicFrameRate, 0.5f, 0.1f);
    calls->CallDelayed(&RunProbe, 0, &none, &CleanupProbe, kRunDynamicFrameRate, 0.0f, 0.0f);
    DestroySingleObject(doomed);

    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(0, none.calls);
    EXPECT_EQ(1, none.cleanups);
    // Not yet due: it stays until its first due pass.
    EXPECT_EQ(1u, calls->GetPendingCallCount());
    Frame(1.0);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(0, probe.calls);
    EXPECT_EQ(1, probe.cleanups);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
}

TEST_F(DelayedCallManagerTest, NextFrameCallWaitsForTheNextFramesUpdatePass)
{
    Probe& nextFrame = NewProbe("nextFrame");
    Probe& sameFrame = NewProbe("sameFrame");
    Frame(0.05);
    calls->Update(kRunStartupFrame);
    calls->Update(kRunDynamicFrameRate);
    // Added during the update phase, between its two passes.
    Add(nextFrame, kRunDynamicFrameRate | kWaitForNextFrame, 0.0f);
    Add(sameFrame, kRunDynamicFrameRate, 0.0f);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(0, nextFrame.calls);
    EXPECT_EQ(1, sameFrame.calls);
    calls->Update(kEndOfFrame);

    Frame(0.05);
    calls->Update(kRunStartupFrame);
    // The new frame has begun, but the startup pass does not cover the dynamic mode. Frame and
    // mask must both allow the call.
    EXPECT_EQ(0, nextFrame.calls);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, nextFrame.calls);
}

// NaN compares false with everything, so as a due time it would upset the order of the queue. The
// neighbours at -0.001 and 0.001 pin the odd delay to zero, as it must run between them.
TEST_F(DelayedCallManagerTest, NonFiniteDelaysCountAsZero)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float value : values)
    {
        SCOPED_TRACE(value);
        s_Order.clear();
        Probe& before = NewProbe("before");
        Probe& odd = NewProbe("odd");
        Probe& after = NewProbe("after");
        Probe& later = NewProbe("later");
        Probe& oddRate = NewProbe("oddRate");
        Add(later, kRunDynamicFrameRate, 0.5f);
        Add(before, kRunDynamicFrameRate, -0.001f);
        Add(odd, kRunDynamicFrameRate, value);
        Add(after, kRunDynamicFrameRate, 0.001f);
        Add(oddRate, kRunDynamicFrameRate, 0.0f, value);

        calls->Update(kRunDynamicFrameRate);
        EXPECT_EQ((std::vector<std::string>{"before", "odd", "oddRate"}), s_Order);
        Frame(0.01);
        calls->Update(kRunDynamicFrameRate);
        EXPECT_EQ((std::vector<std::string>{"before", "odd", "oddRate", "after"}), s_Order);
        // The odd repeat rate made a one-shot call.
        EXPECT_EQ(1, oddRate.cleanups);
        Frame(0.5);
        calls->Update(kRunDynamicFrameRate);
        EXPECT_EQ(1, later.calls);
        EXPECT_EQ(0u, calls->GetPendingCallCount());
    }
}

// The delays of 5 and 6 s are far from due, so whatever runs does so because of the clear. A
// callback needs both the bit and a living object: plain lacks the first, deadOnClear the second.
TEST_F(DelayedCallManagerTest, ClearAllRunsBit64CallsAndEveryCleanup)
{
    PreloadData* dead = NewTestObject<PreloadData>();
    Probe& onClear = NewProbe("onClear");
    Probe& plain = NewProbe("plain");
    Probe& deadOnClear = NewProbe("deadOnClear");
    Probe& victim = NewProbe("victim");
    // A callback of the clear that cancels another call: the cleanup still runs once.
    onClear.action = [&] { calls->CancelCallDelayed(owner->GetInstanceID(), &OtherCallback, nullptr, nullptr); };
    Add(onClear, kRunDynamicFrameRate | kRunOnClearAll, 5.0f);
    Add(plain, kRunDynamicFrameRate, 5.0f);
    calls->CallDelayed(&OtherCallback, owner->GetInstanceID(), &victim, &CleanupProbe, kRunDynamicFrameRate, 6.0f,
                       0.0f);
    calls->CallDelayed(&RunProbe, dead->GetInstanceID(), &deadOnClear, &CleanupProbe, kRunOnClearAll, 5.0f, 0.0f);
    DestroySingleObject(dead);

    calls->ClearAll();
    EXPECT_EQ((std::vector<std::string>{"onClear"}), s_Order);
    EXPECT_EQ(1, onClear.cleanups);
    EXPECT_EQ(0, plain.calls);
    EXPECT_EQ(1, plain.cleanups);
    EXPECT_EQ(0, victim.calls);
    EXPECT_EQ(1, victim.cleanups);
    EXPECT_EQ(0, deadOnClear.calls);
    EXPECT_EQ(1, deadOnClear.cleanups);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
}

TEST_F(DelayedCallManagerTest, DestroyObjectDelayed)
{
    // A game object goes with its components.
    GameObject* byTime = CreateGameObject("Wreck", "Transform", nullptr);
    ASSERT_EQ(1, byTime->GetComponentCount());
    // IDs are taken while the objects live; afterwards the pointers dangle and only a lookup by ID
    // is valid.
    const int32_t componentID = byTime->GetComponentAtIndex(0).GetInstanceID();
    PreloadData* asset = NewTestObject<PreloadData>();
    const int32_t assetID = asset->GetInstanceID();
    DestroyObjectDelayed(asset, 0.5f);
    PreloadData* byClear = NewTestObject<PreloadData>();
    const int32_t byTimeID = byTime->GetInstanceID();
    const int32_t byClearID = byClear->GetInstanceID();
    DestroyObjectDelayed(byTime, 1.0f);
    DestroyObjectDelayed(byClear, 2.0f);
    DestroyObjectDelayed(nullptr, 0.0f);

    calls->Update(kRunDynamicFrameRate);
    EXPECT_NE(nullptr, GetObjectTable()->Find(byTimeID));
    Frame(1.0);
    // A fixed pass carries out the destruction too. After 1.0 s the delays of 0.5 and 1.0 are due,
    // the one of 2.0 is not.
    calls->Update(kRunFixedFrameRate);
    EXPECT_EQ(nullptr, GetObjectTable()->Find(byTimeID));
    EXPECT_EQ(nullptr, GetObjectTable()->Find(componentID));
    EXPECT_EQ(nullptr, GetObjectTable()->Find(assetID));
    EXPECT_NE(nullptr, GetObjectTable()->Find(byClearID));

    // Cleaning up the manager before it is destroyed clears it.
    DestroySingleObject(calls);
    // Keeps the tear-down from destroying the manager a second time.
    calls = nullptr;
    EXPECT_EQ(nullptr, GetObjectTable()->Find(byClearID));
    EXPECT_EQ(nullptr, GetDelayedCallManager());
}

// With no queue to hold the call, the user data is cleaned up at once and a message is logged, so
// the caller need not release it.
TEST_F(DelayedCallManagerTest, CallDelayedWithoutAManager)
{
    SetGameManager(kManagerDelayedCallManager, nullptr);
    Probe& probe = NewProbe("probe");
    LogCapture capture;
    CallDelayed(&RunProbe, owner->GetInstanceID(), &probe, &CleanupProbe, kRunDynamicFrameRate, 0.0f);
    EXPECT_EQ(1, probe.cleanups);
    EXPECT_FALSE(capture.lines.empty());
    SetGameManager(kManagerDelayedCallManager, calls);
    CallDelayed(&RunProbe, owner->GetInstanceID(), &probe, &CleanupProbe, kRunDynamicFrameRate, 0.0f);
    EXPECT_EQ(1u, calls->GetPendingCallCount());
}
} // namespace
