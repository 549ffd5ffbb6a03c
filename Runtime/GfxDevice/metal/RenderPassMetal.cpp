/*
 * Remembers the current render targets and opens Metal render passes on them as late as it can.
 * Setting targets ends the old pass and records the setup in s_Active; the encoder is made by the
 * first Clear or EnsureRenderPassMetal after that, so a clear before any draw can become the
 * pass's load action. Viewport and scissor are kept in the same way and sent once an encoder
 * exists. Blits and texture copies first end the render encoder, because Metal allows one open
 * encoder per command buffer, but leave s_Active alone so that drawing resumes on the same
 * targets.
 */
#include "Runtime/GfxDevice/metal/RenderPassMetal.h"

#include "Platform/Metal/MTLBlitCommandEncoder.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// Zero-filled at start-up; the device sets them up when it is made.
RenderSurfaceMetalColor s_BackBufferColor;
RenderSurfaceMetalDepth s_BackBufferDepth;
// The targets of the open pass or, with none open, of the next one. Load actions are 0 load, 1
// clear, 2 don't care; store action 1 drops the contents and other values store them. The surfaces
// are only pointed to, so they must outlive their time here.
GfxRenderTargetSetup s_Active;
// Set only once a render encoder really exists, so a pass that failed to open is tried again by
// the next caller.
bool s_PassOpen = false;
// The rectangles as the encoder gets them, flipped for the back buffer, while m_Viewport and
// m_Scissor keep what the caller gave. They outlive the encoder, so a pass reopened after a blit
// gets them again.
RectInt s_AppliedViewport;
RectInt s_AppliedScissor;

// Null counts as a placeholder, so a caller may read through the pointer once this has returned
// false.
bool IsPlaceholder(const RenderSurface* surface)
{
    return surface == nullptr || (surface->flags & kMetalSurfacePlaceholder) != 0;
}

// The size of the level of colour surface 0, or of the depth surface when
// there is no colour surface.
RectInt TargetRect(const GfxRenderTargetSetup& setup)
{
    const RenderSurface* surface = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    if (surface == nullptr)
        return RectInt(0, 0, 0, 0);
    // Shifting an int by a negative amount or by 32 and more is undefined, hence the clamp. A 1024
    // x 512 surface at level 3 gives 128 x 64.
    const int shift = std::clamp(setup.mipLevel, 0, 31);
    return RectInt(0, 0, surface->width >> shift, surface->height >> shift);
}

metal::MTLViewport ViewportOf(const RectInt& rect)
{
    return metal::MTLViewport{double(rect.x), double(rect.y), double(rect.width), double(rect.height), 0.0, 1.0};
}

metal::MTLScissorRect ScissorOf(const RectInt& rect)
{
    // Metal's fields are unsigned, so a negative origin would wrap to a huge number. The origin
    // moves to 0 and the size loses the part cut off, which keeps the far edge in place: x -10
    // with width 100 becomes x 0 with width 90.
    const int x = std::max(rect.x, 0);
    const int y = std::max(rect.y, 0);
    return metal::MTLScissorRect{metal::NSUInteger(x), metal::NSUInteger(y),
                                 metal::NSUInteger(std::max(rect.width - (x - rect.x), 0)),
                                 metal::NSUInteger(std::max(rect.height - (y - rect.y), 0))};
}

// Takes the base descriptor, so colour, depth and stencil attachments all get their level, slice
// and plane here.
void ApplySlice(metal::MTLRenderPassAttachmentDescriptor& attachment, const AttachmentSliceMetal& slice)
{
    attachment.setLevel(slice.level);
    attachment.setSlice(slice.slice);
    attachment.setDepthPlane(slice.depthPlane);
}

// The render encoder ends for blit work: the pass counts as closed and the
// next draw opens one on the same targets.
void CloseForBlit(GfxDeviceMetal& device)
{
    // Unlike EndRenderPassMetal this generates no mipmaps and does not go back to the back buffer.
    device.GetCommandState().EndRenderEncoder();
    s_PassOpen = false;
}
} // namespace

void CloseRenderPassForBlitMetal(GfxDeviceMetal& device)
{
    CloseForBlit(device);
}

