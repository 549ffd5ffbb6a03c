/*
 * Checks image resizing against the stb resize library, built into this file as a private
 * reference, and against values worked out by hand. The first tests cover the decisions: the
 * working format of a format pair, the filter of an axis and the shape of kernel K. The others run
 * BlitImage, ResizeImage or ResampleFloatImage and compare pixels, also with negative, unaligned
 * and overlapping row steps. Bytes reads an image row by row without its padding, which lets
 * images with different layouts be compared.
 */
#include "Runtime/Graphics/Image/ImageResize.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "tests/Runtime/Graphics/Image/ImageTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The library itself, as the reference for the filters it has.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace
{
// Goes through GetRowPtr from row 0 down and leaves out padding, so the result depends on the
// picture and not on the size or sign of the row step.
std::vector<uint8_t> Bytes(const ImageReference& image)
{
    std::vector<uint8_t> out;
    const size_t row = size_t(image.GetWidth()) * GetBytesFromTextureFormat(image.GetFormat());
    for (int y = 0; y < image.GetHeight(); ++y)
        out.insert(out.end(), image.GetRowPtr(y), image.GetRowPtr(y) + row);
    return out;
}

// Fills the pixels and leaves row padding alone; the seed runs on from row to row. Float images
// use FillFloats instead, since random bits read as floats could be NaN, which is unequal even to
// itself.
void FillBytes(Image& image, uint32_t seed)
{
    const size_t row = size_t(image.GetWidth()) * GetBytesFromTextureFormat(image.GetFormat());
    for (int y = 0; y < image.GetHeight(); ++y)
        for (size_t i = 0; i < row; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            image.GetRowPtr(y)[i] = uint8_t(seed >> 24);
        }
}

void FillFloats(Image& image, int channels, uint32_t seed)
{
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        float* row = reinterpret_cast<float*>(image.GetRowPtr(y));
        for (int i = 0; i < image.GetWidth() * channels; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // seed >> 8 has 24 bits, which a float holds exactly, so the values run from -0.5 to
            // just under 1.5. Those outside 0..1 make a clamp in the float path show up.
            row[i] = float(seed >> 8) / float(1 << 24) * 2.0f - 0.5f;
        }
    }
}

// stb's 8-bit resize with the settings of the engine.
std::vector<uint8_t> StbBytes(const ImageReference& src, int outWidth, int outHeight, int channels, int alpha,
                              stbir_filter filterX, stbir_filter filterY)
{
    // The result is tightly packed. The premultiplied flag keeps the library from weighting
    // colours by alpha, and the linear colour space avoids a gamma conversion, so the channels are
    // filtered alike.
    std::vector<uint8_t> out(size_t(outWidth) * outHeight * channels);
    stbir_resize(src.GetImageData(), src.GetWidth(), src.GetHeight(), src.GetRowBytes(), out.data(), outWidth,
                 outHeight, outWidth * channels, STBIR_TYPE_UINT8, channels, alpha, STBIR_FLAG_ALPHA_PREMULTIPLIED,
                 STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filterX, filterY, STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

TEST(ImageResize, TheWorkingFormatAndItsTemporariesForEachPair)
{
    struct Case
    {
        TextureFormat source, destination, working;
        bool convertsSource, convertsDestination;
    };
    const TextureFormat none = kTexFormatNone;
    // Where there is a working format, a side is converted exactly when its own format differs
    // from it. The fallback takes its channel order from the destination: RGBA4444 into ARGB4444
    // works in ARGB32.
    const Case cases[] = {
        {kTexFormatRGB24, kTexFormatRGB24, kTexFormatRGB24, false, false},
        {kTexFormatARGB32, kTexFormatARGB32, kTexFormatARGB32, false, false},
        {kTexFormatRGBAFloat, kTexFormatRGBAFloat, kTexFormatRGBAFloat, false, false},
        // The source is tested first.
        {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGB24, false, true},
        {kTexFormatBGR24, kTexFormatBGRA32, kTexFormatBGR24, false, true},
        // An alpha the destination lacks: only the source can be the working format.
        {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatRGBA32, false, true},
        {kTexFormatARGB32, kTexFormatAlpha8, kTexFormatAlpha8, true, false},
        {kTexFormatRGB565, kTexFormatRGBA32, kTexFormatRGBA32, true, false},
        {kTexFormatRHalf, kTexFormatRGBAFloat, kTexFormatRGBAFloat, true, false},
        {kTexFormatRGBAFloat, kTexFormatRGBAHalf, kTexFormatRGBAFloat, false, true},
        // The fallbacks for formats outside the list.
        {kTexFormatRGB565, kTexFormatRGB565, kTexFormatRGB24, true, true},
        {kTexFormatARGB4444, kTexFormatARGB4444, kTexFormatARGB32, true, true},
        {kTexFormatRGBA4444, kTexFormatRGBA4444, kTexFormatRGBA32, true, true},
        {kTexFormatRGBA4444, kTexFormatARGB4444, kTexFormatARGB32, true, true},
        // No working format.
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf, none, false, false},
        {kTexFormatYUY2, kTexFormatYUY2, none, false, false},
        {kTexFormatR8, kTexFormatRG16, none, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.source) << " -> " << int(c.destination));
        const ImageResizePlan plan = PlanImageResize(c.source, c.destination);
        EXPECT_EQ(c.working, plan.workingFormat);
        EXPECT_EQ(c.convertsSource, plan.convertsSource);
        EXPECT_EQ(c.convertsDestination, plan.convertsDestination);
    }
}

