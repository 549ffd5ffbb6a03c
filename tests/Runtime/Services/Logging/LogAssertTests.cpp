/*
 * Checks how a log report is classified by its mode bits, turned into console text and handed to
 * handlers, the script trace provider and the console hook. The tests send reports in and read the
 * result back through LogCapture, which replaces the console hook while it lives, or through
 * static fields filled by callbacks. Trace settings, provider, handlers and hook are process-wide,
 * so whatever a test changes must be undone before the next one runs: the fixture does it for the
 * settings and the provider, the tests themselves for handlers and hooks.
 */
#include "Runtime/Services/Logging/LogAssert.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Restores the process-wide settings that the tests change.
class LogAssertTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            m_Saved[i] = GetStackTraceLogType(i);
    }
    void TearDown() override
    {
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            SetStackTraceLogType(i, m_Saved[i]);
        // The provider is cleared, not put back to an earlier value, as SetUp saves only the
        // settings.
        SetScriptStackTraceProvider(nullptr);
    }

    StackTraceLogType m_Saved[kStackTraceLogTypeCount];
};

// Type and console level are derived separately: 0x4 gives Log at level 3, and with 0x800 added
// the type becomes Error while the level stays 3. Mode 0 gives Log, yet at level 0 like the
// errors. It needs no fixture because it changes no setting.
TEST(LogAssertModes, LogTypeAndConsoleLevel)
{
    struct Case
    {
        int32_t mode;
        LogType type;
        int level;
    } cases[] = {
        {0x1, kLogTypeError, 0},     {0x11, kLogTypeError, 0},        {0x8011, kLogTypeError, 0},
        {0x40001, kLogTypeError, 0}, {0x2, kLogTypeAssert, 1},        {0x4, kLogTypeLog, 3},
        {0x804, kLogTypeError, 3},   {0x200, kLogTypeWarning, 2},     {0x20000, kLogTypeException, 0},
        {0x4100, kLogTypeError, 0},  {0x204000, kLogTypeAssert, 1},   {0x4200, kLogTypeWarning, 2},
        {0x4400, kLogTypeLog, 3},    {0x24000, kLogTypeException, 0}, {0x0, kLogTypeLog, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, LogTypeFromMode(c.mode)) << std::hex << c.mode;
        EXPECT_EQ(c.level, ConsoleLevelFromMode(c.mode)) << std::hex << c.mode;
    }
}

// Relies on the settings the process starts with, so it fails if another test leaves one changed.
// A nonzero error number adds "Error: 7 " before the file name, and mode 0x4 prints the message
// alone.
TEST_F(LogAssertTest, ConsoleTextsUnderTheInitialSettings)
{
    struct Case
    {
        int32_t mode;
        int32_t errorNum;
        const char* expected;
        int level;
    } cases[] = {
        {0x1, 0, "Boom\n \n(Filename:  Line: 0)\n\n", 0},
        {0x4, 0, "Boom\n", 3},
        {0x1, 7, "Boom\n \n(Error: 7 Filename:  Line: 0)\n\n", 0},
        {0x804, 0, "Boom\n \n(Filename:  Line: 0)\n\n", 3},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        ReportLogEntry("Boom", c.errorNum, "", 0, c.mode, 0, 0, 0);
        // Stops the test here when nothing was captured, since lines[0] below would then be read
        // out of range.
        ASSERT_EQ(1u, capture.lines.size());
        EXPECT_EQ(c.expected, capture.lines[0].text) << std::hex << c.mode;
        EXPECT_EQ(c.level, capture.lines[0].level);
    }
}

TEST_F(LogAssertTest, FileAndLineFormFollowsTheSettingOrTheModeBits)
{
    // With every type set to None, mode 0x200 still prints file and line while mode 0x1 prints
    // only its message.
    SetStackTraceLogTypeForAll(kStackTraceLogNone);
    {
        LogCapture capture;
        ReportLogEntry("Careful", 0, "Source.cpp", 12, 0x200, 0, 0, 0);
        ReportLogEntry("Plain error", 0, "Source.cpp", 12, 0x1, 0, 0, 0);
        EXPECT_EQ("Careful\n \n(Filename: Source.cpp Line: 12)\n\nPlain error\n", capture.Text());
        EXPECT_EQ(2, capture.lines[0].level);
    }

    // Full fills the trace position, between the message line and the " \n" before the file name,
    // with a fixed notice. In the other texts that position is empty, which leaves a line with a
    // single space.
    SetStackTraceLogType(kLogTypeError, kStackTraceLogFull);
    {
        LogCapture capture;
        ReportLogEntry("Boom", 0, "", 0, 0x1, 0, 0, 0);
        EXPECT_EQ("Boom\nStacktrace is not supported on this platform. \n(Filename:  Line: 0)\n\n", capture.Text());
    }
}