// Makes the next pass load what is already in colour surface 0 and depth. A clear action left from
// the frame's start would otherwise wipe it when the pass reopens. BeginRenderPassMetal reads the
// actions in s_Active, so those are reset along with the surfaces' own.
void ResetLoadActionsForReadbackMetal()
{
    if (s_Active.color[0] != nullptr)
        s_Active.color[0]->loadAction = 0;
    if (s_Active.depth != nullptr)
        s_Active.depth->loadAction = 0;
    s_Active.colorLoadAction[0] = 0;
    s_Active.depthLoadAction = 0;
}

// A reference to the live record: held across a target switch, it shows the new targets.
const GfxRenderTargetSetup& GetActiveRenderTargetsMetal()
{
    return s_Active;
}

bool IsRenderPassOpenMetal()
{
    return s_PassOpen;
}

RectInt GetAppliedViewportMetal()
{
    return s_AppliedViewport;
}

RectInt GetAppliedScissorMetal()
{
    return s_AppliedScissor;
}

RenderSurfaceMetalColor& GetBackBufferColorMetal()
{
    return s_BackBufferColor;
}

RenderSurfaceMetalDepth& GetBackBufferDepthMetal()
{
    return s_BackBufferDepth;
}

void ResetBackBufferRecordsMetal()
{
    // The colour record is one from the start (a zeroed record reads as depth).
    s_BackBufferColor.colorSurface = 1;
    // The textures must go before the records are zeroed, since the memset would lose the pointers
    // without releasing them.
    ReleaseSurfaceTexturesMetal(&s_BackBufferColor);
    ReleaseSurfaceTexturesMetal(&s_BackBufferDepth);
    std::memset(static_cast<void*>(&s_BackBufferColor), 0, sizeof(s_BackBufferColor));
    std::memset(static_cast<void*>(&s_BackBufferDepth), 0, sizeof(s_BackBufferDepth));
    for (RenderSurface* record :
         {static_cast<RenderSurface*>(&s_BackBufferColor), static_cast<RenderSurface*>(&s_BackBufferDepth)})
    {
        record->samples = 1;
        record->dim = kMetalSurface2D;
        record->backBuffer = 1;
    }
    // The memset wiped the mark set at the top, so it is set again before the record is used as a
    // colour surface.
    s_BackBufferColor.colorSurface = 1;
    s_Active = GfxRenderTargetSetup();
    s_Active.color[0] = &s_BackBufferColor;
    s_Active.depth = &s_BackBufferDepth;
    s_Active.colorCount = 1;
    s_PassOpen = false;
    s_AppliedViewport = RectInt(0, 0, 0, 0);
    s_AppliedScissor = RectInt(0, 0, 0, 0);
}

// Picks the part of the texture that a pass draws into. The level is held to those the texture
// has: level 7 of a texture with 5 levels becomes 4. Without a texture the level is left as it
// starts.
AttachmentSliceMetal GetAttachmentSliceMetal(const RenderSurface& surface, const metal::MTLTexture* texture,
                                             const GfxRenderTargetSetup& setup)
{
    AttachmentSliceMetal slice;
    if (texture != nullptr)
        slice.level =
            metal::NSUInteger(std::clamp<int64_t>(setup.mipLevel, 0, int64_t(texture->mipmapLevelCount()) - 1));
    switch (surface.dim)
    {
    // Metal addresses a layer of a 3D texture by depth plane, but array layers and cube faces by
    // slice, so the same depthSlice goes to different fields.
    case kMetalSurface3D:
        slice.depthPlane = metal::NSUInteger(std::max(setup.depthSlice, 0));
        break;
    case kMetalSurface2DArray:
        slice.slice = metal::NSUInteger(std::max(setup.depthSlice, 0));
        break;
    case kMetalSurfaceCube:
        slice.slice = metal::NSUInteger(std::clamp(setup.cubemapFace, 0, 5));
        break;
    default:
        break;
    }
    return slice;
}

// An explicit clear wins over the setup's action, so a target marked don't care (2) is still
// cleared when asked. Any action other than 1 and 2 loads.
metal::MTLLoadAction LoadActionMetal(uint8_t setupAction, bool clear)
{
    if (clear || setupAction == 1)
        return metal::MTLLoadActionClear;
    return setupAction == 2 ? metal::MTLLoadActionDontCare : metal::MTLLoadActionLoad;
}

