/*
 * Supplies empty default bodies for the state and state-machine hooks and registers them in the
 * runtime image as overridable methods. Each hook has two forms, with and without a controller,
 * and neither form calls the other. Register ties each C++ overload to its managed name, so a
 * script class that overrides a hook replaces a body that does nothing.
 */
#include "Managed/CorvaEngine/StateMachineBehaviour.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
// constinit makes the compiler reject this description unless its initial value is a constant, so
// other static initialisers can refer to it without an order problem.
constinit Nakri::ClassInfo StateMachineBehaviour::s_Class{
    Nakri::DescribeClass<StateMachineBehaviour>("CorvaEngine", "StateMachineBehaviour")};

// The parameters stay unnamed because no body reads them. A script that overrides one form of a
// hook leaves the other doing nothing, since there is no forwarding between them.
void StateMachineBehaviour::OnStateEnter(Animator*, AnimatorStateInfo, int32_t) {}
void StateMachineBehaviour::OnStateEnter(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
void StateMachineBehaviour::OnStateExit(Animator*, AnimatorStateInfo, int32_t) {}
void StateMachineBehaviour::OnStateExit(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
void StateMachineBehaviour::OnStateUpdate(Animator*, AnimatorStateInfo, int32_t) {}
void StateMachineBehaviour::OnStateUpdate(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
void StateMachineBehaviour::OnStateMove(Animator*, AnimatorStateInfo, int32_t) {}
void StateMachineBehaviour::OnStateMove(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
void StateMachineBehaviour::OnStateIK(Animator*, AnimatorStateInfo, int32_t) {}
void StateMachineBehaviour::OnStateIK(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
// These pairs take an int32_t where the state hooks take an AnimatorStateInfo and a layer index,
// so they need pointer types of their own in Register.
void StateMachineBehaviour::OnStateMachineEnter(Animator*, int32_t) {}
void StateMachineBehaviour::OnStateMachineEnter(Animator*, int32_t, ControllerPlayable) {}
void StateMachineBehaviour::OnStateMachineExit(Animator*, int32_t) {}
void StateMachineBehaviour::OnStateMachineExit(Animator*, int32_t, ControllerPlayable) {}

// Each hook name is overloaded, so its bare address would be ambiguous as a template argument. The
// aliases and casts pick one overload: StateHook selects the three-argument OnStateEnter,
// StateHookWithController the four-argument one. A change to a hook's parameters needs the same
// change in its alias.
void StateMachineBehaviour::Register(Nakri::ImageBuilder& image)
{
    using StateHook = void (StateMachineBehaviour::*)(Animator*, AnimatorStateInfo, int32_t);
    using StateHookWithController =
        void (StateMachineBehaviour::*)(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable);
    using MachineHook = void (StateMachineBehaviour::*)(Animator*, int32_t);
    using MachineHookWithController = void (StateMachineBehaviour::*)(Animator*, int32_t, ControllerPlayable);
    constexpr uint32_t kOverridable = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    // The abstract attribute is stated only here, as none of the hooks is pure virtual in C++.
    // Both overloads of a hook go in under the same string and differ only in signature.
    image.Class<StateMachineBehaviour>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSerializable)
        .Method<static_cast<StateHook>(&StateMachineBehaviour::OnStateEnter)>("OnStateEnter", kOverridable)
        .Method<static_cast<StateHookWithController>(&StateMachineBehaviour::OnStateEnter)>("OnStateEnter",
                                                                                            kOverridable)
        .Method<static_cast<StateHook>(&StateMachineBehaviour::OnStateExit)>("OnStateExit", kOverridable)
        .Method<static_cast<StateHookWithController>(&StateMachineBehaviour::OnStateExit)>("OnStateExit", kOverridable)
        .Method<static_cast<StateHook>(&StateMachineBehaviour::OnStateUpdate)>("OnStateUpdate", kOverridable)
        .Method<static_cast<StateHookWithController>(&StateMachineBehaviour::OnStateUpdate)>("OnStateUpdate",
                                                                                             kOverridable)
        .Method<static_cast<StateHook>(&StateMachineBehaviour::OnStateMove)>("OnStateMove", kOverridable)
        .Method<static_cast<StateHookWithController>(&StateMachineBehaviour::OnStateMove)>("OnStateMove", kOverridable)
        .Method<static_cast<StateHook>(&StateMachineBehaviour::OnStateIK)>("OnStateIK", kOverridable)
        .Method<static_cast<StateHookWithController>(&StateMachineBehaviour::OnStateIK)>("OnStateIK", kOverridable)
        .Method<static_cast<MachineHook>(&StateMachineBehaviour::OnStateMachineEnter)>("OnStateMachineEnter",
                                                                                       kOverridable)
        .Method<static_cast<MachineHookWithController>(&StateMachineBehaviour::OnStateMachineEnter)>(
            "OnStateMachineEnter", kOverridable)
        .Method<static_cast<MachineHook>(&StateMachineBehaviour::OnStateMachineExit)>("OnStateMachineExit",
                                                                                      kOverridable)
        .Method<static_cast<MachineHookWithController>(&StateMachineBehaviour::OnStateMachineExit)>(
            "OnStateMachineExit", kOverridable);
}
} // namespace CorvaEngine
