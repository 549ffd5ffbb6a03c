#pragma once

#include <cstdint>

namespace Nakri
{
class Domain;
class MethodInfo;
} // namespace Nakri

// Attaches the calling kit thread to the managed runtime for one callback;
// a thread that was attached before stays as it was.
class AudioScriptingThreadScope
{
public:
    explicit AudioScriptingThreadScope(Nakri::Domain* domain);
    ~AudioScriptingThreadScope();
    AudioScriptingThreadScope(const AudioScriptingThreadScope&) = delete;
    AudioScriptingThreadScope& operator=(const AudioScriptingThreadScope&) = delete;

    // Whether managed code may run on this thread now.
    bool IsAttached() const { return m_Attached; }

private:
    bool m_Attached = false;
    bool m_AttachedHere = false;
};

// The managed callbacks the audio runtime calls by name, looked up once per
// load of the scripting assemblies; null while they do not exist.
struct alignas(16) AudioScriptingMethods
{
    // static AudioSettings.InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    const Nakri::MethodInfo* invokeOnAudioConfigurationChanged;
    // AudioClip.InvokePCMReaderCallback_Internal(float[] data)
    const Nakri::MethodInfo* invokePCMReaderCallback;
    // AudioClip.InvokePCMSetPositionCallback_Internal(int position)
    const Nakri::MethodInfo* invokePCMSetPositionCallback;
};

// Main thread only.
const AudioScriptingMethods& GetAudioScriptingMethods();
// The root domain while the runtime runs, else null.
Nakri::Domain* GetAudioScriptingDomain();