TEST(ImageResize, TheFilterOfEachAxis)
{
    struct Case
    {
        int from, to;
        TextureFormat working;
        ImageResizeFilter filter;
    };
    // An axis that shrinks, even from 16 to 15, takes Mitchell in the 8-bit formats and kernel K
    // in the float ones; an axis that grows or keeps its size takes the B-spline. The 8 to 8 row
    // matters because one axis can stay while the other changes.
    const Case cases[] = {
        {8, 4, kTexFormatRGB24, kResizeFilterMitchell},     {16, 15, kTexFormatAlpha8, kResizeFilterMitchell},
        {4, 8, kTexFormatRGB24, kResizeFilterCubicBSpline}, {8, 8, kTexFormatRGBA32, kResizeFilterCubicBSpline},
        {8, 4, kTexFormatRGBAFloat, kResizeFilterKernelK},  {8, 4, kTexFormatRGBFloat, kResizeFilterKernelK},
        {8, 4, kTexFormatARGBFloat, kResizeFilterKernelK},  {4, 8, kTexFormatRGBAFloat, kResizeFilterCubicBSpline},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter, ChooseResizeFilter(c.from, c.to, c.working)) << c.from << " -> " << c.to;
}

// Mitchell's kernel has area 1 over -2 to 2. Raising it by 2/27 adds 4 * 2/27 = 8/27, and the
// factor 27/35 brings the area back to 1. The raise also lifts the negative lobe: at 1.5 Mitchell
// is about -0.035 and K about 0.030.
TEST(ImageResize, KernelKIsTheRaisedAndScaledMitchellKernel)
{
    // m(0) = 16/18 and m(1) = 1/18; m(1.5) and m(0.5) from the two pieces.
    auto k = [](double m) { return float((m + 2.0 / 27.0) * 27.0 / 35.0); };
    // At 0 this is (24/27 + 2/27) * 27/35 = 26/35, and at 1 it is 0.1. The negative arguments
    // check that the kernel is even.
    EXPECT_EQ(k(16.0 / 18.0), ResizeKernelK(0.0f));
    EXPECT_EQ(k(1.0 / 18.0), ResizeKernelK(1.0f));
    EXPECT_EQ(k(1.0 / 18.0), ResizeKernelK(-1.0f));
    EXPECT_EQ(k((-7.0 * 3.375 + 36.0 * 2.25 - 60.0 * 1.5 + 32.0) / 18.0), ResizeKernelK(1.5f));
    EXPECT_EQ(k((21.0 * 0.125 - 36.0 * 0.25 + 16.0) / 18.0), ResizeKernelK(-0.5f));
    // It stops at 2 (where it is still 2/35 just inside).
    EXPECT_NEAR(2.0 / 35.0, ResizeKernelK(1.9999f), 1e-4);
    // The raise makes the kernel end in a step from 2/35 to 0, so it matters that a distance of
    // exactly 2 counts as outside.
    EXPECT_EQ(0.0f, ResizeKernelK(2.0f));
    EXPECT_EQ(0.0f, ResizeKernelK(-3.0f));
}

