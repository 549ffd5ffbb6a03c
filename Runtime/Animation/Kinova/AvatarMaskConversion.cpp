/*
 * Converts an avatar mask into the bit mask of the human pose and into the hashed, weighted path
 * list of a skeleton mask. The two conversions are independent: the first looks up a body part for
 * each bit in a fixed table, the second turns each element path into a CRC-32.
 */
#include "Runtime/Animation/Kinova/AvatarMaskConversion.h"

#include "Runtime/Animation/Kinova/NameHash.h"

namespace kinova
{
namespace
{
// The body part that includes each bit of the human pose mask.
constexpr uint8_t kBitParts[HumanPoseMask::kBitCount] = {
    kMaskRoot,
    // Body muscles 0 to 8: spine, chest and upper chest.
    kMaskBody,
    kMaskBody,
    kMaskBody,
    kMaskBody,
    kMaskBody,
    kMaskBody,
    kMaskBody,
    kMaskBody,
    kMaskBody,
    // Neck, head, eyes and jaw.
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskHead,
    kMaskLeftLeg,
    kMaskLeftLeg,
    kMaskLeftLeg,
    kMaskLeftLeg,
    kMaskLeftLeg,
    kMaskLeftLeg,
    kMaskLeftLeg,
    kMaskLeftLeg,
    kMaskRightLeg,
    kMaskRightLeg,
    kMaskRightLeg,
    kMaskRightLeg,
    kMaskRightLeg,
    kMaskRightLeg,
    kMaskRightLeg,
    kMaskRightLeg,
    kMaskLeftArm,
    kMaskLeftArm,
    kMaskLeftArm,
    kMaskLeftArm,
    kMaskLeftArm,
    kMaskLeftArm,
    kMaskLeftArm,
    kMaskLeftArm,
    kMaskLeftArm,
    kMaskRightArm,
    kMaskRightArm,
    kMaskRightArm,
    kMaskRightArm,
    kMaskRightArm,
    kMaskRightArm,
    kMaskRightArm,
    kMaskRightArm,
    kMaskRightArm,
    // The four goals.
    kMaskFirstGoal,
    kMaskFirstGoal + 1,
    kMaskFirstGoal + 2,
    kMaskFirstGoal + 3,
    kMaskLeftFingers,
    kMaskRightFingers,
    // Translation offsets: three of the body, then head, legs and arms.
    kMaskBody,
    kMaskBody,
    kMaskBody,
    kMaskHead,
    kMaskLeftLeg,
    kMaskRightLeg,
    kMaskLeftArm,
    kMaskRightArm,
};
} // namespace

// Several bits share one body part, so a zero for kMaskBody clears the body muscles and the three
// body translation offsets together. A bit without an entry in kBitParts would read as 0, which is
// kMaskRoot.
HumanPoseMask ToHumanPoseMask(const AvatarMaskData& mask)
{
    HumanPoseMask result;
    for (uint32_t bit = 0; bit < HumanPoseMask::kBitCount; ++bit)
        result.Set(bit, mask.m_BodyParts[kBitParts[bit]] != 0);
    return result;
}

SkeletonMask* ToSkeletonMask(const AvatarMaskData& mask, memory::Allocator& allocator)
{
    // No elements and a refused allocation both give null, so the pointer alone does not tell them
    // apart.
    if (mask.m_Elements.empty())
        return nullptr;
    // The pairs live in temporary memory that goes when this function returns, so the mask cannot
    // keep pointing at them.
    dynamic_array<SkeletonMaskElement> pairs(kMemTempAlloc);
    pairs.resize(mask.m_Elements.size());
    for (size_t i = 0; i < mask.m_Elements.size(); ++i)
    {
        pairs[i].m_PathHash = ComputeCrc32(mask.m_Elements[i].m_Path.c_str());
        pairs[i].m_Weight = mask.m_Elements[i].m_Weight;
    }
    return CreateSkeletonMask(uint32_t(pairs.size()), pairs.data(), allocator);
}
} // namespace kinova
