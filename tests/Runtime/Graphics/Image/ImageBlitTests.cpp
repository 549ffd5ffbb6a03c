/*
 * Checks row converters, scaling blits and clears bit for bit against slow per-pixel references.
 * Most tests fill a GuardedPixels source from a fixed seed, run the blit, and compare the
 * destination's row bytes with an image computed by the pixelref helpers or by the two reference
 * scalers here. Formats appear as plain TextureFormat numbers so that tables can loop over them,
 * and modes 1 and 2 are nearest and bilinear. Refused blits are checked by an unchanged
 * destination and a captured log message.
 */
#include "Runtime/Graphics/Image/ImageBlit.h"

#include "Runtime/Core/Math/Half.h"
#include "tests/Runtime/Graphics/Image/ImageTestSupport.h"
#include "tests/Runtime/Graphics/Image/PixelReference.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace pixelref;

// Each ordered pair of two different formats from this list converts, either by a function of its
// own or through ARGB32 (5). The formats in kFloats convert among themselves and to and from
// these; those in kCopyOnly have no conversion to or from RGBA32.
const int kConvertible[] = {1, 2, 3, 4, 5, 7, 8, 13, 14, 1000, 1002};
const int kFloats[] = {18, 19, 23, 20, 6, 15, 16, 17};
const int kCopyOnly[] = {21, 22, 62, 63};

// The direct converters, as listed by source.
const std::pair<int, int> kDirectPairs[] = {
    {1, 5},  {7, 3}, {7, 2},    {7, 5},    {7, 8},  {3, 7},     {3, 2},    {3, 5},     {1002, 5}, {1002, 4}, {2, 7},
    {2, 3},  {2, 5}, {2, 1000}, {5, 1},    {5, 7},  {5, 3},     {5, 1002}, {5, 2},     {5, 8},    {5, 1000}, {5, 13},
    {5, 14}, {5, 4}, {8, 5},    {1000, 5}, {13, 5}, {13, 1000}, {14, 5},   {14, 1000}, {4, 1002}, {4, 5},    {4, 1000},
};

bool IsDirect(int s, int d)
{
    // Direction matters: 7 to 8 is listed, 8 to 7 is not and takes two steps. Each format of
    // kConvertible other than 5 has a pair into 5 and one out of it, which is what lets 5 serve as
    // the middle step.
    for (auto [ps, pd] : kDirectPairs)
        if (ps == s && pd == d)
            return true;
    return false;
}

// Pixel values to run through a converter: every value of 1- and 2-byte
// pixels, edges and a spread of others for wider ones.
std::vector<uint32_t> SourceValues(int bytes)
{
    std::vector<uint32_t> values;
    if (bytes <= 2)
    {
        // 256 or 65536 values, so narrow formats are covered completely.
        for (uint32_t v = 0; v < (1u << (8 * bytes)); ++v)
            values.push_back(v);
        return values;
    }
    const uint32_t mask = bytes == 3 ? 0xFFFFFFu : 0xFFFFFFFFu;
    for (uint32_t v : {0u, mask, 0x80808080u & mask, 0x7F7F7F7Fu & mask, 0x01020304u & mask})
        values.push_back(v);
    // The fixed seed gives the same 4000 values in each run, with the arithmetic wrapping at 32
    // bits. The mask keeps 3-byte values free of a fourth byte, which would not survive being
    // stored and would confuse failure messages.
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(seed & mask);
    }
    return values;
}

std::vector<uint8_t> RunRow(PixelRowFunction function, int srcBytes, int dstBytes, const std::vector<uint32_t>& values)
{
    // The 16 spare bytes give a function that loads more than one pixel at a time room behind the
    // last one. The destination has no spare bytes, as only whole pixels may be written there.
    std::vector<uint8_t> src(values.size() * srcBytes + 16);
    for (size_t i = 0; i < values.size(); ++i)
        Store(src.data() + i * srcBytes, srcBytes, values[i]);
    std::vector<uint8_t> dst(values.size() * dstBytes);
    function(PixelRowJob{dst.data(), src.data(), nullptr, int32_t(values.size()), 0, 0, 0});
    return dst;
}

TEST(PixelConverters, EveryDirectPairFollowsTheChannelRules)
{
    for (auto [s, d] : kDirectPairs)
    {
        SCOPED_TRACE(testing::Message() << s << " -> " << d);
        const PixelRowFunction function = GetPixelConverter(TextureFormat(s), TextureFormat(d), kPixelRowConvert);
        ASSERT_NE(nullptr, function);
        const int sb = LayoutOf(s).bytes;
        const int db = LayoutOf(d).bytes;
        const std::vector<uint32_t> values = SourceValues(sb);
        const std::vector<uint8_t> out = RunRow(function, sb, db, values);
        int mismatches = 0;
        // Stops after five mismatches, so that one wrong rule doesn't print up to 65536 failures
        // for a 2-byte format.
        for (size_t i = 0; i < values.size() && mismatches < 5; ++i)
        {
            const uint32_t expected = Convert8(values[i], s, d);
            const uint32_t got = Load(out.data() + i * db, db);
            if (expected != got)
            {
                ++mismatches;
                ADD_FAILURE() << std::hex << "value 0x" << values[i] << ": 0x" << got << " instead of 0x" << expected;
            }
        }
        // The plan for a direct pair must hold that same function and no second step, so what was
        // tested above is also what a blit runs.
        const PixelConverter plan = MakePixelConverter(TextureFormat(s), TextureFormat(d));
        EXPECT_FALSE(plan.twoStep);
        EXPECT_EQ(function, plan.first);
    }
}

TEST(PixelConverters, OtherPairsGoThroughARGB32InTwoSteps)
{
    // Counts the pairs that reach the two-step branch; the check at the end ties the count to the
    // size of the two tables.
    int pairs = 0;
    for (int s : kConvertible)
        for (int d : kConvertible)
        {
            if (s == d || IsDirect(s, d))
                continue;
            ++pairs;
            SCOPED_TRACE(testing::Message() << s << " -> " << d);
            EXPECT_EQ(nullptr, GetPixelConverter(TextureFormat(s), TextureFormat(d), kPixelRowConvert));
            PixelConverter plan = MakePixelConverter(TextureFormat(s), TextureFormat(d));
            ASSERT_TRUE(plan.IsValid());
            EXPECT_TRUE(plan.twoStep);
            // The row between the steps is ARGB32, hence 4 bytes a pixel whatever the two outer
            // formats are.
            EXPECT_EQ(4, plan.intermediateBytes);
            EXPECT_EQ(GetPixelConverter(TextureFormat(s), kTexFormatARGB32, kPixelRowConvert), plan.first);
            EXPECT_EQ(GetPixelConverter(kTexFormatARGB32, TextureFormat(d), kPixelRowConvert), plan.second);

            const int sb = LayoutOf(s).bytes;
            const int db = LayoutOf(d).bytes;
            const std::vector<uint32_t> values = SourceValues(sb);
            std::vector<uint8_t> src(values.size() * sb);
            for (size_t i = 0; i < values.size(); ++i)
                Store(src.data() + i * sb, sb, values[i]);
            std::vector<uint8_t> dst(values.size() * db);
            ConvertPixelRow(plan, PixelRowJob{dst.data(), src.data(), nullptr, int32_t(values.size()), 0, 0, 0});
            for (size_t i = 0; i < values.size(); ++i)
            {
                // The reference takes the same detour through 5. Converting straight from s to d
                // is not the rule being tested here and need not give the same bits.
                const uint32_t expected = Convert8(Convert8(values[i], s, 5), 5, d);
                ASSERT_EQ(expected, Load(dst.data() + i * db, db)) << std::hex << "value 0x" << values[i];
            }
            // The buffer holds the row and one zeroed pixel more.
            EXPECT_EQ(int32_t(values.size()), plan.capacity);
            // For a 1-byte source the row has 256 pixels, so the buffer is 257 * 4 = 1028 bytes.
            EXPECT_EQ((values.size() + 1) * 4, plan.buffer.size());
        }
    // 11 formats make 110 ordered pairs of different formats; less the 33 direct ones, 77 must
    // have been tested. A format or pair added to one table alone would break this.
    EXPECT_EQ(11 * 10 - 33, pairs);
}

