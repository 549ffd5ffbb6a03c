/*
 * Packs small hand-made inputs into packed float, integer and quaternion vectors, and into the
 * compressed rotation curve that holds such vectors, then checks the stored bits, the unpacked
 * values and the refusals. Some tests use the pack calls; others set the count, bit size and bytes
 * by hand, so that damaged combinations reach the readers. The broadest test compares the block
 * decoders with a plain bit-by-bit reading of random bytes, on both reader paths. Unpack calls
 * return a bool that is checked before the output, and guard values around the output show writes
 * that went too far.
 */
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "tests/Runtime/Graphics/Mesh/PackedBitsPath.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// A std::vector can be compared directly with a braced list of expected bytes.
std::vector<uint8_t> BytesOf(const dynamic_array<uint8_t>& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

// The four codes are 0, 3, 2 and 1, placed at bits 0, 2, 4 and 6: 0 + 0x0C + 0x20 + 0x40 = 0x6C.
// Truncating instead of rounding would give 0x1C.
TEST(PackedFloatVector, PacksLeastSignificantBitFirstAndRoundsToTheNearestStep)
{
    // Range 1 in 2 bits: steps of 1/3; 0.25 rounds up to step 1, 0.5 to step 2.
    const float values[] = {0.0f, 1.0f, 0.5f, 0.25f};
    PackedFloatVector packed;
    // One float per item, 4 bytes from item to item, 4 items, 2 bits, and no adjustment of the
    // bits to the range.
    packed.PackFloats(values, 1, 4, 4, 2, false);
    EXPECT_EQ(packed.m_NumItems, 4u);
    EXPECT_EQ(packed.m_BitSize, 2);
    EXPECT_EQ(packed.m_Start, 0.0f);
    EXPECT_EQ(packed.m_Range, 1.0f);
    EXPECT_EQ(BytesOf(packed.m_Data), (std::vector<uint8_t>{0x6C}));

    float out[4] = {};
    ASSERT_TRUE(packed.UnpackFloats(out, 1, 4));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    // The expected thirds are divided in double and narrowed once. The comparison is exact, so
    // arithmetic that rounds to float in between could fail here.
    EXPECT_EQ(out[2], float(2.0 / 3.0));
    EXPECT_EQ(out[3], float(1.0 / 3.0));
}

// With adjustment on, the bit count follows the power of two of the range, which keeps the step
// about the same size: 4 bits over a range of 1 step by 1/15, and 7 bits over a range of 8 step by
// 8/127. The result stays within 0 to 24.
TEST(PackedFloatVector, RangeAdjustmentAndTheCapOnBits)
{
    struct Case
    {
        std::vector<float> values;
        int bits;
        bool adjust;
        uint8_t expectedBits;
    };
    const Case cases[] = {
        {{-2.0f, 6.0f}, 4, true, 7},     // range 8 adds three bits
        {{-2.0f, 6.0f}, 4, false, 4},    //
        {{0.0f, 1000.0f}, 20, true, 24}, // 20 + 10 capped
        {{0.0f, 0.25f}, 1, true, 0},     // 1 - 2 leaves no bits
        {{3.5f, 3.5f, 3.5f}, 16, true, 0},
    };
    for (const Case& c : cases)
    {
        PackedFloatVector packed;
        packed.PackFloats(c.values.data(), 1, 4, uint32_t(c.values.size()), c.bits, c.adjust);
        // The second value labels a failure, so a case needs at least two values.
        EXPECT_EQ(packed.m_BitSize, c.expectedBits) << c.values[1];
        // Bits are rounded up to whole bytes: two values of 7 bits are 14 bits and take 2 bytes,
        // while 0 bits leave the array empty.
        EXPECT_EQ(packed.m_Data.size(), (c.expectedBits * c.values.size() + 7) / 8);
    }
}

// With a range of 0 the start says everything about the values, so the 16 requested bits are
// dropped even without adjustment. The item count still tells how many floats there are.
TEST(PackedFloatVector, EqualValuesTakeNoBitsAndReadAsTheStart)
{
    const float values[] = {3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f};
    PackedFloatVector packed;
    packed.PackFloats(values, 3, 12, 2, 16, false);
    EXPECT_EQ(packed.m_BitSize, 0);
    EXPECT_TRUE(packed.m_Data.empty());
    EXPECT_EQ(packed.m_Start, 3.5f);
    float out[6] = {};
    ASSERT_TRUE(packed.UnpackFloats(out, 3, 12));
    for (float v : out)
        EXPECT_EQ(v, 3.5f);
}

TEST(PackedFloatVector, StridedItemsAndAStartIndex)
{
    // Two-float items inside four-float records, as normals inside vertices.
    const float records[] = {1, 2, 99, 99, 3, 4, 99, 99, 5, 6, 99, 99};
    PackedFloatVector packed;
    // Strides are in bytes, but m_NumItems counts floats: 3 items of 2 make 6. If the 99s in the
    // gaps were read, the range would be 98 instead of 5.
    packed.PackFloats(records, 2, 16, 3, 24, false);
    EXPECT_EQ(packed.m_NumItems, 6u);
    EXPECT_EQ(packed.m_Start, 1.0f);
    EXPECT_EQ(packed.m_Range, 5.0f);

    float out[3][3] = {};
    // The start index counts floats, so 2 skips exactly the first item; the last argument asks for
    // 2 items. Rows are 12 bytes apart, which leaves the third float of a row alone.
    ASSERT_TRUE(packed.UnpackFloats(out, 2, 12, 2, 2));
    // 24 bits over a range of 5 give steps of about 3e-7, inside the tolerance.
    EXPECT_NEAR(out[0][0], 3.0f, 1e-6f);
    EXPECT_NEAR(out[0][1], 4.0f, 1e-6f);
    EXPECT_NEAR(out[1][0], 5.0f, 1e-6f);
    EXPECT_NEAR(out[1][1], 6.0f, 1e-6f);
    EXPECT_EQ(out[0][2], 0.0f);
    EXPECT_EQ(out[2][0], 0.0f);
}

// A refusal has to come before the first write, so that a caller who gets false still has its old
// output.
TEST(PackedFloatVector, RefusesToReadPastItsBytes)
{
    const float values[] = {0.0f, 1.0f, 2.0f, 3.0f};
    PackedFloatVector packed;
    packed.PackFloats(values, 1, 4, 4, 12, false);
    float out[8] = {};
    // Starting at 2 and taking 3 items of one float would need 5 values, and 4 are stored.
    EXPECT_FALSE(packed.UnpackFloats(out, 1, 4, 2, 3)); // items past the count
    EXPECT_FALSE(packed.UnpackFloats(out, 1, 4, 5));    // a start past the count

    PackedFloatVector damaged = packed;
    // Four values of 12 bits fill exactly 6 bytes, so losing one byte already cuts into the last
    // value.
    damaged.m_Data.resize(damaged.m_Data.size() - 1);
    EXPECT_FALSE(damaged.IsConsistent());
    PackedFloatVector wide = packed;
    // A stored value has at most 32 bits, so 40 is refused as a bit size.
    wide.m_BitSize = 40;
    EXPECT_FALSE(wide.IsConsistent());
    // The marker shows that neither call below wrote even the leading values whose bytes are still
    // there.
    for (float& v : out)
        v = -7.0f;
    EXPECT_FALSE(damaged.UnpackFloats(out, 1, 4));
    EXPECT_FALSE(wide.UnpackFloats(out, 1, 4));
    for (float v : out)
        EXPECT_EQ(v, -7.0f);
}

// The largest value sets the bits for all: 256 needs 9, so 255 is stored in 9 as well, and the
// pair takes 18 bits in 3 bytes.
TEST(PackedIntVector, BitSizeFromTheLargestValueAndHandPackedBytes)
{
    struct Case
    {
        std::vector<uint32_t> values;
        uint8_t bits;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // 101, 001, 111, 010 from bit 0 up: the third value spans two bytes.
        {{5, 1, 7, 2}, 3, {0xCD, 0x05}},
        {{0, 0, 0}, 0, {}},
        {{1}, 1, {0x01}},
        {{0x80000000u, 1}, 32, {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}},
        {{255, 256}, 9, {0xFF, 0x00, 0x02}},
    };
    for (const Case& c : cases)
    {
        PackedIntVector packed;
        packed.PackInts(c.values.data(), uint32_t(c.values.size()));
        EXPECT_EQ(packed.m_BitSize, c.bits);
        EXPECT_EQ(BytesOf(packed.m_Data), c.bytes);
        // Starting from 77 shows that the case with 0 bits really writes its zeros.
        std::vector<uint32_t> out(c.values.size(), 77);
        ASSERT_TRUE(packed.UnpackInts(out.data()));
        EXPECT_EQ(out, c.values);
    }
}

TEST(PackedIntVector, SixteenBitFormsAndTheirLowBits)
{
    const uint16_t indices[] = {0, 65535, 300};
    PackedIntVector packed;
    packed.PackInts(indices, 3);
    EXPECT_EQ(packed.m_BitSize, 16);
    uint16_t out[3] = {};
    ASSERT_TRUE(packed.UnpackInts(out));
    EXPECT_EQ(out[1], 65535);
    EXPECT_EQ(out[2], 300);

    // A value too wide for 16 bits is no failure: 0x12345 needs 17 bits, and the 16-bit output
    // keeps 0x2345.
    const uint32_t wide[] = {0x12345, 3};
    // Packing again into the same object replaces what it held.
    packed.PackInts(wide, 2);
    EXPECT_EQ(packed.m_BitSize, 17);
    ASSERT_TRUE(packed.UnpackInts(out));
    EXPECT_EQ(out[0], 0x2345);
    EXPECT_EQ(out[1], 3);
}

TEST(PackedIntVector, StoredBitSizesAboveThirtyTwoOrShortBytesReadNothing)
{
    PackedIntVector packed;
    packed.m_NumItems = 2;
    // 16 bytes are enough for two values of 33 bits (9 bytes) or 64 bits (16 bytes). For these
    // sizes the limit of 32 bits has to refuse, not the length of the data.
    packed.m_Data.resize(16, uint8_t(0xFF));
    uint32_t out[2] = {9, 9};
    for (uint8_t bits : {uint8_t(33), uint8_t(64), uint8_t(255)})
    {
        packed.m_BitSize = bits;
        EXPECT_FALSE(packed.UnpackInts(out)) << int(bits);
    }
    packed.m_BitSize = 32;
    packed.m_NumItems = 5; // 20 bytes needed, 16 stored
    EXPECT_FALSE(packed.UnpackInts(out));
    // The output keeps its 9 through all four refusals.
    EXPECT_EQ(out[0], 9u);
}

// Value j of a vector read one bit at a time: bit k of the whole is bit
// k mod 8 of byte k / 8.
std::vector<uint32_t> ReadBitByBit(const std::vector<uint8_t>& bytes, uint32_t bits, uint32_t count)
{
    // Bits are only ORed in, so the values must start at 0; with 0 bits they stay there. For 3-bit
    // values, bit 2 of value 2 is k = 8, the lowest bit of byte 1.
    std::vector<uint32_t> values(count, 0);
    for (uint32_t j = 0; j < count; ++j)
        for (uint32_t b = 0; b < bits; ++b)
        {
            const uint64_t k = uint64_t(j) * bits + b;
            values[j] |= uint32_t((bytes[k / 8] >> (k % 8)) & 1u) << b;
        }
    return values;
}

// Comparing patterns is stricter than comparing floats: it tells -0.0f from 0.0f, and a NaN equals
// itself. The copy avoids reading a float through an integer pointer, which C++ leaves undefined.
uint32_t FloatBits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

// The block decoders against the bit-by-bit reading, for every bit size and
// for counts on and off the 8-value groups and the blocks, with the bytes
// cut exactly at the last value (the last groups come from the padded copy)
// and with bytes to spare; on both paths of the readers.
TEST(PackedBitVector, DecodersAgreeWithABitByBitReadingAtEveryBitSize)
{
    for (bool avx2 : {false, true})
    {
        SCOPED_TRACE(avx2 ? "AVX2 path" : "plain path");
        // Lives for one pass of the outer loop, so its destructor runs before the next path is
        // chosen.
        const MeshTests::PackedBitsPath path(avx2);
        // Seeded again for each path, so both decode the same bytes and read from the same
        // positions.
        std::mt19937 random(1234);
        const uint32_t counts[] = {1, 3, 7, 8, 9, 15, 17, 63, 255, 257, 259, 511, 777, 1001};
        for (uint32_t bits = 0; bits <= 32; ++bits)
            for (uint32_t count : counts)
                for (uint32_t spare : {0u, 5u})
                {
                    SCOPED_TRACE(testing::Message() << bits << " bits, " << count << " values, " << spare << " spare");
                    // Three values of 5 bits are 15 bits and take 2 bytes. The unused top bits are
                    // filled with random data too, and must not leak into the last value.
                    std::vector<uint8_t> bytes((uint64_t(count) * bits + 7) / 8 + spare);
                    for (uint8_t& b : bytes)
                        b = uint8_t(random());
                    const std::vector<uint32_t> expected = ReadBitByBit(bytes, bits, count);

                    PackedIntVector ints;
                    ints.m_NumItems = count;
                    ints.m_BitSize = uint8_t(bits);
                    ints.m_Data.assign(bytes.begin(), bytes.end());
                    // The extra element guards the end: a decoder that writes whole groups must
                    // not spill past the count.
                    std::vector<uint32_t> out32(count + 1, 0xDEADBEEFu);
                    ASSERT_TRUE(ints.UnpackInts(out32.data()));
                    EXPECT_EQ(out32.back(), 0xDEADBEEFu);
                    out32.pop_back();
                    ASSERT_EQ(out32, expected);
                    std::vector<uint16_t> out16(count, 0xBEEF);
                    ASSERT_TRUE(ints.UnpackInts(out16.data()));
                    for (uint32_t j = 0; j < count; ++j)
                        ASSERT_EQ(out16[j], uint16_t(expected[j])) << j;

                    PackedFloatVector floats;
                    floats.m_NumItems = count;
                    floats.m_BitSize = uint8_t(bits);
                    floats.m_Range = 37.25f;
                    floats.m_Start = -3.5f;
                    floats.m_Data.assign(bytes.begin(), bytes.end());
                    // The step is the range over the largest code, so 3 bits give 37.25 / 7, about
                    // 5.32, and code 7 reads as 33.75. 32 bits are handled apart because shifting
                    // a 32-bit 1 by 32 is undefined, and 0 bits because the divisor would be 0.
                    const double scale = bits == 0 ? 0.0 : 37.25 / double(bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u);
                    // Computed in double and rounded to float once. The results are compared bit
                    // for bit, so a reader that rounds at other points can fail.
                    auto expectedFloat = [&](uint32_t j)
                    { return bits == 0 ? -3.5f : static_cast<float>(scale * double(expected[j]) - 3.5); };
                    // Items of 1 to 5 floats from a start off the groups, at a
                    // stride with a gap that must stay untouched.
                    for (uint32_t components = 1; components <= 5; ++components)
                    {
                        const uint32_t start = std::min(count, 5u);
                        // With 17 values and 5 components, 12 values remain after the start, which
                        // makes 2 whole items; the 2 left over are not written. Counts of 5 or
                        // less start at their very end and have no items, which must still
                        // succeed.
                        const uint32_t items = (count - start) / components;
                        const uint32_t stride = 4 * components + 4;
                        // A slot is one float larger than an item, matching the stride, and one
                        // more float guards the end.
                        std::vector<float> out(size_t(items) * (components + 1) + 1, 99.0f);
                        ASSERT_TRUE(floats.UnpackFloats(out.data(), components, stride, start));
                        for (uint32_t i = 0; i < items; ++i)
                        {
                            for (uint32_t c = 0; c < components; ++c)
                                ASSERT_EQ(FloatBits(out[i * (components + 1) + c]),
                                          FloatBits(expectedFloat(start + i * components + c)))
                                    << components << " components, item " << i;
                            ASSERT_EQ(out[i * (components + 1) + components], 99.0f);
                        }
                        EXPECT_EQ(out.back(), 99.0f);
                    }
                    // Items wider than a block.
                    if (count >= 300)
                    {
                        std::vector<float> out(600, 99.0f);
                        ASSERT_TRUE(floats.UnpackFloats(out.data(), 300, 1200, 0, 1));
                        for (uint32_t j = 0; j < 300; ++j)
                            ASSERT_EQ(FloatBits(out[j]), FloatBits(expectedFloat(j))) << j;
                        EXPECT_EQ(out[300], 99.0f);
                    }
                    // Blocks read from anywhere, over bytes that end where the
                    // allocation ends, so that a load past them is caught.
                    const PackedBitReader reader(bytes.data(), bytes.size(), bits);
                    uint32_t buffer[PackedBitReader::kBufferValues];
                    for (int trial = 0; trial < 9; ++trial)
                    {
                        // The last trial reads up to the last value.
                        const uint32_t first = trial == 8 ? count - std::min(count, 9u) : random() % count;
                        // Bounded by the values left after first and by the block size; adding 1
                        // keeps the length from being 0.
                        const uint32_t length =
                            trial == 8
                                ? count - first
                                : 1 + random() % std::min<uint32_t>(count - first, PackedBitReader::kBlockValues);
                        // The result is checked through the returned pointer, not through the
                        // buffer passed in.
                        const uint32_t* values = reader.Read(first, length, buffer);
                        for (uint32_t j = 0; j < length; ++j)
                            ASSERT_EQ(values[j], expected[first + j]) << first << " + " << j;
                    }
                }
    }
}

// From bit 0 up there are 3 bits of code, 9 of y, 10 of z and 10 of w. The numbers 0, 127, 767 and
// 255 shifted by 0, 3, 12 and 22 add up to 0x3FEFF3F8, whose low byte comes first.
TEST(PackedQuatVector, CodeSignAndTruncatedComponents)
{
    // Largest |x| (ties go to the lower index), positive: code 0; y gets 9
    // bits: -0.5 is 127.75 steps, stored truncated as 127; z and w 10 bits.
    const Quaternionf q(0.5f, -0.5f, 0.5f, -0.5f);
    PackedQuatVector packed;
    packed.PackQuats(&q, 1);
    EXPECT_EQ(BytesOf(packed.m_Data), (std::vector<uint8_t>{0xF8, 0xF3, 0xEF, 0x3F}));
    Quaternionf out;
    ASSERT_TRUE(packed.UnpackQuats(&out));
    EXPECT_FLOAT_EQ(out.y, float(127.0 / 255.5 - 1.0));
    // z is 1.5 × 511.5 = 767.25 steps and w is 0.5 × 511.5 = 255.75; both lose their fraction.
    EXPECT_FLOAT_EQ(out.z, float(767.0 / 511.5 - 1.0));
    EXPECT_FLOAT_EQ(out.w, float(255.0 / 511.5 - 1.0));
    // x has no bits of its own and follows from the unit length, so it collects the errors of the
    // other three. It comes back as about 0.496, hence the wider tolerance.
    EXPECT_NEAR(out.x, 0.5f, 0.005f);
}

// Unit length gives only the size of the largest component, so the code has to carry its sign.
TEST(PackedQuatVector, ANegativeLargestComponentKeepsItsSign)
{
    const std::vector<Quaternionf> quats = {
        {0.1f, 0.2f, -0.9f, 0.3741657f},
        {0.0f, 0.0f, 0.0f, -1.0f},
        {-0.8f, 0.6f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 0.0f},
    };
    PackedQuatVector packed;
    packed.PackQuats(quats.data(), uint32_t(quats.size()));
    // The low two bits hold the index, 2 for z, and a negative sign adds 4.
    EXPECT_EQ(packed.m_Data[0] & 7, 6); // z, negative
    std::vector<Quaternionf> out(quats.size());
    ASSERT_TRUE(packed.UnpackQuats(out.data()));
    for (size_t i = 0; i < quats.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out[i][c], quats[i][c], 0.01f) << i << " " << c;
}

TEST(PackedQuatVector, ShortBytesReadNothing)
{
    PackedQuatVector packed;
    packed.m_NumItems = 3;
    // Three quaternions of 4 bytes need 12, one more than there are.
    packed.m_Data.resize(11, uint8_t(0));
    Quaternionf out[3];
    EXPECT_FALSE(packed.UnpackQuats(out));
}

// Stored data depends on this order: the count, for floats also the range and the start, then the
// byte array with its length, and the bit size last. Padding follows both the array and the bit
// size.
TEST(PackedBitVector, StoredFieldsInOrder)
{
    const float values[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.75f};
    PackedFloatVector floats;
    // Five values of 2 bits are 10 bits, so the array has 2 bytes.
    floats.PackFloats(values, 1, 4, 5, 2, false);
    ::Bytes expected;
    expected.U32(5).F32(1.0f).F32(0.0f).U32(2).U8(floats.m_Data[0]).U8(floats.m_Data[1]).Align().U8(2).Align();
    EXPECT_EQ(ToVector(WriteToBytes(floats)), expected.data);

    dynamic_array<uint8_t> bytes = expected.Array();
    PackedFloatVector read;
    EXPECT_EQ(ReadFromBytes<BinaryStreamReader>(read, bytes), bytes.size());
    EXPECT_EQ(read.m_NumItems, 5u);
    EXPECT_EQ(read.m_BitSize, 2);
    EXPECT_EQ(BytesOf(read.m_Data), BytesOf(floats.m_Data));

    const uint32_t ints[] = {5, 1, 7, 2};
    PackedIntVector packedInts;
    packedInts.PackInts(ints, 4);
    ::Bytes expectedInts;
    expectedInts.U32(4).U32(2).U8(0xCD).U8(0x05).Align().U8(3).Align();
    EXPECT_EQ(ToVector(WriteToBytes(packedInts)), expectedInts.data);
}

// Key i is a unit rotation about y, with s = 0.1 × (i + 1) behind both its value and its slopes,
// so expected numbers can be worked out by hand. The two infinity modes differ, which makes a swap
// of them visible.
QuaternionCurve MakeCurve(std::vector<float> times, bool sameSlopes)
{
    QuaternionCurve curve;
    curve.path = "Root/Arm";
    for (size_t i = 0; i < times.size(); ++i)
    {
        const float s = 0.1f * float(i + 1);
        KeyframeTpl<Quaternionf> key(times[i], Quaternionf(0.0f, std::sin(s), 0.0f, std::cos(s)),
                                     Quaternionf(s, -s, 0.5f * s, 0.0f),
                                     sameSlopes ? Quaternionf(s, -s, 0.5f * s, 0.0f) : Quaternionf(-s, s, 0.0f, 1.0f));
        curve.curve.m_Curve.push_back(key);
    }
    curve.curve.SetPreInfinity(kWrapClamp);
    curve.curve.SetPostInfinity(kWrapRepeat);
    return curve;
}

// 0.5 is stored as 50, and 1.25 as its distance from there, 125 - 50 = 75.
TEST(CompressedAnimationCurve, KeyTimesInHundredthsAsDifferences)
{
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(MakeCurve({0.5f, 1.25f}, true));
    std::vector<uint32_t> times(2);
    ASSERT_TRUE(compressed.m_Times.UnpackInts(times.data()));
    EXPECT_EQ(times, (std::vector<uint32_t>{50, 75}));
    // Equal in and out slopes are stored once: 2 keys × 4 components.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 8u);
    EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6);
    EXPECT_EQ(compressed.m_PreInfinity, kWrapClamp);
    EXPECT_EQ(compressed.m_PostInfinity, kWrapRepeat);

    QuaternionCurve out;
    ASSERT_TRUE(compressed.DecompressQuatCurve(out));
    ASSERT_EQ(out.curve.GetKeyCount(), 2);
    // Exact, since both times are whole hundredths that a float holds without error.
    EXPECT_EQ(out.curve.GetKey(0).time, 0.5f);
    EXPECT_EQ(out.curve.GetKey(1).time, 1.25f);
    EXPECT_STREQ(out.path.c_str(), "Root/Arm");
    EXPECT_EQ(out.curve.GetPreInfinity(), kWrapClamp);
    EXPECT_EQ(out.curve.GetPostInfinity(), kWrapRepeat);
    EXPECT_NEAR(out.curve.GetKey(1).value.y, std::sin(0.2f), 0.005f);
    // One stored set feeds both slopes, so they match exactly even though they only approximate
    // the original.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out.curve.GetKey(1).inSlope[c], out.curve.GetKey(1).outSlope[c]);
}

