/*
 * Checks that PNG and JPEG bytes loaded into a texture give the right size, format and pixels, and
 * that bytes which cannot be decoded give an 8 x 8 question mark and a warning while the load
 * still returns true. A typical case encodes a small picture in memory, loads it through the
 * fixture and reads the texture's rows back, turned over because files store the top row first and
 * textures the bottom row. Other cases drive JpegDecoder and PngDecoder directly, to see a refusal
 * and its message before the loader turns it into the question mark. The fixture sets the size
 * limit and caps before each test, records uploads through its own device, and destroys the
 * textures it made afterwards.
 */
#include "Runtime/Graphics/Image/ImageLoading.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Runtime/Graphics/Image/ImageFileWriters.h"
#include "tests/Runtime/Graphics/Texture/Texture2DTestSupport.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One pixel in the byte order of ARGB32 storage, alpha first, so expected values in the tables
// below read as {alpha, red, green, blue}.
struct Argb
{
    // Ints rather than bytes, because a uint8_t would stream as a character in failure messages.
    int a, r, g, b;
    bool operator==(const Argb&) const = default;
};

// Googletest finds this by argument-dependent lookup and prints both pixels when an EXPECT_EQ on
// Argb fails, so it has to stay in the same namespace as the type.
std::ostream& operator<<(std::ostream& out, const Argb& p)
{
    return out << "(a " << p.a << ", r " << p.r << ", g " << p.g << ", b " << p.b << ")";
}

// Top-first RGB bytes with a different colour per pixel.
std::vector<uint8_t> RgbPattern(int width, int height)
{
    // Red depends on x alone, green on y alone and blue on both, so a swapped channel, row or
    // column shows up. Pixel (2, 1) is (90, 80, 30). Sums past 255 wrap: at x = 8 red is 330 - 256
    // = 74, still unlike the other columns of the 9-wide picture.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            pixels.push_back(uint8_t(10 + 40 * x));
            pixels.push_back(uint8_t(20 + 60 * y));
            pixels.push_back(uint8_t(5 + 7 * x + 11 * y));
        }
    return pixels;
}

// Pixels that survive JPEG coding closely: each 8 x 8 block one flat colour.
std::vector<uint8_t> FlatBlocks(int width, int height, int components)
{
    // Values are 30, 90, 150 or 210, far enough apart that a small coding error cannot turn one
    // into another. In the first component of a 24 x 16 picture the top blocks are 30, 90, 150 and
    // the bottom ones 150, 210, 30, so unreversed rows would be noticed.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels.push_back(uint8_t(30 + 60 * ((x / 8 + 2 * (y / 8) + c) % 4)));
    return pixels;
}

// A noisy picture, to make a JPEG larger than one read of its source.
std::vector<uint8_t> Noise(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    // A constant seed gives the same picture, and so the same JPEG, on every run; the cut
    // positions in the truncation test count on the file's size.
    uint32_t seed = 99;
    for (uint8_t& byte : pixels)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps, which would make the picture compress better.
        byte = uint8_t(seed >> 24);
    }
    return pixels;
}

// Joins the logged messages, one per line, as the explanation attached to a failed expectation.
std::string Messages(const LogEntries& log)
{
    std::string all;
    for (const LogEntries::Entry& entry : log.entries)
        all += entry.message + "\n";
    return all;
}

// The question-mark image as it lies in storage: row 0 (the bottom) first.
const char* const kQuestionMark[8] = {
    "...XX...", "...XX...", "........", "...XX...", "....XX..", ".XX..XX.", ".XX..XX.", "..XXXX..",
};