TEST(PixelConverters, ChannelRuleExamples)
{
    // Converts a single pixel given as a number. It goes through the plan and not a bare function,
    // so direct and two-step pairs can both be asked for; 3 to 4, for example, has no direct
    // function.
    auto convert = [](int s, int d, uint32_t v)
    {
        PixelConverter plan = MakePixelConverter(TextureFormat(s), TextureFormat(d));
        uint8_t src[4] = {}, dst[4] = {};
        Store(src, LayoutOf(s).bytes, v);
        ConvertPixelRow(plan, PixelRowJob{dst, src, nullptr, 1, 0, 0, 0});
        return Load(dst, LayoutOf(d).bytes);
    };
    // 5-6-5 white is RGB24 white.
    EXPECT_EQ(0xFFFFFFu, convert(7, 3, 0xFFFF));
    // R = 200 keeps its top five bits: 25 in bits 11-15.
    EXPECT_EQ(25u, convert(3, 7, 200) >> 11);
    // 4-bit 15 widens to 31 and 63.
    EXPECT_EQ(0xFFFFu, convert(2, 7, 0x0FFF));
    // Widening repeats the top bits at the bottom: 9 is 1001, so five bits give 18 | 1 = 19 and
    // six bits give 36 | 2 = 38. Packed, the pixel is 0x9CD3.
    EXPECT_EQ(uint32_t((9 << 1 | 9 >> 3) << 11 | (9 << 2 | 9 >> 2) << 5 | (9 << 1 | 9 >> 3)), convert(2, 7, 0x0999));
    // The 1-bit alpha of 1002 becomes 0 or 255.
    EXPECT_EQ(0u, convert(1002, 5, 0x7FFF) & 0xFF);
    // ARGB32 keeps A in its first byte, which is the low byte of the loaded number, so & 0xFF
    // picks out alpha.
    EXPECT_EQ(255u, convert(1002, 5, 0x8000) & 0xFF);
    // Alpha8 to ARGB32: A is the value, colours 0; and back keeps A.
    EXPECT_EQ(0x9Cu, convert(1, 5, 0x9C));
    // The colour bytes 0x11, 0x22 and 0x33 are dropped.
    EXPECT_EQ(0x9Cu, convert(5, 1, 0x1122339C));
    // A missing alpha is all ones in 1, 4, 8 bits.
    EXPECT_EQ(0xFF000000u, convert(3, 4, 0) & 0xFF000000u);
    // Alpha sits at the top in all three destinations: the high byte of 4, the high four bits of 2
    // and the high bit of 1002. The source pixel is black, so these bits can't come from a colour.
    EXPECT_EQ(0xF000u, convert(3, 2, 0) & 0xF000u);
    EXPECT_EQ(0x8000u, convert(3, 1002, 0) & 0x8000u);
}

TEST(PixelConverters, SamplerTables)
{
    // Nearest sampling only moves whole pixels, so the function depends on the pixel size alone.
    // Each pair gives a format and its size in bytes, and the loop expects the same function as
    // for 1, 7, 3 or 4, which stand for sizes 1, 2, 3 and 4.
    const std::pair<int, int> nearest[] = {{1, 1}, {63, 1}, {2, 2}, {7, 2}, {21, 2}, {62, 2},  {1002, 2},
                                           {3, 3}, {8, 3},  {4, 4}, {5, 4}, {22, 4}, {1000, 4}};
    for (auto [format, bytes] : nearest)
    {
        const PixelRowFunction sampler = GetPixelConverter(TextureFormat(format), kTexFormatNone, kPixelRowNearest);
        ASSERT_NE(nullptr, sampler) << format;
        EXPECT_EQ(GetPixelConverter(TextureFormat(bytes == 1 ? 1 : (bytes == 2 ? 7 : (bytes == 3 ? 3 : 4))),
                                    kTexFormatNone, kPixelRowNearest),
                  sampler)
            << format;
    }
    for (int format : {0, 6, 10, 17, 20, 23})
        EXPECT_EQ(nullptr, GetPixelConverter(TextureFormat(format), kTexFormatNone, kPixelRowNearest)) << format;
    // Bilinear sampling depends on where the channels lie, not just on the size. Four 8-bit
    // channels filter alike in any order, so 5, 1000 and 14 share the function of 4, and 13 shares
    // that of 2, whereas 7 has the same size as 2 but is listed with itself.
    const int bilinear[][2] = {{1, 1}, {3, 3}, {8, 3}, {5, 4}, {1000, 4}, {14, 4}, {4, 4}, {7, 7}, {2, 2}, {13, 2}};
    for (auto [format, same] : bilinear)
    {
        ASSERT_NE(nullptr, GetPixelConverter(TextureFormat(format), kTexFormatNone, kPixelRowBilinear)) << format;
        EXPECT_EQ(GetPixelConverter(TextureFormat(same), kTexFormatNone, kPixelRowBilinear),
                  GetPixelConverter(TextureFormat(format), kTexFormatNone, kPixelRowBilinear))
            << format;
    }
    // 1002 converts but has no bilinear function, which is why its scaling has to work in another
    // format.
    for (int format : {1002, 21, 22, 62, 63, 17, 20, 0})
        EXPECT_EQ(nullptr, GetPixelConverter(TextureFormat(format), kTexFormatNone, kPixelRowBilinear)) << format;
    // A row kind the lookup doesn't know gives null, even for formats that do convert.
    EXPECT_EQ(nullptr, GetPixelConverter(kTexFormatRGB24, kTexFormatRGBA32, 7));
    for (int format : kCopyOnly)
    {
        EXPECT_FALSE(MakePixelConverter(TextureFormat(format), kTexFormatRGBA32).IsValid()) << format;
        EXPECT_FALSE(MakePixelConverter(kTexFormatRGBA32, TextureFormat(format)).IsValid()) << format;
    }
}

