/*
 * Turns a report into a LogEntry on the stack, adds stack traces according to its log type, and
 * passes it first to the log callbacks and then to the console. LogReport and LogReportFormat go
 * through ReportLogEntry, while DispatchLogEntry skips the trace step; both paths end in
 * PrintLogEntry. The mode word is read twice, once for the log type that selects the trace setting
 * and once for the level given to the console hook. Hook, provider and settings are process-wide
 * and unlocked, while the recursion guard is per thread.
 */
#include "Runtime/Services/Logging/LogAssert.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cstdio>
#include <cstring>

namespace
{
// Indexed by LogType; entry 5 is kept but never consulted.
constinit StackTraceLogType s_StackTraceLogTypes[kStackTraceLogTypeCount] = {
    kStackTraceLogScriptOnly, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
    kStackTraceLogNone,       kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
};
// While this is null, console text goes straight to stdout. A hook that returns false keeps the
// text from stdout.
constinit PrintfConsoleHook s_ConsoleHook = nullptr;
constinit ScriptStackTraceProvider s_StackTraceProvider = nullptr;

// Set while this thread prints an entry: reports from handlers or the console
// hook would recurse, so they are dropped.
constinit thread_local bool t_PrintingEntry = false;

const char kNoNativeStackTrace[] = "Stacktrace is not supported on this platform.";

void PrintConsoleV(int level, const char* format, va_list args)
{
    if (s_ConsoleHook != nullptr)
    {
        va_list copy;
        // The hook may consume its argument list, and vfprintf below needs an unread one.
        va_copy(copy, args);
        bool passOn = s_ConsoleHook(level, format, copy);
        va_end(copy);
        if (!passOn)
            return;
    }
    FILE* out = stdout;
    if (out == nullptr)
        return;
    std::vfprintf(out, format, args);
    std::fflush(out);
}

void PrintConsoleAtLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintConsoleAtLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(level, format, args);
    va_end(args);
}

void PrintLogEntry(const LogEntry& entry)
{
    // A nested entry is lost, not queued. Other threads have their own flag and keep printing.
    if (t_PrintingEntry)
        return;
    t_PrintingEntry = true;

    LogType type = LogTypeFromMode(entry.mode);
    EngineCallbacks::Get().log.Invoke(entry, type, CurrentThreadIsMainThread());

    core::string text(kMemTempAlloc);
    text.append(entry.message);
    text.append("\n", 1);
    text.append(entry.stackTrace);

    int level = ConsoleLevelFromMode(entry.mode);
    // The setting alone selects the long form, even when the trace came out empty. With the
    // initial table a plain kLogModeLog report has type 3, set to none, so only its message is
    // printed, without any trace the entry carries.
    if (s_StackTraceLogTypes[type] != kStackTraceLogNone || (entry.mode & kLogModeShowFileAndLine) != 0)
    {
        bool multiLine = text.find('\n') != core::string::npos;
        char errorText[32] = "";
        if (entry.errorNum != 0)
            std::snprintf(errorText, sizeof(errorText), "Error: %i ", entry.errorNum);
        PrintConsoleAtLevel(level, "%s %s(%sFilename: %s Line: %i)%s", text.c_str(), multiLine ? "\n" : "", errorText,
                            entry.file, entry.line, multiLine ? "\n\n" : "\n");
    }
    else
        PrintConsoleAtLevel(level, "%s\n", entry.message);

    t_PrintingEntry = false;
}
} // namespace