TEST(ImageResize, EightBitImagesResizeAsTheLibraryDoesWithTheFilterPerAxis)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        int channels, alpha;
        int sw, sh, dw, dh;
        stbir_filter filterX, filterY;
    };
    // Each row names the filter expected per axis: 16x16 into 8x32 shrinks across and grows down,
    // so Mitchell in x and the B-spline in y. The alpha index follows the byte order, 0 for ARGB32
    // and 3 for RGBA32. The Alpha8 width stays at 7, which counts as not shrinking.
    const Case cases[] = {
        {"RGB24 8x8 -> 4x4", kTexFormatRGB24, 3, STBIR_ALPHA_CHANNEL_NONE, 8, 8, 4, 4, STBIR_FILTER_MITCHELL,
         STBIR_FILTER_MITCHELL},
        {"ARGB32 16x16 -> 8x32", kTexFormatARGB32, 4, 0, 16, 16, 8, 32, STBIR_FILTER_MITCHELL,
         STBIR_FILTER_CUBICBSPLINE},
        {"RGBA32 5x9 -> 11x3", kTexFormatRGBA32, 4, 3, 5, 9, 11, 3, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_MITCHELL},
        {"Alpha8 7x7 -> 7x3", kTexFormatAlpha8, 1, 0, 7, 7, 7, 3, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_MITCHELL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Image src(c.sw, c.sh, c.format);
        FillBytes(src, 7);
        GuardedPixels dst(c.dw, c.dh, c.format);
        BlitImage(dst.Ref(), src, kImageBlitHighQuality);
        EXPECT_EQ(StbBytes(src, c.dw, c.dh, c.channels, c.alpha, c.filterX, c.filterY), Bytes(dst.Ref()));
        EXPECT_TRUE(dst.GuardsIntact());

        // flipY turns the result over afterwards.
        GuardedPixels flipped(c.dw, c.dh, c.format);
        BlitImage(flipped.Ref(), 0, 0, src, kImageBlitHighQuality, true);
        // By now dst has been checked against the library, so its flipped picture can serve as the
        // expectation.
        ImageReference expected = dst.Ref();
        expected.FlipImageY();
        EXPECT_EQ(Bytes(expected), Bytes(flipped.Ref()));
    }
}

