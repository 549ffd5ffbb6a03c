/*
 * Pins down when an image reference hands out its pixels, how an owning image allocates, reuses
 * and drops its buffer, and what clipping, flipping, blitting and the size functions return for
 * ordinary and extreme arguments. The tests that sweep formats take their numbers from
 * FormatsToTry and the expected verdict from IsImageFormat. The flip and blit tests fill
 * GuardedPixels buffers from fixed seeds, so their contents repeat on each run, then compare
 * pixels, and in places padding and guards, with what was there before. The size tests touch no
 * pixels and compare against literal byte counts or a block formula. No image is shared between
 * tests, so they can run in any order.
 */
#include "Runtime/Graphics/Image/Image.h"

#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "tests/Runtime/Graphics/Image/ImageTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The verdict is spelled out in numbers instead of being asked of TextureFormatRules.h, so it does
// not move with that header: a change to which formats carry pixels has to be repeated here. Block
// formats stay out, for example 10 and 12, which the block table further down lists as DXT1 and
// DXT5.
bool IsImageFormat(int f)
{
    return (f >= 1 && f <= 8) || (f >= 13 && f <= 23) || f == 62 || f == 63 || f == 1000 || f == 1002;
}

// The ranges overshoot the limits used in IsImageFormat on both sides, so a bound that is off by
// one shows up: 0 and 1, 8 and 9, 12 and 13, 23 and 24, 61 to 64, and 999 to 1003.
std::vector<int> FormatsToTry()
{
    std::vector<int> formats;
    for (int f = -1; f <= 66; ++f)
        formats.push_back(f);
    for (int f = 998; f <= 1004; ++f)
        formats.push_back(f);
    // The largest int checks that a number far outside the known formats is answered as having no
    // pixels.
    formats.push_back(0x7FFFFFFF);
    return formats;
}

TEST(ImageReference, DataIsNullUnlessTheRectangleCanCarryPixels)
{
    // Room for 4 x 4 pixels of 16 bytes, the size of an RGBAFloat pixel, plus 16 spare bytes. The
    // row step of 64 used below is 4 x 16, so it is wide enough for the smaller formats as well.
    uint8_t pixels[4 * 4 * 16 + 16] = {};
    for (int f : FormatsToTry())
    {
        SCOPED_TRACE(f);
        const TextureFormat format = TextureFormat(f);
        // The pointer must come back unchanged for a pixel format. The three lines after it each
        // spoil one condition (no memory, zero width, negative height) and expect null whatever
        // the format.
        EXPECT_EQ(IsImageFormat(f) ? pixels : nullptr, ImageReference(4, 4, 64, format, pixels).GetImageData());
        EXPECT_EQ(nullptr, ImageReference(4, 4, 64, format, nullptr).GetImageData());
        EXPECT_EQ(nullptr, ImageReference(0, 4, 64, format, pixels).GetImageData());
        EXPECT_EQ(nullptr, ImageReference(4, -1, 64, format, pixels).GetImageData());
        // The fields are kept either way.
        const ImageReference kept(4, 4, 64, format, nullptr);
        EXPECT_EQ(format, kept.GetFormat());
        EXPECT_EQ(4, kept.GetWidth());
        EXPECT_EQ(64, kept.GetRowBytes());
    }
}

