/*
 * Copies rectangles of pixels between one packed image level and an array of colours, in float or
 * 8-bit form. Both getters run through ReadPixels, which validates the rectangle and then either
 * decodes the compressed blocks through ReadCompressed or walks plain pixels with a per-format
 * reader. SetPixelsToImage is the reverse for plain formats, built on WritePixel. The per-format
 * functions double as the support test: they are tried on a scratch pixel first, so an unsupported
 * format is refused before the caller's memory changes.
 */
#include "Runtime/Graphics/Image/ImagePixelBlocks.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char kReadUnsupported[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                                "RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kWriteUnsupported[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char kNotPartial[] = "Cannot access pixel data of compressed texture formats which cannot be partially "
                           "decompressed (such as Crunch).";

void Fail(const char* message)
{
    LogReport(kLogModeError, message);
}

// A NaN fails both comparisons and comes back as NaN, so WritePixel replaces it before calling
// this.
inline float Saturate(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
// NaN clamps to 0 as well.
inline uint8_t FloatToByte(float v)
{
    // The added 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(int((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f));
}

// Formats whose blocks decode independently, so the ones under a rectangle are enough. The range
// tests depend on the order of the enum values.
bool IsPartialCompressed(TextureFormat f)
{
    return f == kTexFormatETC_RGB4 || (f >= kTexFormatETC2_RGB && f <= kTexFormatETC2_RGBA8) ||
           (f >= kTexFormatASTC_RGB_4x4 && f <= kTexFormatASTC_RGBA_12x12);
}
// PVRTC blends each block with its neighbours, so a block cut out of the image cannot be decoded
// alone; ReadPixels therefore accepts these formats only for the whole image.
bool IsPVRTC(TextureFormat f)
{
    return f >= kTexFormatPVRTC_RGB2 && f <= kTexFormatPVRTC_RGBA4;
}

// The checks shared by both readers; false when logged.
bool CheckReadRectangle(int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
    {
        Fail("Width and height must be positive");
        return false;
    }
    // Added in 64 bits, because x = 2147483647 with width = 1 would overflow an int32_t and could
    // slip past the bounds test.
    const int64_t right = int64_t(x) + width, bottom = int64_t(y) + height;
    if (x >= 0 && y >= 0 && right <= imageWidth && bottom <= imageHeight)
        return true;
    char message[256] = {0};
    // Each failing test overwrites the message, so the last one is reported: with x = -1 and a
    // rectangle that is also too tall, the log names the height.
    if (x < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    if (right > imageWidth)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, width,
                      imageWidth);
    if (bottom > imageHeight)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, height,
                      imageHeight);
    Fail(message);
    return false;
}

