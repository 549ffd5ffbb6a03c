/*
 * Finds the managed audio classes and methods that native code refers to and keeps them in one
 * cached record. The fill function is a template argument of the cache, which calls it when the
 * record has to be built, and the two accessors at the end are the only way to the record from
 * outside.
 */
#include "Runtime/Mono/Bindings/AudioScriptingClasses.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingLookup.h"

namespace
{
// The early return writes nothing, so the entries keep the values the record came with. Readers
// therefore have to test an entry before using it.
void FillAudioScriptingClasses(AudioScriptingClasses& record)
{
    // Without a scripting manager no assembly is open: nothing to find, and
    // nothing missing to report (the manager rebuilds the caches it opens).
    if (GetMonoManagerPtr() == nullptr)
        return;
    record.audioClipPlayable = FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine.Audio", "AudioClipPlayable");
    record.audioMixerPlayable =
        FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine.Audio", "AudioMixerPlayable");
    record.audioPlayableOutput =
        FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine.Audio", "AudioPlayableOutput");
    // Methods are found by class and method name, so renaming one in the managed AudioClip means
    // changing the string here as well.
    record.invokePCMReaderCallback_Internal =
        FindScriptingMethodOrLog(kCorvaEngineImageName, "CorvaEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    record.invokePCMSetPositionCallback_Internal = FindScriptingMethodOrLog(
        kCorvaEngineImageName, "CorvaEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    record.invokeOnAudioConfigurationChanged = FindScriptingMethodOrLog(
        kCorvaEngineImageName, "CorvaEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    // Only some platforms have cameras to list.
    record.webCamDevice = FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "WebCamDevice");
}

using AudioScriptingClassCache = ScriptingClassCache<AudioScriptingClasses, &FillAudioScriptingClasses>;
} // namespace

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    return *AudioScriptingClassCache::Get();
}

const AudioScriptingClasses* GetAudioScriptingClassesIfBuilt()
{
    // Never starts the lookups, unlike the accessor above, and passes a null on to the caller.
    return AudioScriptingClassCache::GetIfBuilt();
}
