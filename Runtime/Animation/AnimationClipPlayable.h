#pragma once

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Kinova/StateMachinePlayables.h"

#include <cstdint>

namespace kinova
{
struct ClipMemory;
struct ClipMuscleConstant;
struct ClipMotionInput;
struct ClipOutput;
struct ClipCurveMap;
struct MotionOutput;
} // namespace kinova

// Event options of a frame (m_EventFlags): the first advancing frame, the
// frame a transition leaves the state, and nothing special. The state
// machine's phase codes carry the same bits.
enum ClipEventFlags : uint32_t
{
    kClipEventFirstFrame = 0x1,
    kClipEventLeaving = 0x2,
    kClipEventNone = 0x80,
};

// The timing of the state that plays a clip, as its state machine keeps it:
// the speed modifier scales the events' direction, the rest places the exit
// of a transition leaving the state.
struct ClipStateTiming
{
    float speedModifier = 1.0f;
    // Normalised, in the state's cycles.
    float exitTime = 0.0f;
    float transitionDuration = 0.0f;
    // The duration counts seconds instead of clip lengths.
    bool fixedDuration = false;
};

// The leaf of an animation sub-graph: samples one clip into the values, the
// root motion, the humanoid pose and the frame's event records.
class AnimationClipPlayable final : public AnimationPlayable, public kinova::IStateClipPlayable
{
public:
    // Holds the sampling workspaces of the bound clip.
    class Memory
    {
    public:
        virtual ~Memory() = default;
    };

    AnimationClipPlayable() = default;
    ~AnimationClipPlayable() override;

    void SetTime(double time) override;
    const Nakri::ClassInfo* GetScriptClass() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    void AdvanceTime(double delta) override;

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationOutputRef& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationOutputRef& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    void AllocateBindings(const AnimationEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    Object* GetAsset() const override;
    void SetEventFlags(uint32_t flags) override;

    // What a state machine drives.
    AnimationClip* GetClip() const override { return m_Clip; }
    // Rebinds (MarkNeedsRebind) only when the clip changes.
    void SetClip(AnimationClip* clip) override;
    void SetPreviousTime(float seconds) override { m_PreviousNodeTime = seconds; }
    uint32_t GetPhase() const override { return m_EventFlags; }
    void SetPhase(uint32_t phase) override { SetEventFlags(phase); }
    void SetLeafFields(const kinova::StateClipLeafFields& fields) override;
    void SetStateFields(const kinova::StateClipStateFields& fields) override;
    bool AdvanceInState(uint32_t phase, float normalizedTime, float previousNormalizedTime,
                        const kinova::StateClipStateFields& fields) override;

    // Null: the state's transition timing is unknown (script-created nodes).
    void SetStateTiming(const ClipStateTiming* timing) { m_StateInfo = timing; }
    const ClipStateTiming* GetStateTiming() const { return m_StateInfo; }
    const AnimatorStateInfo& GetStateEventInfo() const { return m_StateEventInfo; }
    void SetStateEventInfo(const AnimatorStateInfo& info) { m_StateEventInfo = info; }

    float GetPreviousNodeTime() const { return m_PreviousNodeTime; }
    float GetNormalizedCycleTime() const { return m_NormalizedCycleTime; }
    bool GetRootMotionDone() const { return m_RootMotionDone; }
    float GetStateSpeed() const { return m_StateSpeed; }
    void SetStateSpeed(float speed) { m_StateSpeed = speed; }
    bool GetMirror() const { return m_Mirror; }
    void SetMirror(bool mirror) { m_Mirror = mirror; }
    float GetCycleOffset() const { return m_CycleOffset; }
    void SetCycleOffset(float offset) { m_CycleOffset = offset; }
    bool GetWriteDefaults() const { return m_WriteDefaults; }
    void SetWriteDefaults(bool write) { m_WriteDefaults = write; }
    int32_t GetEventState() const { return m_EventState; }
    void SetEventState(int32_t state) { m_EventState = state; }
    uint32_t GetEventFlags() const { return m_EventFlags; }
    bool GetApplyFootIK() const { return m_ApplyFootIK; }
    void SetApplyFootIK(bool apply) { m_ApplyFootIK = apply; }
    bool GetRemoveStartOffset() const { return m_RemoveStartOffset; }
    void SetRemoveStartOffset(bool remove) { m_RemoveStartOffset = remove; }
    bool GetHasHumanCurves() const { return m_HasHumanCurves; }
    uint8_t GetCurveFlags() const { return m_CurveFlags; }
    const kinova::ClipMuscleConstant* GetClipConstant() const { return m_ClipConstant; }
    const kinova::ClipCurveMap* GetClipBinding() const { return m_ClipBinding; }
    const kinova::ClipMemory* GetClipMemory() const { return m_ClipMemory; }
    const kinova::ClipOutput* GetClipOutput() const { return m_ClipOutput; }

private:
    float ClipLength() const;
    kinova::ClipMotionInput MakeMotionInput(const AnimationEvaluationConstant& constant) const;
    // Samples at normalised time t; returns the in-cycle position.
    float Sample(float t, kinova::ClipMemory& memory, kinova::ClipOutput& output) const;
    const kinova::ValueArray* BaseValues(const AnimationEvaluationInput& input,
                                         const kinova::ValueArray* defaults) const;
    void RebuildRootMotionNode(const AnimationEvaluationConstant& constant, kinova::ValueArray& values,
                               const kinova::math::xform& motion, kinova::memory::Allocator& temp) const;

    Memory m_Memory;
    const kinova::ClipMuscleConstant* m_ClipConstant = nullptr;
    const kinova::ClipCurveMap* m_ClipBinding = nullptr;
    kinova::ClipMemory* m_ClipMemory = nullptr;
    kinova::ClipOutput* m_ClipOutput = nullptr;
    kinova::MotionOutput* m_SavedMotion = nullptr;
    float m_NormalizedCycleTime = 0.0f;
    bool m_RootMotionDone = false;
    float m_PreviousNodeTime = 0.0f;
    float m_StateSpeed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_WriteDefaults = true;
    int32_t m_EventState = 0;
    uint32_t m_EventFlags = kClipEventNone;
    const ClipStateTiming* m_StateInfo = nullptr;
    AnimatorStateInfo m_StateEventInfo{};
    AnimationClip* m_Clip = nullptr;
    bool m_ApplyFootIK = true;
    bool m_RemoveStartOffset = false;
    bool m_HasHumanCurves = false;
    uint8_t m_CurveFlags = 0;
};

// The script call's node: the clip set and counted. Null when the node
// cannot be made.
AnimationClipPlayable* CreateAnimationClipPlayable(PlayableGraph& graph, AnimationClip* clip);
