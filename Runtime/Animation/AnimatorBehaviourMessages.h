#pragma once

#include <cstdint>

class Animator;

// The script method slots of the state-machine behaviour messages.
enum AnimatorBehaviourSlot : int32_t
{
    kSlotOnStateEnter = 22,
    kSlotOnStateExit = 23,
    kSlotOnStateUpdate = 24,
    kSlotOnStateMove = 25,
    kSlotOnStateIK = 26,
    kSlotOnStateMachineEnter = 27,
    kSlotOnStateMachineExit = 28,
};

// Names slots 22-28 with their finders; from the animator's class
// initialisation, before any script class cache is built.
void RegisterAnimatorBehaviourMessageSlots();

// The finders: the method found by name unless it is the behaviour base
// class's own or its parameters are not (Animator, AnimatorStateInfo, int[,
// AnimatorControllerPlayable]) for a state, (Animator, int[,
// AnimatorControllerPlayable]) for a state machine.
namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri
class Object;
const Nakri::MethodInfo* FindStateBehaviourMethod(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                  Object* context);
const Nakri::MethodInfo* FindStateMachineBehaviourMethod(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                         Object* context);

// The requested messages (7 enter, exit and update; 8 move; 16 IK) to the
// behaviours of every controller node of the animator, state machine by
// state machine, layer by layer: current (or exit), interrupted, next (or
// current). True when a behaviour method returned without an exception.
// Main thread, with the callback restriction set by the caller.
bool SendBehaviourMessages(Animator& animator, uint32_t requested);
