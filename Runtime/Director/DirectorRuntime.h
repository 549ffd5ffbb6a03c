#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/ScriptPlayableCallbacks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class LockFreeStack;

// The player-loop slots of the runtime's entries.
enum DirectorPlayerLoopSlot : int32_t
{
    kDirectorFrameStartSlot = 33,
    kDirectorFixedStepStartSlot = 38,
    kDirectorStage0Slot = 41,
    kDirectorStage1Slot = 46,
    kDirectorStage2Slot = 61,
    kDirectorStage3Slot = 64,
    kDirectorStage4Slot = 66,
    kDirectorRequestedEvaluationsSlot = 67,
    kDirectorStage5Slot = 79,
    kDirectorStage6Slot = 91,
};

// The times one frame or fixed step hands its graphs, and the audio clock
// that the frame's record derives from the audio device.
struct FrameTimeRecord
{
    // The game delta time; the fixed delta time in the fixed-step record.
    float deltaTime = 0.0f;
    // The real time since the previous frame, unscaled, in both records.
    float unscaledDeltaTime = 0.0f;
    // Seconds the audio clock advanced this frame; always 0 in the fixed-step record.
    float audioDeltaTime = 0.0f;
    uint64_t audioClockSamples = 0;
    double audioClockFraction = 0.0;
    // Smoothed difference between the device clock and audioClockSamples.
    double audioClockDrift = 0.0;
    // Samples accumulated from real time.
    uint64_t realClockSamples = 0;
    double realClockFraction = 0.0;
    uint32_t sampleRate = 0;
    uint32_t dspBufferSize = 0;
    uint64_t lastDeviceClock = 0;

    // audioDeltaTime to lastDeviceClock back to 0.
    void ResetAudioClock();
};

// A graph of a stage with the record its job evaluates it with.
struct StageGraphEntry
{
    FrameTimeRecord time;
    PlayableGraph* graph;
};

// One output function of a stage and every output that registered it.
struct StageCallbackGroup
{
    PlayableStageFunction function = nullptr;
    dynamic_array<PlayableOutput*> outputs{kMemDynamicArray};
};

// The process-wide runner of every playing graph: carries out the graph
// commands queued from any thread, sorts the playing graphs into the seven
// evaluation stages of the player loop, evaluates each stage's graphs (those
// without script playables on jobs, each with its own copy of the frame's
// times) and then runs the stage's output functions. It also derives the
// audio clock, keeps the script callback cache and passes the player's pause
// to every playable. Everything but command queueing runs on the main thread.
class alignas(16) DirectorRuntime
{
public:
    static constexpr int32_t kMaxCommandBatches = 10;
    static constexpr size_t kEvaluationRequestReserve = 10;

    DirectorRuntime();
    ~DirectorRuntime();
    DirectorRuntime(const DirectorRuntime&) = delete;
    DirectorRuntime& operator=(const DirectorRuntime&) = delete;

    // Any thread.
    void QueueCommand(PlayableGraph& graph, GraphCommandKind kind);
    // Carries out the queued commands in queue order, with those the passes'
    // callbacks queue, in at most ten batches; a call from inside returns at
    // once. The stage lists are rebuilt after any command.
    void ProcessGraphCommands();
    void RebuildStageLists();
    // The stage's graphs evaluated: job list in parallel, then the main list;
    // then the outputs that changed hear of it.
    void RunStage(int32_t stage);
    // Each output function of the stage once, with its outputs.
    void InvokeStageCallbacks(int32_t stage);
    // The commands, RunStage, InvokeStageCallbacks.
    void RunStageWithCommands(int32_t stage);
    // The graph is evaluated with delta 0 by the next requested-evaluations
    // entry; a second request before it is the same request.
    void RequestEvaluation(PlayableGraph& graph);
    void EvaluateRequestedGraphs();
    // Once a frame, on the frame's record: the audio clock runs at real time,
    // pulled towards the device clock when the drift exceeds half a mixing
    // buffer, and never backwards.
    static void UpdateAudioClock(FrameTimeRecord& record);
    void ResetAudioClocks();
    // OnPlayerPause to every playable of every playing graph, in order.
    void OnPlayerPauseChanged(bool paused);

