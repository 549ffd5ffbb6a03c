/*
 * Turns render target setups into GL framebuffers and tracks which one is bound, per context.
 * Setting targets stores the request and finds or builds a framebuffer through a cache keyed by
 * the attachments; the bind waits until the pending state is applied. Applying it binds, sets
 * viewport and scissor, and carries out the load actions, while store actions are carried out when
 * the next targets are set. The state therefore holds two setups, the current one as requested and
 * the bound one as GL has it, and they differ while a rebind is pending.
 */
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
bool HasStorage(const RenderSurface* surface)
{
    // Null counts as no storage, so callers may pass an empty slot directly.
    return surface != nullptr && (surface->flags & kSurfaceFlagNoStorage) == 0;
}

// A default surface: no texture, no flags; 2D, one sample, the back buffer.
void DescribeDefaultSurface(RenderSurfaceGLES& surface, bool color)
{
    surface.textureID = TextureID();
    surface.width = 0;
    surface.height = 0;
    surface.depth = 1;
    surface.samples = 1;
    surface.flags = 0;
    surface.dim = kTexDim2D;
    surface.loadAction = 0;
    surface.storeAction = 0;
    surface.colorSurface = color ? 1 : 0;
    surface.backBuffer = 1;
}

void BuildDefaultSetup(FramebufferStateGLES& state)
{
    GfxRenderTargetSetup setup;
    // The setup points at the surfaces inside the state. The state must therefore stay at its
    // address, and changing those surfaces also changes what copies of this setup see.
    setup.color[0] = &state.defaultColor;
    setup.depth = &state.defaultDepth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    state.defaultSetup = setup;
}

// The window system's depth attachment carries depth and stencil.
bool HasDepthFormat(const RenderSurface* surface)
{
    return HasStorage(surface);
}

// The GL objects attached to a new framebuffer, for its label.
struct AttachedObjects
{
    // One slot for each colour target and one for depth. A separate stencil renderbuffer is not
    // added, so it has no say in the label.
    ObjectLabelKindGLES kinds[kMaxSupportedRenderTargets + 1];
    GLuint names[kMaxSupportedRenderTargets + 1];
    int count = 0;

    void Add(ObjectLabelKindGLES kind, GLuint name)
    {
        kinds[count] = kind;
        names[count] = name;
        ++count;
    }
};

// The framebuffer takes the label its attachments share; nothing when they
// differ or carry none.
void LabelFramebuffer(ApiLayerGLES& api, GLuint framebuffer, const AttachedObjects& attached)
{
    constexpr GLsizei kLabelBytes = 128;
    char shared[kLabelBytes] = {};
    for (int i = 0; i < attached.count; ++i)
    {
        char label[kLabelBytes] = {};
        GLsizei length = 0;
        api.GetObjectLabel(attached.kinds[i], attached.names[i], kLabelBytes, &length, label);
        // The reported length is clamped so that the terminator lands inside the array. An object
        // without a label leaves an empty string, which ends the search.
        label[std::clamp<GLsizei>(length, 0, kLabelBytes - 1)] = 0;
        if (label[0] == 0 || (i > 0 && std::strcmp(shared, label) != 0))
            return;
        if (i == 0)
            std::memcpy(shared, label, sizeof(shared));
    }
    if (shared[0] != 0)
        api.ObjectLabel(kLabelFramebuffer, framebuffer, shared);
}

void ApplyRect(ApiLayerGLES& api, RectInt& applied, const RectInt& requested, bool scissor)
{
    // Viewport and scissor belong to the context, not to the framebuffer, so the last applied
    // value stays true across binds and an equal request needs no GL call.
    if (applied == requested)
        return;
    applied = requested;
    if (scissor)
        api.GL().Scissor(requested.x, requested.y, requested.width, requested.height);
    else
        api.GL().Viewport(requested.x, requested.y, requested.width, requested.height);
}

} // namespace

void RebindAfterDestroyGLES(FramebufferStateGLES& state)
{
    // The bound targets are repaired first, because SetCurrentTargetsGLES starts by discarding
    // contents through the bound setup and needs it to be valid.
    if (!state.boundValid)
        BindTargetsGLES(state, state.currentValid ? kBindCurrentTargets : kBindDefaultTargets);
    if (!state.currentValid)
        SetCurrentTargetsGLES(state, state.defaultSetup);
}