TEST(BlitCoordinates, StartAndStepOfEachMode)
{
    struct Case
    {
        // Start and step are 16.16 fixed point source positions. Nearest uses step = (s << 16) / d
        // and starts at half a step: 3 to 2 gives 98304 and 49152. Bilinear going down takes the
        // same step but starts half a pixel earlier; otherwise it starts at 0 and steps by ((s -
        // 1) << 16) / (d - 1), which puts the last output on the last source pixel or just short
        // of it. The rows with 32767 hold the largest side, whose shifted value 0x7FFF0000 still
        // fits in 31 bits.
        int mode;
        int32_t s, d;
        uint32_t start, step;
    };
    const Case cases[] = {
        {2, 4, 2, 0x8000, 0x20000},  // halving: all weights 128
        {2, 2, 4, 0, 21845},         // doubling: ((2 - 1) << 16) / 3
        {2, 3, 5, 0, 32768},         //
        {2, 5, 3, 21845, 109226},    // odd ratio down: 109226 / 2 - 0x8000
        {2, 3, 7, 0, 21845},         // odd ratio up
        {2, 4, 1, 0x18000, 0x40000}, //
        {2, 1, 5, 0, 0},             // one source pixel
        {2, 5, 1 + 0, 0x20000, 0x50000},
        {2, 7, 7, 0, 0x10000}, // an axis that keeps its size
        {2, 1, 1, 0, 0},       // D = 1 divides by 1
        {1, 3, 2, 49152, 98304},
        {1, 2, 4, 0x4000, 0x8000},
        {1, 5, 3, 54613, 109226},
        {1, 7, 7, 0x8000, 0x10000},
        {1, 32767, 1, 0x3FFF8000u, 0x7FFF0000u},
        {2, 32767, 2, 0x1FFFC000u - 0x8000u, 0x3FFF8000u},
    };
    for (const Case& c : cases)
    {
        const BlitAxis axis = GetBlitAxis(c.mode, c.s, c.d);
        EXPECT_EQ(c.start, axis.start) << "mode " << c.mode << " " << c.s << " -> " << c.d;
        EXPECT_EQ(c.step, axis.step) << "mode " << c.mode << " " << c.s << " -> " << c.d;
    }
}

// ---------------------------------------------------------------------------
// Scaling of 8-bit formats against the per-channel reference.

int WorkingFormatByRules(int s, int d, int mode, int sw, int dw)
{
    // Picks the format in which sampling happens. Nearest looks at the widths only: a narrower
    // output samples in the source format and converts the fewer output pixels, while an equal or
    // wider one converts the source rows first. Bilinear takes the first format in the list that
    // is either end, so 7 to 3 works in 3 and 1002 to 7 works in 7.
    int working = 0;
    if (s == d)
        working = s;
    else if (mode == 1)
        working = dw < sw ? s : d;
    else
        for (int f : {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1})
            if (f == s || f == d)
            {
                working = f;
                break;
            }
    const bool hasBilinear = working == 1 || working == 3 || working == 8 || working == 5 || working == 1000 ||
                             working == 14 || working == 4 || working == 7 || working == 2 || working == 13;
    // Reached by 1002 to 1002, which therefore converts to ARGB32, filters there and converts
    // back.
    if (mode == 2 && !hasBilinear)
        working = 5;
    return working;
}

// The scaled image by the rules: rows converted to the working format,
// sampled, converted to the destination.
std::vector<uint8_t> ReferenceScale(GuardedPixels& src, int sw, int sh, int s, int dw, int dh, int d, int mode)
{
    // Each pixel passes through up to three stages: source to working format, sampling, and
    // working to destination format. A stage whose two formats are equal is a plain copy, so no
    // rounding is added there.
    const int working = WorkingFormatByRules(s, d, mode, sw, dw);
    const int wb = LayoutOf(working).bytes;
    const int sb = LayoutOf(s).bytes;
    const int db = LayoutOf(d).bytes;
    // The source in the working format, one zero pixel past each row's end.
    std::vector<std::vector<uint32_t>> rows(sh, std::vector<uint32_t>(sw + 1, 0));
    // The extra pixel in each row lets the sampler read column c + 1 without a check on the last
    // column.
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
        {
            uint8_t converted[16] = {};
            if (working == s)
                std::memcpy(converted, src.Pixel(x, y), sb);
            else
                ConvertPixel(src.Pixel(x, y), s, converted, working);
            rows[y][x] = Load(converted, wb);
        }
    const Axis xa = AxisOf(mode, sw, dw);
    const Axis ya = AxisOf(mode, sh, dh);
    const Kernel kernel = KernelOf(working);
    std::vector<uint8_t> out(size_t(dw) * dh * db);
    for (int i = 0; i < dh; ++i)
    {
        const uint32_t y = ya.start + i * ya.step;
        const int r0 = int(y >> 16);
        // Below the last row there is no spare row, so the last one serves as its own neighbour.
        // Nearest reads only r0.
        const int r1 = mode == 1 ? r0 : (r0 + 1 < sh ? r0 + 1 : r0);
        for (int j = 0; j < dw; ++j)
        {
            // The high 16 bits select the column and the low 16 bits are the weight of the next
            // one. When c is the last column the low bits are 0, so the zero pixel to its right
            // adds nothing.
            const uint32_t x = xa.start + j * xa.step;
            const int c = int(x >> 16);
            uint32_t v;
            if (mode == 1)
                v = rows[r0][c];
            else
                v = BilinearPixel(kernel, rows[r0][c], rows[r0][c + 1], rows[r1][c], rows[r1][c + 1], x, y & 0xFFFF);
            uint8_t pixel[16] = {};
            Store(pixel, wb, v);
            // Output rows are packed without padding, the form in which RowBytesOf's result is
            // compared.
            uint8_t* o = out.data() + (size_t(i) * dw + j) * db;
            if (working == d)
                std::memcpy(o, pixel, db);
            else
                ConvertPixel(pixel, working, o, d);
        }
    }
    return out;
}

struct Size
{
    int w, h;
};

// Pairs of source and destination size. They cover exact halving and doubling, odd ratios, one
// axis growing while the other shrinks (5 x 3 to 3 x 7), sides of one pixel, and a width that
// stays the same while the height changes.
const std::pair<Size, Size> kScalings[] = {
    {{4, 4}, {2, 2}},
    {{8, 6}, {4, 3}},
    {{2, 2}, {4, 4}},
    {{3, 3}, {5, 5}},
    {{5, 3}, {3, 7}},
    {{7, 5}, {3, 2}},
    {{1, 4}, {6, 2}},
    {{6, 1}, {2, 5}},
    {{9, 9}, {1, 1}},
    {{1, 1}, {3, 4}},
    {{33, 17}, {20, 40}},
    {{16, 16}, {16, 9}},
    // Halving across, any weight down.
    {{8, 5}, {4, 3}},
    {{6, 3}, {3, 5}},
};

