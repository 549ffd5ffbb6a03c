#pragma once

// Native handlers behind the engine assembly's CorvaEngine.AudioClip
// callbacks and CorvaEngine.AudioSettings notice: they record what they are
// handed and do what a test asks.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Mono/MonoManager.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace AudioScriptingTests
{
struct StandIns
{
    // AudioClip.InvokePCMReaderCallback_Internal(float[]): fills every element.
    std::atomic<float> fill{0.5f};
    std::atomic<bool> readerRaises{false};
    std::atomic<int> readerCalls{0};
    std::atomic<int> readerCallsOffMainThread{0};
    std::atomic<int> lastReaderLength{0};
    // AudioClip.InvokePCMSetPositionCallback_Internal(int).
    std::atomic<int> setPositionCalls{0};
    std::atomic<int> lastPosition{-1};
    // AudioSettings.InvokeOnAudioConfigurationChanged(bool), main thread.
    std::vector<bool> configurationChanges;
    bool settingsRaise = false;
    std::function<void()> onConfigurationChanged;

    void Reset();
};
StandIns& GetStandIns();
// Gives the clip its wrapper with the recording reader and set-position
// callbacks; before CreateUserSound, which calls them at once.
void AttachStandIns(AudioClip& clip);

// Once per process: the scripting runtime starts; script exceptions are
// logged, not fatal.
void EnsureAudioScriptingStarted();

// A MonoManager over the engine assembly while it lives, so engine objects
// get their managed wrappers and the callbacks are found; the notice's
// handler is the recording one meanwhile.
class ScopedEngineAssembly
{
public:
    ScopedEngineAssembly();
    ~ScopedEngineAssembly();
    ScopedEngineAssembly(const ScopedEngineAssembly&) = delete;
    ScopedEngineAssembly& operator=(const ScopedEngineAssembly&) = delete;

private:
    MonoManager* m_Manager;
};
} // namespace AudioScriptingTests
