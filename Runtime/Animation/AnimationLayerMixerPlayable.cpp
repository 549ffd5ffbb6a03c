/*
 * Evaluates a stack of animation inputs from port 0 upward and blends each weighted one over the
 * result so far. Per-port settings sit in m_Layers, which SyncLayerCount keeps as long as the
 * input list; a changed count or mask marks the node for rebinding. AllocateBindings turns the
 * settings into an output record, a value mask and a root-motion flag per layer, and
 * DeallocateBindings releases them. Both evaluation passes run through BlendLayers, which shows
 * each input the values below it, restricts what it wrote by the layer's mask and merges that into
 * the caller's record.
 */
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"

#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/AvatarConstant.h"
#include "Runtime/Animation/Kinova/AvatarMaskConversion.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"

namespace
{
struct LayerMixerTempValues
{
    kinova::memory::Allocator& allocator;
    kinova::ValueArray* values = nullptr;

    ~LayerMixerTempValues() { kinova::DestroyValueArray(values, allocator); }
};

// Matches a value's ID against the path hashes of the elements weighted above 0; a weight of 0 or
// NaN counts as absent. With hash 7 at weight 1 and hash 9 at weight 0, IDs 7 and 0 pass and ID 9
// fails.
bool SkeletonMaskAllows(const kinova::SkeletonMask& mask, uint32_t id)
{
    const kinova::SkeletonMaskElement* elements = mask.m_Data.Get();
    bool anyWeighted = false;
    for (uint32_t i = 0; i < mask.m_Count; ++i)
    {
        if (!(elements[i].m_Weight > 0.0f))
            continue;
        // The avatar root (ID 0) follows any weighted element.
        if (elements[i].m_PathHash == id || id == 0)
            return true;
        anyWeighted = true;
    }
    return anyWeighted && id == 0;
}

// The flag array of the mask for a value type; null for types without one.
bool* LayerMaskFlags(kinova::ValueArrayMask& mask, uint32_t type, uint32_t& count)
{
    // Count and array are picked together so the caller can check an index before writing. Types
    // that reach the default case have no flags here and keep what the mask was filled with.
    switch (type)
    {
    case kinova::kValuePosition:
        count = mask.m_PositionCount;
        return mask.m_PositionValues.Get();
    case kinova::kValueQuaternion:
        count = mask.m_QuaternionCount;
        return mask.m_QuaternionValues.Get();
    case kinova::kValueScale:
        count = mask.m_ScaleCount;
        return mask.m_ScaleValues.Get();
    case kinova::kValueInt:
        count = mask.m_IntCount;
        return mask.m_IntValues.Get();
    default:
        count = 0;
        return nullptr;
    }
}
} // namespace

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable()
    : m_LayerOutputs(kMemDynamicArray), m_Layers(kMemDynamicArray)
{
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable() = default;

// Existing entries keep their settings and new ones start with weight 0 and no skeleton mask.
// Equal counts return at once, so calling this before an access costs little and forces no rebind.
void AnimationLayerMixerPlayable::SyncLayerCount()
{
    const size_t ports = size_t(Playable::GetInputCount());
    if (m_Layers.size() == ports)
        return;
    kinova::memory::KinovaAllocator animation(kMemAnimation);
    // Runs when the count shrinks: layers own their masks by raw pointer, and resize would drop
    // those pointers without freeing them. Going from 4 ports to 2 frees the masks of layers 2 and
    // 3.
    for (size_t i = ports; i < m_Layers.size(); ++i)
        kinova::DestroySkeletonMask(m_Layers[i].skeletonMask, animation);
    m_Layers.resize(ports, LayerInfo());
    MarkNeedsRebind(*this);
}

void AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    Playable::SetInputCount(count);
    SyncLayerCount();
}

// The weight is kept twice: BlendLayers reads the port's, while the layer's copy decides whether
// CollectAnimationEvents visits the port. A weight set on the port alone would leave the layer's
// copy stale.
void AnimationLayerMixerPlayable::SetInputWeight(int32_t port, float weight)
{
    SyncLayerCount();
    Playable::SetInputWeight(port, weight);
    SyncLayerCount();
    if (port >= 0 && size_t(port) < m_Layers.size())
        m_Layers[size_t(port)].weight = weight;
}

