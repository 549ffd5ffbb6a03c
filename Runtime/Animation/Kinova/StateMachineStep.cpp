/*
 * Advances a state machine by one step and turns the result into mixer weights, clip times and
 * phases. StepStateMachine clears the last step's phases, evaluates the current state, starts a
 * requested jump, searches for transitions, then evaluates the next state and sets the cross-fade.
 * EvaluateState does the work for either slot: blend trees give leaf weights and a duration, from
 * which the normalized time is advanced and handed to the clips. Progress lives in
 * StateMachineMemory between steps, while the output and the step context carry what happened
 * within one step. Clips must be bound before a state is evaluated, and a completed transition
 * leaves the mixers to be rearranged when the next step begins.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kinova
{
// Turns normalized times into seconds with the bound clip's own length, so clips of different
// lengths in one state stay in step: at 1.25 a clip of 2 seconds stands at 2.5 and one of 4
// seconds at 5.
bool IStateClipPlayable::AdvanceInState(uint32_t phase, float normalizedTime, float previousNormalizedTime,
                                        const StateClipStateFields& fields)
{
    AnimationClip* clip = GetClip();
    if (clip == nullptr)
        return false;
    // A phase already set in this step is kept; StepStateMachine resets weighted clips to none
    // first, so that this can fill them again.
    if (phase != kStatePhaseNone && GetPhase() == kStatePhaseNone)
        SetPhase(phase);
    const float length = clip->GetAverageDuration();
    SetTime(double(normalizedTime * length));
    // Must follow SetTime, which moves the former time into the previous time and would overwrite
    // the value set here. After a jump the former time belongs to another place in the clip.
    SetPreviousTime(previousNormalizedTime * length);
    SetStateFields(fields);
    return true;
}

// The fallback input counts too, so a state that plays nothing but its fallback still reports 1.
// Callers take 0 to mean that the mixer has nothing to show.
uint32_t IStateMixer::CountWeightedInputs() const
{
    uint32_t weighted = 0;
    for (uint32_t k = 0, count = GetInputCount(); k < count; ++k)
        if (GetInputWeight(int32_t(k)) != 0.0f)
            ++weighted;
    return weighted;
}

void IStateMixer::ClearInputWeights()
{
    for (uint32_t k = 0, count = GetInputCount(); k < count; ++k)
        SetInputWeight(int32_t(k), 0.0f);
}

void IStateMixer::SetWeightedClipPhase(uint32_t phase) const
{
    for (uint32_t k = 0, count = GetInputCount(); k < count; ++k)
        if (GetInputWeight(int32_t(k)) > 0.0f)
            if (IStateClipPlayable* clip = GetClipPlayable(int32_t(k)))
                clip->SetPhase(phase);
}

// The fields are written even when the weight is ignored. A leaf with a negative weight therefore
// keeps the 0 that ClearInputWeights left.
void IStateMixer::WeighLeaf(int32_t index, float weight, const StateClipLeafFields& fields)
{
    SetInputWeight(index, weight);
    if (IStateClipPlayable* clip = GetClipPlayable(index))
        clip->SetLeafFields(fields);
}

bool IStateMixer::AdvanceStateClips(uint32_t phase, float normalizedTime, float previousNormalizedTime,
                                    const StateClipStateFields& fields)
{
    bool weighted = false;
    // The last input is the fallback and is left to EvaluateState. A mixer without inputs gives
    // last = -1, so the loop does not run and the result is false.
    for (int32_t k = 0, last = int32_t(GetInputCount()) - 1; k < last; ++k)
    {
        const float weight = GetInputWeight(k);
        weighted = weighted || weight > 0.0f;
        if (weight == 0.0f)
            continue;
        // A negative weight still advances the clip's times but passes no phase, which leaves the
        // clip's phase as it was.
        if (IStateClipPlayable* clip = GetClipPlayable(k))
            clip->AdvanceInState(weight > 0.0f ? phase : kStatePhaseNone, normalizedTime, previousNormalizedTime,
                                 fields);
    }
    return weighted;
}

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Null when the controller has no playables for this state machine, which callers treat as nothing
// to drive. The index is not checked here: callers must keep motionSet below the memory's
// motion-set count.
IMotionSetMixer* MotionSetMixer(const StateMachineOutput& output, uint32_t motionSet)
{
    const StateMachinePlayables* playables = output.m_Playables;
    if (playables == nullptr || playables->m_MotionSetMixers == nullptr)
        return nullptr;
    return playables->m_MotionSetMixers[motionSet];
}

IStateMixer* StateMixer(const StateMachineOutput& output, uint32_t motionSet, StateSlot slot)
{
    IMotionSetMixer* mixer = MotionSetMixer(output, motionSet);
    return mixer != nullptr ? mixer->GetStateMixer(slot == kCurrentState) : nullptr;
}

// An index out of range gives null, on which the callers stop instead of evaluating a state.
const StateConstant* StateAt(const StateMachineConstant& constant, uint32_t index)
{
    return index < constant.m_StateConstantArray.m_Count ? ListAt(constant.m_StateConstantArray, index) : nullptr;
}

// A null result is meaningful to BindStateClips: passing it to SetClip unbinds the input.
AnimationClip* ClipOf(const ClipCurveMapSet* bindings, int32_t index)
{
    if (bindings == nullptr || index < 0 || uint32_t(index) >= bindings->clipCount)
        return nullptr;
    return bindings->clips[index].clip;
}

float LayerWeight(const StateMachineInput& input, uint32_t motionSet)
{
    return input.m_MotionSetLayerWeights != nullptr ? input.m_MotionSetLayerWeights[motionSet] : 1.0f;
}

// A state's parameter when it names one the layout holds as one of the
// two types; its index is inside that kind of the values.
const ValueConstant* FindStateParameter(const StateMachineStepContext& context, uint32_t id, uint32_t type,
                                        uint32_t otherType, uint32_t kindCount)
{
    // An id of 0 means that the state names no parameter for this setting.
    if (id == 0)
        return nullptr;
    const int32_t index = FindValueIndex(context.ValueConstant(), id);
    if (index < 0)
        return nullptr;
    const ValueConstant& parameter = context.ValueConstant()->m_ValueArray.begin()[index];
    const bool typed = parameter.m_Type == type || parameter.m_Type == otherType;
    // The index is checked against the count of the values in use, so that the readers can index
    // the array directly.
    return typed && parameter.m_Index < kindCount ? &parameter : nullptr;
}

// Leaves value untouched when it returns false, so a caller can preset its default.
bool ReadFloatParameter(const StateMachineStepContext& context, uint32_t id, float& value)
{
    const ValueArray* values = context.input.m_Values;
    const ValueConstant* parameter =
        values != nullptr ? FindStateParameter(context, id, kValueFloat, kValueFloat, values->m_FloatCount) : nullptr;
    if (parameter != nullptr)
        value = values->m_FloatValues.Get()[parameter->m_Index];
    return parameter != nullptr;
}

bool ReadBoolParameter(const StateMachineStepContext& context, uint32_t id, bool& value)
{
    const ValueArray* values = context.input.m_Values;
    // Triggers are stored among the bool values, so either type can serve as a bool parameter.
    const ValueConstant* parameter =
        values != nullptr ? FindStateParameter(context, id, kValueBool, kValueTrigger, values->m_BoolCount) : nullptr;
    if (parameter != nullptr)
        value = values->m_BoolValues.Get()[parameter->m_Index];
    return parameter != nullptr;
}

// Seconds the state takes at this speed, whatever its direction: 2 seconds at -0.5 gives 4. At
// speed 0 the result is infinite, and dividing a time offset by it adds 0 to a normalized time.
float DurationAtSpeed(float duration, float speed)
{
    return speed == 0.0f ? kInfinity : duration / std::fabs(speed);
}

// The state's effective speed; the modifier is stored for the slot.
float ComputeStateSpeed(const StateMachineStepContext& context, const StateConstant& state, StateSlot slot)
{
    // Stays 1 when there is no usable parameter, so the slot's stored modifier is overwritten on
    // each call and cannot keep a former state's value.
    float modifier = 1.0f;
    float value = 0.0f;
    // A script may set the parameter to a value that is not finite, which
    // would stay in the layer's times.
    if (ReadFloatParameter(context, state.m_SpeedParamID, value) && std::isfinite(value))
        modifier = value;
    (slot == kCurrentState ? context.memory.m_CurrentStateSpeedModifier : context.memory.m_NextStateSpeedModifier) =
        modifier;
    // The sign of the state's own speed is dropped here and reaches the clips through clipSpeed
    // instead. The modifier keeps its sign, so a negative one runs normalized time backwards:
    // input speed 1, modifier -2 and state speed -0.5 give -1.
    return context.input.m_Speed * modifier * std::fabs(state.m_Speed);
}

// Weights the state's clips from its blend trees; the weighted duration.
float EvaluateStateMotions(const StateMachineStepContext& context, const StateConstant& state, StateSlot slot)
{
    // The parameter replaces the state's setting rather than combining with it.
    bool mirror = state.m_Mirror;
    bool mirrorValue = false;
    if (ReadBoolParameter(context, state.m_MirrorParamID, mirrorValue))
        mirror = mirrorValue;
    // The offset is clamped before the half cycle is added, so the sum can pass 1: an offset of
    // 0.8 in a mirrored state becomes 1.3.
    float cycleOffset = state.m_CycleOffset;
    float offsetValue = 0.0f;
    if (ReadFloatParameter(context, state.m_CycleOffsetParamID, offsetValue) && std::isfinite(offsetValue))
        cycleOffset = offsetValue;
    // A mirrored state plays half a cycle on.
    const float addedOffset = std::clamp(cycleOffset, 0.0f, 1.0f) + (mirror ? 0.5f : 0.0f);

    const BlendTreeServices* services = GetBlendTreeServices();
    const MotionSetWorkspace* workspace = context.workspace.m_MotionSetWorkspace;
    const uint32_t motionSets = context.memory.m_MotionSetCount;
    // One record serves all leaves: ids and loop are the state's and stay fixed, while speed,
    // mirror and cycle offset are rewritten for each leaf below.
    StateClipLeafFields fields;
    fields.stateIds[0] = state.m_NameID;
    fields.stateIds[1] = state.m_PathID;
    fields.stateIds[2] = state.m_FullPathID;
    fields.stateIds[3] = state.m_TagID;
    fields.loop = state.m_Loop;
    // Later motion sets take precedence over earlier ones by their weight:
    // each tree's duration covers its share of what the earlier ones left.
    float duration = 0.0f;
    for (uint32_t j = 0; j < motionSets; ++j)
    {
        IStateMixer* mixer = StateMixer(context.output, j, slot);
        // Comes before the check for a tree, so that a motion set without one does not keep
        // weights from an earlier evaluation. The fallback's weight is cleared as well and set
        // again by EvaluateState.
        if (mixer != nullptr)
            mixer->ClearInputWeights();
        const BlendTreeConstant* tree = GetStateBlendTree(state, j);
        if (tree == nullptr || services == nullptr || workspace == nullptr || j >= workspace->m_Count)
            continue;
        BlendTreeInput& input = *workspace->m_BlendTreeInputs[j];
        BlendTreeOutput& output = *workspace->m_BlendTreeOutputs[j];
        input.m_ValueConstant = context.ValueConstant();
        input.m_Values = context.input.m_Values;
        services->evaluate(*tree, input, output, *workspace->m_BlendTreeScratch[j], context.input.m_Bindings);
        const float weight = LayerWeight(context.input, j);
        // With durations 2 and 4 and layer weights 1 and 0.25, the first pass gives 2 and the
        // second 2 * 0.75 + 4 * 0.25 = 2.5.
        duration = duration * (1.0f - weight) + output.m_Duration * weight;
        // The tree's duration has been counted by now, so the state's timing does not depend on
        // whether the motion set has a mixer.
        if (mixer == nullptr)
            continue;
        // A list that fills the whole capacity has no -1 at its end, hence the check on the
        // capacity first.
        for (uint32_t l = 0; l < output.m_Capacity && output.m_Leaves[l].m_LeafID != -1; ++l)
        {
            const BlendTreeLeaf& leaf = output.m_Leaves[l];
            fields.clipSpeed = state.m_Speed * leaf.m_Speed;
            // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
            fields.mirror = leaf.m_Mirror != mirror;
            fields.cycleOffset = leaf.m_CycleOffset + addedOffset;
            mixer->WeighLeaf(leaf.m_InputIndex, leaf.m_Weight, fields);
        }
    }
    return duration;
}

// Advances one state and hands its weighted clips their times and fields.
void EvaluateState(StateMachineStepContext& context, const StateConstant& state, StateSlot slot, bool dynamicStart)
{
    StateMachineMemory& memory = context.memory;
    const StateMachineInput& input = context.input;
    const bool current = slot == kCurrentState;
    float duration = EvaluateStateMotions(context, state, slot);
    // A state without motion counts as one second long, which also keeps the division for delta
    // away from 0.
    if (duration == 0.0f)
        duration = 1.0f;
    // Kept without the speed applied, because StepStateMachine derives the current duration from
    // it while the source of an interrupted transition is frozen.
    if (!current)
        memory.m_NextStateBaseDuration = duration;
    // Must run before the clip fields are filled, since it stores the modifier that they read back
    // for this slot.
    const float speed = ComputeStateSpeed(context, state, slot);
    float& stateDuration = current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    stateDuration = DurationAtSpeed(duration, speed);
    // The step in normalized time: with a duration of 2 seconds, speed 1.5 and a delta time of
    // 0.1, the state moves on by 0.075.
    const float delta = speed * input.m_DeltaTime / duration;

    // Refers to the slot's stored time, which is still the previous step's here. The start
    // branches replace it, and it becomes the new time only at the end, after the clips have read
    // it as their previous time.
    float& time = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    GotoStateInfo& request = context.request;
    float normalizedTime = 0.0f;
    if (memory.m_ActiveGotoState && request.m_StateID == 0)
    {
        // A transition that fired in this step starts its destination.
        normalizedTime = request.m_NormalizedTime + request.m_TimeOffset / stateDuration;
        // Puts the previous time one step behind the start, so that the clips see an ordinary
        // advance and not a leap from an unrelated time.
        time = normalizedTime - delta;
        memory.m_ActiveGotoState = false;
        request.m_TimeOffset = 0.0f;
    }
    else if (dynamicStart)
    {
        // StartJump has already put the start time into the next state's previous time; the offset
        // is in seconds. An offset of 0.5 in a state lasting 2 seconds adds 0.25.
        normalizedTime = memory.m_NextStatePreviousTime + request.m_TimeOffset / stateDuration;
        time = normalizedTime - delta;
        // Cleared once used, so the offset is not added again.
        request.m_TimeOffset = 0.0f;
    }
    else
    {
        normalizedTime = time + delta;
    }

    const bool firstEvaluation = input.m_FirstEvaluation == 1;
    StateClipStateFields fields;
    fields.footIK = state.m_IKOnFeet;
    fields.memory = &memory;
    fields.firstEvaluation = input.m_FirstEvaluation;
    fields.noFallback = state.m_NoFallback;
    fields.normalizedTime = normalizedTime;
    fields.stateDuration = stateDuration;
    fields.stateSpeed = state.m_Speed;
    fields.speedModifier = current ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;
    for (uint32_t j = 0; j < memory.m_MotionSetCount; ++j)
    {
        IStateMixer* mixer = StateMixer(context.output, j, slot);
        if (mixer == nullptr)
            continue;
        const int32_t last = int32_t(mixer->GetInputCount()) - 1;
        // Without a tree the clips are not advanced at all and the motion set counts as
        // unweighted.
        const bool clipWeighted =
            GetStateBlendTree(state, j) != nullptr &&
            mixer->AdvanceStateClips(firstEvaluation ? kStatePhaseEnter : kStatePhaseUpdate, normalizedTime, time,
                                     fields);
        // A state with m_NoFallback and no weighted clip leaves all its inputs at 0, so
        // CountWeightedInputs reports 0 and the motion set counts as unfilled in the auto weights
        // and the cross-fade.
        const bool fallback = !clipWeighted && !state.m_NoFallback;
        mixer->SetInputWeight(last, fallback ? 1.0f : 0.0f);
        if (fallback)
            if (IStatePlayable* fallbackInput = mixer->GetInput(last))
                fallbackInput->SetMark();
        context.output.m_Fallback = fallback;
    }
    uint32_t& phase = current ? context.output.m_CurrentStatePhase : context.output.m_NextStatePhase;
    // A phase already set in this step wins, such as the enter phase that StartJump gives the next
    // state.
    if (phase == kStatePhaseNone)
        phase = firstEvaluation ? kStatePhaseEnter : kStatePhaseUpdate;
    time = normalizedTime;
    context.output.m_FootIK = context.output.m_FootIK || state.m_IKOnFeet;
}

// Sets the weights for the current state alone: 1 where it has something to show, 0 elsewhere. The
// cross-fade in StepStateMachine later adjusts the motion sets that one side fills.
void UpdateAutoWeights(const StateMachineOutput& output, StateMachineMemory& memory)
{
    float* weights = memory.m_MotionSetAutoWeightArray.Get();
    for (uint32_t i = 0; weights != nullptr && i < memory.m_MotionSetCount; ++i)
        weights[i] = CountWeightedInputs(output, memory, i, kCurrentState) != 0 ? 1.0f : 0.0f;
}

// Turns a pending request into a running transition that has no index of its own. It runs after
// the current state is evaluated, so the recorded start time is the one just reached.
void StartJump(StateMachineStepContext& context)
{
    StateMachineMemory& memory = context.memory;
    if (!memory.m_ActiveGotoState)
        return;
    const GotoStateInfo& request = context.request;
    const int32_t state = FindStateById(context.constant, request.m_StateID);
    // When the state is not found, the request stays active and the memory is unchanged.
    if (state < 0)
        return;
    memory.m_ActiveGotoState = false;
    memory.m_InTransition = true;
    memory.m_InDynamicTransition = true;
    memory.m_NextStateIndex = uint32_t(state);
    memory.m_TransitionIndex = -1;
    memory.m_TransitionSourceStateIndex = -1;
    // Anything not above 0, NaN included, becomes 0, for which StepStateMachine adds a full 1 to
    // the progress instead of dividing.
    memory.m_TransitionDuration = request.m_TransitionDuration > 0.0f ? request.m_TransitionDuration : 0.0f;
    memory.m_TransitionOffset = request.m_NormalizedTime;
    memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
    memory.m_TransitionTime = request.m_TransitionTime;
    memory.m_FixedTransition = request.m_FixedDuration;
    memory.m_NextStatePreviousTime = request.m_NormalizedTime + request.m_TransitionTime;
    // Uses the value saved before the step changed anything, because m_InTransition has just been
    // set above.
    context.output.m_Interrupted = context.wasInTransition;
    context.output.m_NextStatePhase = kStatePhaseEnter;
    context.jumpStarted = true;
}

// Makes the next state the current one in memory. The outgoing state is copied to the exit fields
// and its clips get the exit phase first, because the assignments further down overwrite its
// values.
void CompleteTransition(StateMachineStepContext& context)
{
    StateMachineMemory& memory = context.memory;
    context.output.m_Completed = true;
    memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
    memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
    memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
    memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
    context.output.m_CurrentStatePhase = kStatePhaseExit;
    // Input 0 still holds the outgoing state at this point. After an interruption the call passes
    // over the current slot, as the spare index is then 0.
    SetStateClipPhase(kStatePhaseExit, memory, context.output, kCurrentState);
    memory.m_InTransition = false;
    memory.m_InDynamicTransition = false;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionIndex = -1;
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_TransitionOffset = 0.0f;
    memory.m_CurrentStateIndex = memory.m_NextStateIndex;
    memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_CurrentStateDuration = memory.m_NextStateDuration;
    memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    // The mixers are rearranged at the start of the next step.
    memory.m_CleanAfterTransition = true;
}
} // namespace

uint32_t CountWeightedInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet,
                             StateSlot slot)
{
    // The frozen source of an interrupted transition still plays.
    if (slot == kCurrentState && memory.m_InInterruptedTransition)
        return 1;
    // Checked before the mixer lookup, which does not check the index itself.
    if (motionSet >= memory.m_MotionSetCount)
        return 0;
    const IStateMixer* mixer = StateMixer(output, motionSet, slot);
    return mixer != nullptr ? mixer->CountWeightedInputs() : 0;
}

void SetStateClipPhase(uint32_t phase, const StateMachineMemory& memory, const StateMachineOutput& output,
                       StateSlot slot)
{
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        const IMotionSetMixer* motionSetMixer = MotionSetMixer(output, i);
        // After an interruption input 0 is no state of its own.
        if (motionSetMixer == nullptr || (slot == kCurrentState && motionSetMixer->GetSpareIndex() == 0))
            continue;
        if (const IStateMixer* mixer = motionSetMixer->GetStateMixer(slot == kCurrentState))
            mixer->SetWeightedClipPhase(phase);
    }
}

// Binds the tree's leaves to the inputs in node order, which is the numbering that a leaf's input
// index uses. Nodes with clip indices -1, 4, -1, 7 put clip 4 on input 0 and clip 7 on input 1.
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input,
                    const StateMachineOutput& output, const StateMachineMemory& memory, StateSlot slot)
{
    const StateConstant* state =
        StateAt(constant, slot == kCurrentState ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    if (state == nullptr)
        return;
    const BlendTreeServices* services = GetBlendTreeServices();
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(*state, i);
        IStateMixer* mixer = tree != nullptr ? StateMixer(output, i, slot) : nullptr;
        if (mixer == nullptr)
            continue;
        // Every input but the last, the fallback, plays a leaf or nothing.
        const int32_t clipInputs = std::max(int32_t(mixer->GetInputCount()) - 1, 0);
        int32_t next = 0;
        const uint32_t nodes = services != nullptr ? services->nodeCount(*tree) : 0;
        for (uint32_t node = 0; node < nodes && next < clipInputs; ++node)
        {
            const int32_t clipIndex = services->nodeClipIndex(*tree, node);
            if (clipIndex == -1)
                continue;
            // A leaf whose clip is missing is unbound but still takes up its input; otherwise the
            // leaves after it would move to the wrong ones.
            if (IStateClipPlayable* clip = mixer->GetClipPlayable(next))
                clip->SetClip(ClipOf(input.m_Bindings, clipIndex));
            ++next;
        }
        // Unbinds what an earlier state with more leaves left behind. Without services the node
        // count is 0, so this clears all the clip inputs.
        for (; next < clipInputs; ++next)
            if (IStateClipPlayable* clip = mixer->GetClipPlayable(next))
                clip->SetClip(nullptr);
    }
}

// Also ends an interrupted arrangement: CompleteTransition leaves that flag set, and it holds
// until the mixers are put back in order here.
void ResetStateMixers(const StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
        if (IMotionSetMixer* mixer = MotionSetMixer(output, i))
            mixer->ResetAfterTransition();
    memory.m_CleanAfterTransition = false;
    memory.m_InInterruptedTransition = false;
}

// Runs one step in a fixed order: clean up, current state, jump and transition search,
// interruption, next state, cross-fade, completion. An early return leaves the weights and phases
// set up to that point.
void StepStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                      StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    StateMachineStepContext context(constant, input, output, memory, workspace);
    output.m_Interrupted = false;
    if (constant.m_StateConstantArray.m_Count == 0)
    {
        float* weights = memory.m_MotionSetAutoWeightArray.Get();
        if (weights != nullptr)
            std::fill_n(weights, memory.m_MotionSetCount, 0.0f);
        return;
    }

    output.m_Completed = false;
    output.m_CurrentStatePhase = kStatePhaseNone;
    output.m_NextStatePhase = kStatePhaseNone;
    output.m_InterruptedStatePhase = kStatePhaseNone;
    // Done before the mixers are rearranged, while their weights still show which clips were
    // marked in the last step. A mixer whose weights have been reset to 0 would be passed over.
    SetStateClipPhase(kStatePhaseNone, memory, output, kCurrentState);
    SetStateClipPhase(kStatePhaseNone, memory, output, kNextState);

    if (memory.m_CleanAfterTransition)
        ResetStateMixers(output, memory);
    // Motion set 0 stands for all of them. During an interrupted transition the count is 1 and the
    // second test fails, so the frozen source is not bound again.
    if (CountWeightedInputs(output, memory, 0, kCurrentState) == 0 ||
        (memory.m_ResetPlayableGraph && !memory.m_InInterruptedTransition))
        BindStateClips(constant, input, output, memory, kCurrentState);
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        if (IMotionSetMixer* mixer = MotionSetMixer(output, i))
        {
            // The current state shows alone by default; the cross-fade at the end replaces these
            // weights when a transition is running.
            mixer->SetInputWeight(0, 1.0f);
            mixer->SetInputWeight(1, 0.0f);
        }
    }

    // Both values are saved before the current state advances and before a jump can set
    // m_InTransition.
    context.startTime = memory.m_CurrentStatePreviousTime;
    context.wasInTransition = memory.m_InTransition;
    const StateConstant* currentState = StateAt(constant, memory.m_CurrentStateIndex);
    if (currentState == nullptr)
        return;
    const StateConstant& current = *currentState;
    if (memory.m_InInterruptedTransition)
    {
        // The source of an interrupted transition is frozen.
        const float speed = ComputeStateSpeed(context, current, kCurrentState);
        // The time stands still, but the duration follows the speed, since transition progress may
        // be measured in it.
        memory.m_CurrentStateDuration = DurationAtSpeed(memory.m_NextStateBaseDuration, speed);
        output.m_CurrentStatePhase = kStatePhaseUpdate;
    }
    else
    {
        EvaluateState(context, current, kCurrentState, false);
    }

    if (context.wasInTransition)
    {
        // Saved before StartJump can overwrite the next state's fields, so that an interrupted
        // destination can still be reported.
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }
    UpdateAutoWeights(output, memory);
    StartJump(context);
    if (input.m_BehaviourHost == nullptr)
        return;

    // Read before the search, which may change the active transition.
    const TransitionConstant* runningBefore = GetActiveTransition(constant, memory);
    SearchTransitions(context);
    if (context.hostLost)
        return;

    if (output.m_Interrupted)
    {
        output.m_InterruptedStatePhase = kStatePhaseExit;
        // A second interruption keeps the arrangement made by the first; the spare input is marked
        // again in either case.
        if (!memory.m_InInterruptedTransition)
        {
            for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
                if (IMotionSetMixer* mixer = MotionSetMixer(output, i))
                    mixer->Interrupt(output.m_FootIK);
            memory.m_InInterruptedTransition = true;
        }
        // Needs its own loop after Interrupt, because the spare index has then moved to 0 and
        // GetSpareInput returns the playable found there.
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
            if (IMotionSetMixer* mixer = MotionSetMixer(output, i))
                if (IStatePlayable* spare = mixer->GetSpareInput())
                    spare->SetMark();
    }
    if (!memory.m_InTransition)
        return;

    const bool started = context.transitionFired || context.jumpStarted;
    // A new destination needs its clips bound before EvaluateState advances it, as an input
    // without a clip is not advanced.
    if (started || memory.m_ResetPlayableGraph)
        BindStateClips(constant, input, output, memory, kNextState);

    // Transition progress, in seconds or in the current state's lengths.
    const bool inSeconds = memory.m_FixedTransition || (runningBefore != nullptr && runningBefore->m_HasFixedDuration);
    const float currentDuration = memory.m_CurrentStateDuration;
    // With a current duration of 2, a transition duration of 0.5 and a frame time of 0.1, progress
    // grows by 0.1 / 2 / 0.5 = 0.1 in lengths, or by 0.1 / 0.5 = 0.2 in seconds. An infinite
    // duration gives no advance in lengths.
    const float unit = inSeconds ? 1.0f : currentDuration;
    const float frameTime = input.m_DeltaTime * input.m_Speed;
    const float advance = context.transitionFired ? 0.0f : frameTime / (unit == 0.0f ? 1.0f : unit);
    // The overshoot is in the current state's lengths, so it is scaled to seconds where needed. An
    // infinite duration is replaced by 1, because 0 times infinity would be NaN and stay in the
    // transition time.
    const float overshootScale = inSeconds ? (std::isinf(currentDuration) ? 1.0f : currentDuration) : 1.0f;
    memory.m_TransitionTime += memory.m_TransitionDuration > 0.0f
                                   ? (advance + context.overshoot * overshootScale) / memory.m_TransitionDuration
                                   : 1.0f;

    const StateConstant* nextState = StateAt(constant, memory.m_NextStateIndex);
    if (nextState == nullptr)
        return;
    const StateConstant& next = *nextState;
    // The dynamic start applies only in the step that begins the jump; later steps advance from
    // the stored time. This call also sets the weights that the cross-fade counts below.
    EvaluateState(context, next, kNextState, started && memory.m_InDynamicTransition);
    output.m_FootIK = output.m_FootIK || next.m_IKOnFeet;
    // Replaces the update phase that EvaluateState may just have given the clips.
    if (started)
        SetStateClipPhase(kStatePhaseEnter, memory, output, kNextState);

    // The cross-fade; a motion set that only one side fills shows that side
    // alone and takes the fade as its auto weight.
    const float fade = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        // At a fade of 0.25, two filled sides get 0.75 and 0.25. If only the current side is
        // filled, it is shown in full with auto weight 0.75; if only the next side is, in full
        // with 0.25.
        const bool currentWeighted = CountWeightedInputs(output, memory, i, kCurrentState) != 0;
        const bool nextWeighted = CountWeightedInputs(output, memory, i, kNextState) != 0;
        float x = fade;
        if (currentWeighted && !nextWeighted)
        {
            x = 0.0f;
            if (autoWeights != nullptr)
                autoWeights[i] = 1.0f - fade;
        }
        else if (nextWeighted && !currentWeighted)
        {
            x = 1.0f;
            if (autoWeights != nullptr)
                autoWeights[i] = fade;
        }
        if (IMotionSetMixer* mixer = MotionSetMixer(output, i))
        {
            mixer->SetInputWeight(0, 1.0f - x);
            mixer->SetInputWeight(1, x);
        }
    }

    // Comes after the weights are set, so this step already shows the destination at full weight
    // while the mixers wait to be rearranged.
    if (memory.m_TransitionTime >= 1.0f)
        CompleteTransition(context);
}

// Evaluates the current state once, without searching for transitions or starting a jump. Binding
// comes first because the clips need their lengths to turn normalized time into seconds; the auto
// weights then follow from the weights just set.
void StartStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                       StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    const StateConstant* current = StateAt(constant, memory.m_CurrentStateIndex);
    if (current == nullptr)
        return;
    StateMachineStepContext context(constant, input, output, memory, workspace);
    BindStateClips(constant, input, output, memory, kCurrentState);
    EvaluateState(context, *current, kCurrentState, false);
    UpdateAutoWeights(output, memory);
}
} // namespace kinova