// Decodes the blocks under the rectangle, one block row at a time, and hands
// each requested pixel's four bytes to put(index, bytes).
template <typename Put>
bool ReadCompressed(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, TextureFormat format, int32_t x,
                    int32_t y, int32_t width, int32_t height, Put put)
{
    dynamic_array<uint8_t> strip(kMemTempAlloc);
    if (IsPVRTC(format))
    {
        // The whole image is decoded to four bytes per pixel; the size is computed as size_t to
        // keep large images from overflowing.
        strip.resize(size_t(imageWidth) * imageHeight * 4);
        if (DecompressTextureImage(format, kTexFormatRGBA32, imageWidth, imageHeight, data,
                                   size_t(CalculateImageSize(imageWidth, imageHeight, format)), imageWidth, imageHeight,
                                   strip.data()) == 0)
        {
            Fail(kNotPartial);
            return false;
        }
        for (int32_t i = 0; i < height; ++i)
            for (int32_t j = 0; j < width; ++j)
                put(size_t(i) * width + j, &strip[(size_t(y + i) * imageWidth + x + j) * 4]);
        return true;
    }
    // Enough to tell ASTC from the ETC formats only because ReadPixels has already limited what
    // arrives here.
    const bool astc = format >= kTexFormatASTC_RGB_4x4;
    const int32_t side = astc ? ASTCBlockSide(format) : 4;
    // ASTC blocks take 16 bytes at every block size; of the ETC formats let in here, only
    // ETC2_RGBA8 does, the others take 8.
    const int32_t blockBytes = (astc || format == kTexFormatETC2_RGBA8) ? 16 : 8;
    // Rounded up, since a partly used block is still stored: 10 pixels with side 4 need 13 / 4 = 3
    // blocks.
    const int32_t blocksAcross = (imageWidth + side - 1) / side;
    // The strip spans whole blocks. With side 4, x = 5 and width = 6, the columns are 5 / 4 = 1 to
    // 10 / 4 = 2, so the strip is 8 pixels wide and starts at image column 4.
    const int32_t firstColumn = x / side, lastColumn = (x + width - 1) / side;
    const int32_t columns = lastColumn - firstColumn + 1;
    const int32_t stripWidth = columns * side;
    strip.resize(size_t(stripWidth) * side * 4);
    for (int32_t blockRow = y / side; blockRow <= (y + height - 1) / side; ++blockRow)
    {
        // Blocks lie row by row without gaps. For block row 1, three blocks across, first column 1
        // and 8-byte blocks, the offset is (1 x 3 + 1) x 8 = 32.
        const uint8_t* blocks = data + (size_t(blockRow) * blocksAcross + firstColumn) * blockBytes;
        if (DecompressTextureImage(format, kTexFormatRGBA32, stripWidth, side, blocks, size_t(columns) * blockBytes,
                                   stripWidth, side, strip.data()) == 0)
            return false;
        // Clips the block row to the rectangle. With side 4, y = 3 and height = 2, block row 0
        // supplies only image row 3 and block row 1 only row 4.
        const int32_t top = std::max(y, blockRow * side), bottom = std::min(y + height, (blockRow + 1) * side);
        // The strip is addressed relative to its own corner, the output relative to the rectangle:
        // with x = 5 and strip start 4, output column 0 reads strip column 1.
        for (int32_t row = top; row < bottom; ++row)
            for (int32_t j = 0; j < width; ++j)
                put(size_t(row - y) * width + j,
                    &strip[(size_t(row - blockRow * side) * stripWidth + (x + j - firstColumn * side)) * 4]);
    }
    (void)imageHeight;
    return true;
}

// One plain pixel as floats; false for a format without a reader.
bool ReadPixelFloat(const uint8_t* p, TextureFormat format, ColorRGBAf& c)
{
    // Bytes map to 0..1 and the half and float formats keep their full range. Channels a format
    // lacks read as 1, so Alpha8 gives white with the stored alpha.
    switch (format)
    {
    case kTexFormatAlpha8:
        c = ColorRGBAf(1.0f, 1.0f, 1.0f, p[0] / 255.0f);
        return true;
    case kTexFormatRGB24:
        c = ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
        return true;
    case kTexFormatRGBA32:
        c = ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
        return true;
    case kTexFormatARGB32:
        c = ColorRGBAf(p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f, p[0] / 255.0f);
        return true;
    case kTexFormatBGRA32:
        c = ColorRGBAf(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f);
        return true;
    case kTexFormatRGB565:
    {
        // Put together low byte first, with red in the top five bits: bytes 0x00, 0xF8 make
        // 0xF800, which is red 31 / 31 = 1 with green and blue 0.
        const uint16_t v = uint16_t(p[0] | (p[1] << 8));
        c = ColorRGBAf(float(v >> 11) * (1.0f / 31.0f), float((v >> 5) & 63) * (1.0f / 63.0f),
                       float(v & 31) * (1.0f / 31.0f), 1.0f);
        return true;
    }
    case kTexFormatRGBAHalf:
    {
        uint16_t h[4];
        // Copied out because p is a byte pointer with no promise of alignment for uint16_t.
        std::memcpy(h, p, 8);
        c = ColorRGBAf(HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3]));
        return true;
    }
    case kTexFormatRGBAFloat:
        std::memcpy(&c.r, p, 4);
        std::memcpy(&c.g, p + 4, 4);
        std::memcpy(&c.b, p + 8, 4);
        std::memcpy(&c.a, p + 12, 4);
        return true;
    case kTexFormatRGB9e5Float:
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        // The shared exponent has a bias of 15 and the mantissas have 9 fraction bits, hence 24.
        // Exponent 16 gives a scale of 2^-8, so a mantissa of 256 reads as 1.
        const float scale = std::ldexp(1.0f, int(v >> 27) - 24);
        c = ColorRGBAf(float(v & 511) * scale, float((v >> 9) & 511) * scale, float((v >> 18) & 511) * scale, 1.0f);
        return true;
    }
    default:
        return false;
    }
}

