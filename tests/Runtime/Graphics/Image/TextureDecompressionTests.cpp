/*
 * Tests the decoding of ETC, PVRTC and ASTC images to RGBA32, along with the decompression
 * warnings and ConvertFormatSlices. Most decoding tests build blocks field by field or with a
 * codec, pass them to Decode, and compare PixelAt with colours worked out in the test. Decode
 * fills its output with 0xA5 first, so bytes that keep this value show where nothing was written.
 * The clipping tests take their expected pixels from the single-block decoder or a full decode,
 * and so check placement rather than colour.
 */
#include "Runtime/Graphics/Image/DecompressETC.h"
#include "Runtime/Graphics/Image/DecompressPVRTC.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "tests/Runtime/Graphics/Image/AstcTestCodec.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Rgba = std::array<int, 4>;

// A 64-bit block assembled field by field, written out big-endian (ETC).
struct EtcBlock
{
    uint64_t bits = 0;

    // Both bit numbers are inclusive. The old field is cleared first, so a test can change one
    // field of a finished block, and excess bits of value are cut off. A field must be narrower
    // than 64 bits, because the shift would otherwise be undefined.
    EtcBlock& Set(int high, int low, uint64_t value)
    {
        const uint64_t mask = ((uint64_t(1) << (high - low + 1)) - 1) << low;
        bits = (bits & ~mask) | ((value << low) & mask);
        return *this;
    }
    // Pixel index (msb, lsb) of texel x, y: column-major, lsb at bit x*4+y.
    EtcBlock& Index(int x, int y, int index)
    {
        const int i = x * 4 + y;
        // The two bits of an index lie 16 apart: texel (1, 2) has i = 6, so index 2 sets bit 22
        // and clears bit 6.
        Set(16 + i, 16 + i, uint64_t(index >> 1));
        return Set(i, i, uint64_t(index & 1));
    }
    // Rewrites just the low 32 bits, so it can follow the Set calls for the colour and mode fields
    // in a chain.
    EtcBlock& AllIndices(int (*pick)(int x, int y))
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                Index(x, y, pick(x, y));
        return *this;
    }
    // Adds to the vector instead of replacing it, which lets an alpha block and a colour block be
    // joined into one 16-byte block.
    void Append(std::vector<uint8_t>& out) const
    {
        for (int i = 7; i >= 0; --i)
            out.push_back(uint8_t(bits >> (8 * i)));
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        Append(out);
        return out;
    }
};

// Each column shows one index, so a single row of four texels covers the four values.
int IndexByColumn(int x, int)
{
    return x;
}
// Gives diagonals (row 0 is 0 1 2 3, row 1 is 1 2 3 0), so both halves of a block split into top
// and bottom see the four indices.
int IndexByRowAndColumn(int x, int y)
{
    return (x + y) & 3;
}

