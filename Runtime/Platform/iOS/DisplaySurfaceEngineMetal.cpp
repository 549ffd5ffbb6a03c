#include "Runtime/Platform/iOS/DisplaySurfaceEngineMetal.h"

#include "Platform/Metal/MTLTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/MetalShellSurfaces.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
RenderSurface* RealShellSurfaceMTL(RenderSurface* surface)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return surface != nullptr && device != nullptr ? device->GetRealRenderSurface(surface) : surface;
}
} // namespace

RenderSurface* WrapTextureMTL(RenderSurface* surface, bool isColor, metal::MTLTexture* texture,
                              const CorvaSurfaceDesc& desc)
{
    if (texture == nullptr)
        return MakePlaceholderSurfaceMTL(surface, isColor, desc);
    const TextureID id = RegisterShellTextureMetal(surface, texture);
    surface = InitShellRenderSurfaceMetal(surface, isColor, kMetalSurface2D, id, texture->pixelFormat(), 0, desc);
    if (RenderSurface* real = RealShellSurfaceMTL(surface))
        SetSurfaceTextureMetal(AsMetal(real)->texture, texture);
    return surface;
}

RenderSurface* WrapColorTextureMTL(RenderSurface* surface, metal::MTLTexture* color, metal::MTLTexture* resolve,
                                   const CorvaSurfaceDesc& desc, void* displaySurface)
{
    surface = WrapTextureMTL(surface, true, color, desc);
    if (RenderSurfaceMetalColor* real = AsMetalColor(RealShellSurfaceMTL(surface)))
    {
        SetSurfaceTextureMetal(real->resolveOrStencilTexture, color != nullptr ? resolve : nullptr);
        real->drawableSource = color != nullptr ? displaySurface : nullptr;
    }
    return surface;
}

RenderSurface* WrapDepthTextureMTL(RenderSurface* surface, metal::MTLTexture* depth, metal::MTLTexture* stencil,
                                   const CorvaSurfaceDesc& desc)
{
    surface = WrapTextureMTL(surface, false, depth, desc);
    if (RenderSurfaceMetalDepth* real = AsMetalDepth(RealShellSurfaceMTL(surface)))
        SetSurfaceTextureMetal(real->resolveOrStencilTexture, depth != nullptr ? stencil : nullptr);
    return surface;
}

RenderSurface* MakePlaceholderSurfaceMTL(RenderSurface* surface, bool isColor, const CorvaSurfaceDesc& desc)
{
    if (surface != nullptr && surface->textureID.IsValid())
        RemoveMetalTexture(surface->textureID);
    if (RenderSurfaceMetalColor* real = AsMetalColor(RealShellSurfaceMTL(surface)))
        real->drawableSource = nullptr;
    return InitShellRenderSurfaceMetal(surface, isColor, kMetalSurface2D, TextureID(), metal::MTLPixelFormatInvalid,
                                       kMetalSurfacePlaceholder, desc);
}

void FreeEngineSurfaceMTL(RenderSurface* surface)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (surface == nullptr || device == nullptr)
        return;
    if (surface->textureID.IsValid())
        RemoveMetalTexture(surface->textureID);
    if (RenderSurface* real = RealShellSurfaceMTL(surface))
    {
        ReleaseSurfaceTexturesMetal(real);
        if (RenderSurfaceMetalColor* color = AsMetalColor(real))
            color->drawableSource = nullptr;
    }
    device->DeallocRenderSurface(surface);
}
