#pragma once

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Kinova/StateMachinePlayables.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class AnimationLayerMixerPlayable;
class AnimationStateMachineMixerPlayable;
class RuntimeAnimatorController;

namespace kinova
{
struct ControllerConstant;
struct ControllerEvaluationInput;
struct ControllerMemory;
struct ControllerWorkspace;
struct StateMachineInput;
struct StateMachineMemory;
} // namespace kinova

// Runs a state-machine controller as one node of a playable graph. It owns
// the controller's per-instance records, builds beneath itself a private
// sub-graph mirroring the controller's layers (a layer mixer over one
// state-machine mixer per layer, each over the current and next state's
// mixers and a snapshot) and advances the state machines once per frame in
// PrepareFrame, which lets them drive that sub-graph. Graph changes and the
// build run on the main thread; PrepareFrame runs where the graph is
// evaluated.
class AnimatorControllerPlayable : public AnimationPlayable, public kinova::IStateMachineBehaviourHost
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
    Object* GetAsset() const override;

    // Does nothing for the current controller; otherwise creates the
    // controller's records and the sub-graph and runs each state machine's
    // first evaluation. A controller without a valid constant is reported
    // and leaves the node invalid.
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    // The controller's records exist.
    bool IsValid() const override { return m_ControllerMemory != nullptr; }
    // As the state machines' behaviour host: no state machine behaviours
    // are instantiated for the controller, so there is nothing to deliver.
    bool HasStateMachineBehaviours() const override { return false; }
    bool IsSuppressed() const override { return false; }
    void SendStateMachineMessage(uint32_t, bool, int32_t, uint32_t) override {}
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

private:
    // One state machine's mixers per motion set, and the record the step
    // reads them through.
    struct StateMachineMixers
    {
        dynamic_array<AnimationStateMachineMixerPlayable*> mixers{kMemAnimation};
        dynamic_array<kinova::IMotionSetMixer*> interfaces{kMemAnimation};
        kinova::StateMachinePlayables playables;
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
