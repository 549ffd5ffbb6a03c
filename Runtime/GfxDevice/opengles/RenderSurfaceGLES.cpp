/*
 * Creates, shares and releases the GL storage behind render surfaces, attaches it to framebuffers
 * and resolves multisampled colour into single-sample copies. A surface is backed either by a
 * texture, whose record is found through the texture id in TextureIdMap, or by renderbuffers.
 * Aliases share one heap-allocated reference count, and the release that brings it to zero deletes
 * the GL objects. Storage creation fills the texture record, which the attach functions then read
 * for the GL name. Framebuffers are cached per setup in FramebufferStateGLES, so entries that use
 * a surface must be dropped when it goes, at once or later through the state's deferred lists.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/FormatLists.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>

namespace
{
// The count sits in its own allocation because aliases hold the same pointer. It starts at 1 for
// the surface that asked for it, and ReleaseRenderSurfaceGLES frees it under the same memory
// label.
int32_t* NewRefCount()
{
    int32_t* count = static_cast<int32_t*>(AllocateWithLabel(sizeof(int32_t), 16, kMemGfxDevice, 0, "", 0));
    *count = 1;
    return count;
}

// Asks about the setup's colour targets, not the surface being attached, so a depth array used
// together with an eye texture is attached with all its views too.
bool HasVREyeColor(const GfxRenderTargetSetup& setup)
{
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (setup.color[i] != nullptr && (setup.color[i]->flags & kSurfaceFlagVREyeTexture) != 0)
            return true;
    return false;
}

// An argument of 0 means "do not compare". Without those tests a 0 would match any slot of the key
// that holds 0.
bool KeyUses(const FramebufferKeyGLES& key, uint32_t textureID, GLuint renderbuffer, GLuint stencilRenderbuffer)
{
    for (int i = 0; i < key.colorCount; ++i)
        if ((textureID != 0 && key.colorTextures[i] == textureID) ||
            (renderbuffer != 0 && key.colorRenderbuffers[i] == renderbuffer))
            return true;
    if (!key.hasDepth)
        return false;
    // The renderbuffer is compared with the stencil slot as well, since one packed renderbuffer
    // can serve both attachment points.
    return (textureID != 0 && key.depthTexture == textureID) ||
           (renderbuffer != 0 && (key.depthRenderbuffer == renderbuffer || key.stencilRenderbuffer == renderbuffer)) ||
           (stencilRenderbuffer != 0 && key.stencilRenderbuffer == stencilRenderbuffer);
}
} // namespace

// The lock covers the lookup only. Whoever uses the returned pointer has to make sure that the
// record is not removed meanwhile.
TextureRecordGLES* FindTextureRecordGLES(TextureID id)
{
    if (!id.IsValid())
        return nullptr;
    TextureIdMap::ReadScope lock;
    return static_cast<TextureRecordGLES*>(TextureIdMap::Find(id));
}

bool HasGLFormGLES(const ApiLayerGLES& api, int format)
{
    // The range test must come first, as it guards the table lookup. Format 0 stands for no
    // format.
    return format > 0 && format < kFormatTableSizeGLES && api.Tables().GetFormatDesc(format).internalFormat != 0;
}

int GraphicsFormatForRenderTextureGLES(int renderTextureFormat, bool sRGB)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return 0;
    const int linear = kRenderTextureFormatGraphicsFormats[renderTextureFormat];
    if (!sRGB || linear == 0)
        return linear;
    // The sRGB variant is reached through the texture format: linear graphics format to texture
    // format, then back to a graphics format with sRGB asked for.
    const TextureFormat textureFormat = TextureFormatOf(GraphicsFormat(linear));
    const int variant = textureFormat != 0 ? int(GraphicsFormatForTexture(textureFormat, 1)) : 0;
    // The answer is taken only if it really is an sRGB format; otherwise the linear format is
    // returned, so a request for sRGB never turns a usable format into 0.
    return variant != 0 && IsSRGB(GraphicsFormat(variant)) ? variant : linear;
}

int GraphicsFormatForDepthGLES(int depthFormat)
{
    // None, 16-bit, and 24-bit depth with stencil.
    static constexpr int kDepthFormats[] = {0, 83, 85};
    // Depth format 1 gives 83 and 2 gives 85; -1 or 3 is out of range and gives 0, like format 0.
    return depthFormat >= 0 && depthFormat < int(std::size(kDepthFormats)) ? kDepthFormats[depthFormat] : 0;
}

TextureRecordGLES* GetSurfaceTextureRecordGLES(ApiLayerGLES& api, const RenderSurfaceGLES& surface)
{
    TextureRecordGLES* record = FindTextureRecordGLES(surface.textureID);
    // A renderbuffer surface gets whatever record its id already has, but none is made for it. An
    // invalid id gives null.
    if (!surface.textureID.IsValid() || surface.renderbuffer != 0)
        return record;
    if (record == nullptr)
    {
        record = CORVA_NEW(TextureRecordGLES, kMemGfxDevice)();
        TextureIdMap::Set(surface.textureID, record);
    }
    // Also reached by older records that have no GL name yet. A record with a name keeps both name
    // and target, whatever the surface's dimension says.
    if (record->name == 0)
    {
        const GLenum target = api.Tables().GetTextureTarget(surface.dim);
        record->target = target != 0 ? target : GLenum(GL_TEXTURE_2D);
        record->name = api.CreateTextureName();
    }
    return record;
}

// The format is checked before the surface is touched, so a refused format leaves it unchanged. A
// later allocation failure leaves a reference count and a named record behind, which the caller
// gives back with ReleaseRenderSurfaceGLES.
bool CreateRenderSurfaceStorageGLES(DeviceStateGLES& state, RenderSurfaceGLES& surface, int format, bool color)
{
    ApiLayerGLES& api = *state.api;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Formats come from render-texture files and scripts.
    if (!HasGLFormGLES(api, format))
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "OpenGL ES: graphics format %d has no OpenGL ES form; render surface %ux%u has no storage",
                            format, unsigned(surface.width), unsigned(surface.height));
    surface.format = format;
    if (surface.refCount == nullptr)
        surface.refCount = NewRefCount();
    // With a limit of 4, a request for 8 samples becomes 4 and 0 becomes 1. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp does not allow.
    surface.samples = std::clamp(surface.samples, 1, std::max(caps.gles.maxSamples, 1));
    TextureRecordGLES* record = nullptr;
    if (surface.textureID.IsValid() && surface.renderbuffer == 0)
    {
        record = GetSurfaceTextureRecordGLES(api, surface);
        record->format = format;
    }
    // Such a surface now has its format, count and perhaps a texture name, but no memory behind
    // them.
    if ((surface.flags & kSurfaceFlagNoStorage) != 0)
        return true;

    if (record != nullptr)
    {
        // The TexParameteri calls below act on the texture bound to the target, so it has to be
        // bound first.
        SetTextureAndSamplerGLES(state, record->name, record->target, 0, -1);
        record->internalFormat = api.Tables().GetFormatDesc(format).internalFormat;
        const bool volume =
            surface.dim == kTexDim3D || surface.dim == kTexDim2DArray || surface.dim == kTexDimCubeArray;
        const int depth = volume ? std::max(surface.depth, 1) : 1;
        // Only a 3D texture's depth shrinks from level to level, so array layers must not count
        // towards the length of the mip chain.
        const int mipCount = (surface.flags & kSurfaceFlagHasMips) != 0
                                 ? MipLevelCount(surface.width, surface.height, surface.dim == kTexDim3D ? depth : 1)
                                 : 1;
        // A result of 0 means failure. The record's size fields are written only after success, so
        // they do not describe storage that was never made.
        if (api.AllocateTextureStorage(record->name, record->target, format, mipCount, surface.width, surface.height,
                                       depth) == 0)
            return false;
        record->width = surface.width;
        record->height = surface.height;
        // A cube map is allocated with depth 1 but recorded with its 6 faces; a cube array keeps
        // the surface's own depth.
        record->depth = surface.dim == kTexDimCUBE ? 6 : depth;
        record->mipCount = mipCount;
        if (surface.dim == kTexDim2D)
            api.SetTextureSamplingParameters(record->target, GfxSamplerSettings(), false);
        // Compare mode makes shadow samplers return the result of a depth test instead of the
        // depth. With GL_LEQUAL, a reference of 0.4 against a stored 0.5 passes and 0.6 fails.
        if (!color && (surface.flags & kSurfaceFlagShadowMap) != 0 && surface.samples < 2)
        {
            api.GL().TexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            api.GL().TexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        return true;
    }

    // A renderbuffer the surface already has is kept, so a second call does not replace it.
    if (surface.renderbuffer == 0)
        surface.renderbuffer = api.CreateRenderbuffer(surface.samples, format, surface.width, surface.height);
    const GraphicsFormat graphics = GraphicsFormat(format);
    // Without packed depth-stencil the stencil needs a renderbuffer of its own, with the same
    // samples and size as the depth. A depth format that has no stencil bits gets one as well.
    if (surface.stencilRenderbuffer == 0 && (HasDepth(graphics) || HasStencil(graphics)) &&
        !caps.gles.hasPackedDepthStencil && !caps.gles.hasAdrenoDepthTextureRestriction)
        surface.stencilRenderbuffer =
            api.CreateRenderbuffer(surface.samples, kStencilGraphicsFormatGLES, surface.width, surface.height);
    return true;
}

void ReleaseRenderSurfaceGLES(ApiLayerGLES& api, RenderSurfaceGLES& surface)
{
    // A null count means there is nothing to give back. The end of this method sets it to null, so
    // a second release of the same surface does nothing.
    if (surface.refCount == nullptr)
        return;
    // Aliases may be released elsewhere: the count is read back with a full
    // barrier before the shared GL objects go.
    const int32_t left = std::atomic_ref<int32_t>(*surface.refCount).fetch_sub(1, std::memory_order_seq_cst) - 1;
    // With a surface and one alias the count is 2: the first release leaves 1 and drops just its
    // own record, the second leaves 0 and deletes the texture and renderbuffers.
    if (left <= 0)
    {
        FreeWithLabel(surface.refCount, kMemGfxDevice);
        if (surface.textureID.IsValid())
        {
            if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
                device->DeleteTexture(surface.textureID);
        }
        api.DeleteRenderbuffer(surface.renderbuffer);
        api.DeleteRenderbuffer(surface.stencilRenderbuffer);
    }
    else if (TextureRecordGLES* record = FindTextureRecordGLES(surface.textureID))
    {
        // The GL texture stays for the other aliases; only this id's record goes.
        TextureIdMap::Remove(surface.textureID);
        CORVA_DELETE(record, kMemGfxDevice);
    }
    surface.refCount = nullptr;
    surface.renderbuffer = 0;
    surface.stencilRenderbuffer = 0;
}

// Expects the alias to hold the source's refCount pointer already, and counts it up even when
// there is no texture record to copy.
void AliasRenderSurfaceGLES(RenderSurfaceGLES& alias, TextureID sourceTexture)
{
    if (alias.refCount != nullptr)
        std::atomic_ref<int32_t>(*alias.refCount).fetch_add(1, std::memory_order_seq_cst);
    const TextureRecordGLES* source = FindTextureRecordGLES(sourceTexture);
    if (source == nullptr || !alias.textureID.IsValid())
        return;
    // Each id gets a record of its own, since a release deletes the record of its id while other
    // aliases live on. Both records carry the same GL name, but later changes to one do not reach
    // the other.
    TextureRecordGLES* copy = CORVA_NEW(TextureRecordGLES, kMemGfxDevice)(*source);
    TextureIdMap::Set(alias.textureID, copy);
}

// A depthSlice of -1 asks for all layers or faces at once, which needs an entry point the driver
// may lack. Without it, a cube attaches one face, and 3D and array textures attach layer 0.
void AttachTextureGLES(ApiLayerGLES& api, GLenum attachment, const RenderSurfaceGLES& surface,
                       const TextureRecordGLES& record, const GfxRenderTargetSetup& setup)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const EntryPointsGLES& gl = api.GL();
    const GLenum target = caps.gles.framebufferTarget;
    const int level = setup.mipLevel;
    // Dimensions outside the range from 3D to cube array are attached as plain 2D textures.
    if (surface.dim < kTexDim3D || surface.dim > kTexDimCubeArray)
    {
        // Here the GPU keeps the samples to itself and resolves into the single-sample texture,
        // which is why ResolveColorSurfaceGLES has nothing to do in this mode.
        if (surface.samples > 1 && caps.gles.hasMultisampledRenderToTexture && gl.FramebufferTexture2DMultisample)
            gl.FramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, record.name, level, surface.samples);
        else
            gl.FramebufferTexture2D(target, attachment, GL_TEXTURE_2D, record.name, level);
    }
    else if (surface.dim == kTexDimCUBE)
    {
        // In the single-face case the face is clamped to 0 to 5, so the -1 that the one-surface
        // framebuffers pass selects the positive X face.
        if (setup.depthSlice == -1 && gl.FramebufferTexture)
            gl.FramebufferTexture(target, attachment, record.name, level);
        else
            gl.FramebufferTexture2D(target, attachment,
                                    GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubemapFace, 0, 5)),
                                    record.name, level);
    }
    else if (surface.dim == kTexDim2DArray && setup.depthSlice == -1 && caps.gles.hasMultiview && HasVREyeColor(setup))
        AttachMultiviewTextureGLES(api, attachment, surface, record, level);
    else if (setup.depthSlice == -1 && gl.FramebufferTexture)
        gl.FramebufferTexture(target, attachment, record.name, level);
    else
        gl.FramebufferTextureLayer(target, attachment, record.name, level, std::max(setup.depthSlice, 0));
}

void AttachMultiviewTextureGLES(ApiLayerGLES& api, GLenum attachment, const RenderSurfaceGLES& surface,
                                const TextureRecordGLES& record, int level)
{
    const EntryPointsGLES& gl = api.GL();
    const bool multisampled =
        surface.samples > 1 && GetGraphicsCaps().hasMultiViewMultiSample && gl.FramebufferTextureMultisampleMultiview;
    // The views start at layer 0: a depth of 2 attaches layers 0 and 1, and a depth of 0 still
    // counts as one view.
    const int views = std::max(surface.depth, 1);
    for (GLenum point : {attachment, GLenum(GL_DEPTH_STENCIL_ATTACHMENT)})
    {
        if (multisampled)
            gl.FramebufferTextureMultisampleMultiview(GL_DRAW_FRAMEBUFFER, point, record.name, level, surface.samples,
                                                      0, views);
        else if (gl.FramebufferTextureMultiview)
            gl.FramebufferTextureMultiview(GL_DRAW_FRAMEBUFFER, point, record.name, level, 0, views);
        // A stencil attachment goes in a second time as depth-stencil.
        if (attachment != GL_STENCIL_ATTACHMENT)
            break;
    }
}

// Goes through the same lookup as full setups, so the framebuffer belongs to the state's cache and
// the caller must not delete it.
ContextNameGLES GetColorOnlyFramebufferGLES(FramebufferStateGLES& state, RenderSurface* surface)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    return GetOrCreateFramebufferGLES(state, setup);
}

ContextNameGLES GetDepthOnlyFramebufferGLES(FramebufferStateGLES& state, RenderSurface* surface)
{
    GfxRenderTargetSetup setup;
    setup.depth = surface;
    setup.cubemapFace = -1;
    return GetOrCreateFramebufferGLES(state, setup);
}

// Reads from the framebuffer bound in the state, so the source has to be among its colour targets
// when this is called.
void ResolveColorSurfaceGLES(FramebufferStateGLES& state, const RenderSurfaceGLES& destination,
                             const RenderSurfaceGLES& source)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    if (!caps.hasMultisampledRenderbuffers || caps.hasMultisampledRenderToTexture)
        return;
    const GfxRenderTargetSetup& bound = state.boundSetup;
    // Only colour is blitted, so depth that need not be stored can be invalidated beforehand.
    // Resetting the action to 0 keeps this branch from running again for the same surface.
    if (bound.depth != nullptr && bound.depth->storeAction == kStoreActionDontCare)
    {
        bound.depth->storeAction = 0;
        InvalidateAttachmentsGLES(state, 0, true);
    }
    int readAttachment = kReadBufferUnchanged;
    for (int i = 0; i < bound.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(bound.color[i]);
        // Surfaces with a renderbuffer are matched by its GL name, the others by texture id. A
        // source found at colour index 2 is read from kReadBufferColor0 + 2; if none matches, the
        // read buffer stays as it is.
        if (color != nullptr && (source.renderbuffer != 0 ? color->renderbuffer == source.renderbuffer
                                                          : color->textureID == source.textureID))
        {
            readAttachment = kReadBufferColor0 + i;
            break;
        }
    }
    const ContextNameGLES target = GetColorOnlyFramebufferGLES(state, const_cast<RenderSurfaceGLES*>(&destination));
    // Core OpenGL ES 2 has no framebuffer blit, so multisampled sources there go through Apple's
    // resolve extension, which takes no attachment or size.
    if (GetGraphicsCaps().isOpenGLES2 && source.samples > 1)
        state.api->ResolveMultisampleFramebufferAPPLE(state.boundFramebuffer, target);
    else
        state.api->ResolveFramebuffer(state.boundFramebuffer, readAttachment, target, destination.width,
                                      destination.height, kBlitColor);
    // Has to stay last, as the resolve must have read the source before stored contents are
    // discarded.
    DiscardStoredContentsGLES(state);
}

namespace
{
// A surface without a recorded format (the window system's) reads as RGBA8.
int SurfaceFormatOrRGBA8(const RenderSurfaceGLES& surface)
{
    return surface.format != 0 ? surface.format : 8;
}
} // namespace

bool NeedsResolveCopyGLES(const ApiLayerGLES& api, const RenderSurfaceGLES& source, int destinationFormat)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    if (!caps.hasMultisampledRenderbuffers || caps.hasMultisampledRenderToTexture)
        return false;
    // The back buffer's sample count is asked of GL, because the surface may not know it. The
    // query answers for the bound draw framebuffer, so the source must be bound there.
    if (source.samples > 1 || (source.backBuffer != 0 && api.GetInteger(GL_SAMPLES) > 0))
        return true;
    // A source without a recorded format counts as format 8, which is not a float format, so a
    // float destination makes this true and another RGBA8 one does not.
    return caps.hasFramebufferBlit && IsFloatingPoint(GraphicsFormat(SurfaceFormatOrRGBA8(source))) !=
                                          IsFloatingPoint(GraphicsFormat(destinationFormat));
}

// The source must still be bound for drawing. The caller owns the result and hands it to
// ReleaseResolveSurfaceGLES; null means either that no copy is needed or that none could be made.
RenderSurfaceGLES* CreateResolveSurfaceGLES(FramebufferStateGLES& state, const RenderSurfaceGLES& source,
                                            int destinationFormat)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (device == nullptr || !NeedsResolveCopyGLES(*state.api, source, destinationFormat))
        return nullptr;
    RenderSurfaceGLES* resolve = static_cast<RenderSurfaceGLES*>(device->AllocRenderSurface(true));
    resolve->textureID = device->CreateTextureID();
    resolve->width = source.width;
    resolve->height = source.height;
    resolve->depth = 1;
    resolve->samples = 1;
    resolve->dim = kTexDim2D;
    resolve->colorSurface = 1;
    if (!CreateRenderSurfaceStorageGLES(device->GetDeviceState(), *resolve, SurfaceFormatOrRGBA8(source), true))
    {
        // The GL objects and the count go first, because releasing them reads fields of the
        // surface that is deallocated next.
        ReleaseRenderSurfaceGLES(*state.api, *resolve);
        device->DeallocRenderSurface(resolve);
        return nullptr;
    }
    ResolveColorSurfaceGLES(state, *resolve, source);
    // Bound after the resolve, so that the read binding left for the caller is the finished copy.
    state.api->BindFramebuffer(kFramebufferRead, GetColorOnlyFramebufferGLES(state, resolve));
    return resolve;
}

void ReleaseResolveSurfaceGLES(FramebufferStateGLES& state, RenderSurfaceGLES* resolve, ContextNameGLES drawBinding)
{
    // Done even for a null temporary, so a caller can pair this with CreateResolveSurfaceGLES
    // without testing its result.
    state.api->BindFramebuffer(kFramebufferDraw, drawBinding);
    if (resolve == nullptr)
        return;
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
    {
        RenderSurface* surface = resolve;
        device->DestroyRenderSurface(surface);
    }
}

void DeleteFramebuffersUsingGLES(FramebufferStateGLES& state, uint32_t textureID, GLuint renderbuffer,
                                 GLuint stencilRenderbuffer)
{
    ApiLayerGLES& api = *state.api;
    const GLenum target = GetGraphicsCaps().gles.framebufferTarget;
    const ContextNameGLES start = api.GetFramebufferBinding(kFramebufferDraw);
    for (auto it = state.cache.begin(); it != state.cache.end();)
    {
        const FramebufferKeyGLES& key = it->first;
        // An entry with GL name 0 has no framebuffer object to delete and stays in the cache.
        if (it->second.name == 0 || !KeyUses(key, textureID, renderbuffer, stencilRenderbuffer))
        {
            ++it;
            continue;
        }
        // Attachment calls act on the bound framebuffer, so each one is bound before it is
        // emptied.
        api.BindFramebuffer(kFramebufferDraw, it->second);
        // Attaching renderbuffer 0 detaches whatever is at that point, textures included.
        for (int i = 0; i < key.colorCount; ++i)
            api.GL().FramebufferRenderbuffer(target, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_RENDERBUFFER, 0);
        if (key.hasDepth)
        {
            api.GL().FramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            api.GL().FramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        // Deleting the bound object binds the one bound at the start again.
        ContextNameGLES handle = it->second;
        api.DeleteFramebuffer(handle, start);
        // The key is a reference into this entry and is invalid from here on. The loop goes on
        // with the iterator that erase returns.
        it = state.cache.erase(it);
    }
}

// Framebuffer objects are not shared between contexts, so this must run while the state's own
// context is current. Stencil renderbuffers can be in the same list, as KeyUses compares a
// renderbuffer with the stencil slot too.
void ProcessDeferredReleasesGLES(FramebufferStateGLES& state)
{
    for (TextureID id : state.forgetTextures)
        DeleteFramebuffersUsingGLES(state, id.m_ID, 0, 0);
    for (GLuint renderbuffer : state.forgetRenderbuffers)
        DeleteFramebuffersUsingGLES(state, 0, renderbuffer, 0);
    state.forgetTextures.clear();
    state.forgetRenderbuffers.clear();
}

void InitEmptySurfaceGLES(RenderSurfaceGLES& surface, bool color, const SurfaceSizeDesc& size)
{
    // This resets the base part only; fields that RenderSurfaceGLES itself adds keep their values.
    static_cast<RenderSurface&>(surface) = RenderSurface{};
    surface.width = size.width;
    surface.height = size.height;
    surface.samples = 1;
    // With this flag CreateRenderSurfaceStorageGLES stops before it allocates any memory.
    surface.flags = kSurfaceFlagNoStorage;
    surface.dim = kTexDim2D;
    surface.colorSurface = color ? 1 : 0;
    surface.backBuffer = size.backBuffer != 0 ? 1 : 0;
    if (surface.refCount == nullptr)
        surface.refCount = NewRefCount();
}

RenderSurfaceGLES* CreateEmptySurfaceGLES(bool color, const SurfaceSizeDesc& size)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (device == nullptr)
        return nullptr;
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(device->AllocRenderSurface(color));
    InitEmptySurfaceGLES(*surface, color, size);
    return surface;
}

// The surface's own id is preferred. A new id is made only for a non-zero GL name, so no surface
// and name 0 give an invalid id and no record.
TextureID RegisterNativeSurfaceTextureGLES(const RenderSurfaceGLES* surface, GLuint name)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (!id.IsValid() && name != 0 && device != nullptr)
        id = device->CreateTextureID();
    if (!id.IsValid())
        return id;
    TextureRecordGLES* record = FindTextureRecordGLES(id);
    // An existing record keeps its target and only has its name replaced; the previous GL texture
    // is not deleted here.
    if (record != nullptr)
        record->name = name;
    else
    {
        record = CORVA_NEW(TextureRecordGLES, kMemGfxDevice)();
        record->name = name;
        record->target = GL_TEXTURE_2D;
        TextureIdMap::Set(id, record);
    }
    // Without a surface the size is not known, so the record gets format 8 and a size of 1 by 1.
    record->format = surface != nullptr ? surface->format : 8;
    record->width = surface != nullptr ? surface->width : 1;
    record->height = surface != nullptr ? surface->height : 1;
    record->depth = 1;
    record->mipCount = 1;
    return id;
}

RenderSurfaceGLES* InitSurfaceFromNativeGLES(RenderSurfaceGLES* surface, bool color, int dimension, TextureID texture,
                                             GLuint renderbuffer, int format, uint32_t flags,
                                             const SurfaceSizeDesc& size)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (surface == nullptr)
    {
        if (device == nullptr)
            return nullptr;
        surface = static_cast<RenderSurfaceGLES*>(device->AllocRenderSurface(color));
    }
    // With this flag the texture, renderbuffer and format passed in are ignored. A surface
    // allocated just above is returned in the same way as one the caller supplied.
    if ((flags & kSurfaceFlagNoStorage) != 0)
    {
        InitEmptySurfaceGLES(*surface, color, size);
        return surface;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    surface->textureID = texture;
    surface->flags = flags;
    surface->dim = dimension;
    surface->width = size.width;
    surface->height = size.height;
    surface->depth = size.depth;
    surface->samples = std::clamp(size.samples, 1, std::max(caps.gles.maxSamples, 1));
    surface->backBuffer = size.backBuffer != 0 ? 1 : 0;
    // Don't-care on both sides means the old contents are not loaded before drawing and the new
    // ones need not be kept after it.
    if ((flags & kSurfaceCreateNoLoadStore) != 0 && caps.metal.hasNoLoadStoreSurfaces)
    {
        surface->loadAction = kLoadActionDontCare;
        surface->storeAction = kStoreActionDontCare;
    }
    // A surface that is set up again keeps the count it has, so aliases that share it stay
    // counted.
    if (surface->refCount == nullptr)
        surface->refCount = NewRefCount();
    // Must be set before the record is fetched below, since GetSurfaceTextureRecordGLES uses it to
    // decide whether the surface needs a texture.
    surface->renderbuffer = renderbuffer;
    surface->format = format;
    surface->stencilRenderbuffer = 0;
    if (device != nullptr)
        if (TextureRecordGLES* record = GetSurfaceTextureRecordGLES(device->GetApi(), *surface))
        {
            record->format = format;
            record->width = surface->width;
            record->height = surface->height;
            record->depth = 1;
            record->mipCount = 1;
        }
    return surface;
}

RenderSurfaceGLES* InitSurfaceFromNativeFormatGLES(RenderSurfaceGLES* surface, bool color, int dimension,
                                                   TextureID texture, GLuint renderbuffer, GLenum internalFormat,
                                                   uint32_t flags, const SurfaceSizeDesc& size)
{
    return InitSurfaceFromNativeGLES(surface, color, dimension, texture, renderbuffer,
                                     FormatFromInternalFormatGLES(internalFormat), flags, size);
}
