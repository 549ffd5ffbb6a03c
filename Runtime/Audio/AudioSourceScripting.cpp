/*
 * Turns script calls on an audio source into stored fields or calls on the source itself. A null
 * source is tolerated throughout: commands are dropped, and getters answer zero, null or false.
 * Float setters pass their value through AcceptFromScript, then store it clamped or forward it to
 * the source. Play and PlayDelayed both end in AudioSource::Play, where the sign of the argument
 * matters: zero starts at once, a negative value is a delay from now.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// Script values that are not finite pass every clamp: they are refused with
// the pitch setter's warning.
bool AcceptFromScript(float value, const char* name, const AudioSource* self)
{
    if (std::isfinite(value))
        return true;
    LogReportFormat(kLogModeWarning, self != nullptr ? self->GetInstanceID() : 0,
                    "Attempt to set %s to %s value from script ignored!", name, std::isnan(value) ? "NaN" : "infinite");
    return false;
}
} // namespace

namespace AudioSourceScripting
{
float GetVolume(const AudioSource* self)
{
    return self != nullptr ? self->m_Volume : 0.0f;
}

void SetVolume(AudioSource* self, float volume)
{
    // Out of range but finite volumes are clamped without a warning, so 1.7 is stored as 1.
    if (self != nullptr && AcceptFromScript(volume, "volume", self))
        self->m_Volume = std::clamp(volume, 0.0f, 1.0f);
}

void SetPitch(AudioSource* self, float pitch)
{
    // The value is tested before the pointer, so a NaN pitch on a null source still logs, under
    // instance ID 0. The other setters test the pointer first and stay silent.
    if (AcceptFromScript(pitch, "pitch", self) && self != nullptr)
        self->SetPitch(pitch);
}

void SetTime(AudioSource* self, float seconds)
{
    if (self != nullptr && AcceptFromScript(seconds, "time", self))
        self->SetTime(seconds);
}

AudioClip* GetClip(const AudioSource* self)
{
    return self != nullptr ? self->GetAudioClip() : nullptr;
}

void SetClip(AudioSource* self, AudioClip* clip)
{
    if (self != nullptr)
        self->SetAudioClip(clip);
}

void Play(AudioSource* self, uint64_t delay)
{
    if (self == nullptr)
        return;
    // The warning does not cancel the call: a nonzero delay is still converted and honoured below.
    if (delay != 0)
        LogReport(kLogModeWarning,
                  "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed "
                  "instead!",
                  self->GetInstanceID());
    self->Play(StartForSampleDelay(delay));
}

double StartForSampleDelay(uint64_t delay)
{
    // A delay from now, as PlayDelayed takes it: a positive time would be an
    // absolute audio time, which has long passed, and play at once.
    constexpr double kSecondsPerSampleFromNow = -2.2675736961451248e-05;
    // The scale is fixed, whatever rate the output runs at: 44100 samples give -1.0 second, 22050
    // give -0.5.
    return static_cast<double>(delay) * kSecondsPerSampleFromNow;
}

void PlayDelayed(AudioSource* self, float seconds)
{
    if (self == nullptr)
        return;
    // -infinity is negative and plays at once; NaN and +infinity name no start.
    if (std::isnan(seconds) || seconds == std::numeric_limits<float>::infinity())
    {
        LogReportFormat(kLogModeWarning, self->GetInstanceID(),
                        "Attempt to play with a delay of %s seconds from script ignored!",
                        std::isnan(seconds) ? "NaN" : "infinite");
        return;
    }
    // A delay of 1.5 is passed on as -1.5, while -2 becomes 0 and starts at once.
    self->Play(seconds < 0.0f ? 0.0 : -static_cast<double>(seconds));
}

void Stop(AudioSource* self)
{
    if (self != nullptr)
        self->Stop(true);
}

void Pause(AudioSource* self)
{
    if (self != nullptr)
        self->Pause();
}

void UnPause(AudioSource* self)
{
    if (self != nullptr)
        self->UnPause();
}

bool IsPlaying(AudioSource* self)
{
    return self != nullptr && self->IsPlaying();
}

void PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale)
{
    // The clip is dereferenced for the call, so null has to be ruled out here; it is dropped
    // without a warning.
    if (self != nullptr && clip != nullptr && AcceptFromScript(volumeScale, "volumeScale", self))
        self->PlayOneShot(*clip, volumeScale);
}

void SetLoop(AudioSource* self, bool loop)
{
    if (self != nullptr)
        self->SetLoop(loop);
}

void SetPlayOnAwake(AudioSource* self, bool playOnAwake)
{
    if (self != nullptr)
        self->m_PlayOnAwake = playOnAwake;
}

void SetPanStereo(AudioSource* self, float pan)
{
    if (self != nullptr && AcceptFromScript(pan, "panStereo", self))
        self->m_Pan2D = std::clamp(pan, -1.0f, 1.0f);
}

void SetSpatialBlend(AudioSource* self, float blend)
{
    if (self != nullptr && AcceptFromScript(blend, "spatialBlend", self))
        self->SetSpatialBlend(blend);
}

void SetMute(AudioSource* self, bool mute)
{
    if (self != nullptr)
        self->m_Mute = mute;
}

void SetMinDistance(AudioSource* self, float distance)
{
    // Only the lower bound is enforced: -3 is stored as 0.
    if (self != nullptr && AcceptFromScript(distance, "minDistance", self))
        self->m_MinDistance = std::max(distance, 0.0f);
}

void SetMaxDistance(AudioSource* self, float distance)
{
    // The stored minimum is the floor, so with a minimum of 5 a request for 2 stores 5.
    if (self != nullptr && AcceptFromScript(distance, "maxDistance", self))
        self->m_MaxDistance = std::max(distance, self->m_MinDistance);
}
} // namespace AudioSourceScripting