// A resolve target is always resolved into; the setup's action then only decides whether the
// samples are kept too. Action 0 gives store and resolve where the GPU can do both, else resolve
// alone, and action 1 gives resolve alone. Without a resolve target, action 1 drops the contents
// and others store them.
metal::MTLStoreAction ColorStoreActionMetal(uint8_t setupAction, bool hasResolveTarget, bool storeAndResolve)
{
    if (hasResolveTarget)
        return setupAction != 1 && storeAndResolve ? metal::MTLStoreActionStoreAndMultisampleResolve
                                                   : metal::MTLStoreActionMultisampleResolve;
    return setupAction == 1 ? metal::MTLStoreActionDontCare : metal::MTLStoreActionStore;
}

// --- The device's passes -----------------------------------------------------------------------

void GfxDeviceMetal::EnsureRenderPassMetal()
{
    // No clear flags are passed, so the colour, stencil and depth values matter only for targets
    // whose own load action is clear. Those get transparent black, stencil 0 and the far plane.
    if (!s_PassOpen)
        BeginRenderPassMetal(0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, 1.0f);
}

// Clear flag 1 is colour, 2 depth and 4 stencil. Attachments are described first and the encoder
// is made last; every early return leaves the pass closed.
void GfxDeviceMetal::BeginRenderPassMetal(uint32_t clearFlags, const ColorRGBAf& color, int stencil, float depth)
{
    const GraphicsCapsMetal& caps = GetGraphicsCaps().metal;
    // Where the GPU can store samples and resolve them in one pass, the single-sample path is not
    // taken, for colour or for depth.
    const bool storeAndResolve = caps.hasStoreAndMultisampleResolve;
    metal::StrongRef<metal::MTLRenderPassDescriptor> pass =
        metal::New<metal::MTLRenderPassDescriptor>(gMetalClasses[kMetalClassRenderPassDescriptor]);
    if (!pass)
        return;

    const int colorCount = std::clamp(s_Active.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceMetalColor* surface = AsMetalColor(s_Active.color[i]);
        if (IsPlaceholder(surface))
            continue;
        // The back buffer at the frame's first pass: the drawable goes where
        // the surface renders or resolves to; without one the surface keeps
        // its texture.
        if (surface->drawableSource != nullptr)
        {
            metal::MTLTexture* drawable = AcquireNextDrawableTexture(surface->drawableSource);
            // Cleared even when no drawable came, so later passes on this surface do not take
            // another one until a source is set again.
            surface->drawableSource = nullptr;
            if (drawable != nullptr)
                SetSurfaceTextureMetal(surface->resolveOrStencilTexture != nullptr ? surface->resolveOrStencilTexture
                                                                                   : surface->texture,
                                       drawable);
        }
        metal::MTLTexture* render = surface->texture;
        metal::MTLTexture* resolve = nullptr;
        // Only a multisampled surface has something to resolve. With the single-sample flag, and
        // no store-and-resolve, the pass draws straight into the resolve texture. A 4-sample
        // surface then has its one-sample texture as the attachment and no resolve target.
        if (surface->samples >= 2)
        {
            resolve = surface->resolveOrStencilTexture;
            if ((surface->resolveFlags & kMetalResolveFlagSingleSample) != 0 && !storeAndResolve && resolve != nullptr)
            {
                render = resolve;
                resolve = nullptr;
            }
        }
        if (render == nullptr)
            continue;
        metal::StrongRef<metal::MTLRenderPassColorAttachmentDescriptor> attachment =
            metal::New<metal::MTLRenderPassColorAttachmentDescriptor>(
                gMetalClasses[kMetalClassRenderPassColorAttachmentDescriptor]);
        if (!attachment)
            continue;
        attachment->setTexture(render);
        // Uses the texture really attached, which may be the resolve texture, so the level is
        // clamped to that one's count.
        ApplySlice(*attachment, GetAttachmentSliceMetal(*surface, render, s_Active));
        attachment->setClearColor(metal::MTLClearColorMake(color.r, color.g, color.b, color.a));
        attachment->setLoadAction(LoadActionMetal(s_Active.colorLoadAction[i], (clearFlags & 1) != 0));
        // Comes after the choice above: when drawing goes straight to the resolve texture, resolve
        // is null and a plain store or don't care is picked.
        attachment->setStoreAction(
            ColorStoreActionMetal(s_Active.colorStoreAction[i], resolve != nullptr, storeAndResolve));
        attachment->setResolveTexture(resolve);
        // The slot number is kept even when earlier surfaces were skipped, because fragment
        // outputs are matched to attachments by index.
        pass->colorAttachments()->setObjectAtIndexedSubscript(attachment, metal::NSUInteger(i));
    }

    RenderSurfaceMetalDepth* surface = AsMetalDepth(s_Active.depth);
    if (!IsPlaceholder(surface))
    {
        const bool singleSample = (surface->resolveFlags & kMetalResolveFlagSingleSample) != 0 && !storeAndResolve;
        // Made when a pass first needs them.
        if (surface->samples >= 2 && singleSample && surface->resolvedDepthTexture == nullptr)
            CreateResolvedDepthTexturesMetal(surface, surface->depthFormat);
        // Multisampled depth and stencil are not stored, whatever the setup asked. The change is
        // made in s_Active, so it also holds for passes reopened on these targets.
        if (surface->samples >= 2)
            s_Active.depthStoreAction = 1;
        // Depth and stencil share one load and one store action from the setup; only the clear
        // flags tell them apart.
        const bool loadClear = s_Active.depthLoadAction == 1;
        const bool loadDrop = s_Active.depthLoadAction == 2;
        const metal::MTLStoreAction store =
            s_Active.depthStoreAction == 1 ? metal::MTLStoreActionDontCare : metal::MTLStoreActionStore;
        if (surface->texture != nullptr)
        {
            metal::MTLTexture* texture = singleSample && surface->resolvedDepthTexture != nullptr
                                             ? surface->resolvedDepthTexture
                                             : surface->texture;
            metal::StrongRef<metal::MTLRenderPassDepthAttachmentDescriptor> attachment =
                metal::New<metal::MTLRenderPassDepthAttachmentDescriptor>(
                    gMetalClasses[kMetalClassRenderPassDepthAttachmentDescriptor]);
            if (attachment)
            {
                attachment->setTexture(texture);
                ApplySlice(*attachment, GetAttachmentSliceMetal(*surface, texture, s_Active));
                // Depth runs reversed: the far plane is 0.
                attachment->setClearDepth(1.0 - double(depth));
                // A clear from either source comes before don't care, and don't care before load.
                // Flag 2 therefore clears depth even where the setup's action is 2.
                attachment->setLoadAction((clearFlags & 2) != 0 || loadClear ? metal::MTLLoadActionClear
                                          : loadDrop                         ? metal::MTLLoadActionDontCare
                                                                             : metal::MTLLoadActionLoad);
                attachment->setStoreAction(store);
                // Replaces the store action just set. The samples themselves are dropped at the
                // end of the pass, so on GPUs that resolve depth the resolved texture is where the
                // depth survives.
                if (surface->resolvedDepthTexture != nullptr &&
                    (surface->resolveFlags & kMetalResolveFlagSingleSample) == 0 && caps.hasDepthMSAAResolve &&
                    !storeAndResolve)
                {
                    attachment->setStoreAction(metal::MTLStoreActionMultisampleResolve);
                    attachment->setResolveTexture(surface->resolvedDepthTexture);
                }
                pass->setDepthAttachment(attachment);
            }
        }
        // On a depth record this field holds the stencil texture; on a colour record the same
        // field is the resolve target.
        if (surface->resolveOrStencilTexture != nullptr)
        {
            metal::MTLTexture* texture = singleSample && surface->resolvedStencilTexture != nullptr
                                             ? surface->resolvedStencilTexture
                                             : surface->resolveOrStencilTexture;
            metal::StrongRef<metal::MTLRenderPassStencilAttachmentDescriptor> attachment =
                metal::New<metal::MTLRenderPassStencilAttachmentDescriptor>(
                    gMetalClasses[kMetalClassRenderPassStencilAttachmentDescriptor]);
            if (attachment)
            {
                attachment->setTexture(texture);
                ApplySlice(*attachment, GetAttachmentSliceMetal(*surface, texture, s_Active));
                attachment->setClearStencil(uint32_t(stencil));
                attachment->setLoadAction((clearFlags & 4) != 0 || loadClear ? metal::MTLLoadActionClear
                                          : loadDrop                         ? metal::MTLLoadActionDontCare
                                                                             : metal::MTLLoadActionLoad);
                attachment->setStoreAction(store);
                if (surface->resolvedStencilTexture != nullptr &&
                    (surface->resolveFlags & kMetalResolveFlagSingleSample) != 0 && caps.hasDepthMSAAResolve &&
                    !storeAndResolve)
                    attachment->setLoadAction(metal::MTLLoadActionClear);
                pass->setStencilAttachment(attachment);
            }
        }
    }

    if (!EnsureCommandBufferMetal())
        return;
    // A compute encoder still open on the command buffer has to end before Metal lets a render
    // encoder begin.
    m_Commands.EndComputeEncoder();
    m_Commands.BeginRenderEncoder(pass);
    if (m_Commands.RenderEncoder() == nullptr)
        return;
    // A new Metal encoder carries nothing over from the last one, so remembered textures and
    // samplers are bound again and the device's cached state is invalidated.
    m_TextureManager.Rebind(*m_Device, m_Commands.RenderEncoder());
    InvalidateState();
    s_PassOpen = true;
    // The applied rectangles may have been set while no encoder existed; this is where they take
    // effect. A disabled scissor needs no call, as a new encoder starts with the whole target.
    ApplyViewportMetal();
    ApplyScissorMetal();
}

