/*
 * Drives playable graphs through the stages of the player loop. Play, stop and destroy requests
 * are queued as commands on a lock-free stack and carried out between stages, which moves graphs
 * between the playing and idle lists and rebuilds the lists of each stage. A stage then evaluates
 * its graphs, some on jobs and some on the calling thread, and calls the callbacks grouped for it.
 * Frame and fixed-step times are kept in two records, and one runtime object, made by the
 * initialisation pass, is reached through the loop slots and engine events.
 */
#include "Runtime/Director/DirectorRuntime.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/PortStoragePool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Threads/LockFreeStack.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// Null before CreateDirectorRuntime and after DestroyDirectorRuntime, so the loop and event
// functions test it on each call.
constinit DirectorRuntime* s_Runtime = nullptr;

// Picks the clock and the time step by the graph's time source. Only the audio source replaces the
// real clock, and a source without a case is evaluated with a step of 0.
void EvaluateGraph(PlayableGraph& graph, const FrameTimeRecord& time)
{
    double delta = 0.0;
    uint64_t clock = time.realClockSamples;
    switch (graph.GetTimeSource())
    {
    case kGraphAudioClock:
        delta = time.audioDeltaTime;
        clock = time.audioClockSamples;
        break;
    case kGraphScaledTime:
        delta = time.deltaTime;
        break;
    case kGraphUnscaledTime:
        delta = time.unscaledDeltaTime;
        break;
    default:
        break;
    }
    EvaluateGraphPass(graph, kEvaluatePass, clock, time.sampleRate, delta);
}

// The index selects one graph, and the time comes from the entry itself, so RunStage must fill in
// entry.time before scheduling.
void EvaluateStageEntryJob(void* userData, uint32_t index)
{
    StageGraphEntry& entry = static_cast<StageGraphEntry*>(userData)[index];
    EvaluateGraph(*entry.graph, entry.time);
}

// The outputs that a change reached during the stage hear of it once.
void ReportTopologyChanges(const dynamic_array<StageGraphEntry>& entries)
{
    for (const StageGraphEntry& entry : entries)
    {
        List<PlayableOutput>& outputs = entry.graph->GetOutputs();
        for (ListNode<PlayableOutput>* node = outputs.begin(); node != outputs.end(); node = node->GetNext())
        {
            PlayableOutput& output = *node->GetOwner();
            if (!output.IsChanged())
                continue;
            output.OnTopologyChanged();
            output.SetChanged(false);
        }
    }
}

// Adds the fractional part of amount to fraction and the rest, with the
// carry of a fraction that went past 1, to samples.
void AddSamples(uint64_t& samples, double& fraction, double amount)
{
    // With a fraction of 0.5, an amount of 735.75 adds 735 samples, brings the fraction to 1.25,
    // and so adds one more sample and leaves 0.25. The amount must not be negative, because a
    // negative double has no valid conversion to an unsigned integer.
    const double whole = std::floor(amount);
    samples += static_cast<uint64_t>(whole);
    fraction += amount - whole;
    if (fraction > 1.0)
    {
        samples += 1;
        fraction -= std::floor(fraction);
    }
}

void StepFrameIds(const dynamic_array<StageGraphEntry>& entries)
{
    for (const StageGraphEntry& entry : entries)
        entry.graph->StepFrameId();
}

// The stage is a template argument because a loop slot holds a plain function without data; each
// stage thus gets a function of its own.
template <int32_t Stage> void StagePhase()
{
    if (!IsPlayingThisFrame())
        return;
    if (DirectorRuntime* runtime = GetDirectorRuntime())
        runtime->RunStageWithCommands(Stage);
}

// An entry (or event) that does the runtime's work whenever the runtime exists.
template <void (DirectorRuntime::*Work)()> void RuntimePhase()
{
    if (DirectorRuntime* runtime = GetDirectorRuntime())
        (runtime->*Work)();
}

// Depends on the render flag and a valid graphics device instead of on whether the player is
// playing this frame.
void Stage6Phase()
{
    if (!GetRenderFlag())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    if (DirectorRuntime* runtime = GetDirectorRuntime())
        runtime->RunStageWithCommands(6);
}

struct PhaseSlot
{
    int32_t slot;
    PlayerLoopFunction function;
};

