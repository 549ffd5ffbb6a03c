#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

LogType LogTypeFromMode(int32_t mode)
{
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

// The initial stack-trace settings: ScriptOnly (1) for every type but Log.
constexpr int32_t kStackTraceLogType[6] = {1, 1, 1, 0, 1, 1};

void VPrintfConsole(const char* format, va_list arguments)
{
    vfprintf(stdout, format, arguments);
    fflush(stdout);
}

void PrintfConsoleInternal(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    VPrintfConsole(format, arguments);
    va_end(arguments);
}
} // namespace

void ReportLogEntry(const char* message, int32_t errorNum, const char* file, int32_t line, int32_t mode,
                    int32_t /*instanceID*/, int32_t /*identifier*/, intptr_t /*extra*/)
{
    // No stack-trace provider exists yet, so the trace is always empty.
    const char* stackTrace = "";
    const LogType type = LogTypeFromMode(mode);
    if (kStackTraceLogType[type] != 0 || (mode & 0x300) != 0)
    {
        // The console text is the message, a line feed and the trace.
        char errorText[32] = "";
        if (errorNum != 0)
            snprintf(errorText, sizeof(errorText), "Error: %i ", errorNum);
        PrintfConsoleInternal("%s\n%s %s(%sFilename: %s Line: %i)%s", message, stackTrace, "\n", errorText, file, line,
                              "\n\n");
    }
    else
    {
        PrintfConsoleInternal("%s\n", message);
    }
}

void PrintfConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    VPrintfConsole(format, arguments);
    va_end(arguments);
}

void LogReport(int32_t mode, const char* message, int32_t instanceID)
{
    ReportLogEntry(message, 0, "", 0, mode, instanceID, 0, 0);
}

void LogReportFormat(int32_t mode, int32_t instanceID, const char* format, ...)
{
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    ReportLogEntry(buffer, 0, "", 0, mode, instanceID, 0, 0);
}
