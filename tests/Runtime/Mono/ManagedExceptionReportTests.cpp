#include "Runtime/Mono/ManagedExceptionReport.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <thread>

namespace ScriptingTests
{
namespace
{
class ManagedExceptionReportTest : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // The project folder is sent once per process: what it saw stays.
    static void Reset()
    {
        StackTraceControl fresh;
        fresh.projectFolderCalls = GetStackTraceControl().projectFolderCalls;
        fresh.projectFolder = GetStackTraceControl().projectFolder;
        GetStackTraceControl() = fresh;
    }

    static System::Exception* NewException(const char* message)
    {
        return System::Exception::New(System::ArgumentException::StaticClass(), message);
    }

    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

TEST_F(ManagedExceptionReportTest, EntryCarriesTheReportsFields)
{
    log.entries.clear();
    LogManagedException(NewException("boom"), 77);
    ASSERT_EQ(log.entries.size(), 1u);
    const LogEntries::Entry& entry = log.entries[0];
    EXPECT_EQ(entry.message, "ArgumentException: boom");
    EXPECT_EQ(entry.strippedStackTrace, "Tests.Calls:Raise ()");
    EXPECT_EQ(entry.stackTrace, "post:Tests.Calls:Raise ()");
    EXPECT_EQ(entry.errorNum, 0);
    EXPECT_EQ(entry.file, "currently not available on nakri");
    EXPECT_EQ(entry.line, -1);
    EXPECT_EQ(entry.mode, 0x20100);
    EXPECT_EQ(entry.instanceID, 77);
    EXPECT_EQ(entry.identifier, 0);
    EXPECT_EQ(entry.extra, 0);
    // The entry's own stack traces are kept: the hook is not asked.
    EXPECT_EQ(GetStackTraceControl().extractStackTraceCalls, 0);
}

TEST_F(ManagedExceptionReportTest, PrefixGoesDirectlyBeforeTheMessage)
{
    log.entries.clear();
    LogManagedException(NewException("moved"), 0, "CorvaWebRequest redirect failed: ");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "CorvaWebRequest redirect failed: ArgumentException: moved");
}

TEST_F(ManagedExceptionReportTest, FailedExtractionIsLoggedAndLeavesEmptyTexts)
{
    GetStackTraceControl().raiseInExtractString = true;
    ManagedExceptionReport report;
    log.entries.clear();
    ExtractExceptionReport(NewException("lost"), report);
    EXPECT_EQ(report.message, "");
    EXPECT_EQ(report.stackTrace, "");
    EXPECT_EQ(report.strippedStackTrace, "");
    EXPECT_EQ(report.line, -1);
    // The extraction's own exception is reported first, without asking again.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].mode, kManagedExceptionLogMode);
    EXPECT_EQ(log.entries[0].message, "");
    EXPECT_EQ(log.entries[1].message, "Couldn't extract exception string from exception (another exception of class "
                                      "'ArgumentException' was thrown while processing the stack trace)");
    EXPECT_EQ(log.entries[1].mode, kLogModeError);
}

TEST_F(ManagedExceptionReportTest, ProjectFolderIsSentOncePerProcess)
{
    core::string output;
    PostprocessScriptStackTrace(core::string("a"), output);
    PostprocessScriptStackTrace(core::string("b"), output);
    EXPECT_EQ(GetStackTraceControl().projectFolderCalls, 1);
    EXPECT_EQ(GetStackTraceControl().projectFolder, "NAKRITOBEIMPLEMENTED");
    EXPECT_EQ(output, "post:b");
}

TEST_F(ManagedExceptionReportTest, FailedPostprocessingKeepsTheOutputAndSaysSo)
{
    GetStackTraceControl().raiseInPostprocess = true;
    core::string output("kept");
    log.entries.clear();
    PostprocessScriptStackTrace(core::string("x"), output);
    EXPECT_EQ(output, "kept");
    EXPECT_NE(log.Console().find("Failed to postprocess stacktrace\n"), std::string::npos);
    EXPECT_TRUE(log.entries.empty());
}

struct HookCase
{
    const char* name;
    int32_t mode;
    const char* current;
    const char* expectedStripped;
    const char* expectedStack;
    int extractCalls;
};

TEST_F(ManagedExceptionReportTest, HookGivesTheManagedStackOfTheLoggingThread)
{
    const HookCase cases[] = {
        {"native error", kLogModeError, "A:B ()", "A:B ()\n[File.cpp line 12]", "post:A:B ()\n[File.cpp line 12]", 1},
        {"script log", kLogModeFromScript | kLogModeLog, "A:B ()", "A:B ()", "post:A:B ()", 1},
        {"empty trace", kLogModeError, "", "", "unchanged", 1},
        {"no stack trace", kLogModeError | kLogModeNoStackTrace, "A:B ()", "unchanged", "unchanged", 0},
    };
    for (const HookCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetStackTraceControl().extractStackTraceCalls = 0;
        GetStackTraceControl().currentStackTrace = c.current;
        core::string stripped("unchanged");
        core::string stack("unchanged");
        core::string file("File.cpp");
        int32_t line = 12;
        ExtractScriptStackTraceForLog(core::string("message"), stripped, stack, 0, file, &line, c.mode, 0);
        EXPECT_EQ(stripped, c.expectedStripped);
        EXPECT_EQ(stack, c.expectedStack);
        EXPECT_EQ(GetStackTraceControl().extractStackTraceCalls, c.extractCalls);
    }
}

TEST_F(ManagedExceptionReportTest, HookSkipsThreadsTheRuntimeDoesNotKnow)
{
    GetStackTraceControl().currentStackTrace = "A:B ()";
    core::string stripped;
    core::string stack;
    std::thread unattached(
        [&]
        {
            core::string file;
            int32_t line = 0;
            ExtractScriptStackTraceForLog(core::string("m"), stripped, stack, 0, file, &line, kLogModeError, 0);
        });
    unattached.join();
    EXPECT_EQ(stripped, "");
    EXPECT_EQ(GetStackTraceControl().extractStackTraceCalls, 0);
}

TEST_F(ManagedExceptionReportTest, HookFailureSaysSoOnTheConsole)
{
    GetStackTraceControl().raiseInExtractStackTrace = true;
    core::string stripped("unchanged");
    core::string stack;
    core::string file;
    int32_t line = 0;
    ExtractScriptStackTraceForLog(core::string("m"), stripped, stack, 0, file, &line, kLogModeError, 0);
    EXPECT_EQ(stripped, "unchanged");
    EXPECT_NE(log.Console().find("Failed to extract nakri stacktrace from Log message\n"), std::string::npos);
}

TEST_F(ManagedExceptionReportTest, AfterLoadInstallsTheHookAndDestructionRemovesIt)
{
    GetStackTraceControl().currentStackTrace = "A:B ()";
    log.entries.clear();
    LogReport(kLogModeError, "native");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].stackTrace, "post:A:B ()\n[ line 0]");

    DestroySingleObject(loaded.manager);
    loaded.manager = NewTestObject<MonoManager>();
    log.entries.clear();
    LogReport(kLogModeError, "native");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].stackTrace, "");
}
} // namespace
} // namespace ScriptingTests