// Creation and destruction both walk this table, so a new row is hooked and unhooked without
// further code. Stage 5 goes through RuntimePhase, as its tail has work to do even when the player
// is not playing.
constexpr PhaseSlot kPhases[] = {
    {kDirectorFrameStartSlot, &RuntimePhase<&DirectorRuntime::FrameStart>},
    {kDirectorFixedStepStartSlot, &RuntimePhase<&DirectorRuntime::FixedStepStart>},
    {kDirectorStage0Slot, &StagePhase<0>},
    {kDirectorStage1Slot, &StagePhase<1>},
    {kDirectorStage2Slot, &StagePhase<2>},
    {kDirectorStage3Slot, &StagePhase<3>},
    {kDirectorStage4Slot, &StagePhase<4>},
    {kDirectorRequestedEvaluationsSlot, &RuntimePhase<&DirectorRuntime::EvaluateRequestedGraphs>},
    {kDirectorStage5Slot, &RuntimePhase<&DirectorRuntime::Stage5AndTail>},
    {kDirectorStage6Slot, &Stage6Phase},
};

// Before and after every object is destroyed, and when the scripting domain
// was loaded: script classes may have changed.
void CarryOutCommandsAndForgetScriptClasses()
{
    if (DirectorRuntime* runtime = GetDirectorRuntime())
    {
        // The commands run first, so that nothing they put into the script callback cache outlives
        // this call.
        runtime->ProcessGraphCommands();
        ClearScriptCallbackCache(*runtime);
    }
}

void RuntimeInitialize(void*)
{
    CreateDirectorRuntime();
}

void RuntimeCleanup(void*)
{
    DestroyDirectorRuntime();
}

RegisterRuntimeInitializeAndCleanup s_DirectorRuntimeRegistration(&RuntimeInitialize, &RuntimeCleanup, 0);
} // namespace

void FrameTimeRecord::ResetAudioClock()
{
    // Zero serves as "not known yet": UpdateAudioClock asks again for a zero rate or buffer size
    // and restarts a zero clock from the device. The two frame delta times are left alone.
    audioDeltaTime = 0.0f;
    audioClockSamples = 0;
    audioClockFraction = 0.0;
    audioClockDrift = 0.0;
    realClockSamples = 0;
    realClockFraction = 0.0;
    sampleRate = 0;
    dspBufferSize = 0;
    lastDeviceClock = 0;
}

DirectorRuntime::DirectorRuntime()
    : m_ScriptCallbackEntries(kMemDynamicArray), m_EvaluationRequests(kMemDynamicArray),
      m_Commands(CreateLockFreeStack())
{
    m_EvaluationRequests.reserve(kEvaluationRequestReserve);
}

DirectorRuntime::~DirectorRuntime()
{
    DestroyLockFreeStack(m_Commands);
}

// Nothing happens to the graph here; the command waits for the next ProcessGraphCommands. The
// graph is held by plain pointer, so it must stay alive until then.
void DirectorRuntime::QueueCommand(PlayableGraph& graph, GraphCommandKind kind)
{
    GraphCommand* command = CORVA_NEW(GraphCommand, kMemTempJobAlloc)();
    command->link.next = nullptr;
    command->graph = &graph;
    command->kind = kind;
    m_Commands->Push(&command->link);
}

bool DirectorRuntime::PopCommandBatch(dynamic_array<GraphCommand>& batch)
{
    batch.clear();
    LockFreeNode* node = m_Commands->PopAll();
    while (node != nullptr)
    {
        // The stack links commands through their link member, and this cast relies on that member
        // lying at the start of GraphCommand.
        GraphCommand* command = reinterpret_cast<GraphCommand*>(node);
        // The next node is read before the command that contains the link is deleted.
        node = node->next;
        batch.push_back(*command);
        CORVA_DELETE(command, kMemTempJobAlloc);
    }
    return !batch.empty();
}

