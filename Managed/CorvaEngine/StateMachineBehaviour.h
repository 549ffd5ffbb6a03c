/*
 * Declares the base class whose virtual hooks a state script overrides, and the Register function
 * that publishes them. Hooks come in pairs, one plain and one taking the controller playable as
 * its last argument. State hooks receive the state's info and a layer index, while the
 * state-machine hooks receive a path hash.
 */
#pragma once

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"

#include <cstdint>

namespace Nakri
{
// A forward declaration is enough, since Register takes the builder by reference and does not use
// it in this header.
class ImageBuilder;
}

namespace CorvaEngine
{
// The base of the scripts an animator's states carry. The animator calls
// the hooks a script class overrides, by name; these bodies do nothing.
class StateMachineBehaviour : public ScriptableObject
{
    NAKRI_CLASS(StateMachineBehaviour, ScriptableObject)

public:
    using ControllerPlayable = Animations::AnimatorControllerPlayable;

    // In C++ an override of one overload hides the other in the derived class, so calling both
    // through the derived type takes a using-declaration there.
    virtual void OnStateEnter(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateEnter(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                              ControllerPlayable controller);
    virtual void OnStateExit(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateExit(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                             ControllerPlayable controller);
    virtual void OnStateUpdate(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateUpdate(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                               ControllerPlayable controller);
    virtual void OnStateMove(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateMove(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                             ControllerPlayable controller);
    virtual void OnStateIK(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateIK(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                           ControllerPlayable controller);
    // The state machine is identified by an integer hash alone; no state info or layer index comes
    // with it.
    virtual void OnStateMachineEnter(Animator* animator, int32_t stateMachinePathHash);
    virtual void OnStateMachineEnter(Animator* animator, int32_t stateMachinePathHash, ControllerPlayable controller);
    virtual void OnStateMachineExit(Animator* animator, int32_t stateMachinePathHash);
    virtual void OnStateMachineExit(Animator* animator, int32_t stateMachinePathHash, ControllerPlayable controller);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