// Loads images with a recording device installed and owns every texture handed out by Make, so a
// test can stop at a failed ASSERT without leaking any.
class ImageLoadingTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        // The largest side the decoders accept in these tests; the header tests try 16384 and
        // 16385 against it, so they have to change together with this value.
        caps.maxTextureSize = 16384;
        // Any size uploads as it is, with or without mips.
        caps.npot = 2;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
    }

    // Runs after a failed ASSERT too. The textures go before the base fixture is torn down and
    // while the copying device, a member, still exists.
    void TearDown() override
    {
        for (Texture2D* texture : m_Made)
            DestroySingleObject(texture);
        m_Made.clear();
        TextureTest::TearDown();
    }

    // Returns a texture owned by the fixture. With no width given it is only created and reset,
    // without InitTexture, so the load has to set up its storage; with a size it starts from that
    // size, format and mip setting.
    Texture2D* Make(int width = 0, int height = 0, TextureFormat format = kTexFormatRGBA32, bool mips = false)
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        // Recorded before InitTexture, so that the texture is destroyed even when that fails.
        m_Made.push_back(texture);
        if (width > 0)
        {
            EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, 0));
        }
        return texture;
    }

    // Passes an empty vector on as a null pointer with length 0, the loader's "no data" case. The
    // fourth argument of the loader stays 0 here; the test of compressed textures calls the loader
    // itself to pass 2.
    static bool Load(Texture2D& texture, const std::vector<uint8_t>& bytes, bool markNonReadable = false)
    {
        return LoadImageIntoTexture(texture, bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, markNonReadable);
    }

    // Reads mip 0 of a texture that must be in ARGB32: the bytes are taken as alpha, red, green,
    // blue whatever the real format is, so the tests check the format first or know it. Row 0 is
    // the bottom of the picture.
    static Argb PixelArgb(Texture2D& texture, int x, int y)
    {
        ImageReference level;
        EXPECT_TRUE(texture.GetImageReference(level, 0, 0));
        const uint8_t* p = level.GetRowPtr(y) + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Address of a pixel in any uncompressed format and mip; the caller gives the pixel size, 3
    // for RGB24 or 4 for the 32-bit formats. The pointer leads into the texture's storage rather
    // than into the local reference, so read it before loading into that texture again.
    static const uint8_t* PixelBytes(Texture2D& texture, int x, int y, int bytesPerPixel, int mip = 0)
    {
        ImageReference level;
        EXPECT_TRUE(texture.GetImageReference(level, 0, mip));
        return level.GetRowPtr(y) + x * bytesPerPixel;
    }

    // True when the texture holds exactly the replacement picture, red marks on white. Size and
    // format are compared first, because the pixel loop below assumes 8 x 8 pixels of 3 bytes.
    static bool IsQuestionMark(Texture2D& texture)
    {
        if (texture.GetDataWidth() != 8 || texture.GetDataHeight() != 8 ||
            texture.GetTextureFormat() != kTexFormatRGB24)
            return false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const uint8_t* p = PixelBytes(texture, x, y, 3);
                const bool red = kQuestionMark[y][x] == 'X';
                // Red is 255 in both colours, so only green and blue tell a mark (255, 0, 0) from
                // the background (255, 255, 255).
                if (p[0] != 255 || p[1] != (red ? 0 : 255) || p[2] != (red ? 0 : 255))
                    return false;
            }
        return true;
    }

    UploadCopyingDevice copying;
    // Declared after the device it installs: members are destroyed in reverse order, so the scope
    // ends before the device goes away.
    ScopedGfxDevice installCopying{&copying};

private:
    std::vector<Texture2D*> m_Made;
};

TEST_F(ImageLoadingTest, TheFirstByteChoosesTheDecoderAndAnythingElseGivesTheQuestionMark)
{
    const std::vector<uint8_t> png = EncodePng8(3, 2, false, RgbPattern(3, 2));
    JpegFile jpegFile;
    jpegFile.width = 16;
    jpegFile.height = 8;
    jpegFile.pixels = FlatBlocks(16, 8, 3);
    const std::vector<uint8_t> jpeg = EncodeJpeg(jpegFile);
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());

    // Only the first byte changes and the rest stays a valid PNG, so a loader that looked further,
    // or tried the other decoder after a failure, would return the picture instead of the question
    // mark.
    std::vector<uint8_t> pngAfterFF = png;
    pngAfterFF[0] = 0xFF;
    std::vector<uint8_t> jpegAfter89 = jpeg;
    jpegAfter89[0] = 0x89;
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const std::vector<uint8_t> halfPng(png.begin(), png.begin() + long(png.size() / 2));

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int width, height;
        TextureFormat format;
        const char* warning;
    };
    // The expected size and format are the file's own when it decodes, and 8 x 8 RGB24 when it
    // does not. A null warning means that nothing may be logged.
    const Case cases[] = {
        {"PNG", png, 3, 2, kTexFormatARGB32, nullptr},
        {"JPEG", jpeg, 16, 8, kTexFormatRGB24, nullptr},
        // A failed JPEG attempt does not try PNG.
        {"PNG body after 0xFF", pngAfterFF, 8, 8, kTexFormatRGB24, "LoadImage: the JPEG data could not be decoded"},
        {"JPEG body after 0x89", jpegAfter89, 8, 8, kTexFormatRGB24, "LoadImage: the PNG data could not be decoded"},
        {"GIF", gif, 8, 8, kTexFormatRGB24, "neither PNG nor JPEG (first byte 0x47)"},
        {"empty", {}, 8, 8, kTexFormatRGB24, "no data"},
        {"truncated PNG", halfPng, 8, 8, kTexFormatRGB24, "Read Error"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // 4 x 4 RGBA32 matches none of the expected results, so a load that left the texture alone
        // would fail every case.
        Texture2D* texture = Make(4, 4);
        LogEntries log;
        // True even for broken data: storing the question mark counts as a successful load, and
        // only the warning tells the two apart.
        EXPECT_TRUE(Load(*texture, c.bytes));
        EXPECT_EQ(c.width, texture->GetDataWidth());
        EXPECT_EQ(c.height, texture->GetDataHeight());
        EXPECT_EQ(c.format, texture->GetTextureFormat());
        if (c.warning != nullptr)
        {
            EXPECT_TRUE(IsQuestionMark(*texture));
            EXPECT_EQ(1u, log.Count(c.warning)) << Messages(log);
            // Has to be an ASSERT, since the next line indexes the first entry. It also shows that
            // one failure logs one message and no more.
            ASSERT_EQ(1u, log.entries.size());
            EXPECT_EQ(kLogModeWarning, log.entries[0].mode);
        }
        else
            EXPECT_TRUE(log.entries.empty()) << Messages(log);
        // Either way the texture went to the device.
        ASSERT_FALSE(copying.uploads.empty());
        // Uploads pile up over the cases, so the last one belongs to this load.
        EXPECT_EQ(c.width, copying.uploads.back().width);
        EXPECT_EQ(c.height, copying.uploads.back().height);
    }
}