void DirectorRuntime::CarryOut(PlayableGraph& graph, int64_t kind, dynamic_array<PlayableGraph*>& tornDown)
{
    // Taken out of its present list first, since the play and stop cases then add it to another. A
    // destroyed graph ends up in neither list.
    graph.RemoveFromList();
    graph.StepFrameId();
    switch (kind)
    {
    case kGraphCommandPlay:
        EvaluateGraphPass(graph, kStartPass, 0, 0, 0.0);
        m_PlayingGraphs.push_back(graph);
        break;
    case kGraphCommandStop:
        EvaluateGraphPass(graph, kStopPass, 0, 0, 0.0);
        m_IdleGraphs.push_back(graph);
        break;
    case kGraphCommandDestroy:
        EvaluateGraphPass(graph, kDestroyPass, 0, 0, 0.0);
        DestroyContents(graph);
        graph.TearDown();
        // The flag makes ProcessGraphCommands skip later commands for this graph, whose memory is
        // kept until the run ends.
        graph.SetFlags(kGraphTornDown);
        tornDown.push_back(&graph);
        break;
    default:
        break;
    }
}

void DirectorRuntime::DropCommandsOf(const dynamic_array<PlayableGraph*>& tornDown)
{
    // The stack can only be emptied as a whole, so commands for other graphs are set aside here
    // and pushed back afterwards.
    dynamic_array<GraphCommand*> kept(kMemTempAlloc);
    LockFreeNode* node = m_Commands->PopAll();
    while (node != nullptr)
    {
        GraphCommand* command = reinterpret_cast<GraphCommand*>(node);
        node = node->next;
        if (std::find(tornDown.begin(), tornDown.end(), command->graph) != tornDown.end())
            CORVA_DELETE(command, kMemTempJobAlloc);
        else
            kept.push_back(command);
    }
    // Oldest first, so that the newest is on top again.
    for (size_t i = kept.size(); i-- > 0;)
        m_Commands->Push(&kept[i]->link);
}

void DirectorRuntime::ProcessGraphCommands()
{
    // A callback inside a pass may lead back here. The nested call returns at once, and what it
    // queued is picked up by a later round of the outer loop or by the next call.
    if (m_ProcessingCommands)
        return;
    m_ProcessingCommands = true;
    dynamic_array<GraphCommand> batch(kMemTempAlloc);
    // Freed only when the run ends: a command that a pass's callback queued
    // for one of them is dropped instead of running on freed memory.
    dynamic_array<PlayableGraph*> tornDown(kMemTempAlloc);
    bool carriedOut = false;
    // The round limit ends a run whose callbacks keep queuing commands. It is tested before the
    // pop, so a batch past the limit stays on the stack instead of being lost.
    for (int32_t round = 0; round < kMaxCommandBatches && PopCommandBatch(batch); ++round)
    {
        carriedOut = true;
        // Popped newest first: carried out in the order they were queued.
        for (size_t i = batch.size(); i-- > 0;)
        {
            PlayableGraph& graph = *batch[i].graph;
            if (!graph.HasFlags(kGraphTornDown))
                CarryOut(graph, batch[i].kind, tornDown);
        }
    }
    if (!tornDown.empty())
    {
        // Must happen before the graphs are freed, because the commands still on the stack may
        // point to them.
        if (!m_Commands->IsEmpty())
            DropCommandsOf(tornDown);
        for (PlayableGraph* graph : tornDown)
            CORVA_DELETE(graph, kMemDirector);
    }
    // The stage lists hold plain graph pointers, so they are rebuilt from the playing graphs
    // before a stage can use them again.
    if (carriedOut)
        RebuildStageLists();
    m_ProcessingCommands = false;
}

