/*
 * Exercises the manager that performs queued operations on a loading thread and finishes them on
 * the main thread. An operation is queued, chosen by priority, performed, integrated in budgeted
 * steps and completed in the order in which it was taken. The tests follow that path through a
 * shared log, the budgets each operation records and its reference count. To make the thread's
 * choices repeatable they hold its gate while queueing, and they wait for a state or an event
 * before checking the next step. Frames are simulated by calling UpdateMainThread or IntegrateStep
 * by hand.
 */
#include "Runtime/SceneManager/PreloadManager.h"

#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/SceneManager/PreloadTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <pthread.h>

namespace
{
class PreloadManagerTest : public testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelStarted(); }
    void TearDown() override
    {
        // The thread has to end before the references are dropped, since Stop still completes
        // operations it has taken and those write to the log.
        manager.Stop();
        for (TestOperation* operation : operations)
            operation->Release();
    }

    // The fixture keeps the creation reference, so a test can still inspect the operation after
    // the manager has completed it and released its own.
    TestOperation& Make(const char* name, int32_t priority = 0)
    {
        TestOperation* operation = CORVA_NEW(TestOperation, kMemDefault)(log, name);
        operation->SetPriority(priority);
        operations.push_back(operation);
        return *operation;
    }

    // Queues the operations while the loading thread is held at its gate, so
    // that it chooses among all of them.
    void QueueHeld(std::initializer_list<TestOperation*> queued)
    {
        manager.GetGateMutex().Lock();
        for (TestOperation* operation : queued)
            manager.AddOperation(operation);
        // This step finds work and so starts the thread if it is not running yet, while the gate
        // still keeps it from choosing. Unlocking then lets it see the whole queue at once.
        manager.IntegrateStep(0, 0);
        manager.GetGateMutex().Unlock();
    }

    // Members are destroyed in reverse order, so the log outlives the manager whose operations
    // write to it.
    OperationLog log;
    PreloadManager manager;
    std::vector<TestOperation*> operations;
};

TEST_F(PreloadManagerTest, TheThreadStartsAtTheFirstIntegrationStepThatFindsWork)
{
    // A frame without work must not start the thread, and neither must adding an operation; only
    // the later step may.
    manager.UpdateMainThread();
    EXPECT_FALSE(manager.GetThread().IsRunning());

    TestOperation& operation = Make("a");
    size_t stackSize = 0;
    std::string threadName;
    operation.duringPerform = [&](TestOperation&)
    {
        // The stack size and name are those of the calling thread, so they have to be read inside
        // the perform. They are stored in locals and compared on the main thread afterwards.
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        threadName = name;
    };
    manager.AddOperation(&operation);
    // One reference is the test's and one the queue's. The count falls back to 1 once the
    // operation is completed.
    EXPECT_EQ(2, operation.GetRefCount());
    EXPECT_FALSE(manager.GetThread().IsRunning());
    EXPECT_TRUE(manager.HasWork());

    manager.IntegrateStep(0, 4);
    EXPECT_TRUE(manager.GetThread().IsRunning());
    EXPECT_EQ(PreloadManager::kTemporaryAllocatorSize, manager.GetThread().GetTemporaryAllocatorSize());
    EXPECT_EQ(1, manager.GetThreadPriority());
    ASSERT_TRUE(UpdateUntilDone(manager, operation));
    EXPECT_EQ("CorvaPreload", threadName);
    // The system may round a requested stack size up, so only the lower bound is checked.
    EXPECT_GE(stackSize, PreloadManager::kStackSize);
    EXPECT_EQ((std::vector<std::string>{"perform a", "complete a"}), log.Entries());
    EXPECT_EQ(1, operation.GetRefCount());
    EXPECT_FALSE(manager.HasWork());
}

TEST_F(PreloadManagerTest, ANullOperationIsRefused)
{
    LogCapture capture;
    // A refused operation leaves a message in the log and no entry in the queue, so the manager
    // still reports no work.
    manager.AddOperation(nullptr);
    EXPECT_NE(std::string::npos, capture.Text().find("the operation is null"));
    EXPECT_FALSE(manager.HasWork());
}

