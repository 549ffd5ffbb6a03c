/*
 * Checks the table that describes each graphics format and the functions that read it: predicates,
 * byte sizes, mip counts, display names, conversions from texture formats and the fallback chain.
 * Formats are written as plain numbers and turned into GraphicsFormat by GF, so values beyond the
 * enum can be passed too. ExpectRecord compares one whole table record with a listed row, and the
 * remaining cases look at results computed from such records. Only the caps case changes global
 * state; it saves the graphics caps and puts them back at the end.
 */
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "tests/Runtime/Graphics/Texture/ListedFormatTables.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Accepts any 32-bit number, including ones that name no format, which the out-of-range case
// relies on.
GraphicsFormat GF(uint32_t format)
{
    return GraphicsFormat(format);
}

// Compares every listed field and keeps going after a mismatch, so one run shows all the wrong
// fields of a row. The trace adds the format number to each message.
void ExpectRecord(const ListedFormatRow& row)
{
    SCOPED_TRACE(row.format);
    const FormatDescription& d = FormatDescriptionOf(GF(row.format));
    EXPECT_EQ(row.bytes, d.blockSize);
    EXPECT_EQ(row.blockX, d.blockX);
    EXPECT_EQ(row.blockY, d.blockY);
    EXPECT_EQ(row.blockZ, d.blockZ);
    // In the regular rows 0 to 3 name a stored channel, while 4 fills a missing colour channel and
    // 5 a missing alpha. An RG format therefore reads {0, 1, 4, 5}.
    EXPECT_EQ(row.swizzle[0], d.swizzleR);
    EXPECT_EQ(row.swizzle[1], d.swizzleG);
    EXPECT_EQ(row.swizzle[2], d.swizzleB);
    EXPECT_EQ(row.swizzle[3], d.swizzleA);
    EXPECT_EQ(row.fallback, d.fallbackFormat);
    EXPECT_EQ(row.withAlpha, d.alphaFormat);
    EXPECT_EQ(row.textureFormat, d.textureFormat);
    EXPECT_EQ(row.renderTextureFormat, d.renderTextureFormat);
    EXPECT_EQ(row.colorComponents, d.colorComponents);
    EXPECT_EQ(row.alphaComponents, d.alphaComponents);
    EXPECT_EQ(row.flags, d.flags);
    // The name kept in the record and the name returned by FormatDisplayName are separate values
    // and may differ, so a row lists both.
    EXPECT_STREQ(row.storedName, d.name);
    EXPECT_EQ(std::string(row.composedName), FormatDisplayName(GF(row.format)).c_str());
}

