#pragma once

// The engine's half of the Metal display surfaces: the shell's textures
// wrapped as the Metal device's render surfaces, and their release. Run
// where the device's commands run (the render thread when there is one)
// during a frame, or on the main thread between frames while it holds the
// device.

#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"

namespace metal
{
class MTLTexture;
}

// The surface (made when null, else updated) over the texture, of the
// texture's pixel format; the device's record keeps a reference to it.
RenderSurface* WrapTextureMTL(RenderSurface* surface, bool isColor, metal::MTLTexture* texture,
                              const CorvaSurfaceDesc& desc);
// As colour, with the resolve texture and the display surface whose drawable
// takes the place of the texture when the device first draws into it.
RenderSurface* WrapColorTextureMTL(RenderSurface* surface, metal::MTLTexture* color, metal::MTLTexture* resolve,
                                   const CorvaSurfaceDesc& desc, void* displaySurface);
RenderSurface* WrapDepthTextureMTL(RenderSurface* surface, metal::MTLTexture* depth, metal::MTLTexture* stencil,
                                   const CorvaSurfaceDesc& desc);
// A placeholder of the description's size (made when null, else reset).
RenderSurface* MakePlaceholderSurfaceMTL(RenderSurface* surface, bool isColor, const CorvaSurfaceDesc& desc);
// The id's registration, the record's textures and the record go; null does nothing.
void FreeEngineSurfaceMTL(RenderSurface* surface);