void ExpectScaledLikeTheRules(int s, int d, int mode)
{
    for (const auto& [from, to] : kScalings)
    {
        SCOPED_TRACE(testing::Message() << s << " -> " << d << " mode " << mode << ": " << from.w << "x" << from.h
                                        << " -> " << to.w << "x" << to.h);
        // Row padding filled with garbage: what a sampler reads there must
        // come with weight 0.
        const int sb = LayoutOf(s).bytes;
        // Seven bytes of padding also make the row length odd, so rows of wider pixels start at
        // unaligned addresses.
        GuardedPixels src(from.w, from.h, TextureFormat(s), from.w * sb + 7);
        src.Fill(uint32_t(s * 31 + d * 7 + from.w));
        GuardedPixels dst(to.w, to.h, TextureFormat(d));
        // Computed before the blit, from the same source pixels.
        const std::vector<uint8_t> expected = ReferenceScale(src, from.w, from.h, s, to.w, to.h, d, mode);
        BlitImage(dst.Ref(), src.Ref(), mode);
        // A mismatch leaves this helper only; the calling test goes on with its next format or
        // mode.
        ASSERT_EQ(expected, RowBytesOf(dst.Ref()));
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

TEST(ScalingBlit, BilinearKernelsOfEachFormat)
{
    // Source and destination formats are equal, so each format filters in itself, except 1002,
    // which has to go through 5.
    for (int format : {1, 3, 8, 4, 5, 14, 1000, 7, 2, 13, 1002})
        ExpectScaledLikeTheRules(format, format, 2);
}

TEST(ScalingBlit, NearestOfEachPixelSize)
{
    // Copy-only formats such as 21, 22, 62 and 63 belong here: nearest scaling within one format
    // moves pixels without interpreting them.
    for (int format : {1, 63, 7, 21, 62, 3, 8, 4, 22, 1000, 1002})
        ExpectScaledLikeTheRules(format, format, 1);
}

TEST(ScalingBlit, WorkingFormatBetweenTwoFormats)
{
    // kScalings has both narrower and wider outputs, so nearest works in the source format for
    // some sizes and in the destination format for others. Pairs given in both directions, such as
    // 7 and 3, show that bilinear picks the same working format either way.
    const std::pair<int, int> pairs[] = {{7, 5},    {7, 3},    {3, 7},  {13, 2}, {2, 13},   {1, 3},   {3, 1},
                                         {1002, 7}, {7, 1002}, {4, 14}, {3, 8},  {1002, 1}, {8, 1000}};
    for (auto [s, d] : pairs)
        for (int mode : {1, 2})
            ExpectScaledLikeTheRules(s, d, mode);
}

TEST(ScalingBlit, HalvingAveragesTwoByTwoBlocks)
{
    GuardedPixels src(4, 4, kTexFormatARGB32);
    src.Fill(77);
    GuardedPixels dst(2, 2, kTexFormatARGB32);
    BlitImage(dst.Ref(), src.Ref(), kImageBlitBilinear);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // The averages are taken across first and then down, each dropping its lowest bit.
                // With a = 0, b = 1, e = 1, f = 2 the rows give 0 and 1 and the result is 0, where
                // a single average of all four would give 1.
                const int a = src.Pixel(2 * x, 2 * y)[c], b = src.Pixel(2 * x + 1, 2 * y)[c];
                const int e = src.Pixel(2 * x, 2 * y + 1)[c], f = src.Pixel(2 * x + 1, 2 * y + 1)[c];
                EXPECT_EQ((((a + b) >> 1) + ((e + f) >> 1)) >> 1, dst.Pixel(x, y)[c]) << x << ", " << y << ", " << c;
            }
}

TEST(ScalingBlit, TheLastColumnIsReadWithWeightZero)
{
    // 3 -> 5 columns: the last output pixel lies on column 2 and reads
    // column 3 (row padding full of 0xFF) with weight 0.
    GuardedPixels src(3, 1, kTexFormatRGBA32, 3 * 4 + 4);
    src.Fill(3);
    // Pixel(3, 0) addresses the 4 padding bytes behind the three pixels. Any weight above 0 on
    // them would pull the last output pixel towards 0xFF.
    std::memset(src.Pixel(3, 0), 0xFF, 4);
    GuardedPixels dst(5, 1, kTexFormatRGBA32);
    BlitImage(dst.Ref(), src.Ref(), kImageBlitBilinear);
    // The step for 3 to 5 is 32768, so output 4 lies at 131072, which is column 2 with fraction 0.
    EXPECT_EQ(0, std::memcmp(src.Pixel(2, 0), dst.Pixel(4, 0), 4));
    EXPECT_EQ(0, std::memcmp(src.Pixel(0, 0), dst.Pixel(0, 0), 4));
    // 2 -> 4: the last output samples columns 0 and 1 with fraction 65535,
    // an 8-bit weight of 255 on column 1.
    GuardedPixels two(2, 1, kTexFormatAlpha8);
    two.Pixel(0, 0)[0] = 0;
    two.Pixel(1, 0)[0] = 200;
    GuardedPixels four(4, 1, kTexFormatAlpha8);
    BlitImage(four.Ref(), two.Ref(), kImageBlitBilinear);
    // Three steps of 21845 give 65535, still column 0. The result is 51000 >> 8 = 199, so the last
    // pixel doesn't quite reach the source's 200.
    EXPECT_EQ((0 * 1 + 200 * 255) >> 8, four.Pixel(3, 0)[0]);
}

TEST(ScalingBlit, SourceRowsAreConvertedOncePerBufferUse)
{
    struct Case
    {
        int mode;
        int s, d;
        Size from, to;
        // How many source rows must be converted to the working format. Converting output rows
        // afterwards doesn't count, which is why a nearest blit that works in the source format
        // expects 0. For 9 to 3 rows the positions are 1, 4 and 7 with fraction 0, yet the second
        // row of each pair is converted as well, making 6.
        int32_t conversions;
    };
    const Case cases[] = {
        {2, 3, 5, {4, 8}, {2, 4}, 8},        // halving: every row once
        {2, 3, 5, {4, 4}, {4, 8}, 4},        // doubling: the buffers swap instead of converting again
        {2, 3, 5, {4, 3}, {4, 5}, 3},        //
        {2, 3, 5, {4, 2}, {4, 9}, 2},        //
        {2, 3, 5, {4, 1}, {4, 5}, 1},        // one row serves as both
        {2, 3, 5, {4, 9}, {4, 3}, 6},        // rows 1, 2 / 4, 5 / 7, 8
        {1, 3, 4, {4, 4}, {8, 8}, 4},        // nearest, working in the destination format: one buffer
        {1, 3, 4, {8, 8}, {4, 4}, 0},        // nearest into a narrower image works in the source format
        {2, 5, 3, {4, 8}, {2, 4}, 0},        // working format 5 is the source
        {2, 1002, 1002, {4, 6}, {3, 12}, 6}, // no kernel for 1002: rows go to 5
    };
    for (const Case& c : cases)
    {
        GuardedPixels src(c.from.w, c.from.h, TextureFormat(c.s));
        src.Fill(11);
        GuardedPixels dst(c.to.w, c.to.h, TextureFormat(c.d));
        EXPECT_EQ(c.conversions, BlitImageScaled8Bit(src.Ref(), dst.Ref(), c.mode))
            << c.s << " -> " << c.d << " mode " << c.mode << " " << c.from.h << " -> " << c.to.h << " rows";
        // The pixels are compared too, so a buffer reused for the wrong row would show even when
        // the count is right.
        EXPECT_EQ(ReferenceScale(src, c.from.w, c.from.h, c.s, c.to.w, c.to.h, c.d, c.mode), RowBytesOf(dst.Ref()));
    }
}

TEST(ScalingBlit, TheRowCacheSwapsItsBuffers)
{
    GuardedPixels src(3, 4, kTexFormatRGB24);
    src.Fill(5);
    PixelConverter converter = MakePixelConverter(kTexFormatRGB24, kTexFormatARGB32);
    BlitSourceRows rows(src.Ref(), converter, 4, 2);
    // Converts rows 0 and 1, one into each buffer.
    rows.Prepare(0, 1);
    const uint8_t* second = rows.Second();
    // Row 1 is already there, so only row 2 is converted, into the buffer that held row 0. That
    // makes three conversions in all.
    rows.Prepare(1, 2);
    EXPECT_EQ(second, rows.First()) << "the buffer that held row 1 now comes first";
    EXPECT_EQ(3, rows.GetConvertedRowCount());
    // Asking for the same pair again converts nothing.
    rows.Prepare(1, 2);
    EXPECT_EQ(3, rows.GetConvertedRowCount());
    // When both rows are the same, one conversion is enough and both pointers name one buffer.
    rows.Prepare(3, 3);
    EXPECT_EQ(rows.First(), rows.Second());
    EXPECT_EQ(4, rows.GetConvertedRowCount());
    // The extra pixel behind each buffer's row stays zero.
    const uint8_t zero[4] = {};
    // The source is 3 pixels wide and the working pixel has 4 bytes, so the extra pixel starts at
    // byte 12.
    EXPECT_EQ(0, std::memcmp(zero, rows.First() + 3 * 4, 4));
    uint8_t expected[4];
    ConvertPixel(src.Pixel(2, 3), 3, expected, 5);
    EXPECT_EQ(0, std::memcmp(expected, rows.First() + 2 * 4, 4));
    // Rows outside the source are its nearest rows.
    rows.Prepare(7, -2);
    // Row 7 of a 4-row source becomes row 3, so the expected pixel from above still holds.
    EXPECT_EQ(0, std::memcmp(expected, rows.First() + 2 * 4, 4));
    // Row -2 becomes row 0.
    ConvertPixel(src.Pixel(2, 0), 3, expected, 5);
    EXPECT_EQ(0, std::memcmp(expected, rows.Second() + 2 * 4, 4));
}

TEST(ScalingBlit, UnscaledBlitsConvertTheCommonRectangle)
{
    // 8 x 8 RGB24 into 4 x 4 ARGB32: the first 4 pixels of rows 0-3, alpha 255.
    GuardedPixels src(8, 8, kTexFormatRGB24);
    src.Fill(21);
    // 16 bytes of pixels and 3 of padding, which the copy must leave alone.
    GuardedPixels dst(4, 4, kTexFormatARGB32, 4 * 4 + 3);
    dst.Fill(22);
    const std::vector<uint8_t> before = dst.Bytes();
    BlitImage(dst.Ref(), src.Ref(), kImageBlitCopy);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* s = src.Pixel(x, y);
            const uint8_t* d = dst.Pixel(x, y);
            // ARGB32 byte order is A, R, G, B. RGB24 has no alpha, so the first byte is filled
            // with 255 and the colours move up by one.
            EXPECT_EQ(255, d[0]);
            EXPECT_EQ(s[0], d[1]);
            EXPECT_EQ(s[1], d[2]);
            EXPECT_EQ(s[2], d[3]);
        }
    const std::vector<uint8_t> after = dst.Bytes();
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 3; ++i)
        {
            // Bytes() starts with the leading guard, so row y's padding begins at kGuard + y * 19
            // + 16.
            const size_t at = GuardedPixels::kGuard + size_t(y) * 19 + 16 + i;
            EXPECT_EQ(before[at], after[at]) << "row padding";
        }
    EXPECT_TRUE(dst.GuardsIntact());
    // Equal sizes in modes 1 and 2 are no scaling; equal formats copy.
    for (int mode : {0, 1, 2})
        for (int format : {4, 21, 22, 62, 63, 17, 20})
        {
            // The list includes copy-only and float formats. Passing here shows that copying equal
            // formats at equal sizes needs neither a converter nor a sampler, whatever mode is
            // asked for.
            GuardedPixels a(5, 3, TextureFormat(format));
            a.Fill(uint32_t(format));
            GuardedPixels b(5, 3, TextureFormat(format));
            BlitImage(b.Ref(), a.Ref(), mode);
            EXPECT_EQ(RowBytesOf(a.Ref()), RowBytesOf(b.Ref())) << format << " mode " << mode;
        }
}

