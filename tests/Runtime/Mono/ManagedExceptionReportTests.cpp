/*
 * Checks how managed exceptions and script stack traces are turned into log entries and texts. The
 * tests obtain an exception by raising or creating one, or put a managed method on the current
 * thread's stack, then call the reporting functions and compare the captured log or the output
 * strings. Failures are provoked by temporarily pointing an entry of the core method cache at a
 * method that raises. Lookups and invocations rely on the script manager the fixture loads, and
 * captured entries are cleared just before a call whose entries are counted.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <thread>

namespace ScriptingTests
{
namespace
{
const Nakri::MethodInfo* TestMethod(const char* className, const char* methodName)
{
    return FindScriptingMethodByName(kTestImageName, "Tests", className, methodName);
}

// Points one entry of the core cache at another method for the scope.
class SwappedCoreMethod
{
public:
    // The old pointer is read in the initializer list, before the body overwrites the entry. The
    // cache is used without a null check, so the script manager must already be loaded.
    SwappedCoreMethod(CoreScriptingMethod which, const Nakri::MethodInfo* method)
        : m_Which(which), m_Kept(CoreScriptingClassCache::Get()->methods[which].method)
    {
        CoreScriptingClassCache::Get()->methods[which].method = method;
    }
    // The cache must still exist here. The tests keep the swap as a local, which ends before the
    // fixture's members are destroyed.
    ~SwappedCoreMethod() { CoreScriptingClassCache::Get()->methods[m_Which].method = m_Kept; }
    // A copy would write the kept pointer back a second time, possibly over a later swap.
    SwappedCoreMethod(const SwappedCoreMethod&) = delete;
    SwappedCoreMethod& operator=(const SwappedCoreMethod&) = delete;

private:
    CoreScriptingMethod m_Which;
    const Nakri::MethodInfo* m_Kept;
};

// Changes static state on the managed side, which stays in force after the test, so a caller has
// to put the former folder back.
void SetProjectFolder(const char* folder)
{
    ScriptingInvocation invocation(kCorvaEngineImageName, "CorvaEngine", "StackTraceUtility", "SetProjectFolder");
    invocation.Arguments().AddScriptingString(System::String::New(folder));
    invocation.Invoke(nullptr);
}

class ManagedExceptionReportTest : public testing::Test
{
protected:
    // An exception raised by a managed method, with its stack trace.
    static System::Exception* RaisedException()
    {
        ScriptingInvocation invocation(TestMethod("Calls", "Raise"));
        // With logging off the exception comes back through the out pointer, and reporting it is
        // left to the test.
        invocation.SetLogExceptions(false);
        System::Exception* raised = nullptr;
        invocation.Invoke(&raised);
        return raised;
    }

    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

TEST_F(ManagedExceptionReportTest, EntryCarriesTheReportsFields)
{
    System::Exception* exception = RaisedException();
    ASSERT_NE(exception, nullptr);
    // Drops whatever loading and raising may have logged, so that the count below covers the
    // report alone.
    log.entries.clear();
    LogManagedException(exception, 77);
    ASSERT_EQ(log.entries.size(), 1u);
    const LogEntries::Entry& entry = log.entries[0];
    EXPECT_EQ(entry.message, "ArgumentException: raised");
    // The exception's own trace, then the (here empty) stack of the logging thread.
    EXPECT_EQ(entry.strippedStackTrace, "  at Tests.Calls.Raise ()\n");
    // The same frame in two forms: the stripped text keeps the leading "  at ", while this one has
    // lost it.
    EXPECT_EQ(entry.stackTrace, "Tests.Calls.Raise ()\n");
    EXPECT_EQ(entry.errorNum, 0);
    EXPECT_EQ(entry.file, "currently not available on nakri");
    EXPECT_EQ(entry.line, -1);
    EXPECT_EQ(entry.mode, 0x20100);
    // The second argument of the call comes through as the entry's instance ID.
    EXPECT_EQ(entry.instanceID, 77);
    EXPECT_EQ(entry.identifier, 0);
    EXPECT_EQ(entry.extra, 0);
}

TEST_F(ManagedExceptionReportTest, PrefixGoesDirectlyBeforeTheMessage)
{
    log.entries.clear();
    // The exception is created without being thrown. The prefix brings its own ": ", since nothing
    // is inserted between it and the class name.
    LogManagedException(System::Exception::New(System::ArgumentException::StaticClass(), "moved"), 0,
                        "CorvaWebRequest redirect failed: ");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "CorvaWebRequest redirect failed: ArgumentException: moved");
}

TEST_F(ManagedExceptionReportTest, FailedExtractionIsLoggedAndLeavesEmptyTexts)
{
    // Extraction fails in two ways: a replaced utility method that raises, or the real one given a
    // null exception.
    struct Case
    {
        const char* name;
        bool raisingUtility;
        bool nullException;
    };
    const Case cases[] = {{"the utility raises", true, false}, {"no exception to describe", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Nakri::MethodInfo* raising = TestMethod("RaisingStackTraceUtility", "ExtractStringFromExceptionInternal");
        // In the null case the entry is swapped for itself, which changes nothing and lets both
        // cases share one path.
        SwappedCoreMethod swap(
            kCoreStackTraceUtilityExtractStringFromException,
            c.raisingUtility ? raising
                             : GetCoreScriptingClasses().Method(kCoreStackTraceUtilityExtractStringFromException));
        ManagedExceptionReport report;
        log.entries.clear();
        ExtractExceptionReport(
            c.nullException ? nullptr : System::Exception::New(System::ArgumentException::StaticClass(), "lost"),
            report);
        EXPECT_EQ(report.message, "");
        EXPECT_EQ(report.stackTrace, "");
        EXPECT_EQ(report.strippedStackTrace, "");
        EXPECT_EQ(report.line, -1);
        // The extraction's own exception is reported first, without asking again.
        ASSERT_EQ(log.entries.size(), 2u);
        EXPECT_EQ(log.entries[0].mode, kManagedExceptionLogMode);
        // This entry stands for the exception thrown during extraction. Its texts are empty
        // because getting them would mean calling the utility again.
        EXPECT_EQ(log.entries[0].message, "");
        // The class named is that of the second exception, not of the one being described. It is
        // ArgumentException even when null was passed.
        EXPECT_EQ(log.entries[1].message, "Couldn't extract exception string from exception (another exception of "
                                          "class 'ArgumentException' was thrown while processing the stack trace)");
        EXPECT_EQ(log.entries[1].mode, kLogModeError);
    }
}

TEST_F(ManagedExceptionReportTest, ProjectFolderIsSentOncePerProcess)
{
    core::string output;
    PostprocessScriptStackTrace(core::string("at NAKRITOBEIMPLEMENTED/Game.cs"), output);
    // The leading "at " and the project folder are removed, and a line break is added.
    EXPECT_EQ(output, "/Game.cs\n");

    // A folder set since is not replaced again.
    SetProjectFolder("/Project");
    // Only "/Project" is cut this time. Had the placeholder folder been sent again, the second
    // path would have been shortened instead of the first.
    PostprocessScriptStackTrace(core::string("/Project/A.cs NAKRITOBEIMPLEMENTED/B.cs"), output);
    // Restored by hand because the folder is not sent a second time, and later tests in the same
    // process would otherwise run with "/Project".
    SetProjectFolder("NAKRITOBEIMPLEMENTED");
    EXPECT_EQ(output, "/A.cs NAKRITOBEIMPLEMENTED/B.cs\n");
}

TEST_F(ManagedExceptionReportTest, FailedPostprocessingKeepsTheOutputAndSaysSo)
{
    SwappedCoreMethod swap(kCoreStackTraceUtilityPostprocessStacktrace,
                           TestMethod("RaisingStackTraceUtility", "PostprocessStacktrace"));
    // A non-empty start value tells an untouched output from a cleared one.
    core::string output("kept");
    log.entries.clear();
    PostprocessScriptStackTrace(core::string("x"), output);
    EXPECT_EQ(output, "kept");
    // The failure shows up in the console text only, and no log entry is made for it.
    EXPECT_NE(log.Console().find("Failed to postprocess stacktrace\n"), std::string::npos);
    EXPECT_TRUE(log.entries.empty());
}

// One call of the hook and the two texts it should leave. "unchanged" is the start value, so
// expecting it means the hook did not write that string.
struct HookCase
{
    const char* name;
    int32_t mode;
    bool inManagedCode;
    const char* expectedStripped;
    const char* expectedStack;
};

TEST_F(ManagedExceptionReportTest, HookGivesTheManagedStackOfTheLoggingThread)
{
    // The native origin line is dropped again by the clean-up.
    const HookCase cases[] = {
        {"native error", kLogModeError, true, "Tests.Calls:Answer ()\n\n[File.cpp line 12]", "Tests.Calls:Answer ()\n"},
        {"script log", kLogModeFromScript | kLogModeLog, true, "Tests.Calls:Answer ()\n", "Tests.Calls:Answer ()\n"},
        {"no managed frames", kLogModeError, false, "", "unchanged"},
        {"no stack trace", kLogModeError | kLogModeNoStackTrace, true, "unchanged", "unchanged"},
    };
    for (const HookCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        core::string stripped("unchanged");
        core::string stack("unchanged");
        core::string file("File.cpp");
        int32_t line = 12;
        if (c.inManagedCode)
        {
            // The frame counts as entered only while this object lives, so the hook has to be
            // called inside the block.
            Nakri::EnteredMethod entered(TestMethod("Calls", "Answer"));
            ExtractScriptStackTraceForLog(core::string("message"), stripped, stack, 0, file, &line, c.mode, 0);
        }
        else
            ExtractScriptStackTraceForLog(core::string("message"), stripped, stack, 0, file, &line, c.mode, 0);
        EXPECT_EQ(stripped, c.expectedStripped);
        EXPECT_EQ(stack, c.expectedStack);
    }
}

TEST_F(ManagedExceptionReportTest, HookSkipsThreadsTheRuntimeDoesNotKnow)
{
    // Looked up on the test's own thread, so the unknown thread needs no lookup.
    const Nakri::MethodInfo* answer = TestMethod("Calls", "Answer");
    core::string stripped("unchanged");
    core::string stack;
    std::thread unattached(
        [&]
        {
            // A frame is entered here as well, so the untouched text comes from the thread being
            // unknown and not from an empty stack.
            Nakri::EnteredMethod entered(answer);
            core::string file;
            int32_t line = 0;
            ExtractScriptStackTraceForLog(core::string("m"), stripped, stack, 0, file, &line, kLogModeError, 0);
        });
    // The thread writes to locals of this function by reference, so it has to finish before they
    // are read.
    unattached.join();
    EXPECT_EQ(stripped, "unchanged");
}

TEST_F(ManagedExceptionReportTest, AfterLoadInstallsTheHookAndDestructionRemovesIt)
{
    // Stays entered for both log calls, so the difference between them is due to the hook and not
    // to the stack.
    Nakri::EnteredMethod entered(TestMethod("Calls", "Answer"));
    log.entries.clear();
    LogReport(kLogModeError, "native");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].strippedStackTrace, "Tests.Calls:Answer ()\n\n[ line 0]");
    EXPECT_EQ(log.entries[0].stackTrace, "Tests.Calls:Answer ()\n");

    DestroySingleObject(loaded.manager);
    // Creating a manager does not install the hook by itself, so the second report has no stack.
    // The fixture's pointer also refers to a live object again.
    loaded.manager = NewTestObject<MonoManager>();
    log.entries.clear();
    LogReport(kLogModeError, "native");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].stackTrace, "");
}
} // namespace
} // namespace ScriptingTests