// A spread of the regular rows, each field as the group rules give it.
TEST(GraphicsFormatTable, RegularRowsFollowTheirGroupRules)
{
    // clang-format off
    const ListedFormatRow rows[] = {
        {1, "R8 sRGB", "", 1, 1, 1, 1, {0, 4, 4, 5}, 4, 4, 0, 26, 1, 0, 0x1c},
        {3, "RGB8 sRGB", "", 3, 1, 1, 1, {0, 1, 2, 5}, 4, 4, 3, 26, 3, 0, 0x1c},
        {4, "RGBA8 sRGB", "", 4, 1, 1, 1, {0, 1, 2, 3}, 0, 4, 4, 0, 3, 1, 0x1c},
        {5, "R8 UNorm", "", 1, 1, 1, 1, {0, 4, 4, 5}, 8, 8, 63, 16, 1, 0, 0x18},
        {6, "RG8 UNorm", "", 2, 1, 1, 1, {0, 1, 4, 5}, 8, 8, 62, 25, 2, 0, 0x18},
        {7, "RGB8 UNorm", "", 3, 1, 1, 1, {0, 1, 2, 5}, 8, 8, 3, 26, 3, 0, 0x18},
        {8, "RGBA8 UNorm", "", 4, 1, 1, 1, {0, 1, 2, 3}, 0, 8, 4, 0, 3, 1, 0x18},
        {10, "RG8 SNorm", "", 2, 1, 1, 1, {0, 1, 4, 5}, 12, 12, 0, 26, 2, 0, 0x28},
        {15, "RGB8 UInt", "", 3, 1, 1, 1, {0, 1, 2, 5}, 16, 16, 0, 26, 3, 0, 0x50},
        {20, "RGBA8 SInt", "", 4, 1, 1, 1, {0, 1, 2, 3}, 0, 20, 0, 26, 3, 1, 0x60},
        {22, "RG16 UNorm", "", 4, 1, 1, 1, {0, 1, 4, 5}, 24, 24, 0, 23, 2, 0, 0x18},
        {24, "RGBA16 UNorm", "", 8, 1, 1, 1, {0, 1, 2, 3}, 0, 24, 0, 10, 3, 1, 0x18},
        {27, "RGB16 SNorm", "", 6, 1, 1, 1, {0, 1, 2, 5}, 28, 28, 0, 26, 3, 0, 0x28},
        {32, "RGBA16 UInt", "", 8, 1, 1, 1, {0, 1, 2, 3}, 0, 32, 0, 24, 3, 1, 0x50},
        {33, "R16 SInt", "", 2, 1, 1, 1, {0, 4, 4, 5}, 36, 36, 0, 26, 1, 0, 0x60},
        {37, "R32 UInt", "", 4, 1, 1, 1, {0, 4, 4, 5}, 0, 40, 0, 26, 1, 0, 0x50},
        {41, "R32 SInt", "", 4, 1, 1, 1, {0, 4, 4, 5}, 0, 44, 0, 19, 1, 0, 0x60},
        {42, "RG32 SInt", "", 8, 1, 1, 1, {0, 1, 4, 5}, 0, 44, 0, 18, 2, 0, 0x60},
        {44, "RGBA32 SInt", "", 16, 1, 1, 1, {0, 1, 2, 3}, 0, 44, 0, 17, 3, 1, 0x60},
        {45, "R16 SFloat", "", 2, 1, 1, 1, {0, 4, 4, 5}, 48, 48, 15, 15, 1, 0, 0xa0},
        {46, "RG16 SFloat", "", 4, 1, 1, 1, {0, 1, 4, 5}, 48, 48, 16, 13, 2, 0, 0xa0},
        {47, "RGB16 SFloat", "", 6, 1, 1, 1, {0, 1, 2, 5}, 48, 48, 0, 26, 3, 0, 0xa0},
        {48, "RGBA16 SFloat", "", 8, 1, 1, 1, {0, 1, 2, 3}, 52, 48, 17, 2, 3, 1, 0xa0},
        {49, "R32 SFloat", "", 4, 1, 1, 1, {0, 4, 4, 5}, 52, 52, 18, 14, 1, 0, 0xa0},
        {50, "RG32 SFloat", "", 8, 1, 1, 1, {0, 1, 4, 5}, 52, 52, 19, 12, 2, 0, 0xa0},
        {51, "RGB32 SFloat", "", 12, 1, 1, 1, {0, 1, 2, 5}, 52, 52, 23, 26, 3, 0, 0xa0},
        {52, "RGBA32 SFloat", "", 16, 1, 1, 1, {0, 1, 2, 3}, 0, 52, 20, 11, 3, 1, 0xa0},
    };
    // clang-format on
    for (const ListedFormatRow& row : rows)
        ExpectRecord(row);
}

// Covers the rows that do not follow a group rule; their expected values come from the shared list
// in ListedFormatTables.h.
TEST(GraphicsFormatTable, IrregularRowsMatchTheList)
{
    for (const ListedFormatRow& row : kListedFormatRows)
        ExpectRecord(row);
}