// Covers the layout of a freshly built image: rows without padding, a 16-byte aligned start, and
// 16 zero bytes behind the last row.
TEST(Image, PacksRowsAndZeroesTheTail)
{
    for (int f : FormatsToTry())
    {
        SCOPED_TRACE(f);
        const TextureFormat format = TextureFormat(f);
        Image image(3, 2, format);
        // Checked before the branch on purpose of coverage: the row size follows the format even
        // when the image ends up without data.
        EXPECT_EQ(3 * GetBytesFromTextureFormat(format), image.GetRowBytes());
        if (!IsImageFormat(f))
        {
            EXPECT_EQ(nullptr, image.GetImageData());
            continue;
        }
        ASSERT_NE(nullptr, image.GetImageData());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image.GetImageData()) % 16);
        // The tail begins right after the second row, so its place depends on the pixel size: for
        // RGB24 rows of 9 bytes it covers bytes 18 to 33.
        const uint8_t* tail = image.GetImageData() + 2 * image.GetRowBytes();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(0, tail[i]) << i;
    }
    // 3 pixels of 3 bytes give 9; rounding rows up to a multiple of 4 would give 12 and fail here.
    Image rgb(3, 2, kTexFormatRGB24);
    EXPECT_EQ(9, rgb.GetRowBytes());
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 2}})
        EXPECT_EQ(nullptr, Image(w, h, kTexFormatRGBA32).GetImageData()) << w << " x " << h;
    EXPECT_EQ(nullptr, Image(4, 4, kTexFormatDXT5).GetImageData());
}

// Row sizes are held in a signed 32-bit field. A row that does not fit must leave the image
// without data and with a row size of 0, while the requested width is still recorded.
TEST(Image, RowsBeyondTheRowFieldGetNoData)
{
    // The capture has to exist before the image is built, because the message is expected from the
    // constructor.
    LogCapture log;
    // 0x20000000 pixels of 4 bytes make 0x80000000 bytes, one more than the largest int32_t.
    Image wide(0x20000000, 1, kTexFormatRGBA32);
    EXPECT_EQ(nullptr, wide.GetImageData());
    EXPECT_EQ(0, wide.GetRowBytes());
    EXPECT_EQ(0x20000000, wide.GetWidth());
    EXPECT_NE(std::string::npos, log.Text().find("too large")) << log.Text();

    // This image starts with a real buffer, which the failed reformat has to give up. 0x10000000
    // pixels of 16 bytes are 2 to the power 32, which would wrap to 0 in 32-bit arithmetic and
    // look like a tiny request.
    Image reformatted(2, 2, kTexFormatRGBA32);
    reformatted.ReformatImage(0x10000000, 2, kTexFormatRGBAFloat);
    EXPECT_EQ(nullptr, reformatted.GetImageData());
    EXPECT_EQ(0, reformatted.GetRowBytes());
}

// The need compared here is the pixels plus one further pixel. Without exactSize a need that is no
// larger keeps the buffer; with it, only an equal need does.
TEST(Image, ReformatKeepsOrReplacesTheBuffer)
{
    // Kept: a smaller need reuses the buffer and its bytes.
    Image kept(4, 4, kTexFormatRGBA32);
    std::memset(kept.GetImageData(), 0xAB, 64);
    const uint8_t* before = kept.GetImageData();
    // The need falls from 64 + 4 to 16 + 4 bytes, so the old allocation is large enough.
    kept.ReformatImage(2, 2, kTexFormatRGBA32, false);
    EXPECT_EQ(before, kept.GetImageData());
    EXPECT_EQ(8, kept.GetRowBytes());
    // Byte 16 is the first one after two rows of 8. It still holds 0xAB, so the zero tail is
    // promised for a new buffer and not for a reused one.
    EXPECT_EQ(0xAB, kept.GetImageData()[16]) << "the old pixels are still behind the new ones";

    // Exact: a different need allocates afresh, with a zeroed tail.
    Image exact(4, 4, kTexFormatRGBA32);
    std::memset(exact.GetImageData(), 0xAB, 64);
    exact.ReformatImage(2, 2, kTexFormatRGBA32, true);
    ASSERT_NE(nullptr, exact.GetImageData());
    // The address would prove little, since an allocator may hand back the block just freed. Zeros
    // at bytes 16 to 31, where 0xAB was written, show that the buffer is new.
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(0, exact.GetImageData()[i]) << i;

    // A larger need always reallocates.
    Image grown(2, 2, kTexFormatAlpha8);
    grown.ReformatImage(8, 8, kTexFormatRGBAFloat);
    ASSERT_NE(nullptr, grown.GetImageData());
    EXPECT_EQ(128, grown.GetRowBytes());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, grown.GetImageData()[8 * 128 + i]);
    // Writes all 1024 pixel bytes, so a buffer still sized for the 2 x 2 Alpha8 image would be
    // overrun, which a memory checker reports.
    std::memset(grown.GetImageData(), 1, 8 * 128); // the whole buffer is there

    // Equal needs (pixels and one more) in another format keep the buffer
    // even with exactSize: 3 x 1 x 4 + 4 and 1 x 1 x 8 + 8.
    Image same(3, 1, kTexFormatRGBA32);
    const uint8_t* sameBefore = same.GetImageData();
    same.ReformatImage(1, 1, kTexFormatRGBAHalf, true);
    EXPECT_EQ(sameBefore, same.GetImageData());
}