int Clamp(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Decodes a 4 x 4 image into a buffer with guard bytes behind it.
std::vector<uint8_t> Decode(TextureFormat format, const std::vector<uint8_t>& source, int width, int height,
                            int rowLength, int rowCount, int* result = nullptr, size_t extra = 64)
{
    // Uses the larger of rowCount and height, so rows the decoder should skip still exist in the
    // buffer and can be checked for 0xA5. Row length is in pixels, hence the factor 4.
    std::vector<uint8_t> out(size_t(rowLength) * std::max(rowCount, height) * 4 + extra, 0xA5);
    const int r = DecompressTextureImage(format, kTexFormatRGBA32, width, height, source.data(), source.size(),
                                         rowLength, rowCount, out.data());
    if (result != nullptr)
        *result = r;
    return out;
}

// There is no bounds check: x and y must lie in the buffer Decode made, and rowLength must be the
// value given to Decode.
Rgba PixelAt(const std::vector<uint8_t>& pixels, int rowLength, int x, int y)
{
    const uint8_t* p = pixels.data() + (size_t(y) * rowLength + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// One modifier moves the three colours alike, and each is then clamped by itself: (170, 85, 0)
// with -8 gives (162, 77, 0).
Rgba Offset(Rgba base, int modifier)
{
    return {Clamp(base[0] + modifier), Clamp(base[1] + modifier), Clamp(base[2] + modifier), 255};
}

TEST(ETCDecodeTest, IndividualModeUsesFourBitColoursPerSubBlockSideBySide)
{
    // Left sub-block (0xA, 0x5, 0x0) with table 0, right (0x3, 0xC, 0xF) with table 7.
    EtcBlock block;
    // The two colours are interleaved channel by channel: red of the left half, red of the right
    // half, then green and blue in the same way.
    block.Set(63, 60, 0xA).Set(59, 56, 0x3).Set(55, 52, 0x5).Set(51, 48, 0xC).Set(47, 44, 0x0).Set(43, 40, 0xF);
    // Bit 33 at 0 selects individual mode and bit 32 at 0 puts the halves side by side. The fields
    // at 39..37 and 36..34 are the table numbers.
    block.Set(39, 37, 0).Set(36, 34, 7).Set(33, 33, 0).Set(32, 32, 0).AllIndices(IndexByColumn);
    const std::vector<uint8_t> out = Decode(kTexFormatETC2_RGB, block.Bytes(), 4, 4, 4, 4);
    // Four-bit channels widen by repeating the digit: 0xA becomes 0xAA.
    const Rgba left{0xAA, 0x55, 0x00, 255};
    const Rgba right{0x33, 0xCC, 0xFF, 255};
    // Index 0: +small, 1: +large, 2: -small, 3: -large.
    const int table0[4] = {2, 8, -2, -8};
    const int table7[4] = {47, 183, -47, -183};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The index equals x, so the left half uses entries 0 and 1 and the right half 2 and
            // 3. Column 3 is (51, 204, 255) - 183, which clamps to (0, 21, 72).
            const Rgba expected = x < 2 ? Offset(left, table0[x]) : Offset(right, table7[x]);
            EXPECT_EQ(PixelAt(out, 4, x, y), expected) << x << "," << y;
        }
    // The image takes 4 * 4 * 4 = 64 bytes, so byte 64 is the first guard byte.
    EXPECT_EQ(out[64], 0xA5);
}

TEST(ETCDecodeTest, DifferentialModeAddsSignedDeltasAndFlipsToTopAndBottom)
{
    // Base (20, 10, 31) in five bits, deltas (-3, +3, 0): second base (17, 13, 31).
    EtcBlock block;
    // Deltas are three-bit two's complement, so 0b101 is -3. The sums 17, 13 and 31 stay within
    // 0..31; a sum outside that range would select one of the ETC2 modes in an ETC2 decoder.
    block.Set(63, 59, 20).Set(58, 56, 0b101).Set(55, 51, 10).Set(50, 48, 0b011).Set(47, 43, 31).Set(42, 40, 0);
    block.Set(39, 37, 1).Set(36, 34, 6).Set(33, 33, 1).Set(32, 32, 1).AllIndices(IndexByRowAndColumn);
    const std::vector<uint8_t> out = Decode(kTexFormatETC_RGB4, block.Bytes(), 4, 4, 4, 4);
    // Repeats the top three bits at the low end: 20 gives 160 | 5 = 165 and 10 gives 80 | 2 = 82.
    auto extend5 = [](int c) { return (c << 3) | (c >> 2); };
    const Rgba top{extend5(20), extend5(10), extend5(31), 255};
    const Rgba bottom{extend5(17), extend5(13), extend5(31), 255};
    const int table1[4] = {5, 17, -5, -17};
    const int table6[4] = {33, 106, -33, -106};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int index = IndexByRowAndColumn(x, y);
            const Rgba expected = y < 2 ? Offset(top, table1[index]) : Offset(bottom, table6[index]);
            EXPECT_EQ(PixelAt(out, 4, x, y), expected) << x << "," << y;
        }
    // Repeats one texel with plain numbers, so a mistake in extend5 cannot hide an equal mistake
    // in the decoder.
    EXPECT_EQ(PixelAt(out, 4, 0, 0), (Rgba{165 + 5, 82 + 5, 255, 255}));
}

// T mode: red overflows (r = 1, dr = -2). C1 = (6, 3, 12), C2 = (8, 8, 8),
// distance index 5 (32).
EtcBlock TModeBlock()
{
    EtcBlock block;
    // Bits 63..59 read as red 1 and bits 58..56 as 0b110, or -2; the sum -1 selects T mode. The
    // first colour's red is split around bit 58: 0b01 and 0b10 join to 6.
    block.Set(63, 61, 0).Set(60, 59, 1).Set(58, 58, 1).Set(57, 56, 2);
    block.Set(55, 52, 3).Set(51, 48, 12).Set(47, 44, 8).Set(43, 40, 8).Set(39, 36, 8);
    // The distance index is split as well: 0b10 from bits 35..34 and 1 from bit 32 make 0b101. Bit
    // 33 lies between them and is the opaque bit in the RGBA1 format.
    block.Set(35, 34, 0b10).Set(33, 33, 1).Set(32, 32, 1).AllIndices(IndexByColumn);
    return block;
}

TEST(ETCDecodeTest, TModePaintsOneBaseColourAndThreeAroundTheOther)
{
    const std::vector<uint8_t> out = Decode(kTexFormatETC2_RGB, TModeBlock().Bytes(), 4, 4, 4, 4);
    // In index order: the first colour, then the second colour plus 32, unchanged, and minus 32.
    // For 0x88 that is 0xA8, 0x88 and 0x68.
    const Rgba paint[4] = {
        {0x66, 0x33, 0xCC, 255}, {0xA8, 0xA8, 0xA8, 255}, {0x88, 0x88, 0x88, 255}, {0x68, 0x68, 0x68, 255}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(out, 4, x, y), paint[x]) << x << "," << y;
}

TEST(ETCDecodeTest, HModePaintsTwoColoursPlusAndMinusTheDistance)
{
    // Green overflows (g = 0, dg = -3). C1 = (9, 6, 2) >= C2 = (4, 4, 4), so the
    // order bit is 1: distance index 0b101 = 32.
    EtcBlock block;
    // Red must stay in range, as it is tested before green: 9 + 3 = 12. The first colour's green
    // is 0b011 followed by bit 52, which makes 6.
    block.Set(63, 63, 0).Set(62, 59, 9).Set(58, 56, 0b011).Set(55, 53, 0).Set(52, 52, 0).Set(51, 51, 0);
    // Bit 50 and the top two bits of the next field form green's delta 0b101, or -3. The first
    // colour's blue is bit 51 followed by 0b010, which makes 2.
    block.Set(50, 50, 1).Set(49, 47, 0b010).Set(46, 43, 4).Set(42, 39, 4).Set(38, 35, 4);
    block.Set(34, 34, 1).Set(33, 33, 1).Set(32, 32, 0).AllIndices(IndexByColumn);
    const std::vector<uint8_t> out = Decode(kTexFormatETC2_RGB, block.Bytes(), 4, 4, 4, 4);
    const Rgba paint[4] = {{0x99 + 32, 0x66 + 32, 0x22 + 32, 255},
                           {0x99 - 32, 0x66 - 32, 0x22 - 32, 255},
                           {0x44 + 32, 0x44 + 32, 0x44 + 32, 255},
                           {0x44 - 32, 0x44 - 32, 0x44 - 32, 255}};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PixelAt(out, 4, x, 1), paint[x]) << x;

    // Swapping the colours' order clears the order bit: distance index 0b100 = 23.
    block.Set(62, 59, 1);
    // Red 1 makes the first colour 0x162, below 0x444, while 0x962 was above it. The stored
    // distance bits are unchanged; the comparison alone moves the index from 5 to 4.
    const std::vector<uint8_t> swapped = Decode(kTexFormatETC2_RGB, block.Bytes(), 4, 4, 4, 4);
    EXPECT_EQ(PixelAt(swapped, 4, 0, 0), (Rgba{0x11 + 23, 0x66 + 23, 0x22 + 23, 255}));
    EXPECT_EQ(PixelAt(swapped, 4, 3, 0), (Rgba{0x44 - 23, 0x44 - 23, 0x44 - 23, 255}));
}