TEST_F(ImageLoadingTest, ARgbPngBecomesArgb32WithOpaqueAlphaAndItsRowsReversed)
{
    const std::vector<uint8_t> file = RgbPattern(3, 2);
    Texture2D* texture = Make();
    ASSERT_TRUE(Load(*texture, EncodePng8(3, 2, false, file)));
    ASSERT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // File row 0 is the top: texture row 1.
            const uint8_t* expected = file.data() + (size_t(1 - y) * 3 + x) * 3;
            // The file has no alpha, so 255 is expected. For texture pixel (0, 0) the offset is
            // ((1 - 0) * 3 + 0) * 3 = 9, the first pixel of the file's second row: (10, 80, 16).
            EXPECT_EQ((Argb{255, expected[0], expected[1], expected[2]}), PixelArgb(*texture, x, y)) << x << ", " << y;
        }
}

// Every row of these files is one pixel wide and the cases read texture row
// 0, which is the file's last row.
TEST_F(ImageLoadingTest, PngColourTypesAndDepthsBecomeArgb32)
{
    // Builds a file of a single row. The bytes are already packed as the PNG stores them, so with
    // depths below 8 one byte holds several pixels, the leftmost in the high bits.
    auto single = [](int colorType, int bitDepth, std::vector<uint8_t> rows, int width = 1)
    {
        PngFile file;
        file.width = width;
        file.height = 1;
        file.colorType = colorType;
        file.bitDepth = bitDepth;
        file.rows = std::move(rows);
        return file;
    };
    // Three palette entries but only two alphas: entries without one are opaque by the PNG rules,
    // hence 128, 0 and 255 in the expected row.
    PngFile palette = single(PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, 3);
    palette.palette = {{200, 10, 20}, {30, 40, 50}, {1, 2, 3}};
    palette.paletteAlpha = {128, 0};
    // The byte splits into the 2-bit indices 01, 10 and 00, so the row shows entries 1, 2 and 0;
    // the last two bits are padding.
    PngFile palette2Bit = single(PNG_COLOR_TYPE_PALETTE, 2, {0b01100000}, 3);
    palette2Bit.palette = {{9, 9, 9}, {100, 110, 120}, {7, 8, 9}};
    // Pixels equal to the key get alpha 0 and keep their grey. The neighbour 78 differs by one and
    // must stay opaque.
    PngFile greyKey = single(PNG_COLOR_TYPE_GRAY, 8, {77, 78}, 2);
    greyKey.hasTransparentValue = true;
    greyKey.transparentValue.gray = 77;
    // The key matches only when all three channels do: the second pixel (4, 5, 6) becomes
    // transparent and the first stays opaque.
    PngFile rgbKey = single(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, 2);
    rgbKey.hasTransparentValue = true;
    rgbKey.transparentValue.red = 4;
    rgbKey.transparentValue.green = 5;
    rgbKey.transparentValue.blue = 6;

    struct Case
    {
        const char* what;
        PngFile file;
        std::vector<Argb> row;
    };
    // Low grey depths are stretched to the full range: 2-bit values are multiplied by 85, giving
    // 0, 85, 170, 255, and 4-bit ones by 17, so 0x3C gives 3 * 17 = 51 and 12 * 17 = 204.
    // Sixteen-bit samples keep their high byte without rounding: 0x12FF becomes 0x12, not 0x13.
    // Alpha is last in the file and first in the expected pixel.
    const Case cases[] = {
        {"grey 8",
         single(PNG_COLOR_TYPE_GRAY, 8, {0, 90, 255}, 3),
         {{255, 0, 0, 0}, {255, 90, 90, 90}, {255, 255, 255, 255}}},
        {"grey 1",
         single(PNG_COLOR_TYPE_GRAY, 1, {0b10100000}, 3),
         {{255, 255, 255, 255}, {255, 0, 0, 0}, {255, 255, 255, 255}}},
        {"grey 2",
         single(PNG_COLOR_TYPE_GRAY, 2, {0b00011011}, 4),
         {{255, 0, 0, 0}, {255, 85, 85, 85}, {255, 170, 170, 170}, {255, 255, 255, 255}}},
        {"grey 4", single(PNG_COLOR_TYPE_GRAY, 4, {0x3C}, 2), {{255, 51, 51, 51}, {255, 204, 204, 204}}},
        {"grey 16 stripped",
         single(PNG_COLOR_TYPE_GRAY, 16, {0x12, 0xFF, 0xAB, 0x01}, 2),
         {{255, 0x12, 0x12, 0x12}, {255, 0xAB, 0xAB, 0xAB}}},
        {"grey-alpha 8",
         single(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {60, 20, 200, 255}, 2),
         {{20, 60, 60, 60}, {255, 200, 200, 200}}},
        {"grey-alpha 16", single(PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x40, 0xEE, 0x80, 0x11}), {{0x80, 0x40, 0x40, 0x40}}},
        {"RGB 16 stripped",
         single(PNG_COLOR_TYPE_RGB, 16, {0x10, 0xFF, 0x20, 0x00, 0x30, 0x80}),
         {{255, 0x10, 0x20, 0x30}}},
        {"RGBA 8", single(PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}), {{4, 1, 2, 3}}},
        {"RGBA 16",
         single(PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xA0, 0, 0xB0, 0, 0xC0, 0, 0xD0, 0}),
         {{0xD0, 0xA0, 0xB0, 0xC0}}},
        {"palette with tRNS", palette, {{128, 200, 10, 20}, {0, 30, 40, 50}, {255, 1, 2, 3}}},
        {"palette 2-bit", palette2Bit, {{255, 100, 110, 120}, {255, 7, 8, 9}, {255, 9, 9, 9}}},
        {"grey with tRNS value", greyKey, {{0, 77, 77, 77}, {255, 78, 78, 78}}},
        {"RGB with tRNS value", rgbKey, {{255, 1, 2, 3}, {0, 4, 5, 6}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = EncodePng(c.file);
        // An empty result means that libpng refused the description; without this check the case
        // would go on to test the loader's "no data" path.
        ASSERT_FALSE(bytes.empty());
        Texture2D* texture = Make();
        LogEntries log;
        ASSERT_TRUE(Load(*texture, bytes));
        EXPECT_TRUE(log.entries.empty()) << Messages(log);
        ASSERT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
        ASSERT_EQ(int(c.row.size()), texture->GetDataWidth());
        for (size_t x = 0; x < c.row.size(); ++x)
            EXPECT_EQ(c.row[x], PixelArgb(*texture, int(x), 0)) << "pixel " << x;
    }
}