// The same image stored top-down or bottom-up (rows a negative step apart,
// which the library cannot walk) resizes to the same pixels, on either side
// and through either resampler.
TEST(ImageResize, BottomUpImagesResizeAsTheirTopDownCopies)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        int sw, sh, dw, dh;
    };
    const Case cases[] = {
        {"Alpha8 12x12 -> 12x31, the library", kTexFormatAlpha8, 12, 12, 12, 31},
        {"RGBA32 9x5 -> 4x3, the library", kTexFormatRGBA32, 9, 5, 4, 3},
        {"RGBFloat 8x8 -> 3x3, kernel K", kTexFormatRGBFloat, 8, 8, 3, 3},
    };
    // A copy of the image with its rows the other way up in memory.
    struct BottomUp
    {
        BottomUp(const ImageReference& image, int padding)
        {
            // The rows lie step bytes apart, and the view starts at the last one and walks back. A
            // 9 x 5 RGBA32 image with padding 3 has a step of 39, so row 0 is at byte 156 and row
            // 4 at byte 0. The view points into bytes, so that vector must not be resized once the
            // view is made.
            const int32_t row = image.GetWidth() * GetBytesFromTextureFormat(image.GetFormat());
            step = row + padding;
            bytes.assign(size_t(step) * image.GetHeight(), 0xEE);
            view = ImageReference(image.GetWidth(), image.GetHeight(), -step, image.GetFormat(),
                                  bytes.data() + size_t(step) * (image.GetHeight() - 1));
            for (int y = 0; y < image.GetHeight(); ++y)
                std::memcpy(view.GetRowPtr(y), image.GetRowPtr(y), size_t(row));
        }
        int32_t step;
        std::vector<uint8_t> bytes;
        ImageReference view;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Image src(c.sw, c.sh, c.format);
        if (c.format == kTexFormatRGBFloat)
            FillFloats(src, 3, 3);
        else
            FillBytes(src, 3);
        // The plain top-down resize is the reference that all four combinations of layouts below
        // must reproduce.
        Image expected(c.dw, c.dh, c.format);
        ResizeImage(src, expected);
        for (const bool sourceUp : {false, true})
            for (const bool destinationUp : {false, true})
            {
                SCOPED_TRACE(std::string(sourceUp ? "bottom-up" : "top-down") + " into " +
                             (destinationUp ? "bottom-up" : "top-down"));
                // The paddings differ, 3 and 5 bytes, so mixing up the two row steps would spoil
                // the picture. For RGBFloat they also move rows off float boundaries: 8 * 12 + 3 =
                // 99 bytes apart.
                BottomUp source(src, 3);
                Image plain(c.dw, c.dh, c.format);
                BottomUp destination(plain, 5);
                const std::vector<uint8_t> destinationBefore = destination.bytes;
                LogEntries log;
                ResizeImage(sourceUp ? source.view : ImageReference(src), destinationUp ? destination.view : plain);
                EXPECT_TRUE(log.entries.empty());
                EXPECT_EQ(Bytes(expected), Bytes(destinationUp ? destination.view : ImageReference(plain)));
                // The padding between the rows stays as it was.
                if (destinationUp)
                {
                    // A resampler that wrote a full step instead of the row's pixels would
                    // overwrite the 0xEE in these 5 bytes.
                    for (int y = 0; y < c.dh; ++y)
                        for (int32_t i = c.dw * GetBytesFromTextureFormat(c.format); i < destination.step; ++i)
                            EXPECT_EQ(0xEE, destination.bytes[size_t(y) * destination.step + i]);
                }
            }
    }
}

// Float images whose pixels are off float boundaries (an odd first byte, an
// odd row step) resize to what their aligned copies give.
TEST(ImageResize, FloatImagesOffFloatBoundariesResizeAsTheirAlignedCopies)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        int channels, sw, sh, dw, dh;
    };
    const Case cases[] = {
        {"RGBAFloat 5x4 -> 3x7, kernel K", kTexFormatRGBAFloat, 4, 5, 4, 3, 7},
        {"ARGBFloat 8x8 -> 3x3, kernel K", kTexFormatARGBFloat, 4, 8, 8, 3, 3},
        {"RGBFloat 3x3 -> 6x5, the library", kTexFormatRGBFloat, 3, 3, 3, 6, 5},
    };
    auto unaligned = [](std::vector<uint8_t>& bytes, const Case& c, int w, int h)
    {
        // A row of 5 RGBAFloat pixels is 80 bytes and the step 83, so rows start at offsets 1, 84,
        // 167 and 250 and their alignment changes from row to row. The caller owns the vector
        // because the returned reference points into it; the 8 extra bytes leave room for the
        // shifted start.
        const int32_t step = w * GetBytesFromTextureFormat(c.format) + 3;
        bytes.assign(size_t(step) * h + 8, 0xEE);
        return ImageReference(w, h, step, c.format, bytes.data() + 1);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Image src(c.sw, c.sh, c.format);
        FillFloats(src, c.channels, 5);
        Image expected(c.dw, c.dh, c.format);
        ResizeImage(src, expected);
        std::vector<uint8_t> sourceBytes, destinationBytes;
        const ImageReference source = unaligned(sourceBytes, c, c.sw, c.sh);
        // memcpy is used because storing through a float pointer at these addresses would be
        // undefined behaviour. Rows are copied one at a time because the two images have different
        // steps.
        for (int y = 0; y < c.sh; ++y)
            std::memcpy(source.GetRowPtr(y), src.GetRowPtr(y), size_t(c.sw) * GetBytesFromTextureFormat(c.format));
        const ImageReference destination = unaligned(destinationBytes, c, c.dw, c.dh);
        LogEntries log;
        ResizeImage(source, destination);
        EXPECT_TRUE(log.entries.empty());
        EXPECT_EQ(Bytes(expected), Bytes(destination));
        EXPECT_EQ(0xEE, destinationBytes[0]);
    }
}

