/*
 * Ties each audio playable to an FMOD channel group, its own or one shared with its nearest audio
 * ancestor. During a structure change the output's first walk calls SetupGroup on the way down,
 * which picks the group, mutes it and marks it through its user data; RefreshGroup, on the way up,
 * attaches the playables whose group carries the mark. The weight pass later opens the muted
 * groups and sets their audibility. DisconnectOutput takes a whole subtree out of this
 * arrangement, so that a later structure pass starts it afresh.
 */
#include "Runtime/Audio/Director/AudioPlayable.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/CoreScriptingClasses.h"

namespace
{
const char* const kAudioPlayableFile = "Runtime/Audio/Director/AudioPlayable.cpp";
} // namespace

void SetChannelGroupOutputMix(FMOD::ChannelGroup* group, float level)
{
    if (group == nullptr)
        return;
    FMOD::DSP* head = nullptr;
    if (CORVA_KIT_CHECK(kAudioPlayableFile, group->getDSPHead(&head)) != FMOD_OK)
        return;
    // A head without outputs has no connection to scale, so the call does nothing and reports
    // nothing.
    int outputs = 0;
    if (CORVA_KIT_CHECK(kAudioPlayableFile, head->getNumOutputs(&outputs)) != FMOD_OK || outputs == 0)
        return;
    FMOD::DSPConnection* connection = nullptr;
    if (CORVA_KIT_CHECK(kAudioPlayableFile, head->getOutput(0, nullptr, &connection)) != FMOD_OK)
        return;
    CORVA_KIT_CHECK(kAudioPlayableFile, connection->setMix(level));
}

AudioPlayable::AudioPlayable() : Playable(kAudioOutputKind)
{
    // AsAudioPlayable tests this flag before its static_cast, so only classes derived from
    // AudioPlayable may carry it.
    SetFlags(kPlayableAudio);
}

bool AudioPlayable::IsThreadSafe() const
{
    return true;
}

bool AudioPlayable::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    return scriptClass != nullptr &&
           (scriptClass == GetScriptClass() || scriptClass == GetCoreScriptingClasses().Class(kCorePlayable));
}

void AudioPlayable::OnDestroy()
{
    // A shared group belongs to another playable or to the audio side, so only an owner releases.
    // Without an audio manager the pointer is just forgotten.
    if (m_OwnsGroup && m_ChannelGroup != nullptr && GetAudioManager() != nullptr)
        CORVA_KIT_CHECK(kAudioPlayableFile, m_ChannelGroup->release());
    m_ChannelGroup = nullptr;
    m_OwnsGroup = false;
    Playable::OnDestroy();
}

void AudioPlayable::DisconnectOutput(int32_t port)
{
    Playable::DisconnectOutput(port);
    FMOD::System* system = GetFMODSystem();
    if (system == nullptr)
        return;
    // Copied now because the walk below clears both members, and the last step still needs them.
    FMOD::ChannelGroup* const group = m_ChannelGroup;
    const bool owned = m_OwnsGroup;
    // Silence comes first, so that nothing is heard while units are detached and groups released.
    SetChannelGroupOutputMix(group, 0.0f);
    AudioPlayableTraversal state{nullptr, system, this,  nullptr, -1, 1.0f,    1.0f,
                                 true,    false,  false, 0,       0,  nullptr, nullptr};
    // Every playable below forgets its group, so that the next structure
    // pass attaches it again wherever it is then connected.
    TraverseAudioPlayables(
        state, [](AudioPlayable& playable, const AudioPlayableTraversal& visit) { playable.Detach(visit.system); },
        [](AudioPlayable& playable, const AudioPlayableTraversal&)
        {
            // This runs on the way up: everything below has already been detached and has dropped
            // its pointer before an ancestor's group is released. A playable reached twice finds
            // null the second time.
            if (playable.m_OwnsGroup && playable.m_ChannelGroup != nullptr)
                CORVA_KIT_CHECK(kAudioPlayableFile, playable.m_ChannelGroup->release());
            playable.m_ChannelGroup = nullptr;
            playable.m_OwnsGroup = false;
        });
    // A group this playable shared goes on carrying the others' sound.
    if (!owned && group != nullptr)
        SetChannelGroupOutputMix(group, 1.0f);
}

// The defaults do nothing, so the walks can call these on every audio playable and a type
// overrides only what it needs.
void AudioPlayable::AttachToGroup(FMOD::System*) {}

void AudioPlayable::ApplyPlayback(FMOD::System*, AudioSource*, bool, uint64_t, uint32_t) {}

void AudioPlayable::FetchConnection(FMOD::System*) {}

void AudioPlayable::ClearConnection(FMOD::System*) {}

void AudioPlayable::Detach(FMOD::System*) {}

