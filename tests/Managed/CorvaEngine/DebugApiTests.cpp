/*
 * Drives the managed logging API and checks what arrives in the native log: the message text, the
 * mode bits and the instance ID of the context object. Managed calls that could raise go through
 * Nakri::RunGuarded, which returns the exception or null, so a test can assert that nothing was
 * raised or look at the class of what was. LogEntries collects the entries of a test, while the
 * line-drawing test reads the CallRecord shared by the whole program. The last tests cover the
 * console redirection set up by Init and the filter of DefaultLogger.
 */
#include "Managed/CorvaEngine/ClassLibraryInitializer.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DefaultLogger.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::Debug;
using CorvaEngine::DefaultLogger;
using CorvaEngine::LogType;
using ScriptingTests::LogEntries;

System::String* Text(const char* utf8)
{
    return System::String::New(utf8);
}

// A managed engine object bound to a new game object.
struct BoundContext
{
    // The game object is made in the initializer list because the body binds the wrapper to it.
    BoundContext() : object(NewTestObject<GameObject>())
    {
        wrapper = static_cast<CorvaEngine::Object*>(NewScriptingObject(Wrapped::StaticClass()));
        BindScriptingWrapper(wrapper, object);
    }
    // The native object alone is destroyed by hand; the wrapper was made as a managed object and
    // is not freed here.
    ~BoundContext() { DestroySingleObject(object); }

    GameObject* object;
    CorvaEngine::Object* wrapper;
};

TEST(DebugApi, EachFormLogsItsTypeAndContext)
{
    LogEntries log;
    BoundContext context;
    // Read once up front, since the table below needs it as the expected value of the two rows
    // that pass a context.
    const int32_t id = context.object->GetInstanceID();
    struct Case
    {
        const char* name;
        std::function<void()> log;
        // The expected modes share the bit 0x4000 and differ in one other: 0x400 for a plain log,
        // 0x100 for an error, 0x200 for a warning.
        int32_t mode;
        // An entry logged without a context carries the ID 0.
        int32_t instanceID;
    } cases[] = {
        {"Log", [] { Debug::Log(Text("hello")); }, 0x4400, 0},
        {"LogError", [] { Debug::LogError(Text("hello")); }, 0x4100, 0},
        {"LogWarning", [] { Debug::LogWarning(Text("hello")); }, 0x4200, 0},
        {"LogError with context", [&] { Debug::LogError(Text("hello"), context.wrapper); }, 0x4100, id},
        {"LogWarning with context", [&] { Debug::LogWarning(Text("hello"), context.wrapper); }, 0x4200, id},
    };
    for (const Case& c : cases)
    {
        // Entries pile up in the one collector, so it is emptied before each row; otherwise the
        // size check below would fail from the second row on.
        log.entries.clear();
        ASSERT_EQ(Nakri::RunGuarded(c.log), nullptr) << c.name;
        // This has to be an ASSERT: the checks after it index entries[0], which does not exist
        // when nothing was logged.
        ASSERT_EQ(log.entries.size(), 1u) << c.name;
        EXPECT_EQ(log.entries[0].message, "hello") << c.name;
        EXPECT_EQ(log.entries[0].mode, c.mode) << c.name;
        EXPECT_EQ(log.entries[0].instanceID, c.instanceID) << c.name;
    }
}

TEST(DebugApi, NullMessagesAndNullContextsDoNotRaise)
{
    LogEntries log;
    // A null message still makes an entry, with the text "Null"; a null context is accepted and
    // gives the ID 0, like no context at all.
    ASSERT_EQ(Nakri::RunGuarded([] { Debug::LogWarning(nullptr); }), nullptr);
    ASSERT_EQ(Nakri::RunGuarded([] { Debug::LogError(Text("gone"), nullptr); }), nullptr);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].message, "Null");
    EXPECT_EQ(log.entries[0].mode, 0x4200);
    EXPECT_EQ(log.entries[1].instanceID, 0);

    // The logger's one-argument format does not read a message's braces.
    log.entries.clear();
    ASSERT_EQ(Nakri::RunGuarded([] { Debug::Log(Text("{0} {1}")); }), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "{0} {1}");
}

TEST(DebugApi, LogExceptionReportsTheExceptionWithoutAContext)
{
    LogEntries log;
    ASSERT_EQ(Nakri::RunGuarded([] { Debug::LogException(System::InvalidOperationException::New("bad state")); }),
              nullptr);
    // The report's texts come from the engine's stack-trace utility, found
    // through a loaded engine assembly, which this test does not load: only
    // the entry's kind and context are seen here.
    ASSERT_EQ(log.entries.size(), 1u);
    // The mode holds the error bit 0x100, as LogError does, but 0x20000 in place of 0x4000, which
    // tells a reported exception from a logged error.
    EXPECT_EQ(log.entries[0].mode, 0x20100);
    EXPECT_EQ(log.entries[0].instanceID, 0);
}