FramebufferKeyGLES FramebufferKeyGLES::FromSetup(const GfxRenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    // A single colour surface without storage counts as no colour at all, so a depth-only setup
    // with such a placeholder shares its framebuffer with one that has no colour slot.
    key.colorCount = count == 1 && !HasStorage(setup.color[0]) ? 0 : count;
    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        // An empty slot keeps the key's initial values but still counts, so the later targets keep
        // their attachment index.
        if (color == nullptr)
            continue;
        key.colorTextures[i] = color->textureID.m_ID;
        key.colorRenderbuffers[i] = color->renderbuffer;
    }
    const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(setup.depth);
    key.hasDepth = HasStorage(depth);
    if (key.hasDepth)
    {
        key.depthTexture = depth->textureID.m_ID;
        key.depthRenderbuffer = depth->renderbuffer;
        key.stencilRenderbuffer = depth->stencilRenderbuffer;
    }
    // Load and store actions, sizes and formats are not part of the key, so setups that differ in
    // nothing else share one framebuffer.
    key.mipLevel = setup.mipLevel;
    key.depthSlice = setup.depthSlice;
    key.cubeFace = setup.cubemapFace;
    return key;
}

bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& o) const
{
    if (colorCount != o.colorCount)
        return colorCount < o.colorCount;
    // The counts are equal here, so both keys have the same slots in use. The depth names below
    // are likewise compared just when both keys have depth, which keeps the order consistent for
    // the map.
    for (int i = 0; i < colorCount; ++i)
    {
        if (colorTextures[i] != o.colorTextures[i])
            return colorTextures[i] < o.colorTextures[i];
        if (colorRenderbuffers[i] != o.colorRenderbuffers[i])
            return colorRenderbuffers[i] < o.colorRenderbuffers[i];
    }
    if (hasDepth != o.hasDepth)
        return hasDepth < o.hasDepth;
    if (hasDepth)
    {
        if (depthRenderbuffer != o.depthRenderbuffer)
            return depthRenderbuffer < o.depthRenderbuffer;
        if (depthTexture != o.depthTexture)
            return depthTexture < o.depthTexture;
        if (stencilRenderbuffer != o.stencilRenderbuffer)
            return stencilRenderbuffer < o.stencilRenderbuffer;
    }
    if (mipLevel != o.mipLevel)
        return mipLevel < o.mipLevel;
    if (depthSlice != o.depthSlice)
        return depthSlice < o.depthSlice;
    return cubeFace < o.cubeFace;
}

void InitFramebufferStateGLES(FramebufferStateGLES& state, GraphicsContextGLES* context, ApiLayerGLES* api,
                              GLContextHandle handle)
{
    state.context = context;
    state.api = api;
    state.cache.clear();
    DescribeDefaultSurface(state.defaultColor, true);
    DescribeDefaultSurface(state.defaultDepth, false);
    state.defaultFramebuffer = ContextNameGLES{0, handle};
    BuildDefaultSetup(state);
    // Caching the default setup makes a lookup return the window system's framebuffer, name 0,
    // instead of building a new object for the back buffer.
    state.cache[FramebufferKeyGLES::FromSetup(state.defaultSetup)] = state.defaultFramebuffer;
    state.boundSetup = state.defaultSetup;
    state.currentSetup = state.defaultSetup;
    state.boundFramebuffer = state.defaultFramebuffer;
    state.currentFramebuffer = state.defaultFramebuffer;
    state.boundValid = true;
    // Nothing has been requested yet: the current setup is the default as a stand-by, and
    // RebindAfterDestroyGLES sets it properly while this is false.
    state.currentValid = false;
    state.rebindPending = true;
    state.appliedViewport = kUnknownRectGLES;
    state.appliedScissor = kUnknownRectGLES;
}

FramebufferStateGLES* GetCurrentFramebufferStateGLES()
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    // Null when there is no device or no current context, so callers must test the result.
    GraphicsContextGLES* context = device != nullptr ? device->GetContextManager().GetCurrent() : nullptr;
    return context != nullptr ? &context->framebuffer : nullptr;
}

