#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

#include "Platform/Metal/MTLTexture.h"

#include <cstring>

RenderSurfaceMetalColor* AsMetalColor(RenderSurface* surface)
{
    return surface != nullptr && surface->colorSurface != 0 ? static_cast<RenderSurfaceMetalColor*>(surface) : nullptr;
}

RenderSurfaceMetalDepth* AsMetalDepth(RenderSurface* surface)
{
    return surface != nullptr && surface->colorSurface == 0 ? static_cast<RenderSurfaceMetalDepth*>(surface) : nullptr;
}

int MetalSurfaceRecordSize(bool color)
{
    return color ? int(sizeof(RenderSurfaceMetalColor)) : int(sizeof(RenderSurfaceMetalDepth));
}

void SetSurfaceTextureMetal(metal::MTLTexture*& field, metal::MTLTexture* texture)
{
    if (field == texture)
        return;
    if (texture != nullptr)
        texture->retain();
    metal::MTLTexture* old = field;
    field = texture;
    if (old != nullptr)
        old->release();
}

void ReleaseSurfaceTexturesMetal(RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    RenderSurfaceMetal* record = AsMetal(surface);
    SetSurfaceTextureMetal(record->texture, nullptr);
    SetSurfaceTextureMetal(record->resolveOrStencilTexture, nullptr);
    if (RenderSurfaceMetalDepth* depth = AsMetalDepth(surface))
    {
        SetSurfaceTextureMetal(depth->resolvedDepthTexture, nullptr);
        SetSurfaceTextureMetal(depth->resolvedStencilTexture, nullptr);
    }
}

namespace
{
// The texture fields of a record, to retain after a byte copy.
void RetainAll(RenderSurface* surface)
{
    RenderSurfaceMetal* record = AsMetal(surface);
    metal::MTLTexture* textures[] = {record->texture, record->resolveOrStencilTexture, nullptr, nullptr};
    if (RenderSurfaceMetalDepth* depth = AsMetalDepth(surface))
    {
        textures[2] = depth->resolvedDepthTexture;
        textures[3] = depth->resolvedStencilTexture;
    }
    for (metal::MTLTexture* texture : textures)
        if (texture != nullptr)
            texture->retain();
}
} // namespace

void CopySurfaceRecordMetal(RenderSurface* destination, const RenderSurface* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    const bool same = destination->textureID == source->textureID && destination->width == source->width &&
                      destination->height == source->height;
    RenderSurfaceMetal* target = AsMetal(destination);
    const int32_t keptResolveFlags = target->resolveFlags;
    const RenderSurfaceMetalDepth* targetDepth = AsMetalDepth(destination);
    const int32_t keptDepthFormat = targetDepth != nullptr ? targetDepth->depthFormat : 0;
    // What the destination held goes; a record of the other kind shares only
    // the common part.
    ReleaseSurfaceTexturesMetal(destination);
    const bool sameKind = (destination->colorSurface != 0) == (source->colorSurface != 0);
    const size_t size =
        sameKind ? size_t(MetalSurfaceRecordSize(source->colorSurface != 0)) : sizeof(RenderSurfaceMetal);
    std::memcpy(static_cast<void*>(destination), source, size);
    RetainAll(destination);
    if (same)
    {
        target->resolveFlags = keptResolveFlags;
        if (RenderSurfaceMetalDepth* depth = AsMetalDepth(destination))
            depth->depthFormat = keptDepthFormat;
    }
}
