/*
 * Turns requests on a playable graph into commands for the director runtime and manages the
 * lifetime of the graph's playables. Play, Stop and DestroyGraph change the graph's own state at
 * once and queue the rest for the runtime. Destroying a playable takes two steps: its connections
 * are broken and its handle is queued immediately, while the object lives on until
 * FlushDestroyedPlayables delivers OnDestroy and frees it. DestroyContents runs both steps for the
 * whole graph and then destroys the outputs.
 */
#include "Runtime/Director/PlayableGraph.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
void Queue(PlayableGraph& graph, GraphCommandKind kind)
{
    // Without a runtime the command is only logged and dropped; the callers do not learn of it and
    // still change their own flags.
    if (DirectorRuntime* runtime = GetDirectorRuntime())
        runtime->QueueCommand(graph, kind);
    else
        LogReport(kLogModeError, "A PlayableGraph command was given while no director runtime exists");
}
} // namespace

PlayableGraph::PlayableGraph() : ListNode<PlayableGraph>(this), m_PendingDestroy(kMemDirector) {}

PlayableGraph::~PlayableGraph()
{
    // Frees no playables and no outputs; that is the work of DestroyContents.
    TearDown();
}

void PlayableGraph::Play()
{
    if (HasFlags(kGraphPlaying))
        return;
    // A single playable with a script object moves the whole graph to the main thread. Connect
    // guards the same rule afterwards by refusing such a source while the graph plays on jobs.
    if (HasFlags(kGraphMultiThreaded))
    {
        for (ListNode<Playable>* node = m_Playables.begin(); node != m_Playables.end(); node = node->GetNext())
        {
            if (!node->GetOwner()->IsThreadSafe())
            {
                ClearFlags(kGraphMultiThreaded);
                break;
            }
        }
    }
    // A manual graph gets no play command but is still marked as playing, so Stop and
    // SetUpdateStage treat it like any other.
    if (m_TimeSource != kGraphManual)
        Queue(*this, kGraphCommandPlay);
    SetFlags(kGraphPlaying);
}

void PlayableGraph::Stop()
{
    if (!HasFlags(kGraphPlaying))
        return;
    Queue(*this, kGraphCommandStop);
    ClearFlags(kGraphPlaying);
}

void PlayableGraph::SetTimeSource(GraphTimeSource source)
{
    // The playing flag is left alone; only the runtime is told to stop.
    if (source == kGraphManual)
        Queue(*this, kGraphCommandStop);
    m_TimeSource = source;
}

void PlayableGraph::SetUpdateStage(int32_t stage)
{
    // The stage is fixed while the graph plays; a call then is ignored without a report.
    if (HasFlags(kGraphPlaying))
        return;
    if (stage < 0 || stage >= kDirectorStageCount)
        CORVA_REPORT_RETURN(, kLogModeError, "PlayableGraph update stage %d is outside 0-%d", stage,
                            kDirectorStageCount - 1);
    m_UpdateStage = stage;
}

void PlayableGraph::TearDown()
{
    ReleaseHandleNode(kGraphHandleKind, m_HandleNode);
    // Handles still queued are dropped without OnDestroy, so a flush has to come before this.
    m_PendingDestroy.clear_dealloc();
}

PlayableGraph* CreatePlayableGraph(DirectorRuntime& runtime)
{
    PlayableGraph* graph = CORVA_NEW(PlayableGraph, kMemDirector)();
    runtime.GetIdleGraphs().push_back(*graph);
    return graph;
}

PlayableGraphHandle GetGraphHandle(PlayableGraph& graph)
{
    return TakeVersionedHandle(kGraphHandleKind, graph.m_HandleNode, &graph);
}

void DestroyGraph(PlayableGraphHandle handle)
{
    PlayableGraph* graph = handle.Get();
    if (graph == nullptr)
        return;
    // Invalidated before queuing, so a second call with a copy of the handle ends at the null test
    // above and the destroy command is queued once.
    InvalidateHandleNode(handle.node);
    Queue(*graph, kGraphCommandDestroy);
}

void AddPlayable(PlayableGraph& graph, Playable& playable)
{
    // List, count and back pointer belong together: the flush later unlinks the playable and
    // lowers the count again.
    graph.m_Playables.push_back(playable);
    ++graph.m_PlayableCount;
    playable.m_Graph = &graph;
}

Playable* CreatePlayableInGraph(PlayableGraph& graph, int32_t outputKind)
{
    Playable* playable = CORVA_NEW(Playable, kMemDirector)(outputKind);
    AddPlayable(graph, *playable);
    return playable;
}

