/*
 * Checks the rules that answer questions about a texture format number: its bytes, family, block
 * size, GPU size, source mip, filtering and need for software decompression. Most expectations are
 * tables of numbers or inclusive ranges, walked in a loop that also tries values outside the known
 * formats. Several rules depend on the global GraphicsCaps record, so tests write its fields just
 * before calling the rule. The fixture puts a default record back around each test, which keeps
 * those writes from reaching the next one.
 */
#include "Runtime/Graphics/Texture/TextureFormatRules.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
bool InList(int value, std::initializer_list<int> list)
{
    for (int v : list)
        if (v == value)
            return true;
    return false;
}

// Both ends of a range count, so {15, 17} accepts 15, 16 and 17.
bool InRanges(int value, std::initializer_list<std::pair<int, int>> ranges)
{
    for (auto [first, last] : ranges)
        if (value >= first && value <= last)
            return true;
    return false;
}

// The rules read the process's capability record; each test starts from the
// defaults and leaves them behind.
class TextureFormatRules : public testing::Test
{
protected:
    // Runs once, ahead of the first SetUp, so the initializers have finished before a test
    // replaces the capability record.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override { GetGraphicsCaps() = GraphicsCaps(); }
    void TearDown() override { GetGraphicsCaps() = GraphicsCaps(); }
};

TEST_F(TextureFormatRules, BytesRowBytesAndPadding)
{
    const std::pair<int, int> bytes[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 3},
        {4, 4},
        {5, 4},
        {6, 16},
        {7, 2},
        {8, 3},
        {9, 2},
        {10, 0},
        {11, 0},
        {12, 0},
        {13, 2},
        {14, 4},
        {15, 2},
        {16, 4},
        {17, 8},
        {18, 4},
        {19, 8},
        {20, 16},
        {21, 2},
        {22, 4},
        {23, 12},
        {24, 0},
        {40, 0},
        {61, 0},
        {62, 2},
        {63, 1},
        {1000, 4},
        {1001, 1},
        {1002, 2},
        // Numbers from files outside both tables.
        {-1, 0},
        {64, 0},
        {999, 0},
        {1003, 0},
        {0x7FFFFFFF, 0},
        {int(0x80000000), 0},
    };
    for (auto [format, expected] : bytes)
    {
        SCOPED_TRACE(format);
        const TextureFormat f = TextureFormat(format);
        EXPECT_EQ(expected, GetBytesFromTextureFormat(f));
        // Row bytes are the width times the bytes per pixel, so a format of 0 bytes gives a row of
        // 0 for any width. A width of 7 would expose rounding up to an alignment.
        EXPECT_EQ(expected * 7, GetRowBytesFromWidthAndFormat(7, f));
        EXPECT_EQ(IsCompressedTextureFormat(f) ? 0 : expected, GetTextureFormatPadding(f));
    }
    EXPECT_EQ(300, GetRowBytesFromWidthAndFormat(100, kTexFormatRGB24));
    EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(100, kTexFormatDXT1));
    EXPECT_EQ(400, GetRowBytesFromWidthAndFormat(100, kTexFormatABGR32));
    EXPECT_EQ(0, GetTextureFormatPadding(kTexFormatDXT5));
    EXPECT_EQ(16, GetTextureFormatPadding(kTexFormatRGBAFloat));
    // A 32-bit product: it wraps instead of overflowing.
    EXPECT_EQ(int32_t(0x80000000u), GetRowBytesFromWidthAndFormat(0x20000000, kTexFormatRGBA32));
}

TEST_F(TextureFormatRules, FamiliesAndBlockSizes)
{
    for (int f = -1; f <= 1003; ++f)
    {
        // The numbers form two groups, a low one and one from 1000. The loop tests both with a few
        // numbers beyond their edges and leaves out 67 to 997.
        if (f > 66 && f < 998)
            continue;
        SCOPED_TRACE(f);
        const TextureFormat t = TextureFormat(f);
        // The families overlap without being equal. 28 and 29 count as compressed but not as
        // valid, while 60 to 63 are valid but not compressed.
        EXPECT_EQ(InRanges(f, {{10, 12}, {24, 29}, {30, 36}, {41, 47}, {48, 59}}), IsCompressedTextureFormat(t));
        EXPECT_EQ(InRanges(f, {{1, 27}, {30, 36}, {41, 47}, {48, 59}, {60, 63}}), IsValidTextureFormat(t));
        // Block size is 4 only for some compressed formats: 30 to 33 and 48 to 59 are compressed
        // too, yet report 1. Code that rounds sizes by this value therefore leaves those formats
        // alone.
        EXPECT_EQ(InRanges(f, {{10, 12}, {24, 29}, {34, 36}, {41, 47}}) ? 4 : 1, GetTextureFormatBlockSize(t));
        EXPECT_EQ(InRanges(f, {{15, 17}}), IsHalfFloatTextureFormat(t));
        EXPECT_EQ(InList(f, {6, 18, 19, 20, 23}), IsSingleFloatTextureFormat(t));
        // The smallest decode size is a separate rule from the block size: 30 and 31 have block
        // size 1 but need 16, and 28 and 29 have block size 4 but give 1.
        int decode = 1;
        if (InList(f, {30, 31}))
            decode = 16;
        else if (InList(f, {32, 33, 60, 61}))
            decode = 8;
        else if (InRanges(f, {{10, 12}, {24, 27}, {34, 36}, {41, 47}}))
            decode = 4;
        EXPECT_EQ(decode, GetMinimumDecodeSize(t));
    }
    EXPECT_FALSE(IsValidTextureFormat(TextureFormat(28)));
    EXPECT_FALSE(IsValidTextureFormat(TextureFormat(38)));
    EXPECT_TRUE(IsValidTextureFormat(kTexFormatRG16));
}

