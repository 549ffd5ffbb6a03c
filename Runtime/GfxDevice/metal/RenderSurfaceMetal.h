#pragma once

// The Metal device's render-surface records: the base record, then the
// surface's Metal textures, each held with a reference of the record's own.
// Colour records add the drawable source, depth records the stored depth
// format and the resolved depth and stencil textures. The textures are made
// by the render-surface code; the records are plain (zero-filled by the
// device's allocation, copied by CopyRenderSurfaceDesc, which retains).

#include "Platform/Metal/MTLPixelFormat.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

class GfxDeviceMetal;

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

// --- The surfaces' textures -------------------------------------------------------------------

// The pixel format of a render-texture format (the sRGB form when asked
// and there is one); Invalid for the formats Metal renders none of.
metal::MTLPixelFormat RenderTextureFormatToMetal(int renderTextureFormat, bool sRGB);

// The descriptor of the surface's main texture in the pixel format (what
// CreateRenderSurfaceTextureMetal gives, without making a texture): its
// kind by dimension and sample count (one under resolve flag 4, at most 4),
// the full mip chain with kMetalSurfaceHasMipmaps, usage shader read and
// write and render target where usage can be set, memoryless storage with
// kMetalSurfaceMemoryless where the device has it. A surface without a
// texture gets one made from it, registered under its texture id.
metal::StrongRef<metal::MTLTextureDescriptor> SurfaceTextureDescriptorMetal(const RenderSurface* surface,
                                                                            metal::MTLPixelFormat format);
metal::StrongRef<metal::MTLTextureDescriptor> CreateRenderSurfaceTextureMetal(RenderSurface* surface,
                                                                              metal::MTLPixelFormat format);
// A colour surface's main texture and, with more than one sample, its
// single-sampled resolve texture; nothing for a placeholder. False when
// the main texture could not be made.
bool CreateColorSurfaceTexturesMetal(RenderSurface* surface, int renderTextureFormat);
// A depth surface's Depth32Float texture for any depth format but 0, with
// a Stencil8 texture for format 2 (the two over one GL texture, which the
// layer takes as one attachment pair); resolved textures with more than one
// sample where passes store and resolve, else as
// CreateResolvedDepthTexturesMetal makes them. Nothing for format 0 or a
// placeholder. False when a texture could not be made.
bool CreateDepthSurfaceTexturesMetal(RenderSurface* surface, int depthFormat);
// Stores the depth format; under resolve flag 4 the single-sampled
// resolved depth (and, for format 2, stencil) textures that passes render
// into, labelled after the surface's own, when missing.
void CreateResolvedDepthTexturesMetal(RenderSurface* surface, int depthFormat);
// The texture id's registration goes (DeleteTexture), then every texture.
void DestroyRenderSurfaceTexturesMetal(GfxDeviceMetal& device, RenderSurface* surface);

// The pixel format of the surface's texture; Invalid for no surface, a
// placeholder or no texture.
metal::MTLPixelFormat MetalSurfaceColorFormat(const RenderSurface* surface);
// The pixel format of a depth surface's stencil texture; Invalid for no
// surface, a placeholder, a colour surface or no stencil texture.
metal::MTLPixelFormat MetalSurfaceStencilFormat(const RenderSurface* surface);

// --- Formats of readback and copies ---------------------------------------------------------------

// The engine format that holds a pixel format's bytes as they are, for
// readback; kTexFormatNone for a pixel format without one (readback then
// refuses it).
TextureFormat ReadbackFormatForMetal(metal::MTLPixelFormat format);
// The block width of a compressed format, 1 for the others.
metal::NSUInteger MetalCopyBlockSize(metal::MTLPixelFormat format);
// The colour formats a blit encoder copies between textures.
bool IsMetalCopyableColorFormat(metal::MTLPixelFormat format);

struct MetalTextureCopyPlan;
// What a copy between the ids' textures takes (CopyTextureMetal executes
// it): both textures, the source's slices and levels, its block size. A
// destination of another pixel format that a blit encoder cannot copy into,
// or any with the view flag, is replaced by a view of it in the source's
// format; a copyable one without the flag goes through the blit shader (no
// bitwise copy). Valid only when both textures exist.
MetalTextureCopyPlan PrepareTextureCopyMetal(TextureID source, TextureID destination, bool viewFlag);