struct PriorityCase
{
    const char* name;
    // The index is the operation's position in the queue and also its name, which performOrder
    // then lists in the expected order.
    std::vector<int32_t> priorities;
    std::vector<std::string> performOrder;
};

class PreloadManagerPriorityTest : public PreloadManagerTest, public testing::WithParamInterface<PriorityCase>
{
};

TEST_P(PreloadManagerPriorityTest, TheStrictlyGreatestPriorityFirstTheEarliestAmongEquals)
{
    static const char* const kNames[] = {"0", "1", "2", "3"};
    std::vector<TestOperation*> queued;
    for (size_t i = 0; i < GetParam().priorities.size(); ++i)
        queued.push_back(&Make(kNames[i], GetParam().priorities[i]));
    manager.GetGateMutex().Lock();
    for (TestOperation* operation : queued)
        manager.AddOperation(operation);
    manager.IntegrateStep(0, 0);
    manager.GetGateMutex().Unlock();
    for (TestOperation* operation : queued)
        ASSERT_TRUE(UpdateUntilDone(manager, *operation));
    std::vector<std::string> performed;
    // Only the perform entries show what the thread chose. The prefix is 8 characters long, and
    // cutting it off leaves the operation's name.
    for (const std::string& entry : log.Entries())
        if (entry.compare(0, 8, "perform ") == 0)
            performed.push_back(entry.substr(8));
    EXPECT_EQ(GetParam().performOrder, performed);
}

// In Mixed, operation 1 beats 0 with 4 against 1, and 2 does not replace it because an equal
// priority is not greater. Operation 2 goes next, then 3 with priority 2, and 0 comes last.
// Negative shows that -1 still ranks above -2.
INSTANTIATE_TEST_SUITE_P(Cases, PreloadManagerPriorityTest,
                         testing::Values(PriorityCase{"HigherQueuedSecond", {0, 5}, {"1", "0"}},
                                         PriorityCase{"Equal", {3, 3}, {"0", "1"}},
                                         PriorityCase{"Mixed", {1, 4, 4, 2}, {"1", "2", "3", "0"}},
                                         PriorityCase{"Negative", {-2, -1}, {"1", "0"}}),
                         [](const testing::TestParamInfo<PriorityCase>& info) { return info.param.name; });

TEST_F(PreloadManagerTest, AHeadWithoutActivationHoldsBackLaterOnesWhileTheThreadPerformsOn)
{
    TestOperation& scene = Make("scene");
    // The head may be performed and integrated but not completed until activation is allowed.
    scene.allowActivation = false;
    TestOperation& second = Make("second");
    TestOperation& third = Make("third");
    manager.AddOperation(&scene);
    manager.AddOperation(&second);
    manager.AddOperation(&third);
    manager.IntegrateStep(0, 0);
    // The thread goes on performing the parallel ones behind the held head.
    ASSERT_TRUE(WaitUntilPerformed(third));
    // Drops the budgets recorded during queueing, so the count of three below stands for exactly
    // one integration per frame.
    scene.budgets.clear();
    for (int frame = 0; frame < 3; ++frame)
        manager.UpdateMainThread();
    EXPECT_FALSE(scene.IsDone());
    EXPECT_FALSE(second.IsDone());
    EXPECT_TRUE(second.budgets.empty()) << "only the head integrates";
    EXPECT_EQ(3u, scene.budgets.size());

    // Once the head is released, the others complete behind it in the order in which they were
    // taken, although they had long been performed.
    scene.SetAllowSceneActivation(true);
    ASSERT_TRUE(UpdateUntilDone(manager, third));
    EXPECT_EQ((std::vector<std::string>{"perform scene", "perform second", "perform third", "complete scene",
                                        "complete second", "complete third"}),
              log.Entries());
}