// ---------------------------------------------------------------------------
// Float formats.

float F(uint32_t bits)
{
    // Gives access to values no literal can name, such as a NaN with a chosen bit pattern.
    return std::bit_cast<float>(bits);
}

TEST(FloatBlit, ConvertersInAllThreeDirections)
{
    // Besides ordinary values there are some outside 0 to 1, which an 8-bit channel must clamp,
    // 65504 as the largest finite half, 1e6, which is too large for a half, a negative zero and a
    // NaN.
    const float samples[] = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f, 0.25f, 0.999f, 1e-3f, 65504.0f, 1e6f, -0.0f, F(0x7FC00000)};
    std::vector<uint8_t> source;
    auto run = [](int s, int d, const std::vector<uint8_t>& src, int count)
    {
        PixelConverter plan = MakePixelConverter(TextureFormat(s), TextureFormat(d));
        EXPECT_TRUE(plan.IsValid()) << s << " -> " << d;
        std::vector<uint8_t> dst(size_t(count) * LayoutOf(d).bytes + 16);
        ConvertPixelRow(plan, PixelRowJob{dst.data(), src.data(), nullptr, count, 0, 0, 0});
        return dst;
    };
    for (int s : kFloats)
    {
        const Layout l = LayoutOf(s);
        // Components per pixel: a half takes 2 bytes and a float 4, so a 16-byte float pixel has
        // four.
        const int components = l.bytes / (l.cls == kHalf ? 2 : 4);
        const int count = 12;
        std::vector<uint8_t> src(size_t(count) * l.bytes);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < components; ++k)
                SetComponent(src.data() + i * l.bytes, l.cls, k, samples[(i + 3 * k) % 12]);
        // Shifting by three samples per component puts different values side by side in a pixel,
        // and over the 12 pixels each component meets every sample once.
        for (int d : kFloats)
        {
            if (d == s)
                continue;
            SCOPED_TRACE(testing::Message() << s << " -> " << d);
            // Two float formats convert directly, without an ARGB32 step that would clamp and
            // round the values.
            EXPECT_NE(nullptr, GetPixelConverter(TextureFormat(s), TextureFormat(d), kPixelRowConvert));
            const std::vector<uint8_t> out = run(s, d, src, count);
            for (int i = 0; i < count; ++i)
            {
                uint8_t expected[16] = {};
                FloatToFloat(src.data() + i * l.bytes, s, expected, d);
                // Compared as bytes, since a NaN is unequal to itself and 0 equals -0 when
                // compared as floats.
                EXPECT_EQ(0, std::memcmp(expected, out.data() + i * LayoutOf(d).bytes, LayoutOf(d).bytes)) << i;
            }
        }
        // To and from ARGB32, and on to other 8-bit formats in two steps.
        for (int d : kConvertible)
        {
            SCOPED_TRACE(testing::Message() << s << " -> " << d);
            // ARGB32 is the only 8-bit format with a direct function from a float format; the
            // others must give null here and still convert through the plan.
            EXPECT_EQ(d == 5, GetPixelConverter(TextureFormat(s), TextureFormat(d), kPixelRowConvert) != nullptr);
            const std::vector<uint8_t> out = run(s, d, src, count);
            for (int i = 0; i < count; ++i)
            {
                uint8_t expected[4] = {};
                ConvertPixel(src.data() + i * l.bytes, s, expected, d);
                EXPECT_EQ(0, std::memcmp(expected, out.data() + i * LayoutOf(d).bytes, LayoutOf(d).bytes)) << i;
            }
            std::vector<uint8_t> bytes(size_t(count) * LayoutOf(d).bytes);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 37 + 11);
            // The way back, from 8-bit bytes to the float format. The byte pattern steps by 37, so
            // neighbouring channels differ.
            const std::vector<uint8_t> back = run(d, s, bytes, count);
            for (int i = 0; i < count; ++i)
            {
                uint8_t expected[16] = {};
                ConvertPixel(bytes.data() + i * LayoutOf(d).bytes, d, expected, s);
                EXPECT_EQ(0, std::memcmp(expected, back.data() + i * l.bytes, l.bytes)) << i;
            }
        }
    }
}