TEST(ETCDecodeTest, PlanarModeInterpolatesThreeCornerColours)
{
    // Blue overflows (b = 1, db = -3). O = (32, 80, 42), H = (63, 0, 42),
    // V = (0, 127, 42) in 6-7-6 bits.
    EtcBlock block;
    // Red (8 + 1) and green (4 + 1) must stay in range, because they are tested before blue. Green
    // 80 is split into a top bit of 1 and a low part of 16.
    block.Set(63, 63, 0).Set(62, 57, 32).Set(56, 56, 1).Set(55, 55, 0).Set(54, 49, 16).Set(48, 48, 1);
    // Bits 47..45 and 42 carry no colour; they just make blue's sum -2, which selects planar mode.
    // The origin's blue 42 is 0b101010, from bit 48, then 0b01, then 0b010.
    block.Set(47, 45, 0).Set(44, 43, 1).Set(42, 42, 1).Set(41, 39, 0b010).Set(38, 34, 31).Set(33, 33, 1);
    block.Set(32, 32, 1).Set(31, 25, 0).Set(24, 19, 42).Set(18, 13, 0).Set(12, 6, 127).Set(5, 0, 42);
    const std::vector<uint8_t> out = Decode(kTexFormatETC2_RGB, block.Bytes(), 4, 4, 4, 4);
    // Six bits widen as 32 to 128 | 2 = 130, and seven bits as 80 to 160 | 1 = 161.
    const int o[3] = {130, 161, 170}, h[3] = {255, 0, 170}, v[3] = {0, 255, 170};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            Rgba expected{0, 0, 0, 255};
            for (int c = 0; c < 3; ++c)
                expected[c] = Clamp((x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2);
            EXPECT_EQ(PixelAt(out, 4, x, y), expected) << x << "," << y;
        }
    // Worked for red: 3 * 125 + 3 * -130 + 4 * 130 + 2 = 507, and 507 >> 2 = 126.
    EXPECT_EQ(PixelAt(out, 4, 3, 3), (Rgba{126, 111, 170, 255}));
}

TEST(ETCDecodeTest, PunchThroughBlocksWithoutTheOpaqueBitHaveTransparentTexels)
{
    EtcBlock block;
    // The deltas are zero, so both halves share the base (16, 8, 4), which widens to (0x84, 0x42,
    // 0x21).
    block.Set(63, 59, 16).Set(58, 56, 0).Set(55, 51, 8).Set(50, 48, 0).Set(47, 43, 4).Set(42, 40, 0);
    // Bit 33 is the opaque bit in this format and no longer chooses individual mode, so the
    // colours are read as base plus delta although it is 0.
    block.Set(39, 37, 2).Set(36, 34, 2).Set(33, 33, 0).Set(32, 32, 0).AllIndices(IndexByColumn);
    const Rgba base{0x84, 0x42, 0x21, 255};
    const std::vector<uint8_t> out = Decode(kTexFormatETC2_RGBA1, block.Bytes(), 4, 4, 4, 4);
    // Index 0 keeps the base colour, 2 is transparent black.
    const Rgba clear{0, 0, 0, 0};
    const Rgba expected[4] = {base, Offset(base, 29), clear, Offset(base, -29)};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PixelAt(out, 4, x, 2), expected[x]) << x;

    // With the opaque bit the same block is an ordinary differential block.
    block.Set(33, 33, 1);
    const std::vector<uint8_t> opaque = Decode(kTexFormatETC2_RGBA1, block.Bytes(), 4, 4, 4, 4);
    // Index 0 now adds the small entry 9 of table 2, where the block without the opaque bit left
    // the base unchanged.
    EXPECT_EQ(PixelAt(opaque, 4, 0, 0), Offset(base, 9));
    EXPECT_EQ(PixelAt(opaque, 4, 2, 0), Offset(base, -9));

    // T mode without the opaque bit: paint colour 2 is transparent.
    EtcBlock t = TModeBlock();
    // Clears the opaque bit alone; the distance bits on either side of it stay, so paint colour 1
    // is still 0x88 + 32.
    t.Set(33, 33, 0);
    const std::vector<uint8_t> tOut = Decode(kTexFormatETC2_RGBA1, t.Bytes(), 4, 4, 4, 4);
    EXPECT_EQ(PixelAt(tOut, 4, 2, 0), clear);
    EXPECT_EQ(PixelAt(tOut, 4, 1, 0), (Rgba{0xA8, 0xA8, 0xA8, 255}));
}

TEST(ETCDecodeTest, EACAlphaUsesMultiplierTableAndColumnMajorIndicesOverTheColourBlock)
{
    struct Case
    {
        int base, multiplier, table;
        // Alpha for index 0 to 7, which is base + multiplier * table entry, clamped. Base 250 with
        // multiplier 15 falls by 45 to 205 at index 0 and stops at 255 for index 4. A multiplier
        // of 0 leaves the base everywhere.
        int expected[8];
    };
    const Case cases[] = {
        {100, 3, 13, {97, 94, 91, 70, 100, 103, 106, 127}},    {128, 1, 0, {125, 122, 119, 113, 130, 133, 136, 142}},
        {250, 15, 0, {205, 160, 115, 25, 255, 255, 255, 255}}, {5, 15, 15, {0, 0, 0, 0, 35, 65, 95, 125}},
        {77, 0, 4, {77, 77, 77, 77, 77, 77, 77, 77}},
    };
    const EtcBlock colour = TModeBlock();
    for (const Case& c : cases)
    {
        EtcBlock alpha;
        // Sixteen three-bit indices follow these fields and fill bits 47..0 exactly, so no bit is
        // left over.
        alpha.Set(63, 56, uint64_t(c.base)).Set(55, 52, uint64_t(c.multiplier)).Set(51, 48, uint64_t(c.table));
        // Texel i (column-major) gets index i mod 8 at bits 47-3i .. 45-3i.
        for (int i = 0; i < 16; ++i)
            alpha.Set(47 - 3 * i, 45 - 3 * i, uint64_t(i % 8));
        std::vector<uint8_t> bytes = alpha.Bytes();
        // The order matters: a 16-byte block holds its alpha half first and its colour half
        // second.
        colour.Append(bytes);
        const std::vector<uint8_t> out = Decode(kTexFormatETC2_RGBA8, bytes, 4, 4, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const Rgba px = PixelAt(out, 4, x, y);
                // Indices run down the columns, so columns 0 and 2 hold 0..3 and columns 1 and 3
                // hold 4..7. A decoder that ran along the rows would fail here.
                EXPECT_EQ(px[3], c.expected[(x * 4 + y) % 8]) << c.base << " " << x << "," << y;
                // Colour comes from the second half (T mode, paint by column).
                EXPECT_EQ(px[0], x == 0 ? 0x66 : x == 1 ? 0xA8 : x == 2 ? 0x88 : 0x68);
            }
    }
}

