/*
 * Checks the calls that reach script methods by name: timed invokes, calls with one converted
 * argument, coroutine starts, receiver checks and the method lookup cache. The behaviour tests act
 * on the fixture's runner, whose script methods record an event when they run, and compare the
 * drained events, the log entries or the raised managed exception with the expected ones. Timed
 * calls are queued first and run inside Step, so events are taken after stepping. The cache tests
 * replace the search with a counting one, which tells a stored answer from a new search.
 */
#include "Runtime/Mono/ScriptMethodByName.h"

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Mono/Bindings/MonoBehaviourBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Mono/RunnerSceneTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <xxhash.h>

namespace CoroutineTests
{
namespace
{
using namespace ScriptBehaviourTests;

// Step makes queued calls fall due and runs them, while Method resolves a name the way the tests
// hand it to the call functions. The runner, its events and the delayed call queue come from the
// base fixture.
class CallByNameTest : public RunnerSceneTest
{
protected:
    // A frame and its update pass.
    void Step(double seconds = 0.1)
    {
        // The frame goes first because it moves the time on; the delayed calls run afterwards and
        // see the new time.
        Frame(seconds);
        RunDelayedCalls(kRunDynamicFrameRate);
    }
    static System::String* Text(const char* text) { return CreateScriptingString(text); }
    const Nakri::MethodInfo* Method(const char* name) const
    {
        // The count of -1 accepts a method whatever its parameters, so Ping, TakesInt and TwoArgs
        // are all found here and the argument count is left for the called code to judge.
        return FindScriptingMethod(Runner::StaticClass(), name, -1);
    }
};

// ---------------------------------------------------------------------------
// Invoke

TEST_F(CallByNameTest, InvokeCallsParameterlessMethodsOnly)
{
    // A name is queued without being checked. TakesInt and Nope therefore count as pending like
    // the others, and only when the call falls due does the lookup for a parameterless method come
    // up empty, with no event recorded.
    const struct
    {
        const char* name;
        Events called;
    } cases[] = {
        {"Ping", {"Ping"}},
        {"StaticPing", {"StaticPing"}},
        {"TakesInt", {}},
        {"Nope", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoBehaviour_Invoke(Self(), Text(c.name), 0.0f);
        EXPECT_TRUE(MonoBehaviour_IsInvoking(Self(), Text(c.name)).IsTrue());
        Step();
        EXPECT_EQ(TakeEvents(), c.called);
        // A call that is not repeated leaves the queue once it was due, even when no method was
        // found for it.
        EXPECT_FALSE(MonoBehaviour_IsInvoking(Self(), Text(c.name)).IsTrue());
    }
}

TEST_F(CallByNameTest, TheRepeatRateIsZeroOrAboveTheLeastRate)
{
    // The limit itself, 1e-5, is refused as well as the values below it. NaN needs its own case
    // because each ordered comparison with it is false, so a check written only as "rate below
    // limit" would let it through.
    const float refused[] = {-1.0f, 1e-5f, 1e-6f, std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::infinity()};
    const size_t pending = calls->GetPendingCallCount();
    for (float rate : refused)
    {
        SCOPED_TRACE(rate);
        System::Exception* raised =
            Nakri::RunGuarded([&] { MonoBehaviour_InvokeRepeating(Self(), Text("Ping"), 0.0f, rate); });
        ASSERT_NE(raised, nullptr);
        EXPECT_STREQ(raised->GetClass()->GetName(), "CorvaException");
        EXPECT_EQ(MessageOf(raised), "Invoke repeat rate has to be larger than 0.00001F)");
        // The rate is tested before anything is queued, so a refused call leaves the pending count
        // as it was.
        EXPECT_EQ(calls->GetPendingCallCount(), pending);
    }

    // Zero passes the rate check but means no repetition: three steps give a single event.
    MonoBehaviour_InvokeRepeating(Self(), Text("Ping"), 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(TakeEvents(), (Events{"Ping"})) << "a rate of exactly 0 calls once";

    // Steps of 0.3 s are longer than the 0.25 s period, so a call is due in each frame. After 0.9
    // s the times 0, 0.25, 0.5 and 0.75 have passed, yet three events are expected: one call a
    // frame, without catching up on missed periods.
    MonoBehaviour_InvokeRepeating(Self(), Text("Ping"), 0.0f, 0.25f);
    for (int i = 0; i < 3; ++i)
        Step(0.3);
    EXPECT_EQ(TakeEvents(), (Events{"Ping", "Ping", "Ping"}));
    EXPECT_TRUE(MonoBehaviour_Internal_IsInvokingAll(Self()).IsTrue());
    // The repeating call would stay queued for good, so cancelling it both tests the nameless
    // cancel and empties the queue.
    MonoBehaviour_Internal_CancelInvokeAll(Self());
    EXPECT_FALSE(MonoBehaviour_Internal_IsInvokingAll(Self()).IsTrue());
}

TEST_F(CallByNameTest, CancelInvokeComparesTheNameByteWise)
{
    // The one second delay keeps both calls pending, as the test never steps. The names differ
    // only in case: cancelling "ping" has to leave "Ping" queued, and cancelling an unknown name
    // has to leave both.
    MonoBehaviour_InvokeRepeating(Self(), Text("Ping"), 1.0f, 1.0f);
    MonoBehaviour_InvokeRepeating(Self(), Text("ping"), 1.0f, 1.0f);
    MonoBehaviour_CancelInvoke(Self(), Text("Nothing"));
    MonoBehaviour_CancelInvoke(Self(), Text("ping"));
    EXPECT_TRUE(MonoBehaviour_IsInvoking(Self(), Text("Ping")).IsTrue());
    EXPECT_FALSE(MonoBehaviour_IsInvoking(Self(), Text("ping")).IsTrue());
    // A prefix of a pending name is not a match, so the comparison covers the whole text.
    EXPECT_FALSE(MonoBehaviour_IsInvoking(Self(), Text("Pin")).IsTrue());
}

TEST_F(CallByNameTest, AnInvokeDueWithoutAnInstanceOrAfterItsBehaviourIsGoneCallsNothing)
{
    MonoBehaviour_Invoke(Self(), Text("Ping"), 0.0f);
    // The native behaviour and its queued call outlive the managed instance. When the call falls
    // due there is no object to call the method on, and it has to end quietly.
    runner->ReleaseMonoInstance();
    Step();
    EXPECT_TRUE(TakeEvents().empty());

    // The runner has no instance any more, so a second behaviour takes its place. Its call
    // destroys it on the first step; the repetition due 0.5 s later is covered by the 0.6 s step
    // and must not run, which leaves exactly one event.
    MonoBehaviour* other = AddScript(*gameObject, Runner::StaticClass());
    MonoBehaviour_InvokeRepeating(static_cast<CorvaEngine::MonoBehaviour*>(other->GetInstance()), Text("DestroySelf"),
                                  0.0f, 0.5f);
    Step();
    Step(0.6);
    EXPECT_EQ(TakeEvents(), (Events{"DestroySelf"}));
    // Every name buffer is freed once: the leak and address checks see it.
}

// ---------------------------------------------------------------------------
// Call with an argument

struct ArgumentCase
{
    const char* method;
    // A factory rather than an object: the managed argument is created when its case runs, not
    // when the table is built.
    std::function<System::Object*()> argument;
    Events called;
};

TEST_F(CallByNameTest, AnArgumentIsConvertedToTheParameterOrPassedThroughReflection)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers convert between int, float and double. Towards int the fraction is cut off in the
    // direction of zero, so 2.7 gives 2 and -2.7 gives -2; NaN gives 0, and values out of range
    // stop at the nearest limit, so 1e12 gives 2147483647. References and boxed structs arrive
    // unchanged. The last case shows that a method without parameters is still called and the
    // surplus argument dropped.
    const ArgumentCase cases[] = {
        {"TakesFloat", [] { return Nakri::Box<int32_t>::New(3); }, {"TakesFloat 3"}},
        {"TakesFloat", [] { return Nakri::Box<double>::New(2.5); }, {"TakesFloat 2.5"}},
        {"TakesFloat", [] { return Nakri::Box<float>::New(1.5f); }, {"TakesFloat 1.5"}},
        {"TakesDouble", [] { return Nakri::Box<float>::New(0.5f); }, {"TakesDouble 0.5"}},
        {"TakesDouble", [] { return Nakri::Box<int32_t>::New(-4); }, {"TakesDouble -4"}},
        {"TakesDouble", [] { return Nakri::Box<double>::New(0.125); }, {"TakesDouble 0.125"}},
        {"TakesInt", [] { return Nakri::Box<double>::New(2.7); }, {"TakesInt 2"}},
        {"TakesInt", [] { return Nakri::Box<double>::New(-2.7); }, {"TakesInt -2"}},
        {"TakesInt", [] { return Nakri::Box<float>::New(2.7f); }, {"TakesInt 2"}},
        {"TakesInt", [] { return Nakri::Box<float>::New(-2.7f); }, {"TakesInt -2"}},
        {"TakesInt", [=] { return Nakri::Box<double>::New(nan); }, {"TakesInt 0"}},
        {"TakesInt", [] { return Nakri::Box<double>::New(1e12); }, {"TakesInt 2147483647"}},
        {"TakesInt", [] { return Nakri::Box<float>::New(-1e12f); }, {"TakesInt -2147483648"}},
        {"TakesInt", [] { return Nakri::Box<int32_t>::New(5); }, {"TakesInt 5"}},
        {"TakesString", [] { return CreateScriptingString("hi"); }, {"TakesString hi"}},
        {"TakesVector",
         [] {
             return Nakri::Box<CorvaEngine::Vector3>::New(CorvaEngine::Vector3{1.0f, 2.0f, 3.0f});
         },
         {"TakesVector 1,2,3"}},
        {"TakesObject", [] { return CreateScriptingString("x"); }, {"TakesObject String"}},
        {"TakesRunner", [this] { return runner->GetInstance(); }, {"TakesRunner self"}},
        {"Ping", [] { return Nakri::Box<int32_t>::New(1); }, {"Ping"}},
    };
    for (const ArgumentCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        System::Exception* raised = nullptr;
        CallMethodWithArgument(*runner, Method(c.method), c.argument(), &raised);
        EXPECT_EQ(raised, nullptr) << MessageOf(raised);
        EXPECT_EQ(TakeEvents(), c.called);
    }
}

TEST_F(CallByNameTest, APairWithoutADirectFormGoesThroughReflection)
{
    // The reflected call decides: a boxed int for a byte parameter, a boxed
    // bool for a string one.
    System::Exception* raised = nullptr;
    CallMethodWithArgument(*runner, Method("TakesByte"), Nakri::Box<int32_t>::New(7), &raised);
    const Events byte = TakeEvents();
    // Both outcomes are accepted: reflection may refuse the int or turn it into the byte 7. What
    // fails the test is a call that neither raises nor delivers 7.
    EXPECT_TRUE(raised != nullptr || byte == Events{"TakesByte 7"}) << MessageOf(raised);

    CallMethodWithArgument(*runner, Method("TakesString"), Nakri::Box<bool>::New(true), &raised);
    EXPECT_NE(raised, nullptr) << "reflection refuses a bool for a string";
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(CallByNameTest, ACountMismatchIsLoggedAndCallsNothing)
{
    // The log capture has to exist before the calls, since the messages are its only source.
    LogEntries log;
    System::Exception* raised = nullptr;
    // A null argument counts as no argument at all, so this is a call with 0 parameters to a
    // method that needs 1. The next line passes 1 where 2 are needed, which also covers the
    // singular "parameter" in the message.
    CallMethodWithArgument(*runner, Method("TakesInt"), nullptr, &raised);
    CallMethodWithArgument(*runner, Method("TwoArgs"), Nakri::Box<int32_t>::New(1), &raised);
    EXPECT_EQ(log.Messages(), (Events{"Failed to call function TakesInt of class Runner\nCalling function TakesInt "
                                      "with no parameters but the function requires 1.",
                                      "Failed to call function TwoArgs of class Runner\nCalling function TwoArgs "
                                      "with 1 parameter but the function requires 2."}));
    for (const LogEntries::Entry& entry : log.entries)
    {
        EXPECT_EQ(entry.mode, kLogModeError);
        EXPECT_EQ(entry.instanceID, runner->GetInstanceID());
    }
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(CallByNameTest, AnIteratorResultStartsACoroutine)
{
    // The coroutine runs up to its first yield inside this call: "Twice 0" is recorded without any
    // Step. The record also keeps the method that started it.
    Coroutine* record = runner->CallMethodOrStartCoroutine(Method("Routine"), nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetStartedBy(), Method("Routine"));
    EXPECT_EQ(TakeEvents(), (Events{"Twice 0"}));

    // The same path from the managed side, with an argument: the method receives the string, and
    // the result is a managed handle instead of the native record.
    CorvaEngine::Coroutine* handle =
        MonoBehaviour_StartCoroutine(Self(), Text("RoutineWith"), CreateScriptingString("arg"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(TakeEvents(), (Events{"RoutineWith String", "Twice 0"}));
    Coroutine_ReleaseCoroutine(handle);
    // The reference was given back by hand on the line above, so the pointer is cleared; otherwise
    // the handle would go on naming a record it no longer holds.
    handle->m_Ptr.value = nullptr;

    LogEntries log;
    // An exception in the called method does not reach the caller. It becomes one log entry under
    // the behaviour's ID, and the result is null as if no coroutine had been returned.
    EXPECT_EQ(runner->CallMethodOrStartCoroutine(Method("Raise"), nullptr), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].message.find("script failed"), std::string::npos);
    EXPECT_EQ(log.entries[0].instanceID, runner->GetInstanceID());
    // Ends the coroutines started above, so that none stays behind on the behaviour.
    runner->StopAllCoroutines();
}

// The exception is logged with the ID the behaviour had when it was called.
TEST_F(CallByNameTest, AMethodThatDestroysItsBehaviourThenRaisesIsLoggedWithoutTouchingIt)
{
    // Two routes lead to the raising method: a direct coroutine start and a delayed call. Both
    // lambdas ask for Self() when they run, not when the table is built, so the second one gets
    // the runner that the loop creates anew.
    const struct
    {
        const char* name;
        std::function<void()> call;
    } callers[] = {
        {"start coroutine",
         [this] { EXPECT_EQ(MonoBehaviour_StartCoroutine(Self(), Text("Raise"), nullptr), nullptr); }},
        {"invoke",
         [this]
         {
             MonoBehaviour_Invoke(Self(), Text("Raise"), 0.0f);
             Step();
         }},
    };
    for (const auto& caller : callers)
    {
        SCOPED_TRACE(caller.name);
        // The previous case destroyed the runner. The new one first gets its delayed calls run and
        // its events drained, so that nothing from its creation mixes with the events of this
        // case.
        if (runner == nullptr)
        {
            runner = AddScript(*gameObject, Runner::StaticClass());
            RunDelayedCalls();
            TakeEvents();
        }
        // Read beforehand, because the runner pointer is null by the time the log entry is
        // checked.
        const int32_t runnerID = runner->GetInstanceID();
        // Runs inside the script method, before it raises. The behaviour is therefore already gone
        // while the exception travels back through the calling code, which can only use values it
        // saved before the call.
        Actions()["Raise"] = [this](MonoBehaviour*)
        {
            DestroyObjectChecked(runner);
            runner = nullptr;
        };
        LogEntries log;
        caller.call();
        // Removed straight away, so that a later Raise in the same test does not destroy a runner
        // again.
        Actions().erase("Raise");
        EXPECT_EQ(GetObjectTable()->Find(runnerID), nullptr);
        EXPECT_EQ(TakeEvents(), (Events{"Raise"}));
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find("script failed"), std::string::npos);
        EXPECT_EQ(log.entries[0].instanceID, runnerID);
    }
}

TEST_F(CallByNameTest, CallMethodByNameFindsParameterlessMethodsOnly)
{
    // The result tells whether a matching method was found. TakesInt exists but needs a parameter,
    // so it is reported like the missing Nope.
    EXPECT_TRUE(runner->CallMethodByName("Ping"));
    EXPECT_TRUE(runner->CallMethodByName("StaticPing"));
    EXPECT_FALSE(runner->CallMethodByName("TakesInt"));
    EXPECT_FALSE(runner->CallMethodByName("Nope"));
    EXPECT_EQ(TakeEvents(), (Events{"Ping", "StaticPing"}));

    // The player is always playing: the script's Reset is for edit time.
    runner->ResetFromContext();
    EXPECT_TRUE(TakeEvents().empty());
    // Reset does exist and runs when called by name, so the empty event list above comes from the
    // context reset leaving it out, not from a missing method.
    EXPECT_TRUE(runner->CallMethodByName("Reset"));
    EXPECT_EQ(TakeEvents(), (Events{"Reset"}));
}

// ---------------------------------------------------------------------------
// Receivers

TEST_F(CallByNameTest, CoroutineCallsTestTheReceiverThenTheArgumentThenItsKind)
{
    // A live wrapper of the wrong kind: it passes a null test, so only a check of the type can
    // refuse it as a behaviour.
    GameObject* plain = NewGameObject("Plain");
    System::Object* notABehaviour = GetOrCreateScriptingWrapper(plain);
    ASSERT_NE(notABehaviour, nullptr);
    // What a script reaches with a cast the runtime did not check.
    auto* wrong = reinterpret_cast<CorvaEngine::MonoBehaviour*>(notABehaviour);
    System::Object* iterator = static_cast<Runner*>(runner->GetInstance())->Twice();
    // A managed handle that was never tied to a native coroutine record; stopping it has to be
    // treated like a null handle.
    auto* emptyHandle =
        static_cast<CorvaEngine::Coroutine*>(NewScriptingObject(GetCoreScriptingClasses().Class(kCoreCoroutine)));
    // Where a case breaks two rules at once, the message shows which test comes first. The wrong
    // receiver with a null routine gives "(null)", so the argument is tested before the receiver's
    // kind; with a valid iterator the same receiver gives the message about its kind.
    const struct
    {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"null receiver, null routine", [&] { MonoBehaviour_StartCoroutine_Auto_Internal(nullptr, nullptr); }, ""},
        {"wrong receiver, null routine", [&] { MonoBehaviour_StartCoroutine_Auto_Internal(wrong, nullptr); }, "(null)"},
        {"wrong receiver", [&] { MonoBehaviour_StartCoroutine_Auto_Internal(wrong, iterator); },
         "Coroutines can only be started from a MonoBehaviour"},
        {"null name", [&] { MonoBehaviour_StartCoroutine(Self(), nullptr, nullptr); }, "(null)"},
        {"wrong receiver by name", [&] { MonoBehaviour_StartCoroutine(wrong, Text("Twice"), nullptr); },
         "Coroutines can only be started from a MonoBehaviour"},
        {"stop, wrong receiver", [&] { MonoBehaviour_StopCoroutineViaEnumerator_Auto(wrong, iterator); },
         "Coroutines can only be stopped on a MonoBehaviour"},
        {"stop, null handle", [&] { MonoBehaviour_StopCoroutine_Auto(Self(), nullptr); }, "(null)"},
        {"stop, handle without record", [&] { MonoBehaviour_StopCoroutine_Auto(Self(), emptyHandle); }, "(null)"},
        {"stop, wrong receiver and handle", [&] { MonoBehaviour_StopCoroutine_Auto(wrong, emptyHandle); }, "(null)"},
        {"invoke, null receiver", [&] { MonoBehaviour_Invoke(nullptr, Text("Ping"), 0.0f); }, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The guard catches the managed exception and returns it, so one loop can check every
        // case, and a call that raises nothing shows up as null.
        System::Exception* raised = Nakri::RunGuarded(c.call);
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(MessageOf(raised), c.message);
    }
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(CallByNameTest, TheScriptClassNameFallsBackToTheCacheClassThenEmpty)
{
    System::String* withClass = MonoBehaviour_GetScriptClassName(Self());
    EXPECT_EQ(System::String::ToUtf8(withClass), "Runner");

    // Without a script and a cache.
    MonoBehaviour* bare = Track(NewTestObject<MonoBehaviour>());
    // Binds a managed wrapper to the native object by hand, as the bare behaviour has no script
    // that would create an instance.
    auto* wrapper = static_cast<CorvaEngine::MonoBehaviour*>(
        BindScriptingWrapper(NewScriptingObject(CorvaEngine::MonoBehaviour::StaticClass()), bare));
    System::String* name = nullptr;
    System::Exception* raised = Nakri::RunGuarded([&] { name = MonoBehaviour_GetScriptClassName(wrapper); });
    EXPECT_EQ(raised, nullptr) << MessageOf(raised);
    EXPECT_EQ(System::String::ToUtf8(name), "");
}

TEST_F(CallByNameTest, UseGUILayoutReadsAndWritesTheFlag)
{
    EXPECT_TRUE(MonoBehaviour_get_useGUILayout(Self()).IsTrue());
    // Any bits other than zero count as true, not just 1; the native getter then has to report
    // true as well.
    MonoBehaviour_set_useGUILayout(Self(), ScriptingBool::FromBits(2));
    EXPECT_TRUE(runner->GetUseGUILayout());
    MonoBehaviour_set_useGUILayout(Self(), ScriptingBool(false));
    EXPECT_FALSE(MonoBehaviour_get_useGUILayout(Self()).IsTrue());
}

// ---------------------------------------------------------------------------
// The lazily filled cache

int s_Searches = 0;
// Counts, then runs the real hierarchy search limited to instance methods, which is why StaticPing
// comes back as null through this cache.
const Nakri::MethodInfo* CountingSearch(const Nakri::ClassInfo* klass, const char* name)
{
    ++s_Searches;
    return FindScriptingMethodInHierarchy(klass, name, kScriptingMethodInstanceOnly);
}

TEST_F(CallByNameTest, TheCacheSearchesAClassOnceForEachNameMissesIncluded)
{
    s_Searches = 0;
    LazyScriptMethodCache cache(&CountingSearch);
    EXPECT_EQ(cache.Find(Runner::StaticClass(), "Nope"), nullptr);
    EXPECT_EQ(cache.Find(Runner::StaticClass(), "Nope"), nullptr);
    EXPECT_EQ(cache.Find(Runner::StaticClass(), "Ping"), Method("Ping"));
    EXPECT_EQ(cache.Find(Runner::StaticClass(), "Ping"), Method("Ping"));
    // Static methods are not instance methods.
    EXPECT_EQ(cache.Find(Runner::StaticClass(), "StaticPing"), nullptr);
    // Five lookups with three different names make three searches. A miss is stored as an entry
    // like a hit, so the second Nope is answered without searching.
    EXPECT_EQ(s_Searches, 3);
    EXPECT_EQ(cache.GetEntryCount(), 3u);
}

// Recent lookups are matched by the name's text: a buffer reused for another
// name, a prefix, another class or a name too long to keep never gets an
// answer meant for something else; the table is still searched once per
// name, and Clear forgets the recent ones too.
TEST_F(CallByNameTest, RecentLookupsFollowTheNameTextNotItsBuffer)
{
    s_Searches = 0;
    LazyScriptMethodCache cache(&CountingSearch);
    const std::string longName(60, 'P');
    const Nakri::ClassInfo* runnerClass = Runner::StaticClass();
    const Nakri::ClassInfo* baseClass = CorvaEngine::MonoBehaviour::StaticClass();
    struct Step
    {
        const Nakri::ClassInfo* klass;
        const char* name;
        const Nakri::MethodInfo* expected;
        int searches; // after the step
    };
    // The order matters: Pin and PingPing come after Ping, so in the shared buffer the address
    // stays the same while the text becomes a prefix or an extension. The count goes up only for a
    // new pair of class and name: Ping on the base class is the fifth search, and the second
    // lookup of the long name stays at 6.
    const Step steps[] = {
        {runnerClass, "Ping", Method("Ping"), 1},
        {runnerClass, "Ping", Method("Ping"), 1},
        {runnerClass, "Nope", nullptr, 2},
        {runnerClass, "Pin", nullptr, 3},
        {runnerClass, "PingPing", nullptr, 4},
        {runnerClass, "Ping", Method("Ping"), 4},
        {baseClass, "Ping", nullptr, 5},
        {runnerClass, "Ping", Method("Ping"), 5},
        {runnerClass, longName.c_str(), nullptr, 6},
        {runnerClass, longName.c_str(), nullptr, 6},
        {runnerClass, "", nullptr, 7},
        {runnerClass, "Ping", Method("Ping"), 7},
    };
    // Every step through one buffer, then through a buffer of its own.
    char shared[80];
    // A growing vector can move short strings together with their characters, so each pointer is
    // used only until the next emplace_back.
    std::vector<std::string> own;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Both passes expect the same counts from 1 upwards, which holds only if Clear drops the
        // stored answers completely.
        s_Searches = 0;
        cache.Clear();
        for (const Step& step : steps)
        {
            SCOPED_TRACE(std::string(pass == 0 ? "shared buffer: " : "own buffer: ") + step.name);
            const char* name = step.name;
            if (pass == 0)
                name = std::strcpy(shared, step.name);
            else
                name = own.emplace_back(step.name).c_str();
            EXPECT_EQ(cache.Find(step.klass, name), step.expected);
            EXPECT_EQ(s_Searches, step.searches);
        }
    }
}

TEST_F(CallByNameTest, TheCacheKeyIsSixteenBytesHashedWithTheSeed)
{
    const Nakri::ClassInfo* klass = Runner::StaticClass();
    // The hash covers the four characters without the terminating zero.
    const uint32_t nameHash = XXH32("Ping", 4, 0x8f37154b);
    EXPECT_EQ(HashScriptMethodName("Ping"), nameHash);
    unsigned char bytes[16] = {};
    const uintptr_t address = reinterpret_cast<uintptr_t>(klass);
    // The key is laid out low byte first: the class address in bytes 0 to 7, the name hash in
    // bytes 8 to 11. Bytes 12 to 15 stay zero and are hashed too, so they have to be zero in the
    // real key as well.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(address >> (8 * i));
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = static_cast<unsigned char>(nameHash >> (8 * i));
    EXPECT_EQ(LazyScriptMethodCache::HashKey(klass, nameHash), XXH32(bytes, sizeof(bytes), 0x8f37154b));
}

TEST_F(CallByNameTest, TheCacheGrowsBelowHalfFullAndEmptiesToItsLeastSize)
{
    LazyScriptMethodCache cache(&CountingSearch);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("m" + std::to_string(i));
    // Fifteen entries are fewer than half of 32 buckets, so the size stays. The sixteenth reaches
    // half and doubles the table to 64.
    for (int i = 0; i < 15; ++i)
        cache.Find(Runner::StaticClass(), names[size_t(i)].c_str());
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    cache.Find(Runner::StaticClass(), names[15].c_str());
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    // At 32 entries the table of 64 is half full and doubles again, so 40 entries end up in 128
    // buckets.
    for (int i = 16; i < 40; ++i)
        cache.Find(Runner::StaticClass(), names[size_t(i)].c_str());
    EXPECT_EQ(cache.GetBucketCount(), 128u);
    // Every entry is still found after the moves.
    s_Searches = 0;
    for (const std::string& name : names)
        cache.Find(Runner::StaticClass(), name.c_str());
    EXPECT_EQ(s_Searches, 0);
    cache.Clear();
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

TEST_F(CallByNameTest, TheProcessCacheEmptiesOnItsEngineEvent)
{
    LazyScriptMethodCache* cache = GetLazyScriptMethodCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(FindCachedScriptingMethod(Runner::StaticClass(), "Ping"), Method("Ping"));
    EXPECT_GT(cache->GetEntryCount(), 0u);
    // The event empties the cache in place: the pointer fetched above stays valid and shows no
    // entries and the least bucket count.
    EngineCallbacks::Get().clearScriptMethodCaches.Invoke();
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    EXPECT_EQ(cache->GetBucketCount(), 32u);
}
} // namespace
} // namespace CoroutineTests
