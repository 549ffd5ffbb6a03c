#pragma once

#include "Runtime/Animation/Kinova/Math.h"

#include <cstddef>
#include <cstdint>

// A humanoid pose in muscle space, independent of any skeleton: the root
// (centre of mass) transform, the look-at target, four IK goals, two hands,
// the 55 body muscles and the 8 translation offsets. Clips sample it, mixers
// and layers combine it with the operations below, and the avatar turns it
// into a skeleton pose (Human.h). The same record is the clip constant's
// delta pose in files; in memory every float3 is a float4 whose w is not
// written.
namespace kinova
{
struct HumanGoal
{
    math::xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    math::float3 m_HintT;
    float m_HintWeightT = 0.0f;

    static constexpr uint64_t kMinimumStreamSize = 64;
    static const char* GetTypeString() { return "HumanGoal"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HandPose
{
    // Per finger (thumb to little) its "1 Stretched", "Spread", "2 Stretched"
    // and "3 Stretched" values.
    static constexpr size_t kDoFCount = 20;
    math::xform m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Fresh: every transform the identity, everything else 0.
struct HumanPose
{
    // Left foot, right foot, left hand, right hand.
    static constexpr size_t kGoalCount = 4;
    static constexpr size_t kDoFCount = 55;
    static constexpr size_t kTDoFCount = 8;
    math::xform m_RootX;
    math::float3 m_LookAtPosition;
    math::float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};
    math::float3 m_TDoFArray[kTDoFCount];

    static const char* GetTypeString() { return "HumanPose"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

enum HumanGoalIndex : uint32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal = 1,
    kLeftHandGoal = 2,
    kRightHandGoal = 3
};

// Which parts of a pose an operation takes: 70 bits in three words, bit k
// being bit k mod 32 of word k / 32.
struct HumanPoseMask
{
    static constexpr uint32_t kRootBit = 0;
    // Muscle m is bit 1 + m.
    static constexpr uint32_t kFirstMuscleBit = 1;
    // Goal g is bit 56 + g.
    static constexpr uint32_t kFirstGoalBit = 56;
    static constexpr uint32_t kLeftHandBit = 60;
    static constexpr uint32_t kRightHandBit = 61;
    // Translation offset i is bit 62 + i.
    static constexpr uint32_t kFirstTDoFBit = 62;
    static constexpr uint32_t kBitCount = 70;

    uint32_t m_Words[3] = {};

    bool Test(uint32_t bit) const { return ((m_Words[bit >> 5] >> (bit & 31u)) & 1u) != 0; }
    void Set(uint32_t bit, bool on)
    {
        const uint32_t flag = 1u << (bit & 31u);
        m_Words[bit >> 5] = on ? (m_Words[bit >> 5] | flag) : (m_Words[bit >> 5] & ~flag);
    }
    friend bool operator==(const HumanPoseMask& a, const HumanPoseMask& b)
    {
        return a.m_Words[0] == b.m_Words[0] && a.m_Words[1] == b.m_Words[1] && a.m_Words[2] == b.m_Words[2];
    }
};

// All 70 bits: the first two words all ones, the third 63.
HumanPoseMask FullHumanPoseMask();
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

// Each operation works in place on its first argument, which may also be
// one of the sources.

// The root's and goals' m_X to the identity; hand values, muscles and
// translation offsets to 0. Look-at, goal weights and hints, grab transforms
// and the hands' four scalars stay.
void HumanPoseReset(HumanPose& pose);
// An accumulator for HumanPoseAccumulate: root and goal translations 0 and
// rotations (0, 0, 0, 0), scales 1; hand values, muscles and offsets 0; the
// rest stays.
void HumanPoseClear(HumanPose& pose);

// Bit 0 of HumanPoseCopy's flags: leave the destination's root and goal
// transforms.
constexpr uint32_t kHumanPoseCopyKeepRootAndGoals = 1;
// The root's and goals' m_X (unless kept), then always the muscles, both
// hands' values and the offsets. Look-at, goal weights and hints, grab
// transforms and hand scalars are never copied.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, uint32_t flags);
// The parts whose bits are set from the source, the others reset (muscles,
// hand values and offsets 0, transforms the identity); the full mask is
// HumanPoseCopy with flags 0.
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
// Resets the parts whose bits are clear, as the masked copy does.
void HumanPoseResetUnmasked(HumanPose& pose, const HumanPoseMask& mask);

// Root and goals a composed with b; the values a + b.
void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
// Root and goals a expressed in b's frame (scale 1, not divided); the
// values a − b.
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
// Translations and values × w, rotations weighted towards the identity by
// w, scales 1.
void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float w);
// The left-right mirror image.
void HumanPoseMirror(HumanPose& pose);

// A mixer's weighted sum: HumanPoseClear, HumanPoseAccumulate per input,
// then HumanPoseFillRemainder with the summed weight. Translations are
// summed, not divided by the weight; rotations are summed on the
// accumulator's hemisphere and their missing weight filled with the
// identity.
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float w);
void HumanPoseFillRemainder(HumanPose& pose, float totalWeight);

// A layer over the pose by w, for the parts whose bits are set: nothing for
// w ≤ 0 (or not a number), the source's parts exactly from w = 1 on.
void HumanPoseBlend(HumanPose& pose, const HumanPose& source, const HumanPoseMask& mask, float w);
// An additive layer: the source's parts added by w, its transforms applied
// in the pose's own frame.
void HumanPoseAdditiveBlend(HumanPose& pose, const HumanPose& source, const HumanPoseMask& mask, float w);
} // namespace kinova