void GfxDeviceMetal::EndRenderPassMetal()
{
    // A pass already closed for a blit stops here too, and s_Active then keeps its targets.
    if (!s_PassOpen)
        return;
    m_Commands.EndRenderEncoder();
    const int colorCount = std::clamp(s_Active.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceMetal* surface = s_Active.color[i] != nullptr ? AsMetal(s_Active.color[i]) : nullptr;
        // Both flags are needed: the texture must have levels, and the surface must ask for them
        // to be filled at the end of a pass. The blit encoder can be made only because the render
        // encoder has ended above.
        const uint32_t wanted = kMetalSurfaceHasMipmaps | kMetalSurfaceGenerateMips;
        if (surface == nullptr || surface->texture == nullptr || (surface->flags & wanted) != wanted)
            continue;
        if (metal::MTLBlitCommandEncoder* blit =
                metal::Send(m_Commands.CommandBuffer(), &metal::MTLCommandBuffer::blitCommandEncoder))
        {
            blit->generateMipmapsForTexture(surface->texture);
            blit->endEncoding();
        }
    }
    // Drawing falls back to the back buffer. When called from ApplyRenderTargetsMetal this lasts
    // only until the new setup is copied in.
    s_Active.color[0] = &s_BackBufferColor;
    s_Active.depth = &s_BackBufferDepth;
    s_Active.mipLevel = 0;
    s_AppliedViewport = RectInt(0, 0, s_BackBufferColor.width, s_BackBufferColor.height);
    s_AppliedScissor = s_AppliedViewport;
    s_PassOpen = false;
    m_RenderPassFormatIndex = -1;
}

