/*
 * Serialises human poses and does the arithmetic that animation blending needs on them, from
 * resets and masked copies to differences, mirroring and weighted sums. The pose operations work
 * on the root and goal transforms, the muscles, the hand values and the translation offsets; goal
 * weights, hints, look-at fields and the hands' grab fields are touched only by the Transfer
 * functions. The ForEach helpers walk those parts, and the operations built on them pass in what
 * to do with each. A weighted sum needs its calls in order: HumanPoseClear, HumanPoseAccumulate
 * for each source, then HumanPoseFillRemainder with the total of the weights.
 */
#include "Runtime/Animation/Kinova/HumanPose.h"

#include "Runtime/Animation/Kinova/BlobArray.h"
#include "Runtime/Serialization/TransferObject.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

namespace kinova
{
using namespace math;

template <class TransferFunction> void HumanGoal::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_WeightT, "m_WeightT");
    transfer.Transfer(m_WeightR, "m_WeightR");
    transfer.Transfer(m_HintT, "m_HintT");
    transfer.Transfer(m_HintWeightT, "m_HintWeightT");
}

template <class TransferFunction> void HandPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_GrabX, "m_GrabX");
    TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
    transfer.Transfer(m_Override, "m_Override");
    transfer.Transfer(m_CloseOpen, "m_CloseOpen");
    transfer.Transfer(m_InOut, "m_InOut");
    transfer.Transfer(m_Grab, "m_Grab");
}

template <class TransferFunction> void HumanPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
    transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
    TransferStaticArray(transfer, m_GoalArray, "m_GoalArray");
    transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
    transfer.Transfer(m_RightHandPose, "m_RightHandPose");
    TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
    TransferStaticArray(transfer, m_TDoFArray, "m_TDoFArray");
}

// The Transfer templates are defined in this source file, so they are instantiated here for other
// translation units to link against.
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(HumanGoal);
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(HandPose);
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(HumanPose);

