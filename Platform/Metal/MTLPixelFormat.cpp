/*
 * Translates between Metal's pixel layouts and the GL ES formats that stand in for them, driven by
 * one constant table with an entry for each supported format. GetPixelFormatGL finds the entry,
 * and the other functions take it as their first argument and branch on its storage or readback
 * field. On the way in, MetalRowBytes measures a source row, StorageTexelBytes a stored texel, and
 * ConvertRowToStorage rewrites pixels that GL cannot take as they are. On the way back,
 * ReadTexelBytes gives the size of a texel read from GL, and ConvertReadTexel or PackSampledTexel
 * packs it into Metal's layout. Nothing here calls GL or keeps mutable state.
 */
#include "Platform/Metal/MTLPixelFormat.h"

#include "Runtime/Core/Math/Half.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace metal
{
namespace
{
// GL_EXT_texture_norm16.
constexpr uint32_t kGLR16 = 0x822A;
constexpr uint32_t kGLRG16 = 0x822C;
constexpr uint32_t kGLRGBA16 = 0x805B;

// An entry for an uncompressed format, whose block is a single pixel. The bytes are those of a
// pixel in Metal's memory, which can differ from GL's: R8Unorm_sRGB has 1 byte but lives in a
// four-byte GL_SRGB8_ALPHA8 texel. The data pair describes uploads and the read pair what is read
// back, often wider: RGBA16Uint goes in as unsigned shorts and comes out as unsigned ints. A read
// pair of zeros goes with kReadbackNone or kReadbackSampled.
constexpr PixelFormatGL Plain(MTLPixelFormat format, uint32_t internalFormat, uint32_t dataFormat, uint32_t dataType,
                              uint32_t readFormat, uint32_t readType, uint8_t bytes, uint8_t channels,
                              MTLPixelFormatKind kind, MTLPixelReadback readback,
                              MTLPixelStorage storage = kStorageDirect, bool alphaOnly = false)
{
    return PixelFormatGL{format, internalFormat, dataFormat, dataType, readFormat, readType, bytes, channels, 1,
                         1,      kind,           readback,   storage,  alphaOnly};
}

// Puts the bytes of a whole block where other entries have the bytes of a pixel, so a size must be
// counted in blocks before it is multiplied, as MetalRowBytes does. The entry has no read format:
// compressed textures are not read back.
constexpr PixelFormatGL Blocks(MTLPixelFormat format, uint32_t internalFormat, uint8_t blockBytes, uint8_t blockWidth,
                               uint8_t blockHeight, uint8_t channels, MTLPixelStorage storage)
{
    // PVRTC is decoded into RGBA bytes; the others go to GL as blocks.
    return PixelFormatGL{
        format,     internalFormat, GL_RGBA,         GL_UNSIGNED_BYTE, 0,       0,    blockBytes, channels,
        blockWidth, blockHeight,    kPixelKindFloat, kReadbackNone,    storage, false};
}

// For the ETC2, EAC and ASTC entries, whose blocks are square here, so one side serves as both
// width and height.
constexpr PixelFormatGL Compressed(MTLPixelFormat format, uint32_t internalFormat, uint8_t blockBytes, uint8_t side,
                                   uint8_t channels)
{
    return Blocks(format, internalFormat, blockBytes, side, side, channels, kStorageCompressed);
}

// A block is 8 bytes at both rates, so the rate shows in its width: 8x4 pixels at 2 bits and 4x4
// at 4 bits are 64 bits each. The RGB variants also get a four-channel GL format and differ only
// in the channel count.
constexpr PixelFormatGL PVRTC(MTLPixelFormat format, bool sRGB, bool twoBitsPerPixel, uint8_t channels)
{
    return Blocks(format, sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8, 8, twoBitsPerPixel ? 8 : 4, 4, channels, kStoragePVRTC);
}

// The formats the layer makes textures of.
constexpr PixelFormatGL kFormats[] = {
    Plain(MTLPixelFormatA8Unorm, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, kPixelKindFloat,
          kReadbackUnorm8, kStorageDirect, true),
    Plain(MTLPixelFormatR8Unorm, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, kPixelKindFloat,
          kReadbackUnorm8),
    Plain(MTLPixelFormatR8Unorm_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1,
          kPixelKindFloat, kReadbackUnorm8, kStorageExpandToRGBA),
    Plain(MTLPixelFormatR16Unorm, kGLR16, GL_RED, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_SHORT, 2, 1, kPixelKindFloat,
          kReadbackUnorm16),
    Plain(MTLPixelFormatR16Float, GL_R16F, GL_RED, GL_HALF_FLOAT, GL_RGBA, GL_FLOAT, 2, 1, kPixelKindFloat,
          kReadbackFloat16),
    Plain(MTLPixelFormatRG8Unorm, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, kPixelKindFloat,
          kReadbackUnorm8),
    Plain(MTLPixelFormatRG8Unorm_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2,
          kPixelKindFloat, kReadbackUnorm8, kStorageExpandToRGBA),
    Plain(MTLPixelFormatB5G6R5Unorm, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RGBA, GL_UNSIGNED_BYTE, 2, 3,
          kPixelKindFloat, kReadbackPacked16),
    Plain(MTLPixelFormatA1BGR5Unorm, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GL_RGBA, GL_UNSIGNED_BYTE, 2, 4,
          kPixelKindFloat, kReadbackPacked16),
    Plain(MTLPixelFormatABGR4Unorm, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA, GL_UNSIGNED_BYTE, 2, 4,
          kPixelKindFloat, kReadbackPacked16),
    Plain(MTLPixelFormatR32Uint, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4, 1,
          kPixelKindUint, kReadbackUint32),
    Plain(MTLPixelFormatR32Float, GL_R32F, GL_RED, GL_FLOAT, GL_RGBA, GL_FLOAT, 4, 1, kPixelKindFloat,
          kReadbackFloat32),
    Plain(MTLPixelFormatRG16Unorm, kGLRG16, GL_RG, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_SHORT, 4, 2, kPixelKindFloat,
          kReadbackUnorm16),
    Plain(MTLPixelFormatRG16Float, GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_RGBA, GL_FLOAT, 4, 2, kPixelKindFloat,
          kReadbackFloat16),
    Plain(MTLPixelFormatRGBA8Unorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4,
          kPixelKindFloat, kReadbackUnorm8),
    Plain(MTLPixelFormatRGBA8Unorm_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4,
          kPixelKindFloat, kReadbackUnorm8),
    Plain(MTLPixelFormatBGRA8Unorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4,
          kPixelKindFloat, kReadbackUnorm8, kStorageSwapRedBlue),
    Plain(MTLPixelFormatBGRA8Unorm_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4,
          kPixelKindFloat, kReadbackUnorm8, kStorageSwapRedBlue),
    Plain(MTLPixelFormatRGB10A2Unorm, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA,
          GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, kPixelKindFloat, kReadbackPacked),
    Plain(MTLPixelFormatRG11B10Float, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_RGBA, GL_FLOAT, 4,
          3, kPixelKindFloat, kReadbackRG11B10),
    Plain(MTLPixelFormatRGB9E5Float, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 0, 0, 4, 3, kPixelKindFloat,
          kReadbackSampled),
    Plain(MTLPixelFormatRG32Uint, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 8, 2,
          kPixelKindUint, kReadbackUint32),
    Plain(MTLPixelFormatRG32Float, GL_RG32F, GL_RG, GL_FLOAT, GL_RGBA, GL_FLOAT, 8, 2, kPixelKindFloat,
          kReadbackFloat32),
    Plain(MTLPixelFormatRGBA16Unorm, kGLRGBA16, GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_SHORT, 8, 4,
          kPixelKindFloat, kReadbackUnorm16),
    Plain(MTLPixelFormatRGBA16Uint, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
          8, 4, kPixelKindUint, kReadbackUint16),
    Plain(MTLPixelFormatRGBA16Float, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_RGBA, GL_FLOAT, 8, 4, kPixelKindFloat,
          kReadbackFloat16),
    Plain(MTLPixelFormatRGBA32Uint, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16,
          4, kPixelKindUint, kReadbackUint32),
    Plain(MTLPixelFormatRGBA32Float, GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_RGBA, GL_FLOAT, 16, 4, kPixelKindFloat,
          kReadbackFloat32),
    PVRTC(MTLPixelFormatPVRTC_RGB_2BPP, false, true, 3),
    PVRTC(MTLPixelFormatPVRTC_RGB_2BPP_sRGB, true, true, 3),
    PVRTC(MTLPixelFormatPVRTC_RGB_4BPP, false, false, 3),
    PVRTC(MTLPixelFormatPVRTC_RGB_4BPP_sRGB, true, false, 3),
    PVRTC(MTLPixelFormatPVRTC_RGBA_2BPP, false, true, 4),
    PVRTC(MTLPixelFormatPVRTC_RGBA_2BPP_sRGB, true, true, 4),
    PVRTC(MTLPixelFormatPVRTC_RGBA_4BPP, false, false, 4),
    PVRTC(MTLPixelFormatPVRTC_RGBA_4BPP_sRGB, true, false, 4),
    Compressed(MTLPixelFormatEAC_R11Unorm, GL_COMPRESSED_R11_EAC, 8, 4, 1),
    Compressed(MTLPixelFormatEAC_R11Snorm, GL_COMPRESSED_SIGNED_R11_EAC, 8, 4, 1),
    Compressed(MTLPixelFormatEAC_RG11Unorm, GL_COMPRESSED_RG11_EAC, 16, 4, 2),
    Compressed(MTLPixelFormatEAC_RG11Snorm, GL_COMPRESSED_SIGNED_RG11_EAC, 16, 4, 2),
    Compressed(MTLPixelFormatEAC_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC, 16, 4, 4),
    Compressed(MTLPixelFormatEAC_RGBA8_sRGB, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 16, 4, 4),
    Compressed(MTLPixelFormatETC2_RGB8, GL_COMPRESSED_RGB8_ETC2, 8, 4, 3),
    Compressed(MTLPixelFormatETC2_RGB8_sRGB, GL_COMPRESSED_SRGB8_ETC2, 8, 4, 3),
    Compressed(MTLPixelFormatETC2_RGB8A1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 8, 4, 4),
    Compressed(MTLPixelFormatETC2_RGB8A1_sRGB, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 8, 4, 4),
    Compressed(MTLPixelFormatASTC_4x4_sRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4, 16, 4, 4),
    Compressed(MTLPixelFormatASTC_5x5_sRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5, 16, 5, 4),
    Compressed(MTLPixelFormatASTC_6x6_sRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6, 16, 6, 4),
    Compressed(MTLPixelFormatASTC_8x8_sRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8, 16, 8, 4),
    Compressed(MTLPixelFormatASTC_10x10_sRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10, 16, 10, 4),
    Compressed(MTLPixelFormatASTC_12x12_sRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12, 16, 12, 4),
    Compressed(MTLPixelFormatASTC_4x4_LDR, GL_COMPRESSED_RGBA_ASTC_4x4, 16, 4, 4),
    Compressed(MTLPixelFormatASTC_5x5_LDR, GL_COMPRESSED_RGBA_ASTC_5x5, 16, 5, 4),
    Compressed(MTLPixelFormatASTC_6x6_LDR, GL_COMPRESSED_RGBA_ASTC_6x6, 16, 6, 4),
    Compressed(MTLPixelFormatASTC_8x8_LDR, GL_COMPRESSED_RGBA_ASTC_8x8, 16, 8, 4),
    Compressed(MTLPixelFormatASTC_10x10_LDR, GL_COMPRESSED_RGBA_ASTC_10x10, 16, 10, 4),
    Compressed(MTLPixelFormatASTC_12x12_LDR, GL_COMPRESSED_RGBA_ASTC_12x12, 16, 12, 4),
    Plain(MTLPixelFormatGBGR422, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 2, 3, kPixelKindFloat,
          kReadbackGBGR422, kStorageGBGR422),
    Plain(MTLPixelFormatDepth32Float, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0, 0, 4, 1, kPixelKindDepth,
          kReadbackNone),
    Plain(MTLPixelFormatStencil8, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0, 0, 1, 1, kPixelKindStencil,
          kReadbackNone),
    // Metal gives no CPU layout of both planes: no data goes in.
    Plain(MTLPixelFormatDepth32Float_Stencil8, GL_DEPTH32F_STENCIL8, 0, 0, 0, 0, 8, 2, kPixelKindDepthStencil,
          kReadbackNone),
};

// Narrows an 8-bit channel to the given number of bits, rounding to nearest, which recovers the
// value GL widened when it read a packed format as bytes. For example, 5-bit 16 is read as 132,
// and (132 * 31 + 127) / 255 gives 16 again; plain truncation can land one lower.
uint8_t UnormBits(uint8_t value, uint32_t bits)
{
    const uint32_t top = (1u << bits) - 1;
    return uint8_t((uint32_t(value) * top + 127) / 255);
}

// 11- and 10-bit floats (no sign) from a float that one of them holds: the
// top bits of the half, whose exponent they share.
uint32_t SmallFloat(float value, int shift)
{
    // The negated comparison also catches NaN, so zero, negatives and NaN give 0 and no sign bit
    // reaches the shift.
    if (!(value > 0.0f))
        return 0;
    // A half has 5 exponent and 10 mantissa bits. A shift of 4 leaves 6 mantissa bits for the
    // 11-bit form, and 5 leaves 5 for the 10-bit form: 1.0 is 0x3C00 as a half, hence 0x3C0 or
    // 0x1E0.
    return uint32_t(FloatToHalf(value) >> shift);
}

// The shared-exponent form (9-bit mantissas, 5-bit exponent of bias 15)
// nearest to three non-negative floats.
uint32_t PackRGB9E5(const float rgba[4])
{
    // The largest value the format holds: mantissa 511 times 2^(31 - 24), or 511 * 128. Infinity
    // is clamped to it; NaN needs its own test below because clamp would pass it through.
    constexpr float kMax = 65408.0f;
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::isnan(rgba[i]) ? 0.0f : std::clamp(rgba[i], 0.0f, kMax);
    // The largest channel picks the shared exponent, so smaller channels lose low bits but none
    // overflows its 9 bits.
    const float largest = std::max({c[0], c[1], c[2]});
    int exponent = 0;
    // Black skips this and keeps exponent 0 with zero mantissas.
    if (largest > 0.0f)
    {
        // frexp returns a fraction in [0.5, 1), so e - 1 is the floor of the base-2 logarithm. For
        // 1.0, e is 1 and the exponent 16, which makes the scale 2^-8 and the mantissa 256. The
        // lower limit of -16 keeps tiny values at exponent 0.
        int e = 0;
        std::frexp(largest, &e);
        // Mantissas of 9 bits under 2^(exponent - 15 - 9).
        exponent = std::max(-16, e - 1) + 16;
        // Rounding can push the top mantissa to 512, which needs a tenth bit. 1.999 at exponent 16
        // gives 511.7, rounded to 512; at exponent 17 it becomes 256 and fits.
        if (int(std::lround(largest / std::ldexp(1.0f, exponent - 24))) == 512)
            ++exponent;
    }
    exponent = std::clamp(exponent, 0, 31);
    const float scale = std::ldexp(1.0f, exponent - 24);
    uint32_t packed = uint32_t(exponent) << 27;
    // Red, green and blue mantissas start at bits 0, 9 and 18, below the exponent at bit 27. The
    // colour (1, 0.5, 0) packs to 0x80010100.
    for (int i = 0; i < 3; ++i)
        packed |= (uint32_t(std::min(511L, std::lround(c[i] / scale))) & 0x1FFu) << (9 * i);
    return packed;
}
} // namespace

// A linear search that returns a pointer into the constant table, so the caller owns nothing and
// may keep it. Null means the layer makes no textures of that format, and callers must test for it
// before using the functions below.
const PixelFormatGL* GetPixelFormatGL(MTLPixelFormat format)
{
    for (const PixelFormatGL& entry : kFormats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

// Bytes of one tightly packed row in Metal's layout; for block formats, one row of blocks. A
// partly covered block counts whole: 10 pixels of ASTC 4x4 take (10 + 3) / 4 = 3 blocks, 48 bytes.
uint64_t MetalRowBytes(const PixelFormatGL& format, uint64_t width)
{
    if (IsBlockFormat(format))
        return (width + format.blockWidth - 1) / format.blockWidth * format.bytesPerPixel;
    return width * format.bytesPerPixel;
}

uint32_t StorageTexelBytes(const PixelFormatGL& format)
{
    // Formats that are swapped, expanded or decoded are stored as RGBA bytes, whatever their size
    // in Metal: a two-byte GBGR422 pixel becomes 4.
    return format.storage == kStorageDirect ? format.bytesPerPixel : 4;
}

// Writes 4 bytes a pixel, so destination needs 4 * width bytes. It must not overlap source, since
// the red and blue swap writes out[0] before it reads the byte that belongs in out[2]. Only the
// 4:2:2 case uses firstColumn, the texture column of the first pixel.
void ConvertRowToStorage(const PixelFormatGL& format, const uint8_t* source, uint8_t* destination, uint64_t width,
                         uint64_t firstColumn)
{
    for (uint64_t i = 0; i < width; ++i)
    {
        uint8_t* out = destination + 4 * i;
        switch (format.storage)
        {
        case kStorageSwapRedBlue:
            out[0] = source[4 * i + 2];
            out[1] = source[4 * i + 1];
            out[2] = source[4 * i];
            out[3] = source[4 * i + 3];
            break;
        // The channels Metal's format lacks are filled as a sampler would report them: 0 for green
        // and blue, 1 for alpha.
        case kStorageExpandToRGBA:
            out[0] = source[format.channels * i];
            out[1] = format.channels > 1 ? source[format.channels * i + 1] : 0;
            out[2] = 0;
            out[3] = 255;
            break;
        case kStorageGBGR422:
        {
            // Each pixel's two bytes: its green, then the pair's blue (even
            // column) or red (odd column).
            const uint64_t column = firstColumn + i;
            // Bytes 10 20 30 40 from column 0 give (40, 10, 20, 255) and (40, 30, 20, 255): each
            // pixel keeps its own green and the two share blue 20 and red 40. An odd pixel takes
            // its blue from the pixel before it, so with an odd firstColumn the two bytes ahead of
            // source must belong to the row.
            const uint8_t* pixel = source + 2 * i;
            const uint8_t* even = (column & 1) == 0 ? pixel : pixel - 2;
            // An even pixel that ends the row has no partner to give red, so red becomes 0 instead
            // of being read past the row's end.
            const bool hasOdd = (column & 1) != 0 || i + 1 < width;
            out[0] = (column & 1) != 0 ? pixel[1] : hasOdd ? pixel[3] : 0;
            out[1] = pixel[0];
            out[2] = even[1];
            out[3] = 255;
            break;
        }
        default:
            break;
        }
    }
}

// The step between texels in the data read from GL, which is not the size in Metal's layout: an
// R8Unorm texel arrives as 4 bytes of RGBA though ConvertReadTexel keeps 1. A buffer for the read
// must be sized with this.
uint32_t ReadTexelBytes(const PixelFormatGL& format)
{
    switch (format.readback)
    {
    case kReadbackUnorm8:
    case kReadbackPacked16:
    case kReadbackGBGR422:
        return 4;
    case kReadbackUnorm16:
        return 8;
    case kReadbackPacked:
        return format.bytesPerPixel;
    // The 32-bit readbacks, and those narrowed from 32 bits, arrive as four floats or unsigned
    // ints; so do the four floats PackSampledTexel takes.
    default:
        return 16;
    }
}

// Turns one texel read from GL into Metal's bytes, undoing ConvertRowToStorage where that changed
// the layout. It copies through memcpy, so neither pointer needs alignment.
void ConvertReadTexel(const PixelFormatGL& format, const uint8_t* read, uint8_t* out, uint64_t column)
{
    switch (format.readback)
    {
    case kReadbackUnorm8:
        // BGRA formats were uploaded with red and blue exchanged and are exchanged back here. For
        // the others the leading channels suffice, which drops the filler that GL or the RGBA
        // expansion added.
        if (format.storage == kStorageSwapRedBlue)
        {
            out[0] = read[2];
            out[1] = read[1];
            out[2] = read[0];
            out[3] = read[3];
        }
        else
            std::memcpy(out, read, format.channels);
        break;
    case kReadbackUnorm16:
        std::memcpy(out, read, 2u * format.channels);
        break;
    case kReadbackFloat32:
    case kReadbackUint32:
        std::memcpy(out, read, 4u * format.channels);
        break;
    // GL hands these back as 32-bit floats, so each kept channel is narrowed to a half.
    case kReadbackFloat16:
        for (int c = 0; c < format.channels; ++c)
        {
            float value;
            std::memcpy(&value, read + 4 * c, 4);
            const uint16_t half = FloatToHalf(value);
            std::memcpy(out + 2 * c, &half, 2);
        }
        break;
    case kReadbackUint16:
        for (int c = 0; c < format.channels; ++c)
        {
            uint32_t value;
            std::memcpy(&value, read + 4 * c, 4);
            // The texture holds 16-bit integers, so the upper half of each value read is zero and
            // the cast loses nothing.
            const uint16_t narrow = uint16_t(value);
            std::memcpy(out + 2 * c, &narrow, 2);
        }
        break;
    case kReadbackRG11B10:
    {
        float rgb[3];
        std::memcpy(rgb, read, sizeof(rgb));
        // Red is in the low 11 bits, green in the next 11 and blue in the top 10, as in the type
        // used for upload. White packs to 0x781E03C0.
        const uint32_t packed = (SmallFloat(rgb[0], 4) & 0x7FFu) | (SmallFloat(rgb[1], 4) & 0x7FFu) << 11 |
                                (SmallFloat(rgb[2], 5) & 0x3FFu) << 22;
        std::memcpy(out, &packed, 4);
        break;
    }
    // GL already returns this in the packed layout, so the word is copied whole.
    case kReadbackPacked:
        std::memcpy(out, read, format.bytesPerPixel);
        break;
    case kReadbackPacked16:
    {
        // Red takes the highest bits in the three layouts, matching the GL types they are uploaded
        // with: pure red in B5G6R5Unorm is 31 << 11, or 0xF800. The one-bit alpha is set from 128
        // up. The last branch serves ABGR4Unorm, the one other format with this readback.
        uint16_t packed = 0;
        if (format.format == MTLPixelFormatB5G6R5Unorm)
            packed = uint16_t(UnormBits(read[0], 5) << 11 | UnormBits(read[1], 6) << 5 | UnormBits(read[2], 5));
        else if (format.format == MTLPixelFormatA1BGR5Unorm)
            packed = uint16_t(UnormBits(read[0], 5) << 11 | UnormBits(read[1], 5) << 6 | UnormBits(read[2], 5) << 1 |
                              UnormBits(read[3], 1));
        else
            packed = uint16_t(UnormBits(read[0], 4) << 12 | UnormBits(read[1], 4) << 8 | UnormBits(read[2], 4) << 4 |
                              UnormBits(read[3], 4));
        std::memcpy(out, &packed, 2);
        break;
    }
    // Green comes first, then blue for an even column or red for an odd one. The column must
    // therefore be counted from the same origin as in ConvertRowToStorage, or the two chroma bytes
    // change places.
    case kReadbackGBGR422:
        out[0] = read[1];
        out[1] = (column & 1) == 0 ? read[2] : read[0];
        break;
    // Leaves out untouched; sampled formats are packed by PackSampledTexel.
    case kReadbackSampled:
    case kReadbackNone:
        break;
    }
}

// Packs a texel obtained by sampling, for RGB9E5Float, which GL ES cannot render to and so cannot
// read from a framebuffer. Alpha is ignored, and other formats leave out unchanged.
void PackSampledTexel(const PixelFormatGL& format, const float rgba[4], uint8_t* out)
{
    if (format.format == MTLPixelFormatRGB9E5Float)
    {
        const uint32_t packed = PackRGB9E5(rgba);
        std::memcpy(out, &packed, 4);
    }
}
} // namespace metal
