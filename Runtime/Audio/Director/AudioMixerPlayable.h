#pragma once

#include "Runtime/Audio/Director/AudioPlayable.h"

class PlayableGraph;

// Mixes its inputs by their weights: a kit mixer unit above its group's
// head, whose output connection carries the mixer's own weight.
class AudioMixerPlayable : public AudioPlayable
{
public:
    explicit AudioMixerPlayable(bool autoNormalize = false) : m_AutoNormalize(autoNormalize) {}

    const Nakri::ClassInfo* GetScriptClass() const override;
    void OnDestroy() override;

    void AttachToGroup(FMOD::System* system) override;
    void FetchConnection(FMOD::System* system) override;
    void ClearConnection(FMOD::System* system) override;
    void Detach(FMOD::System* system) override;
    void SetWeight(float weight) override;

    // Kept for the scripting API; the mixing does not use it.
    bool GetAutoNormalize() const { return m_AutoNormalize; }
    void SetAutoNormalize(bool autoNormalize) { m_AutoNormalize = autoNormalize; }
    FMOD::DSP* GetDSP() const { return m_DSP; }
    FMOD::DSPConnection* GetDSPConnection() const { return m_DSPConnection; }

private:
    FMOD::DSP* m_DSP = nullptr;
    FMOD::DSPConnection* m_DSPConnection = nullptr;
    bool m_AutoNormalize;
};

// In the graph with that many inputs (a negative count raises, as for every
// playable).
AudioMixerPlayable* CreateAudioMixerPlayable(PlayableGraph& graph, int32_t inputCount, bool autoNormalize);