TEST_F(TextureFormatRules, GPUTextureSizeUnderEachNPOTSupport)
{
    struct Case
    {
        int npot;
        int32_t size;
        bool mips;
        TextureFormat format;
        int32_t expected;
    };
    // Support 2 keeps 100 as it is, 1 keeps it only without mips, and 0 rounds it to 128. Formats
    // with blocks of 4 are also rounded up to a multiple of 4, so 6 becomes 8 and 13 becomes 16,
    // while PVRTC with block size 1 stays at 13. A negative size gives 0. The power of two above
    // 0x40000001 does not fit in an int32_t, so the result stops at 0x7FFFFFFF.
    const Case cases[] = {
        {1, 100, false, kTexFormatRGBA32, 100},
        {0, 100, false, kTexFormatRGBA32, 128},
        {2, 100, false, kTexFormatRGBA32, 100},
        {2, 100, true, kTexFormatRGBA32, 100},
        {1, 100, true, kTexFormatRGBA32, 128},
        {0, 100, true, kTexFormatRGBA32, 128},
        {2, 6, false, kTexFormatDXT1, 8},
        {1, 6, false, kTexFormatDXT1, 8},
        {0, 6, false, kTexFormatDXT1, 8},
        {2, 13, true, kTexFormatETC2_RGB, 16},
        {2, 13, true, kTexFormatPVRTC_RGB4, 13},
        {0, 13, true, kTexFormatPVRTC_RGB4, 16},
        {0, 64, true, kTexFormatRGB24, 64},
        {0, 1, true, kTexFormatRGB24, 1},
        {0, 0, true, kTexFormatRGB24, 0},
        {2, -5, false, kTexFormatRGB24, 0},
        {0, 0x40000001, false, kTexFormatRGB24, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npot = c.npot;
        EXPECT_EQ(c.expected, GetGPUTextureSize(c.size, c.mips, c.format))
            << "npot " << c.npot << " size " << c.size << " mips " << c.mips << " format " << int(c.format);
    }
    // Compressed formats round to a power of two where the record asks for it,
    // unless support is full.
    GetGraphicsCaps().roundTextureSizesToPowerOfTwo = true;
    // Without the rounding flag, support 1 and no mips would leave 100 alone, since it is already
    // a multiple of 4. The 128 below comes from the flag, and RGBA32 shows that uncompressed
    // formats ignore it.
    GetGraphicsCaps().npot = 1;
    EXPECT_EQ(128, GetGPUTextureSize(100, false, kTexFormatETC2_RGB));
    EXPECT_EQ(100, GetGPUTextureSize(100, false, kTexFormatRGBA32));
    GetGraphicsCaps().npot = 2;
    EXPECT_EQ(100, GetGPUTextureSize(100, false, kTexFormatETC2_RGB));
}

TEST_F(TextureFormatRules, NPOTAllowance)
{
    // Support 1 allows other sizes only without mips, 2 allows them with mips as well, and 0
    // allows neither.
    const bool expected[3][2] = {{false, false}, {true, false}, {true, true}}; // [npot][mips]
    for (int npot = 0; npot < 3; ++npot)
    {
        GetGraphicsCaps().npot = npot;
        EXPECT_EQ(expected[npot][0], IsNPOTTextureAllowed(false)) << npot;
        EXPECT_EQ(expected[npot][1], IsNPOTTextureAllowed(true)) << npot;
    }
}

TEST_F(TextureFormatRules, SourceMipLevel)
{
    struct Case
    {
        int32_t sw, sh, dw, dh, level;
    };
    // The level is the number of halvings until both sides fit the destination. 256x16 to 64x16
    // needs 2 for the width, and 256x16 to 256x1 needs 4 for the height. 257 becomes 128 after one
    // halving, as the division drops the remainder. A destination of 0x0 can never be reached, so
    // 1024x1 stops at level 10, where it is 1x1.
    const Case cases[] = {
        {256, 256, 64, 64, 2}, {100, 60, 128, 64, 0},   {64, 64, 256, 256, 0}, {256, 16, 64, 16, 2},
        {256, 16, 256, 1, 4},  {257, 256, 256, 256, 1}, {1, 1, 1, 1, 0},       {1024, 1, 0, 0, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, ChooseSourceMipLevel(c.sw, c.sh, c.dw, c.dh))
            << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
}

TEST_F(TextureFormatRules, ReadPixelsFormatsPerRenderer)
{
    for (int f = 0; f <= 64; ++f)
        for (int renderer : {4, 8, 11, 16, 17})
            EXPECT_EQ(InList(f, {3, 4, 5, 6, 17, 20}) || (f == 1 && InList(renderer, {8, 11, 16})),
                      IsValidReadPixelsFormat(TextureFormat(f), renderer))
                << f << " on " << renderer;
}

TEST_F(TextureFormatRules, FilteringIsClampedToWhatTheDeviceFilters)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        bool halfFilter, floatFilter;
        TextureFormat format;
        int32_t expected;
    };
    // Half formats look at the half flag and float formats at the float flag, each ignoring the
    // other. An unfilterable format drops from 2 straight to 0, not to 1. RGB9e5Float keeps its
    // mode with both flags off.
    const Case cases[] = {
        {false, true, kTexFormatRHalf, 0},        {false, true, kTexFormatRGBAHalf, 0},
        {false, true, kTexFormatRGBAFloat, 2},    {true, false, kTexFormatRGBAFloat, 0},
        {true, false, kTexFormatARGBFloat, 0},    {true, false, kTexFormatRGBFloat, 0},
        {true, false, kTexFormatRGBAHalf, 2},     {false, false, kTexFormatRGBA32, 2},
        {false, false, kTexFormatRGB9e5Float, 2}, {true, true, kTexFormatRFloat, 2},
    };
    for (const Case& c : cases)
    {
        caps.hasHalfFloatFilter = c.halfFilter;
        caps.hasFloatFilter = c.floatFilter;
        // The mode is changed in place, so each row needs a fresh one.
        int32_t mode = 2;
        ClampFilteringToCaps(mode, c.format);
        EXPECT_EQ(c.expected, mode) << int(c.format) << " half " << c.halfFilter << " float " << c.floatFilter;
    }

    struct RTCase
    {
        bool halfFilter, floatFilter, depthFilter;
        RenderTextureFormat format;
        int32_t expected;
    };
    // The same split for render textures, with a third flag that affects Depth but not ShadowMap.
    // RGB111110Float keeps its mode although the float flag is off.
    const RTCase rtCases[] = {
        {false, true, true, kRTFormatARGBHalf, 0},  {false, true, true, kRTFormatRGHalf, 0},
        {false, true, true, kRTFormatRHalf, 0},     {false, true, true, kRTFormatARGBFloat, 1},
        {true, false, true, kRTFormatARGBFloat, 0}, {true, false, true, kRTFormatRGFloat, 0},
        {true, false, true, kRTFormatRFloat, 0},    {true, true, false, kRTFormatDepth, 0},
        {true, true, true, kRTFormatDepth, 1},      {true, true, false, kRTFormatShadowMap, 1},
        {false, false, false, kRTFormatARGB32, 1},  {true, false, true, kRTFormatRGB111110Float, 1},
    };
    for (const RTCase& c : rtCases)
    {
        caps.hasHalfFloatFilter = c.halfFilter;
        caps.hasFloatFilter = c.floatFilter;
        caps.hasFormat1Filter = c.depthFilter;
        int32_t mode = 1;
        ClampRenderTextureFilteringToCaps(mode, c.format);
        EXPECT_EQ(c.expected, mode) << int(c.format);
    }
}

