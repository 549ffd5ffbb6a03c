/*
 * Creates, copies and releases the Metal textures behind the render-surface records, and works out
 * the formats and plans for readback and texture copies. A record holds plain texture pointers,
 * each standing for one reference; SetSurfaceTextureMetal swaps them, and a byte copy of a record
 * has to add the references afterwards. Creation runs from the surface's fields to a descriptor,
 * from there to the device, and then into the record and the texture-id table. The second texture
 * field has two uses: the resolve texture on a colour record, the stencil texture on a depth
 * record. The device, its capabilities and the id table are shared by the whole process.
 */
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/NSString.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderPassMetal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

// The colorSurface tag alone picks the cast, with no runtime type check behind it. It must
// therefore be set before a record is passed here; a null surface or a depth record gives null.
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

// Swaps the one reference a record field owns. The field takes a reference of its own, so a
// caller's StrongRef may end right after the call; setting null just releases.
void SetSurfaceTextureMetal(metal::MTLTexture*& field, metal::MTLTexture* texture)
{
    if (field == texture)
        return;
    // Retained before the old one is released, because the old texture may be what keeps the new
    // one alive, as a texture view does with its parent.
    if (texture != nullptr)
        texture->retain();
    metal::MTLTexture* old = field;
    field = texture;
    if (old != nullptr)
        old->release();
}

// Leaves the fields null, so a second call on the same record does nothing. The texture-id table
// is not touched here; DestroyRenderSurfaceTexturesMetal sees to the id as well.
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
    // Copied bytes bring pointers but no references. This must run exactly once after such a copy
    // and before the record is released, or the two records would together release more than they
    // hold.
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