// Makes blocks that differ from one another, so a misplaced block shows up as wrong pixels. Small
// counts are expected: the alpha base 40 * i + 20 passes 255 from i = 6 and would be cut by Set.
std::vector<uint8_t> DistinctEtcBlocks(int count, int bytesPerBlock)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
    {
        if (bytesPerBlock == 16)
        {
            EtcBlock alpha;
            alpha.Set(63, 56, uint64_t(40 * i + 20)).Set(55, 52, 2).Set(51, 48, uint64_t(i));
            // The product outgrows 48 bits for larger i; Set keeps the low 48, so the fields above
            // are not disturbed.
            alpha.Set(47, 0, 0x924924924924ull * uint64_t(i + 1));
            alpha.Append(bytes);
        }
        EtcBlock block;
        block.Set(63, 60, uint64_t(i * 3)).Set(59, 56, uint64_t(15 - i)).Set(55, 52, uint64_t(i));
        block.Set(51, 48, 7).Set(47, 44, uint64_t(2 * i)).Set(43, 40, 9).Set(39, 37, uint64_t(i % 8));
        // Bit 33 stays 0, so this is individual mode for the RGB colour block and a block without
        // the opaque bit for RGBA1. The index product wraps at 32 bits.
        block.Set(36, 34, 3).Set(32, 32, uint64_t(i & 1)).Set(31, 0, 0x9C3A5E71u * uint32_t(i + 1));
        block.Append(bytes);
    }
    return bytes;
}

TEST(ETCDecodeTest, ImagesClipBlocksAtTheRowLengthAndRowCount)
{
    struct Case
    {
        TextureFormat format;
        int blockBytes;
    };
    for (const Case c : {Case{kTexFormatETC2_RGB, 8}, Case{kTexFormatETC2_RGBA1, 8}, Case{kTexFormatETC2_RGBA8, 16}})
    {
        const std::vector<uint8_t> source = DistinctEtcBlocks(4, c.blockBytes);
        const ETCVariant variant = c.format == kTexFormatETC2_RGB     ? ETCVariant::kRGB
                                   : c.format == kTexFormatETC2_RGBA1 ? ETCVariant::kRGBA1
                                                                      : ETCVariant::kRGBA8;
        // Indexed by block, then by texel in row order, then by channel.
        uint8_t blocks[4][16][4];
        for (int i = 0; i < 4; ++i)
            DecodeETCBlockPixels(source.data() + i * c.blockBytes, variant, blocks[i]);

        // 6 x 6 reads 2 x 2 blocks; rows stop at the row count.
        for (int rowCount : {6, 5, 1})
        {
            int result = 0;
            // With no guard bytes the buffer is exactly the 6 x 6 pixels, and the loops below look
            // at each of its bytes, including rows past rowCount.
            const std::vector<uint8_t> out = Decode(c.format, source, 6, 6, 6, rowCount, &result, 0);
            ASSERT_EQ(result, 1);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x)
                {
                    // Pixel (5, 4) comes from block 1 * 2 + 1 = 3, texel 0 * 4 + 1 = 1.
                    const uint8_t* texel = blocks[(y / 4) * 2 + x / 4][(y % 4) * 4 + x % 4];
                    const Rgba expected =
                        y < rowCount ? Rgba{texel[0], texel[1], texel[2], texel[3]} : Rgba{0xA5, 0xA5, 0xA5, 0xA5};
                    ASSERT_EQ(PixelAt(out, 6, x, y), expected) << rowCount << ": " << x << "," << y;
                }
        }
    }

    // A 2 x 2 image writes only the top-left 2 x 2 of its one block.
    const std::vector<uint8_t> one = DistinctEtcBlocks(1, 8);
    uint8_t block[16][4];
    DecodeETCBlockPixels(one.data(), ETCVariant::kRGB, block);
    // The four pixels take 16 bytes, followed by 16 guard bytes that a decoder writing the whole
    // block would overwrite.
    const std::vector<uint8_t> small = Decode(kTexFormatETC2_RGB, one, 2, 2, 2, 2, nullptr, 16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(0, std::memcmp(&small[size_t(y * 2 + x) * 4], block[y * 4 + x], 4));
    for (size_t i = 16; i < small.size(); ++i)
        EXPECT_EQ(small[i], 0xA5) << i;
}

TEST(ETCDecodeTest, WholeBlockImagesMatchTheClippedPath)
{
    for (TextureFormat format : {kTexFormatETC_RGB4, kTexFormatETC2_RGBA1, kTexFormatETC2_RGBA8})
    {
        const std::vector<uint8_t> source = DistinctEtcBlocks(4, format == kTexFormatETC2_RGBA8 ? 16 : 8);
        // 8 x 8 takes the unclipped path; 7 x 7 into the same 8 x 8 buffer
        // reads the same blocks through the clipped one.
        const std::vector<uint8_t> whole = Decode(format, source, 8, 8, 8, 8);
        std::vector<uint8_t> shorter = source;
        const std::vector<uint8_t> clipped = Decode(format, shorter, 7, 7, 8, 8);
        // Equality also requires the 7 x 7 call to fill column 7 and row 7, so ETC blocks are cut
        // at the row length and row count, not at the width and height. The guard bytes are
        // compared as well.
        EXPECT_EQ(whole, clipped) << format;
    }
}

