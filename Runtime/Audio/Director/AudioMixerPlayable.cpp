/*
 * Represents a mixer in the playable graph by one kit DSP unit, whose output connection carries
 * the mixer's weight. AttachToGroup creates the unit on first use and puts it into the channel
 * group, FetchConnection then looks up the resulting connection, and SetWeight acts on it. That
 * order matters: until a connection has been fetched, weights are ignored.
 */
#include "Runtime/Audio/Director/AudioMixerPlayable.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/AudioScriptingClasses.h"

namespace
{
const char* const kAudioMixerPlayableFile = "Runtime/Audio/Director/AudioMixerPlayable.cpp";
} // namespace

const Nakri::ClassInfo* AudioMixerPlayable::GetScriptClass() const
{
    return GetAudioScriptingClasses().audioMixerPlayable;
}

void AudioMixerPlayable::OnDestroy()
{
    // Without an audio manager no kit call is made and the pointers are merely dropped.
    if (m_DSP != nullptr && GetAudioManager() != nullptr)
    {
        CORVA_KIT_CHECK(kAudioMixerPlayableFile, m_DSP->remove());
        CORVA_KIT_CHECK(kAudioMixerPlayableFile, m_DSP->release());
    }
    m_DSP = nullptr;
    m_DSPConnection = nullptr;
    AudioPlayable::OnDestroy();
}

void AudioMixerPlayable::AttachToGroup(FMOD::System* system)
{
    if (m_DSP == nullptr &&
        CORVA_KIT_CHECK(kAudioMixerPlayableFile, system->createDSPByType(FMOD_DSP_TYPE_MIXER, &m_DSP)) != FMOD_OK)
    {
        m_DSP = nullptr;
        return;
    }
    // Taken out of its former place first, so attaching again moves the unit instead of adding it
    // twice.
    CORVA_KIT_CHECK(kAudioMixerPlayableFile, m_DSP->remove());
    if (m_ChannelGroup != nullptr)
        CORVA_KIT_CHECK(kAudioMixerPlayableFile, m_ChannelGroup->addDSP(m_DSP, nullptr));
}

void AudioMixerPlayable::FetchConnection(FMOD::System*)
{
    // Cleared up front, so the early returns below cannot leave a stale connection for SetWeight.
    m_DSPConnection = nullptr;
    if (m_DSP == nullptr)
        return;
    int outputs = 0;
    if (CORVA_KIT_CHECK(kAudioMixerPlayableFile, m_DSP->getNumOutputs(&outputs)) != FMOD_OK || outputs == 0)
        return;
    CORVA_KIT_CHECK(kAudioMixerPlayableFile, m_DSP->getOutput(0, nullptr, &m_DSPConnection));
}

void AudioMixerPlayable::ClearConnection(FMOD::System*)
{
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::Detach(FMOD::System*)
{
    if (m_DSP != nullptr)
        CORVA_KIT_CHECK(kAudioMixerPlayableFile, m_DSP->remove());
    // Removing the unit breaks its connections, so the pointer must go too. The unit itself is
    // kept for the next AttachToGroup.
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::SetWeight(float weight)
{
    if (m_DSPConnection != nullptr)
        CORVA_KIT_CHECK(kAudioMixerPlayableFile, m_DSPConnection->setMix(weight));
}

AudioMixerPlayable* CreateAudioMixerPlayable(PlayableGraph& graph, int32_t inputCount, bool autoNormalize)
{
    AudioMixerPlayable* playable = CORVA_NEW(AudioMixerPlayable, kMemDirector)(autoNormalize);
    AddPlayable(graph, *playable);
    playable->SetInputCount(inputCount);
    return playable;
}