TEST_F(PreloadManagerTest, AnOperationIsNotCompletedBeforeItWasPerformed)
{
    TestOperation& operation = Make("slow");
    // The perform signals started and then blocks until go is set, which holds the operation
    // between being taken and being performed.
    operation.waitForGo = true;
    manager.AddOperation(&operation);
    manager.IntegrateStep(0, 4);
    ASSERT_TRUE(operation.started.Wait());
    // Integration may already run; completion waits for the state.
    manager.UpdateMainThread();
    EXPECT_FALSE(operation.IsDone());
    EXPECT_FALSE(operation.budgets.empty());
    // Without this the perform would not return, and neither the update loop nor the stop could
    // finish.
    operation.go.Set();
    ASSERT_TRUE(UpdateUntilDone(manager, operation));
}

TEST_F(PreloadManagerTest, ANonParallelOperationHoldsTheThreadUntilItWasCompleted)
{
    TestOperation& exclusive = Make("exclusive");
    // While this operation is unfinished, the thread may not take another one, even though it has
    // nothing else to do.
    exclusive.parallel = false;
    TestOperation& next = Make("next");
    // The completion's main-thread half ran before the thread went on.
    bool exclusiveCompletedWhenNextPerformed = false;
    next.duringPerform = [&](TestOperation&)
    { exclusiveCompletedWhenNextPerformed = log.Count("complete exclusive") == 1; };
    QueueHeld({&exclusive, &next});
    // At this point the exclusive operation is performed but its completion still needs the main
    // thread. The updates that follow supply it and thereby let the thread go on to the next one.
    ASSERT_TRUE(WaitUntilPerformed(exclusive));
    ASSERT_TRUE(UpdateUntilDone(manager, next));
    EXPECT_TRUE(exclusiveCompletedWhenNextPerformed);
    EXPECT_EQ((std::vector<std::string>{"perform exclusive", "complete exclusive", "perform next", "complete next"}),
              log.Entries());
}

struct BudgetCase
{
    int32_t priority;
    int32_t budget;
};

class PreloadManagerBudgetTest : public PreloadManagerTest, public testing::WithParamInterface<BudgetCase>
{
};

TEST_P(PreloadManagerBudgetTest, TheFrameBudgetFollowsTheLoadingPriority)
{
    // Checks the mapping on its own first, then that a real frame passes the same budget to the
    // operation.
    EXPECT_EQ(GetParam().budget, PreloadManager::GetBudgetForPriority(GetParam().priority));
    manager.SetThreadPriority(GetParam().priority);
    TestOperation& operation = Make("a");
    // Unfinished, so that no step completes it before the frame under test.
    operation.integrated = false;
    manager.AddOperation(&operation);
    manager.IntegrateStep(0, 0);
    ASSERT_TRUE(WaitUntilPerformed(operation));
    operation.budgets.clear();
    manager.UpdateMainThread();
    ASSERT_EQ(1u, operation.budgets.size());
    EXPECT_EQ(GetParam().budget, operation.budgets[0]);
    // Lets the operation finish, because the stop in TearDown completes what the thread has taken.
    operation.integrated = true;
}

// Priorities 0, 1, 2 and 4 have the budgets 2, 4, 10 and 50. The others, 3, 5 and -1, get 4 like
// priority 1. The test name adds 1 to the priority, since a minus sign is not allowed there: -1
// becomes Priority0.
INSTANTIATE_TEST_SUITE_P(Cases, PreloadManagerBudgetTest,
                         testing::Values(BudgetCase{0, 2}, BudgetCase{1, 4}, BudgetCase{2, 10}, BudgetCase{3, 4},
                                         BudgetCase{4, 50}, BudgetCase{5, 4}, BudgetCase{-1, 4}),
                         [](const testing::TestParamInfo<BudgetCase>& info)
                         { return "Priority" + std::to_string(info.param.priority + 1); });