void GfxDeviceMetal::ApplyRenderTargetsMetal(const GfxRenderTargetSetup& setup)
{
    // On these devices a multisampled surface loses its resolve flags when it leaves its slot;
    // moving from slot 0 to slot 1 counts as leaving. This must run before EndRenderPassMetal,
    // which puts the back buffer in place of the old colour 0 and depth.
    if (GetGraphicsCaps().metal.dropsUnboundResolveFlags)
    {
        const int colorCount = std::clamp(s_Active.colorCount, 0, kMaxSupportedRenderTargets);
        for (int i = 0; i < colorCount; ++i)
        {
            RenderSurface* active = s_Active.color[i];
            if (active != nullptr && active->samples >= 2 && setup.color[i] != active)
                AsMetal(active)->resolveFlags = 0;
        }
        if (s_Active.depth != nullptr && s_Active.depth->samples >= 2 && setup.depth != s_Active.depth)
            AsMetal(s_Active.depth)->resolveFlags = 0;
    }
    // The old pass ends while s_Active still names its surfaces, since their mipmaps are generated
    // from there. Only then may the new setup replace them.
    EndRenderPassMetal();
    s_Active = setup;
    s_PassOpen = false;
    // New targets start with viewport and scissor over the whole level, so a caller that wants
    // other rectangles sets them after the targets.
    s_AppliedViewport = TargetRect(setup);
    s_AppliedScissor = s_AppliedViewport;
}

