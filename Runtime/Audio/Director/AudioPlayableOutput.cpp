/*
 * Applies a graph's audio to FMOD, at most once for each evaluated frame. OnFrameBegin stores the
 * frame's DSP clock, and the stage function later passes each output to Apply, which uses the
 * clock and resets it to 0. Changes of target, port or topology only raise m_StructureChanged; the
 * next Apply that gets past its checks then makes two extra walks to rebuild the groups. The
 * playback and weight walk follows in either case.
 */
#include "Runtime/Audio/Director/AudioPlayableOutput.h"

#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Director/AudioPlayable.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/AudioScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
const char* const kAudioPlayableOutputFile = "Runtime/Audio/Director/AudioPlayableOutput.cpp";
} // namespace

const Nakri::ClassInfo* AudioPlayableOutput::GetScriptClass() const
{
    return GetAudioScriptingClasses().audioPlayableOutput;
}

bool AudioPlayableOutput::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    return scriptClass != nullptr &&
           (scriptClass == GetScriptClass() || scriptClass == GetCoreScriptingClasses().Class(kCorePlayableOutput));
}

int32_t AudioPlayableOutput::GetAcceptedKind() const
{
    return kAudioOutputKind;
}

void AudioPlayableOutput::CollectStageCallbacks(dynamic_array<StageCallbackEntry>& entries)
{
    entries.push_back(StageCallbackEntry{&AudioPlayableOutput::OnApplyFMOD, 5});
}

void AudioPlayableOutput::SetSourceInputPort(int32_t port)
{
    PlayableOutput::SetSourceInputPort(port);
    // The port selects which input of the source is walked, so another port means another tree of
    // groups.
    m_StructureChanged = true;
}

void AudioPlayableOutput::OnTopologyChanged()
{
    m_StructureChanged = true;
}

void AudioPlayableOutput::OnFrameBegin(const PlayableFrameInfo& info)
{
    m_PendingDSPClock = info.clockSamples;
    m_PendingSampleRate = info.sampleRate;
}

AudioSource* AudioPlayableOutput::GetTarget() const
{
    return m_Target.Resolve();
}

void AudioPlayableOutput::SetTarget(AudioSource* source)
{
    m_Target = PPtr<AudioSource>(source);
    // The topmost groups hang under the target's dry group, so a new target moves them.
    m_StructureChanged = true;
}

void AudioPlayableOutput::OnApplyFMOD(const dynamic_array<PlayableOutput*>& outputs)
{
    FMOD::System* system = GetFMODSystem();
    // Returning here leaves the pending clocks and structure flags as they are, so the work waits
    // for a later call.
    if (system == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System.");
    // The cast is unchecked: the list must hold only outputs of this class.
    for (PlayableOutput* output : outputs)
        static_cast<AudioPlayableOutput*>(output)->Apply(system);
}

void AudioPlayableOutput::Apply(FMOD::System* system)
{
    Playable* source = GetSourcePlayable(*this);
    // These early returns keep m_StructureChanged set, so a rebuild is postponed, not lost.
    if (m_PendingDSPClock == 0 || source == nullptr || source->GetGraph() != GetGraph())
        return;
    AudioSource* target = m_Target.Resolve();
    const bool playing = GetGraph()->HasFlags(kGraphPlaying) && source->GetPlayState() == kPlayStatePlaying;
    // The root record starts with both weights at 1 and needsOwnGroup true, so the first audio
    // playable on an unbranched path gets its own group even with a single input. Playback below
    // is on only where each playable on the path is playing too.
    AudioPlayableTraversal state{target, system, source,  nullptr,           GetSourceInputPort(), 1.0f,    1.0f,
                                 true,   true,   playing, m_PendingDSPClock, m_PendingSampleRate,  nullptr, nullptr};
    if (m_StructureChanged)
    {
        if (target != nullptr)
            if (AudioManager* manager = GetAudioManager())
                manager->AddSource(*target);
        // Groups stop being needed in the first pass but go only after the
        // second, so that no channel loses its group in the middle of one.
        dynamic_array<FMOD::ChannelGroup*> discardGroups(kMemTempAlloc);
        state.discardGroups = &discardGroups;
        TraverseAudioPlayables(
            state,
            [](AudioPlayable& playable, const AudioPlayableTraversal& visit)
            { AudioPlayable::SetupGroup(playable, visit); },
            [](AudioPlayable& playable, const AudioPlayableTraversal& visit)
            { AudioPlayable::RefreshGroup(playable, visit); });
        // Connections are fetched only once the first walk has attached every unit. The weights
        // follow on the way up, and as setGroupMix is still true they also open the owned groups
        // that were muted.
        TraverseAudioPlayables(
            state,
            [](AudioPlayable& playable, const AudioPlayableTraversal& visit)
            { playable.FetchConnection(visit.system); },
            [](AudioPlayable& playable, const AudioPlayableTraversal& visit)
            { AudioPlayable::ApplyWeight(playable, visit); });
        // SetupGroup has already replaced the playables' pointers to these groups, and the
        // channels have moved.
        for (size_t i = 0; i < discardGroups.size(); ++i)
            ReportKitResult(discardGroups[i]->release(), kAudioPlayableOutputFile, __LINE__,
                            "discardGroups[i]->release()");
        // The array ends with this block, so the record must not keep its address for the walk
        // below.
        state.discardGroups = nullptr;
    }
    // The mixes were opened above; from here on ordinary frames leave them alone.
    state.setGroupMix = false;
    TraverseAudioPlayables(
        state,
        [](AudioPlayable& playable, const AudioPlayableTraversal& visit)
        { playable.ApplyPlayback(visit.system, visit.target, visit.playing, visit.dspClock, visit.sampleRate); },
        [](AudioPlayable& playable, const AudioPlayableTraversal& visit)
        { AudioPlayable::ApplyWeight(playable, visit); });
    // Zero marks the frame as used. After a frame with clock 1024 is applied, a second call
    // returns at the top until OnFrameBegin stores a new clock.
    m_PendingDSPClock = 0;
    m_PendingSampleRate = 0;
    m_StructureChanged = false;
}

AudioPlayableOutput* CreateAudioOutput(PlayableGraph& graph, const char* name)
{
    // A null name hashes like an empty one. The new output stays idle in Apply until it has a
    // source.
    AudioPlayableOutput* output =
        CORVA_NEW(AudioPlayableOutput, kMemDirector)(ComputeCrc32(name != nullptr ? name : ""), &graph);
    graph.GetOutputs().push_front(*output);
    return output;
}
