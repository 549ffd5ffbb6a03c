/*
 * Samples the legacy Animation component: Sample blends the enabled states property by property,
 * writes the results to the bound targets, then adds the additive states on top and notifies the
 * affected transforms. States are kept sorted, and for up to kMaxActiveStates of them each
 * property holds a bit mask of the states that animate it, so properties with equal masks can
 * share one weight computation. With more active states the weights are worked out anew for each
 * property. A curve table is indexed by property, and the property's kind tells which curve type
 * its untyped pointer holds.
 */
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Serves three times: as the least weight of an active state, as the least total that is
// normalised, and as the cut-off for final weights on the path without masks. A weight of exactly
// 0.0001 counts as inactive.
constexpr float kActiveWeight = 0.0001f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kIdentityLength = 0.00001f;
constexpr uint32_t kAnimatePhysicsChange = 64;
// Weight scratch lives on the stack below this many states.
constexpr size_t kInlineWeightStates = 500;

bool IsActiveForBlending(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.weight > kActiveWeight && state.blendMode == 0;
}

bool IsAdditive(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.weight > kActiveWeight && state.blendMode == 1;
}

// Layer before layer, then names descending by unsigned bytes, a longer
// name before its own prefix.
bool StateComesFirst(const AnimationState* a, const AnimationState* b)
{
    // Higher layers come first because ComputeLayerWeightsInto deals out weight in this order and
    // compares each state's layer with that of the state before it.
    if (a->layer != b->layer)
        return a->layer > b->layer;
    const core::string& left = a->GetName();
    const core::string& right = b->GetName();
    const size_t common = std::min(left.size(), right.size());
    const int order = std::memcmp(left.c_str(), right.c_str(), common);
    if (order != 0)
        return order > 0;
    return left.size() > right.size();
}

// Scratch of one weight computation: on the stack for common counts.
struct WeightScratch
{
    explicit WeightScratch(size_t count) : overflow(kMemTempAlloc)
    {
        if (count <= kInlineWeightStates)
        {
            weights = inlineWeights;
            sums = inlineSums;
            groups = inlineGroups;
            return;
        }
        // One block holds the three arrays: for 600 states it has 1800 elements, with weights from
        // 0, sums from 600 and groups from 1200. Nothing is initialised, so the computation sets
        // every entry before it reads it.
        overflow.resize_uninitialized(count * 3);
        weights = overflow.data();
        sums = overflow.data() + count;
        groups = reinterpret_cast<int32_t*>(overflow.data() + count * 2);
    }
    // These point into the object itself or its overflow block, so a copied or moved scratch would
    // still point at the old one.
    float* weights;
    float* sums;
    int32_t* groups;
    float inlineWeights[kInlineWeightStates];
    float inlineSums[kInlineWeightStates];
    int32_t inlineGroups[kInlineWeightStates];
    dynamic_array<float> overflow;
};
// The groups live in the last third of a float array, which works only while both types have the
// same size.
static_assert(sizeof(float) == sizeof(int32_t));