ContextNameGLES GetOrCreateFramebufferGLES(FramebufferStateGLES& state, const GfxRenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = FramebufferKeyGLES::FromSetup(setup);
    const auto found = state.cache.find(key);
    if (found != state.cache.end())
        return found->second;

    ApiLayerGLES& api = *state.api;
    const EntryPointsGLES& gl = api.GL();
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    const GLenum target = caps.framebufferTarget;
    const ContextNameGLES handle = api.CreateFramebuffer();
    // Attaching needs the new framebuffer bound, but the state's bound record does not change
    // here. The old binding is put back at the end so that the two still agree.
    const ContextNameGLES previous = api.GetFramebufferBinding(kFramebufferDraw);
    api.BindFramebuffer(kFramebufferDraw, handle);

    GLenum drawBuffers[kMaxSupportedRenderTargets];
    AttachedObjects attached;
    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        // Slot i may name just colour attachment i or GL_NONE. With colours 0 and 2 set and slot 1
        // empty, the list is attachment 0, none, attachment 2.
        drawBuffers[i] = GL_NONE;
        if (!HasStorage(color))
            continue;
        drawBuffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
        const TextureRecordGLES* record = FindTextureRecordGLES(color->textureID);
        // A surface without a named texture, or with format 0, is attached through its
        // renderbuffer instead.
        if (record != nullptr && record->name != 0 && color->format != 0)
        {
            AttachTextureGLES(api, GLenum(GL_COLOR_ATTACHMENT0 + i), *color, *record, setup);
            attached.Add(kLabelTexture, record->name);
        }
        else
        {
            gl.FramebufferRenderbuffer(target, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_RENDERBUFFER, color->renderbuffer);
            attached.Add(kLabelRenderbuffer, color->renderbuffer);
        }
    }
    if (key.hasDepth)
    {
        const RenderSurfaceGLES& depth = *static_cast<const RenderSurfaceGLES*>(setup.depth);
        const bool stencil = HasStencil(GraphicsFormat(depth.format));
        const TextureRecordGLES* record = FindTextureRecordGLES(depth.textureID);
        if (record != nullptr && record->name != 0)
        {
            AttachTextureGLES(api, GL_DEPTH_ATTACHMENT, depth, *record, setup);
            attached.Add(kLabelTexture, record->name);
            // A separate stencil renderbuffer wins; otherwise the depth texture serves both
            // attachment points. Without stencil in the format, or under the Adreno restriction,
            // the stencil point is left empty.
            if (stencil && !caps.hasAdrenoDepthTextureRestriction)
            {
                if (depth.stencilRenderbuffer != 0)
                    gl.FramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                               depth.stencilRenderbuffer);
                else
                    AttachTextureGLES(api, GL_STENCIL_ATTACHMENT, depth, *record, setup);
            }
            else
                gl.FramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            gl.FramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.renderbuffer);
            attached.Add(kLabelRenderbuffer, depth.renderbuffer);
            // With depth renderbuffer 5, no separate stencil buffer and a format that has stencil,
            // 5 goes to both points. Without stencil in the format, 0 leaves the stencil point
            // empty.
            const GLuint stencilBuffer = depth.stencilRenderbuffer != 0 ? depth.stencilRenderbuffer
                                         : stencil                      ? depth.renderbuffer
                                                                        : 0;
            gl.FramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilBuffer);
        }
    }
    // The draw buffer list is stored in the framebuffer object, so it is set once here while that
    // object is bound, and later binds bring it back.
    if (key.colorCount > 0 && caps.hasDrawBuffers)
        api.DrawBuffers(key.colorCount, drawBuffers);
    else if (key.colorCount == 0 && caps.noDrawBuffersOnDepthOnly)
    {
        const GLenum none = GL_NONE;
        api.DrawBuffers(1, &none);
    }
    if (caps.hasDebugLabel)
        LabelFramebuffer(api, handle.name, attached);
    api.BindFramebuffer(kFramebufferDraw, previous);
    state.cache[key] = handle;
    return handle;
}

void RegisterFramebufferGLES(FramebufferStateGLES& state, const GfxRenderTargetSetup& setup, GLuint framebuffer,
                             GLContextHandle context)
{
    // Later lookups of a setup with an equal key return this framebuffer, and an entry already
    // there is replaced.
    state.cache[FramebufferKeyGLES::FromSetup(setup)] = ContextNameGLES{framebuffer, context};
}

void SetDefaultFramebufferGLES(FramebufferStateGLES& state, const RenderSurfaceGLES& color,
                               const RenderSurfaceGLES& depth, ContextNameGLES handle)
{
    // The key is computed from the default surfaces, so the old entry must be erased before they
    // are overwritten; afterwards its key could no longer be formed.
    state.cache.erase(FramebufferKeyGLES::FromSetup(state.defaultSetup));
    state.defaultColor = color;
    state.defaultDepth = depth;
    BuildDefaultSetup(state);
    state.defaultFramebuffer = handle;
    state.cache[FramebufferKeyGLES::FromSetup(state.defaultSetup)] = handle;
}

