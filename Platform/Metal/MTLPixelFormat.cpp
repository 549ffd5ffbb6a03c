#include "Platform/Metal/MTLPixelFormat.h"

#include <GLES3/gl32.h>

namespace metal
{
namespace
{
// The formats render passes attach. BGRA is kept in RGBA storage so that
// shaders sample the same values; only the bytes the CPU sees are swapped.
constexpr PixelFormatGL kFormats[] = {
    {MTLPixelFormatR8Unorm, GL_R8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, kPixelKindFloat, kReadbackUnorm8, false},
    {MTLPixelFormatRG8Unorm, GL_RG8, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, kPixelKindFloat, kReadbackUnorm8, false},
    {MTLPixelFormatRGBA8Unorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, kPixelKindFloat, kReadbackUnorm8, false},
    {MTLPixelFormatRGBA8Unorm_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, kPixelKindFloat, kReadbackUnorm8,
     false},
    {MTLPixelFormatBGRA8Unorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, kPixelKindFloat, kReadbackUnorm8, true},
    {MTLPixelFormatBGRA8Unorm_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, kPixelKindFloat, kReadbackUnorm8,
     true},
    {MTLPixelFormatRGB10A2Unorm, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, kPixelKindFloat,
     kReadbackPacked, false},
    {MTLPixelFormatRG11B10Float, GL_R11F_G11F_B10F, GL_RGBA, GL_FLOAT, 4, 3, kPixelKindFloat, kReadbackRG11B10, false},
    {MTLPixelFormatR16Float, GL_R16F, GL_RGBA, GL_FLOAT, 2, 1, kPixelKindFloat, kReadbackFloat16, false},
    {MTLPixelFormatRG16Float, GL_RG16F, GL_RGBA, GL_FLOAT, 4, 2, kPixelKindFloat, kReadbackFloat16, false},
    {MTLPixelFormatRGBA16Float, GL_RGBA16F, GL_RGBA, GL_FLOAT, 8, 4, kPixelKindFloat, kReadbackFloat16, false},
    {MTLPixelFormatR32Float, GL_R32F, GL_RGBA, GL_FLOAT, 4, 1, kPixelKindFloat, kReadbackFloat32, false},
    {MTLPixelFormatRG32Float, GL_RG32F, GL_RGBA, GL_FLOAT, 8, 2, kPixelKindFloat, kReadbackFloat32, false},
    {MTLPixelFormatRGBA32Float, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 4, kPixelKindFloat, kReadbackFloat32, false},
    {MTLPixelFormatR32Uint, GL_R32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4, 1, kPixelKindUint, kReadbackUint32, false},
    {MTLPixelFormatRG32Uint, GL_RG32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 8, 2, kPixelKindUint, kReadbackUint32, false},
    {MTLPixelFormatRGBA32Uint, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16, 4, kPixelKindUint, kReadbackUint32,
     false},
    {MTLPixelFormatRGBA16Uint, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 8, 4, kPixelKindUint, kReadbackUint16,
     false},
    {MTLPixelFormatDepth32Float, GL_DEPTH_COMPONENT32F, 0, 0, 4, 1, kPixelKindDepth, kReadbackNone, false},
    {MTLPixelFormatStencil8, GL_STENCIL_INDEX8, 0, 0, 1, 1, kPixelKindStencil, kReadbackNone, false},
    {MTLPixelFormatDepth32Float_Stencil8, GL_DEPTH32F_STENCIL8, 0, 0, 8, 2, kPixelKindDepthStencil, kReadbackNone,
     false},
};
} // namespace

const PixelFormatGL* GetPixelFormatGL(MTLPixelFormat format)
{
    for (const PixelFormatGL& entry : kFormats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}
} // namespace metal