TEST(CompressedAnimationCurve, DifferentOutSlopesTakeTheSecondHalf)
{
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(MakeCurve({0.0f, 1.0f, 2.0f}, false));
    // 3 keys × 4 components, once for the in slopes and once for the out slopes.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 24u);
    QuaternionCurve out;
    ASSERT_TRUE(compressed.DecompressQuatCurve(out));
    ASSERT_EQ(out.curve.GetKeyCount(), 3);
    // 6 bits over a range of 1.3: steps of about 0.02.
    EXPECT_NEAR(out.curve.GetKey(2).outSlope.w, 1.0f, 0.03f);
    // Key 2 has s = 0.3, so x is 0.3 going in and -0.3 going out. Swapped halves would miss by
    // 0.6.
    EXPECT_NEAR(out.curve.GetKey(2).outSlope.x, -0.3f, 0.03f);
    EXPECT_NEAR(out.curve.GetKey(2).inSlope.x, 0.3f, 0.03f);
}

TEST(CompressedAnimationCurve, NegativeTimesCountFromTheEarliestKey)
{
    const QuaternionCurve curve = MakeCurve({-0.5f, 0.25f}, true);
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(curve);
    std::vector<uint32_t> times(2);
    ASSERT_TRUE(compressed.m_Times.UnpackInts(times.data()));
    // The stored times are unsigned and can't hold -50. The earliest key becomes 0, and 0.25 -
    // (-0.5) gives 75.
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 75}));
}