void DirectorRuntime::RebuildStageLists()
{
    for (int32_t stage = 0; stage < kDirectorStageCount; ++stage)
    {
        m_JobStageLists[stage].clear();
        m_MainStageLists[stage].clear();
        m_StageCallbacks[stage].clear();
    }
    dynamic_array<StageCallbackEntry> entries(kMemTempAlloc);
    for (ListNode<PlayableGraph>* node = m_PlayingGraphs.begin(); node != m_PlayingGraphs.end(); node = node->GetNext())
    {
        PlayableGraph& graph = *node->GetOwner();
        // The time starts out empty: RunStage copies it into job entries and passes it directly to
        // graphs of the main list.
        StageGraphEntry entry{FrameTimeRecord{}, &graph};
        const int32_t stage = graph.GetUpdateStage();
        if (graph.HasFlags(kGraphMultiThreaded))
            m_JobStageLists[stage].push_back(entry);
        else
            m_MainStageLists[stage].push_back(entry);
        List<PlayableOutput>& outputs = graph.GetOutputs();
        for (ListNode<PlayableOutput>* outputNode = outputs.begin(); outputNode != outputs.end();
             outputNode = outputNode->GetNext())
        {
            PlayableOutput* output = outputNode->GetOwner();
            entries.clear();
            output->CollectStageCallbacks(entries);
            for (const StageCallbackEntry& callback : entries)
            {
                if (callback.stage < 0 || callback.stage >= kDirectorStageCount)
                    continue;
                StageCallbacks& groups = m_StageCallbacks[callback.stage];
                // Callbacks are grouped by function, so a function shared by several outputs is
                // called once with all of them. Groups keep the order in which their functions
                // were first met.
                auto group = std::find_if(groups.begin(), groups.end(),
                                          [&](const StageCallbackGroup& g) { return g.function == callback.function; });
                if (group == groups.end())
                {
                    groups.emplace_back();
                    groups.back().function = callback.function;
                    // Adding a group may move the storage, so the iterator is taken anew.
                    group = groups.end() - 1;
                }
                group->outputs.push_back(output);
            }
        }
    }
}

void DirectorRuntime::RunStage(int32_t stage)
{
    // Stages 0 and 1 run on the fixed-step record, the others on the frame record.
    const FrameTimeRecord& time = stage <= 1 ? m_FixedFrameTime : m_FrameTime;
    dynamic_array<StageGraphEntry>& jobs = m_JobStageLists[stage];
    if (!jobs.empty())
    {
        for (StageGraphEntry& entry : jobs)
            entry.time = time;
        if (GetJobQueue() != nullptr)
        {
            JobWaitHandle fence;
            ScheduleJobForEach(fence, &EvaluateStageEntryJob, jobs.data(), static_cast<uint32_t>(jobs.size()), nullptr);
            // The wait keeps jobs.data() valid for the workers and finishes the job graphs before
            // the main list starts.
            WaitForJobs(fence);
        }
        else
        {
            for (uint32_t i = 0; i < jobs.size(); ++i)
                EvaluateStageEntryJob(jobs.data(), i);
        }
    }
    dynamic_array<StageGraphEntry>& main = m_MainStageLists[stage];
    for (size_t i = 0; i < main.size(); ++i)
        EvaluateGraph(*main[i].graph, time);
    // Outputs are told here, on the calling thread and after both lists are evaluated, not from
    // inside the jobs.
    ReportTopologyChanges(jobs);
    ReportTopologyChanges(main);
}

