/*
 * Checks mipmap generation and the reading and writing of pixel rectangles in raw image memory,
 * with expected values worked out by hand or taken from a whole-image decode. The mipmap tests
 * fill level 0 of a buffer laid out by Chain, let CreateMipMap add the levels behind it and
 * compare those bytes. The pixel tests run tables of cases through the get and set functions, both
 * conversions and refusals. A refusal is checked by its logged text, so the log capture has to
 * exist before the call, and by prefilled buffers that must come back unchanged.
 */
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Image/ImagePixelBlocks.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "tests/Runtime/Graphics/Image/AstcTestCodec.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Allocates a whole mip chain, levels packed one after another, with the guard bytes behind the
// last level and everything set to 0xA5. For 4 x 4 x 1 RGBA32 the levels take (16 + 4 + 1) * 4 =
// 84 bytes, so chain[84] is the first guard byte and loses its 0xA5 if a level runs over.
std::vector<uint8_t> Chain(int32_t width, int32_t height, int32_t depth, TextureFormat format, size_t guard = 16)
{
    const size_t pixels = [&]
    {
        size_t total = 0;
        // The loop has no condition because the 1 x 1 x 1 level must still be counted before the
        // exit. Sizes halve rounding down and stop at 1, so 5 x 3 gives 15 + 2 + 1 = 18 pixels.
        for (int32_t w = width, h = height, d = depth;;
             w = std::max(w / 2, 1), h = std::max(h / 2, 1), d = std::max(d / 2, 1))
        {
            total += size_t(w) * h * d;
            if (w == 1 && h == 1 && d == 1)
                break;
        }
        return total;
    }();
    return std::vector<uint8_t>(pixels * GetBytesFromTextureFormat(format) + guard, 0xA5);
}

TEST(CreateMipMapTest, TwoDimensionalChainsAverageTwoByTwoBlocks)
{
    // 4 x 4 RGBA32: every 2 x 2 block holds 8m, 8m + 8, 8m + 16, 8m + 24.
    std::vector<uint8_t> chain = Chain(4, 4, 1, kTexFormatRGBA32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int m = (y / 2) * 2 + x / 2;
            // Block m gets 24m, 24m + 8, 24m + 16 and 24m + 24, whose mean is 24m + 12. Adding c
            // makes the channels differ, so swapped channels would show.
            const uint8_t v = uint8_t(8 * m * 3 + 8 * ((y % 2) * 2 + x % 2));
            for (int c = 0; c < 4; ++c)
                chain[(y * 4 + x) * 4 + c] = uint8_t(v + c);
        }
    CreateMipMap(chain.data(), 4, 4, 1, kTexFormatRGBA32);
    const uint8_t* level1 = chain.data() + 64;
    for (int m = 0; m < 4; ++m)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(level1[m * 4 + c], 24 * m + 12 + c) << m << " " << c;
    // Level 2 averages level 1: (12 + 36 + 60 + 84) / 4 = 48.
    EXPECT_EQ(chain[80], 48);
    EXPECT_EQ(chain[84], 0xA5);
}

TEST(CreateMipMapTest, OddAndThinSizes)
{
    // 5 x 3: levels 2 x 1 and 1 x 1. Columns hold 40 x column; 5 -> 2 samples
    // at 0.75 and 3.25, 3 -> 1 at row 1.
    std::vector<uint8_t> odd = Chain(5, 3, 1, kTexFormatAlpha8);
    // The rows are identical, so the result depends on the column positions alone: 40 * 0.75 = 30,
    // 40 * 3.25 = 130, and their mean is 80.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            odd[y * 5 + x] = uint8_t(40 * x);
    CreateMipMap(odd.data(), 5, 3, 1, kTexFormatAlpha8);
    EXPECT_EQ(odd[15], 30);
    EXPECT_EQ(odd[16], 130);
    EXPECT_EQ(odd[17], 80);
    EXPECT_EQ(odd[18], 0xA5);

    // 1 x 8: 1 x 4, 1 x 2, 1 x 1, the single column sampled with itself.
    std::vector<uint8_t> thin = Chain(1, 8, 1, kTexFormatAlpha8);
    for (int y = 0; y < 8; ++y)
        thin[y] = uint8_t(16 * y);
    CreateMipMap(thin.data(), 1, 8, 1, kTexFormatAlpha8);
    // These are the seven bytes of levels 1 to 3 and one guard byte. Level 1 averages pairs of
    // rows, from (0 + 16) / 2 = 8 to (96 + 112) / 2 = 104, and the later levels average pairs of
    // those.
    const std::vector<uint8_t> levels(thin.begin() + 8, thin.begin() + 16);
    EXPECT_EQ(levels, (std::vector<uint8_t>{8, 40, 72, 104, 24, 88, 56, 0xA5}));
}

