/*
 * Implements the audio natives of the scripting API: clips, the listener, sources, and the audio
 * playables and their outputs. A source call turns the managed receiver into a native object, in
 * several cases checks that it runs on the main thread, and then calls the object directly or
 * through AudioSourceScripting. Playable calls receive handles instead, and small helpers resolve
 * a handle to the expected kind or raise an exception. Native objects returned to scripts go
 * through GetOrCreateScriptingWrapper. The order of the tests matters, as it decides whether a bad
 * call raises, warns or does nothing.
 */
#include "Runtime/Mono/Bindings/AudioBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Director/AudioClipPlayable.h"
#include "Runtime/Audio/Director/AudioMixerPlayable.h"
#include "Runtime/Audio/Director/AudioPlayableOutput.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/AudioScriptingClasses.h"
#include "Runtime/Mono/Bindings/PlayableBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cmath>

namespace
{
// Returns a reference because a failed lookup is expected to leave by exception; callers go on
// without a null test of their own.
AudioSource& Receiver(CorvaEngine::AudioSource* self)
{
    return *GetNativeObjectOrThrow<AudioSource>(self);
}

::AudioClip* NativeClip(CorvaEngine::AudioClip* clip)
{
    // Unlike Receiver, this does not insist on an object: the result may be null. PlayOneShot
    // tests for that, while the clip setters and the clip playable's creation pass it on as it is.
    return static_cast<::AudioClip*>(GetCachedNativePointer(clip));
}

// The receiver's ID for a warning that comes before the receiver test; off
// the main thread the object may be going away, so none.
int32_t WarningContext(CorvaEngine::AudioSource* self)
{
    // 0 stands for no context object, so the warning is still logged, just without a link to the
    // source.
    return CurrentThreadIsMainThread() ? ScriptingObjectToInstanceID(self) : 0;
}
} // namespace

float AudioClip_get_length(CorvaEngine::AudioClip* self)
{
    ::AudioClip& clip = *GetNativeObjectOrThrow<::AudioClip>(self);
    // The first macro argument is what the script gets back when the check fails, here a length of
    // 0; void natives leave it empty. The check stands after the receiver lookup, so a dead clip
    // raises before the thread is looked at.
    CORVA_AUDIO_MAIN_THREAD_ONLY(0.0f, "float AudioClip::GetLength() const");
    return clip.GetLength();
}

float AudioListener_get_volume()
{
    // With no audio manager the volume reads as 0, and the pause setter below does nothing.
    const AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetVolume() : 0.0f;
}

void AudioListener_set_pause(ScriptingBool pause)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPause(pause.IsTrue());
}

float AudioSource_get_volume(CorvaEngine::AudioSource* self)
{
    return AudioSourceScripting::GetVolume(&Receiver(self));
}

void AudioSource_set_volume(CorvaEngine::AudioSource* self, float volume)
{
    AudioSourceScripting::SetVolume(&Receiver(self), volume);
}

void AudioSource_set_pitch(CorvaEngine::AudioSource* self, float pitch)
{
    // Never raises for a non-finite pitch, even on a dead receiver.
    if (std::isinf(pitch))
        return LogReport(kLogModeWarning, "Attempt to set pitch to infinite value from script ignored!",
                         WarningContext(self));
    // NaN needs a test of its own because isinf is false for it; the test above catches both
    // infinities. Both warnings come before the main-thread check, so they can be logged from any
    // thread, which is why the context comes from WarningContext.
    if (std::isnan(pitch))
        return LogReport(kLogModeWarning, "Attempt to set pitch to NaN value from script ignored!",
                         WarningContext(self));
    // From here the pitch is finite. Zero and negative values are passed on unchanged.
    AudioSource& source = Receiver(self);
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void AudioSource::SetPitch(float)");
    source.SetPitch(pitch);
}

void AudioSource_set_time(CorvaEngine::AudioSource* self, float seconds)
{
    // Receiver first, thread second: on a worker thread a dead source raises, while a live one
    // stops at the check and its time stays unset.
    AudioSource& source = Receiver(self);
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void AudioSource::SetTime(float)");
    AudioSourceScripting::SetTime(&source, seconds);
}

