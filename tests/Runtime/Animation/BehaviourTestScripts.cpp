/*
 * Supplies script classes whose hooks write what they receive into the call list shared with the
 * event tests, so a test can compare the order and arguments of the calls as plain strings. The
 * recording hooks go through RecordBehaviourCall, which looks up a readable name for the hash and
 * then hands the behaviour to a test-chosen action. Names and action live in function-local
 * statics, so a test fills them before the hooks run. RegisterBehaviourScripts adds the classes to
 * an image under the hook names.
 */
#include "tests/Runtime/Animation/BehaviourTestScripts.h"

#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Runtime/Director/PlayableHandle.h"
#include "tests/Runtime/Animation/EventTestScripts.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <cstdio>

namespace AnimationTests
{
// constinit makes the compiler reject a description that needs run-time initialisation, so these
// objects are ready before any dynamic initialiser runs.
constinit Nakri::ClassInfo StateRecorder::s_Class{
    Nakri::DescribeClass<StateRecorder>("AnimationTests", "StateRecorder")};
constinit Nakri::ClassInfo UpdateRecorder::s_Class{
    Nakri::DescribeClass<UpdateRecorder>("AnimationTests", "UpdateRecorder")};
constinit Nakri::ClassInfo HandleRecorder::s_Class{
    Nakri::DescribeClass<HandleRecorder>("AnimationTests", "HandleRecorder")};
constinit Nakri::ClassInfo MismatchedRecorder::s_Class{
    Nakri::DescribeClass<MismatchedRecorder>("AnimationTests", "MismatchedRecorder")};
constinit Nakri::ClassInfo ThrowingRecorder::s_Class{
    Nakri::DescribeClass<ThrowingRecorder>("AnimationTests", "ThrowingRecorder")};
constinit Nakri::ClassInfo SharedRecorder::s_Class{
    Nakri::DescribeClass<SharedRecorder>("AnimationTests", "SharedRecorder")};

std::map<int32_t, std::string>& BehaviourStateNames()
{
    // Built on first use and kept until the program ends, so names one test adds are still there
    // for the next unless they are cleared.
    static std::map<int32_t, std::string> names;
    return names;
}

std::function<void(CorvaEngine::StateMachineBehaviour&)>& BehaviourAction()
{
    // Starts empty, which means no action; it outlives a test in the same way as the names.
    static std::function<void(CorvaEngine::StateMachineBehaviour&)> action;
    return action;
}

void RecordBehaviourCall(CorvaEngine::StateMachineBehaviour& self, int32_t label, const char* hook,
                         CorvaEngine::Animator* animator, int32_t layer, int32_t hash, const std::string& extra)
{
    // A lookup with find leaves the map unchanged for an unknown hash, where operator[] would
    // insert an empty name.
    const auto found = BehaviourStateNames().find(hash);
    // The longest int32_t text is -2147483648, 11 characters and the terminator, so 16 bytes are
    // enough.
    char number[16];
    std::snprintf(number, sizeof(number), "%d", hash);
    // With label 3, layer 0 and a hash named Walk, OnStateEnter gives "3:OnStateEnter L0 Walk"; an
    // unnamed hash 42 ends the text with "42" instead.
    std::string call = std::to_string(label) + ":" + hook + " L" + std::to_string(layer) + " " +
                       (found != BehaviourStateNames().end() ? found->second : std::string(number));
    if (animator == nullptr)
        call += " without animator";
    // The entry goes in before the action runs, so the action finds its own call last in the list,
    // and whatever it triggers is listed after it.
    Calls().push_back(call + extra);
    // An empty std::function throws when called, hence the test first.
    if (BehaviourAction())
        BehaviourAction()(self);
}

void StateRecorder::OnStateEnter(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer)
{
    RecordBehaviourCall(*this, label, "OnStateEnter", animator, layer, info.fullPathHash);
}
void StateRecorder::OnStateUpdate(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer)
{
    RecordBehaviourCall(*this, label, "OnStateUpdate", animator, layer, info.fullPathHash);
}
void StateRecorder::OnStateExit(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer)
{
    RecordBehaviourCall(*this, label, "OnStateExit", animator, layer, info.fullPathHash);
}
void StateRecorder::OnStateMove(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer)
{
    RecordBehaviourCall(*this, label, "OnStateMove", animator, layer, info.fullPathHash);
}
void StateRecorder::OnStateIK(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer)
{
    RecordBehaviourCall(*this, label, "OnStateIK", animator, layer, info.fullPathHash);
}
void StateRecorder::OnStateMachineEnter(CorvaEngine::Animator* animator, int32_t pathHash)
{
    // State machine hooks receive no layer, so -1 is recorded and the entry reads "L-1", which
    // sets it apart from a hook on layer 0.
    RecordBehaviourCall(*this, label, "OnStateMachineEnter", animator, -1, pathHash);
}
void StateRecorder::OnStateMachineExit(CorvaEngine::Animator* animator, int32_t pathHash)
{
    RecordBehaviourCall(*this, label, "OnStateMachineExit", animator, -1, pathHash);
}

void UpdateRecorder::OnStateUpdate(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer)
{
    RecordBehaviourCall(*this, label, "OnStateUpdate", animator, layer, info.fullPathHash);
}

void HandleRecorder::OnStateEnter(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer,
                                  CorvaEngine::Animations::AnimatorControllerPlayable controller)
{
    // The managed handle field is read in place as a native PlayableHandle, which relies on both
    // having the same layout.
    const PlayableHandle& handle = *reinterpret_cast<const PlayableHandle*>(&controller.m_Handle);
    RecordBehaviourCall(*this, label, "OnStateEnter", animator, layer, info.fullPathHash,
                        handle.IsValid() ? " with handle" : " invalid handle");
}

void MismatchedRecorder::OnStateEnter(int32_t, int32_t, int32_t)
{
    // Written straight to the list with no label, state or action, so this fixed text in the list
    // shows that the hook was invoked despite its parameters.
    Calls().push_back("mismatched hook called");
}

void ThrowingRecorder::OnStateEnter(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer)
{
    // Recording comes before the raise, so the call is listed, and the action has run, even though
    // the hook never returns normally.
    RecordBehaviourCall(*this, label, "OnStateEnter", animator, layer, info.fullPathHash);
    Nakri::RaiseInvalidOperationException("the behaviour failed");
}

void RegisterBehaviourScripts(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kTypePublic;
    using Hook = void (StateRecorder::*)(CorvaEngine::Animator*, CorvaEngine::AnimatorStateInfo, int32_t);
    // The cast fixes the three-parameter form of each state hook, so a changed signature fails to
    // compile here. The two machine hooks have a different signature and are passed without it.
    image.Class<StateRecorder>()
        .TypeAttributes(kTypePublic)
        .Field("label", &StateRecorder::label, Nakri::kFieldPublic)
        .Method<static_cast<Hook>(&StateRecorder::OnStateEnter)>("OnStateEnter", kMethodPublic)
        .Method<static_cast<Hook>(&StateRecorder::OnStateUpdate)>("OnStateUpdate", kMethodPublic)
        .Method<static_cast<Hook>(&StateRecorder::OnStateExit)>("OnStateExit", kMethodPublic)
        .Method<static_cast<Hook>(&StateRecorder::OnStateMove)>("OnStateMove", kMethodPublic)
        .Method<static_cast<Hook>(&StateRecorder::OnStateIK)>("OnStateIK", kMethodPublic)
        .Method<&StateRecorder::OnStateMachineEnter>("OnStateMachineEnter", kMethodPublic)
        .Method<&StateRecorder::OnStateMachineExit>("OnStateMachineExit", kMethodPublic);
    image.Class<UpdateRecorder>()
        .TypeAttributes(kTypePublic)
        .Field("label", &UpdateRecorder::label, Nakri::kFieldPublic)
        .Method<&UpdateRecorder::OnStateUpdate>("OnStateUpdate", kMethodPublic);
    // The label field is declared and registered on StateRecorder, so the classes derived from it
    // register just the hook they redefine.
    image.Class<HandleRecorder>()
        .TypeAttributes(kTypePublic)
        .Method<&HandleRecorder::OnStateEnter>("OnStateEnter", kMethodPublic);
    image.Class<MismatchedRecorder>()
        .TypeAttributes(kTypePublic)
        .Method<&MismatchedRecorder::OnStateEnter>("OnStateEnter", kMethodPublic);
    image.Class<ThrowingRecorder>()
        .TypeAttributes(kTypePublic)
        .Method<&ThrowingRecorder::OnStateEnter>("OnStateEnter", kMethodPublic);
    // Adds no hook of its own; the attribute is what sets this class apart from StateRecorder.
    image.Class<SharedRecorder>()
        .TypeAttributes(kTypePublic)
        .ClassAttribute<CorvaEngine::SharedBetweenAnimatorsAttribute>();
}
} // namespace AnimationTests