template <class Contributes>
void ComputeLayerWeightsInto(AnimationState* const* states, size_t count, Contributes&& contributes,
                             WeightScratch& scratch)
{
    float* weights = scratch.weights;
    // Must come before the read of states[0] below.
    if (count == 0)
        return;
    int32_t group = 0;
    int32_t previousLayer = states[0]->layer;
    scratch.sums[0] = 0.0f;
    for (size_t k = 0; k < count; ++k)
    {
        const AnimationState& state = *states[k];
        if (contributes(k))
        {
            if (state.layer != previousLayer)
            {
                ++group;
                scratch.sums[group] = 0.0f;
            }
            scratch.sums[group] += state.weight;
            weights[k] = state.weight;
            scratch.groups[k] = group;
        }
        else
        {
            // Weight 0 and group 0 keep the scaling loop free of a second test: the index is valid
            // and the product is 0.
            weights[k] = 0.0f;
            scratch.groups[k] = 0;
        }
        previousLayer = state.layer;
    }
    float remaining = 1.0f;
    for (int32_t g = 0; g <= group; ++g)
    {
        const float sum = scratch.sums[g];
        // The sum is replaced by the group's factor. With group sums 0.25 and 1, the first factor
        // is 1 / max(0.25, 1) = 1 and leaves 0.75, so the second is 0.75. Sums above 1 are scaled
        // down: weights 3 and 1 get the factor 0.25 and become 0.75 and 0.25.
        scratch.sums[g] = remaining / std::max(sum, 1.0f);
        remaining = remaining * (1.0f - sum);
        // A sum above 1 makes the remainder negative, for example 1 - 4 = -3. The negated test
        // sets that to 0 and catches NaN as well.
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (size_t k = 0; k < count; ++k)
    {
        weights[k] *= scratch.sums[scratch.groups[k]];
        total += weights[k];
    }
    // Whatever was dealt out is stretched to a total of 1, so a lone state of weight 0.2 is scaled
    // by 5 and plays at full strength. A total too small to divide by gives 0 for every state.
    const float scale = total > kActiveWeight ? 1.0f / total : 0.0f;
    for (size_t k = 0; k < count; ++k)
        weights[k] *= scale;
}

Vector3f EvaluateVector(const void* curve, float time)
{
    return static_cast<const AnimationCurveVec3*>(curve)->EvaluateClamped(time);
}

Quaternionf EvaluateRotation(uint32_t kind, const void* curve, float time)
{
    // Kind 2 stores quaternion keys. The other rotation kind stores Euler angles in degrees in a
    // vector curve, so 90 becomes about 1.5708 before the conversion.
    if (kind == 2)
        return static_cast<const AnimationCurveQuat*>(curve)->EvaluateClamped(time);
    return EulerToQuaternion(EvaluateVector(curve, time) * kDegreesToRadians, kOrderZXY);
}

Quaternionf FirstKeyRotation(uint32_t kind, const void* curve)
{
    // Additive blending measures its offset from this key, not from the curve's value at time
    // zero.
    if (kind == 2)
        return static_cast<const AnimationCurveQuat*>(curve)->GetKey(0).value;
    return EulerToQuaternion(static_cast<const AnimationCurveVec3*>(curve)->GetKey(0).value * kDegreesToRadians,
                             kOrderZXY);
}

float EvaluateFloat(const void* curve, float time)
{
    return static_cast<const AnimationCurve*>(curve)->Evaluate(time);
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

float QuatDot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(QuatDot(q, q));
    // A sum that cancels out has no direction to normalise; identity avoids a division by almost
    // zero.
    if (length < kIdentityLength)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Clip data comes from files: a value that is not finite writes nothing,
// with one warning per clip.
void WarnNonFinite(AnimationState& state)
{
    AnimationClip* clip = state.GetClip();
    // The flag sits on the clip, so several states playing the same clip share a single warning.
    if (clip == nullptr || clip->m_WarnedNonFiniteValue)
        return;
    clip->m_WarnedNonFiniteValue = true;
    LogReportFormat(kLogModeWarning, clip->GetInstanceID(),
                    "The animation clip '%s' gives a value that is not finite; the property is left unchanged.",
                    clip->GetName());
}

// Float writes: an object whose fields were written directly hears of it
// once per run of consecutive properties.
class FloatWriter
{
public:
    ~FloatWriter()
    {
        // The last run of writes has no following target to end it, so its notification waits for
        // the writer to go out of scope.
        if (m_Remembered != nullptr)
            NotifyAnimatedTarget(*m_Remembered);
    }

    void Write(const AnimationBoundProperty& property, float value)
    {
        const uint32_t kind = property.kind;
        if (property.bound.customBinding == nullptr && (kind == kBoundGenericFloat || kind == kBoundGenericBool))
        {
            // Writes to A, A and then B notify A once, when B arrives, and B in the destructor.
            // Targets that alternate are notified at each switch.
            if (m_Remembered != nullptr && m_Remembered != property.bound.target)
                NotifyAnimatedTarget(*m_Remembered);
            m_Remembered = property.bound.target;
            SetBoundFloat(property.bound, value);
            return;
        }
        // These writes do not touch the remembered target, so they do not end a run either.
        if (property.bound.customBinding != nullptr || kind == kBoundGenericGameObjectActive)
        {
            SetBoundFloat(property.bound, value);
            return;
        }
        const uint32_t low = kind & kBoundKindMask;
        if (low < kBoundMaterialFloat || low > kBoundMaterialScaleOffset)
            return;
        Renderer& renderer = *static_cast<Renderer*>(property.bound.target);
        // The renderer's material count can differ from the one at binding time, so the index is
        // tested before each write.
        if (property.materialIndex >= renderer.GetMaterialCount())
            return;
        Material* material = renderer.GetInstantiatedMaterial(property.materialIndex);
        if (material == nullptr)
            return;
        FastPropertyName name;
        // The kind packs three values: the material kind in the low bits, the property name's
        // index in bits 4 to 27 and the component in bits 28 to 31. With the low bits left at 0,
        // 0x20000350 gives index 0x35 and component 2.
        name.index = int32_t((kind >> 4) & 0xFFFFFFu);
        const int component = int(kind >> 28);
        if (low == kBoundMaterialFloat)
            material->SetFloat(name, value);
        else if (low == kBoundMaterialVector)
            material->SetColorComponent(name, component, value);
        else
            material->SetTextureScaleOffsetComponent(name, component, value);
    }

private:
    Object* m_Remembered = nullptr;
};

// The contributing states of one property, visited in order: each with its
// final weight, once per property.
template <class StateAt, class Weight> struct Contributors
{
    size_t count;
    // References to the caller's lambdas, so this object must not outlive the loop body that made
    // them.
    StateAt& stateAt;
    Weight& weightOf;

    template <class Visit> void ForEach(Visit&& visit) const
    {
        for (size_t k = 0; k < count; ++k)
        {
            const float w = weightOf(k);
            if (w > 0.0f)
                visit(stateAt(k), w);
        }
    }
};

// The masked path's contributors: the set bits of the property's mask.
struct MaskedContributors
{
    AnimationState* const* states;
    const float* weights;
    uint32_t mask;

    template <class Visit> void ForEach(Visit&& visit) const
    {
        // Clearing the lowest set bit each round visits states in ascending order: mask 10 (binary
        // 1010) gives state 1, then state 3. That is the sorted order.
        for (uint32_t bits = mask; bits != 0; bits &= bits - 1)
        {
            const int k = std::countr_zero(bits);
            const float w = weights[k];
            if (w > 0.0f)
                visit(*states[k], w);
        }
    }
};

// A sum that is not finite means some state gave a value that is not: the
// first such state in order is told, and the property keeps its value. A
// sum that overflowed from finite values is written as it is.
template <class Sample, class States> bool WarnFirstNonFinite(const States& states, Sample&& sample)
{
    AnimationState* bad = nullptr;
    states.ForEach(
        [&](AnimationState& state, float)
        {
            // Evaluates the curves a second time. That cost arises only after a sum has already
            // turned out not finite.
            if (bad == nullptr && !sample(state))
                bad = &state;
        });
    if (bad == nullptr)
        return false;
    WarnNonFinite(*bad);
    return true;
}

// The blend of one property over the states with their final weights; false
// when nothing was written.
template <class States>
bool BlendProperty(const AnimationBoundProperty& property, size_t slot, const States& states, FloatWriter& writer)
{
    // Kinds 1 and 3 are position and scale, 2 and 4 rotations; 0 writes nothing and the rest are
    // single floats. The slot must be the property's own index, since it selects the curve in each
    // state's table.
    const uint32_t kind = property.kind;
    if (kind == 1 || kind == 3)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        bool any = false;
        states.ForEach(
            [&](AnimationState& state, float w)
            {
                sum += EvaluateVector(state.curveTable[slot], state.wrappedTime) * w;
                any = true;
            });
        // Without a contributor the sum is still zero, and writing it would, for instance,
        // collapse the scale.
        if (!any)
            return false;
        // Testing the sum alone is enough at first, because one NaN or infinite sample with a
        // positive weight makes the whole sum not finite.
        if (!IsFinite(sum) &&
            WarnFirstNonFinite(states, [&](AnimationState& state)
                               { return IsFinite(EvaluateVector(state.curveTable[slot], state.wrappedTime)); }))
            return false;
        Transform& transform = *static_cast<Transform*>(property.bound.target);
        if (kind == 1)
            transform.SetLocalPosition(sum);
        else
            transform.SetLocalScale(sum);
        return true;
    }
    if (kind == 2 || kind == 4)
    {
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        bool any = false;
        states.ForEach(
            [&](AnimationState& state, float w)
            {
                Quaternionf value = EvaluateRotation(kind, state.curveTable[slot], state.wrappedTime);
                // A quaternion and its negative are the same rotation, yet at 0.5 each they would
                // add up to zero. Flipping to the side of the running sum prevents that. The first
                // sample meets a zero sum, so its dot product is 0 and it keeps its sign.
                if (QuatDot(value, sum) < 0.0f)
                    value = Quaternionf(-value.x, -value.y, -value.z, -value.w);
                sum = Quaternionf(sum.x + value.x * w, sum.y + value.y * w, sum.z + value.z * w, sum.w + value.w * w);
                any = true;
            });
        if (!any)
            return false;
        if (!IsFinite(sum) &&
            WarnFirstNonFinite(states, [&](AnimationState& state)
                               { return IsFinite(EvaluateRotation(kind, state.curveTable[slot], state.wrappedTime)); }))
            return false;
        // A weighted sum of unit quaternions is generally shorter than 1, so it is normalised
        // before it becomes a rotation.
        static_cast<Transform*>(property.bound.target)->SetLocalRotation(NormalizedOrIdentity(sum));
        return true;
    }
    if (kind == 0)
        return false;
    float sum = 0.0f;
    bool any = false;
    states.ForEach(
        [&](AnimationState& state, float w)
        {
            sum += EvaluateFloat(state.curveTable[slot], state.wrappedTime) * w;
            any = true;
        });
    if (!any)
        return false;
    if (!std::isfinite(sum) &&
        WarnFirstNonFinite(states, [&](AnimationState& state)
                           { return std::isfinite(EvaluateFloat(state.curveTable[slot], state.wrappedTime)); }))
        return false;
    writer.Write(property, sum);
    return true;
}
// BlendProperty for a property that one state alone animates, with its
// weight: the sums start from zero as there.
void BlendOne(const AnimationBoundProperty& property, size_t slot, AnimationState& state, float w, FloatWriter& writer)
{
    const uint32_t kind = property.kind;
    const void* curve = state.curveTable[slot];
    if (kind == 1 || kind == 3)
    {
        const Vector3f value = EvaluateVector(curve, state.wrappedTime);
        if (!IsFinite(value))
            return WarnNonFinite(state);
        // Adding to zero is not idle: it turns a product of -0 into +0, the value BlendProperty's
        // running sum would give.
        const Vector3f sum = Vector3f(0.0f, 0.0f, 0.0f) + value * w;
        Transform& transform = *static_cast<Transform*>(property.bound.target);
        if (kind == 1)
            transform.SetLocalPosition(sum);
        else
            transform.SetLocalScale(sum);
        return;
    }
    if (kind == 2 || kind == 4)
    {
        const Quaternionf value = EvaluateRotation(kind, curve, state.wrappedTime);
        if (!IsFinite(value))
            return WarnNonFinite(state);
        // No sign flip is needed, as BlendProperty never flips its first sample either.
        const Quaternionf sum(0.0f + value.x * w, 0.0f + value.y * w, 0.0f + value.z * w, 0.0f + value.w * w);
        static_cast<Transform*>(property.bound.target)->SetLocalRotation(NormalizedOrIdentity(sum));
        return;
    }
    if (kind == 0)
        return;
    const float value = EvaluateFloat(curve, state.wrappedTime);
    if (!std::isfinite(value))
        return WarnNonFinite(state);
    writer.Write(property, 0.0f + value * w);
}
} // namespace

