#pragma once

#include "Runtime/Animation/Kinova/ChainedAllocator.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/StateMachineBehaviourSender.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Player/DependentList.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>
#include <map>

class AnimationClip;
class AnimatorControllerPlayable;
class AvatarMask;
class MonoBehaviour;

namespace kinova
{
struct AnimationSetBindings;
}

// The stored description a controller's Kinova constant is built from.
// Names become identifiers by their CRC-32; states, clips and layers are
// referred to by index.
struct AnimatorConditionRecord
{
    // kinova::ConditionMode.
    uint32_t m_Mode = 0;
    core::string m_Parameter;
    float m_Threshold = 0.0f;

    static constexpr uint64_t kMinimumStreamSize = 12;
    static const char* GetTypeString() { return "AnimatorCondition"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AnimatorTransitionRecord
{
    // A state index of the state machine, or a selector's destination.
    uint32_t m_Destination = 0;
    dynamic_array<AnimatorConditionRecord> m_Conditions{kMemAnimation};
    float m_Duration = 0.0f;
    float m_Offset = 0.0f;
    float m_ExitTime = 0.0f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;

    static constexpr uint64_t kMinimumStreamSize = 24;
    static const char* GetTypeString() { return "AnimatorTransition"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A transition out of a nested state machine's entry or exit point.
struct AnimatorSelectorTransitionRecord
{
    // As a transition's destination.
    uint32_t m_Destination = 0;
    dynamic_array<AnimatorConditionRecord> m_Conditions{kMemAnimation};

    static constexpr uint64_t kMinimumStreamSize = 8;
    static const char* GetTypeString() { return "AnimatorSelectorTransition"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The entry or the exit point of a nested state machine, named by the
// nested machine's name. A transition reaches it by the destination
// kinova::kSelectorDestinationBase + its index in the state machine's list.
struct AnimatorSelectorRecord
{
    core::string m_StateMachine;
    bool m_IsEntry = true;
    dynamic_array<AnimatorSelectorTransitionRecord> m_Transitions{kMemAnimation};

    static constexpr uint64_t kMinimumStreamSize = 12;
    static const char* GetTypeString() { return "AnimatorSelector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AnimatorStateRecord
{
    core::string m_Name;
    // Index into the controller's clips; -1 for a state without motion.
    int32_t m_Motion = -1;
    float m_Speed = 1.0f;
    dynamic_array<AnimatorTransitionRecord> m_Transitions{kMemAnimation};
    // With clips here the state plays a 1-D blend tree instead of m_Motion:
    // the float parameter m_BlendParameter between the ascending
    // thresholds, one per clip index.
    core::string m_BlendParameter;
    dynamic_array<int32_t> m_BlendMotions = dynamic_array<int32_t>(kMemAnimation);
    dynamic_array<float> m_BlendThresholds = dynamic_array<float>(kMemAnimation);

    static constexpr uint64_t kMinimumStreamSize = 28;
    static const char* GetTypeString() { return "AnimatorState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AnimatorStateMachineRecord
{
    core::string m_Name;
    uint32_t m_DefaultState = 0;
    dynamic_array<AnimatorStateRecord> m_States{kMemAnimation};
    dynamic_array<AnimatorTransitionRecord> m_AnyStateTransitions{kMemAnimation};
    dynamic_array<AnimatorSelectorRecord> m_Selectors{kMemAnimation};

    static constexpr uint64_t kMinimumStreamSize = 20;
    static const char* GetTypeString() { return "AnimatorStateMachine"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AnimatorLayerRecord
{
    core::string m_Name;
    uint32_t m_StateMachineIndex = 0;
    float m_DefaultWeight = 1.0f;
    // 0 override, 1 additive.
    uint32_t m_BlendingMode = 0;
    // None: the layer changes the whole pose.
    PPtr<AvatarMask> m_Mask;
    // The animator's IK callback runs for this layer.
    bool m_IKPass = false;
    // A layer synchronized with an earlier one shares its state machine and
    // timing (its m_StateMachineIndex is ignored) and plays its own clip in
    // each state: m_SyncedMotions[state], -1 for none. -1: not synchronized.
    int32_t m_SyncedLayerIndex = -1;
    bool m_SyncedLayerAffectsTiming = false;
    dynamic_array<int32_t> m_SyncedMotions = dynamic_array<int32_t>(kMemAnimation);

    static constexpr uint64_t kMinimumStreamSize = 32;
    static const char* GetTypeString() { return "AnimatorLayer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AnimatorParameterRecord
{
    core::string m_Name;
    // 1 float, 3 integer, 4 bool, 9 trigger.
    uint32_t m_Type = 1;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;

    static constexpr uint64_t kMinimumStreamSize = 17;
    static const char* GetTypeString() { return "AnimatorParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Where one of the controller's state-machine behaviours sits: a state of a
// state machine (indices of the description), or with
// kinova::kSelectorDestinationBase + a selector's index the nested state
// machine of that selector; and the behaviour's index in the controller's
// behaviour list.
struct AnimatorBehaviourPlacement
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateIndex = 0;
    uint32_t m_BehaviourIndex = 0;

    static constexpr uint64_t kMinimumStreamSize = 12;
    static const char* GetTypeString() { return "AnimatorBehaviourPlacement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A state-machine controller asset: parameters, layers, state machines and
// the clips they play. Its Kinova constant is built from the description in
// the controller's own allocator whenever the description changes; one
// that fails validation is dropped with an error, and the controller then
// answers no constant.
class RuntimeAnimatorController : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    RuntimeAnimatorController(MemLabel label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    void AfterLoad(int32_t mode) override;

    // Null without layers or when the built constant is not valid.
    const kinova::ControllerConstant* GetAsset() const { return m_Constant; }
    bool IsValid() const { return m_Constant != nullptr; }

    // The clips by clip index.
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const { return m_AnimationClips; }
    AnimationClip* GetClip(uint32_t index) const;
    // The name behind an identifier of the constant (parameter, layer,
    // state, full path); "" for none.
    const core::string& StringFromID(uint32_t id) const;

    const dynamic_array<AnimatorParameterRecord>& GetParameters() const { return m_Parameters; }
    const dynamic_array<AnimatorLayerRecord>& GetLayers() const { return m_Layers; }
    const dynamic_array<AnimatorStateMachineRecord>& GetStateMachines() const { return m_StateMachines; }

    // The clips' merged bindings in clip-index order, built on the first
    // request (main thread) and dropped with the constant; null without a
    // constant or when the allocator refuses. Jobs only read it.
    const kinova::AnimationSetBindings* GetAnimationSet();
    // Its state-machine behaviours are scripts the step may call; without
    // any, its evaluation may run on job threads.
    bool IsThreadSafe() const { return m_Behaviours.empty(); }
    // The state-machine behaviour objects by instance ID, and which states
    // of which layers they belong to (rebuilt with the constant).
    const dynamic_array<int32_t>& GetBehaviours() const { return m_Behaviours; }
    StateMachineBehaviourLookup GetBehaviourLookup() const;
    // Replaces the behaviours; placements outside the description or the
    // list are dropped with an error.
    void SetBehaviours(const dynamic_array<int32_t>& behaviours,
                       const dynamic_array<AnimatorBehaviourPlacement>& placements);

    // The animators and playables that run this controller.
    DependentList& GetDependents() { return m_Dependents; }
    // The controller nodes running this controller (the node keeps this
    // list): they let go of the constant before it changes, take the new
    // one after, and let go of the controller when it is destroyed.
    void AttachNode(AnimatorControllerPlayable* node);
    void DetachNode(AnimatorControllerPlayable* node);

    // Replaces the description and rebuilds the constant.
    void SetDescription(const dynamic_array<AnimatorParameterRecord>& parameters,
                        const dynamic_array<AnimatorLayerRecord>& layers,
                        const dynamic_array<AnimatorStateMachineRecord>& stateMachines,
                        const dynamic_array<PPtr<AnimationClip>>& clips);

private:
    void BuildConstant();
    void ReleaseConstant();
    void BuildBehaviourLookup();
    // Keeps the placements inside the description and the list.
    void FilterPlacements();
    // BuildConstant with the nodes let go first and set up again after.
    void RebuildForNodes();

    dynamic_array<AnimatorParameterRecord> m_Parameters;
    dynamic_array<AnimatorLayerRecord> m_Layers;
    dynamic_array<AnimatorStateMachineRecord> m_StateMachines;
    dynamic_array<PPtr<AnimationClip>> m_AnimationClips;

    kinova::memory::ChainedAllocator m_Allocator;
    kinova::ControllerConstant* m_Constant = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    kinova::memory::KinovaAllocator m_SetAllocator{kMemAnimation};
    kinova::AnimationSetBindings* m_AnimationSet = nullptr;
    DependentList m_Dependents{this};
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours{kMemAnimation};
    // Their instance IDs, as the nodes copy them.
    dynamic_array<int32_t> m_Behaviours = dynamic_array<int32_t>(kMemAnimation);
    dynamic_array<AnimatorBehaviourPlacement> m_BehaviourPlacements{kMemAnimation};
    dynamic_array<StateMachineBehaviourRange> m_BehaviourRanges{kMemAnimation};
    dynamic_array<uint32_t> m_BehaviourIndices = dynamic_array<uint32_t>(kMemAnimation);
    dynamic_array<AnimatorControllerPlayable*> m_Nodes = dynamic_array<AnimatorControllerPlayable*>(kMemAnimation);
};