const Nakri::ClassInfo* AnimationLayerMixerPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationLayerMixerPlayable;
}

bool AnimationLayerMixerPlayable::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    const Nakri::ClassInfo* own = GetScriptClass();
    // The null test keeps a null query from matching while the script class itself is not set.
    return (own != nullptr && scriptClass == own) || Playable::IsOfClass(scriptClass);
}

// Clears each pointer after freeing it, and DeallocateBindings checks its own flag, so a second
// call, through Cleanup for instance, does not free the masks or bindings again.
void AnimationLayerMixerPlayable::OnDestroy()
{
    kinova::memory::KinovaAllocator animation(kMemAnimation);
    for (LayerInfo& layer : m_Layers)
    {
        kinova::DestroySkeletonMask(layer.skeletonMask, animation);
        layer.skeletonMask = nullptr;
    }
    DeallocateBindings();
    Playable::OnDestroy();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int32_t port)
{
    if (!AnimationPlayable::SetInputConnection(source, port))
        return false;
    SyncLayerCount();
    return true;
}

void AnimationLayerMixerPlayable::Cleanup()
{
    OnDestroy();
}

AnimationLayerMixerPlayable::LayerInfo* AnimationLayerMixerPlayable::GetLayer(uint32_t index)
{
    return index < m_Layers.size() ? &m_Layers[index] : nullptr;
}

const AnimationLayerMixerPlayable::LayerInfo* AnimationLayerMixerPlayable::GetLayerConst(uint32_t index) const
{
    return index < m_Layers.size() ? &m_Layers[index] : nullptr;
}

bool AnimationLayerMixerPlayable::IsLayerAdditive(uint32_t index) const
{
    const LayerInfo* layer = GetLayerConst(index);
    return layer != nullptr && layer->additive;
}

// No rebind is needed, because BlendLayers reads the flag on each evaluation and the bindings do
// not depend on it.
void AnimationLayerMixerPlayable::SetLayerAdditive(uint32_t index, bool additive)
{
    SyncLayerCount();
    if (LayerInfo* layer = GetLayer(index))
        layer->additive = additive;
}

// Replaces both masks of a layer. The human-pose mask is read at evaluation, but AllocateBindings
// bakes the skeleton mask into the value mask and the root-motion flag, hence the rebind.
void AnimationLayerMixerPlayable::SetLayerMask(uint32_t index, const kinova::HumanPoseMask& humanPoseMask,
                                               const kinova::SkeletonMask* skeletonMask)
{
    SyncLayerCount();
    LayerInfo* layer = GetLayer(index);
    if (layer == nullptr)
        return;
    layer->humanPoseMask = humanPoseMask;
    kinova::memory::KinovaAllocator animation(kMemAnimation);
    kinova::DestroySkeletonMask(layer->skeletonMask, animation);
    // The layer keeps its own clone, so the caller still owns what it passed in;
    // SetLayerMaskFromAvatarMask relies on this when it destroys its temporary mask.
    layer->skeletonMask = skeletonMask != nullptr ? kinova::CloneSkeletonMask(skeletonMask, animation) : nullptr;
    MarkNeedsRebind(*this);
}

void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(uint32_t index, const kinova::AvatarMaskData& mask)
{
    kinova::memory::KinovaAllocator temp(kMemTempAlloc);
    kinova::SkeletonMask* skeletonMask = kinova::ToSkeletonMask(mask, temp);
    SetLayerMask(index, kinova::ToHumanPoseMask(mask), skeletonMask);
    kinova::DestroySkeletonMask(skeletonMask, temp);
}

const kinova::AnimationEvaluationOutput* AnimationLayerMixerPlayable::GetLayerOutput(uint32_t index) const
{
    return index < m_LayerOutputs.size() ? m_LayerOutputs[index] : nullptr;
}

