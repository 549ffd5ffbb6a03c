#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/PlayableFrameInfo.h"

#include <cstdint>

class Playable;
class PlayableGraph;
class PlayableOutput;

// The passes a graph runs when the director runtime touches it: the frame's
// evaluation at its stage, the start, stop and destroy passes of its
// commands, and manual evaluations. Each walks, for every output, the tree
// below the output's source, depth first, with effective weights, speeds and
// play states; one pass touches only its own graph.

// Answers whether the walk descends into the node's inputs.
using PlayableVisitor = bool (*)(PlayableEvaluationContext& context);

// The pass's frame info for every output in order; a graph without outputs
// is reported at every pass. The delta becomes the graph's last delta time.
void EvaluateGraphPass(PlayableGraph& graph, FramePassKind kind, uint64_t clockSamples, uint32_t sampleRate,
                       double deltaTime);
// OnFrameBegin, then the prepare walk below the source; a change found
// beneath marks the output changed.
void PrepareOutput(PlayableOutput& output, const PlayableFrameInfo& info);
// The visitor on the context's node, then, unless it declines, each input in
// port order (the count re-read after every child) with the products of the
// weights, speeds and play states down to it in the shared frame info.
void WalkPlayables(PlayableVisitor visitor, PlayableEvaluationContext& context);
// Advances and prepares a node once per evaluate or manual pass and
// delivers its play-state and graph events.
bool PrepareVisitor(PlayableEvaluationContext& context);
void UpdatePlayStateAndGraphEvents(Playable& playable, PlayableEvaluationContext& context);
// Script outputs' stage-2 function: the ProcessFrame walk below each output's
// source (or the source's input port that the output names).
void ScriptOutputProcessFrame(const dynamic_array<PlayableOutput*>& outputs);
// "ProcessFrame" on each playing node; a paused node and everything below it
// are left out.
bool ProcessVisitor(PlayableEvaluationContext& context);
// A manual pass, each stage function of the outputs once per stage with all
// its outputs, then the graph's flush. Not from inside a pass of the same
// graph: the flush frees playables that the outer walk may still hold.
void ManualEvaluate(PlayableGraph& graph, double deltaTime);