TEST(Image, ReformatNeverLeavesABufferWithoutPixelsOrPixelsWithoutABuffer)
{
    // To a format or size without pixels: no data.
    for (auto [w, h, f] : {std::tuple{4, 4, kTexFormatDXT1},
                           {0, 4, kTexFormatRGBA32},
                           {4, -1, kTexFormatRGBA32},
                           {4, 4, kTexFormatAlpha16}})
    {
        // Built anew for each case, so every reformat starts from an image that owns a buffer and
        // has to let go of it.
        Image image(4, 4, kTexFormatRGBA32);
        image.ReformatImage(w, h, f);
        EXPECT_EQ(nullptr, image.GetImageData()) << w << " x " << h << " in " << int(f);
        // Width and format take the requested values even though no pixels come with them.
        EXPECT_EQ(w, image.GetWidth());
        EXPECT_EQ(f, image.GetFormat());
    }
    // From an image without pixels whose fields promise a large need.
    Image none(100, 100, kTexFormatAlpha16);
    // The 100 x 100 fields alone would suggest ample room for 4 x 4 pixels. The choice to reuse
    // therefore has to look at the buffer that exists, or the reformatted image would be left with
    // null.
    ASSERT_EQ(nullptr, none.GetImageData());
    none.ReformatImage(4, 4, kTexFormatRGBA32);
    ASSERT_NE(nullptr, none.GetImageData());
    // Touches the 64 pixel bytes and the 16 bytes behind them, both of which must be writable.
    std::memset(none.GetImageData(), 0, 64 + 16);
}

TEST(Image, CopyFromTakesSizeFormatAndPixels)
{
    // The row step of 11 is 9 pixel bytes and 2 of padding. The copy packs its rows to 9, and
    // RowBytesOf leaves padding out, which makes the two comparable.
    GuardedPixels source(3, 2, kTexFormatRGB24, 11);
    source.Fill(7);
    Image copy(1, 1, kTexFormatAlpha8);
    copy.CopyFrom(source.Ref());
    EXPECT_EQ(3, copy.GetWidth());
    EXPECT_EQ(2, copy.GetHeight());
    EXPECT_EQ(kTexFormatRGB24, copy.GetFormat());
    EXPECT_EQ(9, copy.GetRowBytes());
    EXPECT_EQ(RowBytesOf(source.Ref()), RowBytesOf(copy));

    // Itself: nothing.
    const uint8_t* data = copy.GetImageData();
    // Passing exactSize as well must not cause a reallocation, because the source is the buffer
    // that would be released.
    copy.CopyFrom(copy, true);
    EXPECT_EQ(data, copy.GetImageData());
    EXPECT_EQ(RowBytesOf(source.Ref()), RowBytesOf(copy));

    // A view into its own pixels survives the reallocation the copy makes.
    Image big(4, 4, kTexFormatRGBA32);
    for (int i = 0; i < 64; ++i)
        big.GetImageData()[i] = uint8_t(i);
    // The view starts at byte 1 x 16 + 1 x 4 = 20 and covers bytes 20 to 27 and 36 to 43 of the
    // image's own buffer.
    const ImageReference corner = big.ClipImage(1, 1, 2, 2);
    // Saved before the copy, because the exact size changes the need from 68 to 20 bytes and
    // replaces the buffer; corner may point at freed memory afterwards and must not be read again.
    const std::vector<uint8_t> expected = RowBytesOf(corner);
    big.CopyFrom(corner, true);
    EXPECT_EQ(2, big.GetWidth());
    EXPECT_EQ(expected, RowBytesOf(big));

    // A source without pixels: the format and size are taken, no data.
    Image empty(2, 2, kTexFormatRGBA32);
    empty.CopyFrom(ImageReference(4, 4, 0, kTexFormatDXT1, nullptr));
    EXPECT_EQ(nullptr, empty.GetImageData());
    EXPECT_EQ(kTexFormatDXT1, empty.GetFormat());
}

