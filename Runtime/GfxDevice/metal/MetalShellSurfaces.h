#pragma once

// The app shell's display textures as the Metal device's render surfaces:
// a texture id for a shell texture, the surface records over it (the
// handle and, behind a threaded client, its real record), and placeholders.
// The textures stay the shell's; the records keep references of their own.

#include "Platform/Metal/MTLPixelFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

namespace metal
{
class MTLTexture;
}

// The surface's id when it has one, else a new one (only for a texture);
// a non-zero id is registered with the texture.
TextureID RegisterShellTextureMetal(RenderSurface* surface, metal::MTLTexture* texture);
// The surface record (allocated when surface is null) of the id, flags,
// dimension and description; with kMetalSurfacePlaceholder a placeholder of
// the description's size. The pixel format is not used.
RenderSurface* InitShellRenderSurfaceMetal(RenderSurface* surface, bool isColor, int32_t dimension, TextureID id,
                                           metal::MTLPixelFormat format, uint32_t flags, const SurfaceSizeDesc& desc);
RenderSurface* CreatePlaceholderSurfaceMetal(bool isColor, const SurfaceSizeDesc& desc);
