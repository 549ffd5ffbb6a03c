#pragma once

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Player/DependentList.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

class AnimationClip;
class AnimatorControllerPlayable;
class Avatar;
class RuntimeAnimatorController;
class AnimationPlayableOutput;
class PlayableOutput;

// One animation output whose target is the animator.
struct AnimatorOutputRecord
{
    PlayableOutputHandle output;
    PlayableHandle source;
    int32_t sourcePort = -1;
};

// The world-space results of the frame's root-motion pass.
struct AnimatorRootMotion
{
    Vector3f deltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
};

// Animates its game object's transform hierarchy (and properties of its
// components) from the animation outputs that target it. It owns a private
// graph with one output, "AnimatorOuput", for its controller; other outputs
// that scripts point at it are evaluated with it. Binding records are built
// on the main thread and only read by the update pipeline's jobs.
class Animator : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(Animator, Behaviour)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    enum CullingMode : int32_t
    {
        kCullNever = 0,
        kCullTransformWrites = 1,
        kCullAll = 2,
    };
    enum UpdateMode : int32_t
    {
        kUpdateWithFrame = 0,
        kUpdateWithFixedStep = 1,
        kUpdateUnscaledTime = 2,
    };
    // m_StateFlags bits.
    static constexpr uint32_t kApplyingRootMotion = 1u << 1;
    static constexpr uint32_t kSendingIK = 1u << 2;
    static constexpr uint32_t kFiringEvents = 1u << 3;
    static constexpr uint32_t kWritingBack = 1u << 4;

    Animator(MemLabel label, ObjectCreationMode mode);
    ~Animator() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override {}
    void Reset() override;
    void Deactivate(int32_t operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Sets the graph's evaluation stage from the update mode.
    virtual void UpdateGraphStage();

    // Bindings and the graph.
    void ClearBindings();
    void ReleaseControllerPlayable();
    void Reinitialise();
    void Initialise();
    void CreateGraph();
    // Until the controller node exists no controller asset resolves, so no
    // node is made.
    void CreateControllerPlayable();
    // Both bindings exist (building them when missing).
    bool EnsureInitialised();
    // The bindings are built and the pipeline may evaluate the animator.
    bool IsUsable() const { return m_AvatarBinding.built && m_ControllerBinding.bindings != nullptr; }

    // The output list, kept by AnimationPlayableOutput.
    void AddOutput(PlayableOutput* output);
    void RemoveOutput(PlayableOutput* output);
    void OnOutputSourceChanged(Playable* source, int32_t port);
    void CollectControllerPlayables();
    void RebindOutputs();
    void UpdateOutputPlayState();

    // Visibility.
    void RegisterVisibility();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible != 0; }

    // Serialized fields.
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode);
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool blending) { m_LinearVelocityBlending = blending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }
    const PPtr<Avatar>& GetAvatarReference() const { return m_Avatar; }
    const PPtr<RuntimeAnimatorController>& GetControllerReference() const { return m_Controller; }
    void SetAvatarReference(int32_t instanceID) { m_Avatar.SetInstanceID(instanceID); }
    void SetControllerReference(int32_t instanceID) { m_Controller.SetInstanceID(instanceID); }

    // Per-instance state.
    const AnimationEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    AnimationEvaluationConstant& GetEvaluationConstant() { return m_EvaluationConstant; }
    const Animator* GetBoundSelf() const { return m_BoundSelf; }
    void SetBound(bool bound) { m_BoundSelf = bound ? this : nullptr; }
    const dynamic_array<AnimatorOutputRecord>& GetOutputs() const { return m_Outputs; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    void SetStateFlag(uint32_t flag, bool on) { m_StateFlags = on ? (m_StateFlags | flag) : (m_StateFlags & ~flag); }
    AnimatorAvatarBinding& GetAvatarBinding() { return m_AvatarBinding; }
    const AnimatorAvatarBinding& GetAvatarBinding() const { return m_AvatarBinding; }
    AnimatorControllerBinding& GetControllerBinding() { return m_ControllerBinding; }
    const AnimatorControllerBinding& GetControllerBinding() const { return m_ControllerBinding; }
    kinova::memory::KinovaAllocator& GetAvatarAllocator() { return m_AvatarAllocator; }
    AnimatorRootMotion& GetRootMotion() { return m_RootMotion; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    const dynamic_array<int32_t>& GetRenderers() const { return m_Renderers; }
    dynamic_array<AnimationClip*>& GetClips() { return m_Clips; }
    DependentList& GetClipLinks() { return m_ClipLinks; }
    Playable* GetControllerPlayable() const;
    const PlayableGraphHandle& GetGraph() const { return m_Graph; }
    const PlayableOutputHandle& GetGraphOutput() const { return m_GraphOutput; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours != 0; }

    // "OnDidDeleteMotion" to the objects that depend on the animator.
    void NotifyDependentsOfMotionDeleted();
    DependentList& GetDependents() { return m_Dependents; }

    // The renderer event callback.
    void OnRendererVisibility(Object* renderer, int32_t event);

private:
    void UnregisterVisibility();
    bool AnyTrackedRendererVisible() const;
    template <class TransferFunction> void ReadModes(TransferFunction& transfer);

    AnimationEvaluationConstant m_EvaluationConstant;
    Animator* m_BoundSelf = nullptr;
    dynamic_array<AnimatorOutputRecord> m_Outputs{kMemDynamicArray};
    uint8_t m_Visible = 1;
    int32_t m_CullingMode = kCullNever;
    int32_t m_UpdateMode = kUpdateWithFrame;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    kinova::memory::KinovaAllocator m_AvatarAllocator;
    AnimatorAvatarBinding m_AvatarBinding;
    AnimatorControllerBinding m_ControllerBinding;
    AnimatorRootMotion m_RootMotion;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    uint8_t m_HasStateMachineBehaviours = 0;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    int32_t m_MaxLayerCount = 0;
    dynamic_array<int32_t> m_Renderers = dynamic_array<int32_t>(kMemDynamicArray);
    dynamic_array<int32_t> m_AnimatedRenderers = dynamic_array<int32_t>(kMemDynamicArray);
    // Written by the main thread several times a frame: kept off the lines
    // the update jobs read (the bindings, modes and evaluation constant), so
    // that no write takes those lines from the workers' caches.
    uint32_t m_StateFlags = 0;
    DependentList m_AvatarLink;
    DependentList m_ClipLinks;
    DependentList m_ControllerLink;
    DependentList m_Dependents;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    dynamic_array<AnimationClip*> m_Clips{kMemDynamicArray};
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    PlayableGraphHandle m_Graph = kNullGraphHandle;
    PlayableOutputHandle m_GraphOutput;
};

// The name of the animator's own output, as stored hashes know it.
constexpr const char kAnimatorOutputName[] = "AnimatorOuput";