void SetCurrentTargetsGLES(FramebufferStateGLES& state, const GfxRenderTargetSetup& setup)
{
    // Must come first: the store actions belong to the targets still bound, and GL invalidates the
    // attachments of the bound framebuffer.
    DiscardStoredContentsGLES(state);
    state.currentSetup = setup;
    const RenderSurface* color = setup.colorCount > 0 ? setup.color[0] : nullptr;
    // Colour 0 gives the size, or depth when there is no colour 0; with neither the rectangles are
    // empty. Viewport and scissor return to the full target here, so callers set their own after
    // the targets.
    const RenderSurface* size = color != nullptr ? color : setup.depth;
    const RectInt full(0, 0, size != nullptr ? size->width : 0, size != nullptr ? size->height : 0);
    state.requestedViewport = full;
    state.requestedScissor = full;
    state.currentValid = true;
    // The framebuffer may be created now, but it is not bound until the pending state is applied.
    // Targets replaced before that are never bound for drawing.
    state.rebindPending = true;
    state.currentFramebuffer = GetOrCreateFramebufferGLES(state, setup);
}

void BindTargetsGLES(FramebufferStateGLES& state, int which)
{
    ApiLayerGLES& api = *state.api;
    // Any other value binds the framebuffer already on record again and leaves the setup as it is.
    if (which == kBindDefaultTargets)
    {
        state.boundSetup = state.defaultSetup;
        state.boundFramebuffer = state.defaultFramebuffer;
    }
    else if (which == kBindCurrentTargets)
    {
        state.boundSetup = state.currentSetup;
        state.boundFramebuffer = state.currentFramebuffer;
    }
    api.BindFramebuffer(kFramebufferDraw, state.boundFramebuffer);
    state.boundValid = true;
    // The requested rectangles were made for the current targets, so they are not applied when the
    // default ones are bound.
    if (which == kBindCurrentTargets)
    {
        ApplyRect(api, state.appliedViewport, state.requestedViewport, false);
        ApplyRect(api, state.appliedScissor, state.requestedScissor, true);
    }
}

void ApplyPendingFramebufferGLES(FramebufferStateGLES& state)
{
    if (!state.rebindPending)
        return;
    BindTargetsGLES(state, kBindCurrentTargets);
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    // Flushed before the new targets are queued below. The other way round, the targets about to
    // be drawn would be flushed before they have their contents.
    if (device != nullptr)
        device->FlushPendingMipmaps();

    GfxRenderTargetSetup& setup = state.boundSetup;
    bool depthDiscarded = false;
    if (setup.depth != nullptr)
    {
        depthDiscarded = setup.depth->loadAction == kLoadActionDontCare;
        // A load action counts for one bind. Left in place, a later rebind of the same surface
        // would throw away what has been drawn since.
        setup.depth->loadAction = 0;
    }
    uint32_t colorDiscarded = 0;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurface* color = setup.color[i];
        if (color == nullptr)
            continue;
        if (color->loadAction == kLoadActionDontCare)
            colorDiscarded |= 1u << i;
        color->loadAction = 0;
        if ((color->flags & kSurfaceFlagHasMips) != 0 && (color->flags & kSurfaceFlagAutoMips) != 0 &&
            device != nullptr)
            device->QueuePendingMipmap(color);
    }
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    if (caps.invalidatesOnBind && (colorDiscarded != 0 || depthDiscarded))
        InvalidateAttachmentsGLES(state, colorDiscarded, depthDiscarded);
    if (caps.clearsDiscardedAttachments && device != nullptr)
    {
        uint32_t flags = 0;
        // Just target 0 decides on the colour clear. A mask of 5 asks for it, while a mask of 4,
        // target 2 alone, does not. Discarded depth is cleared to 1 and stencil to 0.
        if ((colorDiscarded & 1u) != 0)
            flags |= kGfxClearColor;
        if (depthDiscarded)
            flags |= kGfxClearDepth | kGfxClearStencil;
        if (flags != 0)
            device->ClearBuffers(flags, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    }
    state.rebindPending = false;
}