TEST(CreateMipMapTest, VolumeLevelsAverageTwoScaledSlices)
{
    struct Case
    {
        int depth;
        std::vector<uint8_t> levels; // one pixel of each slice, level 1 then 2
    };
    // Slices are uniform, 40 x slice index. Depth 3 drops its last slice.
    const Case cases[] = {
        {4, {20, 100, 60}},
        {3, {20, 20}},
    };
    // Depth 4 holds 0, 40, 80 and 120, giving 20 and 100, then 60. Depth 3 halves to 1, so slices
    // 0 and 40 are averaged and the 20 carries over to the last level.
    for (const Case& c : cases)
    {
        std::vector<uint8_t> chain = Chain(4, 4, c.depth, kTexFormatRGB24);
        for (int s = 0; s < c.depth; ++s)
            std::memset(chain.data() + s * 48, 40 * s, 48);
        CreateMipMap(chain.data(), 4, 4, c.depth, kTexFormatRGB24);
        const int level1Slices = std::max(c.depth / 2, 1);
        // Level 1 begins after the 48-byte slices and has 2 x 2 x 3 = 12 bytes a slice. When the
        // loop ends, at is the start of level 2, a single 3-byte pixel, and at + 3 is the first
        // guard byte.
        size_t at = size_t(16 * c.depth * 3);
        for (int s = 0; s < level1Slices; ++s, at += 12)
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(chain[at + i], c.levels[s]) << c.depth << " slice " << s;
        EXPECT_EQ(chain[at], c.levels.back()) << c.depth;
        EXPECT_EQ(chain[at + 3], 0xA5) << c.depth;
    }
}

TEST(CreateMipMapTest, HalfAndFloatVolumesAverageInTheirPrecision)
{
    // 1 x 1 x 2: one averaging step. Half 1 and 1 + 2^-10 average to a tie
    // that rounds away from zero.
    std::vector<uint8_t> half = Chain(1, 1, 2, kTexFormatRGBAHalf);
    // As half floats a is 1, 1, 2, -2 and b is 1 + 2^-10, 2, 4, 2. The first mean, 1 + 2^-11, lies
    // midway between 0x3C00 and 0x3C01; rounding ties to even would give 0x3C00.
    const uint16_t a[4] = {0x3C00, 0x3C00, 0x4000, 0xC000}, b[4] = {0x3C01, 0x4000, 0x4400, 0x4000};
    std::memcpy(half.data(), a, 8);
    std::memcpy(half.data() + 8, b, 8);
    CreateMipMap(half.data(), 1, 1, 2, kTexFormatRGBAHalf);
    uint16_t out[4];
    std::memcpy(out, half.data() + 16, 8);
    EXPECT_EQ(out[0], 0x3C01);
    EXPECT_EQ(HalfToFloat(out[1]), 1.5f);
    EXPECT_EQ(HalfToFloat(out[2]), 3.0f);
    EXPECT_EQ(HalfToFloat(out[3]), 0.0f);

    std::vector<uint8_t> floats = Chain(1, 1, 2, kTexFormatRGBAFloat);
    // 1e30 is far above 65504, the largest finite half, so the last channel fails if the average
    // passes through half floats. The sum 2e30 still fits a float.
    const float fa[4] = {1.0f, 0.1f, -3.0f, 1e30f}, fb[4] = {2.0f, 0.2f, 5.0f, 1e30f};
    std::memcpy(floats.data(), fa, 16);
    std::memcpy(floats.data() + 16, fb, 16);
    CreateMipMap(floats.data(), 1, 1, 2, kTexFormatRGBAFloat);
    float f[4];
    std::memcpy(f, floats.data() + 32, 16);
    EXPECT_EQ(f[0], 1.5f);
    EXPECT_EQ(f[1], (0.1f + 0.2f) * 0.5f);
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_EQ(f[3], 1e30f);
}

