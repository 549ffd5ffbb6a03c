/*
 * Forwards the script-side members of the audio source and the listener to the engine. Each body
 * holds one static call object that names its engine function, and passes its arguments on
 * unchanged, so range checks and playback state are not handled here. Source members mostly go
 * through InternalMethodCall with the object as first argument; static functions, including the
 * listener's, use InternalCall. Register then lists the members under the names scripts use, with
 * overloads sharing one name.
 */
#include "Managed/CorvaEngine/AudioSource.h"

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
// Constant-initialized, so the class infos are in place before any dynamic initializer runs,
// whatever the order of the translation units.
constinit Nakri::ClassInfo AudioSource::s_Class{Nakri::DescribeClass<AudioSource>("CorvaEngine", "AudioSource")};
constinit Nakri::ClassInfo AudioListener::s_Class{Nakri::DescribeClass<AudioListener>("CorvaEngine", "AudioListener")};

float AudioSource::get_volume()
{
    // The string must match the engine's name for the function in full: namespace, class, two
    // colons, method. The template's signature must match as well, since the compiler cannot check
    // it against the engine's side. The same holds for every call below.
    static constinit InternalMethodCall<float(AudioSource*)> call("CorvaEngine.AudioSource::get_volume");
    return call(this);
}

void AudioSource::set_volume(float value)
{
    // The value is passed as given, with no clamping on this side; a caller that needs a range
    // must keep to it before the call.
    static constinit InternalMethodCall<void(AudioSource*, float)> call("CorvaEngine.AudioSource::set_volume");
    call(this, value);
}

void AudioSource::set_pitch(float value)
{
    static constinit InternalMethodCall<void(AudioSource*, float)> call("CorvaEngine.AudioSource::set_pitch");
    call(this, value);
}

void AudioSource::set_time(float value)
{
    static constinit InternalMethodCall<void(AudioSource*, float)> call("CorvaEngine.AudioSource::set_time");
    call(this, value);
}

AudioClip* AudioSource::get_clip()
{
    // The engine is asked each time. No clip pointer is kept here, so there is no cached copy to
    // update when set_clip runs.
    static constinit InternalMethodCall<AudioClip*(AudioSource*)> call("CorvaEngine.AudioSource::get_clip");
    return call(this);
}

void AudioSource::set_clip(AudioClip* value)
{
    static constinit InternalMethodCall<void(AudioSource*, AudioClip*)> call("CorvaEngine.AudioSource::set_clip");
    call(this, value);
}

void AudioSource::Play(uint64_t delay)
{
    // The delay is a whole number. A fractional argument is cut off on the way in: Play(0.5f)
    // arrives here as 0, while PlayDelayed(0.5f) keeps the 0.5.
    static constinit InternalMethodCall<void(AudioSource*, uint64_t)> call("CorvaEngine.AudioSource::Play");
    call(this, delay);
}

void AudioSource::PlayDelayed(float delay)
{
    // A separate engine function from Play, taking a float, so the two delays are not converted
    // into each other here.
    static constinit InternalMethodCall<void(AudioSource*, float)> call("CorvaEngine.AudioSource::PlayDelayed");
    call(this, delay);
}

void AudioSource::Stop()
{
    static constinit InternalMethodCall<void(AudioSource*)> call("CorvaEngine.AudioSource::Stop");
    call(this);
}

// Static, with the source passed as an ordinary argument named self. That is why it uses
// InternalCall where the instance members use InternalMethodCall.
void AudioSource::INTERNAL_CALL_Pause(AudioSource* self)
{
    static constinit InternalCall<void(AudioSource*)> call("CorvaEngine.AudioSource::INTERNAL_CALL_Pause");
    call(self);
}

void AudioSource::INTERNAL_CALL_UnPause(AudioSource* self)
{
    static constinit InternalCall<void(AudioSource*)> call("CorvaEngine.AudioSource::INTERNAL_CALL_UnPause");
    call(self);
}

bool AudioSource::get_isPlaying()
{
    // The engine's answer arrives as ScriptingBool and IsTrue turns it into a C++ bool. Keep
    // ScriptingBool in the signature, since the call is made with exactly the types written there.
    static constinit InternalMethodCall<ScriptingBool(AudioSource*)> call("CorvaEngine.AudioSource::get_isPlaying");
    return call(this).IsTrue();
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    // Clip and scale travel with this one call; neither set_clip nor set_volume is called, so this
    // side does not change the source's own clip or volume.
    static constinit InternalMethodCall<void(AudioSource*, AudioClip*, float)> call(
        "CorvaEngine.AudioSource::PlayOneShot");
    call(this, clip, volumeScale);
}

void AudioSource::set_loop(bool value)
{
    // The bool converts to ScriptingBool as it is passed, as in the other flag setters.
    static constinit InternalMethodCall<void(AudioSource*, ScriptingBool)> call("CorvaEngine.AudioSource::set_loop");
    call(this, value);
}

