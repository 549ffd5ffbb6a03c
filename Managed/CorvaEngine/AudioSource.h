#pragma once

#include "Managed/CorvaEngine/Object.h"

#include <cstdint>

namespace CorvaEngine
{
class AudioClip;

// Plays a clip in the scene. A null or destroyed source raises
// NullReferenceException, except where a member says otherwise.
class AudioSource : public Behaviour
{
    NAKRI_CLASS(AudioSource, Behaviour)

public:
    float get_volume();
    void set_volume(float value);
    // A non-finite pitch is only warned about, even on a dead source.
    void set_pitch(float value);
    void set_time(float value);
    AudioClip* get_clip();
    void set_clip(AudioClip* value);
    // The delay counts samples at 44100 Hz; any other than 0 is deprecated.
    void Play(uint64_t delay);
    void Play() { Play(uint64_t(0)); }
    void PlayDelayed(float delay);
    void Stop();
    void Pause() { INTERNAL_CALL_Pause(this); }
    void UnPause() { INTERNAL_CALL_UnPause(this); }
    bool get_isPlaying();
    // A null or destroyed clip does nothing, even on a dead source.
    void PlayOneShot(AudioClip* clip, float volumeScale);
    void PlayOneShot(AudioClip* clip) { PlayOneShot(clip, 1.0f); }
    void set_loop(bool value);
    void set_playOnAwake(bool value);
    void set_panStereo(float value);
    void set_spatialBlend(float value);
    void set_mute(bool value);
    void set_minDistance(float value);
    void set_maxDistance(float value);

    static void Register(Nakri::ImageBuilder& image);

private:
    static void INTERNAL_CALL_Pause(AudioSource* self);
    static void INTERNAL_CALL_UnPause(AudioSource* self);
};

// The audio manager's master volume and pause.
class AudioListener : public Behaviour
{
    NAKRI_CLASS(AudioListener, Behaviour)

public:
    static float get_volume();
    static void set_pause(bool value);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
