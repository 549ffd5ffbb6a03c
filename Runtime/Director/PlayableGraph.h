#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Services/Threads/LockFreeStack.h"

#include <cstdint>

class DirectorRuntime;
class PlayableOutput;

// Which clock drives a graph.
enum GraphTimeSource : int32_t
{
    kGraphAudioClock = 0,
    kGraphScaledTime = 1,
    kGraphUnscaledTime = 2,
    // Not evaluated by the stages; delta 0.
    kGraphManual = 3,
};

enum PlayableGraphFlags : uint8_t
{
    kGraphPlaying = 0x1,
    kGraphEvaluationRequested = 0x2,
    // Evaluated by jobs; cleared for good once a thread-unsafe playable plays in it.
    kGraphMultiThreaded = 0x4,
    // Its destroy command ran: contents gone, handle node released; the
    // memory lives until the command run ends, so that later commands that
    // name it can be dropped.
    kGraphTornDown = 0x80,
};

// The evaluation stages 0 to 6 of the player loop.
constexpr int32_t kDirectorStageCount = 7;

enum GraphCommandKind : int64_t
{
    kGraphCommandPlay = 0,
    kGraphCommandStop = 1,
    kGraphCommandDestroy = 2,
};

// A change of a graph's list, queued from any thread on the director
// runtime's command stack (label "TempJobAlloc") and carried out on the main
// thread.
struct GraphCommand
{
    LockFreeNode link;
    PlayableGraph* graph;
    int64_t kind;
};

// Owns a set of playables and outputs and is the unit that plays, stops and
// is evaluated. Created under the label "Director"; its list links put it in
// the director runtime's playing or idle list. Play, Stop, SetTimeSource and
// DestroyGraph may run on any thread: they pass their list changes to the
// runtime as commands. Everything else runs on the main thread.
class alignas(16) PlayableGraph : public ListNode<PlayableGraph>
{
public:
    PlayableGraph();
    // The graph's teardown, unless the destroy command did it already.
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    // Queues the move to the playing list unless the time source is Manual.
    // The first play clears the multi-threaded flag for good when a playable
    // is not thread-safe.
    void Play();
    // Queues the move back to the idle list; nothing for a graph not playing.
    void Stop();
    // Manual queues a stop (the playing flag stays as it is).
    void SetTimeSource(GraphTimeSource source);
    // Ignored while playing, and for a stage outside 0-6 (reported).
    void SetUpdateStage(int32_t stage);
    // Its handle node goes back to the graph stack with another version step
    // and its arrays are freed; the playables and outputs went before.
    void TearDown();

    PlayableHandleNode* GetHandleNode() const { return m_HandleNode; }
    GraphTimeSource GetTimeSource() const { return m_TimeSource; }
    uint64_t GetFrameId() const { return m_FrameId; }
    // Before every evaluation pass.
    void StepFrameId() { ++m_FrameId; }
    int32_t GetUpdateStage() const { return m_UpdateStage; }
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    void SetLastDeltaTime(double delta) { m_LastDeltaTime = delta; }
    // Every playable, in creation order.
    List<Playable>& GetPlayables() { return m_Playables; }
    const List<Playable>& GetPlayables() const { return m_Playables; }
    const dynamic_array<PlayableHandle>& GetPendingDestroy() const { return m_PendingDestroy; }
    // Every output, in creation order.
    List<PlayableOutput>& GetOutputs() { return m_Outputs; }
    const List<PlayableOutput>& GetOutputs() const { return m_Outputs; }
    uint8_t GetFlags() const { return m_Flags; }
    bool HasFlags(uint8_t flags) const { return (m_Flags & flags) == flags; }
    void SetFlags(uint8_t flags) { m_Flags = static_cast<uint8_t>(m_Flags | flags); }
    void ClearFlags(uint8_t flags) { m_Flags = static_cast<uint8_t>(m_Flags & ~flags); }

private:
    friend PlayableGraphHandle GetGraphHandle(PlayableGraph& graph);
    friend void AddPlayable(PlayableGraph& graph, Playable& playable);
    friend void DestroyPlayable(PlayableGraph& graph, PlayableHandle handle);
    friend void FlushDestroyedPlayables(PlayableGraph& graph);

    PlayableHandleNode* m_HandleNode = nullptr;
    GraphTimeSource m_TimeSource = kGraphAudioClock;
    // Stepped before every evaluation pass; stamps the playables visited.
    uint64_t m_FrameId = 0xDEADBEEF;
    int32_t m_UpdateStage = 2;
    int32_t m_PlayableCount = 0;
    double m_LastDeltaTime = 0.0;
    List<Playable> m_Playables;
    dynamic_array<PlayableHandle> m_PendingDestroy;
    List<PlayableOutput> m_Outputs;
    uint8_t m_Flags = kGraphMultiThreaded;
};

// A new idle graph in the runtime's idle list.
PlayableGraph* CreatePlayableGraph(DirectorRuntime& runtime);
// Taken from the graph free stack on the first request.
PlayableGraphHandle GetGraphHandle(PlayableGraph& graph);
// Every handle of the graph becomes invalid at once and a destroy command is
// queued; the graph, its playables and outputs live until it is carried out.
// Nothing for an invalid handle, so a second call queues nothing.
void DestroyGraph(PlayableGraphHandle handle);
// Moves the playable from any list to the end of the graph's and makes the
// graph its owner.
void AddPlayable(PlayableGraph& graph, Playable& playable);
// A plain playable of that output kind, in the graph.
Playable* CreatePlayableInGraph(PlayableGraph& graph, int32_t outputKind);
// Disconnects the playable, marks it destroyed and queues it in its own
// graph; it is freed at that graph's next flush. Nothing for an invalid handle.
void DestroyPlayable(PlayableGraph& graph, PlayableHandle handle);
// The playable and everything below it, inputs queued before their node.
// Nothing for an invalid handle or a playable already destroyed.
void DestroySubgraph(PlayableGraph& graph, PlayableHandle handle);
// Outputs lose a source that is gone; then every queued playable still valid,
// in queue order: OnDestroy, forgotten by the ports that still name it,
// unlinked, uncounted and freed.
void FlushDestroyedPlayables(PlayableGraph& graph);
// Every playable destroyed and flushed, then every output.
void DestroyContents(PlayableGraph& graph);