TEST(CreateMipMapTest, ZeroSizesWarnAndCompressedLevelsStay)
{
    // One buffer serves both calls, and the comparison at the end covers them together: neither
    // the zero width nor the compressed format may change a byte.
    std::vector<uint8_t> chain(64, 0x11);
    {
        LogCapture capture;
        CreateMipMap(chain.data(), 0, 4, 1, kTexFormatRGBA32);
        EXPECT_NE(capture.Text().find("Invalid width (0) or height (4) used for creating mipmaps."), std::string::npos);
    }
    {
        LogCapture capture;
        CreateMipMap(chain.data(), 8, 8, 1, kTexFormatETC2_RGB);
        EXPECT_EQ(capture.Text(), "");
    }
    EXPECT_EQ(chain, std::vector<uint8_t>(64, 0x11));
}

struct Logged
{
    LogCapture capture;
    std::string Text() const { return capture.Text(); }
    // The logged messages without the log's file-and-line tail.
    std::string Message() const
    {
        std::string all;
        // Each entry is cut at its first newline; without one, find returns npos and substr keeps
        // the whole text. The pieces are joined without a separator, so comparing with a single
        // sentence also fails when that sentence was logged twice.
        for (const LogCapture::Line& line : capture.lines)
            all += line.text.substr(0, line.text.find('\n'));
        return all;
    }
};

TEST(PixelBlockReadTest, ChecksRunInOrderAndTheLastOutOfBoundsMessageWins)
{
    std::vector<uint8_t> image(8 * 8 * 4, 7);
    struct Case
    {
        int x, y, width, height;
        const char* message;
    };
    // A size that is not positive is reported ahead of a negative corner. Otherwise a failure in y
    // replaces one in x: for (6, 7, 4, 2) both sums exceed 8 and the y message is logged. In the
    // last row 2147483600 + 100 is more than a 32-bit int holds, so the comparison must not wrap
    // to a negative sum.
    const Case cases[] = {
        {0, 0, 0, 4, "Width and height must be positive"},
        {-5, -5, 4, -1, "Width and height must be positive"},
        {-1, 0, 4, 4, "Texture rectangle is out of bounds (-1 < 0)"},
        {-1, -2, 4, 4, "Texture rectangle is out of bounds (-2 < 0)"},
        {6, 0, 4, 4, "Texture rectangle is out of bounds (6 + 4 > 8)"},
        {-1, 6, 4, 4, "Texture rectangle is out of bounds (6 + 4 > 8)"},
        {6, 7, 4, 2, "Texture rectangle is out of bounds (7 + 2 > 8)"},
        {0, 2147483600, 1, 100, "Texture rectangle is out of bounds (2147483600 + 100 > 8)"},
    };
    for (const Case& c : cases)
    {
        std::vector<ColorRGBAf> colors(64, ColorRGBAf(9, 9, 9, 9));
        std::vector<ColorRGBA32> colors32(64, ColorRGBA32(9, 9, 9, 9));
        Logged log;
        EXPECT_FALSE(
            GetPixelsFromImage(image.data(), 8, 8, kTexFormatRGBA32, c.x, c.y, c.width, c.height, colors.data()));
        EXPECT_FALSE(
            GetPixels32FromImage(image.data(), 8, 8, kTexFormatRGBA32, c.x, c.y, c.width, c.height, colors32.data()));
        // Two calls, one line each: a rectangle that breaks several rules still logs a single
        // message.
        EXPECT_EQ(log.capture.lines.size(), 2u) << c.message;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        EXPECT_EQ(colors[0].r, 9.0f);
        EXPECT_EQ(colors32[0].r, 9);
    }
}

struct ReadCase
{
    const char* what;
    TextureFormat format;
    std::vector<uint8_t> bytes;
    ColorRGBAf color;
    ColorRGBA32 color32;
};

std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

