#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableHandle.h"

#include <cstdint>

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
};

// Owns a set of playables and outputs and is the unit that plays, stops and
// is evaluated. Created under the label "Director"; its list links put it in
// the director runtime's playing or idle list.
class alignas(16) PlayableGraph : public ListNode<PlayableGraph>
{
public:
    PlayableGraph();
    // The graph's teardown: its handle node goes back to the graph stack with
    // another version step. Playables and outputs are destroyed before.
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    PlayableHandleNode* GetHandleNode() const { return m_HandleNode; }
    GraphTimeSource GetTimeSource() const { return m_TimeSource; }
    uint64_t GetFrameId() const { return m_FrameId; }
    int32_t GetUpdateStage() const { return m_UpdateStage; }
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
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

// Taken from the graph free stack on the first request.
PlayableGraphHandle GetGraphHandle(PlayableGraph& graph);
// Moves the playable from any list to the end of the graph's and makes the
// graph its owner.
void AddPlayable(PlayableGraph& graph, Playable& playable);
// A plain playable of that output kind, in the graph.
Playable* CreatePlayableInGraph(PlayableGraph& graph, int32_t outputKind);