// Rows closer together than a row's pixels overlap: nothing can resize into
// or out of them as rows, and the destination is left alone.
TEST(ImageResize, OverlappingRowsAreRefusedAndLeaveTheDestination)
{
    Image src(6, 6, kTexFormatAlpha8);
    FillBytes(src, 9);
    std::vector<uint8_t> bytes(64, 0x11);
    // A row of the 4-wide Alpha8 image needs 4 bytes, so these steps make rows share bytes.
    // Starting at byte 16 keeps them inside the buffer in both directions: with -2 they begin at
    // 16, 14 and 12.
    for (const int32_t step : {0, 2, -2})
    {
        SCOPED_TRACE(step);
        const ImageReference overlapping(4, 3, step, kTexFormatAlpha8, bytes.data() + 16);
        LogEntries log;
        ResizeImage(src, overlapping);
        EXPECT_EQ(std::vector<uint8_t>(64, 0x11), bytes);
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_NE(std::string::npos, log.entries[0].message.find("overlap")) << log.entries[0].message;
        Image out(4, 4, kTexFormatAlpha8);
        out.ClearImage(ColorRGBA32(0, 0, 0, 0x22));
        const std::vector<uint8_t> before = Bytes(out);
        LogEntries again;
        // The overlapping image is now the source, and the refusal must leave the 0x22 alpha in
        // out.
        ResizeImage(ImageReference(6, 3, step, kTexFormatAlpha8, bytes.data() + 16), out);
        EXPECT_EQ(before, Bytes(out));
        EXPECT_EQ(1u, again.entries.size());
    }
}

TEST(ImageResize, ConversionsAroundTheResize)
{
    // RGB565 both ways: through RGB24, with two temporaries.
    Image src565(4, 4, kTexFormatRGB565);
    FillBytes(src565, 3);
    Image dst565(8, 8, kTexFormatRGB565);
    BlitImage(dst565, src565, kImageBlitHighQuality);
    // The blit is replayed by hand: convert to RGB24, resize with the library, convert back. Both
    // axes grow from 4 to 8, hence the B-spline twice.
    Image asRgb(4, 4, kTexFormatRGB24);
    BlitImage(asRgb, src565, kImageBlitCopy);
    const std::vector<uint8_t> resized =
        StbBytes(asRgb, 8, 8, 3, STBIR_ALPHA_CHANNEL_NONE, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_CUBICBSPLINE);
    Image back(8, 8, kTexFormatRGB565);
    // The reference takes a writable pointer, so the const has to be cast away, though the pixels
    // only serve as a source here. The row step of 24 is 8 pixels of 3 bytes.
    BlitImage(back, ImageReference(8, 8, 24, kTexFormatRGB24, const_cast<uint8_t*>(resized.data())), kImageBlitCopy);
    EXPECT_EQ(Bytes(back), Bytes(dst565));

    // RGB24 into RGBA32: resized in RGB24, alpha 255 from the conversion.
    Image rgb(8, 8, kTexFormatRGB24);
    FillBytes(rgb, 5);
    Image rgba(4, 2, kTexFormatRGBA32);
    BlitImage(rgba, rgb, kImageBlitHighQuality);
    const std::vector<uint8_t> rgbResized =
        StbBytes(rgb, 4, 2, 3, STBIR_ALPHA_CHANNEL_NONE, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL);
    // i runs over all 4 x 2 pixels as one array, which relies on the 16-byte rows of rgba lying
    // end to end.
    for (int i = 0; i < 8; ++i)
    {
        const uint8_t* p = rgba.GetImageData() + i * 4;
        EXPECT_EQ(rgbResized[size_t(i) * 3], p[0]);
        EXPECT_EQ(rgbResized[size_t(i) * 3 + 2], p[2]);
        EXPECT_EQ(255, p[3]);
    }

    // RGBA32 into RGB24: resized with its alpha, then the alpha dropped.
    Image withAlpha(6, 6, kTexFormatRGBA32);
    FillBytes(withAlpha, 11);
    Image noAlpha(3, 3, kTexFormatRGB24);
    BlitImage(noAlpha, withAlpha, kImageBlitHighQuality);
    // All four channels go through the filter. Colours are not weighted by alpha, so dropping the
    // fourth channel afterwards leaves the first three as filtered.
    const std::vector<uint8_t> rgbaResized =
        StbBytes(withAlpha, 3, 3, 4, 3, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL);
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(rgbaResized[size_t(i) * 4 + k], noAlpha.GetImageData()[i * 3 + k]);

    // Equal sizes: the plain conversion, no filtering.
    Image same(5, 3, kTexFormatARGB32);
    // Both blits read the same 5 x 3 window of rgb, one asking for high quality and one for a
    // copy; with nothing to resize they must agree.
    BlitImage(same, rgb.ClipImage(0, 0, 5, 3), kImageBlitHighQuality);
    Image converted(5, 3, kTexFormatARGB32);
    BlitImage(converted, rgb.ClipImage(0, 0, 5, 3), kImageBlitCopy);
    EXPECT_EQ(Bytes(converted), Bytes(same));
}

