#pragma once

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/AnimatorScriptingRecords.h"
#include "Runtime/Animation/Kinova/StateMachinePlayables.h"
#include "Runtime/Animation/StateMachineBehaviourSender.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class AnimationLayerMixerPlayable;
class AnimationMixerPlayable;
class AnimationStateMachineMixerPlayable;
class RuntimeAnimatorController;

namespace kinova
{
struct ControllerConstant;
struct ControllerEvaluationInput;
struct ControllerMemory;
struct ControllerWorkspace;
struct StateMachineConstant;
struct StateMachineInput;
struct ValueConstant;
struct StateMachineMemory;
struct ValueArray;
struct ValueArrayMask;
} // namespace kinova

// Runs a state-machine controller as one node of a playable graph. It owns
// the controller's per-instance records, builds beneath itself a private
// sub-graph mirroring the controller's layers (a layer mixer over one
// state-machine mixer per layer, each over the current and next state's
// mixers and a snapshot) and advances the state machines once per frame in
// PrepareFrame, which lets them drive that sub-graph. Graph changes and the
// build run on the main thread; PrepareFrame runs where the graph is
// evaluated.
class AnimatorControllerPlayable : public AnimationPlayable,
                                   public IStateMachineBehaviourSender,
                                   public kinova::IStateMachineBehaviourHost
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    bool IsThreadSafe() const override { return m_IsThreadSafe; }
    void PrepareFrame(const PlayableEvaluationContext& context) override;
    const Nakri::ClassInfo* GetScriptClass() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    void OnDestroy() override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void PrepareEvaluation(const AnimationEvaluationConstant& constant,
                           const kinova::AnimationEvaluationOutput* output) override;
    void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables) override;
    // The clips of each weighted layer's current and next state, weighed by
    // the layer, the state and the clip (the current state not while the
    // layer is interrupted).
    void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight) override;
    // Gives each layer of the sub-graph its layer's masks and marks the
    // parameters that clip curves on the Animator drive.
    void AllocateBindings(const AnimationEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    // Parameters that curves drive are evaluated in the root-motion pass and
    // follow their curves; both passes default to the parameters' values.
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationOutputRef& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationOutputRef& output) override;
    // The layer runs the IK pass.
    bool HasIKPassOnLayer(int32_t layer) const override;
    Object* GetAsset() const override;

    // Does nothing for the current controller; otherwise creates the
    // controller's records and the sub-graph and runs each state machine's
    // first evaluation. A controller without a valid constant is reported
    // and leaves the node invalid.
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    // The controller's records exist.
    bool IsValid() const override { return m_ControllerMemory != nullptr; }

    // The controller's state-machine behaviours: a copy of each for this
    // node, hide flags 61, except those of classes shared between animators,
    // which are used as they are. Main thread.
    bool CreateBehaviours();
    // Destroys the copies (not the shared ones, nor copies scripts already
    // destroyed) and empties the list.
    void DestroyBehaviours();
    bool HasBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>& GetBehaviours() const override { return m_Behaviours; }
    StateMachineBehaviourLookup GetBehaviourLookup() const override;
    const StateMachineBehaviourContext& GetBehaviourContext() const { return m_BehaviourContext; }

    // As the state machines' behaviour host: delivery waits for the animator
    // that binds the node.
    bool HasStateMachineBehaviours() const override { return HasBehaviours(); }
    bool IsSuppressed() const override { return m_BehaviourContext.animator == nullptr; }
    void SendStateMachineMessage(uint32_t stateMachineId, bool entry, int32_t layerIndex,
                                 uint32_t messageMask) override;
    // The controller's layer count; 0 while invalid.
    int32_t GetLayerCount() const;
    // After the animator's prepare: the first evaluation (1) becomes 2.
    void AdvanceFirstEval();
    // One frame of every state machine: the sub-graph's arrangement and
    // weights follow the controller, consumed triggers are reset.
    void UpdateStateMachines(float deltaTime);
    // Layer weights and blending onto the layer mixer.
    void ApplyLayerSettings();

    // The records, for the animator and the script operations.
    const kinova::ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }
    kinova::ControllerMemory* GetControllerMemory() const { return m_ControllerMemory; }
    kinova::ControllerEvaluationInput* GetEvaluationInput() const { return m_EvaluationInput; }
    kinova::ControllerWorkspace* GetControllerWorkspace() const { return m_ControllerWorkspace; }
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    // Null outside the state machines or their motion sets.
    AnimationStateMachineMixerPlayable* GetStateMachineMixer(uint32_t stateMachine, uint32_t motionSet) const;
    // Null outside the state machines.
    kinova::StateMachineMemory* GetStateMachineMemory(uint32_t stateMachine) const;

    // Script operations. Parameter results are bit sets of these codes.
    enum ParameterResult : int32_t
    {
        kParameterSuccess = 1,
        kParameterTypeMismatch = 2,
        kParameterNotFound = 4,
        kParameterNotInitialised = 8,
        kParameterControlledByCurve = 16,
    };
    enum StateSlot : int32_t
    {
        kCurrentStateSlot = 0,
        kNextStateSlot = 1,
        kExitStateSlot = 2,
        kInterruptedStateSlot = 3,
    };
    int32_t GetFloat(uint32_t hash, float& value) const;
    int32_t SetFloat(uint32_t hash, float value);
    int32_t GetInteger(uint32_t hash, int32_t& value) const;
    int32_t SetInteger(uint32_t hash, int32_t value);
    // Bools and triggers share the path.
    int32_t GetBool(uint32_t hash, bool& value) const;
    int32_t SetBool(uint32_t hash, bool value);
    int32_t SetTrigger(uint32_t hash) { return SetBool(hash, true); }
    int32_t ResetTrigger(uint32_t hash) { return SetBool(hash, false); }
    // 16 when a curve drives it, 1 when not; 4 and 8 as above.
    int32_t IsParameterControlledByCurve(uint32_t hash) const;
    // One warning per failing bit in code order, "%s" the name given.
    void ReportParameterResult(int32_t code, const char* name) const;

    // One record per controller value, in layout order; empty while invalid.
    void GetParameterRecords(dynamic_array<AnimatorControllerParameterRecord>& records) const;
    // The controller's name for the hash; "" without a controller.
    core::string ResolveHash(uint32_t hash) const;
    // "" for a rejected layer.
    core::string GetLayerName(int32_t layer) const;
    // The first layer whose name hashes to hash; -1 for none or while
    // invalid, without a message.
    int32_t GetLayerIndex(uint32_t hash) const;

    // Warns "Invalid Layer Index" for a layer outside a valid controller.
    bool CheckLayerIndex(int32_t layer) const;
    // The stored weight; rejected: 1 for layer 0, else 0.
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    bool GetStateInfo(int32_t layer, StateSlot slot, AnimatorStateInfo& info) const;
    bool GetTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    int32_t GetClipInfoCount(int32_t layer, bool current) const;
    void GetClipInfos(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& infos) const;
    bool HasState(int32_t layer, uint32_t hash) const;
    // Layer -1 is resolved from the hash. False, with the warnings, when
    // the layer cannot take a jump.
    bool ResolveGotoLayer(int32_t& layer, uint32_t hash) const;
    // A time of negative infinity keeps the current state when the layer is
    // not in transition; the next step performs the jump or cross-fade.
    void GotoState(int32_t layer, uint32_t hash, bool fixedTime, float time, float duration, float offset);

