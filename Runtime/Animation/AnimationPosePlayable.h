#pragma once

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Kinova/StateMachinePlayables.h"

// Keeps a snapshot of an evaluation output and replays it: a controller's
// layer holds its last pose with one while a transition is interrupted or a
// state has nothing to play. The snapshot is taken in PrepareEvaluation
// after the state machine asked for it.
class AnimationPosePlayable : public AnimationPlayable, public kinova::IStatePlayable
{
public:
    AnimationPosePlayable() = default;
    ~AnimationPosePlayable() override;

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationOutputRef& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationOutputRef& output) override;
    void PrepareEvaluation(const AnimationEvaluationConstant& constant,
                           const kinova::AnimationEvaluationOutput* output) override;
    void AllocateBindings(const AnimationEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    // The state machine's request: capture at the next PrepareEvaluation
    // that hands an output.
    void SetMark() override { m_CapturePending = true; }

    const kinova::AnimationEvaluationOutput* GetSnapshot() const { return m_Snapshot; }
    bool GetCapturePending() const { return m_CapturePending; }
    void SetCapturePending(bool pending) { m_CapturePending = pending; }
    bool GetApplyFootIK() const { return m_ApplyFootIK; }
    void SetApplyFootIK(bool apply) { m_ApplyFootIK = apply; }

private:
    kinova::AnimationEvaluationOutput* m_Snapshot = nullptr;
    bool m_CapturePending = false;
    bool m_ApplyFootIK = false;
};

AnimationPosePlayable* CreateAnimationPosePlayable(PlayableGraph& graph);