TEST_F(PreloadManagerTest, AnOperationThatUsesTheWholeBudgetEndsTheFrame)
{
    TestOperation& slow = Make("slow");
    slow.duringIntegrate = [](TestOperation& self)
    {
        // Integration can be called before the operation was performed. Such a call must not burn
        // time, or it would fall outside the frame under test.
        if (self.GetState() == PreloadManagerOperation::kQueued)
            return;
        // Spends the frame's 4 ms on the clock itself.
        const uint64_t start = GetTicks();
        while (TicksToNanoseconds(GetTicks() - start) < 4000000ull)
        {
        }
    };
    TestOperation& fast = Make("fast");
    QueueHeld({&slow, &fast});
    ASSERT_TRUE(WaitUntilPerformed(fast));
    fast.budgets.clear();
    // With equal priorities the slow operation is the head. It uses the 4 ms of the default
    // priority and still completes, but the fast one behind it is not even integrated. The next
    // frame starts with a full budget of 4 again.
    manager.UpdateMainThread();
    EXPECT_TRUE(slow.IsDone());
    EXPECT_TRUE(fast.budgets.empty()) << "nothing of the budget was left";
    manager.UpdateMainThread();
    EXPECT_TRUE(fast.IsDone());
    ASSERT_FALSE(fast.budgets.empty());
    EXPECT_EQ(4, fast.budgets[0]);
}

// On a fixed clock loading takes no frames: a frame waits for the loading
// thread's work, however long it takes, and integrates without a budget; a
// held activation still holds the head and those behind it.
TEST_F(PreloadManagerTest, WhenLoadingTakesNoTimeAFrameWaitsForTheThreadAndIntegratesWithoutABudget)
{
    // The setting is static and would carry over into later tests. The destructor switches it back
    // even when a failed ASSERT leaves the test early.
    struct NoTime
    {
        NoTime() { PreloadManager::SetLoadingTakesNoTime(true); }
        ~NoTime() { PreloadManager::SetLoadingTakesNoTime(false); }
    } noTime;
    TestOperation& slow = Make("slow");
    // 50 ms of the loading thread's work (on the clock itself), far more
    // than a frame takes to get from the queueing to its step.
    slow.duringPerform = [](TestOperation&)
    {
        const uint64_t start = GetTicks();
        while (TicksToNanoseconds(GetTicks() - start) < 50000000ull)
        {
        }
    };
    manager.AddOperation(&slow);
    // A single frame has to start the thread, wait out its 50 ms and complete the operation.
    // INT_MAX as the last budget shows that the integration was not limited.
    manager.UpdateMainThread();
    EXPECT_TRUE(slow.IsDone());
    ASSERT_FALSE(slow.budgets.empty());
    EXPECT_EQ(INT_MAX, slow.budgets.back());

    TestOperation& held = Make("held");
    held.allowActivation = false;
    TestOperation& after = Make("after");
    manager.AddOperation(&held);
    manager.AddOperation(&after);
    // These frames must return although work remains: waiting for the thread must not turn into
    // waiting for an activation that only the caller can allow.
    for (int frame = 0; frame < 3; ++frame)
    {
        manager.UpdateMainThread();
        EXPECT_FALSE(held.IsDone());
        EXPECT_FALSE(after.IsDone());
    }
    held.SetAllowSceneActivation(true);
    manager.UpdateMainThread();
    EXPECT_TRUE(held.IsDone());
    EXPECT_TRUE(after.IsDone());
    EXPECT_EQ((std::vector<std::string>{"perform slow", "complete slow", "perform held", "perform after",
                                        "complete held", "complete after"}),
              log.Entries());
}

