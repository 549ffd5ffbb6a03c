#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Director/PlayableOutput.h"

#include <cstdint>

class AudioSource;

// Sends the audio of the tree below its source to an audio source's dry
// group (or, without one, the audio manager's group without effects). It
// mirrors the tree in kit channel groups and mixer units after each
// evaluated frame, in its stage-5 function.
class AudioPlayableOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;

    const Nakri::ClassInfo* GetScriptClass() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    int32_t GetAcceptedKind() const override;
    // {OnApplyFMOD, stage 5}.
    void CollectStageCallbacks(dynamic_array<StageCallbackEntry>& entries) override;
    void SetSourceInputPort(int32_t port) override;
    void OnTopologyChanged() override;
    // Keeps the frame's DSP clock and rate for OnApplyFMOD.
    void OnFrameBegin(const PlayableFrameInfo& info) override;

    AudioSource* GetTarget() const;
    void SetTarget(AudioSource* source);
    bool IsStructureChanged() const { return m_StructureChanged; }
    uint64_t GetPendingDSPClock() const { return m_PendingDSPClock; }

    // The stage function: the group tree rebuilt where the structure
    // changed, then the playback and weights, for each output with a
    // pending frame.
    static void OnApplyFMOD(const dynamic_array<PlayableOutput*>& outputs);

private:
    void Apply(FMOD::System* system);

    PPtr<AudioSource> m_Target;
    bool m_StructureChanged = false;
    // 0: no evaluated frame waits.
    uint64_t m_PendingDSPClock = 0;
    uint32_t m_PendingSampleRate = 0;
};

// Named by the CRC-32 of the name's UTF-8 bytes, at the head of the graph's
// outputs, without source or target.
AudioPlayableOutput* CreateAudioOutput(PlayableGraph& graph, const char* name);