void DirectorRuntime::InvokeStageCallbacks(int32_t stage)
{
    const StageCallbacks& groups = m_StageCallbacks[stage];
    if (groups.empty())
        return;
    // A function may change the lists: it is called from a copy.
    StageCallbacks nested;
    // The outermost call reuses the kept copy of its stage and so its storage. A call made from
    // inside a callback takes a local copy, because the kept one may be the list being walked
    // further up.
    StageCallbacks& copy = m_InvokeDepth == 0 ? m_InvokeCopies[stage] : nested;
    copy.resize(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
    {
        copy[i].function = groups[i].function;
        copy[i].outputs.assign(groups[i].outputs.begin(), groups[i].outputs.end());
    }
    ++m_InvokeDepth;
    for (const StageCallbackGroup& group : copy)
    {
        if (group.function != nullptr)
            group.function(group.outputs);
    }
    --m_InvokeDepth;
}

// The order matters: commands first bring the stage lists up to date, then the graphs are
// evaluated, then the callbacks see the results.
void DirectorRuntime::RunStageWithCommands(int32_t stage)
{
    ProcessGraphCommands();
    RunStage(stage);
    InvokeStageCallbacks(stage);
}

void DirectorRuntime::RequestEvaluation(PlayableGraph& graph)
{
    // The flag turns repeated requests before the evaluation into one entry.
    if (graph.HasFlags(kGraphEvaluationRequested))
        return;
    graph.SetFlags(kGraphEvaluationRequested);
    // A handle is stored instead of a pointer, as the graph may be gone when the request is
    // served; EvaluateRequestedGraphs skips a null graph.
    m_EvaluationRequests.push_back(GetGraphHandle(graph));
}

void DirectorRuntime::EvaluateRequestedGraphs()
{
    // The size is read again on each turn, so a request added during an evaluation is served in
    // this pass, before the list is cleared.
    for (size_t i = 0; i < m_EvaluationRequests.size(); ++i)
    {
        PlayableGraph* graph = m_EvaluationRequests[i].Get();
        if (graph != nullptr && graph->HasFlags(kGraphEvaluationRequested))
            ManualEvaluate(*graph, 0.0);
    }
    m_EvaluationRequests.clear();
    ProcessGraphCommands();
}

void DirectorRuntime::UpdateAudioClock(FrameTimeRecord& record)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
    {
        record.ResetAudioClock();
        return;
    }
    if (record.sampleRate == 0)
        record.sampleRate = static_cast<uint32_t>(audio->GetOutputSampleRate());
    if (record.dspBufferSize == 0)
        record.dspBufferSize = static_cast<uint32_t>(audio->GetDSPBufferSize());
    const uint64_t device = audio->GetDSPClock();
    // The first update after a reset counts as no device movement, so the drift is not touched
    // below.
    if (record.lastDeviceClock == 0)
        record.lastDeviceClock = device;

    // Samples expected for this frame: at a rate of 48000 and a step of 0.02 seconds, 960.
    double real = static_cast<double>(record.sampleRate) * record.unscaledDeltaTime;
    AddSamples(record.realClockSamples, record.realClockFraction, real);
    const uint64_t realOffset =
        record.realClockSamples > device ? record.realClockSamples - device : device - record.realClockSamples;
    // The real clock follows frame time until it is more than two buffers from the device, then
    // jumps to it. With a buffer of 1024 an offset of 2048 is still accepted.
    if (realOffset > 2 * static_cast<uint64_t>(record.dspBufferSize))
    {
        record.realClockSamples = device;
        record.realClockFraction = 0.0;
    }
    // A clock that has not started takes over the device position and, with real set to 0, does
    // not advance in this update.
    if (record.audioClockSamples == 0)
    {
        record.audioClockFraction = 0.0;
        record.audioClockDrift = 0.0;
        record.audioClockSamples = device;
        real = 0.0;
    }
    // The drift is a running average, renewed only when the device clock has moved since the last
    // update. From 0, two measured offsets of 600 give 300 and then 450; the signed cast makes a
    // device that lags behind count as negative.
    if (device != record.lastDeviceClock)
        record.audioClockDrift =
            0.5 * record.audioClockDrift + 0.5 * static_cast<int32_t>(device - record.audioClockSamples);
    // Drift within half a buffer is ignored. With a buffer of 1024, a drift of 600 and a step of
    // 0.02, the correction is 600 * 0.02 * 0.5 = 6 samples.
    const double correction = std::fabs(record.audioClockDrift) > static_cast<double>(record.dspBufferSize / 2)
                                  ? record.audioClockDrift * record.unscaledDeltaTime * 0.5
                                  : 0.0;
    // Clamped at 0, so a strong negative correction halts the audio clock but never turns it back.
    // A step of 966 samples at 48000 gives an audio delta of 0.020125 seconds.
    const double step = std::max(real + correction, 0.0);
    AddSamples(record.audioClockSamples, record.audioClockFraction, step);
    // A module whose sound system is not running reports rate 0: the clock stands.
    record.audioDeltaTime = record.sampleRate != 0 ? static_cast<float>(step / record.sampleRate) : 0.0f;
    // Stored last, because the drift test above needs the value of the previous update.
    record.lastDeviceClock = device;
}

void DirectorRuntime::ResetAudioClocks()
{
    m_FrameTime.ResetAudioClock();
    m_FixedFrameTime.ResetAudioClock();
}

void DirectorRuntime::OnPlayerPauseChanged(bool paused)
{
    // Only graphs in the playing list are told; idle graphs do not hear of the change.
    for (ListNode<PlayableGraph>* node = m_PlayingGraphs.begin(); node != m_PlayingGraphs.end(); node = node->GetNext())
    {
        List<Playable>& playables = node->GetOwner()->GetPlayables();
        for (ListNode<Playable>* playable = playables.begin(); playable != playables.end();
             playable = playable->GetNext())
            playable->GetOwner()->OnPlayerPause(paused);
    }
}