namespace
{
constexpr size_t kMuscles = HumanPose::kDoFCount;
constexpr size_t kHandValues = HandPose::kDoFCount;
constexpr size_t kOffsets = HumanPose::kTDoFCount;
constexpr size_t kGoals = HumanPose::kGoalCount;

const xform kIdentity{};

// Like the two helpers below, adds the part's own index to the first bit of its group; the index
// is not range-checked here.
bool MuscleBit(const HumanPoseMask& mask, size_t muscle)
{
    return mask.Test(HumanPoseMask::kFirstMuscleBit + uint32_t(muscle));
}
bool GoalBit(const HumanPoseMask& mask, size_t goal)
{
    return mask.Test(HumanPoseMask::kFirstGoalBit + uint32_t(goal));
}
bool TDoFBit(const HumanPoseMask& mask, size_t offset)
{
    return mask.Test(HumanPoseMask::kFirstTDoFBit + uint32_t(offset));
}

// f(destination part, source part) over the root and the four goals'
// transforms.
template <class Pose, class Source, class F> void ForEachTransform(Pose& pose, Source& source, F f)
{
    f(pose.m_RootX, source.m_RootX);
    for (size_t g = 0; g < kGoals; ++g)
        f(pose.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X);
}

// f(destination value, source value) over the muscles and both hands'
// values (floats), then g over the offsets (float4).
template <class Pose, class Source, class F, class G> void ForEachValue(Pose& pose, Source& source, F f, G g)
{
    for (size_t i = 0; i < kMuscles; ++i)
        f(pose.m_DoFArray[i], source.m_DoFArray[i]);
    for (size_t i = 0; i < kHandValues; ++i)
        f(pose.m_LeftHandPose.m_DoFArray[i], source.m_LeftHandPose.m_DoFArray[i]);
    for (size_t i = 0; i < kHandValues; ++i)
        f(pose.m_RightHandPose.m_DoFArray[i], source.m_RightHandPose.m_DoFArray[i]);
    for (size_t i = 0; i < kOffsets; ++i)
        g(pose.m_TDoFArray[i], source.m_TDoFArray[i]);
}

// The parts a masked copy or blend walks one by one: each masked part calls
// take, each unmasked one skip (both with the part's destination and
// source), muscles and hand values as floats, offsets as float4, the root
// and the goals as transforms.
template <class Source, class Take, class Skip>
void ForEachMaskedPart(HumanPose& pose, Source& source, const HumanPoseMask& mask, Take take, Skip skip)
{
    // The parts come in three types, so take and skip must accept float, offset and transform
    // alike, through overloads or generic lambdas. Pose and source may be the same object, as in
    // HumanPoseResetUnmasked.
    auto visit = [&](bool on, auto& destination, auto& from)
    {
        if (on)
            take(destination, from);
        else
            skip(destination, from);
    };
    visit(mask.Test(HumanPoseMask::kRootBit), pose.m_RootX, source.m_RootX);
    for (size_t i = 0; i < kMuscles; ++i)
        visit(MuscleBit(mask, i), pose.m_DoFArray[i], source.m_DoFArray[i]);
    for (size_t g = 0; g < kGoals; ++g)
        visit(GoalBit(mask, g), pose.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X);
    // A hand has a single bit, so its values are taken or skipped together, while muscles, goals
    // and offsets each have a bit of their own.
    const bool left = mask.Test(HumanPoseMask::kLeftHandBit);
    const bool right = mask.Test(HumanPoseMask::kRightHandBit);
    for (size_t i = 0; i < kHandValues; ++i)
        visit(left, pose.m_LeftHandPose.m_DoFArray[i], source.m_LeftHandPose.m_DoFArray[i]);
    for (size_t i = 0; i < kHandValues; ++i)
        visit(right, pose.m_RightHandPose.m_DoFArray[i], source.m_RightHandPose.m_DoFArray[i]);
    for (size_t i = 0; i < kOffsets; ++i)
        visit(TDoFBit(mask, i), pose.m_TDoFArray[i], source.m_TDoFArray[i]);
}

// The reset value of each kind of part.
void ResetPart(float& value)
{
    value = 0.0f;
}
void ResetPart(float3& offset)
{
    offset = float3();
}
void ResetPart(xform& x)
{
    x = kIdentity;
}

// The skip action of copies that reset what the mask leaves out; the destination's type picks the
// ResetPart overload and the source is ignored.
struct ResetSkipped
{
    template <class T, class S> void operator()(T& destination, const S&) const { ResetPart(destination); }
};

// Sign rows of the mirror for muscles 0-20: the front-back, nod and
// down-up muscles keep their sign, the sideways and twisting ones flip.
constexpr float kMirrorSigns[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
// The limb ranges join up after the 21 signed muscles: legs at 21-28 and 29-36, arms at 37-45 and
// 46-54. A change to the body muscle order has to be carried over here and to kMirrorSigns.
constexpr size_t kLeftLegFirst = 21, kRightLegFirst = 29, kLegMuscles = 8;
constexpr size_t kLeftArmFirst = 37, kRightArmFirst = 46, kArmMuscles = 9;
// Mirroring across the yz plane negates x in a position. A rotation keeps the x part of its axis
// and its w but turns the other way about y and z, hence the different signs of kMirrorQ.
const float4 kMirrorT(-1.0f, 1.0f, 1.0f, 0.0f);
const float4 kMirrorQ(1.0f, -1.0f, -1.0f, 1.0f);
// The extra half turns that keep a mirrored foot's and hand's frame
// right-handed: about y for feet, about z for hands.
const float4 kMirrorFootTurn(0.0f, 1.0f, 0.0f, 0.0f);
const float4 kMirrorHandTurn(0.0f, 0.0f, 1.0f, 0.0f);
} // namespace

HumanPoseMask FullHumanPoseMask()
{
    HumanPoseMask mask;
    mask.m_Words[0] = ~0u;
    mask.m_Words[1] = ~0u;
    // Sets only the bits in use, because HumanPoseMaskedCopy compares whole masks against this
    // one. A count of 70, for example, gives (1 << 6) - 1 = 63 in the last word. The shift holds
    // for counts from 64 to 95.
    mask.m_Words[2] = (1u << (HumanPoseMask::kBitCount - 64)) - 1u;
    return mask;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return GoalBit(mask, kLeftFootGoal);
}

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return GoalBit(mask, kRightFootGoal);
}

void HumanPoseReset(HumanPose& pose)
{
    ForEachTransform(pose, pose, [](xform& x, const xform&) { x = kIdentity; });
    ForEachValue(
        pose, pose, [](float& v, float) { v = 0.0f; }, [](float3& v, const float3&) { v = float3(); });
}

// Prepares a pose as the start of a weighted sum. Unlike HumanPoseReset it leaves the rotations at
// float4() instead of the identity, since an identity here would count as an extra source; they
// are not usable rotations until HumanPoseFillRemainder has normalised them.
void HumanPoseClear(HumanPose& pose)
{
    ForEachTransform(pose, pose,
                     [](xform& x, const xform&)
                     {
                         x.t = float3();
                         x.q = float4();
                         x.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
                     });
    ForEachValue(
        pose, pose, [](float& v, float) { v = 0.0f; }, [](float3& v, const float3&) { v = float3(); });
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, uint32_t flags)
{
    // The flag holds back only the transforms; muscles, hand values and offsets are copied either
    // way.
    if ((flags & kHumanPoseCopyKeepRootAndGoals) == 0)
        ForEachTransform(destination, source, [](xform& d, const xform& s) { d = s; });
    ForEachValue(
        destination, source, [](float& d, float s) { d = s; }, [](float3& d, const float3& s) { d = s; });
}

