#pragma once

// The framebuffer state of one graphics context: the context's default
// framebuffer and its attachments described as render surfaces, the setup
// the engine asked for (current) against the one bound in GL (bound), and
// the lazy binding with viewport, scissor and the one-shot load and store
// actions that happens right before the next draw, clear, readback or
// plug-in call. Framebuffer objects are cached per context by key.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"

#include <cstdint>
#include <map>

class GraphicsContextGLES;

// Flags of a render surface read here.
constexpr uint32_t kSurfaceFlagHasMips = 1u << 1;
constexpr uint32_t kSurfaceFlagNoStorage = 1u << 6;
constexpr uint32_t kSurfaceFlagAutoMips = 1u << 7;
// Load action 2: the contents are not needed when the surface is next bound;
// store action 1: not needed once it is unbound.
constexpr uint8_t kLoadActionDontCare = 2;
constexpr uint8_t kStoreActionDontCare = 1;
// Setup flag bit 4: applied even when unchanged, and bound at once.
constexpr uint32_t kRenderTargetSetupForce = 1u << 4;

struct RenderSurfaceGLES : RenderSurface
{
    // Shared by a surface and its aliases.
    int32_t* refCount;
    // 0 when the surface is a texture.
    GLuint renderbuffer;
    int32_t format;
    GLuint stencilRenderbuffer;
};

struct FramebufferKeyGLES
{
    int32_t colorCount = 0;
    uint32_t colorTextures[kMaxSupportedRenderTargets] = {};
    GLuint colorRenderbuffers[kMaxSupportedRenderTargets] = {};
    uint32_t depthTexture = 0;
    GLuint depthRenderbuffer = 0;
    GLuint stencilRenderbuffer = 0;
    int32_t mipLevel = 0;
    int32_t depthSlice = -1;
    int32_t cubeFace = -1;
    bool hasDepth = false;

    static FramebufferKeyGLES FromSetup(const GfxRenderTargetSetup& setup);
    bool operator<(const FramebufferKeyGLES& o) const;
    bool operator==(const FramebufferKeyGLES& o) const { return !(*this < o) && !(o < *this); }
};

// A rectangle GL has not been given (after a full rebind).
constexpr RectInt kUnknownRectGLES = RectInt(0, 0, -1, -1);

struct FramebufferStateGLES
{
    std::map<FramebufferKeyGLES, ContextNameGLES> cache;
    GfxRenderTargetSetup defaultSetup;
    GfxRenderTargetSetup boundSetup;
    ContextNameGLES boundFramebuffer;
    RectInt appliedViewport = kUnknownRectGLES;
    RectInt appliedScissor = kUnknownRectGLES;
    bool boundValid = false;
    GfxRenderTargetSetup currentSetup;
    ContextNameGLES currentFramebuffer;
    RectInt requestedViewport;
    RectInt requestedScissor;
    bool currentValid = false;
    bool rebindPending = true;
    GraphicsContextGLES* context = nullptr;
    ApiLayerGLES* api = nullptr;
    TextureBlitterGLES blitter;
    ContextNameGLES defaultFramebuffer;
    RenderSurfaceGLES defaultColor = {};
    RenderSurfaceGLES defaultDepth = {};
    // Surfaces destroyed while another context was current.
    dynamic_array<TextureID> forgetTextures{kMemGfxDevice};
    dynamic_array<GLuint> forgetRenderbuffers{kMemGfxDevice};
};

// A new state: empty cache, every setup over the default surfaces, a rebind
// pending and the current setup not yet valid.
void InitFramebufferStateGLES(FramebufferStateGLES& state, GraphicsContextGLES* context, ApiLayerGLES* api,
                              GLContextHandle handle);
// The framebuffer state of the running device's current context, or null.
FramebufferStateGLES* GetCurrentFramebufferStateGLES();
ContextNameGLES GetOrCreateFramebufferGLES(FramebufferStateGLES& state, const GfxRenderTargetSetup& setup);
// The shell's own framebuffer object, made in the context, for the setup.
void RegisterFramebufferGLES(FramebufferStateGLES& state, const GfxRenderTargetSetup& setup, GLuint framebuffer,
                             GLContextHandle context);
void SetDefaultFramebufferGLES(FramebufferStateGLES& state, const RenderSurfaceGLES& color,
                               const RenderSurfaceGLES& depth, ContextNameGLES handle);
// Records the setup; binds nothing.
void SetCurrentTargetsGLES(FramebufferStateGLES& state, const GfxRenderTargetSetup& setup);
enum BindTargetsGLES : int
{
    kBindDefaultTargets = 0,
    kBindCurrentTargets = 1,
    kBindBoundTargetsAgain = 2,
};
void BindTargetsGLES(FramebufferStateGLES& state, int which);
// Binds the current setup when a rebind is pending, then acts on the load
// actions (the discarded contents are invalidated and cleared).
void ApplyPendingFramebufferGLES(FramebufferStateGLES& state);
// The GL binding is taken as the bound framebuffer; applied viewport and
// scissor are forgotten; a rebind is pending.
void MarkFullRebindGLES(FramebufferStateGLES& state);
// After a surface went: a bound setup that used it is replaced by the
// current one (or the default), a current one by the default.
void RebindAfterDestroyGLES(FramebufferStateGLES& state);
// Back to the context's default framebuffer, described afresh.
void ResetToDefaultFramebufferGLES(FramebufferStateGLES& state);
// Invalidates the flagged colour attachments and depth with stencil of
// what is bound, where the capabilities have invalidation.
void InvalidateAttachmentsGLES(FramebufferStateGLES& state, uint32_t colorFlags, bool depth);
// Store action 1 of the bound surfaces: reset and invalidated.
void DiscardStoredContentsGLES(FramebufferStateGLES& state);
// The requested rectangles, given to GL at once unless a rebind is pending.
void SetViewportGLES(FramebufferStateGLES& state, const RectInt& rect);
void SetScissorGLES(FramebufferStateGLES& state, const RectInt& rect);
