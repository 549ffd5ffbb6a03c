#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace System
{
class Exception;
}

// What a managed exception that reached native code is reported with.
struct ManagedExceptionReport
{
    core::string message;
    core::string stackTrace;
    core::string strippedStackTrace;
    int32_t errorNum = 0;
    core::string file;
    int32_t line = -1;
};

// The log mode of an exception report: an exception from script code.
constexpr int32_t kManagedExceptionLogMode = 0x20100;

// Reports the exception as one complete log entry naming the instance ID's
// object; a prefix goes directly before the message.
void LogManagedException(System::Exception* exception, int32_t instanceID, const char* prefix = nullptr);
// Message and stack trace as the managed StackTraceUtility gives them;
// empty texts when it is missing.
void ExtractExceptionReport(System::Exception* exception, ManagedExceptionReport& report);
// The managed post-processing of a stack trace; the project folder is sent
// along once per process. The output is left alone when it fails.
void PostprocessScriptStackTrace(const core::string& text, core::string& output);
// The log's stack-trace hook: the managed stack of the logging thread.
void ExtractScriptStackTraceForLog(const core::string& message, core::string& strippedStackTrace,
                                   core::string& stackTrace, int32_t errorNum, core::string& file, int32_t* line,
                                   int32_t mode, int32_t instanceID);