// Parts outside the mask are reset, not kept: the destination's former values never survive.
// HumanPoseBlend with a weight of 1 is the variant that leaves them alone.
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    // With every bit set there is nothing to reset, so the plain copy gives the same result
    // without testing bits.
    if (mask == FullHumanPoseMask())
    {
        HumanPoseCopy(destination, source, 0);
        return;
    }
    ForEachMaskedPart(
        destination, source, mask, [](auto& d, const auto& s) { d = s; }, ResetSkipped());
}

void HumanPoseResetUnmasked(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachMaskedPart(
        pose, pose, mask, [](auto&, const auto&) {}, ResetSkipped());
}

// Transforms are composed with a on the left, so swapping a and b changes the root and goals,
// while muscles, hand values and offsets are simply summed.
void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    destination.m_RootX = mul(a.m_RootX, b.m_RootX);
    for (size_t g = 0; g < kGoals; ++g)
        destination.m_GoalArray[g].m_X = mul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (size_t i = 0; i < kMuscles; ++i)
        destination.m_DoFArray[i] = a.m_DoFArray[i] + b.m_DoFArray[i];
    for (size_t i = 0; i < kHandValues; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = a.m_LeftHandPose.m_DoFArray[i] + b.m_LeftHandPose.m_DoFArray[i];
        destination.m_RightHandPose.m_DoFArray[i] = a.m_RightHandPose.m_DoFArray[i] + b.m_RightHandPose.m_DoFArray[i];
    }
    for (size_t i = 0; i < kOffsets; ++i)
        destination.m_TDoFArray[i] = a.m_TDoFArray[i] + b.m_TDoFArray[i];
}

// Gives a as seen from b. The result is what HumanPoseAdditiveBlend layers onto another pose.
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    auto relative = [](const xform& x, const xform& reference)
    {
        // The conjugate is the inverse only for a unit quaternion, so the reference rotation must
        // be normalised. The position difference is turned into the reference's frame: with a
        // reference turned 90° about y, a difference of (1, 0, 0) becomes (0, 0, 1). Scale is not
        // compared and comes out as 1.
        const float4 inverse = conj(reference.q);
        xform r;
        r.t = rotate(inverse, x.t - reference.t);
        r.q = qmul(inverse, x.q);
        r.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
        return r;
    };
    destination.m_RootX = relative(a.m_RootX, b.m_RootX);
    for (size_t g = 0; g < kGoals; ++g)
        destination.m_GoalArray[g].m_X = relative(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (size_t i = 0; i < kMuscles; ++i)
        destination.m_DoFArray[i] = a.m_DoFArray[i] - b.m_DoFArray[i];
    for (size_t i = 0; i < kHandValues; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = a.m_LeftHandPose.m_DoFArray[i] - b.m_LeftHandPose.m_DoFArray[i];
        destination.m_RightHandPose.m_DoFArray[i] = a.m_RightHandPose.m_DoFArray[i] - b.m_RightHandPose.m_DoFArray[i];
    }
    for (size_t i = 0; i < kOffsets; ++i)
        destination.m_TDoFArray[i] = a.m_TDoFArray[i] - b.m_TDoFArray[i];
}

// Scales a pose's contribution by w: positions and values are multiplied, rotations go through
// weighted, and the scale is set to 1 whatever the source holds.
void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float w)
{
    ForEachTransform(destination, source,
                     [w](xform& d, const xform& s)
                     {
                         d.t = s.t * w;
                         d.q = weighted(s.q, w);
                         d.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
                     });
    ForEachValue(
        destination, source, [w](float& d, float s) { d = s * w; }, [w](float3& d, const float3& s) { d = s * w; });
}

