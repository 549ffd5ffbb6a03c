#include "Runtime/Animation/Kinova/StateMachine.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace kinova
{
namespace
{
const ValueConstant* FindParameter(const ValueArrayConstant* valueConstant, uint32_t id)
{
    const int32_t index = FindValueIndex(valueConstant, id);
    return index >= 0 ? valueConstant->m_ValueArray.begin() + index : nullptr;
}

bool IsBoolType(uint32_t type)
{
    return type == kValueBool || type == kValueTrigger;
}

// False when the value array has no such value.
bool ReadBool(const ValueArray* values, uint32_t index, bool& value)
{
    if (values == nullptr || index >= values->m_BoolCount)
        return false;
    value = values->m_BoolValues.Get()[index];
    return true;
}

bool ReadNumber(const ValueArray* values, const ValueConstant& parameter, float& value)
{
    if (values == nullptr)
        return false;
    if (parameter.m_Type == kValueFloat && parameter.m_Index < values->m_FloatCount)
    {
        value = values->m_FloatValues.Get()[parameter.m_Index];
        return true;
    }
    if (parameter.m_Type == kValueInt && parameter.m_Index < values->m_IntCount)
    {
        value = float(values->m_IntValues.Get()[parameter.m_Index]);
        return true;
    }
    return false;
}

const BlobList<TransitionConstant>& StateTransitions(const StateMachineConstant& constant, uint32_t stateIndex)
{
    return ListAt(constant.m_StateConstantArray, stateIndex)->m_TransitionConstantArray;
}

bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* valueConstant,
                   const ValueArray* values)
{
    const ValueConstant* parameter = FindParameter(valueConstant, condition.m_ParameterID);
    if (parameter == nullptr)
        return false;
    switch (condition.m_Mode)
    {
    case kConditionIf:
    case kConditionIfNot:
    {
        bool set = false;
        if (!IsBoolType(parameter->m_Type) || !ReadBool(values, parameter->m_Index, set))
            return false;
        return condition.m_Mode == kConditionIf ? set : !set;
    }
    case kConditionGreater:
    case kConditionLess:
    {
        float value = 0.0f;
        if (!ReadNumber(values, *parameter, value))
            return false;
        return condition.m_Mode == kConditionGreater ? value > condition.m_Threshold : value < condition.m_Threshold;
    }
    case kConditionEquals:
    case kConditionNotEqual:
    {
        float value = 0.0f;
        if (parameter->m_Type != kValueInt || !ReadNumber(values, *parameter, value))
            return false;
        return condition.m_Mode == kConditionEquals ? value == condition.m_Threshold : value != condition.m_Threshold;
    }
    default:
        return false;
    }
}

bool TestConditions(const BlobList<ConditionConstant>& conditions, const ValueArrayConstant* valueConstant,
                    const ValueArray* values)
{
    for (uint32_t i = 0; i < conditions.m_Count; ++i)
        if (!TestCondition(*ListAt(conditions, i), valueConstant, values))
            return false;
    return true;
}

// Whether the step from previous to current passes the exit time, and by
// how much.
bool MatchExitTime(float exit, float previous, float current, float& overshoot)
{
    if (exit > 1.0f)
    {
        // Only in the loop that holds it.
        overshoot = current - exit;
        return previous < exit && exit <= current;
    }
    // Once in every loop: the loop of the previous time first, then the
    // loop the step crossed into.
    const float previousLoop = std::trunc(previous);
    const float currentLoop = std::trunc(current);
    if (previous - previousLoop < exit && exit <= current - previousLoop)
    {
        overshoot = (current - previousLoop) - exit;
        return true;
    }
    overshoot = (current - currentLoop) - exit;
    return previousLoop != currentLoop && previous - currentLoop < exit && exit <= current - currentLoop;
}

TransitionTestResult TestTransition(const TransitionConstant& transition, const TransitionTestInput& input,
                                    const ValueArrayConstant* valueConstant)
{
    TransitionTestResult result;
    if (transition.m_HasExitTime)
    {
        float overshoot = 0.0f;
        if (!MatchExitTime(transition.m_ExitTime, input.previousTime, input.currentTime, overshoot))
            return result;
        result.overshoot = overshoot;
    }
    else if (transition.m_Conditions.m_Count == 0)
    {
        return result;
    }
    result.fired = TestConditions(transition.m_Conditions, valueConstant, input.values);
    if (!result.fired)
        result.overshoot = 0.0f;
    return result;
}

// Records the transition that fired; false when the host is lost on the
// way.
bool StartTransition(StateMachineStepContext& context, const TransitionConstant& transition, uint32_t index,
                     int32_t ownerStateIndex, const TransitionTestInput& testInput, float overshoot)
{
    StateMachineMemory& memory = context.memory;
    memory.m_InTransition = true;
    memory.m_TransitionType = kTransitionStarted;
    memory.m_NextStateIndex =
        ResolveDestination(context.constant, context.ValueConstant(), context.input.m_Values, transition.m_Destination,
                           context.input, memory, context.Consumption());
    if (IsBehaviourHostLost(context.input))
    {
        context.hostLost = true;
        return false;
    }
    memory.m_TransitionIndex = int32_t(index);
    memory.m_TransitionSourceStateIndex = ownerStateIndex;
    // A negative duration would make the transition's time fall for ever.
    memory.m_TransitionDuration = transition.m_Duration > 0.0f ? transition.m_Duration : 0.0f;
    memory.m_TransitionOffset = transition.m_Offset;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : testInput.currentTime;
    memory.m_ActiveGotoState = true;
    memory.m_FixedTransition = transition.m_HasFixedDuration;
    GotoStateInfo& request = context.request;
    request.m_StateID = 0;
    request.m_NormalizedTime = transition.m_Offset;
    request.m_TimeOffset = std::isinf(memory.m_CurrentStateDuration) ? 0.0f : overshoot * memory.m_CurrentStateDuration;
    context.output.m_NextStatePhase = kStatePhaseEnter;
    context.transitionFired = true;
    return true;
}
} // namespace

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valueConstant,
                       const ValueArray* values)
{
    return TestCondition(condition, valueConstant, values);
}