TEST(ImageReference, ClipImageClampsTheCorner)
{
    uint8_t pixels[4 * 4 * 4 + 16] = {};
    const ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels);
    struct Case
    {
        // The requested rectangle; the next line holds the corner and size expected after clamping
        // to the 4 x 4 image.
        int32_t x, y, w, h;
        int32_t cx, cy, cw, ch;
    };
    // The corner is clamped first and the size is then cut to what remains. In the first case x
    // goes from -2 to 0 and the width stays 3, where an intersection would leave 1; the height
    // drops from 10 to 4 - 1 = 3. The cases with extreme values fail if x + w is computed in a way
    // that overflows.
    const Case cases[] = {
        {-2, 1, 3, 10, 0, 1, 3, 3}, // a negative x keeps the width from column 0
        {1, -3, 2, 2, 1, 0, 2, 2},
        {1, 1, 2, 2, 1, 1, 2, 2},
        {3, 3, 5, 5, 3, 3, 1, 1},
        {5, 0, 2, 2, 4, 0, 0, 2},
        {0, 0, -2, 2, 0, 0, 0, 2},
        {2, 2, 0x7FFFFFFF, 0x7FFFFFFF, 2, 2, 2, 2},
        {int32_t(0x80000000), 0, 4, 4, 0, 0, 4, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        const ImageReference clip = image.ClipImage(c.x, c.y, c.w, c.h);
        EXPECT_EQ(c.cw, clip.GetWidth());
        EXPECT_EQ(c.ch, clip.GetHeight());
        // A clip keeps the row step of the whole image, since its rows lie that far apart in the
        // shared memory.
        EXPECT_EQ(16, clip.GetRowBytes());
        EXPECT_EQ(kTexFormatRGBA32, clip.GetFormat());
        // For the corner at 3, 3 the address is 3 x 16 + 3 x 4 = 60 bytes in. An empty clip gives
        // null, not a pointer to the edge.
        if (c.cw > 0 && c.ch > 0)
            EXPECT_EQ(pixels + c.cy * 16 + c.cx * 4, clip.GetImageData());
        else
            EXPECT_EQ(nullptr, clip.GetImageData());
    }
    // The pointer is valid but DXT1 has no addressable pixels, so the clip carries over the format
    // alone.
    const ImageReference none(4, 4, 16, kTexFormatDXT1, pixels);
    const ImageReference clip = none.ClipImage(0, 0, 2, 2);
    EXPECT_EQ(kTexFormatDXT1, clip.GetFormat());
    EXPECT_EQ(0, clip.GetWidth() + clip.GetHeight() + clip.GetRowBytes());
    EXPECT_EQ(nullptr, clip.GetImageData());
}

