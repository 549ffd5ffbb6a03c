/*
 * Picks the script methods that can receive state-machine behaviour messages and sends state
 * messages to the behaviours of an animator's controller nodes. Two finders, registered per slot,
 * refuse a method whose parameters do not fit the message. Sending notes the animator by instance
 * ID and its nodes by handle, then goes through state machines and their layers, masking each
 * state's phase bits with the requested ones. A send can run script code that destroys or rebuilds
 * what the loops are using, so validity is checked again before the next step.
 */
#include "Runtime/Animation/AnimatorBehaviourMessages.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Animation/StateMachineBehaviourSender.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

namespace
{
// The base class's own bodies do nothing: a class that does not override a
// message has no method for it.
bool IsBehaviourBaseMethod(const Nakri::MethodInfo* method)
{
    const Nakri::ClassInfo* base = GetAnimationScriptingClasses().stateMachineBehaviour;
    // A null method counts as the base's own too. While the base class is unknown, only a null
    // method does.
    return method == nullptr || (base != nullptr && method->GetClass() == base);
}

// Goes by instance ID because a pointer kept across a script call could dangle. An ID that finds
// nothing and one that finds another type of object both give null.
Animator* FindLiveAnimator(int32_t instanceID)
{
    Object* object = GetObjectTable()->Find(instanceID);
    return object != nullptr && object->Is<Animator>() ? static_cast<Animator*>(object) : nullptr;
}

// What the loop needs to go on: the animator with both bindings and the
// node still in its graph.
bool CanGoOnSending(int32_t animatorID, const PlayableHandle& node)
{
    Animator* animator = FindLiveAnimator(animatorID);
    return animator != nullptr && animator->GetControllerBinding().bindings != nullptr &&
           animator->GetAvatarBinding().built && node.IsValid();
}

// Sends up to three messages, one for each state whose phase bits meet the request: a phase of 9
// with a request of 7 sends 1, and a phase of 8 sends nothing.
bool SendLayerMessages(AnimatorControllerPlayable& node, uint32_t stateMachine, int32_t layer, uint32_t requested)
{
    const kinova::ControllerWorkspace* workspace = node.GetControllerWorkspace();
    if (workspace == nullptr || stateMachine >= workspace->m_StateMachineCount)
        return false;
    // Copied: a send may run scripts that rebuild the records.
    const kinova::StateMachineOutput output = *workspace->m_StateMachineOutput[stateMachine];
    const StateMachineBehaviourContext context = node.GetBehaviourContext();
    const PlayableHandle handle = GetPlayableHandle(node);
    // Each send below stands on the left of ||, so an earlier success does not stop it from
    // running.
    bool delivered = false;
    AnimatorStateInfo info;
    const uint32_t current = output.m_CurrentStatePhase & requested;
    // Once a transition has completed, the state recorded as current is read from the exit slot,
    // and the recorded next state from the current slot.
    if (current != 0 && node.GetStateInfo(layer,
                                          output.m_Completed ? AnimatorControllerPlayable::kExitStateSlot
                                                             : AnimatorControllerPlayable::kCurrentStateSlot,
                                          info))
        delivered = SendStateMessage(context, info, layer, current) || delivered;
    // The send may have removed the node. The handle is asked first, so that the reference is not
    // used once the handle is stale.
    if (!handle.IsValid() || !node.IsValid())
        return delivered;
    const uint32_t interrupted = output.m_InterruptedStatePhase & requested;
    if (interrupted != 0 && node.GetStateInfo(layer, AnimatorControllerPlayable::kInterruptedStateSlot, info))
        delivered = SendStateMessage(context, info, layer, interrupted) || delivered;
    if (!handle.IsValid() || !node.IsValid())
        return delivered;
    const uint32_t next = output.m_NextStatePhase & requested;
    if (next != 0 && node.GetStateInfo(layer,
                                       output.m_Completed ? AnimatorControllerPlayable::kCurrentStateSlot
                                                          : AnimatorControllerPlayable::kNextStateSlot,
                                       info))
        delivered = SendStateMessage(context, info, layer, next) || delivered;
    return delivered;
}
} // namespace

const Nakri::MethodInfo* FindStateBehaviourMethod(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                  Object* context)
{
    if (IsBehaviourBaseMethod(method))
        return nullptr;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // Without these classes there is nothing to compare the parameters with, so the method is
    // refused.
    if (classes.animator == nullptr || classes.animatorStateInfo == nullptr)
        return nullptr;
    const Nakri::ClassInfo* integer = Nakri::ClassOf<int32_t>::Get();
    switch (method->GetParameterCount())
    {
    case 4:
        // Only the four-parameter form needs this class; the three-parameter form can be accepted
        // without it.
        if (classes.animatorControllerPlayable == nullptr)
            return nullptr;
        return CheckScriptMethodSignature(method, klass, classes.animator, classes.animatorStateInfo, integer,
                                          classes.animatorControllerPlayable, context)
                   ? method
                   : nullptr;
    case 3:
        return CheckScriptMethodSignature(method, klass, classes.animator, classes.animatorStateInfo, integer, context)
                   ? method
                   : nullptr;
    default:
        // No other form can be called with the message's arguments.
        return nullptr;
    }
}