TEST(PixelBlockReadTest, EveryPlainFormatRow)
{
    const uint16_t halves[4] = {0x3800, 0x4000, 0xBC00, 0x3400}; // 0.5, 2, -1, 0.25
    const float floats[4] = {0.25f, 1.5f, -0.5f, 0.998f};
    // The top 5 bits are the exponent, below them lie three 9-bit mantissas with red lowest, and a
    // channel is mantissa * 2^(exponent - 24). Here exponent 16 and mantissas of 256 give 256 /
    // 256 = 1; the next word has exponent 15 and mantissas 256, 128 and 64, each divided by 512.
    const uint32_t rgb9e5 = 0x84020100u;                              // (1, 1, 1)
    const uint32_t rgb9e5b = 0x79010100u;                             // (0.5, 0.25, 0.125)
    const uint16_t rgb565 = uint16_t((16u << 11) | (32u << 5) | 31u); // R 16, G 32, B 31
    // Floats are compared exactly, so RGB565 is written as a product with 1.0f / 31.0f, which can
    // differ from a division in the last bit. The 8-bit values clamp and round to nearest: 0.5
    // gives 127.5 and then 128, 0.998 gives 254.49 and then 254, 2 gives 255 and -1 gives 0.
    const ReadCase cases[] = {
        {"Alpha8", kTexFormatAlpha8, {128}, {1, 1, 1, 128 / 255.0f}, {255, 255, 255, 128}},
        {"RGB24", kTexFormatRGB24, {10, 20, 30}, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}, {10, 20, 30, 255}},
        {"RGBA32",
         kTexFormatRGBA32,
         {10, 20, 30, 40},
         {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f},
         {10, 20, 30, 40}},
        {"ARGB32",
         kTexFormatARGB32,
         {40, 10, 20, 30},
         {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f},
         {10, 20, 30, 40}},
        {"BGRA32",
         kTexFormatBGRA32,
         {30, 20, 10, 40},
         {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f},
         {10, 20, 30, 40}},
        {"RGB565",
         kTexFormatRGB565,
         Bytes(&rgb565, 2),
         {16 * (1.0f / 31.0f), 32 * (1.0f / 63.0f), 1.0f, 1},
         {132, 130, 255, 255}},
        {"RGBAHalf", kTexFormatRGBAHalf, Bytes(halves, 8), {0.5f, 2.0f, -1.0f, 0.25f}, {128, 255, 0, 64}},
        {"RGBAFloat", kTexFormatRGBAFloat, Bytes(floats, 16), {0.25f, 1.5f, -0.5f, 0.998f}, {64, 255, 0, 254}},
        {"RGB9E5 ones", kTexFormatRGB9e5Float, Bytes(&rgb9e5, 4), {1, 1, 1, 1}, {255, 255, 255, 255}},
        {"RGB9E5 fractions", kTexFormatRGB9e5Float, Bytes(&rgb9e5b, 4), {0.5f, 0.25f, 0.125f, 1}, {128, 64, 32, 255}},
    };
    for (const ReadCase& c : cases)
    {
        // The pixel sits at (1, 1) of a 2 x 2 image.
        const int32_t pixelBytes = GetBytesFromTextureFormat(c.format);
        // Pixel (1, 1) is the fourth, at 3 * pixelBytes. The other three are zero, so reading a
        // wrong row or column gives a different colour.
        std::vector<uint8_t> image(size_t(4 * pixelBytes), 0);
        std::memcpy(image.data() + 3 * pixelBytes, c.bytes.data(), c.bytes.size());
        ColorRGBAf color;
        ColorRGBA32 color32;
        ASSERT_TRUE(GetPixelsFromImage(image.data(), 2, 2, c.format, 1, 1, 1, 1, &color)) << c.what;
        ASSERT_TRUE(GetPixels32FromImage(image.data(), 2, 2, c.format, 1, 1, 1, 1, &color32)) << c.what;
        EXPECT_EQ(color.r, c.color.r) << c.what;
        EXPECT_EQ(color.g, c.color.g) << c.what;
        EXPECT_EQ(color.b, c.color.b) << c.what;
        EXPECT_EQ(color.a, c.color.a) << c.what;
        EXPECT_EQ(color32, c.color32) << c.what;
    }
    EXPECT_NEAR(128 / 255.0f, 0.50196f, 1e-5f);

    // These formats are uncompressed and refused all the same, and the refusal must leave the
    // caller's colour as it was.
    for (TextureFormat format : {kTexFormatARGB4444, kTexFormatRHalf, kTexFormatRFloat, kTexFormatBGR24, kTexFormatR8})
    {
        std::vector<uint8_t> image(64, 0);
        ColorRGBA32 color32(1, 2, 3, 4);
        Logged log;
        EXPECT_FALSE(GetPixels32FromImage(image.data(), 2, 2, format, 0, 0, 1, 1, &color32)) << format;
        EXPECT_EQ(log.Message(), "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                                 "RGBAFloat, RGBAHalf or one of supported compressed formats.")
            << format;
        EXPECT_EQ(color32, ColorRGBA32(1, 2, 3, 4));
    }
}

