/*
 * Logs the two failures that the audio runtime's inline checks detect: a kit call that failed,
 * whose result goes back unchanged, and an operation called off the main thread.
 */
#include "Runtime/Audio/AudioKitCheck.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

FMOD_RESULT ReportKitFailure(FMOD_RESULT result, const char* file, int line, const char* call)
{
    LogReportFormat(kLogModeError, 0, "%s(%d) : Error executing %s (%s)", file, line, call, FMOD_ErrorString(result));
    return result;
}

bool ReportNotMainThread(const char* signature)
{
    LogReportFormat(kLogModeError, 0, "Function %s may only be called from main thread!", signature);
    return true;
}