// Works like the state finder, but the message carries no state info. Three parameters therefore
// mean the form with the playable here, and the form without it there.
const Nakri::MethodInfo* FindStateMachineBehaviourMethod(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                         Object* context)
{
    if (IsBehaviourBaseMethod(method))
        return nullptr;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    if (classes.animator == nullptr)
        return nullptr;
    const Nakri::ClassInfo* integer = Nakri::ClassOf<int32_t>::Get();
    switch (method->GetParameterCount())
    {
    case 3:
        if (classes.animatorControllerPlayable == nullptr)
            return nullptr;
        return CheckScriptMethodSignature(method, klass, classes.animator, integer, classes.animatorControllerPlayable,
                                          context)
                   ? method
                   : nullptr;
    case 2:
        return CheckScriptMethodSignature(method, klass, classes.animator, integer, context) ? method : nullptr;
    default:
        return nullptr;
    }
}

void RegisterAnimatorBehaviourMessageSlots()
{
    // The finder must suit the slot's arguments: the five state messages share one, the two state
    // machine messages the other.
    RegisterScriptMessageSlot(kSlotOnStateEnter, &FindStateBehaviourMethod, "OnStateEnter");
    RegisterScriptMessageSlot(kSlotOnStateExit, &FindStateBehaviourMethod, "OnStateExit");
    RegisterScriptMessageSlot(kSlotOnStateUpdate, &FindStateBehaviourMethod, "OnStateUpdate");
    RegisterScriptMessageSlot(kSlotOnStateMove, &FindStateBehaviourMethod, "OnStateMove");
    RegisterScriptMessageSlot(kSlotOnStateIK, &FindStateBehaviourMethod, "OnStateIK");
    RegisterScriptMessageSlot(kSlotOnStateMachineEnter, &FindStateMachineBehaviourMethod, "OnStateMachineEnter");
    RegisterScriptMessageSlot(kSlotOnStateMachineExit, &FindStateMachineBehaviourMethod, "OnStateMachineExit");
}

bool SendBehaviourMessages(Animator& animator, uint32_t requested)
{
    if (!animator.HasStateMachineBehaviours())
        return false;
    // Taken before the first send, since the animator reference may be dead after it.
    const int32_t animatorID = animator.GetInstanceID();
    // Scripts may change the node list: the nodes are held by handle.
    dynamic_array<PlayableHandle> nodes(kMemTempAlloc);
    for (AnimationPlayable* node : animator.GetControllerPlayables())
        if (node != nullptr)
            nodes.push_back(GetPlayableHandle(*node));
    bool delivered = false;
    for (const PlayableHandle& handle : nodes)
    {
        // Ends the whole send, not just this node's part, and still reports what was delivered
        // before.
        if (!CanGoOnSending(animatorID, handle))
            return delivered;
        AnimatorControllerPlayable* node = dynamic_cast<AnimatorControllerPlayable*>(handle.Get());
        if (node == nullptr || node->GetControllerConstant() == nullptr || !node->HasBehaviours() ||
            node->GetControllerMemory() == nullptr || node->GetControllerMemory()->m_FirstEval == 0)
            continue;
        const uint32_t stateMachineCount = node->GetControllerConstant()->m_StateMachineCount;
        for (uint32_t i = 0; i < stateMachineCount; ++i)
        {
            // No end condition stands here, because the layer count is read again on each pass and
            // ends the loop below.
            for (uint32_t j = 0;; ++j)
            {
                // Comes before any use of node, a plain pointer that is good only while its handle
                // is valid.
                if (!CanGoOnSending(animatorID, handle))
                    return delivered;
                // The node's records may have been rebuilt by a script.
                const kinova::ControllerConstant* constant = node->GetControllerConstant();
                if (constant == nullptr || i >= constant->m_StateMachineCount || j >= constant->m_LayerCount)
                    break;
                // Groups the layers by state machine: if layers 0, 1 and 2 have state machines 0,
                // 1 and 0, the sending order is layer 0, 2, 1.
                if (kinova::GetLayer(*constant, j)->m_StateMachineIndex != i)
                    continue;
                delivered = SendLayerMessages(*node, i, int32_t(j), requested) || delivered;
            }
        }
    }
    return delivered;
}