// Decodes the whole image to RGBA32 as the reference for the rectangle reads. The check is an
// EXPECT because gtest's ASSERT returns without a value and so cannot be used in a function that
// returns one.
std::vector<uint8_t> DecodeWhole(TextureFormat format, const std::vector<uint8_t>& blocks, int width, int height)
{
    std::vector<uint8_t> out(size_t(width) * height * 4);
    EXPECT_EQ(DecompressTextureImage(format, kTexFormatRGBA32, width, height, blocks.data(), blocks.size(), width,
                                     height, out.data()),
              1);
    return out;
}

std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
    {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32 by definition. The top
        // byte is taken because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = uint8_t(seed >> 24);
    }
    return bytes;
}

TEST(PixelBlockReadTest, CompressedRectanglesDecodeTheirBlocksOrAreRefused)
{
    // ETC2 RGBA 12 x 8 and an ASTC 6 x 6 (4 x 4 blocks) made by the codec.
    const std::vector<uint8_t> etc = PatternBytes(CalculateImageSize(12, 8, kTexFormatETC2_RGBA8), 7);
    std::vector<uint8_t> astcImage(6 * 6 * 4);
    for (size_t i = 0; i < astcImage.size(); ++i)
        astcImage[i] = uint8_t(i * 5);
    const std::vector<uint8_t> astc = AstcTestCodec(4, ASTCENC_PRE_FAST).Compress(astcImage, 6, 6);

    struct Case
    {
        TextureFormat format;
        const std::vector<uint8_t>* blocks;
        int imageWidth, imageHeight, x, y, width, height;
    };
    // The rectangles lie inside one block, straddle several, cover the image or reach its edge.
    // The 6 x 5 one at (3, 2) spans columns 3 to 8 and rows 2 to 6, so it touches all 3 x 2
    // blocks. The ASTC image is 6 wide with 4-pixel blocks, so its second block column is partly
    // outside the image.
    const Case cases[] = {
        {kTexFormatETC2_RGBA8, &etc, 12, 8, 0, 0, 2, 2},   {kTexFormatETC2_RGBA8, &etc, 12, 8, 3, 2, 6, 5},
        {kTexFormatETC2_RGBA8, &etc, 12, 8, 0, 0, 12, 8},  {kTexFormatASTC_RGBA_4x4, &astc, 6, 6, 3, 2, 3, 4},
        {kTexFormatASTC_RGB_4x4, &astc, 6, 6, 5, 5, 1, 1},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> whole = DecodeWhole(c.format, *c.blocks, c.imageWidth, c.imageHeight);
        std::vector<ColorRGBA32> colors32(size_t(c.width) * c.height);
        std::vector<ColorRGBAf> colors(colors32.size());
        ASSERT_TRUE(GetPixels32FromImage(c.blocks->data(), c.imageWidth, c.imageHeight, c.format, c.x, c.y, c.width,
                                         c.height, colors32.data()));
        ASSERT_TRUE(GetPixelsFromImage(c.blocks->data(), c.imageWidth, c.imageHeight, c.format, c.x, c.y, c.width,
                                       c.height, colors.data()));
        for (int i = 0; i < c.height; ++i)
            for (int j = 0; j < c.width; ++j)
            {
                // The output is packed to the rectangle's width and whole to the image's, so k
                // counts in the rectangle while p is found from image coordinates.
                const uint8_t* p = &whole[(size_t(c.y + i) * c.imageWidth + c.x + j) * 4];
                const size_t k = size_t(i) * c.width + j;
                EXPECT_EQ(colors32[k], ColorRGBA32(p[0], p[1], p[2], p[3])) << c.format << " " << j << "," << i;
                EXPECT_EQ(colors[k].g, p[1] / 255.0f);
                EXPECT_EQ(colors[k].a, p[3] / 255.0f);
            }
    }

    // PVRTC: only the whole image. DXT5, BC7, ATC, EAC R: never.
    const std::vector<uint8_t> pvrtc = PatternBytes(CalculateImageSize(8, 8, kTexFormatPVRTC_RGB4), 3);
    std::vector<ColorRGBA32> all(64);
    // PVRTC blends colours across neighbouring blocks, so a block cannot be decoded alone. The
    // full rectangle must equal the reference byte for byte.
    ASSERT_TRUE(GetPixels32FromImage(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGB4, 0, 0, 8, 8, all.data()));
    const std::vector<uint8_t> whole = DecodeWhole(kTexFormatPVRTC_RGB4, pvrtc, 8, 8);
    EXPECT_EQ(std::memcmp(all.data(), whole.data(), whole.size()), 0);
    const std::string refusal = "Cannot access pixel data of compressed texture formats which cannot be partially "
                                "decompressed (such as Crunch).";
    // The same PVRTC bytes go in for each format, since the answer depends on the format and the
    // rectangle and not on the data. PVRTC is in the list because 2 x 2 out of 8 x 8 is a partial
    // read.
    for (TextureFormat format : {kTexFormatPVRTC_RGB4, kTexFormatDXT5, kTexFormatBC7, kTexFormatATC_RGBA8,
                                 kTexFormatEAC_R, kTexFormatDXT1Crunched})
    {
        std::vector<ColorRGBA32> part(4, ColorRGBA32(1, 2, 3, 4));
        Logged log;
        EXPECT_FALSE(GetPixels32FromImage(pvrtc.data(), 8, 8, format, 0, 0, 2, 2, part.data())) << format;
        EXPECT_EQ(log.Message(), refusal) << format;
        EXPECT_EQ(part[0], ColorRGBA32(1, 2, 3, 4));
    }
}

