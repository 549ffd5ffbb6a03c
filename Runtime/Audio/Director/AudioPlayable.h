#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/Playable.h"

#include <cstdint>

class AudioPlayable;
class AudioSource;

// The user data of a kit channel group that audio playables share: whether
// the playables on it must attach to it again.
enum AudioPlayableGroupRefresh : uintptr_t
{
    CHANNELGROUP_REFRESH_CLEARED = 0,
    CHANNELGROUP_REFRESH_REQUIRED = 1,
};

// One node's view of a walk over the audio playables below an output: copied
// from its parent's and changed on the way down.
struct AudioPlayableTraversal
{
    AudioSource* target;
    FMOD::System* system;
    Playable* current;
    AudioPlayable* ancestor;
    // -1: every input.
    int32_t port;
    // The product of the input weights from the nearest audio ancestor down.
    float weight;
    float chainWeight;
    bool needsOwnGroup;
    bool setGroupMix;
    bool playing;
    uint64_t dspClock;
    uint32_t sampleRate;
    dynamic_array<FMOD::ChannelGroup*>* discardGroups;
    // The parent's record, so that a playable already on the path (a cycle
    // made through the raw ports) is not followed again.
    const AudioPlayableTraversal* parent;
};

// The playable when it is an audio playable, else null.
inline AudioPlayable* AsAudioPlayable(Playable* playable);
// The mix of the group head's output connection; kit failures reported.
void SetChannelGroupOutputMix(FMOD::ChannelGroup* group, float level);
// The record for the input of state's playable that carries child with
// weight: the child's port towards it, the nearest audio ancestor, the
// weights and flags carried down.
inline AudioPlayableTraversal MakeAudioChildTraversal(const AudioPlayableTraversal& state, AudioPlayable* currentAudio,
                                                      float inputWeight, Playable& child);

// The pre-visit (playable, state) on each audio playable, then its inputs
// (all, or the one the port names), then the post-visit. A template, so
// that the passes' visits are inlined.
template <class Pre, class Post>
void TraverseAudioPlayables(const AudioPlayableTraversal& state, const Pre& preVisit, const Post& postVisit);

// A playable of the audio kind whose sound goes through a kit channel group:
// one of its own or its nearest audio ancestor's. The graph's structure
// becomes a tree of those groups; its weights become channel volumes, mixer
// connection mixes and group audibility.
class AudioPlayable : public Playable
{
public:
    AudioPlayable();

    bool IsThreadSafe() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    void OnDestroy() override;
    // Also detaches everything below: the kit objects stay, silent, until
    // an output plays them again.
    void DisconnectOutput(int32_t port) override;

    virtual void AttachToGroup(FMOD::System* system);
    virtual void ApplyPlayback(FMOD::System* system, AudioSource* target, bool playing, uint64_t dspClock,
                               uint32_t sampleRate);
    virtual void FetchConnection(FMOD::System* system);
    virtual void ClearConnection(FMOD::System* system);
    virtual void Detach(FMOD::System* system);
    virtual void SetWeight(float weight) = 0;

    FMOD::ChannelGroup* GetChannelGroup() const { return m_ChannelGroup; }
    bool OwnsGroup() const { return m_OwnsGroup; }
    bool UsesAudibility() const { return m_UseAudibility; }

    // The structure and weight passes of the output (see the .cpp).
    static void SetupGroup(AudioPlayable& playable, const AudioPlayableTraversal& state);
    static void RefreshGroup(AudioPlayable& playable, const AudioPlayableTraversal& state);
    static void ApplyWeight(AudioPlayable& playable, const AudioPlayableTraversal& state);

protected:
    FMOD::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsGroup = false;
    bool m_UseAudibility = false;
};

inline AudioPlayable* AsAudioPlayable(Playable* playable)
{
    return playable != nullptr && playable->HasFlags(kPlayableAudio) ? static_cast<AudioPlayable*>(playable) : nullptr;
}

inline AudioPlayableTraversal MakeAudioChildTraversal(const AudioPlayableTraversal& state, AudioPlayable* currentAudio,
                                                      float inputWeight, Playable& child)
{
    const Playable& current = *state.current;
    const bool manyInputs = current.GetInputCount() > 1;
    AudioPlayableTraversal next = state;
    next.current = &child;
    // A child with two or more outputs plays only the input behind the one
    // that leads here.
    next.port = -1;
    if (child.GetOutputCount() >= 2)
        for (int32_t port = 0; port < child.GetOutputCount(); ++port)
            if (child.GetOutput(port).playable == &current)
            {
                next.port = port;
                break;
            }
    if (currentAudio != nullptr)
        next.ancestor = currentAudio;
    next.weight = currentAudio != nullptr ? inputWeight : inputWeight * state.weight;
    next.chainWeight = manyInputs ? next.weight : inputWeight * state.chainWeight;
    next.needsOwnGroup = currentAudio != nullptr ? manyInputs : manyInputs || state.needsOwnGroup;
    next.playing = state.playing && child.GetPlayState() == kPlayStatePlaying;
    next.parent = &state;
    return next;
}

template <class Pre, class Post>
void TraverseAudioPlayables(const AudioPlayableTraversal& state, const Pre& preVisit, const Post& postVisit)
{
    Playable* current = state.current;
    if (current == nullptr)
        return;
    AudioPlayable* audio = AsAudioPlayable(current);
    if (audio != nullptr)
        preVisit(*audio, state);
    auto follow = [&](int32_t port)
    {
        Playable* child = current->GetInputPlayable(port);
        if (child == nullptr)
            return;
        // Connect refuses cycles, but the raw port halves do not: a playable
        // already on the path would be walked for ever.
        for (const AudioPlayableTraversal* up = &state; up != nullptr; up = up->parent)
            if (up->current == child)
                return;
        const AudioPlayableTraversal next =
            MakeAudioChildTraversal(state, audio, current->GetInput(port).weight, *child);
        // A playable without inputs (a clip) is visited here: most of a
        // graph's playables are such leaves, and the walk visits each every
        // frame.
        if (child->GetInputCount() == 0)
        {
            if (AudioPlayable* leaf = AsAudioPlayable(child))
            {
                preVisit(*leaf, next);
                postVisit(*leaf, next);
            }
            return;
        }
        TraverseAudioPlayables(next, preVisit, postVisit);
    };
    if (state.port == -1)
    {
        for (int32_t port = 0; port < current->GetInputCount(); ++port)
            follow(port);
    }
    else
        follow(state.port);
    if (audio != nullptr)
        postVisit(*audio, state);
}
