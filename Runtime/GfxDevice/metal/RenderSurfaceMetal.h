#pragma once

// The Metal device's render-surface records: the base record, then the
// surface's Metal textures, each held with a reference of the record's own.
// Colour records add the drawable source, depth records the stored depth
// format and the resolved depth and stencil textures. The textures are made
// by the render-surface code; the records are plain (zero-filled by the
// device's allocation, copied by CopyRenderSurfaceDesc, which retains).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

namespace metal
{
class MTLTexture;
}

// Surface flags the Metal device reads.
constexpr uint32_t kMetalSurfaceHasMipmaps = 0x2;
constexpr uint32_t kMetalSurfaceSRGB = 0x4;
// No texture: a placeholder for a buffer the target does not have.
constexpr uint32_t kMetalSurfacePlaceholder = 0x40;
// Mipmaps are made when a pass that rendered into it ends.
constexpr uint32_t kMetalSurfaceGenerateMips = 0x80;
constexpr uint32_t kMetalSurfaceMemoryless = 0x2000;

// Surface dimensions.
constexpr int32_t kMetalSurface2D = 2;
constexpr int32_t kMetalSurface3D = 3;
constexpr int32_t kMetalSurfaceCube = 4;
constexpr int32_t kMetalSurface2DArray = 5;

// The resolve-flags value that makes a multisampled surface single-sampled:
// passes render straight into the resolve texture (or, for depth, into the
// resolved depth and stencil textures) where the device cannot store and
// resolve at once.
constexpr int32_t kMetalResolveFlagSingleSample = 4;

struct RenderSurfaceMetal : RenderSurface
{
    metal::MTLTexture* texture;
    int32_t resolveFlags;
    // Colour: the resolve texture of a multisampled surface. Depth: the
    // separate stencil texture.
    metal::MTLTexture* resolveOrStencilTexture;
};

struct RenderSurfaceMetalColor : RenderSurfaceMetal
{
    // The back buffer's: the shell's display surface whose layer gives the
    // frame's drawable, until the frame's first pass acquired it.
    void* drawableSource;
};

struct RenderSurfaceMetalDepth : RenderSurfaceMetal
{
    // The depth format the textures were made for (0 when none was stored).
    int32_t depthFormat;
    metal::MTLTexture* resolvedDepthTexture;
    metal::MTLTexture* resolvedStencilTexture;
};

inline RenderSurfaceMetal* AsMetal(RenderSurface* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
// Null for a null surface or one of the other kind.
RenderSurfaceMetalColor* AsMetalColor(RenderSurface* surface);
RenderSurfaceMetalDepth* AsMetalDepth(RenderSurface* surface);

// The record's size by kind.
int MetalSurfaceRecordSize(bool color);

// A texture field of a record: the new texture retained, the old one released.
void SetSurfaceTextureMetal(metal::MTLTexture*& field, metal::MTLTexture* texture);
// Every texture of the record released and cleared.
void ReleaseSurfaceTexturesMetal(RenderSurface* surface);
// The source's fields into the destination, retaining what it now holds and
// releasing what it held. When both have the same texture id, width and
// height, the destination keeps its resolve flags and, for depth, its
// stored depth format.
void CopySurfaceRecordMetal(RenderSurface* destination, const RenderSurface* source);
