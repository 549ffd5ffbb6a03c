/*
 * Drives the script-facing calls of a behaviour, meaning timed invokes, coroutine starts and a
 * wait in real time, through the managed object that Self() returns. A test makes its calls, moves
 * time on with Frame and lets the delayed calls run with RunAllPasses. It then compares the log
 * drained by TakeEvents with the exact events expected. Coroutine handles go through Keep, so that
 * the fixture's destructor can release them.
 */
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Runtime/Mono/Bindings/MonoBehaviourBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Mono/RunnerSceneTestSupport.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace CoroutineTests
{
namespace
{
using BindingTests::Raised;
using BindingTests::RaisedBy;
using BindingTests::Text;

class MonoBehaviourApiTest : public RunnerSceneTest
{
protected:
    // Gives up the kept handles one by one; clearing the pointer after the release leaves no
    // wrapper pointing at a coroutine it has given up.
    ~MonoBehaviourApiTest() override
    {
        for (CorvaEngine::Coroutine* handle : handles)
        {
            Coroutine_ReleaseCoroutine(handle);
            handle->m_Ptr.value = nullptr;
        }
    }
    // Returns its argument unchanged so that a start can be wrapped in place; a null handle is not
    // stored, because the destructor dereferences what it finds.
    CorvaEngine::Coroutine* Keep(CorvaEngine::Coroutine* handle)
    {
        if (handle != nullptr)
            handles.push_back(handle);
        return handle;
    }
    void RunAllPasses()
    {
        // Each value is a single mask bit, so the four passes together reach calls waiting on any
        // of these bits.
        for (int32_t pass : {4, 1, 2, 32})
            RunDelayedCalls(pass);
    }

    std::vector<CorvaEngine::Coroutine*> handles;
};

TEST_F(MonoBehaviourApiTest, ARepeatRateTooSmallIsRefusedAndRateZeroIsAnInvoke)
{
    CorvaEngine::MonoBehaviour* self = Self();
    // The first rate is positive but half the limit of 0.00001, so a check of the sign alone would
    // let it through.
    for (float rate : {0.000005f, -1.0f})
    {
        SCOPED_TRACE(rate);
        const Raised raised = RaisedBy([&] { self->InvokeRepeating(Text("Ping"), 0.0f, rate); });
        EXPECT_EQ(raised.klass, GetCoreScriptingClasses().Class(kCoreCorvaException));
        EXPECT_EQ(raised.message, "Invoke repeat rate has to be larger than 0.00001F)");
        // The refusal must leave nothing queued behind.
        EXPECT_FALSE(self->IsInvoking());
    }

    // Zero is below the limit too, yet it is accepted. A repeating call could log Ping again
    // during the three frames, so one event shows that it ran a single time.
    self->InvokeRepeating(Text("Ping"), 0.0f, 0.0f);
    EXPECT_TRUE(self->IsInvoking(Text("Ping")));
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        RunAllPasses();
    }
    // Once, as Invoke would.
    EXPECT_EQ(TakeEvents(), Events{"Ping"});
    EXPECT_FALSE(self->IsInvoking());

    // No frame runs from here on, so both calls stay pending and only the cancels can remove them.
    self->Invoke(Text("Ping"), 5.0f);
    self->InvokeRepeating(Text("StaticPing"), 5.0f, 1.0f);
    EXPECT_TRUE(self->IsInvoking());
    self->CancelInvoke(Text("Ping"));
    EXPECT_FALSE(self->IsInvoking(Text("Ping")));
    EXPECT_TRUE(self->IsInvoking(Text("StaticPing")));
    self->CancelInvoke();
    EXPECT_FALSE(self->IsInvoking());
}

TEST_F(MonoBehaviourApiTest, CoroutineStartsCheckTheIteratorAndTheReceiver)
{
    CorvaEngine::MonoBehaviour* self = Self();
    // The cast picks the overload that takes an iterator.
    const Raised nullIterator =
        RaisedBy([&] { self->StartCoroutine(static_cast<System::Collections::IEnumerator*>(nullptr)); });
    EXPECT_EQ(nullIterator.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(nullIterator.message, "(null)");

    // A script wrapper whose engine object is no script component.
    auto* wrong = static_cast<CorvaEngine::MonoBehaviour*>(NewScriptingObject(Runner::StaticClass()));
    BindScriptingWrapper(wrong, NewGameObject("Plain"));
    // The iterator comes from the valid behaviour, which leaves the receiver as the one thing
    // wrong in both starts.
    System::Collections::IEnumerator* iterator = static_cast<Runner*>(self)->Twice();
    for (const auto& start : {std::function<void()>([&] { wrong->StartCoroutine(iterator); }),
                              std::function<void()>([&] { wrong->StartCoroutine(Text("Twice")); })})
    {
        const Raised raised = RaisedBy(start);
        EXPECT_EQ(raised.klass, System::ArgumentException::StaticClass());
        EXPECT_EQ(raised.message, "Coroutines can only be started from a MonoBehaviour");
    }
    EXPECT_TRUE(TakeEvents().empty());

    // A name alone starts the method with no argument.
    Keep(self->StartCoroutine(Text("RoutineWith")));
    const Events byName = TakeEvents();
    // The events of the start by name serve as the reference, so an explicit null must act exactly
    // like an omitted argument.
    Keep(self->StartCoroutine(Text("RoutineWith"), nullptr));
    EXPECT_EQ(TakeEvents(), byName);
    self->StopAllCoroutines();
}

TEST_F(MonoBehaviourApiTest, ARealtimeWaitCountsRealSecondsWhileTimeIsStopped)
{
    CorvaEngine::Time::set_timeScale(0.0f);
    const float gameTime = CorvaEngine::Time::get_time();
    Nakri::Array<System::Object*>* values = Nakri::Array<System::Object*>::New(1);
    (*values)[0] = CorvaEngine::WaitForSecondsRealtime::New(1.0f);
    Keep(Self()->StartCoroutine(YieldEach("r", values)));
    EXPECT_EQ(TakeEvents(), Events{"r 0"});
    // Nine frames of 0.1 give 0.9 seconds, short of the wait of 1.0. The next frame of 0.15
    // reaches 1.05, so the result does not hang on rounding at exactly 1.0.
    for (int frame = 0; frame < 9; ++frame)
    {
        Frame(0.1);
        RunAllPasses();
    }
    EXPECT_TRUE(TakeEvents().empty()) << "0.9 real seconds";
    Frame(0.15);
    RunAllPasses();
    EXPECT_EQ(TakeEvents(), Events{"r end"});
    EXPECT_EQ(CorvaEngine::Time::get_time(), gameTime);
}
} // namespace
} // namespace CoroutineTests
