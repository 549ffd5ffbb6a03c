#pragma once

// The audio playables as script values: a clip playable and a mixer playable
// (each one playable handle) and the output that sends a graph's sound to an
// audio source (one output handle). Nearly every member is an internal call;
// the clip playable's delay rules are its own.

#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Managed/CorvaEngine/Playables/Playable.h"

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
class AudioClip;
class AudioSource;

namespace Audio
{
struct AudioClipPlayable
{
    Playables::PlayableHandle m_Handle;

    // A valid handle of another kind raises InvalidCastException.
    void Construct(Playables::PlayableHandle handle);
    // The duration becomes the clip's length when there is a clip.
    static AudioClipPlayable Create(Playables::PlayableGraph graph, AudioClip* clip, bool looping);
    // The null handle when no playable was made.
    static Playables::PlayableHandle CreateHandle(Playables::PlayableGraph graph, AudioClip* clip, bool looping);
    Playables::PlayableHandle GetHandle() const { return m_Handle; }
    // To a Playable without a test; from one through the constructor's test.
    static Playables::Playable op_Implicit(AudioClipPlayable playable)
    {
        return Playables::Playable{playable.m_Handle};
    }
    static AudioClipPlayable op_Explicit(Playables::Playable playable);
    // Same handle: same address and version.
    bool Equals(AudioClipPlayable other) const
    {
        return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle);
    }

    AudioClip* GetClip();
    void SetClip(AudioClip* value);
    bool GetLooped();
    void SetLooped(bool value);
    bool IsPlaying();
    double GetStartDelay();
    // Warns when a short delay meets a playing playable; sets it all the same.
    void SetStartDelay(double value);
    double GetPauseDelay();
    // Refuses a short delay on a playing playable with ArgumentException.
    void SetPauseDelay(double value);
    // Plays from startTime after startDelay, for duration seconds (0: to the end).
    void PlaySegment(double startTime, double startDelay, double duration);
    void PlaySegment(double startTime, double startDelay);

    static bool ValidateType(Playables::PlayableHandle handle);

    static void Register(Nakri::ImageBuilder& image);

private:
    void WarnOnShortStartDelay(double delay);
};
static_assert(sizeof(AudioClipPlayable) == sizeof(Playables::PlayableHandle), "a playable is its handle");

struct AudioMixerPlayable
{
    Playables::PlayableHandle m_Handle;

    void Construct(Playables::PlayableHandle handle);
    static AudioMixerPlayable Create(Playables::PlayableGraph graph, int32_t inputCount, bool normalizeInputVolumes);
    static Playables::PlayableHandle CreateHandle(Playables::PlayableGraph graph, int32_t inputCount,
                                                  bool normalizeInputVolumes);
    Playables::PlayableHandle GetHandle() const { return m_Handle; }
    // To a Playable without a test; from one through the constructor's test.
    static Playables::Playable op_Implicit(AudioMixerPlayable playable)
    {
        return Playables::Playable{playable.m_Handle};
    }
    static AudioMixerPlayable op_Explicit(Playables::Playable playable);
    // Same handle: same address and version.
    bool Equals(AudioMixerPlayable other) const
    {
        return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle);
    }

    // Kept for scripts; the mixing does not use it.
    bool GetAutoNormalizeVolumes();
    void SetAutoNormalizeVolumes(bool value);

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(AudioMixerPlayable) == sizeof(Playables::PlayableHandle), "a playable is its handle");

struct AudioPlayableOutput
{
    Playables::PlayableOutputHandle m_Handle;

    void Construct(Playables::PlayableOutputHandle handle);
    // Null when no output was made.
    static AudioPlayableOutput Create(Playables::PlayableGraph graph, System::String* name, AudioSource* target);
    static AudioPlayableOutput get_Null();
    Playables::PlayableOutputHandle GetHandle() const { return m_Handle; }
    // To a PlayableOutput without a test; from one through the constructor's test.
    static Playables::PlayableOutput op_Implicit(AudioPlayableOutput output)
    {
        return Playables::PlayableOutput(output.m_Handle);
    }
    static AudioPlayableOutput op_Explicit(Playables::PlayableOutput output);

    AudioSource* GetTarget();
    void SetTarget(AudioSource* value);

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(AudioPlayableOutput) == sizeof(Playables::PlayableOutputHandle), "an output is its handle");

// The three types, and the graph extension that makes audio outputs.
void RegisterAudioPlayables(Nakri::ImageBuilder& image);
} // namespace Audio

namespace Playables
{
class AudioPlayableGraphExtensions : public System::Object
{
    NAKRI_CLASS(AudioPlayableGraphExtensions, System::Object)

public:
    static bool InternalCreateAudioOutput(PlayableGraph* graph, System::String* name, PlayableOutputHandle* handle);
};
} // namespace Playables
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Audio::AudioClipPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Audio::AudioMixerPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Audio::AudioPlayableOutput);
