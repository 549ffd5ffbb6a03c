#include "Runtime/Mono/Bindings/AudioBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cmath>

namespace
{
AudioSource& Receiver(CorvaEngine::AudioSource* self)
{
    return *GetNativeObjectOrThrow<AudioSource>(self);
}

::AudioClip* NativeClip(CorvaEngine::AudioClip* clip)
{
    return static_cast<::AudioClip*>(GetCachedNativePointer(clip));
}

// The receiver's ID for a warning that comes before the receiver test; off
// the main thread the object may be going away, so none.
int32_t WarningContext(CorvaEngine::AudioSource* self)
{
    return CurrentThreadIsMainThread() ? ScriptingObjectToInstanceID(self) : 0;
}
} // namespace

float AudioClip_get_length(CorvaEngine::AudioClip* self)
{
    ::AudioClip& clip = *GetNativeObjectOrThrow<::AudioClip>(self);
    CORVA_AUDIO_MAIN_THREAD_ONLY(0.0f, "float AudioClip::GetLength() const");
    return clip.GetLength();
}

float AudioListener_get_volume()
{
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
    if (std::isnan(pitch))
        return LogReport(kLogModeWarning, "Attempt to set pitch to NaN value from script ignored!",
                         WarningContext(self));
    AudioSource& source = Receiver(self);
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void AudioSource::SetPitch(float)");
    source.SetPitch(pitch);
}

void AudioSource_set_time(CorvaEngine::AudioSource* self, float seconds)
{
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
    Receiver(self).SetAudioClip(NativeClip(clip));
}

void AudioSource_Play(CorvaEngine::AudioSource* self, uint64_t delay)
{
    if (delay != 0)
        LogReport(kLogModeWarning,
                  "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                  WarningContext(self));
    AudioSource& source = Receiver(self);
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void AudioSource::Play(double)");
    source.Play(AudioSourceScripting::StartForSampleDelay(delay));
}

void AudioSource_PlayDelayed(CorvaEngine::AudioSource* self, float delay)
{
    AudioSource& source = Receiver(self);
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
    CORVA_AUDIO_MAIN_THREAD_ONLY(ScriptingBool(false), "bool AudioSource::IsPlaying()");
    return ScriptingBool(source.IsPlaying());
}

void AudioSource_PlayOneShot(CorvaEngine::AudioSource* self, CorvaEngine::AudioClip* clip, float volumeScale)
{
    // The clip is tested first: no clip, no receiver test.
    ::AudioClip* native = NativeClip(clip);
    if (native == nullptr)
        return;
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
