#pragma once

#include <cstdint>

class AnimationClip;

// What a state machine step drives, as seen from the step: the playables of
// its layer, the host that delivers state-machine callbacks to scripts and
// the blend-tree services. The controller playable owns the real objects
// and hands them in through the step's input and output; the step only
// calls the operations below, so that it stays one unit whatever the
// playables look like.
namespace kinova
{
namespace memory
{
class Allocator;
}
struct BlendTreeConstant;
struct ClipCurveMapSet;
struct StateMachineMemory;
struct ValueArray;
struct ValueArrayConstant;

// The phase a state is in during one step, as the output and the clip
// playables carry it; the behaviour messages use the same codes.
enum StatePhase : uint32_t
{
    kStatePhaseEnter = 25,
    kStatePhaseExit = 26,
    kStatePhaseUpdate = 28,
    kStatePhaseNone = 128,
};

// The message masks of SendStateMachineMessage.
enum StateMachineMessage : uint32_t
{
    kStateMachineEnterMessage = 0x20,
    kStateMachineExitMessage = 0x40,
};

// A playable that takes the step's mark: the fallback input of a state's
// mixer and the spare input of a motion-set mixer (pose playables that then
// capture the layer's output).
class IStatePlayable
{
public:
    virtual void SetMark() = 0;

protected:
    ~IStatePlayable() = default;
};

// Written into each weighted clip of a state while its motions are weighted.
struct StateClipLeafFields
{
    float clipSpeed = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    uint32_t stateIds[4] = {};
    bool loop = false;
};

// Written into each weighted clip of a state as it advances.
struct StateClipStateFields
{
    bool footIK = false;
    const StateMachineMemory* memory = nullptr;
    int32_t firstEvaluation = 0;
    bool noFallback = false;
    float normalizedTime = 0.0f;
    float stateDuration = 0.0f;
    float stateSpeed = 0.0f;
    float speedModifier = 1.0f;
};

// The clip playable at one input of a state's mixer.
class IStateClipPlayable
{
public:
    // Null when nothing is bound or the bound object is not an AnimationClip.
    virtual AnimationClip* GetClip() const = 0;
    // Binds the clip (null unbinds) when it differs from the bound one.
    virtual void SetClip(AnimationClip* clip) = 0;
    // The former time becomes the previous time.
    virtual void SetTime(double seconds) = 0;
    virtual void SetPreviousTime(float seconds) = 0;
    virtual uint32_t GetPhase() const = 0;
    virtual void SetPhase(uint32_t phase) = 0;
    virtual void SetLeafFields(const StateClipLeafFields& fields) = 0;
    virtual void SetStateFields(const StateClipStateFields& fields) = 0;
    // One advance in its state, as one call: false, and nothing changed,
    // while no clip is bound; otherwise a phase of none becomes phase, the
    // time and previous time become the normalized times in the clip's
    // length, and the fields are written.
    virtual bool AdvanceInState(uint32_t phase, float normalizedTime, float previousNormalizedTime,
                                const StateClipStateFields& fields);

protected:
    ~IStateClipPlayable() = default;
};

// The mixer of one state in one motion set: its clips in blend-tree leaf
// order, then one last input, the fallback.
class IStateMixer
{
public:
    virtual uint32_t GetInputCount() const = 0;
    // -1 for an index out of range.
    virtual float GetInputWeight(int32_t index) const = 0;
    // Ignores a negative weight and an index out of range.
    virtual void SetInputWeight(int32_t index, float weight) = 0;
    // Null when the input holds no clip playable.
    virtual IStateClipPlayable* GetClipPlayable(int32_t index) const = 0;
    // Null when the input holds nothing that takes the mark.
    virtual IStatePlayable* GetInput(int32_t index) const = 0;
    // The step's loops over every input, each as one call.
    // The inputs whose weight is not 0.
    virtual uint32_t CountWeightedInputs() const;
    // Every input's weight becomes 0.
    virtual void ClearInputWeights();
    // The clip of every input weighted above 0 takes the phase.
    virtual void SetWeightedClipPhase(uint32_t phase) const;
    // SetInputWeight, then the fields into the input's clip playable.
    virtual void WeighLeaf(int32_t index, float weight, const StateClipLeafFields& fields);
    // AdvanceInState for the clip of every input but the last whose weight
    // is not 0, the phase only where the weight is above 0; whether any of
    // those inputs weighs above 0.
    virtual bool AdvanceStateClips(uint32_t phase, float normalizedTime, float previousNormalizedTime,
                                   const StateClipStateFields& fields);

protected:
    ~IStateMixer() = default;
};

// The per-motion-set playable of a layer: input 0 the current state's
// mixer, input 1 the next state's, input 2 a spare. After an interruption
// input 0 is the source of the cross-fade and the spare index is 0.
class IMotionSetMixer
{
public:
    // The mixer at input 0 (current) or 1; null when that input holds no
    // state mixer.
    virtual IStateMixer* GetStateMixer(bool current) const = 0;
    virtual float GetInputWeight(int32_t index) const = 0;
    virtual void SetInputWeight(int32_t index, float weight) = 0;
    // 2 while the mixer has its spare, 0 after an interruption.
    virtual int32_t GetSpareIndex() const = 0;
    // The playable at the spare index.
    virtual IStatePlayable* GetSpareInput() const = 0;
    // After a completed or interrupted transition: input 0 holds the state
    // now current, input 1 a free mixer (weights 0, clips unbound), the spare
    // index is 2 and inputs 1 and 2 weigh 0.
    virtual void ResetAfterTransition() = 0;
    // Moves to the interrupted arrangement; the spare index becomes 0.
    virtual void Interrupt(bool footIK) = 0;

protected:
    ~IMotionSetMixer() = default;
};

// The controller's record of one state machine's playables: one motion-set
// mixer per motion set.
struct StateMachinePlayables
{
    IMotionSetMixer* const* m_MotionSetMixers = nullptr;
};

// Delivers state-machine callbacks to scripts. Any call that can reach a
// script may leave the host invalid; the step checks after each.
class IStateMachineBehaviourHost
{
public:
    // False once the animator or its scripts are gone.
    virtual bool IsValid() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    // True while delivery is suppressed.
    virtual bool IsSuppressed() const = 0;
    // Mask kStateMachineEnterMessage or kStateMachineExitMessage.
    virtual void SendStateMachineMessage(uint32_t stateMachineId, bool entry, int32_t layerIndex,
                                         uint32_t messageMask) = 0;

protected:
    ~IStateMachineBehaviourHost() = default;
};

// Blend-tree evaluation records. The input and output are filled by the
// step and the evaluation; the scratch belongs to the evaluation alone.
struct BlendTreeInput
{
    const ValueArrayConstant* m_ValueConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeaf
{
    float m_Weight = 0.0f;
    // The tree's clip index of the leaf; -1 ends the list.
    int32_t m_LeafID = 0;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    // The leaf's place among all leaves of the tree: its state-mixer input.
    int32_t m_InputIndex = 0;
};

struct BlendTreeOutput
{
    BlendTreeLeaf* m_Leaves = nullptr;
    uint32_t m_Capacity = 0;
    float m_Duration = 0.0f;
};

struct BlendTreeWorkspace;

// The blend-tree operations the state machine uses, installed once at
// start-up before any evaluation. Destroy functions ignore null.
struct BlendTreeServices
{
    uint32_t (*nodeCount)(const BlendTreeConstant& tree);
    // -1 for a node that is not a leaf.
    int32_t (*nodeClipIndex)(const BlendTreeConstant& tree, uint32_t node);
    BlendTreeInput* (*createInput)(memory::Allocator& allocator);
    void (*destroyInput)(BlendTreeInput* input, memory::Allocator& allocator);
    BlendTreeOutput* (*createOutput)(uint32_t leafCapacity, memory::Allocator& allocator);
    void (*destroyOutput)(BlendTreeOutput* output, memory::Allocator& allocator);
    BlendTreeWorkspace* (*createScratch)(uint32_t nodeCapacity, memory::Allocator& allocator);
    void (*destroyScratch)(BlendTreeWorkspace* scratch, memory::Allocator& allocator);
    // Marks every leaf entry -1, then writes the weighted leaves in order
    // and the tree's weighted duration (1 for a tree without nodes).
    void (*evaluate)(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                     BlendTreeWorkspace& scratch, const ClipCurveMapSet* bindings);
};

// Until a table is installed, state machines treat every blend tree as
// holding no motion and make no blend-tree records.
void SetBlendTreeServices(const BlendTreeServices* services);
const BlendTreeServices* GetBlendTreeServices();
} // namespace kinova
