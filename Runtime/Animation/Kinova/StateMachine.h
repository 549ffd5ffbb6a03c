#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/BlobArray.h"
#include "Runtime/Animation/Kinova/Memory.h"
#include "Runtime/Animation/Kinova/StateMachinePlayables.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

// A layer's state graph. The constant part (states, transitions, selector
// states) is a read-only blob shared by every animator of a controller; the
// memory, output and workspace belong to one animator. The transition
// search and the per-frame step work on these records and report nothing;
// a constant from an asset must pass IsStateMachineConstantValid first.
namespace kinova
{
// A list of records: a count and the offsets of the records.
template <class T> using BlobList = BlobArray<OffsetPtr<T>>;

template <class T> T* ListAt(const BlobList<T>& list, uint32_t index)
{
    return list.begin()[index].Get();
}

enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

// Which lists may interrupt a running transition, after the any-state list.
enum InterruptionSource : uint32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

// A destination at or above this names selector (destination - base).
constexpr uint32_t kSelectorDestinationBase = 30000;
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

// The bits of m_TransitionType.
enum TransitionTypeBits : uint32_t
{
    kTransitionStarted = 1,
    kTransitionThroughEntry = 2,
    kTransitionThroughExit = 4,
};

struct ConditionConstant
{
    uint32_t m_Mode = 0;
    uint32_t m_ParameterID = 0;
    float m_Threshold = 0.0f;
};

struct TransitionConstant
{
    BlobList<ConditionConstant> m_Conditions;
    uint32_t m_Destination = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_NameID = 0;
    uint32_t m_UserID = 0;
    float m_Duration = 0.0f;
    // The destination's normalised start time.
    float m_Offset = 0.0f;
    float m_ExitTime = 0.0f;
    bool m_HasExitTime = false;
    // The duration counts in seconds instead of the source state's length.
    bool m_HasFixedDuration = false;
    uint32_t m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = false;
    bool m_CanTransitionToSelf = false;
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    BlobList<ConditionConstant> m_Conditions;
};

// The entry or exit point of a nested state machine.
struct SelectorStateConstant
{
    BlobList<SelectorTransitionConstant> m_Transitions;
    uint32_t m_StateMachineID = 0;
    bool m_IsEntry = false;
};

struct StateConstant
{
    // In priority order.
    BlobList<TransitionConstant> m_TransitionConstantArray;
    // One per motion set: -1 when the state has no motion there.
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobList<BlendTreeConstant> m_BlendTreeConstantArray;
    // A state answers to the first three; all four go to its clips.
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    // Parameter identifiers, 0 for none.
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = false;
    // A state without weighted clips gives its layer no default input.
    bool m_NoFallback = false;
    bool m_Loop = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    // The record lists (transitions, blend trees) travel with the
    // controller constant that holds the state.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        TRANSFER(m_NameID);
        TRANSFER(m_PathID);
        TRANSFER(m_FullPathID);
        TRANSFER(m_TagID);
        TRANSFER(m_SpeedParamID);
        TRANSFER(m_MirrorParamID);
        TRANSFER(m_CycleOffsetParamID);
        TRANSFER(m_Speed);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_IKOnFeet);
        TRANSFER(m_NoFallback);
        TRANSFER(m_Loop);
        TRANSFER(m_Mirror);
        transfer.Align();
    }
};

struct StateMachineConstant
{
    BlobList<StateConstant> m_StateConstantArray;
    BlobList<TransitionConstant> m_AnyStateTransitionConstantArray;
    BlobList<SelectorStateConstant> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    // The synchronized layers that share this state machine.
    uint32_t m_MotionSetCount = 1;
};

// A jump request of the layer, or the start of a transition that fired
// (identifier 0).
struct GotoStateInfo
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    // Seconds into the destination, consumed by its first advance.
    float m_TimeOffset = 0.0f;
    bool m_FixedDuration = false;
};

