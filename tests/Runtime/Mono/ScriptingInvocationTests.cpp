/*
 * Calls managed methods from native code through ScriptingInvocation and checks arguments,
 * receivers, results and error reports. A test looks a method up by name, fills the invocation's
 * ScriptingArguments in parameter order and invokes it. What the method received is read from
 * static records on Calls, and what it returned from the invocation. An exception comes back
 * through an out pointer and, unless reporting is switched off, also lands in the log, so tests
 * that count entries clear the log first.
 */
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ScriptingTests
{
namespace
{
class ScriptingInvocationTest : public testing::Test
{
protected:
    // The record is static and outlives each test. Without the reset, the call count of an earlier
    // test would be added to the next one.
    void SetUp() override { Calls::s_Echo = EchoRecord{}; }

    // The default count of -1 accepts a method with any number of parameters.
    const Nakri::MethodInfo* Method(const char* name, int32_t count = -1)
    {
        return FindScriptingMethod(Calls::StaticClass(), name, count);
    }

    // Declared before the manager, so the log is already in place while the assemblies load, and
    // it is destroyed after the manager. Messages from loading can therefore be in it when a test
    // starts.
    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

// Fills every kind of argument in the order of Echo's parameters.
void AddEchoArguments(ScriptingArguments& arguments, System::Object* object, Pair& pair, Nakri::Array<int32_t>* array,
                      System::Object** result, int tag)
{
    arguments.AddBoolean(true);
    // The tag makes the lists of different tests distinguishable: tag 0 arrives as -7 and tag 3 as
    // -10.
    arguments.AddInt(-7 - tag);
    arguments.AddFloat(2.5f);
    arguments.AddString("text");
    arguments.AddObject(object);
    // The pair's address goes in twice. Here the method reads the value behind it; as the IntPtr
    // further down, the address itself is the value.
    arguments.AddValuePointer(&pair);
    arguments.AddArray(array);
    arguments.AddEnum(int32_t(Mode::On));
    // This value does not fit in 32 bits, so an argument cut to an int would arrive as 0.
    arguments.AddInt64(int64_t(1) << 40);
    arguments.AddIntPtr(&pair);
    // The callee writes its result through this address, so the variable must live until the call
    // is over.
    arguments.AddOutReference(result);
}

TEST_F(ScriptingInvocationTest, PassesEveryKindOfArgument)
{
    System::Object* object = Calls::StaticClass()->New();
    Nakri::Array<int32_t>* array = Nakri::Array<int32_t>::New(3);
    Pair pair{4, 5};
    System::Object* result = nullptr;
    ScriptingInvocation invocation(Method("Echo"));
    AddEchoArguments(invocation.Arguments(), object, pair, array, &result, 0);
    const ScriptingArguments::Kind kinds[] = {
        ScriptingArguments::kBoolean, ScriptingArguments::kInt,          ScriptingArguments::kFloat,
        ScriptingArguments::kString,  ScriptingArguments::kObject,       ScriptingArguments::kValuePointer,
        ScriptingArguments::kArray,   ScriptingArguments::kEnum,         ScriptingArguments::kInt64,
        ScriptingArguments::kIntPtr,  ScriptingArguments::kOutReference,
    };
    ASSERT_EQ(invocation.Arguments().GetCount(), 11);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(invocation.Arguments().GetKind(i), kinds[i]) << i;
    // The numbers behind the kinds are fixed as well. They skip 3 and 11, so the eleven kinds run
    // up to 12 and a kind cannot be taken from its position in the list.
    const int32_t codes[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 12};
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(int32_t(invocation.Arguments().GetKind(i)), codes[i]);

    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    const EchoRecord& echo = Calls::s_Echo;
    EXPECT_EQ(echo.calls, 1);
    EXPECT_TRUE(echo.boolean);
    EXPECT_EQ(echo.int32, -7);
    EXPECT_EQ(echo.single, 2.5f);
    EXPECT_EQ(echo.text, "text");
    EXPECT_EQ(echo.object, object);
    EXPECT_EQ(echo.pair.a, 4);
    EXPECT_EQ(echo.pair.b, 5);
    EXPECT_EQ(echo.arrayLength, 3);
    EXPECT_EQ(echo.mode, Mode::On);
    EXPECT_EQ(echo.int64, int64_t(1) << 40);
    EXPECT_EQ(echo.intPtr, &pair);
    // Echo stores a managed string through the out reference, which shows that the reference led
    // to this variable.
    EXPECT_EQ(System::String::ToUtf8(static_cast<System::String*>(result)), "out");
}

TEST_F(ScriptingInvocationTest, CopiedListWorksAfterTheOriginalIsGone)
{
    Pair pair{1, 2};
    System::Object* result = nullptr;
    // On the stack, where the collector sees the string it makes.
    std::optional<ScriptingArguments> original;
    // The optional lets the test end the original's life at a chosen point while its copies live
    // on.
    original.emplace();
    AddEchoArguments(*original, nullptr, pair, nullptr, &result, 3);
    ScriptingArguments copy(*original);
    ScriptingArguments assigned;
    assigned = *original;
    // Overwrite the original's cells before it goes.
    *original = ScriptingArguments();
    // A copy that still pointed into the original's storage would now read cleared or dead cells.
    // Both the copy constructor and the assignment must make a list refer to its own.
    original.reset();

    for (ScriptingArguments* arguments : {&copy, &assigned})
    {
        ScriptingInvocation invocation(Method("Echo"));
        // The list is copied once more into the invocation, so a copy of a copy has to work too.
        invocation.Arguments() = *arguments;
        System::Exception* exception = nullptr;
        invocation.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
        EXPECT_EQ(Calls::s_Echo.int32, -10);
        EXPECT_TRUE(Calls::s_Echo.boolean);
        EXPECT_EQ(Calls::s_Echo.int64, int64_t(1) << 40);
        EXPECT_EQ(Calls::s_Echo.pair.b, 2);
    }
}

TEST_F(ScriptingInvocationTest, ThirteenthArgumentIsRefused)
{
    ScriptingArguments arguments;
    for (int i = 0; i < ScriptingArguments::kMaxArgs; ++i)
        arguments.AddInt(i);
    log.entries.clear();
    // The list is full with twelve entries. Both further calls leave the count alone and log one
    // error each, whatever the kind of the argument, which makes two.
    arguments.AddInt(99);
    arguments.AddString("past the end");
    EXPECT_EQ(arguments.GetCount(), ScriptingArguments::kMaxArgs);
    EXPECT_EQ(log.Count("A managed call takes at most 12 arguments"), 2);
}

TEST_F(ScriptingInvocationTest, ArgumentsMustMatchUnlessAdjusted)
{
    // Over exists with one and with two parameters, so the count is needed to choose between them.
    const Nakri::MethodInfo* one = Method("Over", 1);
    ScriptingInvocation invocation(one);
    invocation.Arguments().AddInt(21);
    invocation.Arguments().AddInt(22);
    Calls::s_OneCalls = 0;
    EXPECT_FALSE(invocation.Arguments().MatchesMethod(one));
    // With two arguments for one parameter the method is not run at all: the result is null and
    // the call counter stays at 0.
    EXPECT_EQ(invocation.InvokeIfArgumentsMatch(), nullptr);
    EXPECT_EQ(Calls::s_OneCalls, 0);

    // Adjusting drops the surplus from the end, so 21 stays and 22 goes. The same invocation then
    // matches and can be used again.
    invocation.Arguments().AdjustToMethod(one);
    EXPECT_EQ(invocation.Arguments().GetCount(), 1);
    System::Object* result = invocation.InvokeIfArgumentsMatch();
    EXPECT_EQ(Calls::s_OneCalls, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Nakri::Unbox<int32_t>(result), 21);
}

TEST_F(ScriptingInvocationTest, TypedResults)
{
    // A result is read only as the type the method returns. Answer gives 7 as an int but false as
    // a bool, and True gives 0 as an int, not 1. The exception pointer may be null.
    EXPECT_EQ(ScriptingInvocation(Method("Answer")).InvokeReturningInt(nullptr), 7);
    EXPECT_TRUE(ScriptingInvocation(Method("True")).InvokeReturningBool(nullptr));
    EXPECT_FALSE(ScriptingInvocation(Method("Answer")).InvokeReturningBool(nullptr));
    EXPECT_EQ(ScriptingInvocation(Method("True")).InvokeReturningInt(nullptr), 0);
}

TEST_F(ScriptingInvocationTest, RaisingMethodGivesZeroAfterItsReport)
{
    log.entries.clear();
    ScriptingInvocation invocation(Method("RaiseInt"));
    // The context becomes the instance ID of the log entry, which ties the report to an object.
    invocation.SetLogContext(1234);
    System::Exception* exception = nullptr;
    // After an exception there is no result to unbox, so the typed call gives 0. The caller has to
    // look at the exception to tell this from a real 0.
    EXPECT_EQ(invocation.InvokeReturningInt(&exception), 0);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(System::String::ToUtf8(exception->GetMessage()), "no int");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].mode, kManagedExceptionLogMode);
    EXPECT_EQ(log.entries[0].instanceID, 1234);
    EXPECT_EQ(log.entries[0].message, "ArgumentException: no int");
}

TEST_F(ScriptingInvocationTest, NoReportWithTheFlagCleared)
{
    log.entries.clear();
    ScriptingInvocation invocation(Method("Raise"));
    // The flag silences the report alone; the exception still reaches the caller.
    invocation.SetLogExceptions(false);
    System::Exception* exception = nullptr;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ScriptingInvocationTest, ReceiversByObjectByValueAddressAndByName)
{
    Calls* calls = static_cast<Calls*>(Calls::StaticClass()->New());
    calls->m_Value = 31;
    // The same receiver is used twice: with a method already looked up, then with a name that is
    // resolved on the object.
    EXPECT_EQ(ScriptingInvocation(calls, Method("Instance")).InvokeReturningInt(nullptr), 31);
    EXPECT_EQ(ScriptingInvocation(static_cast<System::Object*>(calls), "Instance").InvokeReturningInt(nullptr), 31);

    // A value type takes its own address as the receiver, without a box. Bump therefore changes
    // this very variable, from 9 to 10.
    Counter counter{9};
    const Nakri::MethodInfo* bump = FindScriptingMethod(Nakri::ClassOf<Counter>::Get(), "Bump", 0);
    ASSERT_NE(bump, nullptr);
    System::Exception* exception = nullptr;
    ScriptingInvocation(static_cast<void*>(&counter), bump).Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(counter.value, 10);

    EXPECT_EQ(ScriptingInvocation(kTestImageName, "Tests", "Calls", "Answer").InvokeReturningInt(nullptr), 7);
    // The method is declared on Base and is found through Derived.
    EXPECT_EQ(ScriptingInvocation(Derived::StaticClass(), "Inherited").InvokeReturningInt(nullptr), 3);
}

TEST_F(ScriptingInvocationTest, ConstructorExceptionIsReportedWithoutContext)
{
    log.entries.clear();
    // A null object is passed over without a log entry.
    RunScriptingObjectConstructor(nullptr);
    EXPECT_TRUE(log.entries.empty());
    // The constructor raises, and the exception ends as a log entry instead of reaching this test.
    // The helper takes no context, hence instance ID 0.
    RunScriptingObjectConstructor(Failing::StaticClass()->New());
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "ArgumentException: constructor");
    EXPECT_EQ(log.entries[0].instanceID, 0);
    EXPECT_EQ(log.entries[0].mode, kManagedExceptionLogMode);
}

// With the switch on the report is followed by the unhandled notice, which the
// engine's catcher turns into the end of the program.
TEST(ScriptingInvocationDeathTest, FatalSwitchAbortsAfterTheReport)
{
    // The statement runs in a child process, so the console hook and the fatal switch do not
    // affect other tests. The hook is needed because the pattern is matched against standard
    // error. The exit with code 0 is reached only if the program survives the exception, and then
    // the death test fails.
    EXPECT_DEATH(
        {
            SetPrintfConsoleHook(&ToStandardError);
            LoadedMonoManager loaded(AllTestAssemblies());
            SetScriptingExceptionsFatal(true);
            ScriptingInvocation invocation(FindScriptingMethod(Calls::StaticClass(), "Raise", 0));
            System::Exception* exception = nullptr;
            invocation.Invoke(&exception);
            std::exit(0);
        },
        "ArgumentException: raised.*An unhandled managed exception ends the program: ArgumentException: raised");
}
} // namespace
} // namespace ScriptingTests