void AudioPlayable::SetupGroup(AudioPlayable& playable, const AudioPlayableTraversal& state)
{
    // The ancestor was visited first, so its group is already the new one. Without it the target's
    // dry group is used, then the manager's group.
    FMOD::ChannelGroup* target = state.ancestor != nullptr ? state.ancestor->m_ChannelGroup : nullptr;
    if (target == nullptr && state.target != nullptr)
    {
        state.target->SetupGroups();
        target = state.target->GetDryGroup();
    }
    if (target == nullptr)
        if (AudioManager* manager = GetAudioManager())
            target = manager->GetChannelGroup_NoFX_UseVolume();
    // An ancestor whose inputs have groups of their own scales them together through its group's
    // audibility factor.
    if (state.ancestor != nullptr)
        state.ancestor->m_UseAudibility = state.needsOwnGroup;

    auto markRefresh = [](FMOD::ChannelGroup* group)
    {
        SetChannelGroupOutputMix(group, 0.0f);
        CORVA_KIT_CHECK(kAudioPlayableFile,
                        group->setUserData(reinterpret_cast<void*>(uintptr_t(CHANNELGROUP_REFRESH_REQUIRED))));
    };

    if (state.needsOwnGroup && !playable.m_OwnsGroup)
    {
        SetChannelGroupOutputMix(playable.m_ChannelGroup, 0.0f);
        FMOD::ChannelGroup* group = nullptr;
        // On failure the playable keeps its former group and stays a non-owner, so the next
        // structure pass tries again.
        if (CORVA_KIT_CHECK(kAudioPlayableFile, state.system->createChannelGroup("AudioPlayable Group", &group)) !=
                FMOD_OK ||
            group == nullptr)
            return;
        if (target != nullptr)
            CORVA_KIT_CHECK(kAudioPlayableFile, target->addGroup(group));
        playable.m_ChannelGroup = group;
        playable.m_OwnsGroup = true;
        markRefresh(group);
    }
    else if (!state.needsOwnGroup && !playable.m_OwnsGroup)
    {
        // An unchanged shared group is not marked here, which leaves a channel already on it
        // undisturbed.
        if (playable.m_ChannelGroup == target || target == nullptr)
            return;
        SetChannelGroupOutputMix(playable.m_ChannelGroup, 0.0f);
        playable.m_ChannelGroup = target;
        markRefresh(target);
    }
    else if (!state.needsOwnGroup && playable.m_OwnsGroup)
    {
        // Channels may still play on this group, so it is only muted and queued; the output
        // releases it after its second walk.
        SetChannelGroupOutputMix(playable.m_ChannelGroup, 0.0f);
        if (state.discardGroups != nullptr)
            state.discardGroups->push_back(playable.m_ChannelGroup);
        playable.m_ChannelGroup = target;
        playable.m_OwnsGroup = false;
        if (target != nullptr)
            markRefresh(target);
    }
    else
    {
        // The group is still needed, so at most it moves under a new parent. It gets no mark and
        // its playables are not attached again.
        FMOD::ChannelGroup* parent = nullptr;
        CORVA_KIT_CHECK(kAudioPlayableFile, playable.m_ChannelGroup->getParentGroup(&parent));
        if (parent != target && target != nullptr)
            CORVA_KIT_CHECK(kAudioPlayableFile, target->addGroup(playable.m_ChannelGroup));
    }
}

void AudioPlayable::RefreshGroup(AudioPlayable& playable, const AudioPlayableTraversal& state)
{
    if (playable.m_ChannelGroup == nullptr)
        return;
    void* marker = nullptr;
    CORVA_KIT_CHECK(kAudioPlayableFile, playable.m_ChannelGroup->getUserData(&marker));
    if (reinterpret_cast<uintptr_t>(marker) != CHANNELGROUP_REFRESH_REQUIRED)
        return;
    playable.AttachToGroup(state.system);
    playable.ClearConnection(state.system);
    // Only the owner clears the mark. Being visited after the playables below it, it leaves the
    // mark standing until those sharing the group have attached.
    if (playable.m_OwnsGroup)
        CORVA_KIT_CHECK(kAudioPlayableFile, playable.m_ChannelGroup->setUserData(
                                                reinterpret_cast<void*>(uintptr_t(CHANNELGROUP_REFRESH_CLEARED))));
}

void AudioPlayable::ApplyGroupWeight(AudioPlayable& playable, const AudioPlayableTraversal& state)
{
    // The factor is the product of weights since the last branching. With P at weight 0.5 on a
    // two-input mixer and a two-input Q at 0.8 on P's only input, Q sets 0.5 x 0.8 = 0.4 on the
    // group it shares with P.
    if (playable.m_UseAudibility && playable.m_ChannelGroup != nullptr)
        CORVA_KIT_CHECK(kAudioPlayableFile, playable.m_ChannelGroup->setAudibilityFactor(state.chainWeight));
    if (state.setGroupMix && playable.m_OwnsGroup)
        SetChannelGroupOutputMix(playable.m_ChannelGroup, 1.0f);
}
