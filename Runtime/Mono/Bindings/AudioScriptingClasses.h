#pragma once

// The audio module's managed classes and engine entries, looked up once per
// load of the scripting assemblies; an entry is null while it does not exist.

#include <cstdint>

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

struct alignas(16) AudioScriptingClasses
{
    const Nakri::ClassInfo* audioClipPlayable;
    const Nakri::ClassInfo* audioMixerPlayable;
    const Nakri::ClassInfo* audioPlayableOutput;
    // AudioClip.InvokePCMReaderCallback_Internal(float[] data)
    const Nakri::MethodInfo* invokePCMReaderCallback_Internal;
    // AudioClip.InvokePCMSetPositionCallback_Internal(int position)
    const Nakri::MethodInfo* invokePCMSetPositionCallback_Internal;
    // static AudioSettings.InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    const Nakri::MethodInfo* invokeOnAudioConfigurationChanged;
    const Nakri::ClassInfo* webCamDevice;
};

// Built on first use; main thread only.
const AudioScriptingClasses& GetAudioScriptingClasses();
// Null until the first use.
const AudioScriptingClasses* GetAudioScriptingClassesIfBuilt();
