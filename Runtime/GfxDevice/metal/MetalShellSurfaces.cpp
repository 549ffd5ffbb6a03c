/*
 * Builds and refills the surface records that stand for display textures, and puts a given texture
 * into the id table. The entry points that need the device take it from GetUncheckedGfxDevice and
 * back out early when there is none. A record is written twice when GetRealRenderSurface names a
 * different one, so the handle and the real record agree. Placeholders are wiped to zero and given
 * a size, while other surfaces have only the fields known here overwritten.
 */
#include "Runtime/GfxDevice/metal/MetalShellSurfaces.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

#include <algorithm>
#include <cstring>

namespace
{
// A record allocated by the running device (the client's handle when there
// is one); the thread ownership round trip lets its real record exist.
RenderSurface* AllocShellSurfaceRecordMetal(GfxDevice& device, bool isColor)
{
    RenderSurface* surface = device.AllocRenderSurface(isColor);
    device.AcquireThreadOwnership();
    device.ReleaseThreadOwnership();
    return surface;
}

void ResetShellPlaceholderMetal(RenderSurface& record, bool isColor, const SurfaceSizeDesc& desc)
{
    // Wipes the bytes without running a destructor, so a record already in use must have its
    // textures released first, as InitShellRenderSurfaceMetal does.
    std::memset(static_cast<void*>(&record), 0, sizeof(RenderSurface));
    record.samples = 1;
    record.flags = kMetalSurfacePlaceholder;
    record.dim = kMetalSurface2D;
    record.colorSurface = isColor ? 1 : 0;
    record.width = desc.width;
    record.height = desc.height;
    record.backBuffer = uint8_t(desc.backBuffer != 0 ? 1 : 0);
}

// Unlike the placeholder reset this leaves every field it does not name as it was.
void FillShellSurfaceMetal(RenderSurface& record, bool isColor, int32_t dimension, TextureID id, uint32_t flags,
                           const SurfaceSizeDesc& desc)
{
    record.textureID = id;
    record.flags = flags;
    record.dim = dimension;
    record.width = desc.width;
    record.height = desc.height;
    record.depth = desc.depth;
    // Zero and negative counts become 1 and counts above 4 become 4: 0 gives 1, 2 stays 2, 8 gives
    // 4.
    record.samples = desc.samples <= 0 ? 1 : std::min(desc.samples, 4);
    record.colorSurface = isColor ? 1 : 0;
    record.backBuffer = uint8_t(desc.backBuffer != 0 ? 1 : 0);
    if ((flags & kMetalSurfaceMemoryless) != 0 && GetGraphicsCaps().metal.hasNoLoadStoreSurfaces)
    {
        record.loadAction = 2;
        record.storeAction = 1;
    }
}
} // namespace

// A new id is only returned, not stored in the surface. A null texture makes no new id, but it
// does replace the texture of a surface that already has one.
TextureID RegisterShellTextureMetal(RenderSurface* surface, metal::MTLTexture* texture)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    if (id.m_ID == 0 && texture != nullptr)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            id = device->CreateTextureID();
    if (id.m_ID != 0)
        SetMetalTexture(id, texture);
    return id;
}

RenderSurface* CreatePlaceholderSurfaceMetal(bool isColor, const SurfaceSizeDesc& desc)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return nullptr;
    RenderSurface* surface = AllocShellSurfaceRecordMetal(*device, isColor);
    if (surface == nullptr)
        return nullptr;
    ResetShellPlaceholderMetal(*surface, isColor, desc);
    // The real record may be absent or be the handle itself; a second write is needed only when it
    // is a separate object.
    if (RenderSurface* real = device->GetRealRenderSurface(surface); real != nullptr && real != surface)
        ResetShellPlaceholderMetal(*real, isColor, desc);
    return surface;
}

RenderSurface* InitShellRenderSurfaceMetal(RenderSurface* surface, bool isColor, int32_t dimension, TextureID id,
                                           metal::MTLPixelFormat, uint32_t flags, const SurfaceSizeDesc& desc)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return surface;
    if ((flags & kMetalSurfacePlaceholder) != 0)
    {
        if (surface == nullptr)
            return CreatePlaceholderSurfaceMetal(isColor, desc);
        RenderSurface* real = device->GetRealRenderSurface(surface);
        if (real != nullptr && real != surface)
        {
            // The release comes before the reset, which would overwrite the texture references and
            // lose them.
            ReleaseSurfaceTexturesMetal(real);
            ResetShellPlaceholderMetal(*real, isColor, desc);
        }
        else if (real == surface)
            ReleaseSurfaceTexturesMetal(surface);
        // The handle is reset in each of these cases, also when there is no real record.
        ResetShellPlaceholderMetal(*surface, isColor, desc);
        return surface;
    }
    if (surface == nullptr)
        surface = AllocShellSurfaceRecordMetal(*device, isColor);
    if (surface == nullptr)
        return nullptr;
    FillShellSurfaceMetal(*surface, isColor, dimension, id, flags, desc);
    if (RenderSurface* real = device->GetRealRenderSurface(surface); real != nullptr && real != surface)
        FillShellSurfaceMetal(*real, isColor, dimension, id, flags, desc);
    return surface;
}