TEST(DecompressTextureImageTest, RefusedInputsWriteNothing)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        int width, height;
        // Sizes sit at the limit or one byte or block below it. ETC2 RGB at 8 x 8 needs 2 * 2 * 8
        // = 32 bytes, and 6 x 6 rounds up to the same. The PVRTC sizes that are not powers of two
        // get 256 bytes, so it is their shape that is refused, not a lack of data.
        size_t bytes;
        int result;
    };
    const Case cases[] = {
        {"DXT1 has no decoder", kTexFormatDXT1, 4, 4, 8, 0},
        {"BC7 has no decoder", kTexFormatBC7, 4, 4, 16, 0},
        {"EAC R has no decoder", kTexFormatEAC_R, 4, 4, 8, 0},
        {"crunched ETC has no decoder", kTexFormatETC_RGB4Crunched, 4, 4, 64, 0},
        {"plain formats are not decoded", kTexFormatRGBA32, 4, 4, 64, 0},
        {"ETC2 one byte short", kTexFormatETC2_RGB, 8, 8, 31, 0},
        {"ETC2 6 x 6 reads four blocks", kTexFormatETC2_RGB, 6, 6, 31, 0},
        {"ETC2 6 x 6 whole", kTexFormatETC2_RGB, 6, 6, 32, 1},
        {"ETC2 RGBA one block short", kTexFormatETC2_RGBA8, 8, 4, 16, 0},
        {"PVRTC 4 x 4 reads a 2 x 2 grid", kTexFormatPVRTC_RGB4, 4, 4, 31, 0},
        {"PVRTC 4 x 4 whole grid", kTexFormatPVRTC_RGB4, 4, 4, 32, 1},
        {"PVRTC 2 bpp 8 x 8 reads a 2 x 2 grid", kTexFormatPVRTC_RGBA2, 8, 8, 31, 0},
        {"PVRTC width not a power of two", kTexFormatPVRTC_RGBA4, 12, 8, 256, 0},
        {"PVRTC height not a power of two", kTexFormatPVRTC_RGB2, 16, 12, 256, 0},
        {"ASTC 6 x 6 in 4 x 4 reads four blocks", kTexFormatASTC_RGB_4x4, 6, 6, 63, 0},
        {"empty image", kTexFormatETC2_RGB, 0, 4, 64, 0},
        {"negative height", kTexFormatASTC_RGBA_8x8, 8, -8, 64, 0},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> source(c.bytes, 0x5B);
        // Room for the 16 x 16 pixels that the row length and row count passed below describe, at
        // 4 bytes each.
        std::vector<uint8_t> out(1024, 0xA5);
        const int result = DecompressTextureImage(c.format, kTexFormatRGBA32, c.width, c.height, source.data(),
                                                  source.size(), 16, 16, out.data());
        EXPECT_EQ(result, c.result) << c.what;
        // Accepted cases check the return value alone; their pixels are covered by the decoding
        // tests.
        if (c.result == 0)
        {
            EXPECT_EQ(out, std::vector<uint8_t>(1024, 0xA5)) << c.what;
        }
    }
}

// PVRTC colour words: B in the high half, A in the low half, bit 0 the mode.
constexpr uint32_t kOpaqueBlack = 0x8000;
// Bit 15 marks an opaque colour, followed by five bits per channel. The low half gives up the last
// blue bit to the mode, so tests add 1 to kOpaqueBlack to switch modes.
constexpr uint32_t kOpaqueWhiteB = 0xFFFF;

// A block is the modulation word and then the colour word, low byte first. As the blocks are
// identical, their storage order and the blending between neighbours cannot change the result.
std::vector<uint8_t> UniformPvrtc(int blocks, uint32_t modulation, uint32_t colour)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < blocks; ++i)
        for (uint32_t word : {modulation, colour})
            for (int b = 0; b < 4; ++b)
                bytes.push_back(uint8_t(word >> (8 * b)));
    return bytes;
}

TEST(PVRTCDecodeTest, MortonOrderOnSquareAndNonSquareGrids)
{
    struct Case
    {
        // The index interleaves the bits of x and y with y lowest: (2, 1) gives 0b1001 = 9. On a
        // grid that is not square, the spare high bits of the longer side go on top: (6, 3) on 8 x
        // 4 interleaves two bits of each to 13, and the remaining x bit adds 16, making 29.
        uint32_t x, y, across, down, index;
    };
    const Case cases[] = {
        {0, 0, 4, 4, 0},  {0, 1, 4, 4, 1}, {1, 0, 4, 4, 2},  {1, 1, 4, 4, 3},  {2, 1, 4, 4, 9},
        {3, 3, 4, 4, 15}, {1, 0, 2, 2, 2}, {5, 1, 8, 2, 11}, {7, 0, 8, 2, 14}, {1, 5, 2, 8, 11},
        {1, 4, 2, 8, 10}, {3, 1, 4, 2, 7}, {2, 0, 4, 2, 4},  {6, 3, 8, 4, 29},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVRTCMortonIndex(c.x, c.y, c.across, c.down), c.index)
            << c.x << "," << c.y << " on " << c.across << "x" << c.down;
    // A grid has at least two blocks each way, so 4 pixels count as 2 blocks, not 1. The flag
    // selects blocks 8 pixels wide instead of 4: 64 / 8 = 8.
    EXPECT_EQ(PVRTCBlocksAcross(4, false), 2);
    EXPECT_EQ(PVRTCBlocksAcross(8, true), 2);
    EXPECT_EQ(PVRTCBlocksAcross(64, true), 8);
    EXPECT_EQ(PVRTCBlocksDown(2), 2);
    EXPECT_EQ(PVRTCBlocksDown(32), 8);
}

