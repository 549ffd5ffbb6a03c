#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"

#include <cstddef>
#include <cstdint>

// One group of a mixer as its mute and solo state sees it: parentIndex -1
// for the root.
struct MixerGroupMuteSolo
{
    int parentIndex;
    bool mute;
    bool solo;
};

// A mixer group's identifier, compared as four 32-bit words.
struct AudioMixerGroupID
{
    uint32_t words[4];
    bool operator==(const AudioMixerGroupID& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
};

// What the audio manager asks of an audio mixer asset. The asset holds the
// mixer's constant data and its runtime memory and drives the mixer runtime
// with them; it joins the manager's mixer registry while it lives.
class IAudioMixer
{
public:
    virtual const char* GetMixerName() const = 0;
    virtual bool HasRuntimeMemory() const = 0;
    // The runtime memory from the mixer's constant data, snapshot, output
    // channel count and suspend setting; false without constant data or when
    // the runtime cannot make it.
    virtual bool CreateRuntimeMemory(FMOD::System* system) = 0;
    // The asset's own set-up once its memory exists.
    virtual void FinishRuntimeSetup() = 0;
    // The runtime applies the mixer's initial state.
    virtual void ApplyInitialState() = 0;
    // Gives every kit object of the runtime back and forgets the memory.
    virtual void ReleaseRuntimeMemory() = 0;
    virtual void GetGroupMuteSolo(dynamic_array<MixerGroupMuteSolo>& groups) const = 0;
    virtual void SetGroupMuted(size_t groupIndex, bool muted) = 0;
    // 0 follows game time, anything else real time.
    virtual int GetUpdateMode() const = 0;
    virtual bool IsSuspendEnabled() const = 0;
    virtual float GetSuspendThresholdDecibels() const = 0;
    // threshold: the suspend level as a power ratio (0 without suspension).
    virtual void UpdateRuntime(float deltaTime, float suspendThreshold) = 0;
    // The mixer group this mixer outputs to, when its reference resolves.
    virtual bool GetOutputGroup(IAudioMixer*& mixer, AudioMixerGroupID& group) const = 0;
    // Null for an identifier that names none of its groups.
    virtual FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerGroupID& group) = 0;
    // The target adopts the mixer's master group.
    virtual void ConnectOutput(FMOD::ChannelGroup* target) = 0;
    // Whether the mixer group object of that instance ID is one of its groups.
    virtual bool OwnsGroup(int32_t groupInstanceID) const = 0;

    ListNode<IAudioMixer> m_MixerNode{this};

protected:
    ~IAudioMixer() = default;
};
