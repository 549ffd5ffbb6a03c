/*
 * Evaluates a playable graph by walking from each output's source playable down through its
 * inputs, parents before children. A pass makes one frame info, and PrepareOutput copies it per
 * output, so that changes made during one output's walk do not reach the next. The prepare walk
 * advances times, delivers state events and marks the output changed. ScriptOutputProcessFrame
 * walks separately to process frames, relying on the frame id and delta time that an earlier pass
 * left behind. ManualEvaluate runs both halves at once: a pass, then the stage functions its
 * outputs register.
 */
#include "Runtime/Director/GraphEvaluation.h"

#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/ScriptPlayableCallbacks.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
// The walk over any callable visitor: the passes hand it their own visitor
// as a type, so that it is inlined; WalkPlayables hands it a pointer.
template <class Visit> void Walk(const Visit& visit, PlayableEvaluationContext& context)
{
    Playable* node = context.node;
    if (node == nullptr)
        return;
    PlayableFrameInfo& info = *context.info;
    // Only the root takes its state from itself. A node entered with a parent already set keeps
    // the info its caller filled in, which ScriptOutputProcessFrame uses to start below a source.
    if (context.parent == nullptr)
    {
        info.rootTime = node->GetTime();
        // A pass that starts paused stays paused whatever the root's own state is, which is how
        // stop and destroy passes pause the whole tree.
        if (info.effectivePlayState == kPlayStatePlaying)
            info.effectivePlayState = node->GetPlayState();
        info.effectiveSpeed = static_cast<float>(node->GetSpeed());
        info.effectiveWeight = context.weight;
        info.weight = context.weight;
    }
    // False prunes the subtree: none of this node's inputs are visited through this path.
    if (!visit(context))
        return;
    // The node's own values: its children overwrite the shared info.
    const float weight = info.effectiveWeight;
    const float speed = info.effectiveSpeed;
    const int32_t playState = info.effectivePlayState;
    for (int32_t port = 0; port < node->GetInputCount(); ++port)
    {
        const PlayablePort& input = node->GetInput(port);
        if (!IsPlayableDestination(input.playable))
            continue;
        Playable* child = input.playable;
        PlayableEvaluationContext childContext = context;
        childContext.node = child;
        childContext.parent = node;
        childContext.weight = input.weight;
        info.weight = input.weight;
        // Computed from the saved weight, not from the info, which still holds the previous
        // sibling's result. With a node at 0.5 and inputs weighted 0.4 and 0.6, the children get
        // 0.2 and 0.3.
        info.effectiveWeight = weight * input.weight;
        info.effectiveSpeed = static_cast<float>(speed * child->GetSpeed());
        info.effectivePlayState = playState == kPlayStatePlaying && child->GetPlayState() == kPlayStatePlaying
                                      ? kPlayStatePlaying
                                      : kPlayStatePaused;
        Walk(visit, childContext);
        // A change anywhere below travels up to the root context, where PrepareOutput reads it.
        context.changed = context.changed || childContext.changed;
    }
}

// Prepares one node and tells Walk whether to go on to its inputs. Start, stop and destroy passes
// deliver events only and do not stamp the frame id, so a node shared by several paths is visited
// on each; its flags and last play state keep the events from repeating.
inline bool Prepare(PlayableEvaluationContext& context)
{
    Playable& playable = *context.node;
    PlayableFrameInfo& info = *context.info;
    if (info.passKind == kStartPass || info.passKind == kStopPass || info.passKind == kDestroyPass)
    {
        UpdatePlayStateAndGraphEvents(playable, context);
        return true;
    }
    // Reached before through another path in this pass.
    if (playable.GetLastFrameId() == info.frameId)
        return false;
    // Stamped before the inputs are walked, so time advances once per frame id. For a shared node,
    // the first path to reach it decides its speed and play state.
    playable.SetLastFrameId(info.frameId);
    if (info.effectivePlayState == kPlayStatePlaying)
    {
        // Speeds multiply along the path: with delta 0.02, a root at speed 2 advances 0.04, and
        // its input at speed 0.5 advances 0.02.
        playable.AdvanceTime(info.deltaTime * info.effectiveSpeed);
        if (context.parent == nullptr)
            info.rootTime = playable.GetTime();
    }
    // An evaluate pass has events only when the play state changed.
    if (info.passKind == kManualPass || info.effectivePlayState != playable.GetLastPlayState())
        UpdatePlayStateAndGraphEvents(playable, context);
    if (info.effectivePlayState == kPlayStatePlaying)
        playable.PrepareFrame(context);
    if (playable.HasFlags(kPlayableChanged))
    {
        context.changed = true;
        playable.ClearFlags(kPlayableChanged);
    }
    // True for a paused node as well, so that its inputs are reached and learn that they are now
    // paused.
    return true;
}

