/*
 * Carries log lines, exceptions and fatal errors from managed code into the engine's log and
 * console. Ordinary messages have their type translated to log mode bits and are reported with the
 * object they concern. An unhandled exception on the main thread is first stored in a static
 * record, then printed, and then ends the program.
 */
#include "Runtime/Mono/Bindings/CoreModuleBindings.h"

#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Player/DamagedGameData.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

namespace
{
const char kBindingsFile[] = "Runtime/Mono/Bindings/CoreModuleBindings.cpp";

// One record for the whole program; the accessor at the end returns a reference to it, not a copy.
UnhandledExceptionRecord s_UnhandledException;
} // namespace

// --- Debug and log -----------------------------------------------------------

int32_t ScriptLogTypeToLogMode(int32_t logType)
{
    switch (logType)
    {
    case 0:
        return kLogModeScriptingError | kLogModeFromScript;
    case 1:
        return kLogModeScriptingAssert | kLogModeFromScript;
    case 2:
        return kLogModeWarning | kLogModeFromScript;
    case 3:
        return kLogModeScriptingLog | kLogModeFromScript;
    case 4:
        return kLogModeException | kLogModeFromScript;
    default:
        // An unknown number is not dropped: 7, for example, is logged just like 1, as an assert.
        return kLogModeScriptingAssert | kLogModeFromScript;
    }
}

void CorvaLogWriter_WriteStringToCorvaLog(System::String* text)
{
    if (text == nullptr)
        return;
    const core::string utf8 = ScriptingStringToCoreString(text);
    // The text is an argument and not the format, so a percent sign in a script's message prints
    // as it is.
    PrintfConsole("%s", utf8.c_str());
}

// Debug lines are an editor aid: the player draws none.
void Debug_INTERNAL_CALL_DrawLine(CorvaEngine::Vector3*, CorvaEngine::Vector3*, CorvaEngine::Color*, float,
                                  ScriptingBool)
{
}

void DebugLogHandler_Internal_Log(CorvaEngine::LogType type, System::String* message, CorvaEngine::Object* context)
{
    const int32_t mode = ScriptLogTypeToLogMode(int32_t(type));
    const int32_t instanceID = GetLogContextInstanceID(context);
    const core::string text = ScriptingStringToCoreString(message);
    // The file and line reported are those of this call, not of the script that logged.
    ReportLogEntry(text.c_str(), 0, kBindingsFile, __LINE__, mode, instanceID, 0, 0);
}

void DebugLogHandler_Internal_LogException(System::Exception* exception, CorvaEngine::Object* context)
{
    // Raises for a null exception before anything tries to read it.
    RequireNonNullArgument(exception);
    LogManagedException(exception, GetLogContextInstanceID(context));
}

void UnhandledExceptionHandler_NativeUnhandledExceptionHandler(System::String* typeName, System::String* message,
                                                               System::String* stackTrace)
{
    // Exceptions on other threads neither fill the record nor end the program here, so the main
    // thread is its only writer.
    if (!CurrentThreadIsMainThread())
        return;
    // Filled before either branch below, since both print from it.
    s_UnhandledException.occurred = true;
    s_UnhandledException.typeName = ScriptingStringToCoreString(typeName);
    s_UnhandledException.message = ScriptingStringToCoreString(message);
    s_UnhandledException.stackTrace = ScriptingStringToCoreString(stackTrace);
    // Raised because the game's data is damaged: that is the reason the
    // program stops, and no crash.
    if (HasDamagedGameData())
    {
        PrintfConsole("Damaged data raised %s: %s\n%s\n", s_UnhandledException.typeName.c_str(),
                      s_UnhandledException.message.c_str(), s_UnhandledException.stackTrace.c_str());
        EndForDamagedGameData();
    }
    // The record is kept for a crash report; the program cannot go on.
    PrintfConsole("An unhandled managed exception ends the program: %s: %s\n%s\n",
                  s_UnhandledException.typeName.c_str(), s_UnhandledException.message.c_str(),
                  s_UnhandledException.stackTrace.c_str());
    // Comes last, so that the record and the console line exist before the process goes down.
    CorvaForceCrash();
}

const UnhandledExceptionRecord& GetUnhandledExceptionRecord()
{
    return s_UnhandledException;
}