void MarkFullRebindGLES(FramebufferStateGLES& state)
{
    // The layer's draw binding is taken as the truth, since it may have changed without this
    // state. The unknown rectangles make the next viewport and scissor differ from the record, so
    // both reach GL again.
    state.boundFramebuffer = state.api->GetFramebufferBinding(kFramebufferDraw);
    state.appliedViewport = kUnknownRectGLES;
    state.appliedScissor = kUnknownRectGLES;
    state.rebindPending = true;
}

void ResetToDefaultFramebufferGLES(FramebufferStateGLES& state)
{
    // Erased while the surfaces still give the old key, as in SetDefaultFramebufferGLES.
    state.cache.erase(FramebufferKeyGLES::FromSetup(state.defaultSetup));
    // The objects and the size the shell registered stay until it registers others.
    const GLuint colorRenderbuffer = state.defaultColor.renderbuffer;
    const GLuint depthRenderbuffer = state.defaultDepth.renderbuffer;
    const int32_t width = state.defaultColor.width, height = state.defaultColor.height;
    DescribeDefaultSurface(state.defaultColor, true);
    DescribeDefaultSurface(state.defaultDepth, false);
    state.defaultColor.renderbuffer = colorRenderbuffer;
    state.defaultDepth.renderbuffer = depthRenderbuffer;
    // Describing the surfaces set their sizes to 0, which would give an empty viewport for the
    // default targets. The depth surface takes the colour surface's size.
    state.defaultColor.width = state.defaultDepth.width = width;
    state.defaultColor.height = state.defaultDepth.height = height;
    BuildDefaultSetup(state);
    state.cache[FramebufferKeyGLES::FromSetup(state.defaultSetup)] = state.defaultFramebuffer;
    MarkFullRebindGLES(state);
    RebindAfterDestroyGLES(state);
    ProcessDeferredReleasesGLES(state);
}

void InvalidateAttachmentsGLES(FramebufferStateGLES& state, uint32_t colorFlags, bool depth)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer)
        return;
    // Room for every colour target plus depth and stencil, which are discarded together.
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    int count = 0;
    // GL names the buffers of framebuffer 0 differently from attachments: GL_COLOR, GL_DEPTH and
    // GL_STENCIL. The attachment names are valid just for framebuffer objects.
    const bool windowSystem = state.boundFramebuffer.name == 0;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if ((colorFlags & (1u << i)) != 0)
            attachments[count++] = windowSystem ? GLenum(GL_COLOR) : GLenum(GL_COLOR_ATTACHMENT0 + i);
    if (depth && (!windowSystem || HasDepthFormat(state.boundSetup.depth)))
    {
        attachments[count++] = windowSystem ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT);
        attachments[count++] = windowSystem ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT);
    }
    // This acts on the framebuffer bound for drawing, so callers must invoke it while the targets
    // they mean are still bound.
    if (count > 0)
        state.api->GL().InvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void DiscardStoredContentsGLES(FramebufferStateGLES& state)
{
    // Reads the bound setup and not the current one, which may not have reached GL yet.
    GfxRenderTargetSetup& setup = state.boundSetup;
    uint32_t colorFlags = 0;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurface* color = setup.color[i];
        if (color != nullptr && color->storeAction == kStoreActionDontCare)
        {
            // Cleared so that the discard happens once. If targets are set twice before a bind,
            // the second call finds nothing left to discard on the same surfaces.
            color->storeAction = 0;
            colorFlags |= 1u << i;
        }
    }
    bool depth = false;
    if (setup.depth != nullptr && setup.depth->storeAction == kStoreActionDontCare)
    {
        setup.depth->storeAction = 0;
        depth = true;
    }
    if (colorFlags != 0 || depth)
        InvalidateAttachmentsGLES(state, colorFlags, depth);
}

void SetViewportGLES(FramebufferStateGLES& state, const RectInt& rect)
{
    state.requestedViewport = rect;
    // While a rebind is pending the old targets are still bound, so the rectangle is just stored
    // and BindTargetsGLES applies it with the new ones.
    if (!state.rebindPending)
        ApplyRect(*state.api, state.appliedViewport, rect, false);
}

void SetScissorGLES(FramebufferStateGLES& state, const RectInt& rect)
{
    state.requestedScissor = rect;
    // Follows the same rule as the viewport: the last request made before the bind is the one that
    // reaches GL.
    if (!state.rebindPending)
        ApplyRect(*state.api, state.appliedScissor, rect, true);
}