// The limit is m_LayerCount, the number of layers bound, and not the size of m_Layers, which can
// have changed since the last binding. The entry is also null where the mask could not be created.
const kinova::ValueArrayMask* AnimationLayerMixerPlayable::GetLayerValueMask(uint32_t index) const
{
    return index < m_LayerCount && m_LayerValueMasks != nullptr ? m_LayerValueMasks[index] : nullptr;
}

bool AnimationLayerMixerPlayable::GetLayerRootMotion(uint32_t index) const
{
    return index < m_LayerCount && m_LayerRootMotion != nullptr && m_LayerRootMotion[index] != 0;
}

void AnimationLayerMixerPlayable::DestroyLayerOutputs()
{
    for (kinova::AnimationEvaluationOutput* output : m_LayerOutputs)
        kinova::DestroyAnimationEvaluationOutput(output, m_Allocator);
    m_LayerOutputs.clear_dealloc();
}

// Does nothing while the bindings are marked as allocated, so changed layer settings take effect
// only once DeallocateBindings has run and this is called again.
void AnimationLayerMixerPlayable::AllocateBindings(const AnimationEvaluationConstant& constant)
{
    if (GetBindingsAllocated())
        return;
    SyncLayerCount();
    const uint32_t n = uint32_t(Playable::GetInputCount());
    if (m_LayerOutputs.size() != n)
    {
        DestroyLayerOutputs();
        for (uint32_t i = 0; i < n; ++i)
            m_LayerOutputs.push_back(kinova::CreateAnimationEvaluationOutput(
                constant.valueConstant, constant.hasRootMotion, constant.isHuman, constant.singleHumanPose,
                m_Allocator));
    }
    if (n != 0)
    {
        // Maps each value's type and index to a flag in the layer masks: the animation set's
        // layout when one is bound, else the constant's own.
        const kinova::ValueArrayConstant* layout =
            constant.bindings != nullptr && constant.bindings->animationSet != nullptr
                ? constant.bindings->animationSet->valueArrayConstant
                : constant.valueConstant;
        m_LayerValueMasks = kinova::memory::NewZeroedArray<kinova::ValueArrayMask*>(n, m_Allocator);
        m_LayerRootMotion = kinova::memory::NewZeroedArray<uint8_t>(n, m_Allocator);
        // Stays 0 when either array could not be allocated, which makes BlendLayers treat the
        // layers as unbound instead of reading a null array.
        m_LayerCount = m_LayerValueMasks != nullptr && m_LayerRootMotion != nullptr ? n : 0;
        for (uint32_t i = 0; i < m_LayerCount; ++i)
        {
            m_LayerRootMotion[i] = 1;
            if (m_LayerOutputs[i] != nullptr && constant.defaultValues != nullptr)
                kinova::ValueArrayCopy(constant.defaultValues, m_LayerOutputs[i]->m_Values);
            kinova::ValueArrayMask* mask = kinova::CreateValueArrayMask(layout, m_Allocator);
            m_LayerValueMasks[i] = mask;
            if (mask == nullptr)
                continue;
            // Starts fully open, so a missing or empty skeleton mask restricts nothing and value
            // types without flags in LayerMaskFlags stay open.
            kinova::ValueArrayMaskFill(mask, true);
            const LayerInfo* info = GetLayerConst(i);
            const kinova::SkeletonMask* skeletonMask = info != nullptr ? info->skeletonMask : nullptr;
            if (skeletonMask == nullptr || skeletonMask->m_Count == 0)
                continue;
            for (uint32_t v = 0; layout != nullptr && v < layout->m_ValueArray.size(); ++v)
            {
                const kinova::ValueConstant& value = layout->m_ValueArray.begin()[v];
                uint32_t count = 0;
                bool* flags = LayerMaskFlags(*mask, value.m_Type, count);
                // A position value with m_Index 3 sets position flag 3: true if the skeleton mask
                // weights its ID, false otherwise. The index test skips a layout entry that lies
                // beyond the mask's array.
                if (flags != nullptr && value.m_Index < count)
                    flags[value.m_Index] = SkeletonMaskAllows(*skeletonMask, value.m_ID);
            }
            // An upper layer with a skeleton mask moves the root only if the mask weights the
            // avatar's root-motion node itself. Two layers, the second masked to just an arm, get
            // the flags 1 and 0.
            bool rootMotion = false;
            if (i != 0 && constant.avatar != nullptr && constant.avatar->m_RootMotionNodeIndex != -1)
            {
                const kinova::Skeleton* skeleton = constant.avatar->m_AvatarSkeleton.Get();
                const int32_t node = constant.avatar->m_RootMotionNodeIndex;
                // As unsigned, a negative index other than -1 becomes huge and fails this range
                // test too.
                if (skeleton != nullptr && uint32_t(node) < skeleton->m_Count)
                {
                    const uint32_t hash = skeleton->m_ID.Get()[node];
                    const kinova::SkeletonMaskElement* elements = skeletonMask->m_Data.Get();
                    for (uint32_t e = 0; e < skeletonMask->m_Count && !rootMotion; ++e)
                        rootMotion = elements[e].m_PathHash == hash && elements[e].m_Weight > 0.0f;
                }
            }
            m_LayerRootMotion[i] = i == 0 || rootMotion ? 1 : 0;
        }
    }
    // Set even after a failed allocation, so that DeallocateBindings still frees the part that was
    // created.
    SetBindingsAllocated(true);
    ClearNeedsRebind();
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    if (GetBindingsAllocated())
    {
        // The masks go first, while m_LayerCount still tells how many there are. Pointers and
        // count are then reset because the getters and BlendLayers test them.
        for (uint32_t i = 0; i < m_LayerCount; ++i)
            kinova::DestroyValueArrayMask(m_LayerValueMasks[i], m_Allocator);
        kinova::memory::Free(m_LayerValueMasks, m_Allocator);
        kinova::memory::Free(m_LayerRootMotion, m_Allocator);
        m_LayerValueMasks = nullptr;
        m_LayerRootMotion = nullptr;
        m_LayerCount = 0;
        DestroyLayerOutputs();
    }
    SetBindingsAllocated(false);
}