LogType LogTypeFromMode(int32_t mode)
{
    // The order of the tests decides when several bits are set: 0x3 holds both the error and the
    // assert bit and is an error, because that mask is tested first. A mode with no listed bit is
    // a plain log.
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

int ConsoleLevelFromMode(int32_t mode)
{
    // The order differs from LogTypeFromMode: mode 0x5 (error and log) has type error but level 3
    // here. Errors and exceptions without the bits tested here fall through to 0.
    if (mode & 0x404)
        return 3;
    if (mode & 0x280)
        return 2;
    if (mode & 0x200002)
        return 1;
    return 0;
}

void ReportLogEntry(const char* message, int32_t errorNum, const char* file, int32_t line, int32_t mode,
                    int32_t instanceID, int32_t identifier, intptr_t extra)
{
    LogEntry entry;
    // Null is replaced because the text is later appended to strings and printed with %s.
    entry.message = message != nullptr ? message : "";
    entry.strippedStackTrace = "";
    entry.stackTrace = "";
    entry.errorNum = errorNum;
    entry.file = file != nullptr ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.extra = extra;

    // These live at function scope because the entry points into their buffers until PrintLogEntry
    // returns.
    core::string trace(kMemTempAlloc);
    core::string strippedTrace(kMemTempAlloc);
    core::string fileBuffer(kMemTempAlloc);

    if ((mode & kLogModeNoStackTrace) == 0)
    {
        // The type is 0 to 4, so the lookup stays inside the six entries.
        switch (s_StackTraceLogTypes[LogTypeFromMode(mode)])
        {
        case kStackTraceLogFull:
            trace.assign_external(kNoNativeStackTrace, sizeof(kNoNativeStackTrace) - 1);
            strippedTrace.assign_external(kNoNativeStackTrace, sizeof(kNoNativeStackTrace) - 1);
            break;
        case kStackTraceLogScriptOnly:
            if (ScriptStackTraceProvider provider = s_StackTraceProvider)
            {
                fileBuffer.assign(entry.file);
                core::string messageText(entry.message, kMemTempAlloc);
                // The provider can replace the file and line, so that the entry names the place it
                // found; the file pointer is therefore taken again from the buffer afterwards.
                provider(messageText, strippedTrace, trace, errorNum, fileBuffer, &entry.line, mode, instanceID);
                entry.file = fileBuffer.c_str();
            }
            break;
        default:
            break;
        }
    }

    // Taken only now, since filling the strings could have moved their text.
    entry.strippedStackTrace = strippedTrace.c_str();
    entry.stackTrace = trace.c_str();
    PrintLogEntry(entry);
}

void DispatchLogEntry(const LogEntry& entry)
{
    PrintLogEntry(entry);
}

void LogReport(int32_t mode, const char* message, int32_t instanceID)
{
    ReportLogEntry(message, 0, "", 0, mode, instanceID, 0, 0);
}

void LogReportFormat(int32_t mode, int32_t instanceID, const char* format, ...)
{
    // Longer text is cut to 10239 characters plus the terminator.
    char buffer[10240];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    ReportLogEntry(buffer, 0, "", 0, mode, instanceID, 0, 0);
}

void PrintfConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(kConsoleLevelPlain, format, args);
    va_end(args);
}

void PrintConsoleLineByLine(const char* text, int maxLength)
{
    // Zero or a negative length, such as the default -1, selects 1023.
    size_t limit = maxLength > 0 ? static_cast<size_t>(maxLength) : 1023;
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    while (*p != '\0')
    {
        size_t run = std::strcspn(p, "\r\n");
        // With a limit of 4, "abcdefghij\n\nxy" prints as abcd, efgh, ij and xy; blank lines
        // vanish.
        size_t take = run < limit ? run : limit;
        core::string line(p, take, kMemString);
        PrintfConsole("%s\n", line.c_str());
        p += take;
        // Line breaks are skipped only once the whole run is printed. The next run is then never
        // empty, so the loop always advances.
        if (take == run)
            while (*p == '\r' || *p == '\n')
                ++p;
    }
}

void SetPrintfConsoleHook(PrintfConsoleHook hook)
{
    s_ConsoleHook = hook;
}

void SetScriptStackTraceProvider(ScriptStackTraceProvider provider)
{
    s_StackTraceProvider = provider;
}

void SetStackTraceLogTypeForAll(StackTraceLogType setting)
{
    for (StackTraceLogType& entry : s_StackTraceLogTypes)
        entry = setting;
}

void SetStackTraceLogType(int index, StackTraceLogType setting)
{
    // An index outside the table would write past it.
    if (index < 0 || index >= kStackTraceLogTypeCount)
    {
        LogReportFormat(kLogModeError, 0, "SetStackTraceLogType: log type index %d is outside 0 to %d", index,
                        kStackTraceLogTypeCount - 1);
        return;
    }
    s_StackTraceLogTypes[index] = setting;
}

StackTraceLogType GetStackTraceLogType(int index)
{
    // Unlike the setter, a bad index is answered quietly with none.
    if (index < 0 || index >= kStackTraceLogTypeCount)
        return kStackTraceLogNone;
    return s_StackTraceLogTypes[index];
}