void GfxDeviceMetal::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    // Load and store actions are left out of the comparison on purpose: a setup that differs only
    // in those must not break an open pass. All colour slots are compared, also those past
    // colorCount.
    const bool same = std::equal(std::begin(setup.color), std::end(setup.color), std::begin(s_Active.color)) &&
                      setup.depth == s_Active.depth && setup.colorCount == s_Active.colorCount &&
                      setup.mipLevel == s_Active.mipLevel && setup.cubemapFace == s_Active.cubemapFace &&
                      setup.depthSlice == s_Active.depthSlice;
    if (same)
    {
        // The open pass goes on. Before it opens, the newest actions are the
        // ones it begins with: the frame's back buffer is bound again with
        // clear actions each frame.
        if (!s_PassOpen)
        {
            std::copy(std::begin(setup.colorLoadAction), std::end(setup.colorLoadAction),
                      std::begin(s_Active.colorLoadAction));
            std::copy(std::begin(setup.colorStoreAction), std::end(setup.colorStoreAction),
                      std::begin(s_Active.colorStoreAction));
            s_Active.depthLoadAction = setup.depthLoadAction;
            s_Active.depthStoreAction = setup.depthStoreAction;
        }
        return;
    }
    m_RenderPassFormatIndex = -1;
    // Counts real changes only; binding the same targets again has returned above.
    GetFrameStats().GetDrawCounters().renderTargetSwitches += 1;
    ApplyRenderTargetsMetal(setup);
}

// Before a pass opens, the clear becomes its load action, which costs no drawing. An open pass
// cannot change its load actions, so there a quad is drawn instead. The two calls take stencil and
// depth in opposite order.
void GfxDeviceMetal::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    clearFlags &= 7;
    if (!s_PassOpen)
        BeginRenderPassMetal(clearFlags, color, stencil, depth);
    else
        ClearWithQuadMetal(clearFlags, color, depth, stencil);
}

void GfxDeviceMetal::ApplyViewportMetal()
{
    if (metal::MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder())
        encoder->setViewport(ViewportOf(s_AppliedViewport));
}

// Does nothing while scissoring is off, so DisableScissor has to send its rectangle itself.
void GfxDeviceMetal::ApplyScissorMetal()
{
    if (m_ScissorEnabled)
        if (metal::MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder())
            encoder->setScissorRect(ScissorOf(s_AppliedScissor));
}

// Keeps the caller's rectangle for GetViewport and works out the one for Metal. Only the back
// buffer is flipped, and that is decided by colour surface 0 at the time of the call, so targets
// must be set first.
void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    RectInt applied = rect;
    if (const RenderSurface* surface = s_Active.color[0]; surface != nullptr && surface->backBuffer != 0)
        FlipRectVertically(applied, surface->height);
    s_AppliedViewport = applied;
    if (s_PassOpen)
        ApplyViewportMetal();
}

RectInt GfxDeviceMetal::GetViewport() const
{
    return m_Viewport;
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    // Must be true before ApplyScissorMetal runs below, which otherwise skips the new rectangle.
    m_ScissorEnabled = true;
    RectInt applied = rect;
    if (const RenderSurface* surface = s_Active.color[0]; surface != nullptr && surface->backBuffer != 0)
        FlipRectVertically(applied, surface->height);
    s_AppliedScissor = applied;
    if (s_PassOpen)
        ApplyScissorMetal();
}