TEST_F(PreloadManagerTest, MustCompleteNextFrameBlocksUntilBothQueuesAreEmpty)
{
    TestOperation& unrelated = Make("unrelated");
    // Queued ahead of the urgent operation and not allowed to activate, so in a normal frame it
    // would hold the urgent one back.
    unrelated.allowActivation = false;
    TestOperation& urgent = Make("urgent");
    urgent.mustCompleteNextFrame = true;
    std::vector<int32_t> prioritiesSeen;
    // Captures the thread priority while the blocking wait is running. It is raised to 4 for the
    // wait and back at 1 afterwards, so reading it only after the update would miss the change.
    urgent.duringIntegrate = [&](TestOperation&) { prioritiesSeen.push_back(manager.GetThreadPriority()); };
    manager.AddOperation(&unrelated);
    manager.AddOperation(&urgent);

    manager.UpdateMainThread();
    EXPECT_TRUE(unrelated.IsDone()) << "waiting for all overrides the activation gate";
    EXPECT_TRUE(urgent.IsDone());
    EXPECT_FALSE(manager.HasWork());
    ASSERT_FALSE(prioritiesSeen.empty());
    for (int32_t priority : prioritiesSeen)
        EXPECT_EQ(4, priority);
    EXPECT_EQ(1, manager.GetThreadPriority());
    EXPECT_EQ(PreloadManager::kWaitStepBudget, urgent.budgets.back());
}

// The loading-step list hears false after a budgeted frame and the has-work
// flag during a blocking wait (then no false of its own); the loading-thread
// list hears every wake of the thread, the stop's included.
TEST_F(PreloadManagerTest, TheLoadingListsHearEachFrameEachWaitStepAndEachWake)
{
    // The callbacks are plain functions without a data pointer, so they can only report through
    // statics. Those are cleared here because they keep their values if the test runs again in the
    // same process.
    static std::vector<bool> s_Steps;
    static std::atomic<int> s_Wakes{0};
    s_Steps.clear();
    s_Wakes = 0;
    struct Listening
    {
        static void Step(bool hasWork) { s_Steps.push_back(hasWork); }
        static void Wake() { ++s_Wakes; }
        // Registration is tied to the object's lifetime, so the global lists do not keep calling
        // these functions after the test, even if an ASSERT ends it early.
        Listening()
        {
            EngineCallbacks::Get().loadingIntegration.Register(Step);
            EngineCallbacks::Get().loadingThreadWake.Register(Wake);
        }
        ~Listening()
        {
            EngineCallbacks::Get().loadingIntegration.Unregister(Step);
            EngineCallbacks::Get().loadingThreadWake.Unregister(Wake);
        }
    } listening;

    manager.UpdateMainThread();
    EXPECT_EQ(std::vector<bool>{false}, s_Steps);

    TestOperation& urgent = Make("urgent");
    urgent.mustCompleteNextFrame = true;
    // Unfinished at its first performed integration, so the wait takes a step with work left.
    urgent.integrated = false;
    int performedCalls = 0;
    urgent.duringIntegrate = [&](TestOperation& self)
    {
        // Calls before the perform are ignored. The first one after it leaves integrated false, as
        // 1 > 1 does not hold, and the second sets it to true, which forces at least two wait
        // steps.
        if (self.GetState() == PreloadManagerOperation::kPerformed)
            self.integrated = ++performedCalls > 1;
    };
    manager.AddOperation(&urgent);
    s_Steps.clear();
    manager.UpdateMainThread();
    EXPECT_TRUE(urgent.IsDone());
    // Each step but the last must hear true because work is left, and the last hears false. A wait
    // of n steps thus gives n - 1 times true and one false.
    ASSERT_GE(s_Steps.size(), 2u);
    EXPECT_FALSE(s_Steps.back());
    for (size_t i = 0; i + 1 < s_Steps.size(); ++i)
        EXPECT_TRUE(s_Steps[i]) << "step " << i;

    manager.Stop();
    // One wake came from the queued operation and one from the stop. The count is read after Stop,
    // when the thread can no longer change it.
    EXPECT_EQ(2, s_Wakes.load());
}

// Spins on the clock instead of sleeping and returns only once at least the given time has passed,
// so callers can check their measured phases against a lower bound.
void SpendMilliseconds(uint64_t milliseconds)
{
    const uint64_t start = GetTicks();
    while (TicksToNanoseconds(GetTicks() - start) < milliseconds * 1000000ull)
    {
    }
}

