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
// The port of child's outputs that leads to parent when child has two or
// more outputs (it then plays only the input behind that one), else -1.
inline int32_t AudioChildPortTowards(const Playable& child, const Playable& parent);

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
    // Inline: the weight pass visits every playable every frame, and most
    // (clips) have no group work.
    static void ApplyWeight(AudioPlayable& playable, const AudioPlayableTraversal& state)
    {
        playable.SetWeight(state.weight);
        if ((playable.m_UseAudibility && playable.m_ChannelGroup != nullptr) ||
            (state.setGroupMix && playable.m_OwnsGroup))
            ApplyGroupWeight(playable, state);
    }

protected:
    // The weight pass's audibility and group mix.
    static void ApplyGroupWeight(AudioPlayable& playable, const AudioPlayableTraversal& state);

    FMOD::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsGroup = false;
    bool m_UseAudibility = false;
};

inline AudioPlayable* AsAudioPlayable(Playable* playable)
{
    return playable != nullptr && playable->HasFlags(kPlayableAudio) ? static_cast<AudioPlayable*>(playable) : nullptr;
}

inline int32_t AudioChildPortTowards(const Playable& child, const Playable& parent)
{
    const int32_t outputs = child.GetOutputCount();
    if (outputs >= 2)
        for (int32_t port = 0; port < outputs; ++port)
            if (child.GetOutput(port).playable == &parent)
                return port;
    return -1;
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
    const int32_t inputCount = current->GetInputCount();
    int32_t first = 0;
    int32_t end = inputCount;
    if (state.port != -1)
    {
        const bool inside = state.port >= 0 && state.port < inputCount;
        first = inside ? state.port : 0;
        end = inside ? state.port + 1 : 0;
    }
    // What the records of all the inputs share, set once; each input then
    // sets its own playable, port, weights and playing flag.
    const bool manyInputs = inputCount > 1;
    AudioPlayableTraversal next = state;
    if (audio != nullptr)
        next.ancestor = audio;
    next.needsOwnGroup = audio != nullptr ? manyInputs : manyInputs || state.needsOwnGroup;
    next.parent = &state;
    for (int32_t port = first; port < end; ++port)
    {
        Playable* child = current->GetInputPlayable(port);
        if (child == nullptr)
            continue;
        const bool leaf = child->GetInputCount() == 0;
        // Connect refuses cycles, but the raw port halves do not: a playable
        // already on the path would be walked for ever. Every playable on
        // the path has an input, so a leaf never is one.
        if (!leaf)
        {
            bool onPath = false;
            for (const AudioPlayableTraversal* up = &state; up != nullptr && !onPath; up = up->parent)
                onPath = up->current == child;
            if (onPath)
                continue;
        }
        const float inputWeight = current->GetInput(port).weight;
        next.current = child;
        next.port = AudioChildPortTowards(*child, *current);
        next.weight = audio != nullptr ? inputWeight : inputWeight * state.weight;
        next.chainWeight = manyInputs ? next.weight : inputWeight * state.chainWeight;
        next.playing = state.playing && child->GetPlayState() == kPlayStatePlaying;
        // A playable without inputs (a clip) is visited here: most of a
        // graph's playables are such leaves, and the walk visits each every
        // frame.
        if (leaf)
        {
            if (AudioPlayable* leafAudio = AsAudioPlayable(child))
            {
                preVisit(*leafAudio, next);
                postVisit(*leafAudio, next);
            }
            continue;
        }
        TraverseAudioPlayables(next, preVisit, postVisit);
    }
    if (audio != nullptr)
        postVisit(*audio, state);
}