// Covers the same formats as ReadPixelFloat, so both getters accept the same images. A format
// added to one needs adding to the other to keep that true.
bool ReadPixel32(const uint8_t* p, TextureFormat format, ColorRGBA32& c)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        c = ColorRGBA32(255, 255, 255, p[0]);
        return true;
    case kTexFormatRGB24:
        c = ColorRGBA32(p[0], p[1], p[2], 255);
        return true;
    case kTexFormatRGBA32:
        c = ColorRGBA32(p[0], p[1], p[2], p[3]);
        return true;
    case kTexFormatARGB32:
        c = ColorRGBA32(p[1], p[2], p[3], p[0]);
        return true;
    case kTexFormatBGRA32:
        c = ColorRGBA32(p[2], p[1], p[0], p[3]);
        return true;
    case kTexFormatRGB565:
    {
        const uint32_t v = uint32_t(p[0] | (p[1] << 8));
        const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        // The top bits are repeated in the low ones, so that full scale stays full scale: red 31
        // becomes 248 | 7 = 255, and red 16 becomes 128 | 4 = 132.
        c = ColorRGBA32(uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)), 255);
        return true;
    }
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
    {
        // Values outside 0..1 are clamped here, so a brightness of 3.5 comes out as 255. The
        // result of the call can be ignored because ReadPixelFloat handles these three formats.
        ColorRGBAf f;
        ReadPixelFloat(p, format, f);
        c = ColorRGBA32(FloatToByte(f.r), FloatToByte(f.g), FloatToByte(f.b), FloatToByte(f.a));
        return true;
    }
    default:
        return false;
    }
}