void GfxDeviceMetal::DisableScissor()
{
    const RenderSurface* surface = s_Active.color[0];
    s_AppliedScissor = surface != nullptr ? RectInt(0, 0, surface->width, surface->height) : RectInt(0, 0, 0, 0);
    // m_Scissor is kept, so GetScissorRect still returns the last rectangle while scissoring is
    // off.
    m_ScissorEnabled = false;
    // Metal always scissors: an open pass goes back to the whole target.
    if (s_PassOpen)
        if (metal::MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder())
            encoder->setScissorRect(ScissorOf(s_AppliedScissor));
}

bool GfxDeviceMetal::IsScissorEnabled() const
{
    return m_ScissorEnabled;
}

RectInt GfxDeviceMetal::GetScissorRect() const
{
    return m_Scissor;
}

// --- Surfaces ---------------------------------------------------------------------------------

RenderSurface* GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    // An index outside the slots gives null, as does a slot with no surface.
    return index >= 0 && index < kMaxSupportedRenderTargets ? s_Active.color[index] : nullptr;
}

RenderSurface* GfxDeviceMetal::GetActiveRenderDepthSurface() const
{
    return s_Active.depth;
}

int GfxDeviceMetal::GetActiveRenderTargetCount() const
{
    return s_Active.colorCount;
}

void GfxDeviceMetal::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    EndRenderPassMetal();
}

// Encodes no commands: the destination is pointed at the source's resolve texture. Metal writes
// that texture when the pass ends, so the pixels are complete only after that.
void GfxDeviceMetal::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    RenderSurfaceMetalColor* from = AsMetalColor(source);
    RenderSurfaceMetal* to = destination != nullptr ? AsMetal(destination) : nullptr;
    if (from == nullptr || to == nullptr)
        return;
    // The pass's store action made the resolve; the destination names it.
    SetSurfaceTextureMetal(to->texture, from->resolveOrStencilTexture);
    to->textureID = from->textureID;
}

// The source is the active depth surface, which CloseForBlit leaves in s_Active; the first
// argument is not used. Level 0 of slice 0 is copied at the source's full size, so the destination
// must be at least as large and, as Metal requires for a texture copy, match in format and sample
// count.
void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurface*, RenderSurface* depth)
{
    CloseForBlit(*this);
    const RenderSurfaceMetal* source = s_Active.depth != nullptr ? AsMetal(s_Active.depth) : nullptr;
    const RenderSurfaceMetal* destination = depth != nullptr ? AsMetal(depth) : nullptr;
    if (source == nullptr || destination == nullptr || source->texture == nullptr || destination->texture == nullptr ||
        !EnsureCommandBufferMetal())
        return;
    metal::MTLBlitCommandEncoder* blit = m_Commands.CommandBuffer()->blitCommandEncoder();
    if (blit == nullptr)
        return;
    blit->copyFromTexture(source->texture, 0, 0, metal::MTLOrigin{},
                          metal::MTLSize{metal::NSUInteger(source->width), metal::NSUInteger(source->height), 1},
                          destination->texture, 0, 0, metal::MTLOrigin{});
    blit->endEncoding();
}

// Marks the surface's own record as don't care (2). Actions already copied into s_Active stay as
// they are.
void GfxDeviceMetal::DiscardContents(RenderSurface*& surface)
{
    if (surface != nullptr)
        surface->loadAction = 2;
}

// Replaces the whole set of resolve flags, the single-sample one included. They are read when a
// pass begins, so an open pass goes on as it was.
void GfxDeviceMetal::SetRenderSurfaceUserFlags(RenderSurface* surface, int value)
{
    if (surface != nullptr)
        AsMetal(surface)->resolveFlags = value;
}

void GfxDeviceMetal::GenerateMips(RenderSurface* surface)
{
    // Tested before the pass is closed, so a call with nothing to do does not split it. Unlike at
    // the end of a pass, the surface need not carry the generate flag.
    const RenderSurfaceMetal* record = surface != nullptr ? AsMetal(surface) : nullptr;
    if (record == nullptr || record->texture == nullptr || (record->flags & kMetalSurfaceHasMipmaps) == 0)
        return;
    CloseForBlit(*this);
    if (!EnsureCommandBufferMetal())
        return;
    if (metal::MTLBlitCommandEncoder* blit = m_Commands.CommandBuffer()->blitCommandEncoder())
    {
        blit->generateMipmapsForTexture(record->texture);
        blit->endEncoding();
    }
}

