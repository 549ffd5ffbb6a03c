#pragma once

// Test-only hooks of the sound kit: a trace of the public calls made while
// tracing is on, and results forced onto named calls ("Channel::stop").

#include "Platform/SoundKit/SoundKit.h"

#include <string>
#include <vector>

namespace soundkit
{
void SetTracing(bool on);
// The calls traced since the last clear, as "Class::method".
std::vector<std::string> TakeTrace();
// The next `count` calls of that name answer `result` without running
// (count -1: every call until cleared).
void InjectResult(const char* call, FMOD_RESULT result, int count = 1);
void ClearInjections();
} // namespace soundkit

namespace soundkit
{
// The OpenAL output opens an OpenAL Soft loopback device (48 kHz float) and
// starts no thread; RenderOpenALLoopback renders it, refilling as a device
// would. Set before System::init.
void SetOpenALLoopbackForTests(bool on);
// The output a new system starts with, for callers that never choose one
// (autodetect by default).
void SetDefaultOutputForTests(FMOD_OUTPUTTYPE output);
// The number of drivers the loopback output lists (1 by default), so that
// driver selection has more than one to choose from.
void SetLoopbackDriverCountForTests(int count);
FMOD_RESULT RenderOpenALLoopback(FMOD::System* system, float* out, unsigned int frames);
// The stream buffer size and unit as setStreamBufferSize was last given them.
FMOD_RESULT GetStreamBufferSizeForTests(FMOD::System* system, unsigned int* size, FMOD_TIMEUNIT* unit);
} // namespace soundkit
