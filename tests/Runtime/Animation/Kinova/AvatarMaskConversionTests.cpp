/*
 * Checks the conversion of an avatar mask into the two forms the runtime reads: a bit mask over
 * the human pose and a list of path hashes with weights. The bit helpers turn a mask into an
 * ascending list of bit numbers, so that expectations can be written as ranges.
 */
#include "Runtime/Animation/Kinova/AvatarMaskConversion.h"

#include "Runtime/Animation/Kinova/NameHash.h"

#include <gtest/gtest.h>

#include <vector>

namespace avatarmaskconversiontests
{
using namespace kinova;

// Lists the set bits of three 32-bit words in ascending order. Bit 65, for example, is bit 1 of
// word 2.
std::vector<uint32_t> Bits(const HumanPoseMask& mask)
{
    std::vector<uint32_t> bits;
    for (uint32_t bit = 0; bit < 96; ++bit)
        if ((mask.m_Words[bit / 32] >> (bit % 32)) & 1u)
            bits.push_back(bit);
    return bits;
}

// Both ends are included, so Range(62, 64) gives 62, 63 and 64.
std::vector<uint32_t> Range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> bits;
    for (uint32_t bit = first; bit <= last; ++bit)
        bits.push_back(bit);
    return bits;
}

// Appends the parts in the order given without sorting. Bits() returns ascending numbers, so the
// parts have to be listed in ascending order too.
std::vector<uint32_t> Join(std::vector<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(KinovaAvatarMask, EachBodyPartSetsItsBits)
{
    // Row number is body part number. Together the rows cover bits 0 to 69 with no bit used twice,
    // which is why switching on all parts gives exactly Range(0, 69) below.
    const std::vector<uint32_t> expected[kMaskBodyPartCount] = {
        {0},
        Join({Range(1, 9), Range(62, 64)}),
        Join({Range(10, 21), {65}}),
        Join({Range(22, 29), {66}}),
        Join({Range(30, 37), {67}}),
        Join({Range(38, 46), {68}}),
        Join({Range(47, 55), {69}}),
        {60},
        {61},
        {56},
        {57},
        {58},
        {59},
    };
    for (uint32_t part = 0; part < kMaskBodyPartCount; ++part)
    {
        AvatarMaskData mask;
        // The value 7 shows that a part counts as on for a number other than 1, and that the
        // number itself does not leak into the bits.
        mask.m_BodyParts[part] = 7;
        EXPECT_EQ(Bits(ToHumanPoseMask(mask)), expected[part]) << part;
    }
    AvatarMaskData all;
    for (uint32_t& flag : all.m_BodyParts)
        flag = 1;
    EXPECT_EQ(ToHumanPoseMask(all), FullHumanPoseMask());
    EXPECT_EQ(Bits(ToHumanPoseMask(all)), Range(0, 69));
    EXPECT_TRUE(Bits(ToHumanPoseMask(AvatarMaskData())).empty());
}

TEST(KinovaAvatarMask, SkeletonMaskHashesThePathsAsTheyAre)
{
    // The table is built before the first hash is computed in this test.
    BuildCrcTable();
    memory::KinovaAllocator allocator(kMemAnimation);
    // A mask without elements converts to null and not to an empty list, so callers must expect
    // null here.
    EXPECT_EQ(ToSkeletonMask(AvatarMaskData(), allocator), nullptr);

    // The elements keep their order, and a weight of 0 is kept as an entry and not dropped. Paths
    // are hashed with their slashes, so "/Hips/" and "Hips" are different entries.
    AvatarMaskData mask;
    mask.m_Elements.push_back(AvatarMaskElement{core::string(""), 1.0f});
    mask.m_Elements.push_back(AvatarMaskElement{core::string("Hips/Spine"), 0.5f});
    mask.m_Elements.push_back(AvatarMaskElement{core::string("/Hips/"), 0.0f});
    SkeletonMask* skeleton = ToSkeletonMask(mask, allocator);
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->m_Count, 3u);
    const SkeletonMaskElement* elements = skeleton->m_Data.Get();
    EXPECT_EQ(elements[0].m_PathHash, 0u);
    EXPECT_EQ(elements[0].m_Weight, 1.0f);
    EXPECT_EQ(elements[1].m_PathHash, ComputeCrc32("Hips/Spine"));
    EXPECT_EQ(elements[1].m_Weight, 0.5f);
    EXPECT_EQ(elements[2].m_PathHash, ComputeCrc32("/Hips/"));
    EXPECT_NE(elements[2].m_PathHash, ComputeCrc32("Hips"));
    DestroySkeletonMask(skeleton, allocator);
}
} // namespace avatarmaskconversiontests
