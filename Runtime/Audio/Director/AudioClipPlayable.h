#pragma once

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Director/AudioPlayable.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/PPtr.h"

class PlayableGraph;

// Plays one clip on a channel of its own: started once per play (or per
// seek, speed or delay change) at the frame's DSP clock plus its start
// delay, ended by the kit at the clock its pause delay names.
class AudioClipPlayable : public AudioPlayable
{
public:
    AudioClipPlayable() = default;

    void PrepareFrame(const PlayableEvaluationContext& context) override;
    void SetTime(double time) override;
    const Nakri::ClassInfo* GetScriptClass() const override;
    void OnPlayerPause(bool paused) override;
    void OnPlayStateChanged(PlayState effectiveState) override;
    void OnDestroy() override;
    void AdvanceTime(double delta) override;
    // A clip playable has no inputs.
    bool SetInputConnection(Playable* source, int32_t port) override;

    void AttachToGroup(FMOD::System* system) override;
    void ApplyPlayback(FMOD::System* system, AudioSource* target, bool playing, uint64_t dspClock,
                       uint32_t sampleRate) override;
    void Detach(FMOD::System* system) override;
    void SetWeight(float weight) override;

    // Stops the channel; null clears the clip.
    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const { return m_Clip.Resolve(); }
    void SetLooped(bool looped);
    bool GetLooped() const { return m_Looped; }
    bool IsChannelPlaying() const;
    // A delay that is negative or not finite is refused with a warning and
    // the stored one stays.
    void SetStartDelay(double delay);
    void SetPauseDelay(double delay);
    double GetStartDelay() const { return m_StartDelay; }
    double GetPauseDelay() const { return m_PauseDelay; }
    // Whether the playable is a clip playable (the scripting API's type test).
    static bool ValidateType(const Playable& playable);

    const SoundChannel& GetChannel() const { return m_Channel; }
    bool IsStarted() const { return m_Started; }

private:
    // ApplyPlayback past its steady case.
    void ApplyChangedPlayback(FMOD::System* system, AudioSource* target, bool playing, uint64_t dspClock,
                              uint32_t sampleRate);
    void StartClip(uint64_t dspClock, uint32_t sampleRate);
    void StopChannel();

    PPtr<AudioClip> m_Clip;
    bool m_Looped = false;
    bool m_Started = false;
    double m_StartDelay = 0.0;
    double m_PauseDelay = 0.0;
    bool m_SeekRequired = false;
    bool m_ParametersChanged = false;
    float m_Speed = 1.0f;
    SoundChannel m_Channel;
    // The source the channel was last handed to, and that source's
    // generation then.
    int32_t m_HandedTo = 0;
    uint32_t m_HandedGeneration = 0;
};

// In the graph, with the clip (none for null) and the loop flag.
AudioClipPlayable* CreateAudioClipPlayable(PlayableGraph& graph, AudioClip* clip, bool looped);