// Filled by the controller before each step.
struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const ClipCurveMapSet* m_Bindings = nullptr;
    float m_Speed = 1.0f;
    const ValueArray* m_Values = nullptr;
    // One per motion set; null counts as 1 for each.
    const float* m_MotionSetLayerWeights = nullptr;
    GotoStateInfo* m_GotoStateInfo = nullptr;
    // 1 on the controller's first evaluation.
    int32_t m_FirstEvaluation = 0;
    IStateMachineBehaviourHost* m_BehaviourHost = nullptr;
    int32_t m_LayerIndex = 0;
};

struct StateMachineOutput
{
    uint32_t m_CurrentStatePhase = kStatePhaseNone;
    uint32_t m_NextStatePhase = kStatePhaseNone;
    uint32_t m_InterruptedStatePhase = kStatePhaseNone;
    // Set by the controller once the playables exist.
    StateMachinePlayables* m_Playables = nullptr;
    bool m_FootIK = false;
    // The last evaluated state mixer used its fallback input.
    bool m_Fallback = false;
    // A running transition was interrupted in this step.
    bool m_Interrupted = false;
    // A transition finished in this step.
    bool m_Completed = false;
};

// Per motion set, the blend-tree records of the evaluation.
struct MotionSetWorkspace
{
    BlendTreeInput** m_BlendTreeInputs = nullptr;
    BlendTreeOutput** m_BlendTreeOutputs = nullptr;
    BlendTreeWorkspace** m_BlendTreeScratch = nullptr;
    uint32_t m_Count = 0;
};

struct StateMachineWorkspace
{
    MotionSetWorkspace* m_MotionSetWorkspace = nullptr;
    // Both set by the controller before each step.
    const ValueArrayConstant* m_ValueConstant = nullptr;
    // The controller's pointer to its trigger-consumption bytes, one per
    // bool value.
    bool* const* m_TriggerConsumption = nullptr;
    uint32_t m_BlendTreeOutputCapacity = 0;
};

// Creation returns null, with nothing left allocated, when the allocator
// refuses; destruction ignores null.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t outputCapacity,
                                                   memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
MotionSetWorkspace* CreateMotionSetWorkspace(uint32_t count, uint32_t scratchCapacity, uint32_t outputCapacity,
                                             memory::Allocator& allocator);
void DestroyMotionSetWorkspace(MotionSetWorkspace* workspace, memory::Allocator& allocator);

// A record laid out as three (count, offset) pairs.
struct BlobWithThreeArrays
{
    uint32_t m_FirstCount = 0;
    OffsetPtr<uint8_t> m_First;
    uint32_t m_SecondCount = 0;
    OffsetPtr<uint8_t> m_Second;
    uint32_t m_ThirdCount = 0;
    OffsetPtr<uint8_t> m_Third;
};
// Frees the third, second and first arrays (those not null), then the
// record.
void DestroyBlobWithThreeArrays(BlobWithThreeArrays* record, memory::Allocator& allocator);

// The largest node count of the blend trees the states reference (0 without
// blend-tree services).
uint32_t LargestStateBlendTreeNodeCount(const StateMachineConstant& constant);

// -1 when no state answers to the identifier.
int32_t FindStateById(const StateMachineConstant& constant, uint32_t id);
// The running transition; null for none.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
bool IsAnyStateTransitionActive(const StateMachineMemory& memory);
// The search pass in which the running transition's own list is visited;
// origin 0 any-state, 1 the current state, 2 another state; -1 for none.
int32_t InterruptionPassOf(uint32_t interruptionSource, int32_t origin);
// Null when the state has no blend tree for the motion set.
inline const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexArray.m_Count)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray.begin()[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantArray.m_Count)
        return nullptr;
    return ListAt(state.m_BlendTreeConstantArray, uint32_t(index));
}
bool IsBehaviourHostLost(const StateMachineInput& input);

// In class "StateConstant", "m_PathID" may be stored under "m_ID".
void RegisterStateConstantRenames();

// Whether the constant, laid in the block, can be stepped: every offset
// and count inside the block, destinations inside the states or selectors,
// the default state inside the states (or no states), one blend-tree index
// per motion set in each state, each inside the state's list, and every
// bool 0 or 1.
bool IsStateMachineConstantValid(const StateMachineConstant& constant, const void* block, size_t blockSize);

