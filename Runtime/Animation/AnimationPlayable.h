#pragma once

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/MotionOutput.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/GameObjects/AssetReferenceStorage.h"

#include <cstdint>
#include <typeinfo>

class Animator;
class AnimationClip;
class AnimationClipPlayable;
class Object;

namespace kinova
{
struct AnimationSetBindings;
struct AvatarConstant;
struct AvatarInput;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;
struct ValueBindingTriple;
} // namespace kinova

// What every animation pass reads of the animator that runs it; built by the
// animator whenever its bindings change and only read by the nodes.
struct AnimationEvaluationConstant
{
    // The animator the constant belongs to.
    Animator* boundSelf = nullptr;
    // Sizes every value array, mask and weight array of an evaluation.
    const kinova::ValueArrayConstant* valueConstant = nullptr;
    const kinova::ValueArray* defaultValues = nullptr;
    const kinova::AnimationSetBindings* bindings = nullptr;
    const kinova::AvatarConstant* avatar = nullptr;
    // Per avatar skeleton node the index of its value triple (-1 for none),
    // and the triples: where the root-motion node's chain reads and writes
    // the values.
    const int32_t* avatarNodeToBinding = nullptr;
    const kinova::ValueBindingTriple* avatarBindings = nullptr;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    bool hasRootValues = false;
    int32_t gravityWeightIndex = -1;
    // A clip then samples only the leading curves its set entry counts.
    bool allConstantsDropped = false;
    bool hasRootMotion = false;
    bool isHuman = false;
    bool singleHumanPose = false;
    bool inputsFlagged = false;
};

// One pass's request, copied and altered on the way down.
struct AnimationEvaluationInput
{
    // The root-motion pass evaluates the floats only when asked.
    bool evaluateValues = false;
    const kinova::ValueArrayMask* requestedMask = nullptr;
    const kinova::AvatarInput* motionParameters = nullptr;
    // The current layer is additive: no defaults are blended in.
    bool additive = false;
    kinova::HumanPoseMask humanPoseMask = kinova::FullHumanPoseMask();
    // Null: the constant's defaults.
    const kinova::ValueArray* defaultValues = nullptr;
    // What the layers below produced, for clips that keep it.
    const kinova::ValueArray* valuesBelow = nullptr;
};

// The output a node writes, and the foot IK request clips raise.
struct AnimationOutputRef
{
    kinova::AnimationEvaluationOutput* output = nullptr;
    bool applyFootIK = false;
};

// The base of every node of a playable graph that produces animation: the
// binding phase, the two passes and the collection walks, each a plain walk
// over the inputs in port order, so that a kind overrides only what it does
// itself. Evaluated inside the animator's jobs; graph changes on the main
// thread.
class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;

    bool SetInputConnection(Playable* source, int32_t port) override;
    void OnDestroy() override;

    virtual void AllocateBindingsEntry(const AnimationEvaluationConstant& constant);
    virtual void ProcessRootMotion(const AnimationEvaluationConstant& constant,
                                   const AnimationEvaluationInput& input, AnimationOutputRef& output);
    virtual void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                  AnimationOutputRef& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    // Output may be null.
    virtual void PrepareEvaluation(const AnimationEvaluationConstant& constant,
                                   const kinova::AnimationEvaluationOutput* output);
    virtual void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    virtual void CollectDependencies(dynamic_array<Object*>& dependents);
    virtual void AllocateBindings(const AnimationEvaluationConstant& constant);
    virtual void DeallocateBindings();
    virtual bool HasGraphChanged() const;
    // No kind of node flags its inputs, so the OR over any graph is false;
    // answered without walking it.
    bool HasFlaggedInput() const { return false; }
    // A controller node answers from its layers; other nodes have no IK pass.
    virtual bool HasIKPassOnLayer(int32_t layer) const;
    virtual Object* GetAsset() const;
    virtual void SetEventFlags(uint32_t flags);

    kinova::memory::KinovaAllocator& GetAllocator() { return m_Allocator; }
    bool GetGraphChanged() const { return m_GraphChanged; }
    void SetGraphChanged(bool changed) { m_GraphChanged = changed; }
    bool GetStateMachineDirty() const { return m_StateMachineDirty; }
    void SetStateMachineDirty(bool dirty) { m_StateMachineDirty = dirty; }
    bool GetNeedsRebind() const { return m_NeedsRebind; }
    bool GetSubgraphNeedsRebind() const { return m_SubgraphNeedsRebind; }
    void SetSubgraphNeedsRebind(bool needed) { m_SubgraphNeedsRebind = needed; }
    bool GetBindingsAllocated() const { return m_BindingsAllocated; }
    int32_t GetAssetReference() const { return m_AssetReference.GetInstanceID(); }

protected:
    friend void MarkNeedsRebind(AnimationPlayable& node);
    friend void SetAssetReference(AnimationPlayable& node, Object* asset);

    // For the kinds' binding overrides.
    void SetBindingsAllocated(bool allocated) { m_BindingsAllocated = allocated; }
    void ClearNeedsRebind() { m_NeedsRebind = false; }

    kinova::memory::KinovaAllocator m_Allocator;
    bool m_GraphChanged = false;
    bool m_StateMachineDirty = false;
    bool m_NeedsRebind = false;
    bool m_SubgraphNeedsRebind = false;
    bool m_BindingsAllocated = false;
    AssetReference m_AssetReference;
};

// The animation node feeding the port: playables of other kinds (script and
// audio playables) are passed through on the same port number. Null for an
// empty connection or a port outside a node's inputs.
AnimationPlayable* ResolveInput(const Playable& node, int32_t port);
// The highest node of the sub-graph above node whose output kind is mode;
// null when a node on the way has several output connections or feeds the
// graph output directly.
Playable* FindAnimationSubgraphRoot(Playable& node, int32_t mode);
// The node's bindings are stale; the root above it hears that its sub-graph
// needs rebinding.
void MarkNeedsRebind(AnimationPlayable& node);
// Counts the asset (null for none) and releases the previous one.
void SetAssetReference(AnimationPlayable& node, Object* asset);

// The animator's rebinding step for one output's root: when the root or
// something beneath it is stale or unbound, every stale or unbound node is
// rebound, parents before their inputs, and the sub-graph marks cleared.
void RebindAnimationSubgraph(AnimationPlayable& root, const AnimationEvaluationConstant& constant);

// A node of kind T in the graph (label "Director"), null when it cannot be
// made.
template <class T, class... Args> T* CreateAnimationPlayableInGraph(PlayableGraph& graph, Args&&... args)
{
    T* node = CORVA_NEW(T, kMemDirector)(static_cast<Args&&>(args)...);
    if (node == nullptr)
        return nullptr;
    AddPlayable(graph, *node);
    return node;
}

// dynamic_cast with a fast path for a node of exactly that class, which is
// what the controller's sub-graph holds; subclasses still answer.
template <class T> T* CastAnimationNode(Playable* playable)
{
    if (playable == nullptr)
        return nullptr;
    if (typeid(*playable) == typeid(T))
        return static_cast<T*>(playable);
    return dynamic_cast<T*>(playable);
}
