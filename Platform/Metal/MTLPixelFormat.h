#pragma once

// Metal's pixel formats, by Metal's numbers, and how the layer stores those
// it can make on OpenGL ES: a GL internal format, the data it uploads and
// reads back in, and how Metal's bytes of a texel become GL's and back.
//
// Byte and bit orders: Metal names the components of its ordinary formats
// in memory order (BGRA8Unorm is blue, green, red, alpha, byte by byte) and
// those of its packed formats from the least significant bit up
// (B5G6R5Unorm has blue in bits 0-4 and red in bits 11-15, ABGR4Unorm alpha
// in bits 0-3 and red in bits 12-15). GL names packed types from the most
// significant bit down, so Metal's packed texels are GL's
// GL_UNSIGNED_SHORT_5_6_5, _4_4_4_4 and _5_5_5_1 as they are; BGRA is kept
// in RGBA storage with red and blue swapped on the way in and out.

#include "Platform/Metal/NSObject.h"

#include <cstdint>

namespace metal
{
enum MTLPixelFormat : NSUInteger
{
    MTLPixelFormatInvalid = 0,
    MTLPixelFormatA8Unorm = 1,
    MTLPixelFormatR8Unorm = 10,
    MTLPixelFormatR8Unorm_sRGB = 11,
    MTLPixelFormatR16Unorm = 20,
    MTLPixelFormatR16Float = 25,
    MTLPixelFormatRG8Unorm = 30,
    MTLPixelFormatRG8Unorm_sRGB = 31,
    MTLPixelFormatB5G6R5Unorm = 40,
    MTLPixelFormatA1BGR5Unorm = 41,
    MTLPixelFormatABGR4Unorm = 42,
    MTLPixelFormatR32Uint = 53,
    MTLPixelFormatR32Float = 55,
    MTLPixelFormatRG16Unorm = 60,
    MTLPixelFormatRG16Float = 65,
    MTLPixelFormatRGBA8Unorm = 70,
    MTLPixelFormatRGBA8Unorm_sRGB = 71,
    MTLPixelFormatBGRA8Unorm = 80,
    MTLPixelFormatBGRA8Unorm_sRGB = 81,
    MTLPixelFormatRGB10A2Unorm = 90,
    MTLPixelFormatRG11B10Float = 92,
    MTLPixelFormatRGB9E5Float = 93,
    MTLPixelFormatRG32Uint = 103,
    MTLPixelFormatRG32Float = 105,
    MTLPixelFormatRGBA16Unorm = 110,
    MTLPixelFormatRGBA16Uint = 113,
    MTLPixelFormatRGBA16Float = 115,
    MTLPixelFormatRGBA32Uint = 123,
    MTLPixelFormatRGBA32Float = 125,
    MTLPixelFormatPVRTC_RGB_2BPP = 160,
    MTLPixelFormatPVRTC_RGB_2BPP_sRGB = 161,
    MTLPixelFormatPVRTC_RGB_4BPP = 162,
    MTLPixelFormatPVRTC_RGB_4BPP_sRGB = 163,
    MTLPixelFormatPVRTC_RGBA_2BPP = 164,
    MTLPixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
    MTLPixelFormatPVRTC_RGBA_4BPP = 166,
    MTLPixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
    MTLPixelFormatEAC_R11Unorm = 170,
    MTLPixelFormatEAC_R11Snorm = 172,
    MTLPixelFormatEAC_RG11Unorm = 174,
    MTLPixelFormatEAC_RG11Snorm = 176,
    MTLPixelFormatEAC_RGBA8 = 178,
    MTLPixelFormatEAC_RGBA8_sRGB = 179,
    MTLPixelFormatETC2_RGB8 = 180,
    MTLPixelFormatETC2_RGB8_sRGB = 181,
    MTLPixelFormatETC2_RGB8A1 = 182,
    MTLPixelFormatETC2_RGB8A1_sRGB = 183,
    MTLPixelFormatASTC_4x4_sRGB = 186,
    MTLPixelFormatASTC_5x5_sRGB = 188,
    MTLPixelFormatASTC_6x6_sRGB = 190,
    MTLPixelFormatASTC_8x8_sRGB = 194,
    MTLPixelFormatASTC_10x10_sRGB = 198,
    MTLPixelFormatASTC_12x12_sRGB = 200,
    MTLPixelFormatASTC_4x4_LDR = 204,
    MTLPixelFormatASTC_5x5_LDR = 206,
    MTLPixelFormatASTC_6x6_LDR = 208,
    MTLPixelFormatASTC_8x8_LDR = 212,
    MTLPixelFormatASTC_10x10_LDR = 216,
    MTLPixelFormatASTC_12x12_LDR = 218,
    MTLPixelFormatGBGR422 = 240,
    MTLPixelFormatDepth32Float = 252,
    MTLPixelFormatStencil8 = 253,
    MTLPixelFormatDepth32Float_Stencil8 = 260,
    MTLPixelFormatBGRA10_XR = 552,
    MTLPixelFormatBGR10_XR = 554,
};

// What kind of values a format's texels hold: how it is cleared and read.
enum MTLPixelFormatKind : uint8_t
{
    kPixelKindFloat,
    kPixelKindUint,
    kPixelKindDepth,
    kPixelKindStencil,
    kPixelKindDepthStencil,
};

// How Metal's bytes of a format reach GL's storage.
enum MTLPixelStorage : uint8_t
{
    // As they are, in the data format and type.
    kStorageDirect,
    // BGRA bytes into RGBA storage.
    kStorageSwapRedBlue,
    // One or two channels (the sRGB R8 and RG8 formats, which GL ES lacks)
    // into RGBA8 sRGB storage: the missing green and blue 0, alpha 255,
    // which is what Metal samples for them.
    kStorageExpandToRGBA,
    // Pairs of pixels (green of each, then blue and red shared by the pair)
    // into RGBA8 storage, each pixel with its pair's blue and red.
    kStorageGBGR422,
    // PVRTC blocks, which GL ES lacks, decoded by the engine's decoder into
    // RGBA8 storage; whole levels only.
    kStoragePVRTC,
    // GL's compressed format of the same blocks (ETC2, EAC, ASTC).
    kStorageCompressed,
};

// How the layer reads a format back into Metal's bytes: the GL read it asks
// for and how each texel of that read becomes the format's bytes.
enum MTLPixelReadback : uint8_t
{
    // Read as RGBA bytes; the format's channels are picked from them.
    kReadbackUnorm8,
    // Read as RGBA 16-bit unsigned shorts (normalized); channels picked.
    kReadbackUnorm16,
    // Read as RGBA floats; the channels are kept as floats or halves.
    kReadbackFloat32,
    kReadbackFloat16,
    // Read as RGBA 32-bit unsigned integers; kept in 32 or 16 bits.
    kReadbackUint32,
    kReadbackUint16,
    // Read in the format's own packed layout (GL's and Metal's agree).
    kReadbackPacked,
    // Read as RGBA floats, packed as two 11-bit and one 10-bit float.
    kReadbackRG11B10,
    // Read as RGBA bytes, packed into the 16-bit layout of the format.
    kReadbackPacked16,
    // Read as RGBA bytes: each pixel's green, then its pair's blue (even
    // columns) or red (odd columns).
    kReadbackGBGR422,
    // Not attachable: sampled by the layer (MTLTexture::ReadTexels) and
    // packed into the format (the shared-exponent floats).
    kReadbackSampled,
    // No read of this format (depth, stencil and the compressed formats,
    // whose blocks OpenGL ES cannot give back).
    kReadbackNone,
};

struct PixelFormatGL
{
    MTLPixelFormat format;
    uint32_t internalFormat;
    // What texels go to glTexSubImage in, once converted for the storage.
    uint32_t dataFormat;
    uint32_t dataType;
    // What glReadPixels is asked for.
    uint32_t readFormat;
    uint32_t readType;
    // Metal's bytes of one texel, or of one block of a block format.
    uint8_t bytesPerPixel;
    uint8_t channels;
    // The block's size in texels: 1 x 1 for formats that are not blocks.
    uint8_t blockWidth;
    uint8_t blockHeight;
    MTLPixelFormatKind kind;
    MTLPixelReadback readback;
    MTLPixelStorage storage;
    // Sampled as (0, 0, 0, r) from red storage: A8Unorm.
    bool alphaOnly;
};

// The layer's storage of a format, or null when it makes no texture of it.
const PixelFormatGL* GetPixelFormatGL(MTLPixelFormat format);

// Whether a format is stored in blocks of texels.
inline bool IsBlockFormat(const PixelFormatGL& format)
{
    return format.blockWidth > 1 || format.blockHeight > 1;
}

// Bytes of a row of width texels (of blocks across, for block formats) in
// Metal's layout of the format.
uint64_t MetalRowBytes(const PixelFormatGL& format, uint64_t width);

// Bytes of a texel of what goes to GL for the formats that are converted on
// the way (4: RGBA8), and for the direct ones their Metal size.
uint32_t StorageTexelBytes(const PixelFormatGL& format);

// One row of width texels of Metal's bytes into the storage's bytes, for the
// converted kinds (swap, expand, GBGR422); firstColumn is the row's first
// texel's column in the level, whose parity places a GBGR422 pair.
void ConvertRowToStorage(const PixelFormatGL& format, const uint8_t* source, uint8_t* destination, uint64_t width,
                         uint64_t firstColumn);

// Bytes of one texel of the read that the format asks GL for.
uint32_t ReadTexelBytes(const PixelFormatGL& format);
// One texel of that read (RGBA bytes, shorts, floats or integers) into
// Metal's bytes of the format; column as for ConvertRowToStorage.
void ConvertReadTexel(const PixelFormatGL& format, const uint8_t* read, uint8_t* out, uint64_t column);
// One sampled texel (RGBA floats) into Metal's bytes of a sampled-readback
// format.
void PackSampledTexel(const PixelFormatGL& format, const float rgba[4], uint8_t* out);
} // namespace metal
