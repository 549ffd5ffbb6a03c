#pragma once

#include <cstdarg>
#include <cstdint>

// Report modes: bits of the mode word that ReportLogEntry takes. The log type
// and the console level are derived from them (LogTypeFromMode,
// ConsoleLevelFromMode); the option bits steer the stack trace and the format.
constexpr int32_t kLogModeError = 0x1;
constexpr int32_t kLogModeAssert = 0x2;
constexpr int32_t kLogModeLog = 0x4;
constexpr int32_t kLogModeFatal = 0x10;
constexpr int32_t kLogModeScriptingError = 0x100;
constexpr int32_t kLogModeWarning = 0x200;
constexpr int32_t kLogModeScriptingLog = 0x400;
constexpr int32_t kLogModeScriptDiagnostic = 0x800;
constexpr int32_t kLogModeFromScript = 0x4000;
constexpr int32_t kLogModeCritical = 0x8000;
constexpr int32_t kLogModeException = 0x20000;
constexpr int32_t kLogModeNoStackTrace = 0x40000;
constexpr int32_t kLogModeScriptingAssert = 0x200000;

// Either bit prints the long form with file and line whatever the stack-trace setting.
constexpr int32_t kLogModeShowFileAndLine = 0x300;

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

enum StackTraceLogType
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

constexpr int kStackTraceLogTypeCount = 6;

// Console level of text that is not tied to an entry.
constexpr int kConsoleLevelPlain = 5;

// One report, built on the caller's stack and only borrowed downstream.
struct LogEntry
{
    const char* message;
    const char* strippedStackTrace;
    const char* stackTrace;
    int32_t errorNum;
    const char* file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;
    int32_t identifier;
    intptr_t extra;
};

namespace core
{
template <class CharT> class basic_string;
typedef basic_string<char> string;
} // namespace core

typedef bool (*PrintfConsoleHook)(int level, const char* format, va_list args);
typedef void (*ScriptStackTraceProvider)(const core::string& message, core::string& strippedStackTrace,
                                         core::string& stackTrace, int32_t errorNum, core::string& file, int32_t* line,
                                         int32_t mode, int32_t instanceID);

void ReportLogEntry(const char* message, int32_t errorNum, const char* file, int32_t line, int32_t mode,
                    int32_t instanceID, int32_t identifier, intptr_t extra);

// Hands an entry that already carries its stack traces to the handlers and
// the console; the stack-trace hook is not called.
void DispatchLogEntry(const LogEntry& entry);

// The concise forms engine code reports with (empty file, line 0).
void LogReport(int32_t mode, const char* message, int32_t instanceID = 0);
void LogReportFormat(int32_t mode, int32_t instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Reports and returns retval; write CORVA_REPORT_RETURN(, mode, ...) in a void function.
#define CORVA_REPORT_RETURN(retval, mode, ...)                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        LogReportFormat(mode, 0, __VA_ARGS__);                                                                         \
        return retval;                                                                                                 \
    } while (0)

void PrintfConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleLineByLine(const char* text, int maxLength = -1);

void SetPrintfConsoleHook(PrintfConsoleHook hook);
void SetScriptStackTraceProvider(ScriptStackTraceProvider provider);

void SetStackTraceLogTypeForAll(StackTraceLogType setting);
void SetStackTraceLogType(int index, StackTraceLogType setting);
StackTraceLogType GetStackTraceLogType(int index);

LogType LogTypeFromMode(int32_t mode);
int ConsoleLevelFromMode(int32_t mode);
