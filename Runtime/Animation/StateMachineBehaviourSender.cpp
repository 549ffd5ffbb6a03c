/*
 * Delivers state and state machine messages to the script behaviours stored under one (path hash,
 * layer) key. The two public senders build the plain argument list and pass it to one shared
 * routine, which finds the key's range by binary search, resolves each behaviour in it, picks the
 * method by message slot and invokes it. A script may destroy objects or change the behaviour list
 * during a call, so the routine works on a copied context and asks the node and the sender again
 * before each behaviour.
 */
#include "Runtime/Animation/StateMachineBehaviourSender.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBehaviourMessages.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/MethodInfo.h"

namespace
{
// -1 for an identifier that is not exactly one of the seven bits.
int32_t BehaviourMessageSlot(uint32_t messageID)
{
    switch (messageID)
    {
    case kOnStateEnterMessage:
        return kSlotOnStateEnter;
    case kOnStateExitMessage:
        return kSlotOnStateExit;
    case kOnStateUpdateMessage:
        return kSlotOnStateUpdate;
    case kOnStateMoveMessage:
        return kSlotOnStateMove;
    case kOnStateIKMessage:
        return kSlotOnStateIK;
    case kOnStateMachineEnterMessage:
        return kSlotOnStateMachineEnter;
    case kOnStateMachineExitMessage:
        return kSlotOnStateMachineExit;
    default:
        return -1;
    }
}

bool SendBehaviourMessage(const StateMachineBehaviourContext& nodeContext, uint32_t keyA, int32_t keyB,
                          const ScriptingArguments& arguments, uint32_t messageID, bool stateForm)
{
    // The context lives in the node, which a script may destroy: the node is
    // checked through its handle before the sender is asked again.
    const StateMachineBehaviourContext context = nodeContext;
    IStateMachineBehaviourSender* sender = context.sender;
    if (sender == nullptr)
        return false;
    // Taken before a script runs. Without a controller the handle stays empty, and the loop then
    // checks the sender alone.
    const PlayableHandle node =
        context.controller != nullptr ? GetPlayableHandle(*context.controller) : PlayableHandle();
    const StateMachineBehaviourLookup lookup = sender->GetBehaviourLookup();
    const StateMachineBehaviourRange* range = FindBehaviourRange(lookup, keyA, keyB);
    if (range == nullptr)
        return false;
    // The handle form takes one more argument than the plain one.
    const int32_t handleParameterCount = stateForm ? 4 : 3;
    // Read up front, so that the warning in the loop need not touch the animator after a script
    // has run.
    const int32_t animatorID = context.animator != nullptr ? context.animator->GetInstanceID() : 0;
    bool delivered = false;
    // With first 4 and count 3 the loop visits positions 4, 5 and 6; an index count of 6 would end
    // it after 5.
    for (uint32_t p = range->first; p < range->first + range->count && p < lookup.indexCount; ++p)
    {
        // Nothing further can be delivered once the node or its sender is gone, so this ends the
        // loop, while a missing behaviour below is only skipped.
        if ((context.controller != nullptr && !node.IsValid()) || !sender->IsValid())
            break;
        // Scripts may destroy behaviours or change the list: each is found
        // again by its instance ID.
        const uint32_t index = lookup.indices[p];
        const dynamic_array<int32_t>& behaviours = sender->GetBehaviours();
        if (index >= behaviours.size())
            continue;
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(behaviours[index]).Resolve();
        if (behaviour == nullptr)
            continue;
        System::Object* instance = behaviour->GetInstance();
        if (instance == nullptr || !behaviour->GetEnabled())
            continue;
        const int32_t slot = BehaviourMessageSlot(messageID);
        if (slot < 0)
        {
            ReportLogEntry(Format("Unknow Message ID: %x", messageID).c_str(), 0, "", 61, kLogModeWarning, animatorID,
                           0, 0);
            continue;
        }
        // A behaviour without a method for this message is passed over silently.
        const Nakri::MethodInfo* method = behaviour->GetMethod(slot);
        if (method == nullptr)
            continue;
        ScriptingInvocation invocation(instance, method);
        // Copied for each behaviour, so that a handle appended for one does not pile up for the
        // next.
        invocation.Arguments() = arguments;
        PlayableHandle handle = node;
        // A state message has 3 plain arguments and 4 with the handle; a state machine message has
        // 2 and 3. The handle is passed by address and must outlive the call.
        if (method->GetParameterCount() == handleParameterCount)
            invocation.Arguments().AddValuePointer(&handle);
        invocation.SetLogContext(behaviour->GetInstanceID());
        System::Exception* exception = nullptr;
        invocation.Invoke(&exception);
        if (exception == nullptr)
            delivered = true;
    }
    return delivered;
}

System::Object* AnimatorArgument(const StateMachineBehaviourContext& context)
{
    return context.animator != nullptr ? GetOrCreateScriptingWrapper(context.animator) : nullptr;
}
} // namespace

const StateMachineBehaviourRange* FindBehaviourRange(const StateMachineBehaviourLookup& lookup, uint32_t keyA,
                                                     int32_t keyB)
{
    // Finds the first range not below the key. With keys (5,0), (5,1), (9,0) and a search for
    // (5,1), middle 1 lowers high to 1, middle 0 raises low to 1, and range 1 matches.
    uint32_t low = 0;
    uint32_t high = lookup.rangeCount;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        const StateMachineBehaviourRange& range = lookup.ranges[middle];
        if (range.keyA < keyA || (range.keyA == keyA && range.keyB < keyB))
            low = middle + 1;
        else
            high = middle;
    }
    // When all keys are smaller, low equals the range count and must not be used as an index.
    if (low < lookup.rangeCount && lookup.ranges[low].keyA == keyA && lookup.ranges[low].keyB == keyB)
        return &lookup.ranges[low];
    return nullptr;
}

bool SendStateMessage(const StateMachineBehaviourContext& context, const AnimatorStateInfo& stateInfo,
                      int32_t layerIndex, uint32_t messageID)
{
    // The record is copied: a script's call cannot change the caller's.
    AnimatorStateInfo info = stateInfo;
    ScriptingArguments arguments;
    arguments.AddObject(AnimatorArgument(context));
    arguments.AddValuePointer(&info);
    arguments.AddInt(layerIndex);
    // The key is unsigned because the ranges are sorted by unsigned hash.
    return SendBehaviourMessage(context, uint32_t(stateInfo.fullPathHash), layerIndex, arguments, messageID, true);
}

bool SendStateMachineMessage(const StateMachineBehaviourContext& context, uint32_t pathHash, int32_t layerIndex,
                             uint32_t messageID)
{
    ScriptingArguments arguments;
    arguments.AddObject(AnimatorArgument(context));
    // Scripts get the same 32 bits as a signed number; the lookup below keeps them unsigned.
    arguments.AddInt(int32_t(pathHash));
    return SendBehaviourMessage(context, pathHash, layerIndex, arguments, messageID, false);
}

bool IsSenderValid(const StateMachineBehaviourContext& context)
{
    return context.sender != nullptr && context.sender->IsValid();
}