CorvaEngine::AudioClip* AudioSource_get_clip(CorvaEngine::AudioSource* self)
{
    return static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(Receiver(self).GetAudioClip()));
}

void AudioSource_set_clip(CorvaEngine::AudioSource* self, CorvaEngine::AudioClip* clip)
{
    // A null clip is not rejected here; it reaches SetAudioClip as a null pointer.
    Receiver(self).SetAudioClip(NativeClip(clip));
}

void AudioSource_Play(CorvaEngine::AudioSource* self, uint64_t delay)
{
    // The warning does not cancel the delay, which is still used below. It also precedes the
    // receiver test, so a nonzero delay on a dead source logs first and raises afterwards.
    if (delay != 0)
        LogReport(kLogModeWarning,
                  "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                  WarningContext(self));
    AudioSource& source = Receiver(self);
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void AudioSource::Play(double)");
    // The argument counts samples, whereas the native Play takes a double, so the helper converts
    // it. A delay of 0 takes the same path.
    source.Play(AudioSourceScripting::StartForSampleDelay(delay));
}

void AudioSource_PlayDelayed(CorvaEngine::AudioSource* self, float delay)
{
    AudioSource& source = Receiver(self);
    // The text names the native Play(double), just as in AudioSource_Play, so the text alone does
    // not tell which of the two script calls it came from.
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void AudioSource::Play(double)");
    AudioSourceScripting::PlayDelayed(&source, delay);
}

void AudioSource_Stop(CorvaEngine::AudioSource* self)
{
    AudioSource& source = Receiver(self);
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void AudioSource::Stop(bool)");
    source.Stop(true);
}

void AudioSource_INTERNAL_CALL_Pause(CorvaEngine::AudioSource* self)
{
    Receiver(self).Pause();
}

void AudioSource_INTERNAL_CALL_UnPause(CorvaEngine::AudioSource* self)
{
    Receiver(self).UnPause();
}

ScriptingBool AudioSource_get_isPlaying(CorvaEngine::AudioSource* self)
{
    AudioSource& source = Receiver(self);
    // Off the main thread the answer is false whatever the source is doing, so false there does
    // not mean that playback has ended.
    CORVA_AUDIO_MAIN_THREAD_ONLY(ScriptingBool(false), "bool AudioSource::IsPlaying()");
    return ScriptingBool(source.IsPlaying());
}

void AudioSource_PlayOneShot(CorvaEngine::AudioSource* self, CorvaEngine::AudioClip* clip, float volumeScale)
{
    // The clip is tested first: no clip, no receiver test.
    ::AudioClip* native = NativeClip(clip);
    if (native == nullptr)
        return;
    // The receiver is resolved only now, once there is a clip to play, so a dead source raises
    // only when the clip is usable.
    AudioSourceScripting::PlayOneShot(&Receiver(self), native, volumeScale);
}

void AudioSource_set_loop(CorvaEngine::AudioSource* self, ScriptingBool loop)
{
    AudioSource& source = Receiver(self);
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void AudioSource::SetLoop(bool)");
    source.SetLoop(loop.IsTrue());
}

void AudioSource_set_playOnAwake(CorvaEngine::AudioSource* self, ScriptingBool playOnAwake)
{
    AudioSourceScripting::SetPlayOnAwake(&Receiver(self), playOnAwake.IsTrue());
}

void AudioSource_set_panStereo(CorvaEngine::AudioSource* self, float pan)
{
    // The pan goes on exactly as the script gave it, as do the blend and the two distances below.
    // Nothing at this level limits them or compares the minimum distance with the maximum.
    AudioSourceScripting::SetPanStereo(&Receiver(self), pan);
}

void AudioSource_set_spatialBlend(CorvaEngine::AudioSource* self, float blend)
{
    AudioSourceScripting::SetSpatialBlend(&Receiver(self), blend);
}

void AudioSource_set_mute(CorvaEngine::AudioSource* self, ScriptingBool mute)
{
    AudioSourceScripting::SetMute(&Receiver(self), mute.IsTrue());
}

void AudioSource_set_minDistance(CorvaEngine::AudioSource* self, float distance)
{
    AudioSourceScripting::SetMinDistance(&Receiver(self), distance);
}

void AudioSource_set_maxDistance(CorvaEngine::AudioSource* self, float distance)
{
    AudioSourceScripting::SetMaxDistance(&Receiver(self), distance);
}

namespace
{
// Resolves a handle for the clip natives below. A handle of another kind, such as a mixer's, comes
// back as null and ends in an InvalidOperationException instead of being used as the wrong type.
// The dereference relies on the raise not returning.
AudioClipPlayable& ClipPlayableFromScripting(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = PlayableOfKindFromScripting<AudioClipPlayable>(handle);
    if (playable == nullptr)
        RaiseInvalidOperationException(
            "The playable passed as an argument is invalid. It is not an AudioClipPlayable.");
    return *playable;
}

// The same contract for mixers: a clip playable's handle raises here, so the callers can use the
// reference at once.
AudioMixerPlayable& MixerPlayableFromScripting(const PlayableHandle* handle)
{
    AudioMixerPlayable* playable = PlayableOfKindFromScripting<AudioMixerPlayable>(handle);
    if (playable == nullptr)
        RaiseInvalidOperationException(
            "The playable passed as an argument is invalid. It is not an AudioMixerPlayable.");
    return *playable;
}

// Outputs have a handle type and a lookup of their own, apart from playables, but the rule is the
// same: a wrong kind raises and the caller gets a usable reference.
AudioPlayableOutput& AudioOutputFromScripting(const PlayableOutputHandle* handle)
{
    AudioPlayableOutput* output = PlayableOutputOfKindFromScripting<AudioPlayableOutput>(handle);
    if (output == nullptr)
        RaiseInvalidOperationException("This PlayableOutput is invalid. It is not an AudioPlayableOutput.");
    return *output;
}
} // namespace

CorvaEngine::AudioClip* AudioClipPlayable_INTERNAL_CALL_GetClipInternal(const PlayableHandle* handle)
{
    return static_cast<CorvaEngine::AudioClip*>(
        GetOrCreateScriptingWrapper(ClipPlayableFromScripting(handle).GetClip()));
}

void AudioClipPlayable_INTERNAL_CALL_SetClipInternal(const PlayableHandle* handle, CorvaEngine::AudioClip* clip)
{
    // The handle is checked for its kind, the clip is not: a null clip is handed to SetClip.
    ClipPlayableFromScripting(handle).SetClip(NativeClip(clip));
}

ScriptingBool AudioClipPlayable_INTERNAL_CALL_GetLoopedInternal(const PlayableHandle* handle)
{
    return ScriptingBool(ClipPlayableFromScripting(handle).GetLooped());
}

void AudioClipPlayable_INTERNAL_CALL_SetLoopedInternal(const PlayableHandle* handle, ScriptingBool looped)
{
    ClipPlayableFromScripting(handle).SetLooped(looped.IsTrue());
}

ScriptingBool AudioClipPlayable_INTERNAL_CALL_GetIsPlayingInternal(const PlayableHandle* handle)
{
    // The answer comes from the playable's channel, so it should not be read as the state of the
    // graph or of the playable itself.
    return ScriptingBool(ClipPlayableFromScripting(handle).IsChannelPlaying());
}

double AudioClipPlayable_INTERNAL_CALL_GetStartDelayInternal(const PlayableHandle* handle)
{
    return ClipPlayableFromScripting(handle).GetStartDelay();
}

void AudioClipPlayable_INTERNAL_CALL_SetStartDelayInternal(const PlayableHandle* handle, double delay)
{
    ClipPlayableFromScripting(handle).SetStartDelay(delay);
}

double AudioClipPlayable_INTERNAL_CALL_GetPauseDelayInternal(const PlayableHandle* handle)
{
    return ClipPlayableFromScripting(handle).GetPauseDelay();
}

void AudioClipPlayable_INTERNAL_CALL_SetPauseDelayInternal(const PlayableHandle* handle, double delay)
{
    ClipPlayableFromScripting(handle).SetPauseDelay(delay);
}

ScriptingBool AudioClipPlayable_INTERNAL_CALL_InternalCreateAudioClipPlayable(const PlayableGraphHandle* graph,
                                                                              CorvaEngine::AudioClip* clip,
                                                                              ScriptingBool looping,
                                                                              PlayableHandle* handle)
{
    // The new playable belongs to the graph found from the handle; the script receives a handle to
    // it, not the object. The result is dereferenced right away, so the creation function must
    // either return an object or raise.
    AudioClipPlayable* playable =
        CreateAudioClipPlayable(PlayableGraphFromScripting(graph), NativeClip(clip), looping.IsTrue());
    *handle = GetPlayableHandle(*playable);
    // A normal return is always true, so failure can reach the script only as an exception.
    return true;
}

ScriptingBool AudioClipPlayable_INTERNAL_CALL_ValidateType(const PlayableHandle* handle)
{
    // Uses the general lookup, not ClipPlayableFromScripting, because a playable of another kind
    // is a valid question here: a mixer's handle should give false, not an exception.
    const Nakri::ClassInfo* own = PlayableFromScripting(handle).GetScriptClass();
    // The null test matters when the managed class was not found. The cached entry is then null,
    // and a playable without a script class would otherwise match it, null against null, and pass
    // as a clip playable.
    return ScriptingBool(own != nullptr && own == GetAudioScriptingClasses().audioClipPlayable);
}

ScriptingBool AudioMixerPlayable_INTERNAL_CALL_GetAutoNormalizeInternal(const PlayableHandle* handle)
{
    return ScriptingBool(MixerPlayableFromScripting(handle).GetAutoNormalize());
}

void AudioMixerPlayable_INTERNAL_CALL_SetAutoNormalizeInternal(const PlayableHandle* handle, ScriptingBool normalize)
{
    MixerPlayableFromScripting(handle).SetAutoNormalize(normalize.IsTrue());
}

ScriptingBool AudioMixerPlayable_INTERNAL_CALL_CreateAudioMixerPlayableInternal(const PlayableGraphHandle* graph,
                                                                                int32_t inputCount,
                                                                                ScriptingBool normalizeInputVolumes,
                                                                                PlayableHandle* handle)
{
    // A negative count raises; the playable stays in its graph.
    AudioMixerPlayable* playable =
        CreateAudioMixerPlayable(PlayableGraphFromScripting(graph), inputCount, normalizeInputVolumes.IsTrue());
    *handle = GetPlayableHandle(*playable);
    // As with the clip playable, true is the only value returned; a rejected count never gets this
    // far, so the handle is then left unwritten.
    return true;
}

CorvaEngine::AudioSource* AudioPlayableOutput_INTERNAL_CALL_InternalGetTarget(const PlayableOutputHandle* handle)
{
    // The output's kind is checked before its target is read, so a handle to some other output
    // raises instead of yielding a source.
    return static_cast<CorvaEngine::AudioSource*>(
        GetOrCreateScriptingWrapper(AudioOutputFromScripting(handle).GetTarget()));
}

void AudioPlayableOutput_INTERNAL_CALL_InternalSetTarget(const PlayableOutputHandle* handle,
                                                         CorvaEngine::AudioSource* target)
{
    // The target goes through GetCachedNativePointer and not Receiver, so a null pointer raises
    // nothing here and is passed to SetTarget.
    AudioOutputFromScripting(handle).SetTarget(static_cast<AudioSource*>(GetCachedNativePointer(target)));
}

ScriptingBool AudioPlayableGraphExtensions_INTERNAL_CALL_InternalCreateAudioOutput(const PlayableGraphHandle* graph,
                                                                                   System::String* name,
                                                                                   PlayableOutputHandle* handle)
{
    PlayableGraph& owner = PlayableGraphFromScripting(graph);
    // The converted name is held in a local so that the pointer from c_str stays valid throughout
    // the creation call.
    const core::string text = ScriptingStringToCoreString(name);
    AudioPlayableOutput* output = CreateAudioOutput(owner, text.c_str());
    *handle = GetOutputHandle(*output);
    // Reached only after the handle has been filled in, so a script that sees true can use the
    // handle.
    return true;
}