TEST(GraphicsFormatTable, RowZeroAndValuesOutsideTheTableAreNoFormat)
{
    // 142 is the first number after the last row, 141, so it catches a bounds check that is off by
    // one. The largest value catches a check done with signed numbers, where it would become -1.
    for (uint32_t format : {0u, 142u, 1000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(format);
        const FormatDescription& d = FormatDescriptionOf(GF(format));
        // Compares addresses: numbers outside the table must lead to the very record of no format,
        // not to a copy or to memory past the end.
        EXPECT_EQ(&FormatDescriptionOf(kFormatNone), &d);
        EXPECT_EQ(0u, d.blockSize);
        EXPECT_EQ(0u, d.blockX + d.blockY + d.blockZ);
        EXPECT_EQ(4u, d.swizzleR);
        EXPECT_EQ(4u, d.swizzleG);
        EXPECT_EQ(4u, d.swizzleB);
        EXPECT_EQ(5u, d.swizzleA);
        EXPECT_EQ(0u, d.fallbackFormat);
        EXPECT_EQ(0u, d.alphaFormat);
        EXPECT_EQ(0, d.textureFormat);
        // This field is 26 for no format, while the RGBA8 rows hold 0, so 0 must not be read as
        // absent here.
        EXPECT_EQ(26, d.renderTextureFormat);
        EXPECT_EQ(0u, d.colorComponents + d.alphaComponents);
        EXPECT_STREQ("None", d.name);
        EXPECT_EQ(0u, d.flags);
        EXPECT_STREQ("None", FormatDisplayName(GF(format)).c_str());
        // The block sides are 0 in this record, so the size has to come out as 0 without dividing
        // by them.
        EXPECT_EQ(0u, ImageByteSize(16, 16, GF(format)));
        EXPECT_EQ(0, TextureFormatOf(GF(format)));
    }
}

TEST(GraphicsFormatTable, IsBuiltOnceForConcurrentFirstCallers)
{
    // Sized before the threads start, because each thread writes its own element and the vector
    // must not reallocate meanwhile.
    std::vector<const FormatDescription*> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop variable moves on while the threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &FormatDescriptionOf(GF(100)); });
    // Joining makes the writes visible to this thread; reading the results before that would be a
    // data race.
    for (std::thread& t : threads)
        t.join();
    for (const FormatDescription* d : seen)
        EXPECT_EQ(seen[0], d);
}

