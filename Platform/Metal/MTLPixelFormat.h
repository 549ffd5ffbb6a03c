#pragma once

// Metal's pixel formats, by Metal's numbers, and how the layer stores those
// it can make on OpenGL ES: a GL internal format, the format and type it
// reads back in, and where the layer's byte order differs from GL's.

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

// How the layer reads a colour format back: the GL read it asks for and how
// each texel of that read becomes the format's bytes.
enum MTLPixelReadback : uint8_t
{
    // Read as RGBA bytes; the format's channels are picked from them.
    kReadbackUnorm8,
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
    // No read of this format (depth and stencil).
    kReadbackNone,
};

struct PixelFormatGL
{
    MTLPixelFormat format;
    uint32_t internalFormat;
    // What glReadPixels is asked for.
    uint32_t readFormat;
    uint32_t readType;
    uint8_t bytesPerPixel;
    uint8_t channels;
    MTLPixelFormatKind kind;
    MTLPixelReadback readback;
    // Blue first in Metal's bytes, red first in GL's storage.
    bool swapsRedAndBlue;
};

// The layer's storage of a format, or null when it makes no texture of it.
const PixelFormatGL* GetPixelFormatGL(MTLPixelFormat format);
} // namespace metal