TEST_F(LogAssertTest, TheFullSettingGivesHandlersTheSameTraceText)
{
    // Static so that the lambda can write them without a capture; only a lambda without captures
    // converts to a plain function pointer. As strings they keep their own copy of the text after
    // the report has ended.
    static std::string s_Trace, s_Stripped;
    auto handler = [](const LogEntry& entry, LogType, bool)
    {
        s_Trace = entry.stackTrace;
        s_Stripped = entry.strippedStackTrace;
    };
    SetStackTraceLogType(kLogTypeError, kStackTraceLogFull);
    EngineCallbacks::Get().log.Register(handler);
    {
        LogCapture capture;
        LogReport(kLogModeError, "Boom");
    }
    // Taken off before the checks, so that no later report in the process reaches this handler.
    EngineCallbacks::Get().log.Unregister(handler);
    EXPECT_EQ("Stacktrace is not supported on this platform.", s_Trace);
    EXPECT_EQ(s_Trace, s_Stripped);
}

// Stands in for the script side. The file arrives holding the native name and is overwritten
// together with the line, so the printed location shows whether the provider's answer was used.
struct ProviderCalls
{
    static inline int count = 0;
    static void Provide(const core::string& message, core::string& stripped, core::string& trace, int32_t,
                        core::string& file, int32_t* line, int32_t, int32_t)
    {
        ++count;
        EXPECT_STREQ("Boom", message.c_str());
        EXPECT_STREQ("Native.cpp", file.c_str());
        trace.assign("Script.Method ()");
        stripped.assign("Script.Method");
        file.assign("Script.cs");
        *line = 42;
    }
};

TEST_F(LogAssertTest, TheScriptProviderSuppliesTraceFileAndLineUnlessTheModeForbidsIt)
{
    SetScriptStackTraceProvider(&ProviderCalls::Provide);
    // The count is static and would carry over if the test ran again in the same process.
    ProviderCalls::count = 0;
    {
        LogCapture capture;
        ReportLogEntry("Boom", 0, "Native.cpp", 3, 0x1, 0, 0, 0);
        EXPECT_EQ(1, ProviderCalls::count);
        EXPECT_EQ("Boom\nScript.Method () \n(Filename: Script.cs Line: 42)\n\n", capture.Text());
    }
    {
        LogCapture capture;
        // The added bit 0x40000 keeps the provider from being asked: the count stays at 1 and the
        // native file and line are printed.
        ReportLogEntry("Boom", 0, "Native.cpp", 3, 0x40001, 0, 0, 0);
        EXPECT_EQ(1, ProviderCalls::count);
        EXPECT_EQ("Boom\n \n(Filename: Native.cpp Line: 3)\n\n", capture.Text());
    }
    // Log type Log starts at None: the provider is not asked.
    {
        LogCapture capture;
        ReportLogEntry("Boom", 0, "Native.cpp", 3, 0x4, 0, 0, 0);
        EXPECT_EQ(1, ProviderCalls::count);
    }
}

// Callbacks that report again from inside a report. If the inner report were not dropped, each
// would call itself without end.
struct Reentry
{
    static inline int handlerCalls = 0;
    static inline LogType lastType = kLogTypeLog;
    static inline bool lastOnMainThread = false;
    static void Handler(const LogEntry& entry, LogType type, bool onMainThread)
    {
        ++handlerCalls;
        lastType = type;
        lastOnMainThread = onMainThread;
        // 99 is the sixth argument of the outer report, so this also shows that the handler sees
        // that report and not the inner one.
        EXPECT_EQ(99, entry.instanceID);
        LogReport(kLogModeError, "inner");
    }
    static bool ReportingHook(int, const char*, va_list)
    {
        LogReport(kLogModeError, "from the hook");
        return false;
    }
};

TEST_F(LogAssertTest, ReportsFromInsideAHandlerOnTheSameThreadAreDropped)
{
    Reentry::handlerCalls = 0;
    EngineCallbacks::Get().log.Register(&Reentry::Handler);
    {
        LogCapture capture;
        ReportLogEntry("outer", 0, "", 0, 0x200, 99, 0, 0);
        EXPECT_EQ("outer\n \n(Filename:  Line: 0)\n\n", capture.Text());
    }
    EngineCallbacks::Get().log.Unregister(&Reentry::Handler);
    EXPECT_EQ(1, Reentry::handlerCalls);
    EXPECT_EQ(kLogTypeWarning, Reentry::lastType);
    EXPECT_TRUE(Reentry::lastOnMainThread);

    // A report from the console hook ends the same way; later reports print again.
    SetPrintfConsoleHook(&Reentry::ReportingHook);
    // The hook reports in turn while this text is being printed. Getting past this line shows that
    // the recursion ends, and the next report shows that the state which drops inner reports is
    // cleared afterwards.
    LogReport(kLogModeLog, "through a reporting hook");
    SetPrintfConsoleHook(nullptr);
    LogCapture capture;
    LogReport(kLogModeLog, "after");
    EXPECT_EQ("after\n", capture.Text());
}

