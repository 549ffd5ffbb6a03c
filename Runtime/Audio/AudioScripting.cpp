#include "Runtime/Audio/AudioScripting.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/ScriptingLookup.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Thread.h"

namespace
{
void FillAudioScriptingMethods(AudioScriptingMethods& methods)
{
    // The audio API classes may be absent from the engine assembly: nothing
    // is called then.
    methods.invokeOnAudioConfigurationChanged = FindScriptingMethodInAssembly(
        kCorvaEngineImageName, "CorvaEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    methods.invokePCMReaderCallback = FindScriptingMethodInAssembly(kCorvaEngineImageName, "CorvaEngine", "AudioClip",
                                                                    "InvokePCMReaderCallback_Internal");
    methods.invokePCMSetPositionCallback = FindScriptingMethodInAssembly(
        kCorvaEngineImageName, "CorvaEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
}

using AudioScriptingCache = ScriptingClassCache<AudioScriptingMethods, &FillAudioScriptingMethods>;
} // namespace

AudioScriptingThreadScope::AudioScriptingThreadScope(Nakri::Domain* domain)
{
    if (Nakri::GetCurrentThread() != nullptr)
    {
        m_Attached = true;
        return;
    }
    if (domain != nullptr && Nakri::AttachCurrentThread(domain) != nullptr)
        m_Attached = m_AttachedHere = true;
}

AudioScriptingThreadScope::~AudioScriptingThreadScope()
{
    if (m_AttachedHere)
        Nakri::DetachCurrentThread();
}

const AudioScriptingMethods& GetAudioScriptingMethods()
{
    return *AudioScriptingCache::Get();
}

Nakri::Domain* GetAudioScriptingDomain()
{
    return Nakri::GetRuntimeState() == Nakri::RuntimeState::Running ? Nakri::GetRootDomain() : nullptr;
}