TEST(PVRTCDecodeTest, FourBitModulationModes)
{
    // Every row of every block has values 0, 1, 2, 3 across.
    const uint32_t modulation = 0xE4E4E4E4u;
    struct Case
    {
        bool punchThrough;
        int red[4];
        int alpha[4];
    };
    // A is black and B white, so red shows the weight of B directly: 3/8 gives 95 and 5/8 gives
    // 159. With the mode bit set, both middle values weigh one half (127), and value 2 is also
    // transparent.
    const Case cases[] = {
        {false, {0, 255 * 3 / 8, 255 * 5 / 8, 255}, {255, 255, 255, 255}},
        {true, {0, 255 * 4 / 8, 255 * 4 / 8, 255}, {255, 255, 0, 255}},
    };
    for (const Case& c : cases)
    {
        const uint32_t colour = (kOpaqueWhiteB << 16) | kOpaqueBlack | (c.punchThrough ? 1u : 0u);
        int result = 0;
        const std::vector<uint8_t> out =
            Decode(kTexFormatPVRTC_RGBA4, UniformPvrtc(4, modulation, colour), 8, 8, 8, 8, &result);
        ASSERT_EQ(result, 1);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const Rgba px = PixelAt(out, 8, x, y);
                EXPECT_EQ(px[0], c.red[x % 4]) << c.punchThrough << " " << x << "," << y;
                // Blue must match red in both modes, which shows that the mode bit is not taken as
                // part of A's blue.
                EXPECT_EQ(px[2], c.red[x % 4]);
                EXPECT_EQ(px[3], c.alpha[x % 4]);
            }
    }
}

TEST(PVRTCDecodeTest, TwoBitModulationModes)
{
    struct Case
    {
        const char* what;
        // In an interpolated word, bit 0 chooses four neighbours (0) or two (1); for two, bit 20
        // chooses vertical (1) or horizontal (0). 0x00EF00FF differs from 0x00FF00FF in bit 20
        // alone. Averaging two full and two empty neighbours gives 127.
        uint32_t modulation;
        bool modeBit;
        // Red of texels (0,0) (1,0) (0,1) (1,1) of every block.
        int red[4];
    };
    // Interpolated words: stored texels (x ^ y even) on rows 0 and 2 hold 3, on
    // rows 1 and 3 hold 0.
    const Case cases[] = {
        {"direct: one bit per texel", 0x00000002u, false, {0, 255, 0, 0}},
        {"interpolated, vertical neighbours", 0x00FF00FFu, true, {255, 0, 255, 0}},
        {"interpolated, horizontal neighbours", 0x00EF00FFu, true, {255, 255, 0, 0}},
        {"interpolated, all four neighbours", 0x00FF00FEu, true, {255, 127, 127, 0}},
    };
    for (const Case& c : cases)
    {
        const uint32_t colour = (kOpaqueWhiteB << 16) | kOpaqueBlack | (c.modeBit ? 1u : 0u);
        // 16 x 8 at 2 bpp: a 2 x 2 grid of 8 x 4 blocks.
        const std::vector<uint8_t> out =
            Decode(kTexFormatPVRTC_RGB2, UniformPvrtc(4, c.modulation, colour), 16, 8, 16, 8);
        // Texel (1, 0) has its upper neighbour in the block above, so the top blocks also depend
        // on wrapping round to the bottom row.
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 2; ++bx)
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(PixelAt(out, 16, bx * 8 + i % 2, by * 4 + i / 2)[0], c.red[i])
                        << c.what << " block " << bx << "," << by << " texel " << i;
    }
}

TEST(PVRTCDecodeTest, ColoursInterpolateBetweenBlockCentresAndWrapAroundTheEdges)
{
    // 16 x 8 at 4 bpp: a 4 x 2 grid; each block's A and B are the same
    // opaque colour with red 8 x its column (in five bits), so modulation
    // does not matter.
    std::vector<uint8_t> bytes(4 * 2 * 8, 0);
    int red[4];
    for (uint32_t by = 0; by < 2; ++by)
        for (uint32_t bx = 0; bx < 4; ++bx)
        {
            // The columns get five-bit reds 1, 8, 16 and 24, which widen to 8, 66, 132 and 198.
            const uint32_t r5 = 8 * bx + (bx == 0 ? 1 : 0);
            red[bx] = int((r5 << 3) | (r5 >> 2));
            // B: 1 rrrrr ggggg bbbbb; A: 1 rrrrr ggggg bbbb m.
            const uint32_t colour = ((0x8000u | (r5 << 10)) << 16) | 0x8000u | (r5 << 10);
            // Blocks must be stored in Morton order, or the columns would come out shuffled. Bytes
            // 0 to 3 keep a modulation of zero, and the colour word goes into bytes 4 to 7.
            uint8_t* p = bytes.data() + PVRTCMortonIndex(bx, by, 4, 2) * 8;
            for (int b = 0; b < 4; ++b)
                p[4 + b] = uint8_t(colour >> (8 * b));
        }
    const std::vector<uint8_t> out = Decode(kTexFormatPVRTC_RGB4, bytes, 16, 8, 16, 8);
    struct Case
    {
        int x, expected;
    };
    // A block's own colour sits at its x = 2, and the share of the next block grows by a quarter
    // per pixel. Pixel 3 is (8 * 3 + 66) / 4 = 22, and pixel 0 is (198 + 8) / 2 = 103.
    const Case cases[] = {
        {2, red[0]},                     // block 0's centre
        {6, red[1]},                     // block 1's centre
        {3, (red[0] * 3 + red[1]) / 4},  // a quarter of the way to block 1
        {4, (red[0] + red[1]) / 2},      // half way
        {0, (red[3] + red[0]) / 2},      // wraps to the last column
        {1, (red[3] + red[0] * 3) / 4},  // a quarter back towards the last column
        {15, (red[3] * 3 + red[0]) / 4}, // wraps forward to column 0
    };
    // Both block rows hold the same colours, so vertical blending has no effect and one expected
    // value serves the eight rows.
    for (const Case& c : cases)
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(PixelAt(out, 16, c.x, y)[0], c.expected) << c.x << "," << y;
}