// The shared body of both getters. readPlain converts one stored pixel and answers false for a
// format it does not know; fromBytes converts the R, G, B, A bytes of a decoded block pixel.
// colors needs room for width x height entries, written row by row without gaps.
template <typename Color, typename ReadPlain, typename FromBytes>
bool ReadPixels(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, TextureFormat format, int32_t x,
                int32_t y, int32_t width, int32_t height, Color* colors, ReadPlain readPlain, FromBytes fromBytes)
{
    if (!CheckReadRectangle(imageWidth, imageHeight, x, y, width, height))
        return false;
    if (IsCompressedTextureFormat(format))
    {
        const bool whole = x == 0 && y == 0 && width == imageWidth && height == imageHeight;
        if (!(IsPartialCompressed(format) || (IsPVRTC(format) && whole)))
        {
            Fail(kNotPartial);
            return false;
        }
        if (data == nullptr)
            return false;
        // The level holds its nominal size; where that is smaller than its
        // blocks (ETC sides above 4 that are not multiples of 4) the blocks
        // would be read past the data.
        if (DecompressionSourceSize(format, imageWidth, imageHeight) >
            CalculateImageSize(imageWidth, imageHeight, format))
        {
            LogReportFormat(kLogModeError, 0, "Compressed image of %d x %d in format %d is smaller than its blocks",
                            imageWidth, imageHeight, int(format));
            return false;
        }
        // Decoded into a scratch array first: a failed decode leaves the
        // caller's array untouched.
        dynamic_array<Color> decoded(kMemTempAlloc);
        decoded.resize(size_t(width) * height);
        if (!ReadCompressed(data, imageWidth, imageHeight, format, x, y, width, height,
                            [&](size_t i, const uint8_t* bytes) { decoded[i] = fromBytes(bytes); }))
            return false;
        std::copy(decoded.begin(), decoded.end(), colors);
        return true;
    }
    const int32_t pixelBytes = GetBytesFromTextureFormat(format);
    // A trial read of 16 zero bytes, the size of the largest pixel readPlain takes (RGBAFloat). It
    // settles whether the format is supported, so the loop below need not look at the result.
    Color probe;
    uint8_t zero[16] = {0};
    if (pixelBytes == 0 || !readPlain(zero, format, probe))
    {
        Fail(kReadUnsupported);
        return false;
    }
    if (data == nullptr)
        return false;
    const size_t rowBytes = size_t(GetRowBytesFromWidthAndFormat(imageWidth, format));
    for (int32_t i = 0; i < height; ++i)
    {
        // Offsets are computed as size_t because a large level can pass 2 GB: 30000 x 30000 RGBA32
        // pixels take 3.6 billion bytes.
        const uint8_t* p = data + size_t(y + i) * rowBytes + size_t(x) * pixelBytes;
        for (int32_t j = 0; j < width; ++j, p += pixelBytes)
            readPlain(p, format, colors[size_t(i) * width + j]);
    }
    return true;
}

// Compares raw enum values, both ends of each range included, so renumbering TextureFormat would
// change which formats are refused here.
bool IsWriteCompressed(TextureFormat f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 36) || (f >= 41 && f <= 59);
}

