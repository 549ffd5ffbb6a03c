#include "Runtime/Audio/AudioKitCheck.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

FMOD_RESULT ReportKitResult(FMOD_RESULT result, const char* file, int line, const char* call)
{
    if (result != FMOD_OK)
        LogReportFormat(kLogModeError, 0, "%s(%d) : Error executing %s (%s)", file, line, call,
                        FMOD_ErrorString(result));
    return result;
}

bool ReportIfNotMainThread(const char* signature)
{
    if (CurrentThreadIsMainThread())
        return false;
    LogReportFormat(kLogModeError, 0, "Function %s may only be called from main thread!", signature);
    return true;
}