// Makes destination a second owner of source's textures: its own go first, then the bytes are
// copied and the new pointers retained. A texture both records share survives the release, since
// source still holds its reference.
void CopySurfaceRecordMetal(RenderSurface* destination, const RenderSurface* source)
{
    // Copying a record onto itself has to stop here: the release further down would empty the
    // source before its bytes are read.
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // Compared before the copy, since afterwards id and size match in every case. When they
    // already match, destination keeps its own resolve flags and depth format and takes the rest
    // from source.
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

// --- The surfaces' textures -------------------------------------------------------------------

namespace
{
using metal::MTLPixelFormat;

// Upper limit for the sample count written to a descriptor: a surface asking for 8 samples gets 4.
constexpr metal::NSUInteger kMetalSurfaceMaxSamples = 4;
// Metal fixes a texture's usage when it is created, so a surface asks at once for sampling, shader
// writes and rendering.
constexpr metal::MTLTextureUsage kMetalSurfaceUsage =
    metal::MTLTextureUsageShaderRead | metal::MTLTextureUsageShaderWrite | metal::MTLTextureUsageRenderTarget;
constexpr int kMetalDepthFormatNone = 0;
constexpr int kMetalDepthFormatWithStencil = 2;

// A placeholder surface gets no textures from the creation functions, which still report success
// for it, and the format queries answer invalid.
bool IsPlaceholderSurfaceMetal(const RenderSurface* surface)
{
    return (surface->flags & kMetalSurfacePlaceholder) != 0;
}

// Levels down to a size of 1, halving and rounding down: 256 gives 9, 5 gives 3 (5, 2, 1), and
// both 1 and 0 give 1.
metal::NSUInteger SurfaceFullChainMetal(metal::NSUInteger size)
{
    metal::NSUInteger levels = 1;
    for (; size > 1; size >>= 1)
        ++levels;
    return levels;
}

// Null while there is no Metal device; the creation functions test for it and then make no
// texture.
metal::MTLDevice* SurfaceDeviceMetal()
{
    GfxDeviceMetal* device = GetMetalDevice();
    return device != nullptr ? device->GetMTLDevice() : nullptr;
}

// The single-sampled copy of a surface texture's descriptor; memoryless
// contents cannot outlive the pass that resolves them, the resolved
// texture keeps its own.
metal::StrongRef<metal::MTLTextureDescriptor> ResolveDescriptorMetal(const metal::MTLTextureDescriptor& descriptor)
{
    // Works on a copy, because the caller's descriptor still describes the multisampled texture
    // and may be used again.
    metal::StrongRef<metal::MTLTextureDescriptor> resolve = descriptor.copy();
    resolve->setSampleCount(1);
    // Metal's multisample texture type does not go with a sample count of 1, so type and count
    // change together.
    resolve->setTextureType(metal::MTLTextureType2D);
    if (resolve->storageMode() == metal::MTLStorageModeMemoryless)
        resolve->setStorageMode(metal::MTLStorageModePrivate);
    return resolve;
}

// "<label> resolved" after the texture's label, when it has one.
void LabelResolvedMetal(metal::MTLTexture* resolved, const metal::MTLTexture* main, const char* suffix)
{
    if (resolved == nullptr || main == nullptr || main->label() == nullptr)
        return;
    // With an empty suffix the resolved texture takes the main texture's label unchanged, as
    // CreateResolvedDepthTexturesMetal asks for.
    core::string label = main->label()->UTF8String();
    label += suffix;
    resolved->setLabel(metal::NSString::stringWithUTF8String(label.c_str()));
}

// The surface's new main texture, registered under its texture id.
void AdoptSurfaceTextureMetal(RenderSurface& surface, metal::StrongRef<metal::MTLTexture> texture)
{
    RenderSurfaceMetal* record = AsMetal(&surface);
    SetSurfaceTextureMetal(record->texture, texture);
    // Registered only when the texture was really made and the surface has an id; an id of 0 means
    // there is nothing to register under.
    if (record->texture != nullptr && surface.textureID.m_ID != 0)
        SetMetalTexture(surface.textureID, record->texture);
}

// A depth texture of the descriptor and, for format 2, its stencil
// texture over the same storage.
metal::StrongRef<metal::MTLTexture> NewDepthTexturesMetal(metal::MTLDevice& device,
                                                          const metal::MTLTextureDescriptor& descriptor,
                                                          int depthFormat, metal::StrongRef<metal::MTLTexture>& stencil)
{
    // Cleared first, so that a format without stencil hands back null and not whatever the
    // caller's reference held before.
    stencil.reset();
    if (depthFormat == kMetalDepthFormatWithStencil)
        return device.newDepthTextureWithStencil(&descriptor, stencil);
    return device.newTextureWithDescriptor(&descriptor);
}
} // namespace

// Formats without a case, such as 1, 3 and 21, give invalid. The sRGB flag matters for 0, 7, 16,
// 20 and 25 only; the others ignore it.
metal::MTLPixelFormat RenderTextureFormatToMetal(int renderTextureFormat, bool sRGB)
{
    switch (renderTextureFormat)
    {
    case 0:
    case 20:
        return sRGB ? metal::MTLPixelFormatBGRA8Unorm_sRGB : metal::MTLPixelFormatBGRA8Unorm;
    case 2:
        return metal::MTLPixelFormatRGBA16Float;
    case 4:
        return metal::MTLPixelFormatB5G6R5Unorm;
    case 5:
        return metal::MTLPixelFormatABGR4Unorm;
    case 6:
        return metal::MTLPixelFormatA1BGR5Unorm;
    case 7:
        return sRGB ? metal::MTLPixelFormatRGBA8Unorm_sRGB : metal::MTLPixelFormatRGBA8Unorm;
    case 8:
        return metal::MTLPixelFormatRGB10A2Unorm;
    case 9:
    case 22:
        return metal::MTLPixelFormatRG11B10Float;
    case 10:
        return metal::MTLPixelFormatRGBA16Unorm;
    case 11:
        return metal::MTLPixelFormatRGBA32Float;
    case 12:
        return metal::MTLPixelFormatRG32Float;
    case 13:
        return metal::MTLPixelFormatRG16Float;
    case 14:
        return metal::MTLPixelFormatR32Float;
    case 15:
        return metal::MTLPixelFormatR16Float;
    case 16:
        return sRGB ? metal::MTLPixelFormatR8Unorm_sRGB : metal::MTLPixelFormatR8Unorm;
    case 17:
        return metal::MTLPixelFormatRGBA32Uint;
    case 18:
        return metal::MTLPixelFormatRG32Uint;
    case 19:
        return metal::MTLPixelFormatR32Uint;
    case 23:
        return metal::MTLPixelFormatRG16Unorm;
    case 24:
        return metal::MTLPixelFormatRGBA16Uint;
    case 25:
        return sRGB ? metal::MTLPixelFormatRG8Unorm_sRGB : metal::MTLPixelFormatRG8Unorm;
    default:
        return metal::MTLPixelFormatInvalid;
    }
}

// Describes the texture a surface needs without creating it. A null surface gives the descriptor
// with its defaults, and the result is null when the descriptor itself could not be made.
metal::StrongRef<metal::MTLTextureDescriptor> SurfaceTextureDescriptorMetal(const RenderSurface* surface,
                                                                            metal::MTLPixelFormat format)
{
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        metal::New<metal::MTLTextureDescriptor>(gMetalClasses[kMetalClassTextureDescriptor]);
    if (!descriptor || surface == nullptr)
        return descriptor;
    const RenderSurfaceMetal* record = static_cast<const RenderSurfaceMetal*>(surface);
    const GraphicsCapsMetal& caps = GetGraphicsCaps().metal;
    // Negative sizes become 0 and the depth is at least 1, so the conversion to an unsigned type
    // cannot turn them into huge values.
    const metal::NSUInteger width = metal::NSUInteger(std::max(surface->width, 0));
    const metal::NSUInteger height = metal::NSUInteger(std::max(surface->height, 0));
    const metal::NSUInteger depth = metal::NSUInteger(std::max(surface->depth, 1));
    // The single-sample flag wins over the surface's own count. This lets
    // CreateResolvedDepthTexturesMetal use the same function for a resolved texture of a surface
    // with 4 samples.
    const int samples =
        (record->resolveFlags & kMetalResolveFlagSingleSample) != 0 ? 1 : std::max(surface->samples, 1);
    descriptor->setArrayLength(1);
    descriptor->setDepth(1);
    // The surface's depth means planes for 3D and slices for a 2D array. A cube leaves both at 1,
    // since Metal counts the six faces by itself.
    switch (surface->dim)
    {
    case kMetalSurface3D:
        descriptor->setTextureType(metal::MTLTextureType3D);
        descriptor->setDepth(depth);
        break;
    case kMetalSurfaceCube:
        descriptor->setTextureType(metal::MTLTextureTypeCube);
        break;
    case kMetalSurface2DArray:
        descriptor->setTextureType(metal::MTLTextureType2DArray);
        descriptor->setArrayLength(depth);
        break;
    default:
        descriptor->setTextureType(samples < 2 ? metal::MTLTextureType2D : metal::MTLTextureType2DMultisample);
        break;
    }
    descriptor->setWidth(width);
    descriptor->setHeight(height);
    descriptor->setPixelFormat(format);
    metal::NSUInteger levels = 1;
    // The longest side sets the chain: 1024 by 512 gives 11 levels. Depth counts for 3D only,
    // where it shrinks with each level (64 by 64 by 128 gives 8); the slices of an array stay the
    // same in number.
    if ((surface->flags & kMetalSurfaceHasMipmaps) != 0)
        levels = SurfaceFullChainMetal(
            std::max({width, height, surface->dim == kMetalSurface3D ? depth : metal::NSUInteger(1)}));
    descriptor->setMipmapLevelCount(levels);
    descriptor->setSampleCount(std::min(metal::NSUInteger(samples), kMetalSurfaceMaxSamples));
    if (caps.hasTextureUsage)
        descriptor->setUsage(kMetalSurfaceUsage);
    // Memoryless contents live in tile memory during a pass and cannot be loaded or stored, so
    // both the device's support and the surface's flag are required.
    if (caps.hasNoLoadStoreSurfaces && (surface->flags & kMetalSurfaceMemoryless) != 0)
        descriptor->setStorageMode(metal::MTLStorageModeMemoryless);
    return descriptor;
}

// Returns the descriptor even when the surface already has a texture, because the colour path
// derives the resolve texture from it.
metal::StrongRef<metal::MTLTextureDescriptor> CreateRenderSurfaceTextureMetal(RenderSurface* surface,
                                                                              metal::MTLPixelFormat format)
{
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor = SurfaceTextureDescriptorMetal(surface, format);
    RenderSurfaceMetal* record = surface != nullptr ? AsMetal(surface) : nullptr;
    // A texture already in the record is kept, so a second call, or a surface that came with its
    // texture, does not get a new one.
    if (descriptor && record != nullptr && record->texture == nullptr)
        if (metal::MTLDevice* device = SurfaceDeviceMetal())
            AdoptSurfaceTextureMetal(*surface, device->newTextureWithDescriptor(descriptor));
    return descriptor;
}

// The result speaks for the main texture alone. A placeholder counts as success with nothing made;
// a null surface is a failure.
bool CreateColorSurfaceTexturesMetal(RenderSurface* surface, int renderTextureFormat)
{
    if (surface == nullptr)
        return false;
    if (IsPlaceholderSurfaceMetal(surface))
        return true;
    RenderSurfaceMetal* record = AsMetal(surface);
    const MTLPixelFormat format =
        RenderTextureFormatToMetal(renderTextureFormat, (surface->flags & kMetalSurfaceSRGB) != 0);
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor = CreateRenderSurfaceTextureMetal(surface, format);
    // Dropped before the sample count is looked at, so a surface that is now single-sampled does
    // not keep an earlier resolve texture.
    SetSurfaceTextureMetal(record->resolveOrStencilTexture, nullptr);
    metal::MTLDevice* device = SurfaceDeviceMetal();
    if (surface->samples > 1 && descriptor && device != nullptr)
    {
        metal::StrongRef<metal::MTLTexture> resolve =
            device->newTextureWithDescriptor(ResolveDescriptorMetal(*descriptor));
        LabelResolvedMetal(resolve, record->texture, " resolved");
        SetSurfaceTextureMetal(record->resolveOrStencilTexture, resolve);
    }
    return record->texture != nullptr;
}

// The depth texture is always Depth32Float, whatever non-zero format is asked for; format 2 adds a
// stencil texture. With format 0 or a placeholder the call succeeds and leaves the record as it
// was.
bool CreateDepthSurfaceTexturesMetal(RenderSurface* surface, int depthFormat)
{
    RenderSurfaceMetalDepth* record = AsMetalDepth(surface);
    if (record == nullptr)
        return false;
    if (depthFormat == kMetalDepthFormatNone || IsPlaceholderSurfaceMetal(surface))
        return true;
    metal::MTLDevice* device = SurfaceDeviceMetal();
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        SurfaceTextureDescriptorMetal(surface, metal::MTLPixelFormatDepth32Float);
    // Read before the main texture is adopted: it decides whether depth and stencil are made
    // together or a stencil texture is added to a depth texture already there.
    const bool hadTexture = record->texture != nullptr;
    SetSurfaceTextureMetal(record->resolveOrStencilTexture, nullptr);
    SetSurfaceTextureMetal(record->resolvedDepthTexture, nullptr);
    SetSurfaceTextureMetal(record->resolvedStencilTexture, nullptr);
    if (!descriptor || device == nullptr)
        return hadTexture;
    metal::StrongRef<metal::MTLTexture> stencil;
    if (!hadTexture)
        AdoptSurfaceTextureMetal(*surface, NewDepthTexturesMetal(*device, *descriptor, depthFormat, stencil));
    else if (depthFormat == kMetalDepthFormatWithStencil)
    {
        // A texture the surface came with has storage of its own: its
        // stencil texture is a texture apart.
        metal::StrongRef<metal::MTLTextureDescriptor> stencilDescriptor = descriptor->copy();
        stencilDescriptor->setPixelFormat(metal::MTLPixelFormatStencil8);
        stencil = device->newTextureWithDescriptor(stencilDescriptor);
    }
    SetSurfaceTextureMetal(record->resolveOrStencilTexture, stencil);
    // Where the device can store and resolve in one pass, both resolved textures are made right
    // away. Otherwise they are made only for surfaces flagged single-sample, by the function
    // called below.
    if (surface->samples > 1 && GetGraphicsCaps().metal.hasStoreAndMultisampleResolve)
    {
        metal::StrongRef<metal::MTLTexture> resolvedStencil;
        // The temporary resolve descriptor lives until the end of this full expression, so passing
        // a reference into it is valid for the call.
        metal::StrongRef<metal::MTLTexture> resolvedDepth =
            NewDepthTexturesMetal(*device, *ResolveDescriptorMetal(*descriptor), depthFormat, resolvedStencil);
        SetSurfaceTextureMetal(record->resolvedDepthTexture, resolvedDepth);
        SetSurfaceTextureMetal(record->resolvedStencilTexture, resolvedStencil);
    }
    else
    {
        CreateResolvedDepthTexturesMetal(surface, depthFormat);
    }
    return record->texture != nullptr;
}

void CreateResolvedDepthTexturesMetal(RenderSurface* surface, int depthFormat)
{
    RenderSurfaceMetalDepth* record = AsMetalDepth(surface);
    if (record == nullptr)
        return;
    // Recorded before the early returns, so the record knows its depth format even when no
    // resolved texture is made.
    record->depthFormat = depthFormat;
    // An existing resolved depth texture is left alone, so repeated calls cost nothing. To have
    // the pair rebuilt, the fields must be emptied first, as CreateDepthSurfaceTexturesMetal does.
    if (IsPlaceholderSurfaceMetal(surface) || (record->resolveFlags & kMetalResolveFlagSingleSample) == 0 ||
        depthFormat == kMetalDepthFormatNone || record->resolvedDepthTexture != nullptr)
        return;
    metal::MTLDevice* device = SurfaceDeviceMetal();
    // Single-sampled: the resolve flags say so.
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        SurfaceTextureDescriptorMetal(surface, metal::MTLPixelFormatDepth32Float);
    if (device == nullptr || !descriptor)
        return;
    metal::StrongRef<metal::MTLTexture> stencil;
    metal::StrongRef<metal::MTLTexture> depth = NewDepthTexturesMetal(*device, *descriptor, depthFormat, stencil);
    LabelResolvedMetal(depth, record->texture, "");
    LabelResolvedMetal(stencil, record->resolveOrStencilTexture, "");
    SetSurfaceTextureMetal(record->resolvedDepthTexture, depth);
    SetSurfaceTextureMetal(record->resolvedStencilTexture, stencil);
}

// The id goes first and the record's references after it, so the record's pointers stay valid
// while the device deletes the texture.
void DestroyRenderSurfaceTexturesMetal(GfxDeviceMetal& device, RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    if (surface->textureID.m_ID != 0)
        device.DeleteTexture(surface->textureID);
    ReleaseSurfaceTexturesMetal(surface);
}

// Answers from the texture itself, not from the format once requested. The surface's kind is not
// tested, so a depth surface gives the format of its depth texture.
metal::MTLPixelFormat MetalSurfaceColorFormat(const RenderSurface* surface)
{
    if (surface == nullptr || IsPlaceholderSurfaceMetal(surface))
        return metal::MTLPixelFormatInvalid;
    const metal::MTLTexture* texture = static_cast<const RenderSurfaceMetal*>(surface)->texture;
    return texture != nullptr ? texture->pixelFormat() : metal::MTLPixelFormatInvalid;
}

metal::MTLPixelFormat MetalSurfaceStencilFormat(const RenderSurface* surface)
{
    // Colour surfaces are turned away because the field read below holds their resolve texture,
    // whose format would pass for a stencil format.
    if (surface == nullptr || IsPlaceholderSurfaceMetal(surface) || surface->colorSurface != 0)
        return metal::MTLPixelFormatInvalid;
    const metal::MTLTexture* stencil = static_cast<const RenderSurfaceMetal*>(surface)->resolveOrStencilTexture;
    return stencil != nullptr ? stencil->pixelFormat() : metal::MTLPixelFormatInvalid;
}

// --- Formats of readback and copies ---------------------------------------------------------------

TextureFormat ReadbackFormatForMetal(metal::MTLPixelFormat format)
{
    // Linear and sRGB variants share a readback format, since their bytes are laid out alike and
    // only the sampling differs. A format without a case gives kTexFormatNone.
    switch (format)
    {
    case metal::MTLPixelFormatRGBA8Unorm:
    case metal::MTLPixelFormatRGBA8Unorm_sRGB:
        return kTexFormatRGBA32;
    case metal::MTLPixelFormatBGRA8Unorm:
    case metal::MTLPixelFormatBGRA8Unorm_sRGB:
        return kTexFormatBGRA32;
    case metal::MTLPixelFormatRGBA16Float:
        return kTexFormatRGBAHalf;
    case metal::MTLPixelFormatRGBA32Float:
        return kTexFormatRGBAFloat;
    case metal::MTLPixelFormatR8Unorm:
    case metal::MTLPixelFormatR8Unorm_sRGB:
        return kTexFormatR8;
    case metal::MTLPixelFormatRG8Unorm:
    case metal::MTLPixelFormatRG8Unorm_sRGB:
        return kTexFormatRG16;
    case metal::MTLPixelFormatR16Float:
        return kTexFormatRHalf;
    case metal::MTLPixelFormatRG16Float:
        return kTexFormatRGHalf;
    case metal::MTLPixelFormatR32Float:
        return kTexFormatRFloat;
    case metal::MTLPixelFormatRG32Float:
        return kTexFormatRGFloat;
    default:
        return kTexFormatNone;
    }
}

// The side of a format's block in pixels, the least width and height a copy may have. With 4, a 2
// by 2 mip level is copied as 4 by 4; formats not listed count as 1.
metal::NSUInteger MetalCopyBlockSize(metal::MTLPixelFormat format)
{
    const unsigned value = unsigned(format);
    if (value == 160 || value == 161 || value == 164 || value == 165)
        return 16;
    if (value == 162 || value == 163 || value == 166 || value == 167)
        return 8;
    if (value == 170 || value == 172 || value == 174 || value == 176 || (value >= 178 && value <= 183))
        return 4;
    switch (format)
    {
    case metal::MTLPixelFormatASTC_4x4_sRGB:
    case metal::MTLPixelFormatASTC_4x4_LDR:
        return 4;
    case metal::MTLPixelFormatASTC_5x5_sRGB:
    case metal::MTLPixelFormatASTC_5x5_LDR:
        return 5;
    case metal::MTLPixelFormatASTC_6x6_sRGB:
    case metal::MTLPixelFormatASTC_6x6_LDR:
        return 6;
    case metal::MTLPixelFormatASTC_8x8_sRGB:
    case metal::MTLPixelFormatASTC_8x8_LDR:
        return 8;
    case metal::MTLPixelFormatASTC_10x10_sRGB:
    case metal::MTLPixelFormatASTC_10x10_LDR:
        return 10;
    case metal::MTLPixelFormatASTC_12x12_sRGB:
    case metal::MTLPixelFormatASTC_12x12_LDR:
        return 12;
    default:
        return 1;
    }
}

// Only asked about a destination whose format differs from the source's: a listed one is not
// copied bitwise unless the caller wants a view.
bool IsMetalCopyableColorFormat(metal::MTLPixelFormat format)
{
    static constexpr unsigned kCopyable[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65,
                                             70, 71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125};
    return std::find(std::begin(kCopyable), std::end(kCopyable), unsigned(format)) != std::end(kCopyable);
}

// Plans a copy without encoding anything. The plan stays invalid when either id has no texture;
// source and destination are borrowed pointers, and only the view is owned by the plan.
MetalTextureCopyPlan PrepareTextureCopyMetal(TextureID source, TextureID destination, bool viewFlag)
{
    MetalTextureCopyPlan plan;
    plan.source = GetMetalTexture(source);
    plan.destination = GetMetalTexture(destination);
    if (plan.source == nullptr || plan.destination == nullptr)
        return plan;
    const metal::MTLTexture& from = *plan.source;
    switch (from.textureType())
    {
    case metal::MTLTextureType1DArray:
    case metal::MTLTextureType2DArray:
        plan.sliceCount = from.arrayLength();
        break;
    case metal::MTLTextureTypeCube:
        // Metal reports an array length of 1 for a cube, so the six faces are given here.
        plan.sliceCount = 6;
        break;
    default:
        plan.sliceCount = 1;
        break;
    }
    plan.levelCount = from.mipmapLevelCount();
    const metal::MTLPixelFormat format = from.pixelFormat();
    // A blit needs equal pixel formats. If they differ, either the destination is seen through a
    // view in the source's format, which moves the bits unchanged, or bitwiseCopy turns false and
    // a blit will not do.
    if (format != plan.destination->pixelFormat())
    {
        if (!IsMetalCopyableColorFormat(plan.destination->pixelFormat()) || viewFlag)
        {
            // The view spans the source's level and slice counts, so the destination needs at
            // least as many of each. Without the capability the simpler view, which takes just a
            // format, is used.
            plan.destinationView =
                GetGraphicsCaps().metal.hasTextureViews
                    ? plan.destination->newTextureViewWithPixelFormat(format, from.textureType(),
                                                                      metal::NSRange{0, plan.levelCount},
                                                                      metal::NSRange{0, plan.sliceCount})
                    : plan.destination->newTextureViewWithPixelFormat(format);
            // This pointer is kept alive by destinationView, so the plan, or a copy of it, must
            // outlast its use. When it is null, CopyTextureMetal copies nothing.
            plan.destination = plan.destinationView;
        }
        else
            plan.bitwiseCopy = false;
    }
    plan.blockSize = MetalCopyBlockSize(format);
    plan.valid = true;
    return plan;
}