void DirectorRuntime::FrameStart()
{
    GetPortStoragePool().Refill();
    const TimeManager* time = GetTimeManager();
    m_FrameTime.deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    m_FrameTime.unscaledDeltaTime = time != nullptr ? time->GetFrameUnscaledDeltaTime() : 0.0f;
    // Must follow the two assignments above, since the audio clock advances by the new unscaled
    // delta.
    UpdateAudioClock(m_FrameTime);
    // Graphs of stages 0 and 1 are left out here; FixedStepStart steps their frame IDs.
    for (int32_t stage = 2; stage < kDirectorStageCount; ++stage)
    {
        StepFrameIds(m_JobStageLists[stage]);
        StepFrameIds(m_MainStageLists[stage]);
    }
}

void DirectorRuntime::FixedStepStart()
{
    const TimeManager* time = GetTimeManager();
    m_FixedFrameTime.deltaTime = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    m_FixedFrameTime.unscaledDeltaTime = time != nullptr ? time->GetFrameUnscaledDeltaTime() : 0.0f;
    for (int32_t stage = 0; stage < 2; ++stage)
    {
        StepFrameIds(m_JobStageLists[stage]);
        StepFrameIds(m_MainStageLists[stage]);
    }
}

void DirectorRuntime::Stage5AndTail()
{
    // The condition covers the stage alone. Destroyed playables are flushed and queued commands
    // carried out even in a frame that does not play.
    if (IsPlayingThisFrame())
        RunStageWithCommands(5);
    for (ListNode<PlayableGraph>* node = m_PlayingGraphs.begin(); node != m_PlayingGraphs.end(); node = node->GetNext())
        FlushDestroyedPlayables(*node->GetOwner());
    ProcessGraphCommands();
}

DirectorRuntime* GetDirectorRuntime()
{
    return s_Runtime;
}

void CreateDirectorRuntime()
{
    // A second call changes nothing, so slots and events are not hooked twice.
    if (s_Runtime != nullptr)
        return;
    s_Runtime = CORVA_NEW(DirectorRuntime, kMemDirector)();
    PlayerLoopTable& table = GetPlayerLoopTable();
    for (const PhaseSlot& phase : kPhases)
        table.slots[phase.slot] = phase.function;
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.beforeDestroyAllObjects.Register(&CarryOutCommandsAndForgetScriptClasses);
    callbacks.afterDestroyAllObjects.Register(&CarryOutCommandsAndForgetScriptClasses);
    callbacks.scriptingDomainLoaded.Register(&CarryOutCommandsAndForgetScriptClasses);
    callbacks.resetAudioClocks.Register(&RuntimePhase<&DirectorRuntime::ResetAudioClocks>);
    GetPortStoragePool().Reset();
    CreateHandleNodeStacks();
}

void DestroyDirectorRuntime()
{
    DirectorRuntime* runtime = s_Runtime;
    if (runtime == nullptr)
        return;
    // Waiting commands are carried out while the port storage and the handle node stacks still
    // exist.
    runtime->ProcessGraphCommands();
    GetPortStoragePool().Shutdown();
    DestroyHandleNodeStacks();
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.beforeDestroyAllObjects.Unregister(&CarryOutCommandsAndForgetScriptClasses);
    callbacks.afterDestroyAllObjects.Unregister(&CarryOutCommandsAndForgetScriptClasses);
    callbacks.scriptingDomainLoaded.Unregister(&CarryOutCommandsAndForgetScriptClasses);
    callbacks.resetAudioClocks.Unregister(&RuntimePhase<&DirectorRuntime::ResetAudioClocks>);
    PlayerLoopTable& table = GetPlayerLoopTable();
    for (const PhaseSlot& phase : kPhases)
    {
        // A slot is cleared only if it still holds this table's function; one that was replaced in
        // the meantime is kept.
        if (table.slots[phase.slot] == phase.function)
            table.slots[phase.slot] = nullptr;
    }
    // Cleared before the deletion, so that code running during the destructor finds no runtime
    // instead of a half-destroyed one.
    s_Runtime = nullptr;
    CORVA_DELETE(runtime, kMemDirector);
}