void Animation::SortStates()
{
    // Stable, so states with equal layer and name keep their relative order and the blend does not
    // change from one sort to the next.
    std::stable_sort(m_States.begin(), m_States.end(), &StateComesFirst);
}

bool Animation::GatherActiveStates()
{
    int32_t gathered = 0;
    bool changed = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        if (!IsActiveForBlending(*state))
            continue;
        // Position k in the list is bit k of a 32-bit mask, which bounds how many states can be
        // held. False sends Sample to the path that weighs each property separately.
        if (gathered == kMaxActiveStates)
            return false;
        changed |= m_ActiveStates[gathered] != state;
        m_ActiveStates[gathered++] = state;
    }
    // The masks depend on which states are active and in what order, not on their weights, so a
    // cross-fade that only moves weights reuses them.
    if (!changed && gathered == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = gathered;
    for (size_t p = 0; p < m_BoundProperties.size(); ++p)
    {
        uint32_t mask = 0;
        // If states 0 and 2 have a curve for the property, the mask is 1 + 4 = 5.
        for (int32_t k = 0; k < gathered; ++k)
            if (m_ActiveStates[k]->curveTable != nullptr && m_ActiveStates[k]->curveTable[p] != nullptr)
                mask |= 1u << k;
        m_BoundProperties[p].stateMask = mask;
    }
    return true;
}