void DestroyPlayable(PlayableGraph& graph, PlayableHandle handle)
{
    Playable* playable = handle.Get();
    if (playable == nullptr)
        return;
    DisconnectAllInputs(*playable);
    DisconnectAllOutputs(*playable);
    // Marks the playable as queued, so that a subgraph walk passes over it. It stays linked in the
    // graph and its memory stands until the flush.
    playable->SetFlags(kPlayableDestroyed);
    // The graph that owns it unlinks, counts and frees it.
    PlayableGraph& owner = playable->GetGraph() != nullptr ? *playable->GetGraph() : graph;
    owner.m_PendingDestroy.push_back(handle);
}

namespace
{
void QueueSubgraph(Playable* playable)
{
    // The flag also stops a second visit to a node that feeds the subgraph through two paths.
    // Inputs are queued before the node they feed: a root with inputs X and Y, where X is fed by
    // Z, gives the order Z, X, Y, root.
    if (playable == nullptr || playable->HasFlags(kPlayableDestroyed))
        return;
    // Re-read: a script callback may change the ports meanwhile.
    for (int32_t port = 0; port < playable->GetInputCount(); ++port)
        QueueSubgraph(playable->GetInputPlayable(port));
    DestroyPlayable(*playable->GetGraph(), GetPlayableHandle(*playable));
}
} // namespace

void DestroySubgraph(PlayableGraph&, PlayableHandle handle)
{
    Playable* root = handle.Get();
    if (root == nullptr || root->HasFlags(kPlayableDestroyed))
        return;
    // Cuts the root off from its destinations first, so the nodes above it stay and only what lies
    // below is queued.
    DisconnectAllOutputs(*root);
    QueueSubgraph(root);
}

void FlushDestroyedPlayables(PlayableGraph& graph)
{
    // Runs even when nothing is queued for destruction: an output whose source no longer resolves
    // is reset to no source.
    for (ListNode<PlayableOutput>* node = graph.m_Outputs.begin(); node != graph.m_Outputs.end();
         node = node->GetNext())
    {
        PlayableOutput& output = *node->GetOwner();
        if (GetSourcePlayable(output) == nullptr)
            output.SetSourcePlayable(nullptr);
    }
    if (graph.m_PendingDestroy.empty())
        return;
    // Emptied before any is processed: OnDestroy may queue more for the next flush.
    dynamic_array<PlayableHandle> pending(std::move(graph.m_PendingDestroy));
    dynamic_array<Playable*> gone(kMemTempAlloc);
    for (const PlayableHandle& handle : pending)
    {
        // A playable queued twice lost its handle at its first entry.
        Playable* playable = handle.Get();
        if (playable == nullptr)
            continue;
        // Called while the playable is still linked and counted, so its script callbacks meet a
        // complete node; unlinking and releasing the handle come after.
        playable->OnDestroy();
        playable->RemoveFromList();
        --graph.m_PlayableCount;
        playable->ReleaseHandle();
        gone.push_back(playable);
    }
    // One sweep for all of them, while their memory still stands: ports of
    // the others that still name one of them become empty.
    ForgetDestinations(graph, gone);
    // Freed only after OnDestroy has run for the whole batch, so a callback that reaches another
    // playable of the batch still finds its memory.
    for (Playable* playable : gone)
        CORVA_DELETE(playable, kMemDirector);
    // Keep the storage for the next flush unless new entries took its place.
    if (graph.m_PendingDestroy.empty())
    {
        pending.clear();
        graph.m_PendingDestroy = std::move(pending);
    }
}

void DestroyContents(PlayableGraph& graph)
{
    // Queuing does not unlink a playable, so the list can be walked meanwhile. One that was queued
    // earlier gets a second entry, which the flush skips.
    for (ListNode<Playable>* node = graph.GetPlayables().begin(); node != graph.GetPlayables().end();
         node = node->GetNext())
    {
        Playable& playable = *node->GetOwner();
        DestroyPlayable(graph, GetPlayableHandle(playable));
    }
    FlushDestroyedPlayables(graph);
    // Collected first so that the list is not being walked while its outputs are destroyed.
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (ListNode<PlayableOutput>* node = graph.GetOutputs().begin(); node != graph.GetOutputs().end();
         node = node->GetNext())
        outputs.push_back(node->GetOwner());
    for (PlayableOutput* output : outputs)
        DestroyOutput(output);
}
