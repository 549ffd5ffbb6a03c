#pragma once

#include "Runtime/Audio/AudioMixerLink.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// A mixer over a constant block made in memory (no mixer asset loads from
// files): it holds the constant and the runtime memory, starts snapshot
// transitions and weighted blends, takes scripts' values for exposed
// parameters and the groups' mute and solo, and joins the audio manager's
// mixer registry while it lives.
class AudioMixer final : public IAudioMixer
{
public:
    explicit AudioMixer(const char* name);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // A copy of the block becomes the constant once it is accepted; a refused
    // block is reported with one error and leaves the mixer without one.
    bool SetConstant(const void* block, size_t size);
    const AudioMixerConstant* GetConstant() const;
    AudioMixerMemory* GetMemory() const { return m_Memory; }

    void SetInitialSnapshot(int snapshot) { m_InitialSnapshot = snapshot; }
    void SetSuspend(bool enabled, float thresholdDecibels);
    void SetUpdateMode(int mode) { m_UpdateMode = mode; }
    void SetOutput(IAudioMixer* mixer, const AudioMixerGroupID& group);
    // The instance IDs of the mixer group objects that stand for its groups.
    void SetGroupInstanceIDs(const dynamic_array<int32_t>& ids) { m_GroupInstanceIDs = ids; }

    // From the current values towards a snapshot, or towards the blend of
    // snapshots by their weights, over seconds.
    void TransitionToSnapshot(int snapshot, float seconds);
    void TransitionToSnapshots(const int* snapshots, const float* weights, size_t count, float seconds);
    // A script's value for an exposed parameter; -inf gives it back to the snapshots.
    bool SetExposedValue(uint32_t exposedIndex, float value);
    void SetGroupMute(uint32_t group, bool mute);
    void SetGroupSolo(uint32_t group, bool solo);

    const char* GetMixerName() const override { return m_Name.c_str(); }
    bool HasRuntimeMemory() const override { return m_Memory != nullptr; }
    bool CreateRuntimeMemory(FMOD::System* system) override;
    void FinishRuntimeSetup() override;
    void ApplyInitialState() override;
    void ReleaseRuntimeMemory() override;
    void GetGroupMuteSolo(dynamic_array<MixerGroupMuteSolo>& groups) const override;
    void SetGroupMuted(size_t groupIndex, bool muted) override;
    int GetUpdateMode() const override { return m_UpdateMode; }
    bool IsSuspendEnabled() const override { return m_SuspendEnabled; }
    float GetSuspendThresholdDecibels() const override { return m_SuspendThreshold; }
    void UpdateRuntime(float deltaTime, float suspendThreshold) override;
    bool GetOutputGroup(IAudioMixer*& mixer, AudioMixerGroupID& group) const override;
    FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerGroupID& group) override;
    void ConnectOutput(FMOD::ChannelGroup* target) override;
    bool OwnsGroup(int32_t groupInstanceID) const override;

private:
    void BeginTransition(float seconds);

    core::string m_Name;
    dynamic_array<uint32_t> m_Constant; // word-aligned copy of the block
    AudioMixerMemory* m_Memory = nullptr;
    FMOD::System* m_System = nullptr;
    int m_InitialSnapshot = 0;
    bool m_SuspendEnabled = false;
    float m_SuspendThreshold = -80.0f;
    int m_UpdateMode = 0;
    IAudioMixer* m_Output = nullptr;
    AudioMixerGroupID m_OutputGroup{};
    dynamic_array<int32_t> m_GroupInstanceIDs;
    // Each group's mute and solo: the constant's until set.
    dynamic_array<uint8_t> m_Mute;
    dynamic_array<uint8_t> m_Solo;
};