// --- Copies ---------------------------------------------------------------------------------------

void CopyTextureMetal(GfxDeviceMetal& device, const MetalTextureCopyPlan& plan, const MetalTextureCopyRange& range)
{
    if (plan.source == nullptr || plan.destination == nullptr)
        return;
    CloseForBlit(device);
    if (!plan.bitwiseCopy)
    {
        // Between formats a blit encoder cannot copy: drawn, level by level.
        MetalBlitShader& shader = device.GetCopyBlitShaderMetal();
        // The drawn path handles whole textures and single elements; for a region, or a
        // destination the shader cannot prepare for, nothing is copied.
        if (range.kind == MetalTextureCopyRange::kRegion || !shader.Prepare(plan.destination))
            return;
        if (range.kind == MetalTextureCopyRange::kElement)
            shader.Blit(device, plan.source, range.sourceSlice, range.sourceLevel, range.destinationSlice,
                        range.destinationLevel);
        else
            for (metal::NSUInteger slice = 0; slice < plan.sliceCount; ++slice)
                for (metal::NSUInteger level = 0; level < plan.levelCount; ++level)
                    shader.Blit(device, plan.source, slice, level, slice, level);
        return;
    }
    if (!device.EnsureCommandBufferMetal())
        return;
    metal::MTLBlitCommandEncoder* blit = device.GetCommandState().CommandBuffer()->blitCommandEncoder();
    if (blit == nullptr)
        return;
    const metal::MTLTexture& source = *plan.source;
    // A block size of 0 counts as 1, so it can serve as the smallest copy size below.
    const metal::NSUInteger block = std::max<metal::NSUInteger>(plan.blockSize, 1);
    // Raises each size to at least one block, since small levels of a compressed texture still
    // fill a whole one. With 4 x 4 blocks, level 3 of a 16 x 8 texture is 2 x 1 and is copied as 4
    // x 4. Depth is raised to 1, as shifting a 2D texture's depth of 1 gives 0.
    auto copy = [&](metal::NSUInteger sourceSlice, metal::NSUInteger sourceLevel, metal::NSUInteger destinationSlice,
                    metal::NSUInteger destinationLevel, metal::MTLOrigin from, metal::MTLSize size, metal::MTLOrigin to)
    {
        size.width = std::max(size.width, block);
        size.height = std::max(size.height, block);
        size.depth = std::max<metal::NSUInteger>(size.depth, 1);
        blit->copyFromTexture(plan.source, sourceSlice, sourceLevel, from, size, plan.destination, destinationSlice,
                              destinationLevel, to);
    };
    const metal::MTLSize whole{source.width(), source.height(), source.depth()};
    auto levelSize = [&](metal::NSUInteger level) {
        return metal::MTLSize{whole.width >> level, whole.height >> level, whole.depth >> level};
    };
    switch (range.kind)
    {
    case MetalTextureCopyRange::kWhole:
        // Slice and level numbers are the same on both sides, so the destination needs at least
        // the plan's counts of each.
        for (metal::NSUInteger slice = 0; slice < plan.sliceCount; ++slice)
            for (metal::NSUInteger level = 0; level < plan.levelCount; ++level)
                copy(slice, level, slice, level, metal::MTLOrigin{}, levelSize(level), metal::MTLOrigin{});
        break;
    case MetalTextureCopyRange::kElement:
        // The size comes from the source level, whatever level it lands in: level 2 of a 256-wide
        // source is 64 wide and can fill level 0 of a 64-wide destination.
        copy(range.sourceSlice, range.sourceLevel, range.destinationSlice, range.destinationLevel, metal::MTLOrigin{},
             levelSize(range.sourceLevel), metal::MTLOrigin{});
        break;
    case MetalTextureCopyRange::kRegion:
        // A region is given in its level's own texels.
        copy(range.sourceSlice, range.sourceLevel, range.destinationSlice, range.destinationLevel, range.sourceOrigin,
             range.size, range.destinationOrigin);
        break;
    }
    // The blit encoder has to end before another encoder opens on this command buffer; the next
    // draw then opens a new pass on the targets in s_Active.
    blit->endEncoding();
}