// Stores one colour and answers false, with p untouched, for a format without a writer. The set
// differs from the readers': BGRA32 can be read but not written, while the one- and two-channel
// half and float formats can be written but not read.
bool WritePixel(uint8_t* p, TextureFormat format, const ColorRGBAf& c)
{
    // Scales to 0..max and rounds to nearest, with NaN as 0: 0.5 with max = 31 gives 15.5 + 0.5 =
    // 16.
    auto q = [](float v, float max) { return uint32_t(int(Saturate(std::isnan(v) ? 0.0f : v) * max + 0.5f)); };
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = uint8_t(q(c.a, 255.0f));
        return true;
    case kTexFormatRGB24:
        p[0] = uint8_t(q(c.r, 255.0f));
        p[1] = uint8_t(q(c.g, 255.0f));
        p[2] = uint8_t(q(c.b, 255.0f));
        return true;
    case kTexFormatRGBA32:
        p[0] = uint8_t(q(c.r, 255.0f));
        p[1] = uint8_t(q(c.g, 255.0f));
        p[2] = uint8_t(q(c.b, 255.0f));
        p[3] = uint8_t(q(c.a, 255.0f));
        return true;
    case kTexFormatARGB32:
        p[0] = uint8_t(q(c.a, 255.0f));
        p[1] = uint8_t(q(c.r, 255.0f));
        p[2] = uint8_t(q(c.g, 255.0f));
        p[3] = uint8_t(q(c.b, 255.0f));
        return true;
    case kTexFormatRGB565:
    {
        // Each field stays within its bits because q never exceeds max; white gives 31, 63, 31,
        // which is 0xFFFF.
        const uint16_t v = uint16_t((q(c.r, 31.0f) << 11) | (q(c.g, 63.0f) << 5) | q(c.b, 31.0f));
        std::memcpy(p, &v, 2);
        return true;
    }
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    {
        // Stored without clamping, so values above 1 or below 0 survive. Only the first n channels
        // are kept: RGHalf writes red and green, 4 bytes.
        const float v[4] = {c.r, c.g, c.b, c.a};
        const int n = format == kTexFormatRHalf ? 1 : format == kTexFormatRGHalf ? 2 : 4;
        for (int i = 0; i < n; ++i)
        {
            const uint16_t h = FloatToHalf(v[i]);
            std::memcpy(p + 2 * i, &h, 2);
        }
        return true;
    }
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    {
        const float v[4] = {c.r, c.g, c.b, c.a};
        const int n = format == kTexFormatRFloat ? 1 : format == kTexFormatRGFloat ? 2 : 4;
        std::memcpy(p, v, size_t(n) * 4);
        return true;
    }
    case kTexFormatRGB9e5Float:
    {
        // The format has no alpha: c.a is dropped and ReadPixelFloat later answers 1 for it.
        const uint32_t v = EncodeRGB9E5(c.r, c.g, c.b);
        std::memcpy(p, &v, 4);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

// Only decoded blocks pass through the lambda, so compressed images yield steps of 1 / 255 while
// plain float formats keep their precision.
bool GetPixelsFromImage(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, TextureFormat format, int32_t x,
                        int32_t y, int32_t width, int32_t height, ColorRGBAf* colors)
{
    return ReadPixels(data, imageWidth, imageHeight, format, x, y, width, height, colors, ReadPixelFloat,
                      [](const uint8_t* b)
                      { return ColorRGBAf(b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f); });
}

bool GetPixels32FromImage(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, TextureFormat format, int32_t x,
                          int32_t y, int32_t width, int32_t height, ColorRGBA32* colors)
{
    return ReadPixels(data, imageWidth, imageHeight, format, x, y, width, height, colors, ReadPixel32,
                      [](const uint8_t* b) { return ColorRGBA32(b[0], b[1], b[2], b[3]); });
}

// The tests run in a fixed order and the first failure is the one logged. All of them come before
// the first write, so a refused call leaves the image as it was.
bool SetPixelsToImage(uint8_t* data, int32_t imageWidth, int32_t imageHeight, TextureFormat format, int32_t x,
                      int32_t y, int32_t width, int32_t height, int32_t colorCount, const ColorRGBAf* colors)
{
    if (IsWriteCompressed(format))
    {
        Fail(kWriteUnsupported);
        return false;
    }
    if (width <= 0 || height <= 0)
    {
        Fail("Width and height must be positive");
        return false;
    }
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits, and any colorCount would
    // then pass.
    if (int64_t(colorCount) < int64_t(width) * height)
    {
        Fail("Array size must be at least width*height");
        return false;
    }
    const int64_t right = int64_t(x) + width, bottom = int64_t(y) + height;
    if (x < 0 || y < 0 || right < 0 || bottom > imageHeight || right > imageWidth || bottom < 0)
    {
        Fail("Texture rectangle is out of bounds");
        return false;
    }
    // Takes a trial pixel, so that an unsupported format is found without touching data; 16 bytes
    // hold the largest one, RGBAFloat.
    uint8_t probe[16];
    const int32_t pixelBytes = GetBytesFromTextureFormat(format);
    if (pixelBytes == 0 || !WritePixel(probe, format, ColorRGBAf()))
    {
        Fail(kWriteUnsupported);
        return false;
    }
    if (data == nullptr || colors == nullptr)
        return false;
    const size_t rowBytes = size_t(GetRowBytesFromWidthAndFormat(imageWidth, format));
    for (int32_t i = 0; i < height; ++i)
    {
        // Moves by the image's row size but reads colors by the rectangle's width, so pixels
        // beside the rectangle keep their values.
        uint8_t* p = data + size_t(y + i) * rowBytes + size_t(x) * pixelBytes;
        for (int32_t j = 0; j < width; ++j, p += pixelBytes)
            WritePixel(p, format, colors[size_t(i) * width + j]);
    }
    return true;
}