TEST(CompressedAnimationCurve, DisagreeingCountsLeaveTheCurve)
{
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(MakeCurve({0.0f, 1.0f}, true));
    // This single key at time 3 has to survive all the refused calls.
    QuaternionCurve out = MakeCurve({3.0f}, true);
    ScriptingTests::LogEntries log;
    CompressedAnimationCurve fewerValues = compressed;
    fewerValues.m_Values.m_NumItems = 1;
    CompressedAnimationCurve oddSlopes = compressed;
    // Two keys go with 8 slopes, or 16 when the out slopes differ, but not with 7.
    oddSlopes.m_Slopes.m_NumItems = 7;
    CompressedAnimationCurve manyTimes = compressed;
    // Values of 0 bits need no bytes, so the size of the data can't expose this count; only
    // comparing it with the other vectors does. Four components for each of 0x40000000 keys are
    // 2^32, which wraps to 0 in 32 bits.
    manyTimes.m_Times.m_BitSize = 0;
    manyTimes.m_Times.m_NumItems = 0x40000000;
    for (const CompressedAnimationCurve* bad : {&fewerValues, &oddSlopes, &manyTimes})
    {
        EXPECT_FALSE(bad->DecompressQuatCurve(out));
        ASSERT_EQ(out.curve.GetKeyCount(), 1);
        EXPECT_EQ(out.curve.GetKey(0).time, 3.0f);
    }
    // One message for each refused curve.
    EXPECT_EQ(log.Count("Corrupt compressed rotation curve"), 3);
}
} // namespace