TEST(FloatBlit, ChannelRuleExamples)
{
    auto toARGB = [](int s, const std::vector<float>& components)
    {
        // Components are written in the format's own order, so a one-component format takes one
        // value and leaves the rest of the 16 bytes unread.
        uint8_t src[16] = {};
        for (size_t k = 0; k < components.size(); ++k)
            SetComponent(src, LayoutOf(s).cls, int(k), components[k]);
        uint8_t dst[4];
        GetPixelConverter(TextureFormat(s), kTexFormatARGB32,
                          kPixelRowConvert)(PixelRowJob{dst, src, nullptr, 1, 0, 0, 0});
        return std::vector<int>{dst[0], dst[1], dst[2], dst[3]}; // A, R, G, B
    };
    // Channels the format lacks count as 1, which gives 255 for G, B and A.
    EXPECT_EQ((std::vector<int>{255, 0, 255, 255}), toARGB(18, {-1.0f}));
    // 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ((std::vector<int>{255, 128, 255, 255}), toARGB(18, {0.5f}));
    EXPECT_EQ((std::vector<int>{255, 0, 255, 255}), toARGB(18, {F(0x7FC00000)})) << "NaN gives 0";
    // 2 clamps to 255, -3 clamps to 0, and the alpha 0.25 * 255 = 63.75 becomes 64, first in the
    // output because of the A, R, G, B order.
    EXPECT_EQ((std::vector<int>{64, 255, 0, 128}), toARGB(20, {2.0f, -3.0f, 0.5f, 0.25f}));
    EXPECT_EQ((std::vector<int>{255, 255, 128, 255}), toARGB(16, {1.0f, 0.5f}));

    // RGBAFloat to RHalf keeps R; RHalf to RGBAFloat gives (r, 1, 1, 1).
    float rgba[4] = {0.75f, 0.1f, 0.2f, 0.3f};
    uint16_t half = 0;
    GetPixelConverter(kTexFormatRGBAFloat, kTexFormatRHalf, kPixelRowConvert)(
        PixelRowJob{reinterpret_cast<uint8_t*>(&half), reinterpret_cast<uint8_t*>(rgba), nullptr, 1, 0, 0, 0});
    EXPECT_EQ(FloatToHalf(0.75f), half);
    float out[4] = {};
    GetPixelConverter(kTexFormatRHalf, kTexFormatRGBAFloat, kPixelRowConvert)(
        PixelRowJob{reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(&half), nullptr, 1, 0, 0, 0});
    EXPECT_EQ(0.75f, out[0]);
    EXPECT_EQ(1.0f, out[1]);
    EXPECT_EQ(1.0f, out[2]);
    EXPECT_EQ(1.0f, out[3]);
    // ARGBFloat stores A, R, G, B.
    const float argb[4] = {0.5f, 1.0f, 0.0f, 0.25f};
    uint8_t bytes[4];
    GetPixelConverter(kTexFormatARGBFloat, kTexFormatARGB32, kPixelRowConvert)(
        PixelRowJob{bytes, reinterpret_cast<const uint8_t*>(argb), nullptr, 1, 0, 0, 0});
    EXPECT_EQ((std::vector<int>{128, 255, 0, 64}), (std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}));
    // Bytes to floats use the single-precision 1/255.
    const uint8_t argb32[4] = {255, 1, 128, 0};
    float rgbaOut[4];
    GetPixelConverter(kTexFormatARGB32, kTexFormatRGBAFloat,
                      kPixelRowConvert)(PixelRowJob{reinterpret_cast<uint8_t*>(rgbaOut), argb32, nullptr, 1, 0, 0, 0});
    // The comparison is exact, so the conversion has to multiply by this constant; dividing by 255
    // could differ in the last bit. Output 0 is R, which comes from the second ARGB32 byte, and
    // alpha moves from first to last.
    EXPECT_EQ(0.003921569f, rgbaOut[0]);
    EXPECT_EQ(128.0f * 0.003921569f, rgbaOut[1]);
    EXPECT_EQ(0.0f, rgbaOut[2]);
    EXPECT_EQ(255.0f * 0.003921569f, rgbaOut[3]);
}

TEST(FloatBlit, HalfRoundingTiesAwayFromZero)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f + 1.0f / 2048, 0x3C01},    // a tie rounds away from zero, not to even
        {-(1.0f + 1.0f / 2048), 0xBC01}, //
        {1.0f + 3.0f / 2048, 0x3C02},    //
        {65520.0f, 0x7C00},              // overflows to infinity
        {1e-9f, 0x0000},                 // below half the smallest subnormal
        {-1e-9f, 0x8000},                //
        {F(0x33000001), 0x0001},         // just above half the smallest subnormal
    };
    for (const Case& c : cases)
    {
        const float rgba[4] = {c.value, 0.0f, 0.0f, 0.0f};
        uint16_t out[4] = {};
        GetPixelConverter(kTexFormatRGBAFloat, kTexFormatRGBAHalf, kPixelRowConvert)(
            PixelRowJob{reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(rgba), nullptr, 1, 0, 0, 0});
        EXPECT_EQ(c.half, out[0]) << c.value;
    }
    // Only the lowest mantissa bit is set. Cutting the mantissa from 23 to 10 bits would lose it
    // and leave the pattern of infinity, so the converter has to keep some mantissa bit set.
    const float nan[4] = {F(0x7F800001), 0, 0, 0};
    uint16_t out[4] = {};
    GetPixelConverter(kTexFormatRGBAFloat, kTexFormatRGBAHalf, kPixelRowConvert)(
        PixelRowJob{reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(nan), nullptr, 1, 0, 0, 0});
    EXPECT_EQ(0x7C00, out[0] & 0x7C00);
    EXPECT_NE(0, out[0] & 0x03FF) << "a NaN stays a NaN";
}

// Bilinear float scaling by the rules, in one format.
std::vector<uint8_t> ReferenceFloatScale(const ImageReference& src, int dw, int dh)
{
    const int format = src.GetFormat();
    const Layout l = LayoutOf(format);
    const int components = l.bytes / (l.cls == kHalf ? 2 : 4);
    const int sw = src.GetWidth(), sh = src.GetHeight();
    // The positions are those of the bilinear 8-bit case, but the weights keep all 16 fraction
    // bits instead of 8.
    const Axis xa = AxisOf(2, sw, dw), ya = AxisOf(2, sh, dh);
    std::vector<uint8_t> out(size_t(dw) * dh * l.bytes);
    for (int i = 0; i < dh; ++i)
    {
        const uint32_t y = ya.start + i * ya.step;
        const int r0 = int(y >> 16);
        const int r1 = r0 + 1 < sh ? r0 + 1 : r0;
        const float fy = float(y & 0xFFFF) / 65536.0f;
        for (int j = 0; j < dw; ++j)
        {
            const uint32_t x = xa.start + j * xa.step;
            const int c0 = int(x >> 16);
            // Both neighbours are clamped to the image here. A zero weight alone would not do for
            // floats, since zero times infinity is NaN.
            const int c1 = c0 + 1 < sw ? c0 + 1 : c0;
            const float fx = float(x & 0xFFFF) / 65536.0f;
            for (int k = 0; k < components; ++k)
            {
                auto at = [&](int r, int c) { return Component(src.GetRowPtr(r) + c * l.bytes, l.cls, k); };
                // Across first, then down, in this form: the results are compared bit for bit, and
                // regrouping the terms could change the last bit.
                const float v = (1 - fy) * ((1 - fx) * at(r0, c0) + fx * at(r0, c1)) +
                                fy * ((1 - fx) * at(r1, c0) + fx * at(r1, c1));
                SetComponent(out.data() + (size_t(i) * dw + j) * l.bytes, l.cls, k, v);
            }
        }
    }
    return out;
}

void FillFloats(GuardedPixels& pixels, int w, int h, int format, uint32_t seed)
{
    const Layout l = LayoutOf(format);
    const int components = l.bytes / (l.cls == kHalf ? 2 : 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < components; ++k)
            {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits of the seed fit a float exactly and give 0 up to just below 1,
                // which is stretched to -1 up to just below 3. Some values therefore need clamping
                // once they go to 8 bits.
                SetComponent(pixels.Pixel(x, y), l.cls, k, float(seed >> 8) / float(1 << 24) * 4.0f - 1.0f);
            }
}

