#pragma once

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Kinova/StateMachinePlayables.h"

#include <cstdint>

class AnimationPosePlayable;

// Blends any number of animation inputs by their port weights: the
// weighted sum of what each input produced plus the missing weight of
// defaults; weights are never normalised. Also a state's mixer for a
// controller's state machine: its clip inputs, then its fallback pose.
class AnimationMixerPlayable : public AnimationPlayable, public kinova::IStateMixer
{
public:
    AnimationMixerPlayable() = default;
    ~AnimationMixerPlayable() override;

    const Nakri::ClassInfo* GetScriptClass() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    bool SetInputConnection(Playable* source, int32_t port) override;
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationOutputRef& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationOutputRef& output) override;

    // As a state's mixer. The port operations are Playable's.
    uint32_t GetInputCount() const override { return uint32_t(Playable::GetInputCount()); }
    float GetInputWeight(int32_t index) const override { return Playable::GetInputWeight(index); }
    void SetInputWeight(int32_t index, float weight) override { Playable::SetInputWeight(index, weight); }
    kinova::IStateClipPlayable* GetClipPlayable(int32_t index) const override;
    kinova::IStatePlayable* GetInput(int32_t index) const override;
    // The same loops on the ports themselves, once per step and state.
    uint32_t CountWeightedInputs() const override;
    void ClearInputWeights() override;
    void SetWeightedClipPhase(uint32_t phase) const override;
    void WeighLeaf(int32_t index, float weight, const kinova::StateClipLeafFields& fields) override;
    bool AdvanceStateClips(uint32_t phase, float normalizedTime, float previousNormalizedTime,
                           const kinova::StateClipStateFields& fields) override;
};

// The mixer under each controller layer: the current state's mixer, the
// next state's and the layer's snapshot, rearranged by the state machine
// when transitions end or are interrupted. Its rearrangements do not count
// as graph changes.
class AnimationStateMachineMixerPlayable final : public AnimationMixerPlayable, public kinova::IMotionSetMixer
{
public:
    // Port 0 the current state's mixer, 1 the next state's, 2 the snapshot.
    static constexpr int32_t kNormalMode = 2;
    // Port 0 the snapshot, 1 the next state's mixer, 2 the interrupted one.
    static constexpr int32_t kInterruptedMode = 0;

    AnimationStateMachineMixerPlayable() = default;
    ~AnimationStateMachineMixerPlayable() override;

    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;

    int32_t GetMode() const { return m_Mode; }
    // isCurrent 1: port 0; 0: port 1. Null when that port holds no mixer.
    AnimationMixerPlayable* GetStateMixer(int32_t isCurrent) const
    {
        return CastAnimationNode<AnimationMixerPlayable>(GetInputPlayable(isCurrent ^ 1));
    }
    // The snapshot node in either arrangement.
    AnimationPosePlayable* GetSnapshotNode() const;
    // Normal: the two state mixers exchange ports and the one now at port 1
    // is emptied (weights 0 but the fallback's, clips unset); interrupted:
    // back to the normal arrangement. Ports 1 and 2 then weigh 0.
    void FinishTransition();
    // From the normal arrangement: the snapshot at port 0 (its foot IK set
    // as given), the former current mixer at port 2 with weight 0.
    void EnterInterruptedMode(bool applyFootIK);

    // As the state machine sees it.
    kinova::IStateMixer* GetStateMixer(bool current) const override { return GetStateMixer(current ? 1 : 0); }
    float GetInputWeight(int32_t index) const override { return Playable::GetInputWeight(index); }
    void SetInputWeight(int32_t index, float weight) override { Playable::SetInputWeight(index, weight); }
    int32_t GetSpareIndex() const override { return m_Mode; }
    kinova::IStatePlayable* GetSpareInput() const override;
    void ResetAfterTransition() override { FinishTransition(); }
    void Interrupt(bool footIK) override { EnterInterruptedMode(footIK); }

private:
    // source into port, the connection not counted as a graph change.
    void Reconnect(Playable* source, int32_t port);

    int32_t m_Mode = kNormalMode;
};

// The script call's mixer with inputCount ports (the normalise flag of the
// call has no effect). Null when the node cannot be made.
AnimationMixerPlayable* CreateAnimationMixerPlayable(PlayableGraph& graph, int32_t inputCount);
AnimationStateMachineMixerPlayable* CreateAnimationStateMachineMixerPlayable(PlayableGraph& graph);
