/*
 * Gives animation nodes their default behaviour: the passes and collection walks hand each call on
 * to the animation node that ResolveInput finds behind each input port. Binding news travels
 * upwards instead. MarkNeedsRebind flags the stale node and the root above it, and
 * RebindAnimationSubgraph later reads the root's flags to decide whether to walk down at all.
 */
#include "Runtime/Animation/AnimationPlayable.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Director/PortStoragePool.h"

AnimationPlayable::AnimationPlayable() : Playable(kAnimationOutputKind), m_Allocator(kMemAnimation) {}

AnimationPlayable::~AnimationPlayable() = default;

bool AnimationPlayable::SetInputConnection(Playable* source, int32_t port)
{
    // The change is recorded whether or not the base accepts the connection, so HasGraphChanged
    // answers true after a refused one too.
    const bool connected = Playable::SetInputConnection(source, port);
    m_GraphChanged = true;
    return connected;
}

void AnimationPlayable::OnDestroy()
{
    // Virtual, so a kind's own release runs here while the object is still whole; from the base
    // destructor the call would not reach the override.
    DeallocateBindings();
    Playable::OnDestroy();
}

void AnimationPlayable::AllocateBindingsEntry(const AnimationEvaluationConstant& constant)
{
    AllocateBindings(constant);
}

void AnimationPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant,
                                          const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->ProcessRootMotion(constant, input, output);
}

void AnimationPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant,
                                         const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->ProcessAnimation(constant, input, output);
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->CollectAnimationClips(clips);
}

void AnimationPlayable::PrepareEvaluation(const AnimationEvaluationConstant& constant,
                                          const kinova::AnimationEvaluationOutput* output)
{
    // Cleared on the way down, so HasGraphChanged reports connection changes made since the last
    // prepare walk reached the node.
    m_GraphChanged = false;
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->PrepareEvaluation(constant, output);
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight)
{
    // Weights multiply along the path: starting from 1, a clip behind two ports of weight 0.5 is
    // handed 1 * 0.5 * 0.5 = 0.25.
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->CollectAnimationEvents(events, weight * GetInputWeight(port));
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->CollectControllerPlayables(playables);
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->CollectClipPlayables(playables);
}

void AnimationPlayable::CollectDependencies(dynamic_array<Object*>& dependents)
{
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->CollectDependencies(dependents);
}

void AnimationPlayable::AllocateBindings(const AnimationEvaluationConstant&)
{
    m_BindingsAllocated = true;
    m_NeedsRebind = false;
}

void AnimationPlayable::DeallocateBindings()
{
    m_BindingsAllocated = false;
}

bool AnimationPlayable::HasGraphChanged() const
{
    if (m_GraphChanged)
        return true;
    for (int32_t port = 0, count = GetInputCount(); port < count; ++port)
        if (const AnimationPlayable* node = ResolveInput(*this, port))
            if (node->HasGraphChanged())
                return true;
    return false;
}

bool AnimationPlayable::HasIKPassOnLayer(int32_t) const
{
    return false;
}

Object* AnimationPlayable::GetAsset() const
{
    return nullptr;
}

void AnimationPlayable::SetEventFlags(uint32_t) {}

AnimationPlayable* ResolveInput(const Playable& node, int32_t port)
{
    const Playable* current = &node;
    for (;;)
    {
        // The port number stays the same through foreign nodes: a script playable found on port 2
        // is asked for its own input 2, not its input 0.
        Playable* input = current->GetInputPlayable(port);
        if (input == nullptr)
            return nullptr;
        if (input->GetOutputKind() == kAnimationOutputKind)
            return static_cast<AnimationPlayable*>(input);
        current = input;
    }
}

Playable* FindAnimationSubgraphRoot(Playable& node, int32_t mode)
{
    Playable* current = &node;
    // A node with two or more outputs has no single parent, so the climb gives up there, even at
    // the start node.
    while (current->GetOutputCount() <= 1)
    {
        Playable* parent = current->GetOutputCount() == 1 ? current->GetOutput(0).playable : nullptr;
        if (parent == nullptr)
            return current->GetOutputKind() == mode ? current : nullptr;
        // The marker is matched by address before the parent's kind is read, because it stands for
        // the graph output.
        if (parent == GraphOutputMarker())
            return nullptr;
        if (parent->GetOutputKind() != mode)
            return current;
        current = parent;
    }
    return nullptr;
}

void MarkNeedsRebind(AnimationPlayable& node)
{
    node.m_NeedsRebind = true;
    Playable* root = FindAnimationSubgraphRoot(node, kAnimationOutputKind);
    // A node that is its own root needs no second mark, as RebindAnimationSubgraph tests both. The
    // cast holds because the climb starts at an animation node and moves only to parents of that
    // kind.
    if (root != nullptr && root != &node)
        static_cast<AnimationPlayable*>(root)->m_SubgraphNeedsRebind = true;
}

void SetAssetReference(AnimationPlayable& node, Object* asset)
{
    node.m_AssetReference = AssetReference(asset != nullptr ? asset->GetInstanceID() : 0);
}

static void RebindAnimationNode(AnimationPlayable& node, const AnimationEvaluationConstant& constant)
{
    if (node.GetNeedsRebind() || !node.GetBindingsAllocated())
    {
        // Release comes first: AnimationPosePlayable::AllocateBindings, for one, creates its
        // snapshot only while unbound and would otherwise keep the stale one.
        node.DeallocateBindings();
        node.AllocateBindingsEntry(constant);
    }
    // The walk continues below an up-to-date node, since the root's mark does not tell which node
    // is stale.
    for (int32_t port = 0, count = node.GetInputCount(); port < count; ++port)
        if (AnimationPlayable* input = ResolveInput(node, port))
            RebindAnimationNode(*input, constant);
    node.SetSubgraphNeedsRebind(false);
}

void RebindAnimationSubgraph(AnimationPlayable& root, const AnimationEvaluationConstant& constant)
{
    if (root.GetNeedsRebind() || root.GetSubgraphNeedsRebind() || !root.GetBindingsAllocated())
        RebindAnimationNode(root, constant);
}
