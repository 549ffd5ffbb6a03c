/*
 * Connects a graph's animation to an Animator by adding and removing this output on the animator
 * as source, port or target change. Each setter detaches under the old state, changes it and
 * attaches under the new one, so the animator's list follows the pair of source and target.
 * Attaching needs both of them to be present.
 */
#include "Runtime/Animation/AnimationPlayableOutput.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorUpdate.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"

const Nakri::ClassInfo* AnimationPlayableOutput::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationPlayableOutput;
}

bool AnimationPlayableOutput::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    const Nakri::ClassInfo* own = GetScriptClass();
    // With no class of its own the answer is false, even for a null argument.
    return own != nullptr && scriptClass == own;
}

int32_t AnimationPlayableOutput::GetAcceptedKind() const
{
    return kAnimationOutputKind;
}

AnimatorPassStages GetAnimatorPassStages(int32_t updateMode, bool gamePlaying)
{
    // A game that is not playing gets stages 2 and 5 in every mode. While playing, fixed step
    // gives 0 and 1, the other modes 3 and 4; the state machine has the lower number each time.
    if (updateMode == Animator::kUpdateWithFixedStep)
        return gamePlaying ? AnimatorPassStages{0, 1} : AnimatorPassStages{2, 5};
    return gamePlaying ? AnimatorPassStages{3, 4} : AnimatorPassStages{2, 5};
}

void AnimationPlayableOutput::CollectStageCallbacks(dynamic_array<StageCallbackEntry>& entries)
{
    // The animator keeps its update mode inside 0-2, so every mode has its row.
    const AnimatorPassStages stages =
        GetAnimatorPassStages(m_Target != nullptr ? m_Target->GetUpdateMode() : -1, IsGamePlaying());
    entries.push_back(StageCallbackEntry{&AnimatorStateMachinePass, stages.stateMachine});
    entries.push_back(StageCallbackEntry{&AnimatorEvaluationPass, stages.evaluation});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* source)
{
    // Must precede the base call, because DetachFromTarget looks at the current source handle to
    // decide whether there is anything to remove.
    DetachFromTarget();
    const bool accepted = PlayableOutput::SetSourcePlayable(source);
    AttachToTarget();
    return accepted;
}

void AnimationPlayableOutput::OnTargetDestroyed(Object* target)
{
    // Without the null test, a null argument would match an output that has no target.
    if (target == nullptr || target != m_Target)
        return;
    DetachFromTarget();
    m_Target = nullptr;
}

void AnimationPlayableOutput::SetSourceInputPort(int32_t port)
{
    DetachFromTarget();
    PlayableOutput::SetSourceInputPort(port);
    AttachToTarget();
}

void AnimationPlayableOutput::OnTopologyChanged()
{
    if (m_Target != nullptr)
        m_Target->OnOutputSourceChanged(GetSourcePlayableEvenIfDestroyed(*this), GetSourceInputPort());
}

void AnimationPlayableOutput::SetTarget(Animator* animator)
{
    DetachFromTarget();
    m_Target = animator;
    AttachToTarget();
}

void AnimationPlayableOutput::DetachFromTarget()
{
    if (GetSourcePlayableHandle().IsValid() && m_Target != nullptr)
        m_Target->RemoveOutput(this);
}

void AnimationPlayableOutput::AttachToTarget()
{
    if (GetSourcePlayable(*this) != nullptr && m_Target != nullptr)
        m_Target->AddOutput(this);
}

AnimationPlayableOutput* CreateAnimationOutput(PlayableGraph& graph, const char* name)
{
    AnimationPlayableOutput* output =
        CORVA_NEW(AnimationPlayableOutput, kMemDirector)(ComputeCrc32(name), &graph);
    if (output == nullptr)
        return nullptr;
    graph.GetOutputs().push_back(*output);
    return output;
}

void DestroyAnimationOutput(AnimationPlayableOutput* output)
{
    if (output == nullptr)
        return;
    // The animator must drop its pointer before the output is torn down.
    output->DetachFromTarget();
    DestroyOutput(output);
}
