/*
 * Turns managed exceptions into log entries and gives ordinary log messages a managed stack trace.
 * LogManagedException has ExtractExceptionReport fill a report, then dispatches it; the log hook
 * gathers its own trace. Both paths end in PostprocessScriptStackTrace unless an earlier step
 * fails. The managed helpers can raise too, so a per-thread flag and switched-off exception
 * logging keep one report from starting another without end.
 */
#include "Runtime/Mono/ManagedExceptionReport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <atomic>

namespace
{
const char kExceptionFile[] = "currently not available on nakri";

// Shared by all threads, hence atomic: one caller in the process sends the folder.
constinit std::atomic<bool> s_ProjectFolderSent{false};
// Set while this thread asks the managed side for an exception's texts: an
// exception raised meanwhile is reported without asking again, which would
// never end.
constinit thread_local bool t_Extracting = false;

core::string StringResult(System::Object* result)
{
    // Null or a result that is not a string becomes an empty text, so callers need no check before
    // converting.
    if (result == nullptr || result->GetClass() != System::String::StaticClass())
        return core::string();
    return core::string(System::String::ToUtf8(static_cast<System::String*>(result)).c_str());
}
} // namespace

void LogManagedException(System::Exception* exception, int32_t instanceID, const char* prefix)
{
    ManagedExceptionReport report;
    ExtractExceptionReport(exception, report);
    if (prefix != nullptr)
    {
        // No separator is added: prefix "Load: " and message "bad" give "Load: bad".
        core::string prefixed(prefix, kMemTempAlloc);
        prefixed.append(report.message.c_str());
        report.message = prefixed;
    }

    LogEntry entry;
    entry.message = report.message.c_str();
    entry.strippedStackTrace = report.strippedStackTrace.c_str();
    entry.stackTrace = report.stackTrace.c_str();
    // Extraction sets neither errorNum nor line, so these stay at the report's defaults, 0 and -1.
    entry.errorNum = report.errorNum;
    entry.file = report.file.c_str();
    entry.line = report.line;
    entry.mode = kManagedExceptionLogMode;
    entry.instanceID = instanceID;
    entry.identifier = 0;
    entry.extra = 0;
    DispatchLogEntry(entry);
}

void ExtractExceptionReport(System::Exception* exception, ManagedExceptionReport& report)
{
    // Starts from defaults so that a reused report carries nothing over from an earlier exception.
    report = ManagedExceptionReport();
    // In a nested call on the same thread the method counts as missing: message and stripped trace
    // stay empty, but the steps after the block still run.
    const Nakri::MethodInfo* extract =
        t_Extracting ? nullptr : GetCoreScriptingClasses().Method(kCoreStackTraceUtilityExtractStringFromException);
    if (extract != nullptr)
    {
        System::Object* message = nullptr;
        System::Object* stackTrace = nullptr;
        ScriptingInvocation invocation(extract);
        invocation.Arguments().AddObject(exception);
        // The managed method writes its two texts into these locals, so they must stay in scope
        // until Invoke returns.
        invocation.Arguments().AddOutReference(&message);
        invocation.Arguments().AddOutReference(&stackTrace);
        System::Exception* raised = nullptr;
        t_Extracting = true;
        invocation.Invoke(&raised);
        // Cleared before raised is examined, so a failed extraction does not leave the thread
        // marked and later exceptions without their texts.
        t_Extracting = false;
        if (raised != nullptr)
        {
            LogReportFormat(kLogModeError, 0,
                            "Couldn't extract exception string from exception (another exception of class '%s' was "
                            "thrown while processing the stack trace)",
                            raised->GetClass()->GetName());
            // The report keeps its defaults here, with an empty file name. LogManagedException
            // still dispatches it, with just the prefix, if any, as message.
            return;
        }
        if (message != nullptr)
            report.message = StringResult(message);
        if (stackTrace != nullptr)
            report.strippedStackTrace = StringResult(stackTrace);
    }
    // The stripped trace is the input and stays as extracted; the processed text goes to
    // stackTrace, which remains empty if processing fails.
    PostprocessScriptStackTrace(report.strippedStackTrace, report.stackTrace);
    report.file = kExceptionFile;
}

void PostprocessScriptStackTrace(const core::string& text, core::string& output)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // exchange returns the old value, so the first caller alone sees false. The flag is up before
    // the managed call, so re-entering this function during that call does not send the folder
    // twice.
    if (!s_ProjectFolderSent.exchange(true))
        if (const Nakri::MethodInfo* setFolder = core.Method(kCoreStackTraceUtilitySetProjectFolder))
        {
            ScriptingInvocation invocation(setFolder);
            invocation.Arguments().AddScriptingString(System::String::New("NAKRITOBEIMPLEMENTED"));
            invocation.Invoke(nullptr);
        }

    const Nakri::MethodInfo* postprocess = core.Method(kCoreStackTraceUtilityPostprocessStacktrace);
    if (postprocess == nullptr)
        return;
    ScriptingInvocation invocation(postprocess);
    invocation.Arguments().AddScriptingString(System::String::New(text.c_str()));
    invocation.Arguments().AddBoolean(true);
    // Its failure has a console text of its own; a report would post-process again.
    invocation.SetLogExceptions(false);
    System::Exception* raised = nullptr;
    System::Object* result = invocation.Invoke(&raised);
    if (raised != nullptr)
    {
        PrintfConsole("Failed to postprocess stacktrace\n");
        return;
    }
    // Reached when nothing was raised; a null or non-string result empties the output here,
    // whereas the failure paths above keep it.
    output = StringResult(result);
}

void ExtractScriptStackTraceForLog(const core::string&, core::string& strippedStackTrace, core::string& stackTrace,
                                   int32_t, core::string& file, int32_t* line, int32_t mode, int32_t)
{
    // Managed code can run only on a thread attached to the runtime, so a thread without a managed
    // record leaves the texts untouched.
    if ((mode & kLogModeNoStackTrace) != 0 || Nakri::GetCurrentThread() == nullptr)
        return;
    const MonoManager* manager = GetMonoManagerPtr();
    const Nakri::ClassInfo* utility =
        manager != nullptr ? manager->FindClass(kCorvaEngineImageName, "CorvaEngine", "StackTraceUtility") : nullptr;
    const Nakri::MethodInfo* extract = FindScriptingMethodWithFlags(utility, "ExtractStackTrace", -1, 0);
    if (extract == nullptr)
        return;
    System::Exception* raised = nullptr;
    // Called with neither an instance nor arguments. If it raises, both trace strings stay as the
    // caller passed them.
    System::Object* result = Nakri::Invoke(extract, nullptr, nullptr, &raised);
    if (raised != nullptr)
    {
        PrintfConsole("Failed to extract nakri stacktrace from Log message\n");
        return;
    }
    strippedStackTrace = StringResult(result);
    if (strippedStackTrace.empty())
        return;
    if ((mode & kLogModeFromScript) == 0)
        strippedStackTrace =
            Format("%s\n[%s line %d]", strippedStackTrace.c_str(), file.c_str(), line != nullptr ? *line : 0);
    // Runs after the location is appended, so the processed trace is made from the text that
    // includes it.
    PostprocessScriptStackTrace(strippedStackTrace, stackTrace);
}