TEST(PixelBlockWriteTest, EveryFormatRow)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        ColorRGBAf color;
        std::vector<uint8_t> stored;
    };
    // Writes each half low byte first. The expected bytes go through FloatToHalf themselves, so
    // these rows test which channels are stored and that nothing is clamped beforehand, not the
    // conversion.
    auto halves = [](std::initializer_list<float> v)
    {
        std::vector<uint8_t> out;
        for (float f : v)
        {
            const uint16_t h = FloatToHalf(f);
            out.push_back(uint8_t(h));
            out.push_back(uint8_t(h >> 8));
        }
        return out;
    };
    auto floats = [](std::initializer_list<float> v) { return Bytes(std::data(v), v.size() * 4); };
    auto word = [](uint32_t v) { return Bytes(&v, 4); };
    // 0.5 scales to 15.5 in five bits and 31.5 in six, and both round up, to 16 and 32.
    const uint16_t rgb565 = uint16_t((16u << 11) | (32u << 5) | 16u);
    // Channels a format lacks are ignored, hence the 9s. The largest RGB9E5 value is 511 * 2^(31 -
    // 24) = 65408. The clamped row ends in the same word: 100000 comes down to 65408, -1 becomes
    // 0, and 0.5 vanishes because one mantissa step is then 128.
    const Case cases[] = {
        {"Alpha8 takes alpha", kTexFormatAlpha8, {0.1f, 0.2f, 0.3f, 0.5f}, {128}},
        {"RGB24 clamps", kTexFormatRGB24, {-1.0f, 0.5f, 2.0f, 0.0f}, {0, 128, 255}},
        {"RGBA32", kTexFormatRGBA32, {0.2f, 0.4f, 0.6f, 0.8f}, {51, 102, 153, 204}},
        {"ARGB32 order", kTexFormatARGB32, {0.2f, 0.4f, 0.6f, 0.8f}, {204, 51, 102, 153}},
        {"RGB565 halves", kTexFormatRGB565, {0.5f, 0.5f, 0.5f, 0.5f}, Bytes(&rgb565, 2)},
        {"RHalf", kTexFormatRHalf, {-2.5f, 9, 9, 9}, halves({-2.5f})},
        {"RGHalf", kTexFormatRGHalf, {3.0f, 1000.0f, 9, 9}, halves({3.0f, 1000.0f})},
        {"RGBAHalf unclamped", kTexFormatRGBAHalf, {-1, 2, 0.1f, 70000}, halves({-1, 2, 0.1f, 70000})},
        {"RFloat keeps -1", kTexFormatRFloat, {-1, 9, 9, 9}, floats({-1})},
        {"RGFloat", kTexFormatRGFloat, {0.1f, 5, 9, 9}, floats({0.1f, 5})},
        {"RGBAFloat", kTexFormatRGBAFloat, {1, -2, 3, -4}, floats({1, -2, 3, -4})},
        {"RGB9E5 ones", kTexFormatRGB9e5Float, {1, 1, 1, 0}, word(0x84020100u)},
        {"RGB9E5 zero", kTexFormatRGB9e5Float, {0, 0, 0, 0}, word(0)},
        {"RGB9E5 largest", kTexFormatRGB9e5Float, {65408, 0, 0, 0}, word(0xF80001FFu)},
        {"RGB9E5 clamped", kTexFormatRGB9e5Float, {100000, -1, 0.5f, 0}, word(0xF80001FFu)},
        {"RGB9E5 fractions", kTexFormatRGB9e5Float, {0.5f, 0.25f, 0.125f, 0}, word(0x79010100u)},
    };
    for (const Case& c : cases)
    {
        const int32_t pixelBytes = GetBytesFromTextureFormat(c.format);
        std::vector<uint8_t> image(size_t(4 * pixelBytes), 0xEE);
        // The target (0, 1) is the third pixel, at 2 * pixelBytes; the first bytes of pixels 0 and
        // 3 must keep their 0xEE.
        ASSERT_TRUE(SetPixelsToImage(image.data(), 2, 2, c.format, 0, 1, 1, 1, 1, &c.color)) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2 * pixelBytes, image.begin() + 3 * pixelBytes), c.stored)
            << c.what;
        EXPECT_EQ(image[0], 0xEE);
        EXPECT_EQ(image[3 * pixelBytes], 0xEE);
    }
}