// Conditions and transitions.
struct TransitionTestInput
{
    const ValueArray* values = nullptr;
    float currentTime = 0.0f;
    float previousTime = 0.0f;
};

struct TransitionTestResult
{
    bool fired = false;
    // Normalised time past the exit time when that made it fire, else 0.
    float overshoot = 0.0f;
};

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valueConstant,
                       const ValueArray* values);
bool EvaluateConditions(const BlobList<ConditionConstant>& conditions, const ValueArrayConstant* valueConstant,
                        const ValueArray* values);
TransitionTestResult EvaluateTransition(const TransitionConstant& transition, const TransitionTestInput& input,
                                        const ValueArrayConstant* valueConstant);
// Marks the triggers that the conditions test with If.
void ConsumeTriggers(const BlobList<ConditionConstant>& conditions, const ValueArrayConstant* valueConstant,
                     const ValueArray* values, bool* consumption);
// The state a destination leads to, following selector states; 0 when
// none holds, the host is lost, the index is bad or the chain loops.
uint32_t ResolveDestination(const StateMachineConstant& constant, const ValueArrayConstant* valueConstant,
                            const ValueArray* values, uint32_t destination, const StateMachineInput& input,
                            StateMachineMemory& memory, bool* consumption);

struct StateMachineStepContext;
// Tests the list and records the first transition that fires; owner -1 for
// the any-state list.
bool EvaluateTransitionList(const BlobList<TransitionConstant>& list, uint32_t count,
                            const TransitionTestInput& testInput, StateMachineStepContext& context,
                            int32_t ownerStateIndex);
bool SearchTransitions(StateMachineStepContext& context);

// The step.
void StepStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                      StateMachineMemory& memory, StateMachineWorkspace& workspace);
// The first evaluation of the current state once the playables exist.
void StartStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                       StateMachineMemory& memory, StateMachineWorkspace& workspace);

// What one step works on, and what it learns on the way.
struct StateMachineStepContext
{
    const StateMachineConstant& constant;
    const StateMachineInput& input;
    StateMachineOutput& output;
    StateMachineMemory& memory;
    StateMachineWorkspace& workspace;
    // Stands in for a missing jump-request record.
    GotoStateInfo localRequest;
    GotoStateInfo& request;

    // m_InTransition when the step began.
    bool wasInTransition = false;
    // m_CurrentStatePreviousTime when the step began.
    float startTime = 0.0f;
    bool jumpStarted = false;
    bool transitionFired = false;
    // Of the last transition tested.
    float overshoot = 0.0f;
    bool hostLost = false;

    StateMachineStepContext(const StateMachineConstant& inConstant, const StateMachineInput& inInput,
                            StateMachineOutput& inOutput, StateMachineMemory& inMemory,
                            StateMachineWorkspace& inWorkspace)
        : constant(inConstant), input(inInput), output(inOutput), memory(inMemory), workspace(inWorkspace),
          request(inInput.m_GotoStateInfo != nullptr ? *inInput.m_GotoStateInfo : localRequest)
    {
    }
    StateMachineStepContext(const StateMachineStepContext&) = delete;
    StateMachineStepContext& operator=(const StateMachineStepContext&) = delete;

    const ValueArrayConstant* ValueConstant() const { return workspace.m_ValueConstant; }
    bool* Consumption() const
    {
        return workspace.m_TriggerConsumption != nullptr ? *workspace.m_TriggerConsumption : nullptr;
    }
};

// The step's pieces, for the controller and the tests.
enum StateSlot : int32_t
{
    kNextState = 0,
    kCurrentState = 1,
};
uint32_t CountWeightedInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet,
                             StateSlot slot);
void SetStateClipPhase(uint32_t phase, const StateMachineMemory& memory, const StateMachineOutput& output,
                       StateSlot slot);
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input,
                    const StateMachineOutput& output, const StateMachineMemory& memory, StateSlot slot);
void ResetStateMixers(const StateMachineOutput& output, StateMachineMemory& memory);
} // namespace kinova
