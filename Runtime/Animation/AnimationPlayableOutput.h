#pragma once

#include "Runtime/Director/PlayableOutput.h"

#include <cstdint>

class Animator;

// The output through which animation leaves a graph onto an animator. It
// evaluates nothing itself: it registers the animator's two passes with the
// director's stages and keeps the animator's output list in step with its
// source and target.
class AnimationPlayableOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;

    // The managed AnimationPlayableOutput class, as scripts test for it.
    const Nakri::ClassInfo* GetScriptClass() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    int32_t GetAcceptedKind() const override;
    // The state-machine pass, then the evaluation pass, at the stages the
    // target's update mode and the game's playing state choose.
    void CollectStageCallbacks(dynamic_array<StageCallbackEntry>& entries) override;
    bool SetSourcePlayable(Playable* source) override;
    void OnTargetDestroyed(Object* target) override;
    void SetSourceInputPort(int32_t port) override;
    void OnTopologyChanged() override;

    void SetTarget(Animator* animator);
    Animator* GetTarget() const { return m_Target; }
    void DetachFromTarget();
    void AttachToTarget();

private:
    Animator* m_Target = nullptr;
};

// The stages of the two passes for an update mode (no target: -1).
struct AnimatorPassStages
{
    int32_t stateMachine;
    int32_t evaluation;
};
AnimatorPassStages GetAnimatorPassStages(int32_t updateMode, bool gamePlaying);

// Named by the CRC-32 of the name, appended to the graph's outputs, without
// source or target (label "Director").
AnimationPlayableOutput* CreateAnimationOutput(PlayableGraph& graph, const char* name);
// Detaches the output from its target, then the graph's output teardown.
void DestroyAnimationOutput(AnimationPlayableOutput* output);
