#pragma once

#include "Platform/SoundKit/SoundKit.h"

// The audio runtime's check of a tested kit call: a failure is reported as
// "<file>(<line>) : Error executing <call> (<kit text>)" and the caller goes on.
FMOD_RESULT ReportKitResult(FMOD_RESULT result, const char* file, int line, const char* call);
#define CORVA_KIT_CHECK(file, call) ReportKitResult((call), file, __LINE__, #call)

// The main-thread guard of the audio runtime's operations: off the main
// thread it reports the operation's signature and answers retval.
bool ReportIfNotMainThread(const char* signature);
#define CORVA_AUDIO_MAIN_THREAD_ONLY(retval, signature)                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (ReportIfNotMainThread(signature))                                                                          \
            return retval;                                                                                             \
    } while (0)
