/*
 * Tests what managed code uses to hand work between threads: the current synchronization context,
 * the callback delegate and the manual reset event. Tests that change the current context run in a
 * fixture that puts the old one back. The delegate test logs its calls in a shared list, which has
 * to be cleared before each phase. The event tests use real threads and timed waits, so their
 * limits leave slack for scheduling. Some members are also looked up by name and invoked through
 * the runtime.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/ManualResetEvent.h"
#include "Platform/ManagedRuntime/ClassLibrary/SynchronizationContext.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using System::Threading::ManualResetEvent;
using System::Threading::SendOrPostCallback;
using System::Threading::SynchronizationContext;

namespace
{
const Nakri::ClassInfo* ClassOfRaised(System::Exception* raised)
{
    return raised != nullptr ? raised->GetClass() : nullptr;
}

// Restores the main thread's context after a test.
class KeepsCurrentContext : public testing::Test
{
protected:
    // A strong handle keeps the saved context alive while the test has another one installed and
    // may collect garbage.
    void SetUp() override { m_Saved = Nakri::NewStrongGCHandle(SynchronizationContext::get_Current()); }
    void TearDown() override
    {
        // The context is put back before its handle is freed, so there is no moment at which
        // nothing holds it.
        SynchronizationContext::SetSynchronizationContext(
            static_cast<SynchronizationContext*>(Nakri::GetGCHandleTarget(m_Saved)));
        Nakri::FreeGCHandle(m_Saved);
    }

private:
    Nakri::GCHandle m_Saved = Nakri::kNullGCHandle;
};

using SynchronizationContextTest = KeepsCurrentContext;

// Shared because the callbacks are plain functions and cannot capture a local list.
std::vector<int> s_Calls;
void Record(System::Object* target, System::Object* state)
{
    // 1 means that the delegate's bound target is the state object itself, 2 that it is something
    // else, so one function tells two delegates apart.
    s_Calls.push_back(target == state ? 1 : 2);
}
void RecordThenRaise(System::Object*, System::Object*)
{
    // Logged before the raise, so the list shows that this member was reached.
    s_Calls.push_back(3);
    Nakri::RaiseInvalidOperationException("callback failed");
}
} // namespace

// A context set on one thread must neither show on another nor be replaced from there: the second
// thread starts with none and sets its own, and this thread still has mine afterwards.
TEST_F(SynchronizationContextTest, CurrentIsPerThread)
{
    SynchronizationContext* mine = SynchronizationContext::New();
    SynchronizationContext::SetSynchronizationContext(mine);
    EXPECT_EQ(SynchronizationContext::get_Current(), mine);

    bool sawNone = false;
    bool keptOwn = false;
    // The flags are read right after this call, which relies on the thread having finished by the
    // time the helper returns.
    ManagedTests::RunOnShortLivedThread(
        [&]
        {
            sawNone = SynchronizationContext::get_Current() == nullptr;
            SynchronizationContext* other = SynchronizationContext::New();
            SynchronizationContext::SetSynchronizationContext(other);
            keptOwn = SynchronizationContext::get_Current() == other;
        });
    EXPECT_TRUE(sawNone);
    EXPECT_TRUE(keptOwn);
    EXPECT_EQ(SynchronizationContext::get_Current(), mine);

    // Null is accepted and clears the thread's context.
    SynchronizationContext::SetSynchronizationContext(nullptr);
    EXPECT_EQ(SynchronizationContext::get_Current(), nullptr);
}

TEST_F(SynchronizationContextTest, TheCurrentContextOutlivesACollection)
{
    // No local holds the new context, so being current is what has to keep it alive through the
    // collection.
    SynchronizationContext::SetSynchronizationContext(SynchronizationContext::New());
    Nakri::CollectGarbage();
    SynchronizationContext* current = SynchronizationContext::get_Current();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetClass(), SynchronizationContext::StaticClass());
}

TEST_F(SynchronizationContextTest, ManagedMembersAreRegistered)
{
    const Nakri::ClassInfo* klass = Nakri::GetCorlibImage()->FindClass("System.Threading", "SynchronizationContext");
    // The lookup by name must end at the same ClassInfo that the C++ type uses, since classes are
    // compared by address.
    ASSERT_EQ(klass, SynchronizationContext::StaticClass());
    const Nakri::MethodInfo* set = Nakri::FindMethod(klass, "SetSynchronizationContext", 1);
    const Nakri::MethodInfo* get = Nakri::FindMethod(klass, "get_Current", 0);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(get, nullptr);
    System::Object* context = klass->New();
    void* args[] = {context};
    // Both methods are static and get a null receiver. The getter must return the very object that
    // was set, not an equal one.
    Nakri::Invoke(set, nullptr, args, nullptr);
    EXPECT_EQ(Nakri::Invoke(get, nullptr, nullptr, nullptr), context);
    EXPECT_NE(Nakri::GetCorlibImage()->FindClass("System.Threading", "SendOrPostCallback"), nullptr);
}

TEST(SendOrPostCallback, CallsMembersInOrderAndStopsAtARaise)
{
    System::Object* state = ManagedTests::Point::s_Class.New();
    // first is bound to the state object and second to null, so invoking both with state logs 1
    // and then 2.
    auto* first = SendOrPostCallback::New(state, &Record);
    auto* second = SendOrPostCallback::New(nullptr, &Record);
    auto* raising = SendOrPostCallback::New(nullptr, &RecordThenRaise);
    s_Calls.clear();
    auto* both = static_cast<SendOrPostCallback*>(System::MulticastDelegate::Combine(first, second));
    both->Invoke(state);
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 2}));

    s_Calls.clear();
    // The inner Combine places raising between the other two. Its exception leaves Invoke before
    // second is reached, so 1 and 3 are logged and 2 is not.
    auto* stops = static_cast<SendOrPostCallback*>(
        System::MulticastDelegate::Combine(System::MulticastDelegate::Combine(first, raising), second));
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { stops->Invoke(state); })),
              &System::InvalidOperationException::s_Class);
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 3}));

    // Through the registered Invoke, as a work item calls it.
    s_Calls.clear();
    const Nakri::MethodInfo* invoke = Nakri::FindMethod(SendOrPostCallback::StaticClass(), "Invoke", 1);
    ASSERT_NE(invoke, nullptr);
    void* args[] = {state};
    System::Exception* raised = nullptr;
    // The delegate is the receiver and state the single argument. The one entry also shows that
    // Combine left first unchanged, with a single member.
    Nakri::Invoke(invoke, first, args, &raised);
    EXPECT_EQ(raised, nullptr);
    EXPECT_EQ(s_Calls, (std::vector<int>{1}));
}

TEST(ManualResetEvent, StaysSetUntilReset)
{
    ManualResetEvent* event = ManualResetEvent::New(true);
    EXPECT_TRUE(event->WaitOne(0));
    // A successful wait must not use up the signal. If the poll before it had done so, this wait
    // without a limit would hang.
    EXPECT_TRUE(event->WaitOne());
    EXPECT_TRUE(event->Reset());
    EXPECT_FALSE(event->WaitOne(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event->WaitOne(30));
    // The bound is 25 ms for a wait of 30 ms, to allow for coarse timers. There is no upper bound,
    // since a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    EXPECT_TRUE(event->Set());
    EXPECT_TRUE(event->WaitOne(0));
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { event->WaitOne(-2); })),
              &System::ArgumentOutOfRangeException::s_Class);
}

TEST(ManualResetEvent, SetReleasesEveryWaiter)
{
    ManualResetEvent* event = ManualResetEvent::New(false);
    ManualResetEvent* other = ManualResetEvent::New(false);
    // Atomic because the waiters add to it while this thread reads it.
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back(
            [&]
            {
                // The limit keeps a lost wake-up from blocking the join for good: the wait gives
                // false, the count stays below 3 and the test fails.
                if (event->WaitOne(10'000))
                    released.fetch_add(1);
            });
    // Setting another event wakes the shared signal but releases no one.
    other->Set();
    // Gives the waiters time to start and to be released wrongly. One that starts late cannot fail
    // the check, because event is still unset.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(released.load(), 0);
    event->Set();
    // Joining first makes the count final, and a std::thread destroyed while still joinable would
    // end the program.
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 3);
    // Releasing three threads leaves the event set.
    EXPECT_TRUE(event->IsSet());
}

TEST(ManualResetEvent, ManagedConstructorTakesTheInitialState)
{
    const Nakri::ClassInfo* klass = Nakri::GetCorlibImage()->FindClass("System.Threading", "ManualResetEvent");
    ASSERT_EQ(klass, ManualResetEvent::StaticClass());
    // The object is created first and the constructor invoked on it as a separate step, so the
    // initial state comes from the .ctor call.
    auto* event = static_cast<ManualResetEvent*>(klass->New());
    const Nakri::MethodInfo* constructor = Nakri::FindMethod(klass, ".ctor", 1);
    ASSERT_NE(constructor, nullptr);
    bool initialState = true;
    void* args[] = {&initialState};
    Nakri::Invoke(constructor, event, args, nullptr);
    EXPECT_TRUE(event->IsSet());
}