TEST_F(TextureFormatRules, SoftwareDecompressionForUnsupportedCompressedFormats)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supportsTextureFormat[kTexFormatETC2_RGB] = true;
    // Unsupported on purpose: the answer for RGBA32 below must come from its not being compressed,
    // not from the support table.
    caps.supportsTextureFormat[kTexFormatRGBA32] = false;
    EXPECT_FALSE(NeedsSoftwareDecompression(kTexFormatETC2_RGB));
    EXPECT_TRUE(NeedsSoftwareDecompression(kTexFormatASTC_RGB_6x6));
    EXPECT_TRUE(NeedsSoftwareDecompression(kTexFormatDXT1Crunched));
    EXPECT_FALSE(NeedsSoftwareDecompression(kTexFormatRGBA32)) << "not compressed";
    EXPECT_FALSE(NeedsSoftwareDecompression(kTexFormatETC_RGB4Crunched)) << "not in the compressed family";
    // None of these numbers is in the compressed family, so the answer is no before support
    // matters. Numbers like -1 and 0x7FFFFFFF must not be used as an index into the support table.
    for (int32_t f : {-1, 64, 1000, 0x7FFFFFFF})
        EXPECT_FALSE(NeedsSoftwareDecompression(TextureFormat(f))) << f;
}
} // namespace