bool EvaluateConditions(const BlobList<ConditionConstant>& conditions, const ValueArrayConstant* valueConstant,
                        const ValueArray* values)
{
    return TestConditions(conditions, valueConstant, values);
}

TransitionTestResult EvaluateTransition(const TransitionConstant& transition, const TransitionTestInput& input,
                                        const ValueArrayConstant* valueConstant)
{
    return TestTransition(transition, input, valueConstant);
}

void ConsumeTriggers(const BlobList<ConditionConstant>& conditions, const ValueArrayConstant* valueConstant,
                     const ValueArray* values, bool* consumption)
{
    if (consumption == nullptr || values == nullptr)
        return;
    for (uint32_t i = 0; i < conditions.m_Count; ++i)
    {
        const ConditionConstant& condition = *ListAt(conditions, i);
        if (condition.m_Mode != kConditionIf)
            continue;
        const ValueConstant* parameter = FindParameter(valueConstant, condition.m_ParameterID);
        if (parameter != nullptr && parameter->m_Type == kValueTrigger && parameter->m_Index < values->m_BoolCount)
            consumption[parameter->m_Index] = true;
    }
}

uint32_t ResolveDestination(const StateMachineConstant& constant, const ValueArrayConstant* valueConstant,
                            const ValueArray* values, uint32_t destination, const StateMachineInput& input,
                            StateMachineMemory& memory, bool* consumption)
{
    const uint32_t selectorCount = constant.m_SelectorStateConstantArray.m_Count;
    // A chain that visits more selectors than there are has looped.
    for (uint32_t visited = 0;; ++visited)
    {
        if (IsBehaviourHostLost(input) || destination == kNoDestination)
            return 0;
        if (destination < kSelectorDestinationBase)
            return destination < constant.m_StateConstantArray.m_Count ? destination : 0;
        const uint32_t selectorIndex = destination - kSelectorDestinationBase;
        if (selectorIndex >= selectorCount)
            return 0;
        if (visited == selectorCount)
            CORVA_REPORT_RETURN(0, kLogModeError,
                                "State machine selector states lead to one another in a loop; the transition goes to "
                                "state 0");
        const SelectorStateConstant& selector = *ListAt(constant.m_SelectorStateConstantArray, selectorIndex);
        memory.m_TransitionType |= selector.m_IsEntry ? kTransitionThroughEntry : kTransitionThroughExit;
        IStateMachineBehaviourHost* host = input.m_BehaviourHost;
        if (host != nullptr && host->HasStateMachineBehaviours() && !host->IsSuppressed())
        {
            host->SendStateMachineMessage(selector.m_StateMachineID, selector.m_IsEntry, input.m_LayerIndex,
                                          selector.m_IsEntry ? kStateMachineEnterMessage : kStateMachineExitMessage);
            if (IsBehaviourHostLost(input))
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        for (uint32_t i = 0; taken == nullptr && i < selector.m_Transitions.m_Count; ++i)
        {
            const SelectorTransitionConstant& transition = *ListAt(selector.m_Transitions, i);
            if (TestConditions(transition.m_Conditions, valueConstant, values))
                taken = &transition;
        }
        if (taken == nullptr)
            return 0;
        ConsumeTriggers(taken->m_Conditions, valueConstant, values, consumption);
        destination = taken->m_Destination;
    }
}

bool EvaluateTransitionList(const BlobList<TransitionConstant>& list, uint32_t count,
                            const TransitionTestInput& testInput, StateMachineStepContext& context,
                            int32_t ownerStateIndex)
{
    count = std::min(count, list.m_Count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *ListAt(list, i);
        const TransitionTestResult result = TestTransition(transition, testInput, context.ValueConstant());
        context.overshoot = result.overshoot;
        if (!result.fired)
            continue;
        if (!transition.m_CanTransitionToSelf && !context.memory.m_InTransition &&
            transition.m_Destination == context.memory.m_CurrentStateIndex)
            continue;
        ConsumeTriggers(transition.m_Conditions, context.ValueConstant(), testInput.values, context.Consumption());
        return StartTransition(context, transition, i, ownerStateIndex, testInput, result.overshoot);
    }
    return false;
}

bool SearchTransitions(StateMachineStepContext& context)
{
    const StateMachineConstant& constant = context.constant;
    StateMachineMemory& memory = context.memory;
    const TransitionConstant* running = GetActiveTransition(constant, memory);
    const uint32_t source = running != nullptr ? running->m_InterruptionSource : kInterruptionNone;
    static const int32_t kPassesBySource[] = {0, 2, 2, 3, 3};
    const int32_t passes = running == nullptr ? 2 : (source < 5 ? kPassesBySource[source] : 0);
    const int32_t origin = memory.m_TransitionSourceStateIndex == -1
                               ? 0
                               : (uint32_t(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex ? 1 : 2);
    const int32_t ownPass = running != nullptr ? InterruptionPassOf(source, origin) : 0;
    if (passes == 0 || context.jumpStarted || memory.m_InDynamicTransition)
        return false;

    const bool ordered = context.wasInTransition && running != nullptr && running->m_OrderedInterruption;
    const uint32_t runningIndex = uint32_t(std::max(memory.m_TransitionIndex, 0));
    const float frameTime = context.input.m_DeltaTime * context.input.m_Speed;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        // Which list: the any-state list first, then the current or the next
        // state's as the running transition's source allows.
        bool next = false;
        if (pass != 0 && running != nullptr)
            next = source == kInterruptionDestination || (source == kInterruptionSourceThenDestination && pass == 2) ||
                   (source == kInterruptionDestinationThenSource && pass == 1);
        const BlobList<TransitionConstant>& list =
            pass == 0 ? constant.m_AnyStateTransitionConstantArray
                      : StateTransitions(constant, next ? memory.m_NextStateIndex : memory.m_CurrentStateIndex);
        const int32_t owner = pass == 0 ? -1 : int32_t(next ? memory.m_NextStateIndex : memory.m_CurrentStateIndex);

        uint32_t count = list.m_Count;
        if (ordered && ownPass != -1)
        {
            if (pass > ownPass)
                count = 0;
            else if (pass == ownPass && origin != 2)
                count = std::min(count, runningIndex);
        }

        TransitionTestInput testInput;
        testInput.values = context.input.m_Values;
        if (next)
        {
            testInput.currentTime = memory.m_NextStatePreviousTime;
            testInput.previousTime = testInput.currentTime - frameTime / memory.m_NextStateDuration;
        }
        else
        {
            testInput.currentTime = memory.m_CurrentStatePreviousTime;
            testInput.previousTime = context.startTime;
        }

        const bool fired = EvaluateTransitionList(list, count, testInput, context, owner);
        if (context.hostLost || IsBehaviourHostLost(context.input))
        {
            context.hostLost = true;
            return fired;
        }
        context.output.m_Interrupted = context.wasInTransition && fired;
        if (fired || memory.m_InDynamicTransition)
            return fired;
    }
    return false;
}
} // namespace kinova
