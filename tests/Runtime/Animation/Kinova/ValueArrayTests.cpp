/*
 * Checks the value arrays, masks, weights, layout constants and clip curve map sets by building
 * each from a small layout and looking at both its contents and the memory requested for it. A
 * test lays out typed entries in a blob, creates records from that constant, runs one operation
 * and compares the result with a table or with a second way of computing it. Records from a
 * counting allocator are destroyed before its live count is read, so a block left behind shows as
 * a count above zero. The copy tests mark values with seeds, which lets the comparison helper tell
 * afterwards which values were taken from the source. The mask tests flatten the five kinds of
 * flags into one list so that a whole mask fits on one line of a table.
 */
#include "Runtime/Animation/Kinova/ValueArray.h"

#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace kinova;
using kinova::math::float4;
using kinova_test::CountingAllocator;
using kinova_test::LayoutValue;
using kinova_test::TestBlob;

// Turns a pointer into a number, so the tests can compute expected places by adding byte offsets
// and can compare pointers of different element types.
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Positions, quaternions, scales, floats, ints and bools by count, in that
// order of types.
std::vector<LayoutValue> Layout(uint32_t positions, uint32_t quaternions, uint32_t scales, uint32_t floats,
                                uint32_t ints, uint32_t bools)
{
    // A count of 0 adds no entries for its kind, which is how callers leave a kind out. Kinds go
    // in one after the other, so a kind's values are numbered in the order they are added.
    std::vector<LayoutValue> layout;
    const std::pair<uint32_t, uint32_t> kinds[] = {{positions, kValuePosition}, {quaternions, kValueQuaternion},
                                                   {scales, kValueScale},       {floats, kValueFloat},
                                                   {ints, kValueInt},           {bools, kValueBool}};
    // The size is read before the push, so ids run on across kinds without repeating: two
    // positions and one quaternion get 100, 101 and 102.
    for (const auto& kind : kinds)
        for (uint32_t i = 0; i < kind.first; ++i)
            layout.push_back(LayoutValue{100 + uint32_t(layout.size()), kind.second});
    return layout;
}

// Pins the memory layout as well as the values. Any code that finds an array by its offset, or
// frees the record with one call, depends on header and arrays sharing a single block.
TEST(KinovaValueArray, CreationIsOneBlockWithTheArraysInKindOrderAtTheirDefaults)
{
    TestBlob blob;
    // Types out of order, bools as 4 and 9, and codes no array holds.
    const ValueArrayConstant* constant = kinova_test::BuildValueLayout(blob, {{1, kValueBool},
                                                                              {2, kValueFloat},
                                                                              {3, kValueScale},
                                                                              {4, 2},
                                                                              {5, kValuePosition},
                                                                              {6, kValueTrigger},
                                                                              {7, kValueInt},
                                                                              {8, kValueQuaternion},
                                                                              {9, kValueBool},
                                                                              {10, 10},
                                                                              {11, kValuePosition},
                                                                              {12, kValueFloat},
                                                                              {13, kValueFloat}});
    // Counted by hand, the layout gives positions 5 and 11, quaternion 8, scale 3, floats 2, 12
    // and 13, int 7, and bools 1, 6 and 9, where 6 is the trigger. Entries 4 and 10 must add
    // neither a count nor any bytes.
    CountingAllocator allocator;
    ValueArray* values = CreateValueArray(constant, allocator);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(allocator.Requests().size(), 1u);
    // The header, four 16-byte vectors, four 4-byte numbers and three 1-byte bools make 96 + 64 +
    // 16 + 3 = 179 bytes. The size is not rounded up at the end.
    const size_t expectedSize = sizeof(ValueArray) + 16 * (2 + 1 + 1) + 4 * (3 + 1) + 3;
    EXPECT_EQ(sizeof(ValueArray), 96u);
    EXPECT_EQ(allocator.Requests()[0].size, expectedSize);
    EXPECT_EQ(allocator.Requests()[0].alignment, 64u);

    EXPECT_EQ(values->m_PositionCount, 2u);
    EXPECT_EQ(values->m_QuaternionCount, 1u);
    EXPECT_EQ(values->m_ScaleCount, 1u);
    EXPECT_EQ(values->m_FloatCount, 3u);
    EXPECT_EQ(values->m_IntCount, 1u);
    EXPECT_EQ(values->m_BoolCount, 3u);
    // Each array right after the one before, at its alignment.
    const uintptr_t base = Address(values);
    // The kinds go from the strictest alignment to the loosest, so no padding is needed between
    // them: 96 is a multiple of 16, the floats start at 160, the ints at 172 and the bools at 176.
    // Moving the bools forward would put the later numbers off their alignment.
    const struct
    {
        const char* kind;
        uintptr_t at;
        uintptr_t expected;
    } places[] = {
        {"positions", Address(values->m_PositionValues.Get()), base + 96},
        {"quaternions", Address(values->m_QuaternionValues.Get()), base + 96 + 32},
        {"scales", Address(values->m_ScaleValues.Get()), base + 96 + 48},
        {"floats", Address(values->m_FloatValues.Get()), base + 96 + 64},
        {"ints", Address(values->m_IntValues.Get()), base + 96 + 64 + 12},
        {"bools", Address(values->m_BoolValues.Get()), base + 96 + 64 + 16},
    };
    for (const auto& place : places)
        EXPECT_EQ(place.at, place.expected) << place.kind;
    // The arrays are placed relative to the record, so their own alignment holds only if the
    // record itself starts on the requested boundary.
    EXPECT_EQ(base % 64, 0u);

    // The last position is looked at rather than the first, which shows that filling reaches the
    // end of the array. The defaults differ by kind: a quaternion starts as the identity with w at
    // 1, and a scale as one on x, y and z.
    EXPECT_EQ(values->m_PositionValues.Get()[1], float4(0, 0, 0, 0));
    EXPECT_EQ(values->m_QuaternionValues.Get()[0], float4(0, 0, 0, 1));
    EXPECT_EQ(values->m_ScaleValues.Get()[0], float4(1, 1, 1, 0));
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(values->m_FloatValues.Get()[i], 0.0f);
        EXPECT_FALSE(values->m_BoolValues.Get()[i]);
    }
    EXPECT_EQ(values->m_IntValues.Get()[0], 0);
    // One deallocation frees the record and its arrays, as they share a block. Destroying null
    // must do nothing, so the count below stays at 1 after both calls.
    DestroyValueArray(values, allocator);
    DestroyValueArray(nullptr, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    EXPECT_EQ(allocator.Deallocations(), 1u);
}

