#include "Runtime/Director/PlayableGraph.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/PlayableOutput.h"

PlayableGraph::PlayableGraph() : ListNode<PlayableGraph>(this), m_PendingDestroy(kMemDirector) {}

PlayableGraph::~PlayableGraph()
{
    ReleaseHandleNode(kGraphHandleKind, m_HandleNode);
}

PlayableGraphHandle GetGraphHandle(PlayableGraph& graph)
{
    return TakeVersionedHandle(kGraphHandleKind, graph.m_HandleNode, &graph);
}

void AddPlayable(PlayableGraph& graph, Playable& playable)
{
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