TEST_F(ImageLoadingTest, InterlacedPngsAndGammaChunks)
{
    // Nine columns reach one past the 8 x 8 cell that Adam7 repeats, and all seven passes have
    // pixels at 9 x 7, so each pass has to land in its place.
    PngFile plain;
    plain.width = 9;
    plain.height = 7;
    plain.rows = RgbPattern(9, 7);
    PngFile interlaced = plain;
    interlaced.interlaced = true;
    Texture2D* a = Make();
    Texture2D* b = Make();
    ASSERT_TRUE(Load(*a, EncodePng(plain)));
    ASSERT_TRUE(Load(*b, EncodePng(interlaced)));
    ASSERT_EQ(9, b->GetDataWidth());
    // The plain file is the reference: interlacing changes only the order in which pixels are
    // stored, so the two textures must be identical.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(PixelArgb(*a, x, y), PixelArgb(*b, x, y)) << x << ", " << y;

    // A file gamma of 1.0 shown on a screen gamma of 2.0: v' = 255 (v / 255)^(1/2).
    PngFile linear;
    linear.width = 3;
    linear.height = 1;
    linear.rows = {64, 0, 255, 16, 128, 200, 1, 2, 3};
    linear.gamma = 1.0;
    Texture2D* corrected = Make();
    ASSERT_TRUE(Load(*corrected, EncodePng(linear)));
    for (int x = 0; x < 3; ++x)
    {
        const Argb got = PixelArgb(*corrected, x, 0);
        const int channels[3] = {got.r, got.g, got.b};
        for (int c = 0; c < 3; ++c)
        {
            // For the first sample, 64, this is 255 * sqrt(64 / 255) = 127.7, so 127 and 128 both
            // pass. The tolerance of 1 leaves room for rounding in the library's tables.
            const double expected = 255.0 * std::sqrt(linear.rows[size_t(x * 3 + c)] / 255.0);
            EXPECT_NEAR(expected, channels[c], 1.0) << x << " channel " << c;
        }
        // Gamma applies to colour only; the filled-in alpha stays at 255.
        EXPECT_EQ(255, got.a);
    }
    // Without the chunk the values stay.
    linear.gamma = 0.0;
    Texture2D* uncorrected = Make();
    ASSERT_TRUE(Load(*uncorrected, EncodePng(linear)));
    // The same first pixel as above, now with 64 unchanged: the writer leaves out the gAMA chunk
    // when gamma is not positive.
    EXPECT_EQ((Argb{255, 64, 0, 255}), PixelArgb(*uncorrected, 0, 0));
}

TEST_F(ImageLoadingTest, JpegsBecomeRgb24WithTheirRowsReversed)
{
    struct Case
    {
        const char* what;
        int components;
        J_COLOR_SPACE space;
        bool progressive;
    };
    const Case cases[] = {
        {"baseline", 3, JCS_RGB, false},
        {"progressive", 3, JCS_RGB, true},
        {"greyscale", 1, JCS_GRAYSCALE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        JpegFile file;
        file.width = 24;
        file.height = 16;
        file.components = c.components;
        file.space = c.space;
        file.progressive = c.progressive;
        file.pixels = FlatBlocks(24, 16, c.components);
        // Starts as 4 x 4 ARGB32, so the RGB24 format checked below has to come from the load.
        Texture2D* texture = Make(4, 4, kTexFormatARGB32);
        LogEntries log;
        ASSERT_TRUE(Load(*texture, EncodeJpeg(file)));
        EXPECT_TRUE(log.entries.empty()) << Messages(log);
        ASSERT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        ASSERT_EQ(24, texture->GetDataWidth());
        ASSERT_EQ(16, texture->GetDataHeight());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const uint8_t* got = PixelBytes(*texture, x, y, 3);
                // The stride follows the file's components, since a greyscale file has one byte
                // per pixel. Texture pixel (0, 0) reads file row 15: in the RGB cases offset 15 *
                // 24 * 3 = 1080, whose block is (150, 210, 30).
                const uint8_t* want = file.pixels.data() + (size_t(15 - y) * 24 + x) * size_t(c.components);
                // A greyscale file has its one sample compared with all three channels. JPEG is
                // lossy even on flat blocks, so a difference of up to 4 is accepted.
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(want[c.components == 1 ? 0 : k], got[k], 4) << x << ", " << y << " channel " << k;
            }
    }
}