TEST(DebugApi, DrawLineAlwaysPassesTheDepthTestOn)
{
    CallRecord& record = GetCallRecord();
    // The line counter lives in the program-wide record and other tests may have raised it, so the
    // check is on the difference.
    const int32_t before = record.lines;
    // Cleared first, so that the 1 read back after the call can only have come from this DrawLine.
    // The call itself gives no depth-test argument.
    record.depthTest = ScriptingBool::FromBits(0);
    ASSERT_EQ(Nakri::RunGuarded(
                  [] {
                      Debug::DrawLine({0, 0, 0}, {1, 2, 3}, CorvaEngine::Color::red(), 1.5f);
                  }),
              nullptr);
    EXPECT_EQ(record.lines, before + 1);
    EXPECT_EQ(record.depthTest.value, 1);
    EXPECT_EQ(record.duration, 1.5f);
}

TEST(DebugApi, AFormatThatDoesNotMatchItsArgumentsRaisesOutOfLogFormat)
{
    LogEntries log;
    CorvaEngine::DebugLogHandler* handler = CorvaEngine::DebugLogHandler::New();
    // With a single argument, index 0 is the one valid placeholder: "<{0}>" becomes "<one>", and
    // the brackets show that the text around the placeholder is kept.
    auto* args = Nakri::Array<System::Object*>::New(1);
    args->GetData()[0] = Text("one");

    ASSERT_EQ(Nakri::RunGuarded([&] { handler->LogFormat(LogType::Log, nullptr, Text("<{0}>"), args); }), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "<one>");

    // Three ways to fail: an index past the one-element array, a brace that is never closed, and
    // an index that is not a number.
    for (const char* format : {"{1}", "{0", "{x}"})
    {
        System::Exception* raised =
            Nakri::RunGuarded([&] { handler->LogFormat(LogType::Log, nullptr, Text(format), args); });
        ASSERT_NE(raised, nullptr) << format;
        EXPECT_EQ(raised->GetClass(), System::FormatException::StaticClass()) << format;
    }
    // The count is still the 1 from the successful call, so a failing format raises before
    // anything is written to the log.
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST(DebugApi, ConsoleOutputReachesTheEngineConsoleAfterInit)
{
    LogCapture console;
    ASSERT_EQ(Nakri::RunGuarded([] { CorvaEngine::ClassLibraryInitializer::Init(); }), nullptr);
    // Init has to run before this, as it connects the managed console to the engine's. Both the
    // string and the single-character form of Write are used, and the two pieces must arrive
    // joined, with no line break added.
    ASSERT_EQ(Nakri::RunGuarded(
                  []
                  {
                      System::Console::get_Out()->Write(Text("from the console"));
                      System::Console::get_Out()->Write(u'!');
                  }),
              nullptr);
    EXPECT_EQ(console.Text(), "from the console!");
}

TEST(DefaultLogger, FilterAndEnabledFlagDecideWhatPasses)
{
    // A new logger starts enabled with the filter at Log, the setting that lets all five types
    // through.
    DefaultLogger* logger = DefaultLogger::New(CorvaEngine::DebugLogHandler::New());
    EXPECT_TRUE(logger->enabled);
    EXPECT_EQ(logger->filterType, LogType::Log);

    // The order here fixes the meaning of the columns in the table below: allowed[i] is the answer
    // for all[i].
    const LogType all[] = {LogType::Error, LogType::Assert, LogType::Warning, LogType::Log, LogType::Exception};
    const struct
    {
        LogType filter;
        bool enabled;
        // Read by row: the Warning filter drops just Log, and the Error filter drops Assert as
        // well as Warning and Log. Exception passes under each filter while the logger is enabled,
        // and the last row shows that the enabled flag overrides even that.
        bool allowed[5];
    } cases[] = {
        {LogType::Log, true, {true, true, true, true, true}},
        {LogType::Warning, true, {true, true, true, false, true}},
        {LogType::Error, true, {true, false, false, false, true}},
        {LogType::Exception, true, {false, false, false, false, true}},
        {LogType::Log, false, {false, false, false, false, false}},
    };
    for (const auto& c : cases)
    {
        logger->filterType = c.filter;
        logger->enabled = c.enabled;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(logger->Allows(all[i]), c.allowed[i])
                << "filter " << int(c.filter) << " enabled " << c.enabled << " type " << i;
    }

    // A disabled logger writes nothing, exceptions included.
    LogEntries log;
    // This relies on the loop's last row, which left the logger disabled with the filter at Log. A
    // row added after it with enabled set to true would make these two calls write entries.
    ASSERT_EQ(Nakri::RunGuarded(
                  [&]
                  {
                      logger->Log(LogType::Error, Text("quiet"));
                      logger->LogException(System::InvalidOperationException::New("quiet"), nullptr);
                  }),
              nullptr);
    EXPECT_TRUE(log.entries.empty());
}
} // namespace
} // namespace EngineApiTests
