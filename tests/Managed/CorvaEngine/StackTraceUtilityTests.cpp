/*
 * Checks how stack frames and exceptions are turned into text, how that text is tidied, which
 * result code a CorvaException carries, and where an unhandled exception ends up. The format tests
 * build their frames by hand, so file names and line numbers are fixed, while the exception tests
 * ask through a runtime invocation made from inside a managed method. The project folder is static
 * state of the utility, so a test whose expected paths depend on it sets it first. The handler
 * tests read two recorders, the captured log and the service record's list of unhandled
 * exceptions, and clear both before they count.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/CorvaException.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/StackTraceUtility.h"
#include "Managed/CorvaEngine/UnhandledExceptionHandler.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"
#include "tests/Managed/CorvaEngine/EngineServiceTestCalls.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassLibrary/AppDomain.h"
#include "Platform/ManagedRuntime/ClassLibrary/StackTrace.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::StackTraceUtility;
using CorvaEngineTests::RaisedBy;
using CorvaEngineTests::Text;
using System::Diagnostics::StackFrame;
using System::Diagnostics::StackTrace;

System::String* String(const char* utf8)
{
    return System::String::New(utf8);
}

// The parameter count is part of the lookup. A failed lookup is reported without ending the test,
// so the null still reaches the caller.
const Nakri::MethodInfo* Method(const Nakri::ClassInfo* klass, const char* name, int32_t parameters)
{
    const Nakri::MethodInfo* method = Nakri::FindMethod(klass, name, parameters);
    EXPECT_NE(method, nullptr) << name;
    return method;
}

// One frame as a test writes it. A null method stands for a frame without a known method, which
// the formatter leaves out.
struct Frame
{
    const Nakri::MethodInfo* method;
    const char* file; // null: unknown
    int32_t line;
};

// Keeps the order of the vector: the frame at index 0 is the first line of the formatted text.
StackTrace* Trace(const std::vector<Frame>& frames)
{
    auto* array = Nakri::Array<StackFrame*>::New(int32_t(frames.size()));
    for (size_t i = 0; i < frames.size(); ++i)
        array->GetData()[i] = StackFrame::New(
            frames[i].method, frames[i].file != nullptr ? String(frames[i].file) : nullptr, frames[i].line);
    return StackTrace::New(array);
}

// The result also depends on the project folder set last, because the formatter cuts that folder
// from file paths.
std::string Formatted(const std::vector<Frame>& frames)
{
    return Text(StackTraceUtility::ExtractFormattedStackTrace(Trace(frames)));
}

TEST(StackTraceFormat, FramesShowClassMethodParametersAndLocation)
{
    StackTraceUtility::SetProjectFolder(String("C:\\Project\\"));
    const Nakri::MethodInfo* play = Method(Wrapped::StaticClass(), "Play", 2);
    const Nakri::MethodInfo* getID = Method(Wrapped::StaticClass(), "GetID", 0);
    const Nakri::MethodInfo* log = Method(CorvaEngine::Debug::StaticClass(), "Log", 1);
    const Nakri::ClassInfo* catcher = CorvaEngine::UnhandledExceptionHandler::StaticClass();
    // Each case formats a single frame. The location is left out when the file is unknown, for
    // Debug's Log and for the catcher's PrintException, but not for the catcher's other method. A
    // line number of 0 does not count as unknown and is printed as ":0".
    const struct
    {
        const char* name;
        Frame frame;
        const char* expected;
    } cases[] = {
        {"below the project folder",
         {play, "C:\\Project\\Assets\\Game.cs", 12},
         "Tests.Wrapped:Play (String, Int32) (at Assets/Game.cs:12)\n"},
        {"elsewhere", {play, "D:\\Other\\Game.cs", 3}, "Tests.Wrapped:Play (String, Int32) (at D:/Other/Game.cs:3)\n"},
        {"no file", {play, nullptr, 12}, "Tests.Wrapped:Play (String, Int32)\n"},
        {"no parameters", {getID, "Game.cs", 0}, "Tests.Wrapped:GetID () (at Game.cs:0)\n"},
        {"the log's own class", {log, "Debug.cs", 5}, "CorvaEngine.Debug:Log (Object)\n"},
        {"the catcher's printer",
         {Method(catcher, "PrintException", 1), "Handler.cs", 5},
         "CorvaEngine.UnhandledExceptionHandler:PrintException (Exception)\n"},
        {"another member of the catcher",
         {Method(catcher, "HandleUnhandledException", 2), "Handler.cs", 5},
         "CorvaEngine.UnhandledExceptionHandler:HandleUnhandledException (Object, UnhandledExceptionEventArgs) (at "
         "Handler.cs:5)\n"},
        {"no method", {nullptr, "Game.cs", 1}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatted({c.frame}), c.expected) << c.name;

    // The frame without a method, between two good ones, adds no line at all, not even an empty
    // one.
    EXPECT_EQ(Formatted({{getID, nullptr, 0}, {nullptr, nullptr, 0}, {play, nullptr, 0}}),
              "Tests.Wrapped:GetID ()\nTests.Wrapped:Play (String, Int32)\n");
    // A folder that never matches leaves paths whole.
    StackTraceUtility::SetProjectFolder(String("/nowhere/"));
    // The slashes are still turned round when no folder is cut, so the two steps do not depend on
    // each other.
    EXPECT_EQ(Formatted({{getID, "C:\\Project\\Game.cs", 4}}), "Tests.Wrapped:GetID () (at C:/Project/Game.cs:4)\n");
    // RaisedBy hands back the class of what the call raised. A null folder is refused when it is
    // set, not later when a frame is formatted.
    EXPECT_EQ(RaisedBy([] { StackTraceUtility::SetProjectFolder(nullptr); }).klass,
              System::NullReferenceException::StaticClass());
}

TEST(StackTraceFormat, SystemTypesAreKnownByTheirNamespace)
{
    // The name must begin with a whole namespace followed by its dot. "CorvaEngineX.Thing" starts
    // with the letters of "CorvaEngine" but has an X where the dot should be, so it counts as a
    // script type. An empty name matches nothing.
    const struct
    {
        const char* name;
        bool system;
    } cases[] = {{"CorvaEngine.Debug:Log (Object)", true},
                 {"CorvaEditor.Tool", true},
                 {"System.String:Concat ()", true},
                 {"Mono.Runtime", true},
                 {"Nakri.Invoke", true},
                 {"Microsoft.Win32", true},
                 {"Game.Player:Update ()", false},
                 {"CorvaEngineX.Thing", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(StackTraceUtility::IsSystemStacktraceType(String(c.name)), c.system) << c.name;
    // The parameter is a plain object, so a boxed number compiles and is only refused by the cast
    // at run time.
    EXPECT_EQ(RaisedBy([] { StackTraceUtility::IsSystemStacktraceType(CorvaEngineTests::Boxed(1)); }).klass,
              System::InvalidCastException::StaticClass());
}

// The message and trace texts of an exception, asked as the engine asks:
// through the runtime, from inside the managed method GetID.
struct ExceptionTexts
{
    // When the call raised, this holds the message of the ArgumentException instead.
    std::string message;
    // Reads "raised" when the call raised.
    std::string stackTrace;
};
ExceptionTexts Describe(System::Object* exception)
{
    // Puts GetID on the managed call stack for as long as this local lives. That is why the
    // expected traces below end in "Tests.Wrapped:GetID ()"; without it the caller's part of the
    // trace would have no such frame.
    Nakri::EnteredMethod caller(Method(Wrapped::StaticClass(), "GetID", 0));
    System::Object* message = nullptr;
    System::Object* stackTrace = nullptr;
    ScriptingInvocation invocation(StackTraceUtility::StaticClass(), "ExtractStringFromExceptionInternal");
    invocation.Arguments().AddObject(exception);
    // The call writes its results through these addresses, so both locals have to outlive Invoke.
    invocation.Arguments().AddOutReference(&message);
    invocation.Arguments().AddOutReference(&stackTrace);
    // Some tests expect a refusal. The exception is wanted in raised, not as a log entry.
    invocation.SetLogExceptions(false);
    System::Exception* raised = nullptr;
    invocation.Invoke(&raised);
    // Only an exception of exactly ArgumentException passes its message on. Another class gives
    // the text of a null string, so an unexpected failure is not mistaken for one of the refusals.
    if (raised != nullptr)
        return {Text(raised->GetClass() == System::ArgumentException::StaticClass() ? raised->GetMessage() : nullptr),
                "raised"};
    return {Text(static_cast<System::String*>(message)), Text(static_cast<System::String*>(stackTrace))};
}

// Gives an exception a fixed trace without throwing it, and returns the same object so that calls
// can be nested while a chain is built.
System::Exception* WithTrace(System::Exception* exception, const char* trace)
{
    exception->SetStackTrace(trace != nullptr ? String(trace) : nullptr);
    return exception;
}

// The message comes from the innermost level alone. In the trace each outer level is introduced by
// a "Rethrow as" line with its class and message, followed by its own frames, and the stack of the
// caller comes last.
TEST(ExceptionText, InnermostMessageAndEveryLevelsTraceInnermostFirst)
{
    System::Exception* inner = WithTrace(System::NullReferenceException::New("inner"), "  at Game.Inner ()");
    // The third argument links the cause, so the chain runs from outer to middle to inner, the
    // reverse of the order in which the text lists them.
    System::Exception* middle = WithTrace(
        System::Exception::New(System::ArgumentException::StaticClass(), "middle", inner), "  at Game.Middle ()");
    System::Exception* outer =
        WithTrace(System::Exception::New(System::InvalidOperationException::StaticClass(), "outer", middle),
                  "  at Game.Outer ()");
    const ExceptionTexts texts = Describe(outer);
    EXPECT_EQ(texts.message, "NullReferenceException: inner");
    EXPECT_EQ(texts.stackTrace, "  at Game.Inner ()\n"
                                "Rethrow as ArgumentException: middle\n"
                                "  at Game.Middle ()\n"
                                "Rethrow as InvalidOperationException: outer\n"
                                "  at Game.Outer ()\n"
                                "Tests.Wrapped:GetID ()\n");
}

TEST(ExceptionText, BlankMessagesLeaveTheClassNameAlone)
{
    // A message that is null or only spaces drops the colon too. Any other is used untrimmed: "
    // why " gives "ArgumentException:  why ", with two spaces after the colon. A null trace still
    // takes up its line, which is why those texts begin with a line break before the caller's
    // frame.
    const struct
    {
        const char* message;
        const char* trace;
        ExceptionTexts expected;
    } cases[] = {
        {"  ", "  at Game.Update ()", {"ArgumentException", "  at Game.Update ()\nTests.Wrapped:GetID ()\n"}},
        {nullptr, nullptr, {"ArgumentException", "\nTests.Wrapped:GetID ()\n"}},
        {" why ", nullptr, {"ArgumentException:  why ", "\nTests.Wrapped:GetID ()\n"}},
    };
    for (const auto& c : cases)
    {
        const ExceptionTexts texts =
            Describe(WithTrace(System::Exception::New(System::ArgumentException::StaticClass(), c.message), c.trace));
        EXPECT_EQ(texts.message, c.expected.message);
        EXPECT_EQ(texts.stackTrace, c.expected.stackTrace);
    }
    // What is not an exception is refused.
    EXPECT_EQ(Describe(nullptr).message, "The exception to describe is null.");
    // A managed string is a valid object reference but no exception, so it gets a different
    // message from null.
    EXPECT_EQ(Describe(String("text")).message, "The object to describe is not an exception.");
}

TEST(StackTraceCleanUp, StrippedTracesKeepTheScriptsFrames)
{
    // The folder uses forward slashes here and is cut wherever it stands in a line, as in "(at
    // /Users/dev/Project/Assets/A.cs:1)", which becomes "(at Assets/A.cs:1)".
    StackTraceUtility::SetProjectFolder(String("/Users/dev/Project/"));
    // Some tidying happens in both modes: indentation, "at ", code offsets and unknown file names
    // go, blank lines, wrappers, separators and the utility's own frames are dropped, and "in:
    // file:line" becomes "(at file:line)". Each line that is left ends in a line break, even if
    // the raw text had none at its end.
    const struct
    {
        const char* name;
        const char* raw;
        // Expected with stripping on. Of a run of engine frames only the last stays, without its
        // location, so Debug's Log goes and DefaultLogger's Log is kept bare. An engine frame on
        // the final line keeps its location. The coroutine driver's line and what follows it are
        // dropped, as is a native origin in square brackets.
        const char* stripped;
        // Expected with stripping off. Engine frames, the coroutine driver and the native origin
        // stay, and paths are still shortened: "/Users/dev/Project/Logger.cs:3" becomes
        // "Logger.cs:3".
        const char* kept;
    } cases[] = {
        {"runtime text", "  at Game.Update () [0x0004f] in <filename unknown>:0\n  at Game.Run (Int32)\n",
         "Game.Update ()\nGame.Run (Int32)\n", "Game.Update ()\nGame.Run (Int32)\n"},
        {"nothing after the coroutine driver",
         "Game:Step ()\nCorvaEngine.SetupCoroutine:InvokeMoveNext (IEnumerator, IntPtr)\nGame:Later ()",
         "Game:Step ()\n",
         "Game:Step ()\nCorvaEngine.SetupCoroutine:InvokeMoveNext (IEnumerator, IntPtr)\nGame:Later ()\n"},
        {"a run of engine frames keeps its last, cut",
         "CorvaEngine.Debug:Log (Object)\n"
         "CorvaEngine.DefaultLogger:Log (LogType, Object) (at /Users/dev/Project/Logger.cs:3)\n"
         "Game:Update () (at Assets/Game.cs:10)",
         "CorvaEngine.DefaultLogger:Log (LogType, Object)\nGame:Update () (at Assets/Game.cs:10)\n",
         "CorvaEngine.Debug:Log (Object)\nCorvaEngine.DefaultLogger:Log (LogType, Object) (at Logger.cs:3)\n"
         "Game:Update () (at Assets/Game.cs:10)\n"},
        {"the last line stays whole", "Game:Update ()\nSystem.Threading.Thread:Start () (at Thread.cs:1)",
         "Game:Update ()\nSystem.Threading.Thread:Start () (at Thread.cs:1)\n",
         "Game:Update ()\nSystem.Threading.Thread:Start () (at Thread.cs:1)\n"},
        {"native origin", "Game:Update ()\n\n[Physics.cpp line 12]", "Game:Update ()\n",
         "Game:Update ()\n[Physics.cpp line 12]\n"},
        {"separators, wrappers and the utility itself",
         "--- End of inner exception ---\n(wrapper managed-to-native) Game:Native ()\n<unknown method>\n"
         "CorvaEngine.StackTraceUtility:ExtractStackTrace ()\nGame:Update ()",
         "Game:Update ()\n", "Game:Update ()\n"},
        {"a marked location", "Game:Load () in: C:\\Games\\Level.cs:7", "Game:Load () (at C:/Games/Level.cs:7)\n",
         "Game:Load () (at C:/Games/Level.cs:7)\n"},
        {"the project folder anywhere", "Game:Load () (at /Users/dev/Project/Assets/A.cs:1)",
         "Game:Load () (at Assets/A.cs:1)\n", "Game:Load () (at Assets/A.cs:1)\n"},
        {"blank", "\n  \n", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(String(c.raw), true)), c.stripped);
        EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(String(c.raw), false)), c.kept);
    }
    EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");
    // Checked on the pointer itself: a null trace has to come back as an empty string object, so
    // callers need no null test.
    EXPECT_NE(StackTraceUtility::PostprocessStacktrace(nullptr, true), nullptr);
}

TEST(StackTraceCleanUp, AnEmptyProjectFolderRemovesNothing)
{
    StackTraceUtility::SetProjectFolder(String(""));
    EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(String("Game:Load () (at Assets/A.cs:1)"), true)),
              "Game:Load () (at Assets/A.cs:1)\n");
}

TEST(CorvaException, EveryConstructorSetsTheEnginesResultCode)
{
    const Nakri::ClassInfo* klass = CorvaEngine::CorvaException::StaticClass();
    System::Exception* cause = System::InvalidOperationException::New("cause");
    const struct
    {
        const char* name;
        // The loop hands Invoke a copy of this list, so the table can stay const while the call
        // gets a writable array.
        std::vector<void*> arguments;
        int32_t parameters;
        const char* message;
        System::Exception* inner;
    } cases[] = {
        {"default", {}, 0, "An engine operation failed.", nullptr},
        {"message", {String("broken")}, 1, "broken", nullptr},
        {"message and cause", {String("broken"), cause}, 2, "broken", cause},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Allocation and construction are separate steps here: the object is made first, then
        // .ctor is invoked on it, with the overload picked by its parameter count.
        System::Object* made = klass->New();
        // References are passed as themselves.
        std::vector<void*> arguments = c.arguments;
        System::Exception* raised = nullptr;
        Nakri::Invoke(Method(klass, ".ctor", c.parameters), made, arguments.data(), &raised);
        // Stops here if the constructor raised, as the fields read below would then mean nothing.
        ASSERT_EQ(raised, nullptr);
        auto* exception = static_cast<System::Exception*>(made);
        // Compared as unsigned, because the code has its top bit set and would be negative as a
        // signed 32-bit number.
        EXPECT_EQ(uint32_t(exception->GetResult()), 0x80004003u);
        EXPECT_EQ(Text(exception->GetMessage()), c.message);
        EXPECT_EQ(exception->GetInnerException(), c.inner);
    }
    // Also when native code makes one.
    EXPECT_EQ(uint32_t(System::Exception::New(klass, "native")->GetResult()), 0x80004003u);
}

// The members are constructed before SetUp runs, so the assembly is already loaded by the time the
// recorders are cleared.
class UnhandledExceptionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The record is shared between tests, so reports left by an earlier one must go.
        GetServiceRecord().unhandled.clear();
        // What loading logged (engine classes this build does not have yet).
        log.entries.clear();
    }

    // Declared before loaded, so it is constructed first and destroyed last, and also captures
    // what loading logs.
    ScriptingTests::LogEntries log;
    // The engine assembly loaded, so that logged exceptions get their texts.
    ScriptingTests::LoadedMonoManager loaded{{kCorvaEngineImageName}};
};

// Calls the handler directly with a two-level chain. The log gets one entry for each level,
// outermost first, while the engine gets a single report for the outermost exception.
TEST_F(UnhandledExceptionTest, AnExceptionIsLoggedLevelByLevelThenHandedToTheEngine)
{
    System::Exception* inner = System::ArgumentException::New("bad argument");
    System::Exception* outer = WithTrace(
        System::Exception::New(System::InvalidOperationException::StaticClass(), "failed", inner), "  at Game.Run ()");
    ASSERT_EQ(RaisedBy(
                  [&]
                  {
                      CorvaEngine::UnhandledExceptionHandler::HandleUnhandledException(
                          nullptr, System::UnhandledExceptionEventArgs::New(outer, true));
                  })
                  .klass,
              nullptr);
    // Each level is logged; a log names the innermost exception and shows
    // the rethrow above it.
    ASSERT_EQ(log.Messages(),
              (std::vector<std::string>{"ArgumentException: bad argument", "ArgumentException: bad argument"}));
    // Entry 0 describes the whole chain from the outer exception, so its trace has the rethrow
    // line. Entry 1 describes the inner exception alone and has none.
    EXPECT_NE(log.entries[0].strippedStackTrace.find("Rethrow as InvalidOperationException: failed"),
              std::string::npos);
    EXPECT_EQ(log.entries[1].strippedStackTrace.find("Rethrow"), std::string::npos);
    // The report holds the outer exception's class, its own message and its own trace, not the
    // innermost message that the log shows.
    EXPECT_EQ(GetServiceRecord().unhandled,
              (std::vector<std::vector<std::string>>{{"InvalidOperationException", "failed", "  at Game.Run ()"}}));

    // Nothing that is an exception: only the engine hears of it.
    log.entries.clear();
    GetServiceRecord().unhandled.clear();
    // Both a null and a thrown string go through, and neither may raise or be logged. Each adds
    // one report made of three "(null)" texts, hence the count of 2 below.
    for (System::Object* thrown : {static_cast<System::Object*>(nullptr), static_cast<System::Object*>(String("x"))})
        CorvaEngine::UnhandledExceptionHandler::HandleUnhandledException(
            nullptr, System::UnhandledExceptionEventArgs::New(thrown, true));
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(GetServiceRecord().unhandled, (std::vector<std::vector<std::string>>(2, {"(null)", "(null)", "(null)"})));
}

// Registering is not idempotent: a second call adds a second subscription, and one exception is
// then reported twice. The subscriptions are not undone at the end of this test.
TEST_F(UnhandledExceptionTest, EachRegistrationSubscribesTheCatcherAgain)
{
    // Clears the record first, so the returned size is the number of reports for this one
    // exception.
    auto reports = [&]
    {
        GetServiceRecord().unhandled.clear();
        Nakri::ReportUnhandledException(System::InvalidOperationException::New("nobody caught this"));
        return GetServiceRecord().unhandled.size();
    };
    // Measured instead of assumed to be zero, because the catcher can already be subscribed when
    // the test starts. Only the growth by one for each registration is checked.
    const size_t before = reports();
    CorvaEngine::UnhandledExceptionHandler::RegisterUECatcher();
    EXPECT_EQ(reports(), before + 1);
    CorvaEngine::UnhandledExceptionHandler::RegisterUECatcher();
    EXPECT_EQ(reports(), before + 2);
}
} // namespace
} // namespace EngineApiTests