TEST(ImageResize, APairWithoutAWorkingFormatIsRefusedAndLeavesTheDestination)
{
    Image src(8, 8, kTexFormatRGBAHalf);
    FillBytes(src, 1);
    GuardedPixels dst(4, 4, kTexFormatRGBAHalf);
    // The destination gets known contents first, so that the refusal can be seen to write nothing
    // rather than to clear it.
    dst.Fill(2);
    const std::vector<uint8_t> before = dst.Bytes();
    LogEntries log;
    BlitImage(dst.Ref(), src, kImageBlitHighQuality);
    EXPECT_EQ(before, dst.Bytes());
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(kLogModeError, log.entries[0].mode);
    EXPECT_NE(std::string::npos, log.entries[0].message.find("no working format to resize format 17 into format 17"));

    // At equal sizes the pair needs no resampler: a plain copy.
    GuardedPixels copy(8, 8, kTexFormatRGBAHalf);
    BlitImage(copy.Ref(), src, kImageBlitHighQuality);
    EXPECT_EQ(Bytes(src), Bytes(copy.Ref()));
}

// The float resampler against the library on the filters both have.
TEST(ImageResize, TheFloatResamplerMatchesTheLibraryOnItsFilters)
{
    struct Case
    {
        int channels, sw, sh, dw, dh;
        ImageResizeFilter filterX, filterY;
    };
    // The filters are passed in directly, since ChooseResizeFilter would give shrinking float
    // images kernel K, which the library lacks. In the last row 40 pixels become 3: Mitchell
    // reaches 2 output pixels, about 27 input pixels, to each side, so the taps of the middle
    // output run past both edges.
    const Case cases[] = {
        {4, 16, 16, 8, 8, kResizeFilterMitchell, kResizeFilterMitchell},
        {4, 13, 7, 5, 3, kResizeFilterMitchell, kResizeFilterMitchell},
        {3, 9, 9, 20, 4, kResizeFilterCubicBSpline, kResizeFilterMitchell},
        {4, 6, 5, 6, 11, kResizeFilterCubicBSpline, kResizeFilterCubicBSpline},
        {3, 40, 2, 3, 2, kResizeFilterMitchell, kResizeFilterCubicBSpline},
    };
    // Indexed by channel count: 3 gives RGBFloat and 4 gives RGBAFloat, the two counts used above.
    const TextureFormat formats[] = {kTexFormatNone, kTexFormatNone, kTexFormatNone, kTexFormatRGBFloat,
                                     kTexFormatRGBAFloat};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const TextureFormat format = formats[c.channels];
        Image src(c.sw, c.sh, format);
        FillFloats(src, c.channels, 17);
        Image ours(c.dw, c.dh, format);
        ResampleFloatImage(src, ours, c.channels, c.filterX, c.filterY);
        std::vector<float> theirs(size_t(c.dw) * c.dh * c.channels);
        auto library = [](ImageResizeFilter f)
        { return f == kResizeFilterMitchell ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE; };
        stbir_resize(src.GetImageData(), c.sw, c.sh, src.GetRowBytes(), theirs.data(), c.dw, c.dh,
                     c.dw * c.channels * 4, STBIR_TYPE_FLOAT, c.channels, STBIR_ALPHA_CHANNEL_NONE,
                     STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, library(c.filterX),
                     library(c.filterY), STBIR_COLORSPACE_LINEAR, nullptr);
        const float* got = reinterpret_cast<const float*>(ours.GetImageData());
        // A tolerance in place of equality, since two implementations may round their weights and
        // sums differently. The inputs lie between -0.5 and 1.5, so an absolute bound fits.
        for (size_t i = 0; i < theirs.size(); ++i)
            ASSERT_NEAR(theirs[i], got[i], 2e-5f) << "value " << i;
    }
}

