/*
 * Calls the core module's script-facing log and exception functions straight from C++ and checks
 * what they leave behind. Two outputs are watched: `log` holds engine log entries with their mode,
 * message and instance ID, while a LogCapture holds the raw console lines. Entries pile up across
 * calls, so tests that log repeatedly clear them before each call they measure. Which thread the
 * caller is on matters as well: it decides whether a context object is named and whether an
 * unhandled exception is acted on.
 */
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/Bindings/CoreModuleBindings.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <thread>

namespace ScriptingTests
{
namespace
{
CorvaEngine::Object* WrapperOf(Object* object)
{
    return static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(object));
}

class CoreModuleBindingTest : public testing::Test
{
protected:
    // Loading the assemblies logs the engine classes' missing methods.
    void SetUp() override { log.entries.clear(); }

    // Declared before `loaded`, so it is already there when that member loads the assemblies;
    // SetUp then drops what the loading logged.
    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

TEST_F(CoreModuleBindingTest, ScriptLogTypesReachTheLogWithTheirModes)
{
    const struct
    {
        int32_t type;
        int32_t mode;
    } cases[] = {
        {0, 0x4100},
        {1, 0x204000},
        {2, 0x4200},
        {3, 0x4400},
        {4, 0x24000},
        // Anything else reports as an assert.
        {5, 0x204000},
        {7, 0x204000},
        {-1, 0x204000},
    };
    for (const auto& c : cases)
    {
        log.entries.clear();
        // The cast lets raw integers through, including values such as 7 and -1 that have no log
        // type of their own.
        DebugLogHandler_Internal_Log(CorvaEngine::LogType(c.type), System::String::New("typed"), nullptr);
        ASSERT_EQ(log.entries.size(), 1u) << c.type;
        EXPECT_EQ(log.entries[0].mode, c.mode) << c.type;
        EXPECT_EQ(log.entries[0].message, "typed");
    }
    // A null message is not dropped and does not raise; it still makes one entry.
    log.entries.clear();
    DebugLogHandler_Internal_Log(CorvaEngine::LogType::Log, nullptr, nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "");
}

TEST_F(CoreModuleBindingTest, ContextIsNamedOnlyWhenAliveAndOnTheMainThread)
{
    GameObject* live = NewTestObject<GameObject>();
    GameObject* gone = NewTestObject<GameObject>();
    // Both wrappers have to be made while their objects are alive. After the destroy below,
    // `goneWrapper` is still a non-null managed object but has no native object behind it, so it
    // must report 0 just as a null context does.
    CorvaEngine::Object* liveWrapper = WrapperOf(live);
    CorvaEngine::Object* goneWrapper = WrapperOf(gone);
    DestroySingleObject(gone);

    const struct
    {
        CorvaEngine::Object* context;
        int32_t instanceID;
    } cases[] = {{liveWrapper, live->GetInstanceID()}, {goneWrapper, 0}, {nullptr, 0}};
    for (const auto& c : cases)
    {
        log.entries.clear();
        DebugLogHandler_Internal_Log(CorvaEngine::LogType::Warning, System::String::New("w"), c.context);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].instanceID, c.instanceID);
    }

    log.entries.clear();
    std::thread worker(
        [&]
        {
            // The thread has to be attached to the runtime before it creates a managed string or
            // calls into the bindings.
            AttachCurrentThreadToScripting(Nakri::GetRootDomain());
            DebugLogHandler_Internal_Log(CorvaEngine::LogType::Error, System::String::New("worker"), liveWrapper);
        });
    // Joining first means the entries are read only after the worker has finished writing them.
    worker.join();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "worker");
    // The object behind `liveWrapper` is still alive here, so the 0 is due to the calling thread
    // alone. The message itself is logged as usual.
    EXPECT_EQ(log.entries[0].instanceID, 0);
    DestroySingleObject(live);
}

TEST_F(CoreModuleBindingTest, ExceptionsAreReportedWithTheirContextAndANullOneRaises)
{
    GameObject* context = NewTestObject<GameObject>();
    DebugLogHandler_Internal_LogException(System::InvalidOperationException::New("broken state"), WrapperOf(context));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].message.find("broken state"), std::string::npos) << log.entries[0].message;
    EXPECT_EQ(log.entries[0].mode, 0x20100);
    EXPECT_EQ(log.entries[0].instanceID, context->GetInstanceID());

    // A null exception raises a NullReferenceException to the caller and logs nothing: the count
    // below is still 1, from the first call.
    System::Exception* raised = Nakri::RunGuarded([] { DebugLogHandler_Internal_LogException(nullptr, nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), System::NullReferenceException::StaticClass());
    EXPECT_EQ(System::String::ToUtf8(raised->GetMessage()), "(null)");
    EXPECT_EQ(log.entries.size(), 1u);
    DestroySingleObject(context);
}

TEST_F(CoreModuleBindingTest, LogWriterPrintsTheTextExactlyAndDebugLinesDrawNothing)
{
    LogCapture console;
    CorvaLogWriter_WriteStringToCorvaLog(System::String::New("abc"));
    CorvaLogWriter_WriteStringToCorvaLog(System::String::New("100% %s\n"));
    CorvaLogWriter_WriteStringToCorvaLog(nullptr);
    // Three calls make two lines, since a null string writes nothing. The percent signs must come
    // out unchanged, which would fail if the text were used as a format string, and no newline is
    // added to "abc".
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0].text, "abc");
    EXPECT_EQ(console.lines[1].text, "100% %s\n");

    CorvaEngine::Vector3 start{0, 0, 0}, end{1, 1, 1};
    CorvaEngine::Color color{1, 0, 0, 1};
    // Neither the console nor the log may gain anything from this call.
    Debug_INTERNAL_CALL_DrawLine(&start, &end, &color, 2.0f, ScriptingBool(true));
    EXPECT_EQ(console.lines.size(), 2u);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(CoreModuleBindingTest, UnhandledExceptionHandlerIgnoresOtherThreads)
{
    std::thread worker(
        []
        {
            AttachCurrentThreadToScripting(Nakri::GetRootDomain());
            UnhandledExceptionHandler_NativeUnhandledExceptionHandler(
                System::String::New("System.Exception"), System::String::New("off main"), System::String::New(""));
        });
    worker.join();
    // The call returned and left no record. On the main thread the same handler ends the process,
    // as the death test below shows.
    EXPECT_FALSE(GetUnhandledExceptionRecord().occurred);
}

TEST(CoreModuleBindingDeathTest, UnhandledExceptionOnTheMainThreadIsRecordedThenEndsTheProgram)
{
    // The statement runs in a child process and only its standard error is matched, so the console
    // hook is set inside the statement. The expected text is a regular expression, hence the
    // escaped parentheses in the stack line.
    EXPECT_DEATH(
        {
            SetPrintfConsoleHook(&ToStandardError);
            UnhandledExceptionHandler_NativeUnhandledExceptionHandler(
                System::String::New("System.InvalidOperationException"), System::String::New("boom"),
                System::String::New("at Game.Update ()"));
        },
        "An unhandled managed exception ends the program: System.InvalidOperationException: boom\nat Game.Update "
        "\\(\\)");
}
} // namespace
} // namespace ScriptingTests