TEST(FloatBlit, BilinearScalingInOneFormat)
{
    for (int format : kFloats)
        for (int mode : {1, 2})
            for (const auto& [from, to] : kScalings)
            {
                SCOPED_TRACE(testing::Message() << format << " mode " << mode << ": " << from.w << "x" << from.h
                                                << " -> " << to.w << "x" << to.h);
                GuardedPixels src(from.w, from.h, TextureFormat(format));
                FillFloats(src, from.w, from.h, format, uint32_t(format + from.w));
                GuardedPixels dst(to.w, to.h, TextureFormat(format));
                BlitImage(dst.Ref(), src.Ref(), mode);
                ASSERT_EQ(ReferenceFloatScale(src.Ref(), to.w, to.h), RowBytesOf(dst.Ref()));
            }
}

TEST(FloatBlit, ScalingBetweenEightBitAndFloatUsesAnIntermediateImage)
{
    // Filtering happens in the float format in either direction, so the order of the two steps
    // depends on which end is float. The reference below builds the image in between by hand.
    for (auto [s, d] : {std::pair{3, 17}, {5, 20}, {1002, 15}, {20, 3}, {17, 5}, {6, 1}})
        for (const auto& [from, to] : kScalings)
        {
            SCOPED_TRACE(testing::Message()
                         << s << " -> " << d << ": " << from.w << "x" << from.h << " -> " << to.w << "x" << to.h);
            GuardedPixels src(from.w, from.h, TextureFormat(s));
            if (IsFloatFormat(s))
                FillFloats(src, from.w, from.h, s, 9);
            else
                src.Fill(9);
            GuardedPixels dst(to.w, to.h, TextureFormat(d));
            BlitImage(dst.Ref(), src.Ref(), kImageBlitBilinear);
            std::vector<uint8_t> expected(size_t(to.w) * to.h * LayoutOf(d).bytes);
            if (IsFloatFormat(s))
            {
                // Scaled in the source format, then converted.
                GuardedPixels scaled(to.w, to.h, TextureFormat(s));
                const std::vector<uint8_t> bytes = ReferenceFloatScale(src.Ref(), to.w, to.h);
                for (int y = 0; y < to.h; ++y)
                    std::memcpy(scaled.Pixel(0, y), bytes.data() + size_t(y) * to.w * LayoutOf(s).bytes,
                                size_t(to.w) * LayoutOf(s).bytes);
                // i counts pixels along packed rows, so i % to.w is the column and i / to.w the
                // row; going through Pixel skips any padding of the scaled image.
                for (int i = 0; i < to.w * to.h; ++i)
                    ConvertPixel(scaled.Pixel(i % to.w, i / to.w), s, expected.data() + i * LayoutOf(d).bytes, d);
            }
            else
            {
                // Converted in the source's size, then scaled.
                GuardedPixels converted(from.w, from.h, TextureFormat(d));
                for (int y = 0; y < from.h; ++y)
                    for (int x = 0; x < from.w; ++x)
                        ConvertPixel(src.Pixel(x, y), s, converted.Pixel(x, y), d);
                expected = ReferenceFloatScale(converted.Ref(), to.w, to.h);
            }
            ASSERT_EQ(expected, RowBytesOf(dst.Ref()));
        }
}

TEST(FloatBlit, ScalingBetweenTwoFloatFormatsIsRefused)
{
    for (auto [s, d] : {std::pair{20, 17}, {17, 20}, {18, 15}, {6, 20}})
    {
        // The capture has to exist before the blit in order to hold what it logs.
        LogCapture log;
        GuardedPixels src(4, 4, TextureFormat(s));
        src.Fill(1);
        GuardedPixels dst(2, 2, TextureFormat(d));
        dst.Fill(2);
        const std::vector<uint8_t> before = dst.Bytes();
        BlitImage(dst.Ref(), src.Ref(), kImageBlitBilinear);
        // Bytes() includes the guards, so this also shows that nothing was written around the
        // image.
        EXPECT_EQ(before, dst.Bytes()) << s << " -> " << d;
        EXPECT_NE(std::string::npos,
                  log.Text().find("Bilinear floating-point blitter is not supported for different pixel formats"))
            << log.Text();
    }
}

TEST(FloatBlit, NeighboursPastTheImageDoNotReachTheResult)
{
    // A one-column, one-row RGBAFloat source whose row padding holds
    // infinities: every output pixel is the source pixel.
    GuardedPixels src(1, 1, kTexFormatRGBAFloat, 16);
    const float pixel[4] = {0.25f, 0.5f, -2.0f, 1.0f};
    std::memcpy(src.Pixel(0, 0), pixel, 16);
    // Infinity shows a stray read even at weight 0, because the product is NaN and spoils the
    // whole sum. Passing therefore needs the neighbour's index clamped, not just its weight
    // zeroed.
    const float inf = INFINITY;
    for (int i = 0; i < 4; ++i)
        std::memcpy(src.Data() + 16 + 4 * i, &inf, 4);
    GuardedPixels dst(3, 4, kTexFormatRGBAFloat);
    BlitImage(dst.Ref(), src.Ref(), kImageBlitBilinear);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0, std::memcmp(pixel, dst.Pixel(x, y), 16)) << x << ", " << y;
    // A one-row source scaled to several rows reads only that row.
    GuardedPixels wide(3, 1, kTexFormatRFloat, 12);
    const float row[3] = {1.0f, 2.0f, 4.0f};
    std::memcpy(wide.Pixel(0, 0), row, 12);
    // Placed right behind the third float, where an unclamped column 3 would be read.
    std::memcpy(wide.Data() + 12, &inf, 4);
    GuardedPixels tall(5, 3, kTexFormatRFloat);
    BlitImage(tall.Ref(), wide.Ref(), kImageBlitBilinear);
    for (int y = 0; y < 3; ++y)
    {
        float got[5];
        std::memcpy(got, tall.Pixel(0, y), 20);
        EXPECT_EQ(1.0f, got[0]);
        // The step for 3 to 5 is half a pixel, so outputs 1 and 3 are the midpoints 1.5 and 3 and
        // the others are source pixels.
        EXPECT_EQ(1.5f, got[1]);
        EXPECT_EQ(2.0f, got[2]);
        EXPECT_EQ(3.0f, got[3]);
        EXPECT_EQ(4.0f, got[4]);
    }
}

// ---------------------------------------------------------------------------
// Refusals.