TEST_F(ImageLoadingTest, ACmykJpegIsForeignAndGivesTheQuestionMark)
{
    JpegFile file;
    file.width = 8;
    file.height = 8;
    file.components = 4;
    file.space = JCS_CMYK;
    // Four samples for each of the 64 pixels, all 100. Their value does not matter, because the
    // file is refused for its colour space; libjpeg has no conversion from CMYK to RGB.
    file.pixels = std::vector<uint8_t>(8 * 8 * 4, 100);
    const std::vector<uint8_t> bytes = EncodeJpeg(file);
    ASSERT_FALSE(bytes.empty());
    Texture2D* texture = Make();
    LogEntries log;
    EXPECT_TRUE(Load(*texture, bytes));
    EXPECT_TRUE(IsQuestionMark(*texture));
    // Asks for at least one such warning and, unlike the first test, does not limit what else is
    // logged.
    EXPECT_TRUE((log.Count("LoadImage: the JPEG data could not be decoded") > 0)) << Messages(log);
}

TEST_F(ImageLoadingTest, TheDecodersWriteEachOfTheirFormatsAndRefuseOthers)
{
    JpegFile jpegFile;
    jpegFile.width = 8;
    jpegFile.height = 8;
    jpegFile.pixels.clear();
    // One flat 8 x 8 block, so that JPEG coding changes the colour hardly at all and any pixel can
    // be checked; the first one is.
    for (int i = 0; i < 64; ++i)
        jpegFile.pixels.insert(jpegFile.pixels.end(), {200, 100, 40});
    const std::vector<uint8_t> jpeg = EncodeJpeg(jpegFile);
    const std::vector<uint8_t> png = EncodePng8(1, 1, false, {200, 100, 40});
    const std::vector<uint8_t> pngWithAlpha = EncodePng8(1, 1, true, {200, 100, 40, 77});

    enum Source
    {
        kJpeg,
        kPng,
        kPngWithAlpha,
    };
    // Where R, G, B and A lie in the pixel (-1: absent), and the alpha.
    struct Case
    {
        Source source;
        TextureFormat format;
        int bytes, r, g, b, a, alpha;
        bool decodes;
    };
    const Case cases[] = {
        {kJpeg, kTexFormatRGB24, 3, 0, 1, 2, -1, 0, true},
        {kJpeg, kTexFormatRGBA32, 4, 0, 1, 2, 3, 255, true},
        {kJpeg, kTexFormatARGB32, 4, 1, 2, 3, 0, 255, true},
        {kJpeg, kTexFormatBGR24, 3, 2, 1, 0, -1, 0, true},
        {kJpeg, kTexFormatBGRA32, 4, 2, 1, 0, 3, 255, true},
        {kJpeg, kTexFormatRGB565, 2, 0, 0, 0, -1, 0, false},
        // The filler goes where the format has its alpha; a file's alpha moves there too.
        {kPng, kTexFormatARGB32, 4, 1, 2, 3, 0, 255, true},
        {kPng, kTexFormatRGBA32, 4, 0, 1, 2, 3, 255, true},
        {kPng, kTexFormatBGRA32, 4, 2, 1, 0, 3, 255, true},
        {kPngWithAlpha, kTexFormatARGB32, 4, 1, 2, 3, 0, 77, true},
        {kPngWithAlpha, kTexFormatRGBA32, 4, 0, 1, 2, 3, 77, true},
        {kPngWithAlpha, kTexFormatBGRA32, 4, 2, 1, 0, 3, 77, true},
        {kPng, kTexFormatRGB24, 3, 0, 1, 2, -1, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << int(c.source) << ", format " << int(c.format));
        // 272 bytes: the largest output, 8 x 8 pixels of 4 bytes, plus 16 spare ones. The 0xEE
        // filling shows afterwards which bytes were written.
        std::vector<uint8_t> pixels(size_t(8 * 8 * 4 + 16), 0xEE);
        const std::vector<uint8_t>& bytes = c.source == kJpeg ? jpeg : c.source == kPng ? png : pngWithAlpha;
        std::unique_ptr<ImageDecoder> made;
        if (c.source == kJpeg)
            made = std::make_unique<JpegDecoder>(bytes.data(), bytes.size());
        else
            made = std::make_unique<PngDecoder>(bytes.data(), bytes.size());
        ImageDecoder& decoder = *made;
        // The constructor reads the header and knows nothing of the output format, so even the
        // refused formats must get past this point and fail in Decode.
        ASSERT_FALSE(decoder.IsFailed()) << decoder.GetFailure();
        // Taken before Decode, because a decoder that fails reports a width of 0.
        const int width = int(decoder.GetWidth());
        decoder.Decode(pixels.data(), width * c.bytes, false, c.format);
        EXPECT_EQ(!c.decodes, decoder.IsFailed());
        if (!c.decodes)
        {
            // A refused format resets the width and leaves the output buffer untouched.
            EXPECT_EQ(0u, decoder.GetWidth());
            EXPECT_EQ(0xEE, pixels[0]);
            continue;
        }
        const uint8_t* p = pixels.data();
        EXPECT_NEAR(200, p[c.r], 3);
        EXPECT_NEAR(100, p[c.g], 3);
        EXPECT_NEAR(40, p[c.b], 3);
        if (c.a >= 0)
        {
            EXPECT_EQ(c.alpha, p[c.a]);
        }
        // Nothing past the image's rows.
        EXPECT_EQ(0xEE, pixels[size_t(width * c.bytes * int(decoder.GetHeight()))]);
    }
}

