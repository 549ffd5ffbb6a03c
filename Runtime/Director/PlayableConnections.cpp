#include "Runtime/Director/PlayableConnections.h"

#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Marks the playables reachable through the node's inputs until it meets the
// wanted one. A mark stops a second visit, so a node fed through several
// paths is walked once.
bool MarkInputsUntil(Playable& node, const Playable& wanted)
{
    if (&node == &wanted)
        return true;
    if (node.HasFlags(kPlayableWalkMark))
        return false;
    node.SetFlags(kPlayableWalkMark);
    for (int32_t port = 0; port < node.GetInputCount(); ++port)
    {
        Playable* input = node.GetInputPlayable(port);
        if (input != nullptr && MarkInputsUntil(*input, wanted))
            return true;
    }
    return false;
}

// Every marked node hangs below a marked node, so following the marks from
// the start clears them all.
void ClearWalkMarks(Playable& node)
{
    if (!node.HasFlags(kPlayableWalkMark))
        return;
    node.ClearFlags(kPlayableWalkMark);
    for (int32_t port = 0; port < node.GetInputCount(); ++port)
    {
        if (Playable* input = node.GetInputPlayable(port))
            ClearWalkMarks(*input);
    }
}

// Every walk of a graph follows inputs down from an output and assumes a
// tree: source into destination must not make the destination one of the
// source's own inputs.
bool WouldCloseCycle(Playable& source, const Playable& destination)
{
    if (&source == &destination)
        return true;
    // Most connections take a source with nothing below it yet.
    int32_t port = 0;
    while (port < source.GetInputCount() && source.GetInputPlayable(port) == nullptr)
        ++port;
    if (port == source.GetInputCount())
        return false;
    const bool cycle = MarkInputsUntil(source, destination);
    ClearWalkMarks(source);
    return cycle;
}
} // namespace

void Disconnect(Playable* destination, int32_t port)
{
    if (!IsPlayableDestination(destination))
        return;
    if (static_cast<uint32_t>(port) >= static_cast<uint32_t>(destination->GetInputCount()))
        CORVA_REPORT_RETURN(, kLogModeError, "Attempt to disconnect invalid input (%d)", port);
    Playable* source = destination->GetInput(port).playable;
    destination->DisconnectInput(port);
    if (IsPlayableDestination(source) && source->GetOutputCount() >= 1)
        DisconnectSourceHalf(*source, 0);
    if (port < destination->GetInputCount())
        destination->SetInputPortPlayable(port, nullptr);
    destination->SetFlags(kPlayableChanged);
}

void DisconnectAllInputs(Playable& playable)
{
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
    {
        if (playable.GetInputPlayable(port) != nullptr)
            Disconnect(&playable, port);
    }
}

void DisconnectAllOutputs(Playable& playable)
{
    for (int32_t port = 0; port < playable.GetOutputCount(); ++port)
    {
        Playable* destination = playable.GetOutput(port).playable;
        if (!IsPlayableDestination(destination))
            continue;
        for (int32_t input = 0; input < destination->GetInputCount(); ++input)
        {
            if (destination->GetInput(input).playable == &playable)
            {
                Disconnect(destination, input);
                break;
            }
        }
    }
}

bool Connect(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort)
{
    if (source != nullptr)
    {
        const PlayableGraph* graph = source->GetGraph();
        if (graph != nullptr && graph->HasFlags(kGraphPlaying | kGraphMultiThreaded) && !source->IsThreadSafe())
            RaiseInvalidOperationException("Connecting a single-threaded Playable to a running multi-threaded "
                                           "PlayableGraph is not supported.  Stop the PlayableGraph first, then "
                                           "connect the Playable.");
    }
    if (IsPlayableDestination(destination))
    {
        if (source != nullptr && WouldCloseCycle(*source, *destination))
            CORVA_REPORT_RETURN(false, kLogModeError,
                                "Cannot connect a playable to one of its own inputs, the graph would contain a cycle");
        if (source != nullptr && !source->SetOutputConnection(destination, sourcePort))
            return false;
        if (destination->SetInputConnection(source, destinationPort))
            return true;
        // The output half would refuse to put null over the destination it
        // now names: clear the port itself.
        if (source != nullptr)
            source->SetOutputPortPlayable(sourcePort == -1 ? 0 : sourcePort, nullptr);
        return false;
    }
    if (destination == GraphOutputMarker() && source != nullptr)
        return source->SetOutputConnection(destination, sourcePort);
    return true;
}

void ForgetDestinations(PlayableGraph& graph, dynamic_array<Playable*>& gone)
{
    if (gone.empty())
        return;
    std::sort(gone.begin(), gone.end());
    auto isGone = [&gone](const Playable* playable) { return std::binary_search(gone.begin(), gone.end(), playable); };
    for (ListNode<Playable>* node = graph.GetPlayables().begin(); node != graph.GetPlayables().end();
         node = node->GetNext())
    {
        Playable& other = *node->GetOwner();
        for (int32_t port = 0; port < other.GetOutputCount(); ++port)
        {
            if (isGone(other.GetOutput(port).playable))
                other.SetOutputPortPlayable(port, nullptr);
        }
        for (int32_t port = 0; port < other.GetInputCount(); ++port)
        {
            if (isGone(other.GetInput(port).playable))
            {
                other.SetInputPortPlayable(port, nullptr);
                other.SetFlags(kPlayableChanged);
            }
        }
    }
}