void Animation::Sample()
{
    CheckBoundTargets();
    if ((m_Dirty & kDirtyRebind) != 0)
        RebindCurves();
    if ((m_Dirty & kDirtyResort) != 0)
    {
        SortStates();
        m_Dirty &= ~kDirtyResort;
        // Sorting moves states to other bits. A count of 0 differs from the count gathered next if
        // there is any active state, which forces new masks.
        m_ActiveStateCount = 0;
    }
    if (m_BoundProperties.empty())
        return;

    {
        // The inner scope ends the writer, and with it the last pending notification, before the
        // additive states are applied.
        FloatWriter writer;
        if (!GatherActiveStates())
        {
            // More active states than the masks hold: weights per property.
            const size_t count = m_States.size();
            WeightScratch scratch(count);
            for (size_t p = 0; p < m_BoundProperties.size(); ++p)
            {
                // Inactive states stay in the list and are ruled out here, so the weights are
                // indexed by position in m_States. The cost is states times properties.
                auto contributes = [&](size_t k)
                {
                    const AnimationState& state = *m_States[k];
                    return IsActiveForBlending(state) && state.curveTable != nullptr && state.curveTable[p] != nullptr;
                };
                ComputeLayerWeightsInto(m_States.data(), count, contributes, scratch);
                auto stateAt = [&](size_t k) -> AnimationState& { return *m_States[k]; };
                // Must repeat the test for the current property; a result of 0 makes ForEach skip
                // the state.
                auto weightOf = [&](size_t k)
                { return contributes(k) && scratch.weights[k] > kActiveWeight ? scratch.weights[k] : 0.0f; };
                BlendProperty(m_BoundProperties[p], p,
                              Contributors<decltype(stateAt), decltype(weightOf)>{count, stateAt, weightOf}, writer);
            }
        }
        else if (m_ActiveStateCount != 0)
        {
            const size_t count = size_t(m_ActiveStateCount);
            WeightScratch scratch(count);
            // Remembers which mask the scratch weights belong to. Masks 3, 3, 5, 3 in a row take
            // three computations, as only neighbours share one.
            uint32_t weightsMask = m_BoundProperties[0].stateMask;
            auto compute = [&](uint32_t mask)
            {
                ComputeLayerWeightsInto(
                    m_ActiveStates, count, [mask](size_t k) { return (mask & (1u << k)) != 0; }, scratch);
            };
            compute(weightsMask);
            for (size_t p = 0; p < m_BoundProperties.size(); ++p)
            {
                const uint32_t mask = m_BoundProperties[p].stateMask;
                if (mask != weightsMask)
                {
                    weightsMask = mask;
                    compute(mask);
                }
                if (mask == 0)
                    continue;
                const AnimationBoundProperty& property = m_BoundProperties[p];
                // Clearing the lowest bit leaves 0 only for a single state: 4 & 3 is 0, while 5 &
                // 4 is 4.
                if ((mask & (mask - 1)) == 0)
                {
                    // One state animates the property: no sum to align or
                    // check, the same arithmetic.
                    const int k = std::countr_zero(mask);
                    if (scratch.weights[k] > 0.0f)
                        BlendOne(property, p, *m_ActiveStates[k], scratch.weights[k], writer);
                    continue;
                }
                BlendProperty(property, p, MaskedContributors{m_ActiveStates, scratch.weights, mask}, writer);
            }
        }
    }

    // Must follow the blend, because the additive offsets start from the local values the
    // transforms hold at this point.
    ApplyAdditiveStates();

    const uint32_t flags = m_AnimatedChannels | (m_AnimatePhysics ? kAnimatePhysicsChange : 0u);
    // Comes after both the blend and the additive step, so each entry is notified once with
    // everything already written.
    for (Transform* transform : m_AffectedTransforms)
        transform->NotifyChanged(flags);
}

