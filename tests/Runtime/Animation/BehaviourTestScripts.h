#pragma once

// The state-machine behaviour classes of the controller tests, in the event
// tests' image. Each hook appends "<label>:<hook> L<layer> <state>" to the
// event tests' call list (<state> the name the test gave the hash, else the
// hash), then runs the behaviour action, if one is set.

#include "Managed/CorvaEngine/StateMachineBehaviour.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace AnimationTests
{
std::map<int32_t, std::string>& BehaviourStateNames();

std::function<void(CorvaEngine::StateMachineBehaviour&)>& BehaviourAction();
void RecordBehaviourCall(CorvaEngine::StateMachineBehaviour& self, int32_t label, const char* hook,
                         CorvaEngine::Animator* animator, int32_t layer, int32_t hash,
                         const std::string& extra = std::string());

class StateRecorder : public CorvaEngine::StateMachineBehaviour
{
    NAKRI_CLASS(StateRecorder, CorvaEngine::StateMachineBehaviour)

public:
    void OnStateEnter(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer);
    void OnStateUpdate(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer);
    void OnStateExit(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer);
    void OnStateMove(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer);
    void OnStateIK(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer);
    void OnStateMachineEnter(CorvaEngine::Animator* animator, int32_t pathHash);
    void OnStateMachineExit(CorvaEngine::Animator* animator, int32_t pathHash);

    int32_t label = 0;
};

// Only the update hook.
class UpdateRecorder : public CorvaEngine::StateMachineBehaviour
{
    NAKRI_CLASS(UpdateRecorder, CorvaEngine::StateMachineBehaviour)

public:
    void OnStateUpdate(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer);

    int32_t label = 0;
};

// The handle forms: enter records whether the controller handle is valid.
class HandleRecorder : public StateRecorder
{
    NAKRI_CLASS(HandleRecorder, StateRecorder)

public:
    void OnStateEnter(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer,
                      CorvaEngine::Animations::AnimatorControllerPlayable controller);
};

// An enter hook whose parameters do not fit the message.
class MismatchedRecorder : public StateRecorder
{
    NAKRI_CLASS(MismatchedRecorder, StateRecorder)

public:
    void OnStateEnter(int32_t a, int32_t b, int32_t c);
};

// Enter records, then throws.
class ThrowingRecorder : public StateRecorder
{
    NAKRI_CLASS(ThrowingRecorder, StateRecorder)

public:
    void OnStateEnter(CorvaEngine::Animator* animator, CorvaEngine::AnimatorStateInfo info, int32_t layer);
};

// Marked for sharing between animators.
class SharedRecorder : public StateRecorder
{
    NAKRI_CLASS(SharedRecorder, StateRecorder)
};

void RegisterBehaviourScripts(Nakri::ImageBuilder& image);
} // namespace AnimationTests