// Guards the counting of entries against limits on size. If values were counted in groups, a group
// total that overflowed or a remainder that was dropped would give a wrong count here, while the
// small layouts elsewhere would still pass.
TEST(KinovaValueArray, LargeLayoutsAreCountedWhole)
{
    // Past a thousand values of one kind, and an odd total.
    TestBlob blob(size_t(1) << 17);
    // The counts add up to 3 + 1030 + 2 + 2047 + 1 + 1100 = 4183 entries. The blob is made with a
    // larger argument than in the other tests because it has to hold all of them.
    const ValueArrayConstant* constant = kinova_test::BuildValueLayout(blob, Layout(3, 1030, 2, 2047, 1, 1100));
    CountingAllocator allocator;
    ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->m_PositionCount, 3u);
    EXPECT_EQ(mask->m_QuaternionCount, 1030u);
    EXPECT_EQ(mask->m_ScaleCount, 2u);
    EXPECT_EQ(mask->m_FloatCount, 2047u);
    EXPECT_EQ(mask->m_IntCount, 1u);
    ValueArray* values = CreateValueArray(constant, allocator);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->m_BoolCount, 1100u);
    // The last of the 1030 quaternions holds the identity, so the defaults are written along the
    // whole array and not just near its start.
    EXPECT_EQ(values->m_QuaternionValues.Get()[1029], float4(0, 0, 0, 1));
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(values, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

// An empty record is still a real record: creation returns a header with zero counts and null
// arrays. Callers can therefore loop over the counts without a special case, and a null result
// keeps its meaning of failure.
TEST(KinovaValueArray, AnEmptyLayoutGivesEmptyRecords)
{
    TestBlob blob;
    const ValueArrayConstant* empty = kinova_test::BuildValueLayout(blob, {});
    // Codes no array holds count for nothing either.
    const ValueArrayConstant* unknown = kinova_test::BuildValueLayout(blob, {{1, 0}, {2, 5}});
    // The cast gives the null the same type as the other two elements. Without it the element type
    // of the braced list could not be deduced and the loop would not compile.
    for (const ValueArrayConstant* constant : {empty, unknown, static_cast<const ValueArrayConstant*>(nullptr)})
    {
        CountingAllocator allocator;
        ValueArray* values = CreateValueArray(constant, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
        ValueArrayWeights* weights = CreateValueArrayWeights(constant, allocator);
        ASSERT_NE(values, nullptr);
        ASSERT_NE(mask, nullptr);
        ASSERT_NE(weights, nullptr);
        // Three requests for three records means that each is a header alone. An extra request of
        // zero bytes for a mask or weights block would raise this number.
        EXPECT_EQ(allocator.Requests().size(), 3u) << "no blocks for masks and weights";
        EXPECT_EQ(allocator.Requests()[0].size, sizeof(ValueArray));
        // Six counts 0 and six null offsets; five of each in the mask and
        // the weights.
        EXPECT_EQ(values->m_PositionCount + values->m_QuaternionCount + values->m_ScaleCount + values->m_FloatCount +
                      values->m_IntCount + values->m_BoolCount,
                  0u);
        EXPECT_TRUE(values->m_PositionValues.IsNull() && values->m_QuaternionValues.IsNull() &&
                    values->m_ScaleValues.IsNull() && values->m_FloatValues.IsNull() && values->m_IntValues.IsNull() &&
                    values->m_BoolValues.IsNull());
        EXPECT_EQ(mask->m_PositionCount + mask->m_QuaternionCount + mask->m_ScaleCount + mask->m_FloatCount +
                      mask->m_IntCount,
                  0u);
        EXPECT_TRUE(mask->m_PositionValues.IsNull() && mask->m_QuaternionValues.IsNull() &&
                    mask->m_ScaleValues.IsNull() && mask->m_FloatValues.IsNull() && mask->m_IntValues.IsNull());
        EXPECT_EQ(weights->m_PositionCount + weights->m_QuaternionCount + weights->m_ScaleCount +
                      weights->m_FloatCount + weights->m_IntCount,
                  0u);
        EXPECT_TRUE(weights->m_PositionValues.IsNull() && weights->m_QuaternionValues.IsNull() &&
                    weights->m_ScaleValues.IsNull() && weights->m_FloatValues.IsNull() &&
                    weights->m_IntValues.IsNull());
        DestroyValueArray(values, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayWeights(weights, allocator);
        EXPECT_EQ(allocator.LiveCount(), 0u);
    }
}

// The layout has values of every kind on purpose. The float form must skip the others entirely,
// leaving their counts at zero and their arrays null, so code that walks the counts touches
// nothing but floats.
TEST(KinovaValueArray, TheFloatFormHoldsOnlyTheFloats)
{
    TestBlob blob;
    const ValueArrayConstant* constant = kinova_test::BuildValueLayout(blob, Layout(1, 2, 1, 3, 1, 2));
    CountingAllocator allocator;
    ValueArray* values = CreateValueArrayFloats(constant, allocator);
    ASSERT_NE(values, nullptr);
    // Here that is 96 + 12 = 108 bytes, as neither the vectors nor the ints and bools take up
    // space.
    EXPECT_EQ(allocator.Requests()[0].size, sizeof(ValueArray) + 3 * 4);
    EXPECT_EQ(allocator.Requests()[0].alignment, 64u);
    EXPECT_EQ(values->m_FloatCount, 3u);
    // With no vectors in front of them, the floats start directly after the header, at 96 and not
    // at the 160 of the full form in the first test.
    EXPECT_EQ(Address(values->m_FloatValues.Get()), Address(values) + sizeof(ValueArray));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(values->m_FloatValues.Get()[i], 0.0f);
    EXPECT_EQ(values->m_PositionCount + values->m_QuaternionCount + values->m_ScaleCount + values->m_IntCount +
                  values->m_BoolCount,
              0u);
    EXPECT_TRUE(values->m_PositionValues.IsNull());
    EXPECT_TRUE(values->m_QuaternionValues.IsNull());
    EXPECT_TRUE(values->m_ScaleValues.IsNull());
    EXPECT_TRUE(values->m_IntValues.IsNull());
    EXPECT_TRUE(values->m_BoolValues.IsNull());
    DestroyValueArray(values, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

// Unlike a value array, a mask or weights record takes two requests: first the header, then one
// block with all its entries. Destruction has to free both, and it has to find the start of the
// block even when some kinds are empty.
TEST(KinovaValueArray, MasksAndWeightsAreAHeaderAndOneBlock)
{
    struct Case
    {
        const char* name;
        std::vector<LayoutValue> layout;
        uint32_t counts[5]; // positions, quaternions, scales, floats, ints
    };
    // The counts are written out by hand and not taken from the layout, so a mistake in counting
    // cannot hide in both. The bools in two of the layouts have no place in the five counts,
    // because masks and weights hold none.
    const Case cases[] = {
        {"every kind", Layout(2, 1, 1, 2, 1, 2), {2, 1, 1, 2, 1}},
        // The weights header keeps ints fourth and floats fifth.
        {"two floats and an int", {{1, kValueFloat}, {2, kValueInt}, {3, kValueFloat}}, {0, 0, 0, 2, 1}},
        // The block starts at the quaternions: destruction must find it there.
        {"no positions", Layout(0, 2, 0, 1, 0, 1), {0, 2, 0, 1, 0}},
        {"only ints", Layout(0, 0, 0, 0, 3, 0), {0, 0, 0, 0, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBlob blob;
        const ValueArrayConstant* constant = kinova_test::BuildValueLayout(blob, c.layout);
        // This is the number of entries in each block. For the first case it is 2 + 1 + 1 + 2 + 1
        // = 7, which means 7 bytes of flags for the mask and 28 bytes of floats for the weights.
        const uint32_t total = c.counts[0] + c.counts[1] + c.counts[2] + c.counts[3] + c.counts[4];
        CountingAllocator allocator;

        ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(allocator.Requests().size(), 2u);
        EXPECT_EQ(allocator.Requests()[0].alignment, 8u);
        EXPECT_EQ(allocator.Requests()[1].size, total);
        EXPECT_EQ(allocator.Requests()[1].alignment, 1u);
        // Counts and arrays are collected in the order of the case table, so one index k means the
        // same kind in every comparison below.
        const uint32_t maskCounts[5] = {mask->m_PositionCount, mask->m_QuaternionCount, mask->m_ScaleCount,
                                        mask->m_FloatCount, mask->m_IntCount};
        const bool* maskArrays[5] = {mask->m_PositionValues.Get(), mask->m_QuaternionValues.Get(),
                                     mask->m_ScaleValues.Get(), mask->m_FloatValues.Get(), mask->m_IntValues.Get()};

        ValueArrayWeights* weights = CreateValueArrayWeights(constant, allocator);
        ASSERT_NE(weights, nullptr);
        // Requests are numbered across both records: 0 and 1 belong to the mask, 2 is the weights
        // header and 3 the weights block. Creating the weights before the mask would shift these
        // indices.
        ASSERT_EQ(allocator.Requests().size(), 4u);
        EXPECT_EQ(allocator.Requests()[3].size, total * 4u);
        EXPECT_EQ(allocator.Requests()[3].alignment, 4u);
        // Header order: positions, quaternions, scales, ints, floats.
        const uint32_t weightCounts[5] = {weights->m_PositionCount, weights->m_QuaternionCount, weights->m_ScaleCount,
                                          weights->m_FloatCount, weights->m_IntCount};
        const float* weightArrays[5] = {weights->m_PositionValues.Get(), weights->m_QuaternionValues.Get(),
                                        weights->m_ScaleValues.Get(), weights->m_FloatValues.Get(),
                                        weights->m_IntValues.Get()};
        // The header is read as raw bytes because access by member name would hide a swap of the
        // last two pairs. Each pair takes 16 bytes, so the fourth count lies at 48 and the fifth
        // at 64; memcpy reads them without breaking the aliasing rules.
        const unsigned char* header = reinterpret_cast<const unsigned char*>(weights);
        uint32_t fourth, fifth;
        std::memcpy(&fourth, header + 48, 4);
        std::memcpy(&fifth, header + 64, 4);
        EXPECT_EQ(fourth, c.counts[4]) << "ints in the fourth pair";
        EXPECT_EQ(fifth, c.counts[3]) << "floats in the fifth";

        // Both blocks in the order positions, quaternions, scales, floats,
        // ints, every kind right after the one before; empty kinds null.
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(maskCounts[k], c.counts[k]) << k;
            EXPECT_EQ(weightCounts[k], c.counts[k]) << k;
            EXPECT_EQ(maskArrays[k] == nullptr, c.counts[k] == 0) << k;
            EXPECT_EQ(weightArrays[k] == nullptr, c.counts[k] == 0) << k;
            for (uint32_t i = 0; i < c.counts[k]; ++i)
            {
                EXPECT_FALSE(maskArrays[k][i]);
                EXPECT_EQ(weightArrays[k][i], 0.0f);
            }
        }
        // Each holds the address where the next kind that is not empty should start, with 0
        // meaning that none has been seen yet. Empty kinds are skipped without moving it. With two
        // quaternions and one float, the float's flag must lie 2 bytes after the first quaternion
        // flag and its weight 8 bytes after the first quaternion weight.
        uintptr_t maskAt = 0, weightAt = 0;
        for (int k = 0; k < 5; ++k)
        {
            if (c.counts[k] == 0)
                continue;
            if (maskAt != 0)
            {
                EXPECT_EQ(Address(maskArrays[k]), maskAt) << k;
                EXPECT_EQ(Address(weightArrays[k]), weightAt) << k;
            }
            maskAt = Address(maskArrays[k]) + c.counts[k];
            weightAt = Address(weightArrays[k]) + 4 * c.counts[k];
        }

        // The weights were created as zeros, so clearing them straight away would prove nothing.
        // They are first set to a value that clearing has to remove, through a cast that takes off
        // the const of the local pointer table.
        for (int k = 0; k < 5; ++k)
            for (uint32_t i = 0; i < c.counts[k]; ++i)
                const_cast<float*>(weightArrays[k])[i] = 0.5f;
        ClearValueArrayWeights(weights);
        for (int k = 0; k < 5; ++k)
            for (uint32_t i = 0; i < c.counts[k]; ++i)
                EXPECT_EQ(weightArrays[k][i], 0.0f) << k;

        // Each call has to free a header and its block. The null calls must do nothing, and the
        // live count then shows whether any of the four blocks is left.
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayWeights(weights, allocator);
        DestroyValueArrayMask(nullptr, allocator);
        DestroyValueArrayWeights(nullptr, allocator);
        EXPECT_EQ(allocator.LiveCount(), 0u) << "nothing leaks";
    }
}

// Follows a layout constant through its life: created with default entries, cloned at a chosen
// length, created empty, filled later, and destroyed. A last part has the allocator refuse memory.
TEST(KinovaValueArray, ConstantsAreCreatedClonedAndDestroyed)
{
    CountingAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueFloat, 3, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(allocator.Requests().size(), 2u);
    EXPECT_EQ(allocator.Requests()[0].alignment, 8u);
    EXPECT_EQ(allocator.Requests()[1].size, 3 * sizeof(ValueConstant));
    EXPECT_EQ(allocator.Requests()[1].alignment, 4u);
    ASSERT_EQ(constant->m_ValueArray.size(), 3u);
    // New entries share the requested type and get a zero id, while their index counts up from 0.
    // They are thus usable as places in an array of that type before any ids are assigned.
    for (uint32_t i = 0; i < 3; ++i)
    {
        const ValueConstant& entry = constant->m_ValueArray.begin()[i];
        EXPECT_EQ(entry.m_ID, 0u);
        EXPECT_EQ(entry.m_Type, uint32_t(kValueFloat));
        EXPECT_EQ(entry.m_Index, i);
    }
    // A marker in the second entry, the last one a clone of two entries keeps. Finding it in the
    // clone shows that entries are copied rather than created anew with a zero id.
    constant->m_ValueArray.begin()[1].m_ID = 77;

    ValueArrayConstant* clone = CloneValueArrayConstant(constant, 2, allocator);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->m_ValueArray.size(), 2u);
    EXPECT_EQ(clone->m_ValueArray.begin()[1].m_ID, 77u);
    EXPECT_EQ(clone->m_ValueArray.begin()[1].m_Type, uint32_t(kValueFloat));
    // The clone has entries of its own. If both constants pointed at the same block, the loop at
    // the end would free it twice.
    EXPECT_NE(clone->m_ValueArray.begin(), constant->m_ValueArray.begin());

    // With no entries there is no array, so the data offset must be null. Cloning with a count of
    // 0 gives the same result even though its source has three entries.
    ValueArrayConstant* none = CreateValueArrayConstant(kValueInt, 0, allocator);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->m_ValueArray.m_Data.IsNull());
    ValueArrayConstant* noneClone = CloneValueArrayConstant(constant, 0, allocator);
    ASSERT_NE(noneClone, nullptr);
    EXPECT_TRUE(noneClone->m_ValueArray.m_Data.IsNull());

    // Initialising works on a record that already exists. The empty constant from above gets two
    // entries here, and the ordinary destroy call below must free that array as well.
    EXPECT_TRUE(InitValueArrayConstant(none, kValueInt, 2, allocator));
    EXPECT_EQ(none->m_ValueArray.begin()[1].m_Type, uint32_t(kValueInt));
    EXPECT_EQ(none->m_ValueArray.begin()[1].m_Index, 1u);

    for (ValueArrayConstant* c : {constant, clone, none, noneClone})
        DestroyValueArrayConstant(c, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);

    // A separate allocator keeps the refusal out of the counts above. When creation cannot get all
    // its memory it must return null, and the live count of zero shows that it holds on to nothing
    // it had already received.
    CountingAllocator refusing;
    refusing.RefuseFrom(1);
    EXPECT_EQ(CreateValueArrayConstant(kValueFloat, 3, refusing), nullptr);
    EXPECT_EQ(refusing.LiveCount(), 0u);
}

// The result is a place in the whole layout and not within a type: id 0 is the only bool, yet it
// is found at 3. Id 9 occurs at 1 and 2 with different types, and the earlier entry wins. A
// missing id, an empty layout and a null one all give -1.
TEST(KinovaValueArray, FindValueIndexTakesTheFirstMatch)
{
    TestBlob blob;
    const ValueArrayConstant* constant =
        kinova_test::BuildValueLayout(blob, {{5, kValueFloat}, {9, kValueInt}, {9, kValueFloat}, {0, kValueBool}});
    const ValueArrayConstant* empty = kinova_test::BuildValueLayout(blob, {});
    const struct
    {
        const ValueArrayConstant* constant;
        uint32_t id;
        int32_t expected;
    } cases[] = {{constant, 5, 0},  {constant, 9, 1}, {constant, 0, 3},
                 {constant, 6, -1}, {empty, 5, -1},   {nullptr, 5, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindValueIndex(c.constant, c.id), c.expected) << c.id;
}

// Values by kind for the copy tests, each distinct.
struct Filled
{
    TestBlob blob;
    // The record comes from the blob's allocator and is not destroyed by this struct, so it must
    // not be used after the blob is gone.
    ValueArray* values;

    // Value i of a kind carries seed + i, so seeds must be further apart than the number of
    // values: 10 with twelve values reaches 21, well below 60. Bools can only tell two seeds apart
    // when these lie on either side of 50. The seeds are small whole numbers, so the float sums
    // and the conversion to int are exact.
    explicit Filled(const std::vector<LayoutValue>& layout, float seed)
    {
        values = CreateValueArray(kinova_test::BuildValueLayout(blob, layout), blob.Allocator());
        for (uint32_t i = 0; i < values->m_PositionCount; ++i)
            values->m_PositionValues.Get()[i] = float4(seed + i, 1, 2, 3);
        for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
            values->m_QuaternionValues.Get()[i] = float4(0, 0, seed + i, 1);
        for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
            values->m_ScaleValues.Get()[i] = float4(seed + i, seed, seed, 0);
        for (uint32_t i = 0; i < values->m_FloatCount; ++i)
            values->m_FloatValues.Get()[i] = seed + float(i);
        for (uint32_t i = 0; i < values->m_IntCount; ++i)
            values->m_IntValues.Get()[i] = int32_t(seed) + int32_t(i);
        for (uint32_t i = 0; i < values->m_BoolCount; ++i)
            values->m_BoolValues.Get()[i] = seed > 50.0f;
    }
};

// Which values of the destination came from the source (by the seed in the
// first component or the value).
struct Taken
{
    std::vector<bool> positions, quaternions, scales, floats, ints, bools;
};

// A value counts as taken only if it equals the source's value at the same index, so a copy that
// is shifted by one place is reported as not taken. For bools the seed given must be above 50;
// otherwise an untouched false would match.
Taken Compare(const ValueArray* values, float sourceSeed)
{
    Taken taken;
    for (uint32_t i = 0; i < values->m_PositionCount; ++i)
        taken.positions.push_back(values->m_PositionValues.Get()[i].x == sourceSeed + i);
    for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        taken.quaternions.push_back(values->m_QuaternionValues.Get()[i].z == sourceSeed + i);
    for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
        taken.scales.push_back(values->m_ScaleValues.Get()[i].x == sourceSeed + i);
    for (uint32_t i = 0; i < values->m_FloatCount; ++i)
        taken.floats.push_back(values->m_FloatValues.Get()[i] == sourceSeed + float(i));
    for (uint32_t i = 0; i < values->m_IntCount; ++i)
        taken.ints.push_back(values->m_IntValues.Get()[i] == int32_t(sourceSeed) + int32_t(i));
    for (uint32_t i = 0; i < values->m_BoolCount; ++i)
        taken.bools.push_back(values->m_BoolValues.Get()[i] == (sourceSeed > 50.0f));
    return taken;
}

using Flags = std::vector<bool>;

// Covers the copies between records of different sizes. A full copy handles as many values as both
// sides have, a masked copy further needs the flag to be set, and an element copy skips -1 and any
// index that one side lacks. Values that are not copied keep what the destination held.
TEST(KinovaValueArray, CopiesTakeTheSmallerCountOrTheMaskedValues)
{
    // The source has fewer values of some kinds, more of others; the heap
    // allocator's exact blocks let the sanitizer see any read or write past.
    const std::vector<LayoutValue> sourceLayout = Layout(1, 3, 2, 2, 3, 1);
    // Against the source this gives each relation between the counts: fewer in the source for
    // positions, floats and bools, more for quaternions and ints, equal for scales. The number of
    // shared values is 1, 2, 2, 2, 2 and 1 in kind order.
    const std::vector<LayoutValue> destinationLayout = Layout(2, 2, 2, 3, 2, 2);
    TestBlob maskBlob;
    ValueArrayMask* mask =
        CreateValueArrayMask(kinova_test::BuildValueLayout(maskBlob, destinationLayout), maskBlob.Allocator());
    mask->m_PositionValues.Get()[0] = true;
    mask->m_QuaternionValues.Get()[1] = true;
    mask->m_ScaleValues.Get()[0] = true;
    mask->m_ScaleValues.Get()[1] = true;
    mask->m_FloatValues.Get()[1] = true;
    // The source has just two floats, so this flag asks for one that does not exist. The masked
    // cases expect the third float to stay as it was.
    mask->m_FloatValues.Get()[2] = true;
    mask->m_IntValues.Get()[0] = true;

    struct Case
    {
        const char* name;
        // One signature for all operations lets them share a table. The lambdas capture nothing,
        // so they convert to plain function pointers, and those that need no mask ignore it.
        void (*operation)(const ValueArray*, ValueArray*, const ValueArrayMask*);
        Taken expected;
    };
    // Each list tells which destination values should come from the source. The masked copy
    // expects no bools, since a mask has no flags for them. The last case fails on both sides in
    // turn: position 1 is missing in the source, and quaternion 2 exists in the source but not in
    // the destination.
    const Case cases[] = {
        {"all kinds",
         [](const ValueArray* s, ValueArray* d, const ValueArrayMask*) { ValueArrayCopy(s, d); },
         {{true, false}, {true, true}, {true, true}, {true, true, false}, {true, true}, {true, false}}},
        {"floats",
         [](const ValueArray* s, ValueArray* d, const ValueArrayMask*) { ValueArrayCopyFloats(s, d); },
         {{false, false}, {false, false}, {false, false}, {true, true, false}, {false, false}, {false, false}}},
        {"masked",
         [](const ValueArray* s, ValueArray* d, const ValueArrayMask* m) { ValueArrayMaskedCopy(s, d, m); },
         {{true, false}, {false, true}, {true, true}, {false, true, false}, {true, false}, {false, false}}},
        {"masked floats",
         [](const ValueArray* s, ValueArray* d, const ValueArrayMask* m) { ValueArrayMaskedCopyFloats(s, d, m); },
         {{false, false}, {false, false}, {false, false}, {false, true, false}, {false, false}, {false, false}}},
        {"root elements",
         [](const ValueArray* s, ValueArray* d, const ValueArrayMask*) { ValueArrayCopyElements(0, -1, 1, s, d); },
         {{true, false}, {false, false}, {false, true}, {false, false, false}, {false, false}, {false, false}}},
        {"root element past the source",
         [](const ValueArray* s, ValueArray* d, const ValueArrayMask*) { ValueArrayCopyElements(1, 2, -1, s, d); },
         {{false, false}, {false, false}, {false, false}, {false, false, false}, {false, false}, {false, false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingAllocator heap;
        TestBlob layouts;
        ValueArray* source = CreateValueArray(kinova_test::BuildValueLayout(layouts, sourceLayout), heap);
        ValueArray* destination = CreateValueArray(kinova_test::BuildValueLayout(layouts, destinationLayout), heap);
        Filled sourceValues(sourceLayout, 60.0f);
        Filled destinationValues(destinationLayout, 10.0f);
        // The values are made in blobs and then moved into heap records of the same layout, so
        // every value is copied. The operation under test therefore runs on the heap records,
        // whose blocks end exactly where their data ends.
        ValueArrayCopy(sourceValues.values, source);
        ValueArrayCopy(destinationValues.values, destination);
        c.operation(source, destination, mask);
        const Taken taken = Compare(destination, 60.0f);
        EXPECT_EQ(taken.positions, c.expected.positions);
        EXPECT_EQ(taken.quaternions, c.expected.quaternions);
        EXPECT_EQ(taken.scales, c.expected.scales);
        EXPECT_EQ(taken.floats, c.expected.floats);
        EXPECT_EQ(taken.ints, c.expected.ints);
        EXPECT_EQ(taken.bools, c.expected.bools);
        DestroyValueArray(source, heap);
        DestroyValueArray(destination, heap);
    }

    // The int starts as 5, the seed, and lies directly behind the floats in the block. Clearing
    // one value too many would turn it to zero.
    Filled floats(Layout(1, 0, 0, 3, 1, 0), 5.0f);
    ValueArrayClearFloats(floats.values);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(floats.values->m_FloatValues.Get()[i], 0.0f);
    EXPECT_EQ(floats.values->m_IntValues.Get()[0], 5) << "only the floats";
}

// Both functions need two things before they copy an entry: a map index that is not negative and
// the same type on both sides. They differ in which layout the map is indexed by, the animator's
// for gathering and the controller's for scattering.
TEST(KinovaValueArray, GatherAndScatterCopyBetweenLayoutsByType)
{
    TestBlob blob;
    // The controller's layout and the animator's, mapped by a table.
    const ValueArrayConstant* controller = kinova_test::BuildValueLayout(blob, {{1, kValueFloat},
                                                                                {2, kValueInt},
                                                                                {3, kValueTrigger},
                                                                                {4, kValueBool},
                                                                                {5, kValueFloat},
                                                                                {6, kValuePosition},
                                                                                {7, kValueTrigger}});
    const ValueArrayConstant* animator = kinova_test::BuildValueLayout(blob, {{6, kValuePosition},
                                                                              {5, kValueFloat},
                                                                              {3, kValueTrigger},
                                                                              {2, kValueFloat},
                                                                              {1, kValueFloat},
                                                                              {7, kValueBool},
                                                                              {99, kValueInt}});
    ValueArray* controllerValues = CreateValueArray(controller, blob.Allocator());
    ValueArray* animatorValues = CreateValueArray(animator, blob.Allocator());
    // Every controller value differs from its default, so a value that arrives in the animator can
    // be told from one that was never written. Triggers share the bool array with bools in layout
    // order: entry 3 is bool 0, entry 4 is bool 1 and entry 7 is bool 2.
    controllerValues->m_FloatValues.Get()[0] = 1.5f;
    controllerValues->m_FloatValues.Get()[1] = 5.5f;
    controllerValues->m_IntValues.Get()[0] = 42;
    controllerValues->m_BoolValues.Get()[0] = true;
    controllerValues->m_BoolValues.Get()[1] = true;
    controllerValues->m_BoolValues.Get()[2] = true;
    controllerValues->m_PositionValues.Get()[0] = float4(1, 2, 3, 0);

    // Animator entry i takes controller entry map[i].
    const int32_t gatherMap[] = {5, 4, 2, 1, 0, 6, -1};
    // Take animator entry 1: the map gives controller entry 4, the second float, so 5.5 lands in
    // the animator's first float. The last entry has -1 and keeps its default, and the two pairs
    // with different types are left alone.
    ValueArrayGather(controller, controllerValues, animator, animatorValues, gatherMap);
    EXPECT_EQ(animatorValues->m_PositionValues.Get()[0], float4(1, 2, 3, 0));
    EXPECT_EQ(animatorValues->m_FloatValues.Get()[0], 5.5f);
    EXPECT_EQ(animatorValues->m_FloatValues.Get()[1], 0.0f) << "int into float: types differ";
    EXPECT_EQ(animatorValues->m_FloatValues.Get()[2], 1.5f);
    EXPECT_TRUE(animatorValues->m_BoolValues.Get()[0]) << "a trigger through the bools";
    EXPECT_FALSE(animatorValues->m_BoolValues.Get()[1]) << "9 into 4: types differ";
    EXPECT_EQ(animatorValues->m_IntValues.Get()[0], 0);

    // Controller entry i sends to animator entry map[i].
    ValueArray* back = CreateValueArray(controller, blob.Allocator());
    // The new controller record holds only defaults, so a scattered value shows as a return to
    // zero. These two are set to something else beforehand: the int has to be overwritten, while
    // the float has to stay.
    animatorValues->m_FloatValues.Get()[1] = 8.0f;
    animatorValues->m_IntValues.Get()[0] = 7;
    // No controller entry maps to animator entry 3, which is why its 8.0 survives. The bool at
    // index 3 goes nowhere because of its -1, and the last trigger meets a plain bool and is not
    // copied.
    const int32_t scatterMap[] = {4, 6, 2, -1, 1, 0, 5};
    ValueArrayScatter(controller, back, animator, animatorValues, scatterMap);
    EXPECT_EQ(animatorValues->m_FloatValues.Get()[2], 0.0f);
    EXPECT_EQ(animatorValues->m_IntValues.Get()[0], 0) << "int to int";
    EXPECT_FALSE(animatorValues->m_BoolValues.Get()[0]);
    EXPECT_EQ(animatorValues->m_FloatValues.Get()[0], 0.0f);
    EXPECT_EQ(animatorValues->m_FloatValues.Get()[1], 8.0f) << "untouched";
    EXPECT_EQ(animatorValues->m_PositionValues.Get()[0], float4(0, 0, 0, 0));
}

// A mask over two values of each kind, from flags in kind order.
struct TwoEach
{
    TestBlob blob;
    ValueArrayMask* mask;

    // Makes the same number of flags for each of the five kinds. The layout is given no bools, as
    // a mask would not hold them.
    explicit TwoEach(const Flags& flags, uint32_t perKind = 2)
    {
        mask = CreateValueArrayMask(
            kinova_test::BuildValueLayout(blob, Layout(perKind, perKind, perKind, perKind, perKind, 0)),
            blob.Allocator());
        Set(flags);
    }
    // A list shorter than the mask changes just the flags it covers. It must not be longer than
    // five times the count per kind, or the kind index would run past the table of arrays.
    void Set(const Flags& flags)
    {
        bool* arrays[5] = {mask->m_PositionValues.Get(), mask->m_QuaternionValues.Get(), mask->m_ScaleValues.Get(),
                           mask->m_FloatValues.Get(), mask->m_IntValues.Get()};
        const uint32_t perKind = mask->m_PositionCount;
        // The quotient picks the kind and the remainder the flag within it. With two per kind,
        // flag 7 goes to kind 3, place 1, which is the second float.
        for (size_t i = 0; i < flags.size(); ++i)
            arrays[i / perKind][i % perKind] = flags[i];
    }
    // Reads the flags back in the order that Set takes them, so a result can be compared directly
    // with a list in a table. It relies on all kinds having as many flags as the positions.
    Flags Get() const
    {
        const bool* arrays[5] = {mask->m_PositionValues.Get(), mask->m_QuaternionValues.Get(),
                                 mask->m_ScaleValues.Get(), mask->m_FloatValues.Get(), mask->m_IntValues.Get()};
        Flags flags;
        for (int k = 0; k < 5; ++k)
            for (uint32_t i = 0; i < mask->m_PositionCount; ++i)
                flags.push_back(arrays[k][i]);
        return flags;
    }
};

// Runs each mask operation on a fresh pair of masks and compares all ten flags, so a change
// outside the kinds or elements an operation is meant for is caught too.
TEST(KinovaValueArray, MaskLogic)
{
    //                  pos    quat   scale  float  int
    const Flags source = {1, 0, 0, 1, 1, 1, 1, 0, 1, 0};
    // Together with the source this covers the four input pairs of a logical operation: both set
    // in place 0, destination only in place 1, neither in place 2, source only in place 3. The two
    // float flags also differ from the source's, so that copying floats has a visible effect.
    const Flags start = {1, 1, 0, 0, 1, 0, 0, 1, 0, 1};
    struct Case
    {
        const char* name;
        void (*operation)(const ValueArrayMask*, ValueArrayMask*);
        Flags expected;
    };
    // The element operations take a position, a quaternion and a scale index, each of them -1 for
    // none. Setting with -1, 0 and 1 leaves the positions alone and changes flags 2 and 5 of the
    // list; copying with 1, 1 and 0 changes flags 1, 3 and 4.
    const Case cases[] = {
        {"fill",
         [](const ValueArrayMask*, ValueArrayMask* d) { ValueArrayMaskFill(d, true); },
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"clear",
         [](const ValueArrayMask*, ValueArrayMask* d) { ValueArrayMaskClear(d); },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"fill floats",
         [](const ValueArrayMask*, ValueArrayMask* d) { ValueArrayMaskFillFloats(d, true); },
         {1, 1, 0, 0, 1, 0, 1, 1, 0, 1}},
        {"clear floats",
         [](const ValueArrayMask*, ValueArrayMask* d) { ValueArrayMaskFillFloats(d, false); },
         {1, 1, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"copy", [](const ValueArrayMask* s, ValueArrayMask* d) { ValueArrayMaskCopy(s, d); }, source},
        {"copy floats",
         [](const ValueArrayMask* s, ValueArrayMask* d) { ValueArrayMaskCopyFloats(s, d); },
         {1, 1, 0, 0, 1, 0, 1, 0, 0, 1}},
        {"or",
         [](const ValueArrayMask* s, ValueArrayMask* d) { ValueArrayMaskOr(s, d); },
         {1, 1, 0, 1, 1, 1, 1, 1, 1, 1}},
        {"or floats",
         [](const ValueArrayMask* s, ValueArrayMask* d) { ValueArrayMaskOrFloats(s, d); },
         {1, 1, 0, 0, 1, 0, 1, 1, 0, 1}},
        {"and",
         [](const ValueArrayMask* s, ValueArrayMask* d) { ValueArrayMaskAnd(s, d); },
         {1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"invert",
         [](const ValueArrayMask*, ValueArrayMask* d) { ValueArrayMaskInvert(d); },
         {0, 0, 1, 1, 0, 1, 1, 0, 1, 0}},
        {"set root elements",
         [](const ValueArrayMask*, ValueArrayMask* d) { ValueArrayMaskSetElements(-1, 0, 1, d, true); },
         {1, 1, 1, 0, 1, 1, 0, 1, 0, 1}},
        {"clear root elements",
         [](const ValueArrayMask*, ValueArrayMask* d) { ValueArrayMaskClearElements(0, 1, -1, d); },
         {0, 1, 0, 0, 1, 0, 0, 1, 0, 1}},
        {"copy root elements",
         [](const ValueArrayMask* s, ValueArrayMask* d) { ValueArrayMaskCopyElements(1, 1, 0, s, d); },
         {1, 0, 0, 1, 1, 0, 0, 1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwoEach from(source);
        TwoEach to(start);
        c.operation(from.mask, to.mask);
        EXPECT_EQ(to.Get(), c.expected);
        // Operations that read the source must not write to it. Both masks come from the same
        // helper, so swapped arguments would show up here.
        EXPECT_EQ(from.Get(), source) << "the source stays";
    }
}

// Where the masks differ in length, the operations work on the flags both have. What lies beyond
// in a longer destination is kept and not treated as cleared.
TEST(KinovaValueArray, MaskLogicStaysInsideTheShorterMask)
{
    // One flag per kind beside three, each mask from the heap in blocks of
    // their exact size (the sanitizer sees a step past), both ways round.
    for (const bool longerSource : {false, true})
    {
        SCOPED_TRACE(longerSource ? "longer source" : "longer destination");
        TestBlob layouts;
        CountingAllocator heap;
        ValueArrayMask* shortMask =
            CreateValueArrayMask(kinova_test::BuildValueLayout(layouts, Layout(1, 1, 1, 1, 1, 0)), heap);
        ValueArrayMask* longMask =
            CreateValueArrayMask(kinova_test::BuildValueLayout(layouts, Layout(3, 3, 3, 3, 3, 0)), heap);
        // The short mask keeps its flags at false as created. The two therefore start out
        // opposite, and whichever is the source decides the shared flag.
        ValueArrayMaskFill(longMask, true);
        ValueArrayMask* source = longerSource ? longMask : shortMask;
        ValueArrayMask* destination = longerSource ? shortMask : longMask;
        ValueArrayMaskCopy(source, destination);
        ValueArrayMaskOr(source, destination);
        ValueArrayMaskAnd(source, destination);
        ValueArrayMaskCopyFloats(source, destination);
        ValueArrayMaskOrFloats(source, destination);
        // Index 2 exists in the long mask only, and indices 1, 2 and 5 lie past the end of the
        // short one, so neither this call nor the next may change a flag.
        ValueArrayMaskCopyElements(2, 2, 2, source, destination);
        ValueArrayMaskSetElements(1, 2, 5, shortMask, false);
        // Only the first flag of each kind is shared.
        const bool* longFlags[5] = {longMask->m_PositionValues.Get(), longMask->m_QuaternionValues.Get(),
                                    longMask->m_ScaleValues.Get(), longMask->m_FloatValues.Get(),
                                    longMask->m_IntValues.Get()};
        const bool* shortFlags[5] = {shortMask->m_PositionValues.Get(), shortMask->m_QuaternionValues.Get(),
                                     shortMask->m_ScaleValues.Get(), shortMask->m_FloatValues.Get(),
                                     shortMask->m_IntValues.Get()};
        // After the copy the first flag of both masks has the source's value, and the later
        // operations keep it, as combining equal flags changes nothing. The long mask's other two
        // stay true either way; an And that took missing source flags as false would clear them.
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(shortFlags[k][0], longerSource) << k;
            EXPECT_EQ(longFlags[k][0], longerSource) << k;
            EXPECT_TRUE(longFlags[k][1] && longFlags[k][2]) << k;
        }
        DestroyValueArrayMask(shortMask, heap);
        DestroyValueArrayMask(longMask, heap);
        EXPECT_EQ(heap.LiveCount(), 0u);
    }
}

// The combined function must leave the same values and the same mask as the separate steps it
// stands for. Running both on equal inputs checks this without writing out the results for each
// kind.
TEST(KinovaValueArray, CompletingFromDefaultsIsTheInvertAndCopyInvertSequence)
{
    // Twelve values of each kind: a run of eight written ones, then each
    // pattern of written against requested. Requested masks of the written
    // one's length and shorter (entries past them count as requested).
    constexpr uint32_t kCount = 12;
    const std::vector<LayoutValue> layout = Layout(kCount, kCount, kCount, kCount, kCount, 0);
    const bool writtenPattern[kCount] = {true, true, true, true, true, true, true, true, false, true, false, true};
    // Read against the written flags, entry 8 is requested but not written, 9 is both, 10 is
    // neither and 11 is written but not requested. Entry 8 is thus the only one needing its
    // default when the requested mask has full length.
    const bool requestedPattern[kCount] = {true, true, true, true, true, true, true, true, true, true, false, false};
    for (const uint32_t requestedCount : {kCount, 10u})
    {
        SCOPED_TRACE(requestedCount);
        TestBlob layouts;
        CountingAllocator heap;
        const ValueArrayConstant* full = kinova_test::BuildValueLayout(layouts, layout);
        const ValueArrayConstant* shortLayout = kinova_test::BuildValueLayout(
            layouts, Layout(requestedCount, requestedCount, requestedCount, requestedCount, requestedCount, 0));
        ValueArrayMask* requested = CreateValueArrayMask(shortLayout, heap);
        ValueArrayMask* sequence = CreateValueArrayMask(full, heap);
        ValueArrayMask* fused = CreateValueArrayMask(full, heap);
        bool* requestedFlags[5] = {requested->m_PositionValues.Get(), requested->m_QuaternionValues.Get(),
                                   requested->m_ScaleValues.Get(), requested->m_FloatValues.Get(),
                                   requested->m_IntValues.Get()};
        bool* sequenceFlags[5] = {sequence->m_PositionValues.Get(), sequence->m_QuaternionValues.Get(),
                                  sequence->m_ScaleValues.Get(), sequence->m_FloatValues.Get(),
                                  sequence->m_IntValues.Get()};
        for (int k = 0; k < 5; ++k)
        {
            for (uint32_t i = 0; i < requestedCount; ++i)
                requestedFlags[k][i] = requestedPattern[i];
            for (uint32_t i = 0; i < kCount; ++i)
                sequenceFlags[k][i] = writtenPattern[i];
        }
        // The written flags have to be copied before the sequence begins, because its first step
        // inverts them in place.
        ValueArrayMaskCopy(sequence, fused);
        Filled defaults(layout, 60.0f);
        Filled bySequence(layout, 10.0f);
        Filled byFusion(layout, 10.0f);

        // Inverting marks the unwritten entries, and And keeps those that are requested. The
        // masked copy fills exactly these with defaults. The second inversion then leaves a flag
        // false just where a default was copied: with the full mask entry 8 ends as false, and
        // entries 9, 10 and 11 as true.
        ValueArrayMaskInvert(sequence);
        ValueArrayMaskAnd(requested, sequence);
        ValueArrayMaskedCopy(defaults.values, bySequence.values, sequence);
        ValueArrayMaskInvert(sequence);
        // The arguments are the requested mask, the written mask that is changed in place, the
        // defaults to read and the values to complete.
        ValueArrayCompleteFromDefaults(requested, fused, defaults.values, byFusion.values);

        bool* fusedFlags[5] = {fused->m_PositionValues.Get(), fused->m_QuaternionValues.Get(),
                               fused->m_ScaleValues.Get(), fused->m_FloatValues.Get(), fused->m_IntValues.Get()};
        // The mask is part of the result, so its flags are compared as well as the values. Past
        // the requested length both ways must agree too.
        for (int k = 0; k < 5; ++k)
            for (uint32_t i = 0; i < kCount; ++i)
                EXPECT_EQ(fusedFlags[k][i], sequenceFlags[k][i]) << k << " " << i;
        const Taken expected = Compare(bySequence.values, 60.0f), taken = Compare(byFusion.values, 60.0f);
        EXPECT_EQ(taken.positions, expected.positions);
        EXPECT_EQ(taken.quaternions, expected.quaternions);
        EXPECT_EQ(taken.scales, expected.scales);
        EXPECT_EQ(taken.floats, expected.floats);
        EXPECT_EQ(taken.ints, expected.ints);
        // Only the requested, unwritten entries take their default.
        Flags defaulted(kCount, false);
        defaulted[8] = true;
        // With ten requested flags, entry 10 lies past their end and counts as requested, so it
        // takes its default. With twelve, its flag is there and is false, so it keeps its value.
        // This check against a fixed list also catches a mistake made by both ways alike.
        defaulted[10] = requestedCount < 11;
        EXPECT_EQ(taken.positions, defaulted);
        DestroyValueArrayMask(requested, heap);
        DestroyValueArrayMask(sequence, heap);
        DestroyValueArrayMask(fused, heap);
        EXPECT_EQ(heap.LiveCount(), 0u);
    }
}

// Destroying a set frees the set, its entries, its value constant and the index arrays of each
// entry. The clip and the pointer mapping in an entry are borrowed and have to be left alone.
TEST(KinovaValueArray, ClipCurveMapSetsOwnTheirArraysAndNotTheClips)
{
    {
        // This allocator lives in its own scope, so its counts do not mix with those of the larger
        // set below. With no clips there is no entry array, and a single deallocation is enough.
        CountingAllocator allocator;
        ClipCurveMapSet* set = CreateClipCurveMapSet(0, allocator);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(allocator.Requests().size(), 1u);
        EXPECT_EQ(set->clipCount, 0u);
        EXPECT_EQ(set->clips, nullptr);
        DestroyClipCurveMapSet(set, allocator);
        EXPECT_EQ(allocator.Deallocations(), 1u) << "only the set";
        DestroyClipCurveMapSet(nullptr, allocator);
        EXPECT_EQ(allocator.Deallocations(), 1u);
    }

    CountingAllocator allocator;
    ClipCurveMapSet* set = CreateClipCurveMapSet(3, allocator);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(allocator.Requests().size(), 2u);
    EXPECT_EQ(allocator.Requests()[0].alignment, 8u);
    EXPECT_EQ(allocator.Requests()[1].size, 3 * sizeof(ClipCurveMap));
    EXPECT_EQ(allocator.Requests()[1].alignment, 8u);
    EXPECT_EQ(set->clipCount, 3u);
    EXPECT_EQ(set->valueArrayConstant, nullptr);
    // An index or size that is not known starts as -1, since 0 would be a valid index.
    EXPECT_EQ(set->gravityWeightIndex, -1);
    EXPECT_EQ(set->mappingElementSize, -1);
    EXPECT_FALSE(set->hasRootCurves);
    // Comparing whole entries as bytes covers all fields at once, including those the test does
    // not name. Destruction depends on this: an index array that was never filled in has to be
    // null for it to be skipped.
    const unsigned char zero[sizeof(ClipCurveMap)] = {};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(0, std::memcmp(&set->clips[i], zero, sizeof(ClipCurveMap))) << "entry " << i << " zeroed";

    // Filled as the binding builder does: the clips and their mappings are
    // somebody else's (an allocator would fail the test if handed them).
    alignas(8) unsigned char clipStandIns[2][16];
    set->valueArrayConstant = CreateValueArrayConstant(kValueFloat, 2, allocator);
    for (uint32_t i = 0; i < 2; ++i)
    {
        ClipCurveMap& map = set->clips[i];
        map.clip = reinterpret_cast<AnimationClip*>(clipStandIns[i]);
        map.pptrCurveMapping = reinterpret_cast<const PPtr<Object>*>(clipStandIns[i] + 8);
        map.curveCount = 4;
        map.floatIndices = static_cast<int16_t*>(allocator.Allocate(4, 2));
        map.positionIndices = static_cast<int16_t*>(allocator.Allocate(2, 2));
        // The first entry gets all seven index arrays and the second just two, so destruction
        // meets entries with some arrays missing.
        if (i == 0)
        {
            map.quaternionIndices = static_cast<int16_t*>(allocator.Allocate(2, 2));
            map.eulerIndices = static_cast<int16_t*>(allocator.Allocate(2, 2));
            map.eulerRotationOrders = static_cast<int16_t*>(allocator.Allocate(2, 2));
            map.scaleIndices = static_cast<int16_t*>(allocator.Allocate(2, 2));
            map.pptrIndices = static_cast<int16_t*>(allocator.Allocate(2, 2));
        }
    }
    // The third clip has no Kinova clip data: recorded, nothing else.
    set->clips[2].clip = reinterpret_cast<AnimationClip*>(clipStandIns[1]);
    // In order these are the set and its entries, the constant and its values, seven arrays of the
    // first clip and two of the second, 13 blocks in all. The third clip adds none.
    EXPECT_EQ(allocator.LiveCount(), 2u + 2u + 7u + 2u);
    // The set is the only thing destroyed by hand; the constant and the index arrays must go with
    // it. The 13 deallocations below match the live blocks one for one.
    DestroyClipCurveMapSet(set, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u) << "every block freed";
    EXPECT_EQ(allocator.Deallocations(), 13u);
}
} // namespace
