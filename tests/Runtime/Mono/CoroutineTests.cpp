/*
 * Exercises the coroutine runtime through the MonoBehaviour bindings: starting, waiting, stopping,
 * releasing and failing. Time moves only when a test says so: Frame advances it, RunDelayedCalls
 * runs one pass of due calls, and TakeEvents empties the list of steps recorded so far, so the
 * order of these calls decides what is proved. A native record can be held both by the engine and
 * by a managed handle. The fixture therefore keeps the handles, drops them at the end and compares
 * the live count with its starting value, which makes every test using it a leak check as well.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Runtime/Mono/Bindings/MonoBehaviourBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Mono/RunnerSceneTestSupport.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <thread>

namespace CoroutineTests
{
using namespace ScriptBehaviourTests;

// An operation that completes when the test says so.
class TestOperation : public AsyncOperation
{
public:
    TestOperation() : AsyncOperation(kMemTempAlloc) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    // Setting this resumes nobody by itself; the test also has to call InvokeCoroutineCallback.
    bool done = false;
};

// The runner scene; each test ends with no record left behind.
class CoroutineTest : public RunnerSceneTest
{
protected:
    CoroutineTest() { baseline = Coroutine::GetLiveCount(); }
    ~CoroutineTest() override
    {
        // Handles are dropped and the game object destroyed before counting, because either side
        // can keep a record alive.
        for (CorvaEngine::Coroutine* handle : handles)
            DropHandle(handle);
        // Looked up by ID, since a test may already have destroyed the object.
        if (Object* object = GetObjectTable()->Find(gameObjectID))
            DestroyObjectChecked(object);
        EXPECT_EQ(Coroutine::GetLiveCount(), baseline) << "records left behind";
    }

    static Nakri::Array<System::Object*>* Values(std::initializer_list<System::Object*> values)
    {
        Nakri::Array<System::Object*>* array = Nakri::Array<System::Object*>::New(int32_t(values.size()));
        int32_t i = 0;
        for (System::Object* value : values)
            (*array)[i++] = value;
        return array;
    }
    // Kept until the fixture ends, then dropped as its finalizer would.
    CorvaEngine::Coroutine* Keep(CorvaEngine::Coroutine* handle)
    {
        // A start returns null when it is refused or when the coroutine ends in its first step,
        // and then there is nothing to drop.
        if (handle != nullptr)
            handles.push_back(handle);
        return handle;
    }
    CorvaEngine::Coroutine* Start(const char* label, std::initializer_list<System::Object*> values)
    {
        return Keep(MonoBehaviour_StartCoroutine_Auto_Internal(Self(), YieldEach(label, Values(values))));
    }
    CorvaEngine::Coroutine* StartByName(const char* name, System::Object* value = nullptr)
    {
        return Keep(MonoBehaviour_StartCoroutine(Self(), CreateScriptingString(name), value));
    }
    // What the managed finalizer does; the pointer is cleared so that the
    // real finalizer finds nothing.
    static void DropHandle(CorvaEngine::Coroutine* handle)
    {
        Coroutine_ReleaseCoroutine(handle);
        handle->m_Ptr.value = nullptr;
    }
    void RunAllPasses()
    {
        // The cases of EachYieldResumesInItsOwnPass show what resumes where: 1 serves
        // WaitForFixedUpdate, 2 null and timed waits, and 32 WaitForEndOfFrame.
        for (int32_t pass : {4, 1, 2, 32})
            RunDelayedCalls(pass);
    }
    System::Object* ManagedOperation(TestOperation* operation)
    {
        // The wrapper is given the raw pointer, so a test must finish with
        // AsyncOperation_InternalDestroy and then clear m_Ptr, or the finalizer would find the
        // operation again.
        auto* wrapper = static_cast<CorvaEngine::AsyncOperation*>(
            NewScriptingObject(GetCoreScriptingClasses().Class(kCoreAsyncOperation)));
        wrapper->m_Ptr.value = operation;
        return wrapper;
    }

    int32_t baseline = 0;
    std::vector<CorvaEngine::Coroutine*> handles;
};

// ---------------------------------------------------------------------------
// Starting

TEST_F(CoroutineTest, TheFirstStepRunsInsideTheStart)
{
    // One null in the list means one yield, so the coroutine is still pending when the start
    // returns.
    CorvaEngine::Coroutine* pending = Start("a", {nullptr});
    EXPECT_EQ(TakeEvents(), (Events{"a 0"}));
    ASSERT_NE(pending, nullptr);
    ASSERT_NE(pending->m_Ptr.value, nullptr);
    const Coroutine* record = static_cast<const Coroutine*>(pending->m_Ptr.value);
    EXPECT_FALSE(record->IsDone());
    EXPECT_TRUE(record->HasManagedHandle());
    EXPECT_EQ(record->GetBehaviour(), runner);

    // Without a value to yield, the iterator ends inside the start, and the caller gets null
    // instead of a finished handle.
    EXPECT_EQ(Start("b", {}), nullptr);
    EXPECT_EQ(TakeEvents(), (Events{"b end"}));
}

TEST_F(CoroutineTest, AnObjectThatIsNoIteratorIsRefused)
{
    LogEntries log;
    // A string is a valid managed object but not an iterator. The refusal is an ordinary log
    // entry, not an error as in the refusals by name or for inactive objects.
    EXPECT_EQ(MonoBehaviour_StartCoroutine_Auto_Internal(Self(), CreateScriptingString("text")), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Coroutine couldn't be started!");
    EXPECT_EQ(log.entries[0].mode, kLogModeLog);
    EXPECT_EQ(log.entries[0].instanceID, runner->GetInstanceID());
}

TEST_F(CoroutineTest, InactiveObjectsAndUnknownNamesAreRefusedWithTheirMessages)
{
    {
        LogEntries log;
        EXPECT_EQ(StartByName("Nope"), nullptr);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message, "Coroutine 'Nope' couldn't be started!");
        EXPECT_EQ(log.entries[0].mode, kLogModeError);
    }
    gameObject->SetActive(false);
    LogEntries log;
    EXPECT_EQ(Start("a", {nullptr}), nullptr);
    EXPECT_EQ(StartByName("Twice"), nullptr);
    EXPECT_EQ(log.Messages(),
              (Events{"Coroutine couldn't be started because the the game object 'Ship' is inactive!",
                      "Coroutine 'Twice' couldn't be started because the the game object 'Ship' is inactive!"}));
    for (const LogEntries::Entry& entry : log.entries)
    {
        EXPECT_EQ(entry.mode, kLogModeError);
        EXPECT_EQ(entry.instanceID, runner->GetInstanceID());
    }
    // Both refusals came before the first step; otherwise "a 0" or "Twice 0" would be here.
    EXPECT_TRUE(TakeEvents().empty());
}

// ---------------------------------------------------------------------------
// Yields

struct YieldCase
{
    const char* name;
    // A function, so that the yielded object is made when its case starts.
    System::Object* (*value)();
    // The pass that resumes it, in the same frame or only in a later one.
    int32_t pass;
    bool sameFrame;
    // Seconds the first later frame falls short by.
    double shortBy;
};

TEST_F(CoroutineTest, EachYieldResumesInItsOwnPass)
{
    const YieldCase cases[] = {
        {"null", [] { return static_cast<System::Object*>(nullptr); }, 2, false, 0.0},
        {"unknown", [] { return static_cast<System::Object*>(CreateScriptingString("?")); }, 2, false, 0.0},
        {"seconds", [] { return static_cast<System::Object*>(CorvaEngine::WaitForSeconds::New(1.0f)); }, 2, false, 0.5},
        {"fixed", [] { return static_cast<System::Object*>(CorvaEngine::WaitForFixedUpdate::New()); }, 1, true, 0.0},
        {"end of frame", [] { return static_cast<System::Object*>(CorvaEngine::WaitForEndOfFrame::New()); }, 32, true,
         0.0},
    };
    for (const YieldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start("y", {c.value()});
        EXPECT_EQ(TakeEvents(), (Events{"y 0"}));
        // Plays out the rest of the yielding frame. For a wait that may end in this frame, its own
        // pass is held back, to show that no other pass resumes it.
        for (int32_t pass : {4, 1, 2, 32})
            if (!c.sameFrame || pass != c.pass)
                RunDelayedCalls(pass);
        if (c.sameFrame)
        {
            EXPECT_TRUE(TakeEvents().empty());
            RunDelayedCalls(c.pass);
            EXPECT_EQ(TakeEvents(), (Events{"y end"}));
            continue;
        }
        EXPECT_TRUE(TakeEvents().empty()) << "resumed in the frame it yielded";
        if (c.shortBy > 0.0)
        {
            // Half a second of the one-second wait has passed, so even the right pass must leave
            // it alone.
            Frame(c.shortBy);
            RunDelayedCalls(c.pass);
            EXPECT_TRUE(TakeEvents().empty()) << "resumed before its seconds passed";
        }
        // For the timed case this makes 0.5 + 0.6 = 1.1 seconds, past the wait of 1. For the
        // others it is simply a later frame.
        Frame(0.6);
        // The wait is now due, yet the wrong passes must still not resume it.
        for (int32_t pass : {4, 1, 32})
            RunDelayedCalls(pass);
        EXPECT_TRUE(TakeEvents().empty()) << "resumed in another pass";
        RunDelayedCalls(c.pass);
        EXPECT_EQ(TakeEvents(), (Events{"y end"}));
    }
}

TEST_F(CoroutineTest, NotANumberOfSecondsLogsAndNeverResumes)
{
    LogEntries log;
    Start("nan", {CorvaEngine::WaitForSeconds::New(std::numeric_limits<float>::quiet_NaN())});
    EXPECT_EQ(log.Messages(),
              (Events{"float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."}));
    EXPECT_EQ(log.entries[0].mode, kLogModeError);
    // Three frames of a million seconds would end any ordinary wait, but no time compares as later
    // than NaN.
    for (int i = 0; i < 3; ++i)
    {
        Frame(1.0e6);
        RunAllPasses();
    }
    EXPECT_EQ(TakeEvents(), (Events{"nan 0"}));
    // Still cancelled with its behaviour: the fixture checks nothing is left.
}

TEST_F(CoroutineTest, ANestedIteratorResumesItsWaiterInTheStepItFinishes)
{
    Start("outer", {YieldEach("inner", Values({nullptr}))});
    EXPECT_EQ(TakeEvents(), (Events{"outer 0", "inner 0"}));
    Frame();
    // A single pass yields both events: the outer coroutine goes on inside the step that ends the
    // inner one and does not wait for another frame.
    RunDelayedCalls();
    EXPECT_EQ(TakeEvents(), (Events{"inner end", "outer end"}));
}

TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
{
    CorvaEngine::Coroutine* awaited = Start("a", {nullptr, nullptr});
    Start("b", {awaited});
    LogEntries log;
    // The third coroutine starts and takes its first step, but its wait is turned down and nothing
    // will resume it.
    Start("c", {awaited});
    EXPECT_EQ(log.Messages(), (Events{"Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                      "coroutine can wait for another coroutine!"}));
    EXPECT_EQ(log.entries[0].mode, kLogModeLog);
    EXPECT_EQ(log.entries[0].instanceID, runner->GetInstanceID());
    EXPECT_EQ(TakeEvents(), (Events{"a 0", "b 0", "c 0"}));
    // The first frame gives "a 1", the second "a end" followed at once by "b end", and the third
    // shows that "c end" never comes.
    for (int i = 0; i < 3; ++i)
    {
        Frame();
        RunDelayedCalls();
    }
    EXPECT_EQ(TakeEvents(), (Events{"a 1", "a end", "b end"}));
}

TEST_F(CoroutineTest, AFinishedHandleResumesAtOnce)
{
    CorvaEngine::Coroutine* finished = Start("a", {nullptr});
    Frame();
    RunDelayedCalls();
    TakeEvents();
    // The record can still be read after the coroutine has ended, because the managed handle keeps
    // it alive.
    ASSERT_TRUE(static_cast<Coroutine*>(finished->m_Ptr.value)->IsDone());
    // There is nothing left to wait for, so "b" runs to its end inside the start and returns no
    // handle.
    EXPECT_EQ(Start("b", {finished}), nullptr);
    EXPECT_EQ(TakeEvents(), (Events{"b 0", "b end"}));
}

TEST_F(CoroutineTest, AnOperationResumesItsFirstYielderOnCompletionAndTheSecondNextFrame)
{
    TestOperation* operation = CORVA_NEW(TestOperation, kMemTempAlloc)();
    System::Object* managed = ManagedOperation(operation);
    Start("a", {managed, nullptr});
    LogEntries log;
    // The operation already has its one callback from "a". The second yielder gets the error and
    // falls back to waiting for the next frame.
    Start("b", {managed});
    EXPECT_EQ(log.Messages(), (Events{"This asynchronous operation is already being yielded from another coroutine. "
                                      "An asynchronous operation can only be yielded once."}));
    EXPECT_EQ(log.entries[0].mode, kLogModeError);
    EXPECT_EQ(TakeEvents(), (Events{"a 0", "b 0"}));
    Frame();
    // Every pass runs, yet only "b" goes on, because the operation is not complete.
    RunAllPasses();
    EXPECT_EQ(TakeEvents(), (Events{"b end"}));

    operation->done = true;
    // Completion resumes "a" from within this call, without any pass being run. It then yields
    // null and waits on a delayed call.
    operation->InvokeCoroutineCallback();
    EXPECT_EQ(TakeEvents(), (Events{"a 1"}));
    // Now waiting on a delayed call, with the completed operation still held:
    // the stop drops that call's reference only once.
    MonoBehaviour_StopAllCoroutines(Self());
    Frame();
    RunAllPasses();
    EXPECT_TRUE(TakeEvents().empty());
    AsyncOperation_InternalDestroy(static_cast<CorvaEngine::AsyncOperation*>(managed));
    static_cast<CorvaEngine::AsyncOperation*>(managed)->m_Ptr.value = nullptr;
}

TEST_F(CoroutineTest, AStoppedWaiterLetsGoOfItsOperation)
{
    TestOperation* operation = CORVA_NEW(TestOperation, kMemTempAlloc)();
    System::Object* managed = ManagedOperation(operation);
    Start("a", {managed});
    MonoBehaviour_StopAllCoroutines(Self());
    // The callback must go with the waiter, or a later completion would resume a coroutine that
    // has been stopped.
    EXPECT_FALSE(operation->HasCoroutineCallback());
    operation->done = true;
    // Completing after the stop must reach nobody, so "a 0" stays the only event.
    operation->InvokeCoroutineCallback();
    EXPECT_EQ(TakeEvents(), (Events{"a 0"}));
    AsyncOperation_InternalDestroy(static_cast<CorvaEngine::AsyncOperation*>(managed));
    static_cast<CorvaEngine::AsyncOperation*>(managed)->m_Ptr.value = nullptr;
}

TEST_F(CoroutineTest, AWaitObjectKeepsWaitingWhileItSaysSo)
{
    // The object is polled once when it is yielded and once a frame after that. The poll that
    // answers false at 0 lets the coroutine go on in the same pass.
    Start("c", {Countdown::New(2)});
    EXPECT_EQ(TakeEvents(), (Events{"c 0", "Countdown 2"}));
    Frame();
    RunDelayedCalls();
    EXPECT_EQ(TakeEvents(), (Events{"Countdown 1"}));
    Frame();
    RunDelayedCalls();
    EXPECT_EQ(TakeEvents(), (Events{"Countdown 0", "c end"}));
}

// ---------------------------------------------------------------------------
// Stops

TEST_F(CoroutineTest, StopByNameEndsEveryDelayedWaitAndTheOldestOtherOfTheName)
{
    StartByName("Twice");
    StartByName("Nested");
    StartByName("Twice");
    StartByName("Nested");
    TakeEvents();
    // Both "Twice" coroutines wait on delayed calls, so one stop ends both. The "Nested" ones wait
    // for a coroutine instead, so the next stop ends only the older of the two.
    MonoBehaviour_StopCoroutine(Self(), CreateScriptingString("Twice"));
    MonoBehaviour_StopCoroutine(Self(), CreateScriptingString("Nested"));
    for (int i = 0; i < 3; ++i)
    {
        Frame();
        RunDelayedCalls();
    }
    // The nested iterators have no name of their own and run on; only the
    // second Nested still waits for its own.
    EXPECT_EQ(TakeEvents(), (Events{"Twice 1", "Twice 1", "Twice end", "Twice end", "Nested end"}));
}

TEST_F(CoroutineTest, StopByIteratorAlsoStopsTheNestedCoroutineItWaitsFor)
{
    // The iterator is kept in a variable because the stop identifies the coroutine by this very
    // object.
    System::Collections::IEnumerator* outer = YieldEach("outer", Values({YieldEach("inner", Values({nullptr}))}));
    Keep(MonoBehaviour_StartCoroutine_Auto_Internal(Self(), outer));
    Start("other", {nullptr});
    TakeEvents();
    MonoBehaviour_StopCoroutineViaEnumerator_Auto(Self(), outer);
    Frame();
    RunDelayedCalls();
    // The missing "inner end" shows that the nested coroutine stopped too, while "other" shows
    // that the stop did not spread to the rest of the behaviour.
    EXPECT_EQ(TakeEvents(), (Events{"other end"}));
}

TEST_F(CoroutineTest, StopByHandleAlsoStopsTheNestedCoroutineItWaitsFor)
{
    CorvaEngine::Coroutine* outer = Start("outer", {YieldEach("inner", Values({nullptr}))});
    Start("other", {nullptr});
    TakeEvents();
    MonoBehaviour_StopCoroutine_Auto(Self(), outer);
    // The stop marks the record as done but leaves it readable, since the handle still refers to
    // it.
    EXPECT_TRUE(static_cast<Coroutine*>(outer->m_Ptr.value)->IsDone());
    Frame();
    RunDelayedCalls();
    EXPECT_EQ(TakeEvents(), (Events{"other end"}));
}

TEST_F(CoroutineTest, StopAllAndDeactivationReleaseEveryRecordOnce)
{
    for (bool deactivate : {false, true})
    {
        SCOPED_TRACE(deactivate ? "deactivate" : "stop all");
        TestOperation* operation = CORVA_NEW(TestOperation, kMemTempAlloc)();
        System::Object* managed = ManagedOperation(operation);
        // Builds one coroutine for each kind of wait: a delayed call, another coroutine, a nested
        // iterator, an operation and a nested one started by name. Each has its own references to
        // give up.
        CorvaEngine::Coroutine* awaited = Start("a", {nullptr});
        Start("b", {awaited});
        Start("c", {YieldEach("inner", Values({CorvaEngine::WaitForFixedUpdate::New()}))});
        Start("d", {managed});
        StartByName("Nested");
        EXPECT_GT(Coroutine::GetLiveCount(), baseline);
        if (deactivate)
        {
            gameObject->SetActive(false);
            // Switching the object back on must not bring the cancelled coroutines back to life.
            gameObject->SetActive(true);
        }
        else
            MonoBehaviour_StopAllCoroutines(Self());
        EXPECT_TRUE(runner->GetActiveCoroutines().empty());
        TakeEvents();
        Frame();
        RunAllPasses();
        EXPECT_TRUE(TakeEvents().empty());
        // Stopped records stay allocated while a handle points to them, so the count can return to
        // the baseline only after this.
        for (CorvaEngine::Coroutine* handle : handles)
            DropHandle(handle);
        // Emptied so that neither the next round nor the destructor goes through the same handles
        // again.
        handles.clear();
        EXPECT_EQ(Coroutine::GetLiveCount(), baseline);
        // Released here, so the finalizer must find nothing to release again.
        AsyncOperation_InternalDestroy(static_cast<CorvaEngine::AsyncOperation*>(managed));
        static_cast<CorvaEngine::AsyncOperation*>(managed)->m_Ptr.value = nullptr;
    }
}

TEST_F(CoroutineTest, ABehaviourDestroyedInItsOwnStepIsNotTouchedAgain)
{
    // Saved beforehand, because the runner pointer is no longer valid once the action has
    // destroyed the behaviour.
    const int32_t runnerID = runner->GetInstanceID();
    // Record looks up the first word of "kill 0", so the behaviour is destroyed in the middle of
    // the step that the start is running.
    Actions()["kill"] = [this](MonoBehaviour*) { DestroyObjectChecked(runner); };
    EXPECT_EQ(Start("kill", {nullptr}), nullptr);
    EXPECT_EQ(GetObjectTable()->Find(runnerID), nullptr);
    Frame();
    RunAllPasses();
    EXPECT_EQ(TakeEvents(), (Events{"kill 0"}));
}

// The outer coroutine is stopped while its nested one takes its first step:
// it must not wait or schedule for a behaviour it no longer has.
TEST_F(CoroutineTest, ANestedFirstStepThatStopsItsWaiterLeavesItWithoutAWait)
{
    struct HaltCase
    {
        const char* name;
        bool destroy;
        // Decides whether the nested first step leaves a wait behind or finishes, which are two
        // different ways back into the outer coroutine.
        bool nestedYields;
    };
    const HaltCase cases[] = {
        {"stop all, nested ends", false, false},
        {"stop all, nested yields", false, true},
        {"destroy, nested ends", true, false},
        {"destroy, nested yields", true, true},
    };
    for (const HaltCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.destroy)
            Actions()["halt"] = [this](MonoBehaviour*) { DestroyObjectChecked(runner); };
        else
            Actions()["halt"] = [this](MonoBehaviour*) { MonoBehaviour_StopAllCoroutines(Self()); };
        const int32_t runnerID = runner->GetInstanceID();
        // Both forms use the label "halt", so the action fires on "halt 0" as well as on "halt
        // end", while the outer start is still on the stack.
        System::Object* nested = c.nestedYields ? YieldEach("halt", Values({nullptr})) : YieldEach("halt", Values({}));
        EXPECT_EQ(Start("outer", {nested}), nullptr);
        EXPECT_EQ(TakeEvents(), (Events{"outer 0", c.nestedYields ? "halt 0" : "halt end"}));
        if (!c.destroy)
        {
            EXPECT_TRUE(runner->GetActiveCoroutines().empty());
        }
        for (int i = 0; i < 2; ++i)
        {
            Frame();
            RunAllPasses();
        }
        EXPECT_TRUE(TakeEvents().empty());
        // No handle was returned, so nothing may hold the records any longer, and the count must
        // match without any cleanup.
        EXPECT_EQ(Coroutine::GetLiveCount(), baseline);
        Actions().erase("halt");
        if (c.destroy)
        {
            EXPECT_EQ(GetObjectTable()->Find(runnerID), nullptr);
            // The next case needs a living behaviour. The pass and TakeEvents after it use up
            // whatever its arrival causes, so the next comparison starts from an empty list.
            runner = AddScript(*gameObject, Runner::StaticClass());
            RunDelayedCalls();
            TakeEvents();
        }
    }
}

TEST_F(CoroutineTest, ARecordIsFreedOnceWhenBothThreadsReleaseIt)
{
    constexpr int kRecords = 200;
    std::vector<Coroutine*> records;
    for (int i = 0; i < kRecords; ++i)
    {
        // Not passed to Keep: the second thread releases these records, and the fixture must not
        // do it again.
        CorvaEngine::Coroutine* handle =
            MonoBehaviour_StartCoroutine_Auto_Internal(Self(), YieldEach("s", Values({nullptr})));
        ASSERT_NE(handle, nullptr);
        records.push_back(static_cast<Coroutine*>(handle->m_Ptr.value));
        // The test is the finalizer now.
        handle->m_Ptr.value = nullptr;
    }
    TakeEvents();
    // This thread gives up the handle side while the main thread stops the coroutines, so for any
    // of the 200 records either side may be the last to let go.
    std::thread finalizer(
        [&records]
        {
            for (Coroutine* record : records)
                Coroutine::ReleaseFromManagedHandle(record);
        });
    MonoBehaviour_StopAllCoroutines(Self());
    finalizer.join();
    // Records whose last release came from the other thread wait to be freed on the main thread.
    // The join has to come first, so that none is added afterwards.
    Coroutine::FreeRecordsReleasedOffThread();
    EXPECT_EQ(Coroutine::GetLiveCount(), baseline);
}

TEST_F(CoroutineTest, AFinishedRecordStillInAListIsReportedAndLeftToTheMainThread)
{
    CorvaEngine::Coroutine* handle =
        MonoBehaviour_StartCoroutine_Auto_Internal(Self(), YieldEach("a", Values({nullptr})));
    ASSERT_NE(handle, nullptr);
    Coroutine* record = static_cast<Coroutine*>(handle->m_Ptr.value);
    // The coroutine was started last, so its node is at the back. The node is fetched now because
    // the record leaves the behaviour's list when it ends.
    ListNode<Coroutine>* node = runner->GetActiveCoroutines().back();
    ASSERT_EQ(node->GetOwner(), record);
    Frame();
    RunAllPasses();
    ASSERT_TRUE(record->IsDone());
    // The count does not include the managed handle, so a record can stand at zero and still be
    // allocated.
    ASSERT_EQ(record->GetReferenceCount(), 0);
    ASSERT_FALSE(record->IsInList());
    // A finished record that somehow sits in a list again.
    List<Coroutine> stray;
    stray.push_back(*node);
    handle->m_Ptr.value = nullptr;

    LogEntries log;
    // With no references left, the handle is the last thing holding the record, so this release
    // would normally be the end of it.
    std::thread finalizer([record] { Coroutine::ReleaseFromManagedHandle(record); });
    finalizer.join();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "coroutine->IsInList()");
    EXPECT_EQ(log.entries[0].mode, kLogModeError);
    // The finalizer thread left the list alone.
    EXPECT_FALSE(stray.empty());
    // The record is still allocated: the other thread only reported it and passed it on.
    EXPECT_EQ(Coroutine::GetLiveCount(), baseline + 1);

    Coroutine::FreeRecordsReleasedOffThread();
    // Freeing on the main thread also unlinks the node, so the list is not left pointing at freed
    // memory.
    EXPECT_TRUE(stray.empty());
    EXPECT_EQ(Coroutine::GetLiveCount(), baseline);
}

// ---------------------------------------------------------------------------
// Exceptions

TEST_F(CoroutineTest, AStepThatRaisesIsLoggedAndEndsTheCoroutineAndItsWaiter)
{
    LogEntries log;
    EXPECT_EQ(StartByName("RaisesAtOnce"), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].message.find("step failed"), std::string::npos) << log.entries[0].message;
    EXPECT_EQ(log.entries[0].instanceID, runner->GetInstanceID());

    // A nested iterator that raises in its first step ends its waiter too.
    Start("outer", {static_cast<Runner*>(runner->GetInstance())->RaisesAtOnce()});
    // A frame with every pass shows that the waiter is really over: "outer end" never appears.
    Frame();
    RunAllPasses();
    EXPECT_EQ(TakeEvents(), (Events{"RaisesAtOnce", "outer 0", "RaisesAtOnce"}));
}

using CoroutineDeathTest = CoroutineTest;

// GoogleTest runs suites whose names end in DeathTest before the others, while fewer threads are
// likely to exist.
TEST_F(CoroutineDeathTest, WithTheFatalSwitchOnARaisingStepIsReportedThenAborts)
{
    // The threadsafe style starts the test program anew for the death test instead of going on in
    // a bare fork, which could inherit locks held by other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so the fatal switch does not reach later tests. The
    // pattern is matched against the child's standard error, which is why the console hook is set
    // first.
    EXPECT_DEATH(
        {
            SetPrintfConsoleHook(&ScriptingTests::ToStandardError);
            SetScriptingExceptionsFatal(true);
            StartByName("RaisesAtOnce");
        },
        "step failed");
}
} // namespace CoroutineTests