void Animation::ApplyAdditiveStates()
{
    AnimationState* inlineStates[249];
    dynamic_array<AnimationState*> overflow(kMemTempAlloc);
    size_t count = 0;
    for (AnimationState* state : m_States)
    {
        if (!IsAdditive(*state))
            continue;
        if (count < 249)
            inlineStates[count] = state;
        else
            overflow.push_back(state);
        ++count;
    }
    if (count == 0)
        return;
    // The first 249 states sit on the stack and the rest in the overflow, so k = 249 reads
    // overflow[0].
    auto stateAt = [&](size_t k) { return k < 249 ? inlineStates[k] : overflow[k - 249]; };
    for (size_t p = 0; p < m_BoundProperties.size(); ++p)
    {
        const AnimationBoundProperty& property = m_BoundProperties[p];
        const uint32_t kind = property.kind;
        // Additive blending covers the transform kinds only; float and material properties are
        // left as the blend wrote them.
        if (kind < 1 || kind > 4)
            continue;
        Transform& transform = *static_cast<Transform*>(property.bound.target);
        bool any = false;
        if (kind == 1 || kind == 3)
        {
            Vector3f value = kind == 1 ? transform.GetLocalPosition() : transform.GetLocalScale();
            for (size_t k = 0; k < count; ++k)
            {
                AnimationState& state = *stateAt(k);
                const void* curve = state.curveTable != nullptr ? state.curveTable[p] : nullptr;
                if (curve == nullptr)
                    continue;
                const Vector3f sample = EvaluateVector(curve, state.wrappedTime);
                const Vector3f first = static_cast<const AnimationCurveVec3*>(curve)->GetKey(0).value;
                if (!IsFinite(sample) || !IsFinite(first))
                {
                    WarnNonFinite(state);
                    continue;
                }
                // Only the movement away from the first key is added: first key 1, sample 3 and
                // weight 0.5 add 1. Weights are clamped one by one and not normalised against each
                // other, so two states at weight 1 both add their full offset.
                value += (sample - first) * std::clamp(state.weight, 0.0f, 1.0f);
                any = true;
            }
            // Leaves the transform unwritten when no additive state had a usable curve for this
            // property.
            if (any)
            {
                if (kind == 1)
                    transform.SetLocalPosition(value);
                else
                    transform.SetLocalScale(value);
            }
            continue;
        }
        Quaternionf r = transform.GetLocalRotation();
        for (size_t k = 0; k < count; ++k)
        {
            AnimationState& state = *stateAt(k);
            const void* curve = state.curveTable != nullptr ? state.curveTable[p] : nullptr;
            if (curve == nullptr)
                continue;
            const Quaternionf q = EvaluateRotation(kind, curve, state.wrappedTime);
            const Quaternionf ref = FirstKeyRotation(kind, curve);
            if (!IsFinite(q) || !IsFinite(ref))
            {
                WarnNonFinite(state);
                continue;
            }
            // The rotation that leads from the first key to the sample, since ref * delta gives q
            // for unit quaternions.
            Quaternionf delta = Conjugate(ref) * q;
            // With a negative w the blend towards identity would take the long way round; the
            // negated quaternion is the same rotation on the short way.
            if (delta.w < 0.0f)
                delta = Quaternionf(-delta.x, -delta.y, -delta.z, -delta.w);
            const float w = std::clamp(state.weight, 0.0f, 1.0f);
            // Interpolates from identity to delta and normalises: weight 0 gives (0, 0, 0, 1),
            // weight 1 gives delta itself, and weight 0.5 with delta.w = 0 gives a w of 0.5 before
            // normalising.
            const Quaternionf weighted =
                NormalizedOrIdentity(Quaternionf(w * delta.x, w * delta.y, w * delta.z, w * (delta.w - 1.0f) + 1.0f));
            // Multiplied on the right, so each offset applies in the space of the rotation built
            // so far. Quaternion products do not commute, so the sorted order of the states
            // affects the result.
            r = r * weighted;
            any = true;
        }
        // Normalised once at the end to remove the rounding error of the repeated products.
        if (any)
            transform.SetLocalRotation(NormalizedOrIdentity(r));
    }
}
