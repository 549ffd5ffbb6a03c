/*
 * Checks the queue that carries work from any thread to the main thread, together with the wait
 * objects scripts yield. Tests post callbacks with a boxed number, and ExecuteTasks or the
 * player's call drains them on the test's thread, where each appends its number to s_Ran. The
 * order and content of that list show what ran and when. Because s_Ran is global and the current
 * context outlives a test, the fixture resets both before each test and puts the earlier context
 * back afterwards.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/CorvaSynchronizationContext.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Player/PlayerScripting.h"
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ManualResetEvent.h"
#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/ClassLibrary/Monitor.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::CorvaSynchronizationContext;
using CorvaEngineTests::RaisedBy;
using System::Threading::SendOrPostCallback;
using System::Threading::SynchronizationContext;
using WorkRequest = CorvaSynchronizationContext::WorkRequest;

// What the callbacks saw, in order; a state of -1 raises.
std::vector<int32_t> s_Ran;

// The check comes before the append, so a raising item leaves no trace in s_Ran.
void Record(System::Object*, System::Object* state)
{
    const int32_t value = *static_cast<int32_t*>(Nakri::UnboxValue(state));
    if (value < 0)
        Nakri::RaiseInvalidOperationException("work failed");
    s_Ran.push_back(value);
}

// The callback wraps a plain function, so its target is null and Record ignores its first
// argument.
SendOrPostCallback* RecordCallback()
{
    return SendOrPostCallback::New(nullptr, &Record);
}

System::Object* Number(int32_t value)
{
    return CorvaEngineTests::Boxed(value);
}

// The main thread's context for the test; the one before comes back after.
class SynchronizationContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Kept = SynchronizationContext::get_Current();
        // Initialization keeps a context that is already there, so without this a test would work
        // on an old one and its leftover queue.
        SynchronizationContext::SetSynchronizationContext(nullptr);
        s_Ran.clear();
    }
    // Runs after a failed assertion too, so the earlier context is put back either way.
    void TearDown() override { SynchronizationContext::SetSynchronizationContext(m_Kept); }

    // The cast is unchecked. Call this only while the current context is null or already the
    // engine's own; the start-up test calls the initializer directly once it has set a different
    // kind.
    static CorvaSynchronizationContext* Installed()
    {
        CorvaSynchronizationContext::InitializeSynchronizationContext();
        return static_cast<CorvaSynchronizationContext*>(SynchronizationContext::get_Current());
    }

private:
    SynchronizationContext* m_Kept = nullptr;
};

TEST_F(SynchronizationContextTest, StartUpInstallsOneContextForTheMainThread)
{
    CorvaSynchronizationContext* context = Installed();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetClass(), CorvaSynchronizationContext::StaticClass());
    // The context remembers the thread that installed it, which is the test's thread here.
    EXPECT_EQ(context->mainThreadID, Nakri::GetCurrentThread()->GetManagedThreadId());
    ASSERT_NE(context->asyncWorkQueue, nullptr);
    EXPECT_EQ(context->asyncWorkQueue->Count(), 0);
    // Called again it keeps the first, as it keeps any other context.
    EXPECT_EQ(Installed(), context);
    SynchronizationContext* other = SynchronizationContext::New();
    SynchronizationContext::SetSynchronizationContext(other);
    CorvaSynchronizationContext::InitializeSynchronizationContext();
    EXPECT_EQ(SynchronizationContext::get_Current(), other);
}

// With no current context, or one of the base class, the call does nothing and raises nothing. The
// posted item is not lost: it runs once its own context is current again.
TEST_F(SynchronizationContextTest, ExecuteTasksDrainsOnlyTheEnginesOwnContext)
{
    CorvaSynchronizationContext* context = Installed();
    context->Post(RecordCallback(), Number(1));
    for (SynchronizationContext* current :
         {static_cast<SynchronizationContext*>(nullptr), SynchronizationContext::New()})
    {
        SynchronizationContext::SetSynchronizationContext(current);
        EXPECT_EQ(RaisedBy([] { CorvaSynchronizationContext::ExecuteTasks(); }).klass, nullptr);
        EXPECT_TRUE(s_Ran.empty());
    }
    SynchronizationContext::SetSynchronizationContext(context);
    CorvaSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(s_Ran, (std::vector<int32_t>{1}));
}

TEST_F(SynchronizationContextTest, ARaisingItemEndsTheDrainAndTheRestWaitForTheNext)
{
    CorvaSynchronizationContext* context = Installed();
    // The drain runs 1, then takes -1 off the queue and raises. The failed item is not put back,
    // so 2 and 3 are what remains, giving the count of 2 below.
    for (int32_t value : {1, -1, 2, 3})
        context->Post(RecordCallback(), Number(value));
    const CorvaEngineTests::Raised raised = RaisedBy([] { CorvaSynchronizationContext::ExecuteTasks(); });
    EXPECT_EQ(raised.klass, System::InvalidOperationException::StaticClass());
    EXPECT_EQ(raised.message, "work failed");
    EXPECT_EQ(s_Ran, (std::vector<int32_t>{1}));
    EXPECT_EQ(context->asyncWorkQueue->Count(), 2);

    // The lock was given back: another thread can queue now.
    std::thread poster(
        [&]
        {
            // A new thread must be attached to the runtime before it creates managed objects. The
            // post has to come from another thread, as a managed monitor lets its owner in again
            // and the main thread would not notice a lock still held.
            AttachCurrentThreadToScripting(Nakri::GetRootDomain());
            context->Post(RecordCallback(), Number(4));
        });
    // Joined before the drain, so 4 is certain to be queued, behind 2 and 3.
    poster.join();
    CorvaSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(s_Ran, (std::vector<int32_t>{1, 2, 3, 4}));
}

// QueueMore is a plain function and cannot capture the context, so it finds it here.
CorvaSynchronizationContext* s_Draining = nullptr;

// Posts a successor until three items have run: 0 leaves a size of 1 and posts 10, 10 leaves 2 and
// posts 20, and 20 leaves 3 and posts nothing.
void QueueMore(System::Object*, System::Object* state)
{
    s_Ran.push_back(*static_cast<int32_t*>(Nakri::UnboxValue(state)));
    if (s_Ran.size() < 3)
        s_Draining->Post(SendOrPostCallback::New(nullptr, &QueueMore), Number(int32_t(s_Ran.size()) * 10));
}

// Needs a drain that looks at the queue again after each item instead of fixing the count at the
// start, and a Post that does not block when called from inside a callback.
TEST_F(SynchronizationContextTest, WorkQueuedDuringTheDrainRunsInIt)
{
    s_Draining = Installed();
    s_Draining->Post(SendOrPostCallback::New(nullptr, &QueueMore), Number(0));
    CorvaSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(s_Ran, (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(s_Draining->asyncWorkQueue->Count(), 0);
}

// The player loop's synchronization-context slot.
TEST_F(SynchronizationContextTest, ThePlayersCallRunsTheTasksOnceAScriptManagerExistsAndLogsWhatTheyRaise)
{
    CorvaSynchronizationContext* context = Installed();
    context->Post(RecordCallback(), Number(1));
    // Without a script manager the player's call returns without draining, and the item stays
    // queued for the call after loading.
    EXPECT_FALSE(HasScriptManager());
    InvokePlayerManagedMethod(PlayerManagedMethod::kExecuteTasks);
    EXPECT_TRUE(s_Ran.empty());

    ScriptingTests::LoadedMonoManager loaded{{kCorvaEngineImageName}};
    EXPECT_TRUE(HasScriptManager());
    InvokePlayerManagedMethod(PlayerManagedMethod::kExecuteTasks);
    EXPECT_EQ(s_Ran, (std::vector<int32_t>{1}));

    // Created after loading, so it holds only what the tasks cause.
    ScriptingTests::LogEntries log;
    for (int32_t value : {-1, 2})
        context->Post(RecordCallback(), Number(value));
    // The exception of -1 becomes one log entry and does not reach the caller. It still ends that
    // drain, so 2 runs in the next call.
    InvokePlayerManagedMethod(PlayerManagedMethod::kExecuteTasks);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].message.find("work failed"), std::string::npos) << log.entries[0].message;
    InvokePlayerManagedMethod(PlayerManagedMethod::kExecuteTasks);
    EXPECT_EQ(s_Ran, (std::vector<int32_t>{1, 2}));
}

TEST_F(SynchronizationContextTest, AWaitHandleIsSetOnceItsItemRan)
{
    CorvaSynchronizationContext* context = Installed();
    System::Threading::ManualResetEvent* done = System::Threading::ManualResetEvent::New(false);
    WorkRequest waited{RecordCallback(), Number(5), done};
    WorkRequest unwaited{RecordCallback(), Number(6), nullptr};
    // Post, as used here, takes only a callback and a state, so requests with a wait handle are
    // put in the queue directly, with the queue's monitor held meanwhile.
    System::Threading::Monitor::Enter(context->asyncWorkQueue);
    context->asyncWorkQueue->Enqueue(waited);
    context->asyncWorkQueue->Enqueue(unwaited);
    System::Threading::Monitor::Exit(context->asyncWorkQueue);

    // Invoked directly, not through the queue. The handle is set only after the callback returns,
    // so a raising callback leaves it unset.
    WorkRequest failing{RecordCallback(), Number(-1), System::Threading::ManualResetEvent::New(false)};
    EXPECT_EQ(RaisedBy([&] { failing.Invoke(); }).klass, System::InvalidOperationException::StaticClass());
    EXPECT_FALSE(failing.m_WaitHandle->IsSet());

    CorvaSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(s_Ran, (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(done->IsSet());
}

TEST_F(SynchronizationContextTest, AWorkRequestCannotBeCopiedToNativeCode)
{
    WorkRequest work{RecordCallback(), Number(1), System::Threading::ManualResetEvent::New(false)};
    // Starts zeroed, so a callback that is still null at the end shows the refusal came before
    // that field was written.
    WorkRequest copy{};
    const CorvaEngineTests::Raised raised =
        RaisedBy([&] { Nakri::CopyValueToNative(Nakri::ClassOf<WorkRequest>::Get(), &work, &copy); });
    EXPECT_EQ(raised.klass, System::Runtime::InteropServices::MarshalDirectiveException::StaticClass());
    EXPECT_EQ(raised.message,
              "Cannot marshal field 'm_WaitHandle' of type 'WorkRequest': Reference type field marshaling is not "
              "supported.");
    EXPECT_EQ(copy.m_Callback, nullptr);
}

TEST_F(SynchronizationContextTest, ItemsPostedFromOtherThreadsRunOnceEachInTheirOrder)
{
    constexpr int32_t kThreads = 4;
    constexpr int32_t kItems = 200;
    CorvaSynchronizationContext* context = Installed();
    std::vector<std::thread> posters;
    for (int32_t t = 0; t < kThreads; ++t)
        posters.emplace_back(
            [context, t]
            {
                AttachCurrentThreadToScripting(Nakri::GetRootDomain());
                // Each value encodes its thread and position: 403 is thread 2, item 3, since 403 /
                // 200 is 2 with 3 left over.
                for (int32_t i = 0; i < kItems; ++i)
                    context->Post(RecordCallback(), Number(t * kItems + i));
            });
    // The main thread drains while they post, until everything has run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Reading s_Ran needs no lock, because the callbacks run inside ExecuteTasks on this same
    // thread. The deadline turns a lost item into a failed count instead of an endless loop.
    while (s_Ran.size() < size_t(kThreads * kItems) && std::chrono::steady_clock::now() < deadline)
        CorvaSynchronizationContext::ExecuteTasks();
    // A thread that is still joinable when destroyed ends the program, so no fatal assertion may
    // come before this. The drain that follows picks up whatever was posted after the loop gave
    // up.
    for (std::thread& poster : posters)
        poster.join();
    CorvaSynchronizationContext::ExecuteTasks();

    ASSERT_EQ(s_Ran.size(), size_t(kThreads * kItems));
    // The position expected next from each thread. Threads may interleave freely; order is
    // promised only within one thread.
    std::vector<int32_t> next(kThreads, 0);
    for (int32_t value : s_Ran)
    {
        const int32_t thread = value / kItems;
        EXPECT_EQ(value % kItems, next[size_t(thread)]) << "thread " << thread;
        // Follows the value actually seen, so one gap is reported once and not again for each
        // later item.
        next[size_t(thread)] = value % kItems + 1;
    }
}

TEST(YieldInstructions, WaitObjectsAndWaitForSeconds)
{
    EXPECT_EQ(CorvaEngine::WaitForSeconds::New(1.5f)->m_Seconds, 1.5f);
    EXPECT_TRUE(
        CorvaEngine::WaitForEndOfFrame::StaticClass()->IsSubclassOf(CorvaEngine::YieldInstruction::StaticClass()));

    // The scheduler moves a wait object on, through the runtime, each frame
    // while it still waits.
    System::Object* wait = FrameWait::StaticClass()->New();
    // Looked up on the base class but invoked on a FrameWait, so the answer has to come from the
    // derived object's state.
    const Nakri::MethodInfo* moveNext = Nakri::FindMethod(CorvaEngine::CustomWaitObject::StaticClass(), "MoveNext", 0);
    std::vector<bool> answers;
    for (int i = 0; i < 3; ++i)
    {
        System::Exception* raised = nullptr;
        System::Object* answer = Nakri::Invoke(moveNext, wait, nullptr, &raised);
        // Must hold before the answer is unboxed, as a call that raised has no result to read.
        ASSERT_EQ(raised, nullptr);
        answers.push_back(*static_cast<bool*>(Nakri::UnboxValue(answer)));
    }
    // True means keep waiting: this object holds for two calls and lets go on the third.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(static_cast<FrameWait*>(wait)->get_Current(), nullptr);
}
} // namespace

// The constinit keyword makes the compiler reject anything but constant initialization, so the
// description is ready before any dynamic initializer runs.
constinit Nakri::ClassInfo FrameWait::s_Class{Nakri::DescribeClass<FrameWait>("Tests", "FrameWait")};

// Adds the test class and its field to the image under construction, so that the runtime knows
// them by name.
void RegisterYieldTestClasses(Nakri::ImageBuilder& image)
{
    image.Class<FrameWait>().Field("m_Frames", &FrameWait::m_Frames);
}
} // namespace EngineApiTests