struct PrepareVisit
{
    bool operator()(PlayableEvaluationContext& context) const { return Prepare(context); }
};

struct ProcessVisit
{
    bool operator()(PlayableEvaluationContext& context) const { return ProcessVisitor(context); }
};

PlayableFrameInfo MakeFrameInfo(uint64_t frameId, double deltaTime, uint64_t clockSamples, uint32_t sampleRate,
                                int32_t playState, FramePassKind kind)
{
    return PlayableFrameInfo{frameId, deltaTime, 0.0,  1.0f, clockSamples, sampleRate,
                             nullptr, 1.0f,      1.0f, 1.0f, playState,    kind};
}
} // namespace

void EvaluateGraphPass(PlayableGraph& graph, FramePassKind kind, uint64_t clockSamples, uint32_t sampleRate,
                       double deltaTime)
{
    const int32_t playState = kind == kStopPass || kind == kDestroyPass ? kPlayStatePaused : kPlayStatePlaying;
    const PlayableFrameInfo info =
        MakeFrameInfo(graph.GetFrameId(), deltaTime, clockSamples, sampleRate, playState, kind);
    // Kept for ScriptOutputProcessFrame, which runs outside the pass and reads it back from the
    // graph.
    graph.SetLastDeltaTime(deltaTime);
    if (graph.GetOutputs().empty())
        LogReport(kLogModeWarning, "PlayableGraph being evaluated with no outputs. Playables will not be updated");
    for (ListNode<PlayableOutput>* node = graph.GetOutputs().begin(); node != graph.GetOutputs().end();
         node = node->GetNext())
        PrepareOutput(*node->GetOwner(), info);
}

void PrepareOutput(PlayableOutput& output, const PlayableFrameInfo& info)
{
    Playable* source = GetSourcePlayable(output);
    output.OnFrameBegin(info);
    if (source == nullptr)
        return;
    PlayableFrameInfo walkInfo = info;
    PlayableEvaluationContext context{&walkInfo, source, nullptr, 0, 0, 1.0f, false};
    Walk(PrepareVisit{}, context);
    // Only ever set here; an unchanged walk leaves an earlier mark in place.
    if (context.changed)
        output.SetChanged(true);
}

void WalkPlayables(PlayableVisitor visitor, PlayableEvaluationContext& context)
{
    Walk(visitor, context);
}

namespace
{
inline void Deliver(Playable& playable, PlayableScriptCallback callback, const PlayableFrameInfo* info)
{
    // Native playables make no call at all.
    if (playable.HasScriptObject())
        DeliverScriptCallback(playable, callback, info);
}
} // namespace

bool PrepareVisitor(PlayableEvaluationContext& context)
{
    return Prepare(context);
}

// Delivers events in a fixed order: graph start before play, and pause before graph stop. The two
// delivered flags exclude each other, so a stop needs a preceding start and neither repeats. A
// destroy pass can bring a pause but no graph stop.
void UpdatePlayStateAndGraphEvents(Playable& playable, PlayableEvaluationContext& context)
{
    const PlayableFrameInfo& info = *context.info;
    if ((info.passKind == kStartPass || info.passKind == kManualPass) &&
        !playable.HasFlags(kPlayableGraphStartDelivered))
    {
        Deliver(playable, kScriptOnGraphStart, &info);
        playable.ClearFlags(kPlayableGraphStopDelivered);
        playable.SetFlags(kPlayableGraphStartDelivered);
    }
    if (info.effectivePlayState != playable.GetLastPlayState())
    {
        playable.SetLastPlayState(info.effectivePlayState);
        playable.OnPlayStateChanged(static_cast<PlayState>(info.effectivePlayState));
        Deliver(playable,
                info.effectivePlayState == kPlayStatePlaying ? kScriptOnBehaviourPlay : kScriptOnBehaviourPause, &info);
    }
    if (info.passKind == kStopPass && playable.HasFlags(kPlayableGraphStartDelivered) &&
        !playable.HasFlags(kPlayableGraphStopDelivered))
    {
        Deliver(playable, kScriptOnGraphStop, &info);
        playable.ClearFlags(kPlayableGraphStartDelivered);
        playable.SetFlags(kPlayableGraphStopDelivered);
    }
}