TEST(ImageReference, FlipImageYReversesRowsOfEveryLayoutClass)
{
    // Pixel sizes run from 1 to 16 bytes, so a flip that treats some sizes specially is exercised
    // on each of these.
    const TextureFormat formats[] = {kTexFormatAlpha8,    kTexFormatRGB565,   kTexFormatRGB24,   kTexFormatRGBA32,
                                     kTexFormatRHalf,     kTexFormatRGBAHalf, kTexFormatRFloat,  kTexFormatRGBFloat,
                                     kTexFormatRGBAFloat, kTexFormatYUY2,     kTexFormatARGB1555};
    for (TextureFormat format : formats)
        for (int32_t height : {1, 2, 3, 4, 7})
        {
            SCOPED_TRACE(testing::Message() << int(format) << " height " << height);
            // 37 pixels of one byte leave 5 over after two 16-byte steps, and the 5 padding bytes
            // per row put later rows at odd addresses. Both are hard on code that swaps rows in
            // wide chunks.
            GuardedPixels pixels(37, height, format, 37 * GetBytesFromTextureFormat(format) + 5);
            pixels.Fill(uint32_t(height));
            const ImageReference image = pixels.Ref();
            const std::vector<uint8_t> before = pixels.Bytes();
            std::vector<std::vector<uint8_t>> rows;
            // Each row is copied out through a one-row reference before the flip. Its row step can
            // be 0 because there is no second row to reach.
            for (int32_t y = 0; y < height; ++y)
                rows.push_back(RowBytesOf(ImageReference(37, 1, 0, format, image.GetRowPtr(y))));
            // The flip runs on a temporary copy of the reference. Copies point at the same pixels,
            // so the result is visible through image.
            ImageReference(image).FlipImageY();
            for (int32_t y = 0; y < height; ++y)
                EXPECT_EQ(rows[height - 1 - y], RowBytesOf(ImageReference(37, 1, 0, format, image.GetRowPtr(y)))) << y;
            EXPECT_TRUE(pixels.GuardsIntact());
            // The padding between rows is not touched.
            const std::vector<uint8_t> after = pixels.Bytes();
            // Stops before the last row, which has no padding of its own, only the buffer's spare
            // bytes behind it.
            for (int32_t y = 0; y + 1 < height; ++y)
                for (size_t i = 0; i < 5; ++i)
                {
                    const size_t at = GuardedPixels::kGuard + size_t(y) * image.GetRowBytes() +
                                      37 * size_t(GetBytesFromTextureFormat(format)) + i;
                    EXPECT_EQ(before[at], after[at]);
                }
        }
    // A view walking backwards flips the same rows; a zero row step flips nothing.
    GuardedPixels pixels(2, 3, kTexFormatRGBA32);
    pixels.Fill(3);
    const std::vector<uint8_t> before = RowBytesOf(pixels.Ref());
    // Starts at row 2 with a step of -8, so its rows lie at bytes 16, 8 and 0.
    ImageReference backwards(2, 3, -8, kTexFormatRGBA32, pixels.Pixel(0, 2));
    backwards.FlipImageY();
    ImageReference forwards = pixels.Ref();
    forwards.FlipImageY();
    // One flip through each view must cancel out. This leans on the loop above, which has already
    // shown that a forward flip really reverses rows.
    EXPECT_EQ(before, RowBytesOf(pixels.Ref()));
    ImageReference(2, 3, 0, kTexFormatRGBA32, pixels.Data()).FlipImageY();
    EXPECT_EQ(before, RowBytesOf(pixels.Ref()));
}