TEST(GraphicsFormatQueries, PredicatesReadTheRecord)
{
    struct Case
    {
        uint32_t format;
        // The expected float32 and half values fit the bytes per component: format 52 has 16 / 4 =
        // 4 and format 48 has 8 / 4 = 2. The integer flag is wider than its name, being true for
        // the float rows 48, 52 and 59, the depth rows and even format 0.
        bool compressed, alphaOnly, depth, stencil, floating, float32, half, integer, srgb;
        // The smallest side used when computing an image size; 1 means that sizes are taken as
        // they are.
        uint32_t floor;
    };
    const Case cases[] = {
        {4, false, false, false, false, false, false, false, false, true, 1},
        {13, false, false, false, false, false, false, false, true, false, 1},
        {48, false, false, false, false, true, false, true, true, false, 1},
        {52, false, false, false, false, true, true, false, true, false, 1},
        {59, false, false, false, false, true, false, false, true, false, 1}, // 4 bytes over 3 components
        {61, false, true, false, false, false, false, false, false, false, 1},
        {85, false, false, true, true, false, false, false, true, false, 1},
        {86, false, false, true, false, true, true, false, true, false, 1},
        {88, false, false, false, true, false, false, false, true, false, 1},
        {90, true, false, false, false, false, false, false, false, false, 1},
        {103, true, false, false, false, false, false, false, false, true, 16},
        {105, true, false, false, false, false, false, false, false, true, 8},
        {115, true, false, false, false, false, false, false, false, false, 4},
        {127, true, false, false, false, false, false, false, false, false, 1},
        {136, false, false, false, false, false, false, false, true, false, 1},
        {0, false, false, false, false, false, false, false, true, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const GraphicsFormat f = GF(c.format);
        EXPECT_EQ(c.compressed, IsBlockCompressed(f));
        EXPECT_EQ(c.alphaOnly, IsAlphaOnly(f));
        EXPECT_EQ(c.depth, HasDepth(f));
        EXPECT_EQ(c.stencil, HasStencil(f));
        EXPECT_EQ(c.floating, IsFloatingPoint(f));
        EXPECT_EQ(c.float32, IsFloat32(f));
        EXPECT_EQ(c.half, IsHalfFloat(f));
        EXPECT_EQ(c.integer, IsIntegerFormat(f));
        EXPECT_EQ(c.srgb, IsSRGB(f));
        EXPECT_EQ(c.floor, SizeFloor(f));
    }
    // Format 53 is R5G6B5, which has three colour channels and no alpha.
    EXPECT_EQ(3u, ColorChannelCount(GF(53)));
    EXPECT_EQ(0u, AlphaChannelCount(GF(53)));
    EXPECT_EQ(32u, BlockByteSize(GF(103)));
    EXPECT_EQ(kTexFormatETC2_RGB, TextureFormatOf(GF(115)));
}

// The expected size comes from raising each side to the size floor, rounding up to whole blocks
// and multiplying by the bytes per block. An 11 x 11 image in 5 x 5 blocks needs 3 x 3 blocks of
// 16 bytes, which is 144.
TEST(GraphicsFormatSizes, ImageByteSizeUsesWholeBlocksAfterTheSizeFloor)
{
    struct Case
    {
        int32_t width, height;
        uint32_t format;
        // Has to be 64 bits wide. 16384 x 16384 at 16 bytes a pixel is 2^32, one more than 32 bits
        // can hold, and for 65536 x 65536 the pixel count alone is already that large.
        uint64_t bytes;
    };
    const Case cases[] = {
        {1, 1, 105, 32},    // size floor 8: one 8 x 8 block
        {1, 1, 103, 64},    // floor 16 on both sides: two 16 x 8 blocks
        {6, 6, 115, 32},    // ETC2: whole blocks
        {6, 6, 90, 32},     // DXT1: block rule
        {6, 6, 111, 32},    // ATC: block rule, not bits per pixel
        {6, 6, 112, 64},    //
        {5, 3, 127, 16},    // ASTC 5x5
        {11, 11, 127, 144}, // 3 x 3 blocks
        {3, 2, 8, 24},      //
        {1, 1, 120, 8},     // EAC: size floor 4
        {7, 5, 122, 64},    // 2 x 2 blocks of 16 bytes
        {2, 2, 136, 8},     // YUV is not compressed: 2 bytes a pixel
        {16384, 16384, 52, 4294967296ull},
        {65536, 65536, 52, 68719476736ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ImageByteSize(c.width, c.height, GF(c.format)))
            << c.width << " x " << c.height << " in " << c.format;
    // A side of zero or less gives 0 bytes in every format. The pair (-5, -5) is there because its
    // product is positive, so testing only the area would let it through, and the size floor must
    // not raise such sides to a valid size either.
    for (uint32_t format = 0; format < kGraphicsFormatTableSize; ++format)
        for (auto [w, h] : {std::pair{0, 16}, {16, -1}, {-5, -5}, {0, 0}})
            EXPECT_EQ(0u, ImageByteSize(w, h, GF(format))) << format;
    // A volume is its slice size times the depth: 6 x 6 in DXT1 takes 2 x 2 blocks of 8 bytes, 32
    // in all, for each of 3 slices. A depth of zero or less gives 0.
    EXPECT_EQ(3u * 32, VolumeByteSize(6, 6, 3, GF(90)));
    EXPECT_EQ(0u, VolumeByteSize(6, 6, 0, GF(90)));
    EXPECT_EQ(0u, VolumeByteSize(6, 6, -2, GF(90)));
}

// The largest of the three sides decides. For 1 x 1 x 1000 the highest set bit is bit 9 (512),
// which gives 10 levels; 255 gives 8 and 256 gives 9. Negative sides are ignored beside a positive
// one, and with no positive side the count is 0.
TEST(GraphicsFormatSizes, MipLevelCountIsOnePlusTheHighestBit)
{
    struct Case
    {
        int32_t w, h, d, levels;
    };
    const Case cases[] = {
        {256, 1, 1, 9},         {255, 3, 0, 8},         {0, 0, 0, 0},     {1, 0, 0, 1},      {1, 1, 1, 1},
        {3, 3, 3, 2},           {16, 8, 32, 6},         {1, 1, 1000, 10}, {65535, 1, 1, 16}, {65536, 1, 1, 17},
        {0x40000000, 1, 1, 31}, {0x7FFFFFFF, 0, 0, 31}, {-1, 4, 0, 3},    {-8, -8, -8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.levels, MipLevelCount(c.w, c.h, c.d)) << c.w << " " << c.h << " " << c.d;
}

TEST(GraphicsFormatNames, DisplayNamesOfEachKind)
{
    // One or more formats of each naming style: plain, packed, alpha only, depth with stencil,
    // compressed and YUV. Formats 136 and 141 share the name YUV, so a display name cannot serve
    // as a unique key.
    const std::pair<uint32_t, const char*> names[] = {
        {4, "RGBA8 sRGB"},
        {61, "Alpha8 UNorm"},
        {62, "Alpha16 UNorm"},
        {53, "R5G6B5 UNorm"},
        {85, "D24 UInt S8 UInt"},
        {83, "D16 UInt"},
        {139, "RGBA4"},
        {117, "RGBA Compressed ETC2 punchthrough UNorm"},
        {136, "YUV"},
        {141, "YUV"},
        {0, "None"},
        {82, "ARGB32 SFloat"},
        {59, "RGB9E5 UFloat"},
        {57, "RGB10A2 UInt"},
        {58, "RGB10A2 SInt"},
        {37, "R32 UInt"},
        {100, "RGB Compressed BC6H SFloat"},
    };
    for (auto [format, name] : names)
        EXPECT_STREQ(name, FormatDisplayName(GF(format)).c_str()) << format;
}

TEST(GraphicsFormatTextures, UploadFormatsFallBackToLinear)
{
    // Each entry holds a texture format, its linear graphics format and its sRGB one. A 0 in the
    // last place means there is no sRGB form, and a request for sRGB must then return the linear
    // format.
    for (const auto& entry : kListedTextureUploadFormats)
    {
        const TextureFormat textureFormat = TextureFormat(entry[0]);
        EXPECT_EQ(entry[1], GraphicsFormatForTexture(textureFormat, 0)) << entry[0];
        EXPECT_EQ(entry[2] != 0 ? entry[2] : entry[1], GraphicsFormatForTexture(textureFormat, 1)) << entry[0];
    }
    EXPECT_EQ(55u, GraphicsFormatForTexture(kTexFormatRGBA4444, 1));
    EXPECT_EQ(114u, GraphicsFormatForTexture(kTexFormatETC_RGB4, 1));
    // These four texture formats have no graphics format, whichever colour space is asked for.
    for (int textureFormat = 37; textureFormat <= 40; ++textureFormat)
        for (int srgb : {0, 1})
            EXPECT_EQ(0u, GraphicsFormatForTexture(TextureFormat(textureFormat), srgb));
    // Numbers from files outside the table.
    for (int32_t textureFormat : {-1, 64, 1000, 1002, 0x7FFFFFFF})
        EXPECT_EQ(0u, GraphicsFormatForTexture(TextureFormat(textureFormat), 1)) << textureFormat;
}

TEST(GraphicsFormatTextures, TextureAndRenderTexturePredicates)
{
    // The lists below name every value for which a predicate is true, so each other value in the
    // loop must give false.
    auto inList = [](int value, std::initializer_list<int> list)
    {
        for (int v : list)
            if (v == value)
                return true;
        return false;
    };
    // Starts below zero and ends above 1002 so that numbers on either side of the used ranges are
    // tried as well.
    for (int f = -2; f <= 1003; ++f)
    {
        // Skips the long stretch between the low numbers and the few around 1000.
        if (f > 70 && f < 998)
            continue;
        SCOPED_TRACE(f);
        const TextureFormat t = TextureFormat(f);
        EXPECT_EQ(
            inList(f, {1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 25, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59, 61}),
            TextureFormatHasAlpha(t));
        EXPECT_EQ(inList(f, {6, 15, 16, 17, 18, 19, 20, 22, 23, 24}), IsFloatTextureFormat(t));
        EXPECT_EQ(inList(f, {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 62, 63, 1000, 1002}),
                  IsPlainTextureFormat(t));
    }
    // Runs from one below the first render texture format to 27, one past the 26 that stands for
    // none in the table.
    for (int f = -1; f <= 27; ++f)
    {
        SCOPED_TRACE(f);
        const RenderTextureFormat r = RenderTextureFormat(f);
        EXPECT_EQ(inList(f, {1, 3}), IsDepthRenderTextureFormat(r));
        EXPECT_EQ(inList(f, {2, 13, 15}), IsHalfRenderTextureFormat(r));
        EXPECT_EQ(inList(f, {11, 12, 14}), IsFloatRenderTextureFormat(r));
        // The half and float lists together, plus format 22, which belongs to neither of them.
        EXPECT_EQ(inList(f, {2, 13, 15, 11, 12, 14, 22}), IsHDRRenderTextureFormat(r));
    }
}

// Follows the way GetCompatibleFormat moves from one format to its fallback until it reaches one
// that has the wanted usage bit.
TEST(GraphicsFormatCaps, UsageBitsAndTheFallbackChainOfTheTable)
{
    RunRuntimeInitializations();
    // Device tests that ran before may have taken the table's hooks away.
    InstallGraphicsFormatTableHooks();
    // Each row pairs a caps bit with a usage mask: usage n has caps bit 3 + n and mask 1 << n.
    const uint32_t expected[4][2] = {{3, 1}, {4, 2}, {5, 4}, {6, 8}};
    for (int usage = 0; usage < 4; ++usage)
    {
        EXPECT_EQ(expected[usage][0], kFormatUsageCapsBits[usage].capsBit);
        EXPECT_EQ(expected[usage][1], kFormatUsageCapsBits[usage].usageMask);
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are global to the process, so they are copied here and written back on the last
    // line. The checks in between are EXPECTs, which do not leave the function early and skip that
    // step.
    const GraphicsCaps saved = caps;
    caps = GraphicsCaps();
    // The table is indexed by format, with bit n standing for usage n. With all else cleared, only
    // format 52 has usage 1 and only format 8 has usage 3, so a search can end at no other format.
    caps.formatUsage[52] = 1u << 1;
    caps.formatUsage[8] = 1u << 3;
    // 45 (R16 SFloat) falls back to 48 (RGBA16 SFloat) and that to 52.
    EXPECT_EQ(52, caps.GetCompatibleFormat(45, 1));
    // Starting in the middle of the chain must lead to the same end.
    EXPECT_EQ(52, caps.GetCompatibleFormat(48, 1));
    // 73 (B5G6B5) -> 53 (R5G6B5) -> 8 (RGBA8 UNorm).
    EXPECT_EQ(8, caps.GetCompatibleFormat(73, 3));
    EXPECT_TRUE(caps.IsFormatSupported(73, 0, 1));
    // 37 (R32 UInt) has no fallback.
    EXPECT_EQ(0, caps.GetCompatibleFormat(37, 1));
    // Format 0 ends a chain, so it also serves as the answer when nothing compatible is found.
    EXPECT_EQ(0, caps.GetCompatibleFormat(0, 1));
    caps = saved;
}
} // namespace