TEST(BlitRefusals, CopyOnlyFormatsNeitherConvertNorFilter)
{
    struct Case
    {
        // Size changes are included because a format can fail for want of a sampler as well as a
        // converter: 62 to 62 needs no conversion but has no bilinear function, and 21 to 4 fails
        // even for nearest because the formats differ.
        int s, d, mode;
        Size from, to;
    };
    const Case cases[] = {
        {21, 4, 0, {4, 4}, {4, 4}},  {4, 21, 0, {4, 4}, {4, 4}},  {62, 63, 0, {4, 4}, {4, 4}},
        {22, 20, 0, {4, 4}, {4, 4}}, {20, 22, 2, {4, 4}, {2, 2}}, {63, 63, 2, {4, 4}, {2, 2}},
        {62, 62, 2, {2, 2}, {4, 4}}, {21, 4, 1, {4, 4}, {2, 2}},  {4, 63, 2, {4, 4}, {2, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.s << " -> " << c.d << " mode " << c.mode);
        LogCapture log;
        GuardedPixels src(c.from.w, c.from.h, TextureFormat(c.s));
        src.Fill(1);
        GuardedPixels dst(c.to.w, c.to.h, TextureFormat(c.d));
        dst.Fill(2);
        const std::vector<uint8_t> before = dst.Bytes();
        BlitImage(dst.Ref(), src.Ref(), c.mode);
        EXPECT_EQ(before, dst.Bytes());
        EXPECT_NE(std::string::npos, log.Text().find("not supported")) << log.Text();
    }
}

TEST(BlitRefusals, SidesBeyondTheFixedPointRange)
{
    // One case each for a source width, a destination width and a source height beyond the limit.
    // 32767 << 16 is 0x7FFF0000; one more would reach the sign bit of a 32-bit number.
    for (auto [from, to] :
         {std::pair{Size{40000, 1}, Size{20000, 1}}, {Size{2, 2}, Size{40000, 1}}, {Size{1, 32768}, Size{1, 2}}})
    {
        SCOPED_TRACE(testing::Message() << from.w << "x" << from.h << " -> " << to.w << "x" << to.h);
        LogCapture log;
        GuardedPixels src(from.w, from.h, kTexFormatRGBA32);
        src.Fill(1);
        GuardedPixels dst(to.w, to.h, kTexFormatRGBA32);
        dst.Fill(2);
        const std::vector<uint8_t> before = dst.Bytes();
        for (int mode : {1, 2})
            BlitImage(dst.Ref(), src.Ref(), mode);
        EXPECT_EQ(before, dst.Bytes());
        EXPECT_NE(std::string::npos, log.Text().find("sides are limited to 32767")) << log.Text();
    }
    // The largest side that scales.
    GuardedPixels src(32767, 1, kTexFormatAlpha8);
    src.Fill(3);
    GuardedPixels dst(2, 1, kTexFormatAlpha8);
    BlitImage(dst.Ref(), src.Ref(), kImageBlitNearest);
    // The step is 0x3FFF8000 and the start half of it, 0x1FFFC000, whose high 16 bits are 8191.
    // One step further is 0x5FFF4000, column 24575.
    EXPECT_EQ(src.Pixel(8191, 0)[0], dst.Pixel(0, 0)[0]);
    EXPECT_EQ(src.Pixel(24575, 0)[0], dst.Pixel(1, 0)[0]);
}

// ---------------------------------------------------------------------------
// Clearing.

TEST(ClearImage, MasksOfEachEightBitFormat)
{
    const ColorRGBA32 color(200, 100, 51, 170);
    for (int format : {1, 2, 3, 4, 5, 7, 8, 13, 14, 21, 22, 62, 63, 1000, 1002})
        for (int mask : {0, 1, 2, 3})
        {
            SCOPED_TRACE(testing::Message() << format << " mask " << mask);
            GuardedPixels pixels(5, 3, TextureFormat(format), 5 * LayoutOf(format).bytes + 2);
            pixels.Fill(uint32_t(format));
            const std::vector<uint8_t> before = pixels.Bytes();
            std::vector<uint32_t> old;
            // The old pixels are kept because channels outside the mask must come through
            // unchanged.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    old.push_back(Load(pixels.Pixel(x, y), LayoutOf(format).bytes));
            pixels.Ref().ClearImage(color, mask);
            const Layout l = LayoutOf(format);
            // Each byte's top bit on the top bit of its channel.
            uint32_t value = 0, write = 0;
            // Builds the expected pixel as two numbers: value holds the colour in the format's
            // layout, and write marks the bits the mask lets through.
            const std::pair<Place, uint8_t> channels[] = {
                {l.r, color.r}, {l.g, color.g}, {l.b, color.b}, {l.a, color.a}};
            for (int c = 0; c < 4; ++c)
            {
                const auto [place, byte] = channels[c];
                // A channel the format doesn't have adds to neither number; clearing alpha in such
                // a format therefore writes nothing.
                if (place.bits == 0)
                    continue;
                // Narrow channels keep the top bits: red 200 becomes 200 >> 3 = 25 in five bits,
                // and alpha 170 becomes 1 in a single bit.
                const uint32_t field = uint32_t(byte) >> (8 - place.bits);
                value |= field << place.at;
                if ((c < 3 && (mask & 1)) || (c == 3 && (mask & 2)))
                    write |= ((1u << place.bits) - 1) << place.at;
            }
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ((value & write) | (old[y * 5 + x] & ~write), Load(pixels.Pixel(x, y), l.bytes))
                        << x << ", " << y;
            const std::vector<uint8_t> after = pixels.Bytes();
            for (int y = 0; y < 2; ++y)
                for (int i = 0; i < 2; ++i)
                {
                    // Rows are 5 pixels and 2 bytes long; these are the 2 bytes behind the first
                    // and second rows.
                    const size_t at = GuardedPixels::kGuard + size_t(y) * (5 * l.bytes + 2) + 5 * l.bytes + i;
                    EXPECT_EQ(before[at], after[at]);
                }
            EXPECT_TRUE(pixels.GuardsIntact());
        }
}

TEST(ClearImage, ExamplesAndTheFloatRefusal)
{
    GuardedPixels rgb565(2, 1, kTexFormatRGB565);
    std::memset(rgb565.Data(), 0, 4);
    rgb565.Ref().ClearImage(ColorRGBA32(255, 0x84, 0x44, 0), ImageReference::kClearColor);
    // 255 gives 31, 0x84 gives 33 and 0x44 gives 8, so the pixel is 0xFC28. Reading the second
    // pixel shows that the fill goes on past the first.
    EXPECT_EQ(uint32_t(31 << 11 | (0x84 >> 2) << 5 | (0x44 >> 3)), Load(rgb565.Pixel(1, 0), 2));
    rgb565.Fill(5);
    std::vector<uint8_t> before = rgb565.Bytes();
    rgb565.Ref().ClearImage(ColorRGBA32(255, 255, 255, 255), ImageReference::kClearAlpha);
    EXPECT_EQ(before, rgb565.Bytes()) << "no alpha to clear";

    GuardedPixels argb4444(3, 1, kTexFormatARGB4444);
    argb4444.Fill(6);
    std::vector<uint32_t> old;
    for (int x = 0; x < 3; ++x)
        old.push_back(Load(argb4444.Pixel(x, 0), 2));
    argb4444.Ref().ClearImage(ColorRGBA32(0, 0, 0, 0xA0), ImageReference::kClearAlpha);
    // 0xA0 keeps its top four bits, 0xA, in the highest four bits of the pixel; the 12 colour bits
    // stay.
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ((old[x] & 0x0FFF) | 0xA000, Load(argb4444.Pixel(x, 0), 2));

    for (int format : kFloats)
    {
        LogCapture log;
        GuardedPixels pixels(2, 2, TextureFormat(format));
        pixels.Fill(7);
        before = pixels.Bytes();
        // Called without a mask, so the default applies; a float image is refused whole, with a
        // message and no write.
        pixels.Ref().ClearImage(ColorRGBA32(1, 2, 3, 4));
        EXPECT_EQ(before, pixels.Bytes()) << format;
        EXPECT_NE(std::string::npos, log.Text().find("Clearing float images not supported in player")) << format;
    }
    // Without data: nothing, and nothing said.
    LogCapture log;
    // The format is a float one, so the empty log shows that missing data ends the call before the
    // refusal is logged.
    ImageReference(2, 2, 8, kTexFormatRGBAHalf, nullptr).ClearImage(ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ("", log.Text());
}
} // namespace