TEST(PixelBlockWriteTest, RefusalsInOrderChangeNothing)
{
    const std::string compressed =
        "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
    struct Case
    {
        TextureFormat format;
        int x, y, width, height, count;
        std::string message;
    };
    // A compressed format is refused ahead of the size, as the 0 x 0 row shows, and the size ahead
    // of the bounds, as x = -9 with height -2 shows. A 2 x 2 rectangle needs 4 colours and gets 3;
    // 3 + 2 passes the edge at 4. BGRA32 is refused here although the readers accept it.
    const Case cases[] = {
        {kTexFormatETC2_RGBA8, 0, 0, 0, 0, 0, compressed},
        {kTexFormatPVRTC_RGB2, 0, 0, 1, 1, 1, compressed},
        {kTexFormatRGBA32, 0, 0, 0, 2, 0, "Width and height must be positive"},
        {kTexFormatRGBA32, -9, 0, 2, -2, 0, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 0, 2, 2, 3, "Array size must be at least width*height"},
        {kTexFormatRGBA32, -1, 0, 1, 1, 1, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 0, 3, 1, 2, 4, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 3, 0, 2, 1, 4, "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 0, 1, 1, 1, compressed},
        {kTexFormatARGB4444, 0, 0, 1, 1, 1, compressed},
        {kTexFormatBGR24, 0, 0, 1, 1, 1, compressed},
        {kTexFormatRGBFloat, 0, 0, 1, 1, 1, compressed},
        {kTexFormatR8, 0, 0, 1, 1, 1, compressed},
        {kTexFormatARGB1555, 0, 0, 1, 1, 1, compressed},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> image(256, 0xEE);
        const std::vector<ColorRGBAf> colors(8, ColorRGBAf(1, 1, 1, 1));
        Logged log;
        EXPECT_FALSE(
            SetPixelsToImage(image.data(), 4, 4, c.format, c.x, c.y, c.width, c.height, c.count, colors.data()));
        EXPECT_EQ(log.Message(), c.message) << c.format << " " << c.x << "," << c.y;
        EXPECT_EQ(image, std::vector<uint8_t>(256, 0xEE));
    }
}
} // namespace
