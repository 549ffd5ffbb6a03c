#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Services/Threads/Thread.h"

// The audio runtime's check of a tested kit call: a failure is reported as
// "<file>(<line>) : Error executing <call> (<kit text>)" and the caller goes on.
// The success test is inline: checks sit on every kit call of the per-frame
// paths, and only failures need the report.
FMOD_RESULT ReportKitFailure(FMOD_RESULT result, const char* file, int line, const char* call);
inline FMOD_RESULT ReportKitResult(FMOD_RESULT result, const char* file, int line, const char* call)
{
    return result == FMOD_OK ? result : ReportKitFailure(result, file, line, call);
}
#define CORVA_KIT_CHECK(file, call) ReportKitResult((call), file, __LINE__, #call)

// The main-thread guard of the audio runtime's operations: off the main
// thread it reports the operation's signature and answers retval.
bool ReportNotMainThread(const char* signature);
inline bool ReportIfNotMainThread(const char* signature)
{
    return !CurrentThreadIsMainThread() && ReportNotMainThread(signature);
}
#define CORVA_AUDIO_MAIN_THREAD_ONLY(retval, signature)                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (ReportIfNotMainThread(signature))                                                                          \
            return retval;                                                                                             \
    } while (0)