TEST(PVRTCDecodeTest, TranslucentColoursAndSmallImages)
{
    // B translucent: alpha 7 (4-bit 14), red 15, green 0, blue 8; every
    // texel fully B. A 4 x 4 image still reads the 2 x 2 grid.
    const uint32_t b = (7u << 12) | (15u << 8) | (0u << 4) | 8u;
    const std::vector<uint8_t> out =
        Decode(kTexFormatPVRTC_RGBA4, UniformPvrtc(4, 0xFFFFFFFFu, (b << 16) | kOpaqueBlack), 4, 4, 4, 4, nullptr, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(out, 4, x, y), (Rgba{255, 0, (17 << 3) | (17 >> 2), 0xEE}));
    for (size_t i = 64; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xA5);

    // Rows stop at the destination's height.
    const std::vector<uint8_t> clipped =
        Decode(kTexFormatPVRTC_RGBA4, UniformPvrtc(4, 0xFFFFFFFFu, (b << 16) | kOpaqueBlack), 4, 4, 4, 2, nullptr, 16);
    EXPECT_EQ(std::vector<uint8_t>(clipped.begin(), clipped.begin() + 32),
              std::vector<uint8_t>(out.begin(), out.begin() + 32));
    // Two rows of four pixels take 32 bytes. Decode still allocates four rows, so this covers the
    // two skipped rows as well as the guard bytes.
    for (size_t i = 32; i < clipped.size(); ++i)
        EXPECT_EQ(clipped[i], 0xA5) << i;
}

// ASTC: blocks made by the codec itself from a generated image.
std::vector<uint8_t> GeneratedImage(int width, int height, int seed)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Values must not wrap within an image, or the jump would break the error bounds. The
            // widest use here, 64 pixels with seed 12, reaches 63 * 3 + 12 = 201 in red.
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // Gentle slopes (at most 3 per pixel) in every channel.
            p[0] = uint8_t(x * 3 + seed);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t(200 - (x + y));
            p[3] = uint8_t(255 - x * 2);
        }
    return pixels;
}

TEST(ASTCDecodeTest, EveryFootprintDecodesTheCodecsBlocksWithinTheErrorBound)
{
    // Smooth gradients: the worst channel error stays small at every footprint.
    struct Case
    {
        TextureFormat rgb, rgba;
        int side, maxError;
    };
    const Case cases[] = {
        {kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGBA_4x4, 4, 8},
        {kTexFormatASTC_RGB_5x5, kTexFormatASTC_RGBA_5x5, 5, 10},
        {kTexFormatASTC_RGB_6x6, kTexFormatASTC_RGBA_6x6, 6, 12},
        {kTexFormatASTC_RGB_8x8, kTexFormatASTC_RGBA_8x8, 8, 16},
        {kTexFormatASTC_RGB_10x10, kTexFormatASTC_RGBA_10x10, 10, 20},
        {kTexFormatASTC_RGB_12x12, kTexFormatASTC_RGBA_12x12, 12, 24},
    };
    // 60 is not a multiple of 8, and 52 is a multiple of 4 alone among the block sides, so the
    // larger footprints also decode partial edge blocks.
    const int width = 60, height = 52;
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> image = GeneratedImage(width, height, c.side);
        AstcTestCodec codec(c.side);
        const std::vector<uint8_t> blocks = codec.Compress(image, width, height);
        int result = 0;
        // No guard bytes are requested, because the comparisons below need a buffer of exactly the
        // image's size.
        const std::vector<uint8_t> rgb = Decode(c.rgb, blocks, width, height, width, height, &result, 0);
        ASSERT_EQ(result, 1) << c.side;
        const std::vector<uint8_t> rgba = Decode(c.rgba, blocks, width, height, width, height, &result, 0);
        // The image's alpha falls from 255 across each row, so this also requires the RGB formats
        // to keep the stored alpha instead of forcing it to 255.
        EXPECT_EQ(rgb, rgba) << c.side;
        // This match must be exact; the tolerance below applies to the loss from compression, not
        // to the decoder.
        EXPECT_EQ(rgb, codec.Decompress(blocks, width, height)) << c.side;
        int worst = 0;
        for (size_t i = 0; i < image.size(); ++i)
            worst = std::max(worst, std::abs(int(rgb[i]) - int(image[i])));
        EXPECT_LE(worst, c.maxError) << c.side;
    }
}

TEST(ASTCDecodeTest, EdgeBlocksAndRowCount)
{
    // A 6 x 6 image in 4 x 4 blocks: four blocks, six rows of six pixels.
    const std::vector<uint8_t> image = GeneratedImage(6, 6, 3);
    AstcTestCodec codec(4);
    const std::vector<uint8_t> blocks = codec.Compress(image, 6, 6);
    // Two blocks each way at 16 bytes a block make 64.
    ASSERT_EQ(blocks.size(), 64u);
    const std::vector<uint8_t> full = Decode(kTexFormatASTC_RGB_4x4, blocks, 6, 6, 6, 6, nullptr, 32);
    for (size_t i = 0; i < 144; ++i)
        EXPECT_LE(std::abs(int(full[i]) - int(image[i])), 8) << i;
    // The pixels end at 6 * 6 * 4 = 144; the 32 bytes after them must stay untouched.
    for (size_t i = 144; i < full.size(); ++i)
        EXPECT_EQ(full[i], 0xA5) << i;

    // rowCount 3: three rows, the rest untouched; a wider destination row
    // keeps its padding.
    std::vector<uint8_t> out(8 * 6 * 4, 0xA5);
    ASSERT_EQ(DecompressTextureImage(kTexFormatASTC_RGB_4x4, kTexFormatRGBA32, 6, 6, blocks.data(), blocks.size(), 8, 3,
                                     out.data()),
              1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Unlike the ETC images above, an ASTC image is cut at its width: columns 6 and 7 keep
            // 0xA5 although the row has room for them.
            const Rgba expected = (y < 3 && x < 6) ? PixelAt(full, 6, x, y) : Rgba{0xA5, 0xA5, 0xA5, 0xA5};
            EXPECT_EQ(PixelAt(out, 8, x, y), expected) << x << "," << y;
        }
}