    // The player-loop entries' work.
    void FrameStart();
    void FixedStepStart();
    // Stage 5, then the flush of every playing graph and the commands.
    void Stage5AndTail();

    const FrameTimeRecord& GetFrameTime() const { return m_FrameTime; }
    const FrameTimeRecord& GetFixedFrameTime() const { return m_FixedFrameTime; }
    const dynamic_array<StageGraphEntry>& GetJobStageList(int32_t stage) const { return m_JobStageLists[stage]; }
    const dynamic_array<StageGraphEntry>& GetMainStageList(int32_t stage) const { return m_MainStageLists[stage]; }
    const std::vector<StageCallbackGroup, stl_allocator<StageCallbackGroup, kMemDirector>>&
    GetStageCallbacks(int32_t stage) const
    {
        return m_StageCallbacks[stage];
    }
    List<PlayableGraph>& GetPlayingGraphs() { return m_PlayingGraphs; }
    List<PlayableGraph>& GetIdleGraphs() { return m_IdleGraphs; }
    const dynamic_array<PlayableGraphHandle>& GetEvaluationRequests() const { return m_EvaluationRequests; }
    size_t GetScriptCallbackEntryCount() const { return m_ScriptCallbackEntries.size(); }
    uint8_t GetCacheGeneration() const { return m_CacheGeneration; }
    bool IsProcessingCommands() const { return m_ProcessingCommands; }

private:
    friend int16_t ResolveScriptCallbacks(DirectorRuntime& runtime, const Nakri::ClassInfo* scriptClass);
    friend const ScriptCallbackEntry& GetCallbackEntry(const DirectorRuntime& runtime, int16_t index);
    friend void ClearScriptCallbackCache(DirectorRuntime& runtime);

    using StageCallbacks = std::vector<StageCallbackGroup, stl_allocator<StageCallbackGroup, kMemDirector>>;
    using ScriptClassMap = std::map<const Nakri::ClassInfo*, int16_t, std::less<const Nakri::ClassInfo*>,
                                    stl_allocator<std::pair<const Nakri::ClassInfo* const, int16_t>, kMemDirector>>;

    // Takes every queued command, oldest last; false when there was none.
    bool PopCommandBatch(dynamic_array<GraphCommand>& batch);
    void CarryOut(PlayableGraph& graph, int64_t kind, dynamic_array<PlayableGraph*>& tornDown);
    // Commands left for a later call that name a graph torn down in this one.
    void DropCommandsOf(const dynamic_array<PlayableGraph*>& tornDown);

    FrameTimeRecord m_FrameTime;
    FrameTimeRecord m_FixedFrameTime;
    dynamic_array<StageGraphEntry> m_JobStageLists[kDirectorStageCount];
    dynamic_array<StageGraphEntry> m_MainStageLists[kDirectorStageCount];
    StageCallbacks m_StageCallbacks[kDirectorStageCount];
    ScriptClassMap m_ScriptClassMap;
    dynamic_array<ScriptCallbackEntry> m_ScriptCallbackEntries;
    List<PlayableGraph> m_PlayingGraphs;
    List<PlayableGraph> m_IdleGraphs;
    dynamic_array<PlayableGraphHandle> m_EvaluationRequests;
    ScriptCallbackEntry m_EmptyCallbackEntry = {};
    uint8_t m_CacheGeneration = 0;
    bool m_ProcessingCommands = false;

    // Commands from any thread, label "TempJobAlloc".
    LockFreeStack* m_Commands;
    // The copies InvokeStageCallbacks calls from, kept so that a frame
    // allocates nothing; a nested call copies on its own.
    StageCallbacks m_InvokeCopies[kDirectorStageCount];
    int32_t m_InvokeDepth = 0;
};

// Null before the runtime initialisation and after the cleanup.
DirectorRuntime* GetDirectorRuntime();
// The runtime initialisation: the runtime with its player-loop entries and
// engine-event subscriptions, the port pool reset, the command stack, the
// node stacks with the pre-made playable nodes. Nothing when it exists.
void CreateDirectorRuntime();
// The cleanup: the commands carried out, the pools and stacks torn down,
// the entries and subscriptions removed, the runtime freed. Graphs still in
// its lists are their owners' to destroy.
void DestroyDirectorRuntime();
