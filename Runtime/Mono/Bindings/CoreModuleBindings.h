#pragma once

// The core module's internal calls (their registered names are in the
// internal-calls list).

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace System
{
class Exception;
class String;
} // namespace System

// Debug and log.
void CorvaLogWriter_WriteStringToCorvaLog(System::String* text);
void Debug_INTERNAL_CALL_DrawLine(CorvaEngine::Vector3* start, CorvaEngine::Vector3* end, CorvaEngine::Color* color,
                                  float duration, ScriptingBool depthTest);
void DebugLogHandler_Internal_Log(CorvaEngine::LogType type, System::String* message, CorvaEngine::Object* context);
void DebugLogHandler_Internal_LogException(System::Exception* exception, CorvaEngine::Object* context);
void UnhandledExceptionHandler_NativeUnhandledExceptionHandler(System::String* typeName, System::String* message,
                                                               System::String* stackTrace);

// The log mode flags a script log type is reported with; a value outside 0-4
// reports as an assert.
int32_t ScriptLogTypeToLogMode(int32_t logType);

// What the unhandled-exception handler recorded on the main thread, for the
// crash report; the program ends right after.
struct UnhandledExceptionRecord
{
    bool occurred = false;
    core::string typeName;
    core::string message;
    core::string stackTrace;
};
const UnhandledExceptionRecord& GetUnhandledExceptionRecord();