private:
    // The parameter's value entry; null when none has the hash.
    const kinova::ValueConstant* FindParameter(uint32_t hash) const;
    // Sets also refuse curve-driven parameters (16).
    int32_t ParameterAccess(uint32_t hash, bool (*typeMatches)(uint32_t), bool set,
                            const kinova::ValueConstant*& value) const;
    bool IsCurveDriven(const kinova::ValueConstant& value) const;
    // The driven parameter's value as a float, and back.
    float GetDrivenValue(const kinova::ValueConstant& value) const;
    void SetDrivenValue(const kinova::ValueConstant& value, float number);
    // The pass's request with the driven entries set (root motion) or
    // cleared (animation), and the defaults holding the current values.
    AnimationEvaluationInput PrepareCurvePass(const AnimationEvaluationInput& input, bool request);
    // The layer's state machine constant and memory; false for a layer or
    // state machine outside the records.
    bool GetLayerStateMachine(int32_t layer, const kinova::StateMachineConstant*& constant,
                              kinova::StateMachineMemory*& memory) const;
    AnimationStateMachineMixerPlayable* GetLayerMixerOf(int32_t layer) const;

    // One state machine's mixers per motion set, and the record the step
    // reads them through.
    struct StateMachineMixers
    {
        dynamic_array<AnimationStateMachineMixerPlayable*> mixers{kMemAnimation};
        dynamic_array<kinova::IMotionSetMixer*> interfaces{kMemAnimation};
        kinova::StateMachinePlayables playables;
        // The first layer on motion set 0: the step's layer index and jump
        // request; -1 for none.
        int32_t baseLayer = -1;
    };

    void CreateControllerState();
    void DestroyControllerState();
    void BuildControllerSubgraph();
    void DestroyControllerSubgraph();
    // Fills the step's input for state machine index and hands its output
    // and workspace the playables and value records.
    void PrepareStateMachineStep(uint32_t index, float deltaTime, kinova::StateMachineInput& input);
    void FillMotionSetWeights(uint32_t stateMachine);

    RuntimeAnimatorController* m_Controller = nullptr;
    // Per controller value, the index of the animator's float curve that
    // drives it, or -1; empty until the node is bound.
    dynamic_array<int32_t> m_ParameterCurveBindings = dynamic_array<int32_t>(kMemAnimation);
    // The animator's defaults with the driven parameters' values written in,
    // and the request of the pass with their entries changed.
    kinova::ValueArray* m_PassDefaults = nullptr;
    kinova::ValueArrayMask* m_PassMask = nullptr;
    dynamic_array<int32_t> m_Behaviours = dynamic_array<int32_t>(kMemDynamicArray);
    StateMachineBehaviourContext m_BehaviourContext{this};
    const kinova::ControllerConstant* m_ControllerConstant = nullptr;
    kinova::ControllerEvaluationInput* m_EvaluationInput = nullptr;
    kinova::ControllerMemory* m_ControllerMemory = nullptr;
    kinova::ControllerWorkspace* m_ControllerWorkspace = nullptr;
    const kinova::ClipCurveMapSet* m_Clips = nullptr;
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    // Built once per sub-graph and never resized: the step holds pointers
    // into it.
    dynamic_array<StateMachineMixers> m_StateMixers{kMemAnimation};
    uint32_t m_StateMachineCount = 0;
    bool m_IsThreadSafe = true;
};

// A node in the graph (label "Director"), null when it cannot be made.
AnimatorControllerPlayable* CreateAnimatorControllerPlayable(PlayableGraph& graph);