TEST(BlitImage, PlacedBlitsCopyTheIntersection)
{
    struct Case
    {
        int32_t x, y;
        int32_t dx, dy, sx, sy, w, h; // destination corner, source corner, size
    };
    // A 10 x 10 source goes into an 8 x 8 destination. At -2, 5 the first two source columns fall
    // off, so copying starts at source column 2, with width 10 - 2 = 8 and height 8 - 5 = 3.
    // Unlike ClipImage, a negative corner eats into the source. The last two cases would overflow
    // in a careless x + width.
    const Case cases[] = {
        {3, 3, 3, 3, 0, 0, 5, 5},
        {-2, 0, 0, 0, 2, 0, 8, 8},
        {0, -2, 0, 0, 0, 2, 8, 8},
        {-2, 5, 0, 5, 2, 0, 8, 3},
        {7, 7, 7, 7, 0, 0, 1, 1},
        {8, 0, 0, 0, 0, 0, 0, 0},
        {-10, 0, 0, 0, 0, 0, 0, 0},
        {0, 9, 0, 0, 0, 0, 0, 0},
        {int32_t(0x80000001), 0, 0, 0, 0, 0, 0, 0},
        {0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        GuardedPixels dst(8, 8, kTexFormatRGBA32);
        GuardedPixels src(10, 10, kTexFormatRGBA32);
        dst.Fill(1);
        src.Fill(2);
        const std::vector<uint8_t> before = dst.Bytes();
        BlitImageAt(dst.Ref(), c.x, c.y, src.Ref());
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
            {
                // With a size of 0 no pixel counts as inside, so the cases that miss the
                // destination demand that it stays as it was.
                const bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
                // Pixels outside the rectangle are compared with the snapshot, which includes the
                // guards and so needs the kGuard offset.
                const uint8_t* expected = inside ? src.Pixel(x - c.dx + c.sx, y - c.dy + c.sy)
                                                 : before.data() + GuardedPixels::kGuard + (y * 8 + x) * 4;
                EXPECT_EQ(0, std::memcmp(expected, dst.Pixel(x, y), 4)) << x << ", " << y;
            }
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

TEST(BlitImage, PlacedBlitsConvertAndFlip)
{
    GuardedPixels src(3, 2, kTexFormatRGB24);
    src.Fill(5);
    GuardedPixels dst(4, 4, kTexFormatARGB32);
    dst.Fill(6);
    // Mode is ignored at a position; the source's rows are read upside down.
    BlitImage(dst.Ref(), 1, 2, src.Ref(), kImageBlitBilinear, true);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
        {
            // Destination row 2 takes source row 1 and row 3 takes row 0. ARGB32 stores alpha
            // first, and as RGB24 has none, it is filled with 255.
            const uint8_t* s = src.Pixel(x, 1 - y);
            const uint8_t* d = dst.Pixel(x + 1, y + 2);
            EXPECT_EQ(255, d[0]);
            EXPECT_EQ(s[0], d[1]);
            EXPECT_EQ(s[1], d[2]);
            EXPECT_EQ(s[2], d[3]);
        }
}

TEST(BlitImage, ModesAtTheOrigin)
{
    GuardedPixels src(2, 3, kTexFormatRGBA32);
    src.Fill(9);
    // Flipped copy.
    GuardedPixels flipped(2, 3, kTexFormatRGBA32);
    BlitImage(flipped.Ref(), 0, 0, src.Ref(), kImageBlitCopy, true);
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(src.Pixel(0, 2 - y), flipped.Pixel(0, y), 8)) << y;

    // Modes past the high-quality resize do nothing.
    for (int mode : {4, -1})
    {
        // A new capture per mode, so that the check for silence concerns this blit only.
        LogCapture log;
        GuardedPixels dst(4, 4, kTexFormatRGBA32);
        dst.Fill(1);
        const std::vector<uint8_t> before = dst.Bytes();
        BlitImage(dst.Ref(), src.Ref(), mode);
        EXPECT_EQ(before, dst.Bytes()) << mode;
        EXPECT_TRUE(log.lines.empty()) << mode;
    }
    // Without data on either side nothing happens.
    GuardedPixels dst(2, 3, kTexFormatRGBA32);
    dst.Fill(4);
    const std::vector<uint8_t> before = dst.Bytes();
    // Src.Data() is a real address here, but the reference reports null because of its DXT1
    // format.
    BlitImage(dst.Ref(), ImageReference(2, 3, 8, kTexFormatDXT1, src.Data()));
    BlitImage(ImageReference(2, 3, 8, kTexFormatRGBA32, nullptr), src.Ref());
    EXPECT_EQ(before, dst.Bytes());
}

TEST(ImageSizes, CalculateImageSizeByFormatFamily)
{
    struct Case
    {
        int32_t w, h;
        int format;
        uint64_t bytes;
    };
    // Block formats round up to whole blocks: 11 x 6 in format 49, with 5 x 5 blocks of 16 bytes,
    // takes 3 x 2 x 16 = 96. Format 1001 has a size although IsImageFormat rejects it. Unknown
    // formats and empty or negative sizes give 0, and the last case, just under 2 to the power 36,
    // needs a 64-bit result.
    const Case cases[] = {
        {5, 5, 10, 32},   {1, 1, 30, 32},   {1, 1, 32, 32},   {13, 13, 53, 64},
        {3, 3, 4, 36},    {5, 5, 12, 64},   {5, 5, 26, 32},   {1, 1, 31, 32},
        {17, 9, 31, 128}, {9, 1, 33, 64},   {1, 1, 34, 8},    {6, 6, 45, 32},
        {1, 1, 43, 16},   {6, 5, 47, 64},   {3, 3, 21, 18},   {11, 6, 49, 96},
        {7, 7, 56, 64},   {9, 9, 57, 64},   {11, 11, 58, 64}, {13, 12, 59, 32},
        {4, 4, 1000, 64}, {4, 4, 1001, 16}, {4, 4, 1002, 32}, {4, 4, 28, 0},
        {4, 4, 0, 0},     {0, 4, 10, 0},    {4, -1, 4, 0},    {0x7FFFFFFF, 2, 20, 0x7FFFFFFFull * 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.w, c.h, TextureFormat(c.format)))
            << c.w << " x " << c.h << " in " << c.format;
}

// A block format holds whole blocks at every size, however little of the
// last block the image covers (readers decode block by block, so a short
// size would have them run past the data); below one block, one block.
TEST(ImageSizes, BlockFormatsHoldWholeBlocksAtEverySize)
{
    struct Format
    {
        const char* name;
        int textureFormat;
        int graphicsFormat; // -1: none
        // Block width and height in pixels, then bytes per block.
        int across, down, bytes;
    };
    const Format formats[] = {
        {"DXT1", 10, 90, 4, 4, 8},
        {"DXT5", 12, 94, 4, 4, 16},
        {"BC4", 26, 95, 4, 4, 8},
        {"BC5", 27, 97, 4, 4, 16},
        {"BC6H", 24, 99, 4, 4, 16},
        {"BC7", 25, 102, 4, 4, 16},
        {"ATC RGB", 35, 111, 4, 4, 8},
        {"ATC RGBA", 36, 112, 4, 4, 16},
        {"ETC", 34, 113, 4, 4, 8},
        {"ETC2 RGB", 45, 115, 4, 4, 8},
        {"ETC2 punchthrough", 46, 117, 4, 4, 8},
        {"ETC2 RGBA", 47, 119, 4, 4, 16},
        {"EAC R", 41, 120, 4, 4, 8},
        {"EAC R signed", 42, 121, 4, 4, 8},
        {"EAC RG", 43, 122, 4, 4, 16},
        {"EAC RG signed", 44, 123, 4, 4, 16},
        {"ETC crunched", 60, -1, 4, 4, 8},
        {"ETC2 RGBA crunched", 61, -1, 4, 4, 16},
        {"PVRTC 4 bits", 32, 106, 8, 8, 32},
        {"PVRTC 4 bits RGBA", 33, 110, 8, 8, 32},
        {"ASTC 4x4", 48, 125, 4, 4, 16},
        {"ASTC 5x5", 49, 127, 5, 5, 16},
        {"ASTC 6x6", 50, 129, 6, 6, 16},
        {"ASTC 8x8", 51, 131, 8, 8, 16},
        {"ASTC 10x10", 52, 133, 10, 10, 16},
        {"ASTC 12x12", 53, 135, 12, 12, 16},
    };
    for (const Format& f : formats)
        for (const int32_t w : {1, 3, 5, 6, 7, 9})
            for (const int32_t h : {1, 3, 5, 6, 7, 9})
            {
                // Adding the block size less one before dividing rounds up: 9 pixels in blocks of
                // 5 give 13 / 5 = 2, and 1 pixel gives 5 / 5 = 1.
                const uint64_t whole = uint64_t((w + f.across - 1) / f.across) * ((h + f.down - 1) / f.down) * f.bytes;
                EXPECT_EQ(whole, CalculateImageSize(w, h, TextureFormat(f.textureFormat)))
                    << f.name << " " << w << " x " << h;
                if (f.graphicsFormat >= 0)
                {
                    EXPECT_EQ(whole, ImageByteSize(w, h, GraphicsFormat(f.graphicsFormat)))
                        << f.name << " " << w << " x " << h;
                }
            }
    // PVRTC at 2 bits a pixel in its 16 x 8 units.
    for (const int32_t w : {1, 3, 5, 6, 7, 9})
        for (const int32_t h : {1, 3, 5, 6, 7, 9})
            EXPECT_EQ(h > 8 ? 64u : 32u, CalculateImageSize(w, h, kTexFormatPVRTC_RGB2)) << w << " x " << h;
    // 17 x 9 just exceeds one 16 x 8 unit in both directions, hence four units of 32 bytes.
    EXPECT_EQ(4u * 32, CalculateImageSize(17, 9, kTexFormatPVRTC_RGBA2));
    // The cases that ran short before.
    EXPECT_EQ(32u, ImageByteSize(6, 6, GraphicsFormat(115)));
    // 9 pixels need 3 blocks each way, and 3 x 3 x 16 = 144.
    EXPECT_EQ(144u, ImageByteSize(9, 9, GraphicsFormat(122)));
    EXPECT_EQ(32u, CalculateImageSize(6, 6, kTexFormatETC2_RGB));
    EXPECT_EQ(144u, CalculateImageSize(9, 9, kTexFormatEAC_RG));
}

TEST(ImageSizes, MipChains)
{
    // 8 x 4 RGBA32: 128 + 32 + 8 + 4.
    EXPECT_EQ(172u, CalculateMipMapsSize(8, 4, kTexFormatRGBA32));
    // The optional last argument counts levels. Two levels stop after 128 + 32; six go beyond the
    // natural four, and each extra one costs another 1 x 1 level of 4 bytes.
    EXPECT_EQ(160u, CalculateMipMapsSize(8, 4, kTexFormatRGBA32, 2));
    EXPECT_EQ(172u + 2 * 4, CalculateMipMapsSize(8, 4, kTexFormatRGBA32, 6));
    // DXT1 levels never go below one block.
    EXPECT_EQ(32u + 8 + 8 + 8, CalculateMipMapsSize(8, 8, kTexFormatDXT1));
    EXPECT_EQ(0u, CalculateMipMapsSize(0, 8, kTexFormatRGBA32));
    EXPECT_EQ(0u, CalculateMipMapsSize(8, 8, kTexFormatRGBA32, 0));
    EXPECT_EQ(0u, CalculateMipMapsSize(8, -8, kTexFormatRGBA32, 3));
    // A mip count from a file far beyond the chain: every extra level is 1 x 1.
    EXPECT_EQ(172u + uint64_t(0x7FFFFFFF - 4) * 4, CalculateMipMapsSize(8, 4, kTexFormatRGBA32, 0x7FFFFFFF));

    EXPECT_EQ(32u, CalculateMipLevelSize(8, 4, kTexFormatRGBA32, 1));
    EXPECT_EQ(4u, CalculateMipLevelSize(8, 4, kTexFormatRGBA32, 3));
    // Levels past the end stay at 1 x 1. Shifting a 32-bit size by 40 is undefined in C++, so the
    // level has to be limited first.
    EXPECT_EQ(4u, CalculateMipLevelSize(8, 4, kTexFormatRGBA32, 40));
    // 16 shifted down by 3 is 2, and a 2 x 2 level still fills one 8-byte block.
    EXPECT_EQ(8u, CalculateMipLevelSize(16, 16, kTexFormatDXT1, 3));
    EXPECT_EQ(0u, CalculateMipLevelSize(8, 4, kTexFormatRGBA32, -1));
}
} // namespace