void HumanPoseMirror(HumanPose& pose)
{
    // Only the muscles on the body's midline, the eyes and the jaw change sign. Limb muscles are
    // swapped between the sides with their signs kept; the left lower leg's stretch at 24, for
    // instance, trades places with the right one at 32.
    for (size_t i = 0; i < std::size(kMirrorSigns); ++i)
        pose.m_DoFArray[i] *= kMirrorSigns[i];
    for (size_t i = 0; i < kArmMuscles; ++i)
        std::swap(pose.m_DoFArray[kLeftArmFirst + i], pose.m_DoFArray[kRightArmFirst + i]);
    for (size_t i = 0; i < kLegMuscles; ++i)
        std::swap(pose.m_DoFArray[kLeftLegFirst + i], pose.m_DoFArray[kRightLegFirst + i]);

    HumanGoal* goals = pose.m_GoalArray;
    // Only the transforms change sides; each goal keeps its own weights and hint.
    std::swap(goals[kLeftFootGoal].m_X, goals[kRightFootGoal].m_X);
    std::swap(goals[kLeftHandGoal].m_X, goals[kRightHandGoal].m_X);
    for (size_t g = 0; g < kGoals; ++g)
    {
        xform& x = goals[g].m_X;
        x.t = x.t * kMirrorT;
        x.q = x.q * kMirrorQ;
        const bool foot = g == kLeftFootGoal || g == kRightFootGoal;
        // The half turn is multiplied on the right, so it acts in the goal's own frame. As
        // kMirrorQ negates y and z, the half turns of two successive mirrors cancel and the
        // rotation comes back.
        x.q = normalize(qmul(x.q, foot ? kMirrorFootTurn : kMirrorHandTurn));
    }

    // The root has no counterpart on the other side, so it is reflected in place and gets no half
    // turn.
    pose.m_RootX.t = pose.m_RootX.t * kMirrorT;
    pose.m_RootX.q = pose.m_RootX.q * kMirrorQ;

    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);

    for (float3& offset : pose.m_TDoFArray)
        offset = offset * kMirrorT;
    // Offsets 4 and 5 belong to the upper legs and 6 and 7 to the shoulders, in the order of
    // kTDoFBones; the first four lie on the midline and stay in place.
    std::swap(pose.m_TDoFArray[4], pose.m_TDoFArray[5]);
    std::swap(pose.m_TDoFArray[6], pose.m_TDoFArray[7]);
}

void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float w)
{
    ForEachTransform(accumulator, source,
                     [w](xform& a, const xform& s)
                     {
                         a.t = a.t + s.t * w;
                         // q and -q are the same rotation but would cancel in a sum, so the source
                         // is aligned with the running total first. The sum stays unnormalised to
                         // keep each source's weight in proportion, and scale is not accumulated.
                         a.q = a.q + aligned(a.q, s.q) * w;
                     });
    ForEachValue(
        accumulator, source, [w](float& a, float s) { a += s * w; },
        [w](float3& a, const float3& s) { a = a + s * w; });
}

void HumanPoseFillRemainder(HumanPose& pose, float totalWeight)
{
    const float4 remainder(0.0f, 0.0f, 0.0f, std::clamp(1.0f - totalWeight, 0.0f, 1.0f));
    ForEachTransform(pose, pose, [&remainder](xform& x, const xform&) { x.q = normalize(x.q + remainder); });
}

void HumanPoseBlend(HumanPose& pose, const HumanPose& source, const HumanPoseMask& mask, float w)
{
    // Written as a negated comparison so that a NaN weight also leaves the pose unchanged.
    if (!(w > 0.0f))
        return;
    // Weights of 1 and above copy the masked parts exactly, without interpolation or rounding.
    if (w >= 1.0f)
    {
        ForEachMaskedPart(
            pose, source, mask, [](auto& d, const auto& s) { d = s; }, [](auto&, const auto&) {});
        return;
    }
    const float keep = 1.0f - w;
    // Interpolates each masked part; at w = 0.25 a muscle goes from 0.4 towards 0.8 as 0.4 · 0.75
    // + 0.8 · 0.25 = 0.5. Rotations are blended linearly along the shorter way and then
    // normalised.
    auto take = [w, keep](auto& d, const auto& s)
    {
        using Part = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<Part, xform>)
        {
            d.t = d.t + (s.t - d.t) * w;
            d.s = d.s + (s.s - d.s) * w;
            d.q = normalize(d.q + (aligned(d.q, s.q) - d.q) * w);
        }
        else
        {
            d = d * keep + s * w;
        }
    };
    ForEachMaskedPart(pose, source, mask, take, [](auto&, const auto&) {});
}

// Layers a difference pose on top of the existing one instead of moving towards it. The weight has
// no upper limit here, so a value above 1 exaggerates the muscles and offsets.
void HumanPoseAdditiveBlend(HumanPose& pose, const HumanPose& source, const HumanPoseMask& mask, float w)
{
    if (!(w > 0.0f))
        return;
    auto take = [w](auto& d, const auto& s)
    {
        using Part = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<Part, xform>)
        {
            // The added position is scaled and rotated by the pose's own transform, so this must
            // run before the next line changes d.q. The pose's scale is used but left as it is.
            d.t = d.t + rotate(d.q, s.t * w * d.s);
            d.q = qmul(d.q, weighted(s.q, w));
        }
        else
        {
            d = d + s * w;
        }
    };
    ForEachMaskedPart(pose, source, mask, take, [](auto&, const auto&) {});
}
} // namespace kinova