TEST(ImageResize, FloatImagesMadeSmallerUseKernelK)
{
    // One row of 4 RGBAFloat pixels into 2: output 0's centre at 0.5 meets
    // input n at 0.5 - (n + 0.5) / 2 (output pixels), taps past the edges
    // fold onto the edge pixels, and the weights are normalised.
    const float values[4] = {1.0f, 5.0f, -2.0f, 8.0f};
    Image src(4, 1, kTexFormatRGBAFloat);
    // Channel c holds the value plus c. Weights that sum to 1 carry that over as exactly c, so a
    // missing normalisation would show as an error that differs between channels.
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 4; ++c)
            reinterpret_cast<float*>(src.GetImageData())[x * 4 + c] = values[x] + float(c);
    // The height stays 1, so the vertical B-spline sees the same row in all its taps and changes
    // nothing.
    Image dst(2, 1, kTexFormatRGBAFloat);
    BlitImage(dst, src, kImageBlitHighQuality);
    for (int o = 0; o < 2; ++o)
    {
        double sum = 0.0, total = 0.0;
        // Weights vanish from distance 2 on, so output 0 uses n from -3 to 4 and output 1 uses n
        // from -1 to 6; the range covers both. For output 0 and n = 0 the distance is 0.5 - 0.25 =
        // 0.25. The clamp sends n = -3 to 0 to pixel 0.
        for (int n = -5; n <= 8; ++n)
        {
            const double w = ResizeKernelK(float((o + 0.5) - (n + 0.5) * 0.5));
            sum += w * values[std::clamp(n, 0, 3)];
            total += w;
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(sum / total + c, reinterpret_cast<const float*>(dst.GetImageData())[o * 4 + c], 1e-5)
                << o << " channel " << c;
    }
    // The same through Mitchell differs: the kernel is not the library's.
    Image mitchell(2, 1, kTexFormatRGBAFloat);
    ResampleFloatImage(src, mitchell, 4, kResizeFilterMitchell, kResizeFilterCubicBSpline);
    // This guards the test itself: if the two kernels agreed on this data, the comparison above
    // could not tell which one was used.
    EXPECT_GT(std::fabs(reinterpret_cast<const float*>(mitchell.GetImageData())[0] -
                        reinterpret_cast<const float*>(dst.GetImageData())[0]),
              1e-3f);

    // A float image made larger goes through the library's B-spline and stays float.
    Image small(3, 3, kTexFormatRGBAFloat);
    FillFloats(small, 4, 5);
    Image large(6, 6, kTexFormatRGBAFloat);
    BlitImage(large, small, kImageBlitHighQuality);
    std::vector<float> expected(6 * 6 * 4);
    stbir_resize(small.GetImageData(), 3, 3, small.GetRowBytes(), expected.data(), 6, 6, 6 * 16, STBIR_TYPE_FLOAT, 4, 3,
                 STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_CUBICBSPLINE,
                 STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
    // Enlarging runs the library with these same settings, so the floats must agree bit for bit.
    // Comparing all 6 x 6 x 4 of them at once needs the 96-byte rows of large to follow each other
    // without a gap.
    EXPECT_EQ(0, std::memcmp(expected.data(), large.GetImageData(), expected.size() * sizeof(float)));
}
} // namespace