// Spends known times in each phase and keeps what the completion reports.
class TimedOperation : public TestOperation
{
public:
    using TestOperation::TestOperation;
    // Adds 1 ms to the main-thread half of the completion, then runs the base version so that the
    // operation still completes as usual.
    void IntegrateMainThread() override
    {
        SpendMilliseconds(1);
        TestOperation::IntegrateMainThread();
    }
    void ReportTimings(float perform, float completion, float integration, float total) override
    {
        // The test reads these by index: 0 is perform, 1 completion, 2 integration and 3 total.
        reports.push_back({perform, completion, integration, total});
    }
    std::vector<std::vector<float>> reports;
};

TEST_F(PreloadManagerTest, TheCompletionReportsEachPhaseInMilliseconds)
{
    // Drops a tick ratio cached by earlier code, so that the durations are converted with the one
    // in force now.
    ForgetCachedTimebase();
    TimedOperation* operation = CORVA_NEW(TimedOperation, kMemDefault)(log, "timed");
    operations.push_back(operation);
    operation->duringPerform = [](TestOperation&) { SpendMilliseconds(8); };
    operation->duringIntegrate = [](TestOperation& self)
    {
        // Only integration after the perform spends time. A call made while the operation is still
        // queued or running would overlap the perform and spoil the sum checked below.
        if (self.GetState() == PreloadManagerOperation::kPerformed)
            SpendMilliseconds(4);
    };
    manager.AddOperation(operation);
    // Integrated only once performed, so the phases do not overlap.
    manager.IntegrateStep(0, 0);
    ASSERT_TRUE(WaitUntilPerformed(*operation));
    ASSERT_TRUE(UpdateUntilDone(manager, *operation));

    ASSERT_EQ(1u, operation->reports.size());
    const float perform = operation->reports[0][0];
    const float completion = operation->reports[0][1];
    const float integration = operation->reports[0][2];
    const float total = operation->reports[0][3];
    EXPECT_GE(perform, 8.0f);
    EXPECT_GE(completion, 1.0f);
    EXPECT_GE(integration, 4.0f);
    // Integration here followed the perform, and the completion followed both.
    EXPECT_GE(total, perform + integration + completion - 0.5f);
    // Milliseconds, not ticks or nanoseconds.
    EXPECT_LT(total, 60000.0f);
}

// Counts how often a waiting coroutine was resumed and how often its data was cleaned up, which
// tells a completed operation from a dropped one.
struct CoroutineRecord
{
    int resumed = 0;
    int cleaned = 0;
};

// The record travels as an untyped pointer through the callback interface, so the pointer given to
// SetCoroutineCallback must really be a CoroutineRecord.
void CountResume(Object*, void* record)
{
    ++static_cast<CoroutineRecord*>(record)->resumed;
}

void CountCleanup(void* record)
{
    ++static_cast<CoroutineRecord*>(record)->cleaned;
}

TEST_F(PreloadManagerTest, StopCompletesWhatWasTakenAndReleasesWhatWasPending)
{
    TestOperation& taken = Make("taken");
    // Not being parallel keeps the thread from taking the second operation, and the missing
    // activation keeps the first from completing. When Stop is called, one is therefore taken and
    // the other still pending.
    taken.parallel = false;
    taken.allowActivation = false;
    TestOperation& pending = Make("pending");
    CoroutineRecord takenWaiter, pendingWaiter;
    taken.SetCoroutineCallback(CountResume, nullptr, &takenWaiter, CountCleanup);
    pending.SetCoroutineCallback(CountResume, nullptr, &pendingWaiter, CountCleanup);
    QueueHeld({&taken, &pending});
    ASSERT_TRUE(WaitUntilPerformed(taken));

    manager.Stop();
    EXPECT_FALSE(manager.GetThread().IsRunning());
    // Stop completes the taken operation although its activation was never allowed.
    EXPECT_TRUE(taken.IsDone());
    EXPECT_EQ(1, takenWaiter.cleaned);
    EXPECT_FALSE(pending.IsDone());
    EXPECT_EQ(0, pendingWaiter.resumed);
    // A pending operation is dropped without being performed. Its waiter must not be resumed, but
    // its data still has to be cleaned up exactly once, or it would leak.
    EXPECT_EQ(1, pendingWaiter.cleaned);
    EXPECT_FALSE(pending.HasCoroutineCallback());
    EXPECT_EQ(1, pending.GetRefCount()) << "the queue's reference is released";
    EXPECT_EQ((std::vector<std::string>{"perform taken", "complete taken"}), log.Entries());
    EXPECT_FALSE(manager.HasWork());
}