// Weights multiply on the way down: an incoming 0.5 and a port weight of 0.4 hand the input 0.2.
// Layers weighted 0 or NaN contribute no events.
void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight)
{
    for (int32_t port = 0, count = Playable::GetInputCount(); port < count; ++port)
    {
        const LayerInfo* layer = GetLayerConst(uint32_t(port));
        if (GetInput(port).playable == nullptr || layer == nullptr || !(layer->weight > 0.0f))
            continue;
        if (AnimationPlayable* node = ResolveInput(*this, port))
            node->CollectAnimationEvents(events, GetInputWeight(port) * weight);
    }
}

// Shared body of both passes. The root-motion pass handles motion, the root elements and, on
// request, floats; the other pass handles the full set of values and the human poses.
template <bool kRootMotionPass>
void AnimationLayerMixerPlayable::BlendLayers(const AnimationEvaluationConstant& constant,
                                              const AnimationEvaluationInput& input, AnimationOutputRef& ref)
{
    kinova::AnimationEvaluationOutput& out = *ref.output;
    const int32_t ports = Playable::GetInputCount();
    const bool rootValues = constant.hasRootValues;
    const int32_t p = constant.rootPositionIndex, q = constant.rootRotationIndex, s = constant.rootScaleIndex;

    const LayerInfo* bottom = GetLayerConst(0);
    // A lone override layer has nothing to blend with, so its input writes straight into the
    // caller's record and the layer's record receives a copy afterwards. The port's weight is not
    // read on this path.
    if (ports == 1 && bottom != nullptr && !bottom->additive)
    {
        AnimationPlayable* node = ResolveInput(*this, 0);
        if (node == nullptr)
            return;
        kinova::AnimationEvaluationOutput* layer = m_LayerCount != 0 ? m_LayerOutputs[0] : nullptr;
        AnimationEvaluationInput layerInput = input;
        layerInput.additive = false;
        layerInput.humanPoseMask = bottom->humanPoseMask;
        // The layer's own record stands in for the values below: the defaults from binding, then
        // what earlier evaluations copied back into it.
        layerInput.valuesBelow = layer != nullptr ? layer->m_Values : nullptr;
        if (kRootMotionPass)
            node->ProcessRootMotion(constant, layerInput, ref);
        else
            node->ProcessAnimation(constant, layerInput, ref);
        // Unbound: the input's output stands as it is.
        if (layer == nullptr || m_LayerValueMasks[0] == nullptr)
            return;
        const kinova::ValueArrayMask* allowed = m_LayerValueMasks[0];
        if (kRootMotionPass)
        {
            kinova::CopyNodeMotion(out, *layer, constant.hasRootMotion, constant.isHuman, layerInput.humanPoseMask);
            if (!rootValues && !input.evaluateValues)
                return;
            kinova::ValueArrayMaskAnd(allowed, out.m_ValueMask);
            if (rootValues)
            {
                kinova::ValueArrayCopyElements(p, q, s, out.m_Values, layer->m_Values);
                kinova::ValueArrayMaskCopyElements(p, q, s, out.m_ValueMask, layer->m_ValueMask);
            }
            if (input.evaluateValues)
            {
                kinova::ValueArrayCopyFloats(out.m_Values, layer->m_Values);
                kinova::ValueArrayMaskCopyFloats(out.m_ValueMask, layer->m_ValueMask);
            }
        }
        else
        {
            // The layer's mask has to be applied first, because the caller's mask then selects the
            // values copied into the layer's record. Values masked out keep their earlier contents
            // there.
            kinova::ValueArrayMaskAnd(allowed, out.m_ValueMask);
            kinova::ValueArrayMaskedCopy(out.m_Values, layer->m_Values, out.m_ValueMask);
            kinova::ValueArrayMaskOr(out.m_ValueMask, layer->m_ValueMask);
            if (constant.isHuman && out.m_HumanPose != nullptr)
            {
                kinova::HumanPoseResetUnmasked(*out.m_HumanPose, input.humanPoseMask);
                kinova::CopyNodeHumanPoses(out, *layer, input.humanPoseMask);
            }
        }
        return;
    }

    // The masks start clear so that they come to show what the layers wrote. The values are left
    // alone, since they seed the scratch copy below.
    if (kRootMotionPass)
    {
        kinova::ResetNodeMotion(out);
        kinova::ValueArrayMaskClear(out.m_ValueMask);
    }
    else
    {
        kinova::ValueArrayMaskClear(out.m_ValueMask);
        kinova::ResetNodeHumanPoses(out);
    }
    kinova::memory::KinovaAllocator temp(kMemTempJobAlloc);
    LayerMixerTempValues below{temp, kinova::CreateValueArray(constant.valueConstant, temp)};
    if (below.values == nullptr)
        return;
    // Starts from what the caller's record held on entry, so the bottom layer has values beneath
    // it as well.
    kinova::ValueArrayCopy(out.m_Values, below.values);
    const kinova::ValueArray* defaults = input.defaultValues != nullptr ? input.defaultValues : constant.defaultValues;
    const kinova::HumanRig* human = constant.avatar != nullptr ? constant.avatar->m_Human.Get() : nullptr;

    for (int32_t port = 0; port < ports; ++port)
    {
        const float w = GetInputWeight(port);
        // NaN is skipped like 0.
        if (!(w > 0.0f))
            continue;
        AnimationPlayable* node = ResolveInput(*this, port);
        const LayerInfo* info = GetLayerConst(uint32_t(port));
        // A port without an animation input, or without its bound records, drops out and the
        // others blend as if it were not there.
        if (node == nullptr || info == nullptr || uint32_t(port) >= m_LayerCount || m_LayerOutputs[port] == nullptr ||
            m_LayerValueMasks[port] == nullptr)
            continue;
        kinova::AnimationEvaluationOutput& layer = *m_LayerOutputs[port];
        // Brings the scratch copy up to date before the layer runs, so layer 2 sees the blend of
        // layers 0 and 1. For the first weighted layer the mask is still clear and nothing is
        // copied.
        kinova::ValueArrayMaskedCopy(out.m_Values, below.values, out.m_ValueMask);
        AnimationOutputRef layerRef{&layer, false};
        AnimationEvaluationInput layerInput = input;
        layerInput.additive = info->additive;
        layerInput.humanPoseMask = info->humanPoseMask;
        layerInput.valuesBelow = below.values;
        if (kRootMotionPass)
        {
            node->ProcessRootMotion(constant, layerInput, layerRef);
            if (rootValues || input.evaluateValues)
            {
                // Must precede the blends, which take this mask to decide which values the layer
                // contributes.
                kinova::ValueArrayMaskAnd(m_LayerValueMasks[port], layer.m_ValueMask);
                if (rootValues)
                    kinova::ValueArrayBlendElements(p, q, s, defaults, layer.m_Values, layer.m_ValueMask,
                                                    info->additive, out.m_Values, w, out.m_ValueMask);
                if (input.evaluateValues)
                    kinova::ValueArrayBlendFloats(defaults, layer.m_Values, layer.m_ValueMask, info->additive,
                                                  out.m_Values, out.m_ValueMask, w);
            }
            // Motion is merged from override layers that set curve flags; an additive layer leaves
            // the motion below as it is. The root part also needs the layer's root-motion flag,
            // while the humanoid part does not depend on it.
            if (layer.m_CurveFlags != 0 && !info->additive && (constant.hasRootMotion || constant.isHuman) &&
                out.m_Motion != nullptr && layer.m_Motion != nullptr)
                kinova::LerpMotionOutput(*out.m_Motion, *layer.m_Motion,
                                         constant.hasRootMotion && m_LayerRootMotion[port] != 0, constant.isHuman,
                                         layerInput.humanPoseMask, w);
            out.m_CurveFlags |= layer.m_CurveFlags;
        }
        else
        {
            node->ProcessAnimation(constant, layerInput, layerRef);
            kinova::ValueArrayMaskAnd(m_LayerValueMasks[port], layer.m_ValueMask);
            kinova::ValueArrayBlend(defaults, layer.m_Values, layer.m_ValueMask, info->additive, out.m_Values,
                                    out.m_ValueMask, w);
            // The layer's record outlives an evaluation, so without the written flag a pose left
            // from an earlier one could be blended.
            if (constant.isHuman && layer.m_HumanPoseWritten != 0 && out.m_HumanPose != nullptr &&
                layer.m_HumanPose != nullptr)
            {
                ref.applyFootIK = ref.applyFootIK || layerRef.applyFootIK;
                // A copy, so that taking out the hands the rig lacks does not alter the layer's
                // settings. Without a human rig both hands are taken out.
                kinova::HumanPoseMask mask = info->humanPoseMask;
                if (human == nullptr || !human->m_HasLeftHand)
                    mask.Set(kinova::HumanPoseMask::kLeftHandBit, false);
                if (human == nullptr || !human->m_HasRightHand)
                    mask.Set(kinova::HumanPoseMask::kRightHandBit, false);
                if (info->additive)
                    kinova::HumanPoseAdditiveBlend(*out.m_HumanPose, *layer.m_HumanPose, mask, w);
                else
                    kinova::HumanPoseBlend(*out.m_HumanPose, *layer.m_HumanPose, mask, w);
                // The second pose takes the same mask and weight as the first, but is blended only
                // when the mask includes the root.
                if (out.m_SecondHumanPose != nullptr && layer.m_SecondHumanPose != nullptr &&
                    mask.Test(kinova::HumanPoseMask::kRootBit))
                {
                    if (info->additive)
                        kinova::HumanPoseAdditiveBlend(*out.m_SecondHumanPose, *layer.m_SecondHumanPose, mask, w);
                    else
                        kinova::HumanPoseBlend(*out.m_SecondHumanPose, *layer.m_SecondHumanPose, mask, w);
                }
            }
            // Passed up so that a layer mixer above this one knows there is a pose to blend.
            out.m_HumanPoseWritten |= layer.m_HumanPoseWritten;
        }
    }
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant,
                                                    const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    BlendLayers<true>(constant, input, output);
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant,
                                                   const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    BlendLayers<false>(constant, input, output);
}

AnimationLayerMixerPlayable* CreateAnimationLayerMixerPlayable(PlayableGraph& graph)
{
    return CreateAnimationPlayableInGraph<AnimationLayerMixerPlayable>(graph);
}