TEST(ASTCDecodeTest, ThreadsDecodingAtOnceGetTheSamePixels)
{
    const int width = 64, height = 48;
    std::vector<std::vector<uint8_t>> blocks;
    for (int side : {4, 6, 12})
    {
        AstcTestCodec codec(side);
        blocks.push_back(codec.Compress(GeneratedImage(width, height, side), width, height));
    }
    const TextureFormat formats[3] = {kTexFormatASTC_RGBA_4x4, kTexFormatASTC_RGB_6x6, kTexFormatASTC_RGBA_12x12};
    // The reference pixels are decoded before the threads start, so they come from one thread
    // alone and are just read afterwards.
    std::vector<std::vector<uint8_t>> expected;
    for (int i = 0; i < 3; ++i)
        expected.push_back(Decode(formats[i], blocks[i], width, height, width, height, nullptr, 0));

    std::vector<std::thread> threads;
    // Each thread has its own counter, so the increments need no lock.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 6; ++round)
                {
                    // At a given round, neighbouring threads use different block sizes, and a
                    // thread changes size from one round to the next; in six rounds it decodes
                    // each format twice.
                    const int i = (t + round) % 3;
                    if (Decode(formats[i], blocks[i], width, height, width, height, nullptr, 0) != expected[i])
                        ++mismatches[t];
                }
            });
    // The counters may be read after the joins alone, and destroying a thread that is still
    // joinable would end the process.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(TextureDecompressionWarningTest, OneLinePerFormatFamilyInTableOrder)
{
    struct Case
    {
        // A plain int, so the table can hold numbers such as -3 that belong to no family; the
        // expected line then shows the number itself.
        int format;
        const char* line;
    };
    const Case cases[] = {
        {10, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {12, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {30, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {33, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {34, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {35, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {36, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {41, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {44, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {45, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {47, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {48, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {59, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {24, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {25, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {26, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {27, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {28, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {29, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {60, "WARNING: Compressed texture format (60) is not supported, decompressing texture\n"},
        {11, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {-3, "WARNING: Compressed texture format (-3) is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the count of one line tied to a single call.
        LogCapture capture;
        WarnDecompressingTextureFormat(TextureFormat(c.format));
        ASSERT_EQ(capture.lines.size(), 1u) << c.format;
        EXPECT_EQ(capture.lines[0].text, c.line);
    }
    LogCapture capture;
    WarnDecompressingGraphicsFormat(GraphicsFormat(115));
    // With a GraphicsFormat the message names the exact format, not just its family.
    EXPECT_EQ(capture.Text(),
              "WARNING: RGB Compressed ETC2 UNorm texture format is not supported, decompressing texture\n");
}

TEST(ConvertFormatSlicesTest, CompressedSourcesDecodeWholeAndIgnoreRowBytesAndSlices)
{
    const std::vector<uint8_t> source = DistinctEtcBlocks(4, 8);
    const std::vector<uint8_t> expected = Decode(kTexFormatETC2_RGB, source, 8, 8, 8, 8, nullptr, 0);
    std::vector<uint8_t> converted(8 * 8 * 4 + 64, 0xA5);
    // GraphicsFormat 115: ETC2 RGB (UNorm).
    ConvertFormatSlices(GraphicsFormat(115), source.data(), kFormatR8G8B8A8_UNorm, converted.data(), 999, 8, 8, 5);
    // The image is 8 * 8 * 4 = 256 bytes. Honouring the 999-byte rows or the five slices would
    // write well past them, so the 64 bytes behind must still be 0xA5.
    EXPECT_EQ(std::vector<uint8_t>(converted.begin(), converted.begin() + 256), expected);
    EXPECT_EQ(std::vector<uint8_t>(converted.begin() + 256, converted.end()), std::vector<uint8_t>(64, 0xA5));
}

TEST(ConvertFormatSlicesTest, PlainSlicesBlitOneAfterAnother)
{
    // Two 3 x 2 float slices into RGBA32, tight and with padded rows.
    std::vector<float> source(3 * 2 * 4 * 2);
    // Values cycle through 0, 0.25, 0.5, 0.75 and 1, which become 0, 64, 128, 191 and 255. A cycle
    // of five over four channels gives each channel changing values.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(i % 5) / 4.0f;
    std::vector<uint8_t> tight(3 * 2 * 4 * 2 + 16, 0xA5);
    // One float becomes one byte, so source and output share the index i across both slices.
    ConvertFormatSlicesTight(kFormatR32G32B32A32_SFloat, source.data(), kFormatR8G8B8A8_UNorm, tight.data(), 3, 2, 2);
    for (size_t i = 0; i < source.size(); ++i)
        EXPECT_EQ(tight[i], uint8_t(std::lround(source[i] * 255.0f))) << i;
    for (size_t i = source.size(); i < tight.size(); ++i)
        EXPECT_EQ(tight[i], 0xA5);

    // Padded rows: 16 bytes a row; slices still advance by the tight size.
    std::vector<uint8_t> padded(64, 0xA5);
    ConvertFormatSlices(kFormatR32G32B32A32_SFloat, source.data(), kFormatR8G8B8A8_UNorm, padded.data(), 16, 3, 2, 1);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(padded[size_t(y) * 16 + i], tight[size_t(y) * 12 + i]) << y << " " << i;
    // A row holds 3 * 4 = 12 bytes of pixels, so byte 12 is the first padding byte of row 0.
    EXPECT_EQ(padded[12], 0xA5);
}
} // namespace