TEST_F(LogAssertTest, AConsoleHookDecidesWhetherStandardOutputSeesTheText)
{
    // Standard output is swapped for a memory stream (no descriptor changes).
    char* buffer = nullptr;
    size_t size = 0;
    FILE* saved = stdout;
    // The stream sets buffer and size only when it is flushed or closed, so both are read after
    // the fclose below. The buffer then belongs to the test, which frees it.
    stdout = open_memstream(&buffer, &size);
    {
        // The hook answers false here, so the text must not reach the stream; the second capture
        // answers true and lets it through.
        LogCapture suppress(false);
        PrintfConsole("hidden %d\n", 1);
    }
    {
        LogCapture passOn(true);
        PrintfConsole("shown %d\n", 2);
        EXPECT_EQ(kConsoleLevelPlain, passOn.lines.at(0).level);
    }
    PrintfConsole("no hook\n");
    std::fclose(stdout);
    // Must follow the close at once, since any print to the closed stream would be undefined
    // behaviour.
    stdout = saved;
    EXPECT_EQ("shown 2\nno hook\n", std::string(buffer, size));
    std::free(buffer);
}

TEST_F(LogAssertTest, PrintConsoleLineByLine)
{
    {
        LogCapture capture;
        // Carriage returns are removed and empty lines skipped, so only a and b are left, each
        // with its own newline.
        PrintConsoleLineByLine("\r\na\r\n\r\nb");
        ASSERT_EQ(2u, capture.lines.size());
        EXPECT_EQ("a\n", capture.lines[0].text);
        EXPECT_EQ("b\n", capture.lines[1].text);
    }
    {
        std::string longLine(3000, 'x');
        LogCapture capture;
        PrintConsoleLineByLine((longLine + "\nend").c_str());
        ASSERT_EQ(4u, capture.lines.size());
        // Without a given limit a line is cut after 1023 characters: 3000 = 1023 + 1023 + 954, and
        // "end" makes the fourth piece. The check adds 1 for the newline put after each piece.
        size_t expected[] = {1023, 1023, 954, 3};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(expected[i] + 1, capture.lines[i].text.size());
    }
    {
        LogCapture capture;
        // With a limit of 3 the seven letters give abc, def and g; the line break starts a new
        // piece, so g is not joined with hi.
        PrintConsoleLineByLine("abcdefg\nhi", 3);
        std::vector<std::string> expected = {"abc\n", "def\n", "g\n", "hi\n"};
        ASSERT_EQ(expected.size(), capture.lines.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(expected[i], capture.lines[i].text);
    }
}

TEST_F(LogAssertTest, SetStackTraceLogTypeIgnoresAnIndexOutsideTheTable)
{
    SetStackTraceLogTypeForAll(kStackTraceLogNone);
    LogCapture capture;
    // 6 is the first index past the table and -1 the last one before it. Each call must leave all
    // entries alone and print one complaint.
    SetStackTraceLogType(6, kStackTraceLogFull);
    SetStackTraceLogType(-1, kStackTraceLogFull);
    for (int i = 0; i < kStackTraceLogTypeCount; ++i)
        EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType(i));
    ASSERT_EQ(2u, capture.lines.size());
    EXPECT_NE(std::string::npos, capture.lines[0].text.find("index 6 is outside 0 to 5"));
}

TEST_F(LogAssertTest, ReportReturnMacroReportsAndReturns)
{
    // The macro contains a return with a value, which the void body of a test could not hold,
    // hence the lambda with an int result.
    auto fails = [](int value) -> int
    {
        if (value < 0)
            CORVA_REPORT_RETURN(-1, kLogModeError | kLogModeNoStackTrace, "negative value %d", value);
        return value;
    };
    LogCapture capture;
    EXPECT_EQ(-1, fails(-5));
    // Takes the path without a report, so the captured text below must hold the first message
    // only.
    EXPECT_EQ(3, fails(3));
    EXPECT_EQ("negative value -5\n \n(Filename:  Line: 0)\n\n", capture.Text());
}

} // namespace