TEST_F(PreloadManagerTest, StopWithoutAThreadReleasesThePendingOperations)
{
    TestOperation& pending = Make("pending");
    manager.AddOperation(&pending);
    // No integration step has run, so there is no thread that could empty the queue. Stop has to
    // release the queue's reference itself, and the empty log shows that nothing was performed.
    manager.Stop();
    EXPECT_FALSE(manager.GetThread().IsRunning());
    EXPECT_EQ(1, pending.GetRefCount());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(PreloadManagerTest, TheLoadingThreadAttachesToTheRecordedDomainAndDetaches)
{
    static std::atomic<void*> s_Attached{nullptr};
    static std::atomic<int> s_Detached{0};
    // Only the address matters: it serves as the domain token that must reach the attach call
    // unchanged. The lambdas become plain function pointers and cannot capture, hence the statics.
    static int s_Domain = 0;
    s_Attached = nullptr;
    s_Detached = 0;
    LoadingScriptingServices services = {};
    services.getRootDomain = [] { return static_cast<void*>(&s_Domain); };
    services.attachThread = [](void* domain) { s_Attached = domain; };
    services.detachThread = [] { ++s_Detached; };
    SetLoadingScriptingServices(&services);
    TestOperation& operation = Make("a");
    manager.AddOperation(&operation);
    // An EXPECT and not an ASSERT, because the lines below must run even on failure: the installed
    // services are a local object.
    EXPECT_TRUE(UpdateUntilDone(manager, operation));
    // The thread detaches as it ends, so the services may only be removed after the stop.
    manager.Stop();
    SetLoadingScriptingServices(nullptr);
    EXPECT_EQ(&s_Domain, s_Attached.load());
    EXPECT_EQ(1, s_Detached.load());
}

TEST(TicksToNanosecondsTest, ConvertsWithTheCachedTimeBase)
{
    // The ratio is numerator over denominator: 10 ticks at 3/2 are 15 nanoseconds. The ratio is
    // cached, so each new override below takes effect only after ForgetCachedTimebase.
    systeminfo::SetTimebaseOverride({3, 2});
    ForgetCachedTimebase();
    EXPECT_EQ(15u, TicksToNanoseconds(10));
    // Read once: a later change of the platform's answer is not seen.
    systeminfo::SetTimebaseOverride({1, 1});
    EXPECT_EQ(15u, TicksToNanoseconds(10));

    // A zero denominator gives 0 instead of a division by zero.
    systeminfo::SetTimebaseOverride({5, 0});
    ForgetCachedTimebase();
    EXPECT_EQ(0u, TicksToNanoseconds(1000));

    // The tick count is UINT64_MAX / 1000, so multiplying it by 125 still fits in 64 bits and the
    // expected value is exact.
    systeminfo::SetTimebaseOverride({125, 3});
    ForgetCachedTimebase();
    // No overflow of the product for large tick counts.
    EXPECT_EQ(125ull * (UINT64_MAX / 1000) / 3, TicksToNanoseconds(UINT64_MAX / 1000));

    // With this override ticks pass through unchanged, as if the ratio were 1 to 1.
    systeminfo::SetTimebaseOverride({}, true);
    ForgetCachedTimebase();
    EXPECT_EQ(1234u, TicksToNanoseconds(1234));
}
} // namespace