void ScriptOutputProcessFrame(const dynamic_array<PlayableOutput*>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const PlayableOutput& output = *outputs[i];
        Playable* source = GetSourcePlayable(output);
        if (source == nullptr)
            continue;
        Playable* start = source;
        Playable* parent = nullptr;
        const int32_t port = output.GetSourceInputPort();
        // A port in range starts the walk at that input, with the source as its parent. Otherwise,
        // as with -1 or port 2 of a source with two inputs, it starts at the source itself.
        if (port >= 0 && port < source->GetInputCount())
        {
            start = source->GetInputPlayable(port);
            parent = source;
            if (start == nullptr)
                continue;
        }
        const PlayableGraph* graph = start->GetGraph();
        PlayableFrameInfo info =
            MakeFrameInfo(start->GetLastFrameId(), graph != nullptr ? graph->GetLastDeltaTime() : 0.0, 0, 0,
                          kPlayStatePlaying, kEvaluatePass);
        info.userData = output.GetUserData().Resolve();
        PlayableEvaluationContext context{&info, start, parent, 0, 0, 1.0f, false};
        Walk(ProcessVisit{}, context);
    }
}

bool ProcessVisitor(PlayableEvaluationContext& context)
{
    Playable& playable = *context.node;
    // Tests the node's own state, not the effective one; a node that is not playing also cuts off
    // its inputs. There is no frame id check, so a node reached by two paths is processed twice.
    if (playable.GetPlayState() != kPlayStatePlaying)
        return false;
    playable.ProcessFrame(context.value, *context.info, context.data);
    return true;
}

void ManualEvaluate(PlayableGraph& graph, double deltaTime)
{
    // Must come before the pass: Prepare skips playables already stamped with the current id.
    graph.StepFrameId();
    EvaluateGraphPass(graph, kManualPass, 0, 0, deltaTime);

    struct StageCall
    {
        PlayableStageFunction function;
        PlayableOutput* output;
    };
    // Every output's registrations are collected before any function runs, so that stages run in
    // ascending order across all outputs.
    dynamic_array<StageCall> calls[kDirectorStageCount] = {
        dynamic_array<StageCall>(kMemTempAlloc), dynamic_array<StageCall>(kMemTempAlloc),
        dynamic_array<StageCall>(kMemTempAlloc), dynamic_array<StageCall>(kMemTempAlloc),
        dynamic_array<StageCall>(kMemTempAlloc), dynamic_array<StageCall>(kMemTempAlloc),
        dynamic_array<StageCall>(kMemTempAlloc)};
    dynamic_array<StageCallbackEntry> entries(kMemTempAlloc);
    for (ListNode<PlayableOutput>* node = graph.GetOutputs().begin(); node != graph.GetOutputs().end();
         node = node->GetNext())
    {
        entries.clear();
        node->GetOwner()->CollectStageCallbacks(entries);
        for (const StageCallbackEntry& entry : entries)
        {
            if (entry.stage >= 0 && entry.stage < kDirectorStageCount)
                calls[entry.stage].push_back(StageCall{entry.function, node->GetOwner()});
        }
    }
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (dynamic_array<StageCall>& stage : calls)
    {
        for (size_t i = 0; i < stage.size(); ++i)
        {
            const PlayableStageFunction function = stage[i].function;
            if (function == nullptr)
                continue;
            outputs.clear();
            // Gathers all outputs of one function into a single call, in registration order, and
            // nulls the entries taken. Entries A:o1, B:o2, A:o3 become A with o1 and o3, then B
            // with o2; the third entry is then skipped as null.
            for (size_t j = i; j < stage.size(); ++j)
            {
                if (stage[j].function == function)
                {
                    outputs.push_back(stage[j].output);
                    stage[j].function = nullptr;
                }
            }
            function(outputs);
        }
    }
    graph.ClearFlags(kGraphEvaluationRequested);
    // Comes after the stage functions, which receive this graph's outputs and may still walk its
    // playables.
    FlushDestroyedPlayables(graph);
}