void AudioSource::set_playOnAwake(bool value)
{
    static constinit InternalMethodCall<void(AudioSource*, ScriptingBool)> call(
        "CorvaEngine.AudioSource::set_playOnAwake");
    call(this, value);
}

void AudioSource::set_panStereo(float value)
{
    static constinit InternalMethodCall<void(AudioSource*, float)> call("CorvaEngine.AudioSource::set_panStereo");
    call(this, value);
}

void AudioSource::set_spatialBlend(float value)
{
    static constinit InternalMethodCall<void(AudioSource*, float)> call("CorvaEngine.AudioSource::set_spatialBlend");
    call(this, value);
}

void AudioSource::set_mute(bool value)
{
    static constinit InternalMethodCall<void(AudioSource*, ScriptingBool)> call("CorvaEngine.AudioSource::set_mute");
    call(this, value);
}

void AudioSource::set_minDistance(float value)
{
    static constinit InternalMethodCall<void(AudioSource*, float)> call("CorvaEngine.AudioSource::set_minDistance");
    call(this, value);
}

void AudioSource::set_maxDistance(float value)
{
    static constinit InternalMethodCall<void(AudioSource*, float)> call("CorvaEngine.AudioSource::set_maxDistance");
    call(this, value);
}

// Play and PlayOneShot are overloaded, so a bare member pointer would be ambiguous as a template
// argument. The aliases pick one overload each, and both are registered under the same name, told
// apart by their parameters.
void AudioSource::Register(Nakri::ImageBuilder& image)
{
    using PlayWithDelay = void (AudioSource::*)(uint64_t);
    using PlayNow = void (AudioSource::*)();
    using OneShotScaled = void (AudioSource::*)(AudioClip*, float);
    using OneShot = void (AudioSource::*)(AudioClip*);
    // The INTERNAL_CALL_ entries are registered as private beside the public Pause and UnPause. A
    // new member needs its own line here as well as its body above.
    image.Class<AudioSource>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&AudioSource::get_volume>("get_volume")
        .Method<&AudioSource::set_volume>("set_volume")
        .Method<&AudioSource::set_pitch>("set_pitch")
        .Method<&AudioSource::set_time>("set_time")
        .Method<&AudioSource::get_clip>("get_clip")
        .Method<&AudioSource::set_clip>("set_clip")
        .Method<static_cast<PlayWithDelay>(&AudioSource::Play)>("Play")
        .Method<static_cast<PlayNow>(&AudioSource::Play)>("Play")
        .Method<&AudioSource::PlayDelayed>("PlayDelayed")
        .Method<&AudioSource::Stop>("Stop")
        .Method<&AudioSource::Pause>("Pause")
        .Method<&AudioSource::INTERNAL_CALL_Pause>("INTERNAL_CALL_Pause", Nakri::kMethodPrivate)
        .Method<&AudioSource::UnPause>("UnPause")
        .Method<&AudioSource::INTERNAL_CALL_UnPause>("INTERNAL_CALL_UnPause", Nakri::kMethodPrivate)
        .Method<&AudioSource::get_isPlaying>("get_isPlaying")
        .Method<static_cast<OneShotScaled>(&AudioSource::PlayOneShot)>("PlayOneShot")
        .Method<static_cast<OneShot>(&AudioSource::PlayOneShot)>("PlayOneShot")
        .Method<&AudioSource::set_loop>("set_loop")
        .Method<&AudioSource::set_playOnAwake>("set_playOnAwake")
        .Method<&AudioSource::set_panStereo>("set_panStereo")
        .Method<&AudioSource::set_spatialBlend>("set_spatialBlend")
        .Method<&AudioSource::set_mute>("set_mute")
        .Method<&AudioSource::set_minDistance>("set_minDistance")
        .Method<&AudioSource::set_maxDistance>("set_maxDistance");
}

float AudioListener::get_volume()
{
    // No object is passed: the listener's volume is read through a static function, so it does not
    // belong to one listener instance.
    static constinit InternalCall<float()> call("CorvaEngine.AudioListener::get_volume");
    return call();
}

void AudioListener::set_pause(bool value)
{
    // Static too, so the pause flag is sent without naming a listener.
    static constinit InternalCall<void(ScriptingBool)> call("CorvaEngine.AudioListener::set_pause");
    call(value);
}

void AudioListener::Register(Nakri::ImageBuilder& image)
{
    // Only the volume getter and the pause setter are registered, so scripts get no volume setter
    // or pause getter from this list.
    image.Class<AudioListener>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&AudioListener::get_volume>("get_volume")
        .Method<&AudioListener::set_pause>("set_pause");
}
} // namespace CorvaEngine