TEST_F(ImageLoadingTest, ATruncatedJpegEndsAtTheAppendedEndMarkerInsteadOfFailing)
{
    JpegFile file;
    file.width = 256;
    file.height = 256;
    // Noise at the highest quality hardly compresses, which makes the file long enough for every
    // cut below.
    file.quality = 100;
    file.pixels = Noise(256, 256);
    const std::vector<uint8_t> whole = EncodeJpeg(file);
    // More than one read of the source: cuts land in the first read (one byte
    // short of a full one), at its end and in the second.
    ASSERT_GT(whole.size(), 65536u + 4000u);
    // The expected pixels come from decoding the whole file, not from the source picture, so they
    // can be compared exactly in spite of the coding loss.
    Texture2D* reference = Make();
    ASSERT_TRUE(Load(*reference, whole));
    // The last cut takes off just the two bytes of the end marker, leaving all picture data in
    // place.
    for (size_t cut : {size_t(65535), size_t(65536), size_t(65536 + 3000), whole.size() - 2})
    {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
        // Built directly to show that the header of the cut file is accepted; Load then decodes
        // the same bytes through the loader.
        JpegDecoder decoder(bytes.data(), bytes.size());
        ASSERT_FALSE(decoder.IsFailed()) << decoder.GetFailure();
        Texture2D* texture = Make();
        LogEntries log;
        EXPECT_TRUE(Load(*texture, bytes));
        // Only messages from the loader itself are ruled out; other entries may be in the log.
        EXPECT_FALSE((log.Count("LoadImage:") > 0)) << Messages(log);
        ASSERT_EQ(256, texture->GetDataWidth());
        ASSERT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        // The file's first row (the texture's last) arrived whole.
        for (int x = 0; x < 256; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(PixelBytes(*reference, x, 255, 3)[k], PixelBytes(*texture, x, 255, 3)[k]) << x;
    }
}

// The frame header of a JPEG made at 16 x 16, announcing another size.
std::vector<uint8_t> JpegAnnouncing(int width, int height, bool progressive, bool subsampled)
{
    JpegFile file;
    file.width = 16;
    file.height = 16;
    file.progressive = progressive;
    file.subsampled = subsampled;
    file.pixels = FlatBlocks(16, 16, 3);
    std::vector<uint8_t> jpeg = EncodeJpeg(file);
    // Looks for the frame header, 0xFF 0xC0 for baseline or 0xFF 0xC2 for progressive. Two length
    // bytes and one precision byte follow the marker, then height and width, high byte first:
    // 16385 is 0x4001 and is stored as 0x40, 0x01. The loop condition keeps i + 8 inside the file.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
        {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            // Only the first header is changed. The scans still hold data for 16 x 16 pixels, so
            // the result suits tests of the header, not of the decoded picture.
            break;
        }
    return jpeg;
}

TEST_F(ImageLoadingTest, HeadersLargerThanTheTextureLimitAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char* what;
        int width, height;
        bool accepted;
    };
    const Case cases[] = {
        {"widest", 16384, 1, true},
        {"one too wide", 16385, 1, false},
        {"one too tall", 1, 16385, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Unlike the JPEG below, this PNG really has the size it announces; a single row or column
        // keeps it small, 16384 * 3 = 49152 bytes of pixels for the widest.
        const std::vector<uint8_t> png =
            EncodePng8(c.width, c.height, false, std::vector<uint8_t>(size_t(c.width) * c.height * 3, 7));
        ASSERT_FALSE(png.empty());
        PngDecoder pngDecoder(png.data(), png.size());
        EXPECT_EQ(!c.accepted, pngDecoder.IsFailed());
        // A refused file reports a width of 0, so a caller never sees the size that was turned
        // down.
        EXPECT_EQ(c.accepted ? uint32_t(c.width) : 0u, pngDecoder.GetWidth());

        // A JPEG whose frame header announces the size.
        const std::vector<uint8_t> jpeg = JpegAnnouncing(c.width, c.height, false, false);
        JpegDecoder jpegDecoder(jpeg.data(), jpeg.size());
        EXPECT_EQ(!c.accepted, jpegDecoder.IsFailed());
        if (!c.accepted)
        {
            EXPECT_EQ(0u, jpegDecoder.GetWidth());
            EXPECT_STREQ("the JPEG image size is out of range", jpegDecoder.GetFailure());
            Texture2D* texture = Make();
            LogEntries log;
            // Seen through the loader, a refusal in the header ends like any other failure: true,
            // with the question mark in the texture.
            EXPECT_TRUE(Load(*texture, jpeg));
            EXPECT_TRUE(IsQuestionMark(*texture));
            EXPECT_TRUE(Load(*texture, png));
            EXPECT_TRUE(IsQuestionMark(*texture));
        }
    }
}

// A progressive file keeps every coefficient of the image while its scans
// arrive: one whose coefficients pass the decoder's memory bound is refused
// from its header, before the library allocates them (16384 x 16384 without
// subsampling would take 1.5 GB). One scan needs no such buffer.
TEST_F(ImageLoadingTest, JpegsWhoseScansNeedMoreThanTheMemoryBoundAreRefusedFromTheirHeader)
{
    struct Case
    {
        const char* what;
        int side;
        bool progressive, subsampled, accepted;
    };
    // At two bytes a coefficient, full colour takes 6 bytes per pixel and subsampled colour 3. So
    // 7000 x 7000 needs 294 million bytes and is refused, while 6400 x 6400 with about 246 million
    // and the subsampled 9000 x 9000 with 243 million pass under 256 MB. The baseline file has the
    // largest size and passes, as its single scan needs no such buffer.
    const Case cases[] = {
        {"progressive, full colour, largest", 16384, true, false, false},
        {"progressive, subsampled, largest", 16384, true, true, false},
        {"progressive, full colour, 7000", 7000, true, false, false},
        {"progressive, full colour, 6400", 6400, true, false, true},
        {"progressive, subsampled, 9000", 9000, true, true, true},
        {"baseline, largest", 16384, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> jpeg = JpegAnnouncing(c.side, c.side, c.progressive, c.subsampled);
        JpegDecoder decoder(jpeg.data(), jpeg.size());
        ASSERT_EQ(!c.accepted, decoder.IsFailed()) << decoder.GetFailure();
        if (c.accepted)
        {
            // An accepted case ends with the header, because the scans behind it cover only 16 x
            // 16 pixels.
            EXPECT_EQ(uint32_t(c.side), decoder.GetWidth());
            continue;
        }
        EXPECT_EQ(0u, decoder.GetWidth());
        EXPECT_STREQ("the JPEG image needs more decoder memory than allowed (256 MB)", decoder.GetFailure());
        Texture2D* texture = Make();
        LogEntries log;
        EXPECT_TRUE(Load(*texture, jpeg));
        EXPECT_TRUE(IsQuestionMark(*texture));
    }
}

// Each scan of a progressive file is another pass over the whole image: a
// file with more scans than the bound (its last scan repeated) fails in the
// decode, one at the bound decodes.
TEST_F(ImageLoadingTest, AJpegWithMoreScansThanTheBoundFailsToDecode)
{
    JpegFile file;
    file.width = 16;
    file.height = 16;
    file.progressive = true;
    file.pixels = FlatBlocks(16, 16, 3);
    const std::vector<uint8_t> jpeg = EncodeJpeg(file);
    size_t lastScan = 0;
    int scans = 0;
    // Counts the scan markers, 0xFF 0xDA, and remembers the last. Inside coded data a 0xFF byte is
    // followed by a stuffed zero or a restart marker, so the pair cannot turn up there by chance.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
        {
            lastScan = i;
            ++scans;
        }
    ASSERT_GT(scans, 1);
    // The file must start below the bound; otherwise the loop below would have no copies to add.
    ASSERT_LT(scans, kMaxJpegScans);
    // The file ends with the two-byte end marker, which the code below cuts off and puts back
    // after the repeated scans.
    ASSERT_EQ(0xD9, jpeg.back());
    for (const int total : {kMaxJpegScans, kMaxJpegScans + 1})
    {
        SCOPED_TRACE(total);
        // The part before the last scan holds scans - 1 of them, and the loop adds copies until
        // there are total. With 10 scans and a total of 100, 9 are kept and 91 copies follow. Each
        // copy starts at its scan marker and uses the tables already defined before it.
        std::vector<uint8_t> bytes(jpeg.begin(), jpeg.begin() + ptrdiff_t(lastScan));
        for (int i = scans - 1; i < total; ++i)
            bytes.insert(bytes.end(), jpeg.begin() + ptrdiff_t(lastScan), jpeg.end() - 2);
        bytes.insert(bytes.end(), jpeg.end() - 2, jpeg.end());
        JpegDecoder decoder(bytes.data(), bytes.size());
        // The header is the same for both totals, so too many scans can only be noticed in Decode.
        ASSERT_FALSE(decoder.IsFailed()) << decoder.GetFailure();
        std::vector<uint8_t> pixels(16 * 16 * 3);
        decoder.Decode(pixels.data(), 16 * 3, false, kTexFormatRGB24);
        if (total <= kMaxJpegScans)
            EXPECT_FALSE(decoder.IsFailed()) << decoder.GetFailure();
        else
            EXPECT_STREQ("the JPEG image has more scans than allowed (100)", decoder.GetFailure());
    }
}

TEST_F(ImageLoadingTest, TheQuestionMarkReplacesTheTexturesSizeFormatAndMips)
{
    Texture2D* texture = Make(64, 32, kTexFormatRGBA32, true);
    ASSERT_GT(texture->GetMipmapCount(), 1);
    LogEntries log;
    // The first byte selects the PNG decoder, but four bytes are not even a full signature, so
    // decoding fails.
    EXPECT_TRUE(Load(*texture, {0x89, 'P', 'N', 'G'}));
    EXPECT_TRUE(IsQuestionMark(*texture));
    EXPECT_EQ(1, texture->GetMipmapCount());
    EXPECT_TRUE(texture->GetIsReadable());
}

TEST_F(ImageLoadingTest, MarkNonReadableDropsTheCpuCopyAfterTheUpload)
{
    const std::vector<uint8_t> png = EncodePng8(3, 2, false, RgbPattern(3, 2));
    for (bool markNonReadable : {false, true})
    {
        SCOPED_TRACE(markNonReadable);
        Texture2D* texture = Make();
        // The device outlives the loop, so clearing the list makes the count of one below refer to
        // this load alone.
        copying.uploads.clear();
        ASSERT_TRUE(Load(*texture, png, markNonReadable));
        EXPECT_EQ(!markNonReadable, texture->GetIsReadable());
        EXPECT_EQ(markNonReadable, texture->GetKeepOnDevice());
        // The pixels are gone from the texture itself, so what was decoded can be checked only in
        // the device's recorded copy.
        EXPECT_EQ(markNonReadable, texture->GetTextureData() == nullptr);
        ASSERT_EQ(1u, copying.uploads.size());
        // The uploaded bytes are the decoded ones: texture row 0 is the file's last row.
        EXPECT_EQ(255, copying.uploads[0].bytes[0]);
        // Byte 0 is alpha in ARGB32, so red is byte 1. Index 9 is the start of the file's second
        // row of 3 pixels, where red is 10.
        EXPECT_EQ(RgbPattern(3, 2)[9], copying.uploads[0].bytes[1]);
    }
}

TEST_F(ImageLoadingTest, StorageOfTheImagesSizeAndFormatIsDecodedIntoWithoutReinitialising)
{
    const std::vector<uint8_t> png = EncodePng8(3, 2, false, RgbPattern(3, 2));
    struct Case
    {
        const char* what;
        int width, height;
        TextureFormat format;
        bool keepsRecord;
    };
    // The 2 x 3 texture has as many pixels and bytes as the 3 x 2 image, so comparing storage
    // sizes alone would wrongly keep it.
    const Case cases[] = {
        {"same size and format", 3, 2, kTexFormatARGB32, true},
        {"other format", 3, 2, kTexFormatRGBA32, false},
        {"other size", 2, 3, kTexFormatARGB32, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Make initialises without kTexture2DDontFill, so finding that flag after the load means
        // that the loader initialised the texture again.
        Texture2D* texture = Make(c.width, c.height, c.format);
        ASSERT_TRUE(Load(*texture, png));
        // Re-initialising leaves the new storage unfilled.
        EXPECT_EQ(!c.keepsRecord, (texture->GetCreationFlags() & kTexture2DDontFill) != 0);
        // Whichever path was taken, the pixels are the same: the first pixel of the file's second
        // row, with green 20 + 60 and blue 5 + 11.
        EXPECT_EQ((Argb{255, 10, 80, 16}), PixelArgb(*texture, 0, 0));
    }
}

TEST_F(ImageLoadingTest, AMipmappedTextureKeepsItsMipsAndGetsThemRebuilt)
{
    // 4 x 4 of one colour: every level is that colour.
    std::vector<uint8_t> file;
    for (int i = 0; i < 16; ++i)
        file.insert(file.end(), {90, 140, 190});
    // Starts at 2 x 2, so the mips have to be laid out anew for the larger image and the old count
    // cannot simply stay.
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32, true);
    ASSERT_TRUE(Load(*texture, EncodePng8(4, 4, false, file)));
    // Levels of 4 x 4, 2 x 2 and 1 x 1.
    EXPECT_EQ(3, texture->GetMipmapCount());
    // Mip 2 is the single pixel at the end of the chain. It has the file's colour only if the
    // lower levels were filled from the new image; the bytes are read in ARGB32 order.
    const uint8_t* last = PixelBytes(*texture, 0, 0, 4, 2);
    EXPECT_EQ((Argb{255, 90, 140, 190}), (Argb{last[0], last[1], last[2], last[3]}));
}

TEST_F(ImageLoadingTest, CompressedTexturesLoadLikeAnyOther)
{
    const std::vector<uint8_t> png = EncodePng8(4, 4, false, RgbPattern(4, 4));
    for (TextureFormat format : {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5})
    {
        SCOPED_TRACE(int(format));
        // The same size as the PNG, so only the compressed format differs from what the image
        // needs.
        Texture2D* texture = Make(4, 4, format);
        // Calls the loader without the Load helper in order to pass 2 as the fourth argument; even
        // so the texture ends up in ARGB32, not in a compressed format.
        EXPECT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), 2, false));
        EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    }
}
} // namespace
