// The shell calls GL itself: with the prototypes the engine's headers leave out.
#define GL_GLES_PROTOTYPES 1
#include <GLES3/gl32.h>

#include "Classes/Corva/DisplaySurface.h"
#include "Classes/RenderPluginDelegate.h"

#include "Classes/Corva/CVTextureCache.h"
#include "Classes/Corva/DisplayManager.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/GLLayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <EGL/egl.h>

#include <exception>

namespace
{
// Path handed to the assertion handler together with the failing function's name and line.
constexpr const char* kSourceFile = "Classes/Corva/DisplaySurfaceGLES.cpp";

// Zero until one of the init functions fills it. With these zeros the build steps make no
// multisample target and a depth buffer without stencil, so the capabilities have to be set before
// the first surface is built.
DisplaySurfaceCapabilities s_Capabilities = {};
std::shared_ptr<uikit::GLContext> s_ShellMainContext;

typedef void (*DiscardFramebufferProc)(GLenum target, GLsizei count, const GLenum* attachments);

// OpenGL ES 2 has its extension's entry point; 3 the core one.
void Discard(const CorvaDisplaySurfaceGLES* surface, GLenum target, GLsizei count, const GLenum* attachments)
{
    if (surface->api == apiOpenGLES3)
    {
        glInvalidateFramebuffer(target, count, attachments);
        return;
    }
    // Looked up on the first call that is not OpenGL ES 3 and kept for the life of the process.
    // When the lookup gives null the call does nothing, which costs speed but not correctness,
    // since a discard is just a hint that the contents are no longer needed.
    static const DiscardFramebufferProc discard =
        reinterpret_cast<DiscardFramebufferProc>(eglGetProcAddress("glDiscardFramebufferEXT"));
    if (discard != nullptr)
        discard(target, count, attachments);
}

// Whether the surface's context discards what it draws (OpenGL ES 3 only).
bool DrawsDiscarded(const CorvaDisplaySurfaceGLES* surface)
{
    // The API test comes first on purpose: OpenGL ES 2 does not know GL_RASTERIZER_DISCARD, and
    // asking about it there would raise a GL error.
    return surface->api == apiOpenGLES3 && glIsEnabled(GL_RASTERIZER_DISCARD) == GL_TRUE;
}

// Mesa has no GL_APPLE_framebuffer_multisample: OpenGL ES 2 never gets here
// with multisampling on, and OpenGL ES 3 has the core calls.
void MultisampleStorage(GLsizei samples, GLenum format, GLsizei width, GLsizei height)
{
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
}

// Takes the surface's field by reference and sets it to 0. A name of 0 means "not built"
// throughout: it makes a second free harmless, and it is what the choice between the multisample,
// target and system framebuffer tests.
void DeleteFramebuffer(uint32_t& name)
{
    if (name != 0)
        glDeleteFramebuffers(1, &name);
    name = 0;
}

// Same contract as DeleteFramebuffer. GL detaches a deleted renderbuffer from the currently bound
// framebuffer alone; another framebuffer that still has it attached keeps its storage alive.
void DeleteRenderbuffer(uint32_t& name)
{
    if (name != 0)
        glDeleteRenderbuffers(1, &name);
    name = 0;
}

// A null surface counts as not Metal, so a caller about to cast to the OpenGL ES record has to
// test for null itself.
bool IsMetal(const CorvaDisplaySurfaceBase* surface)
{
    return surface != nullptr && surface->api == apiMetal;
}
} // namespace

int32_t CorvaSelectedRenderingAPI()
{
    return GetShellRenderingAPI();
}

DisplaySurfaceCapabilities& GetDisplaySurfaceCapabilities()
{
    return s_Capabilities;
}

void SetShellMainGLContext(std::shared_ptr<uikit::GLContext> context)
{
    s_ShellMainContext = std::move(context);
}

// Returns a reference to the stored pointer, so what the caller sees changes with the next
// SetShellMainGLContext. Copy it to hold on to the context.
const std::shared_ptr<uikit::GLContext>& GetShellMainGLContext()
{
    return s_ShellMainContext;
}

std::shared_ptr<uikit::GLContext> MakeSharedContext(const std::shared_ptr<uikit::GLContext>& context)
{
    if (!context)
        return uikit::GLContext::Create(0);
    // The new context takes its API from the given one, because contexts of a share group have to
    // agree on it. A failure is logged and reaches the caller as null.
    std::shared_ptr<uikit::GLContext> made = uikit::GLContext::Create(context->API(), context.get());
    if (!made)
        LogReportFormat(kLogModeError, 0, "MakeSharedContext: %s", uikit::GLContext::LastError().c_str());
    return made;
}

bool MakeContextCurrentForEngine(const std::shared_ptr<uikit::GLContext>& context)
{
    // Making the current context current again would only flush it.
    if (context == uikit::GLContext::Current())
        return true;
    // The engine is told after the switch has succeeded. On failure it hears nothing and goes on
    // assuming the previous context, which is why callers have to look at the result. A null
    // context is valid here: it leaves none current and the engine gets a null handle.
    if (!uikit::GLContext::SetCurrent(context))
        return false;
    CorvaNotifyCurrentContextGLES(context ? context->NativeHandle() : nullptr);
    return true;
}

// ---- the scoped current context ----

ScopedCurrentContext::ScopedCurrentContext(const std::shared_ptr<uikit::GLContext>& context)
{
    Switch(context);
}

ScopedCurrentContext::ScopedCurrentContext(const CorvaDisplaySurfaceBase* surface)
{
    // Metal has no current context, so for a Metal or null surface the scope does nothing and
    // IsCurrent() stays true. The test also guards the cast below, which is valid for an OpenGL ES
    // record alone.
    if (surface == nullptr || IsMetal(surface))
        return;
    Switch(static_cast<const CorvaDisplaySurfaceGLES*>(surface)->context);
}

void ScopedCurrentContext::Switch(const std::shared_ptr<uikit::GLContext>& context)
{
    // The render thread lets go of the context only with the device.
    if (context && !IsRealGfxDeviceThread())
        if (GfxDevice* device = GetUncheckedGfxDevice())
        {
            // Ownership is taken before asking which context is current, since a context can be
            // current on one thread at a time and the render thread has to give it up first. The
            // device is remembered so that the destructor releases exactly what was taken; it
            // stays null when this thread already is the device's thread or there is no device.
            device->AcquireThreadOwnership();
            m_HeldDevice = device;
        }
    // Already current (every frame): nothing to switch or to put back, and
    // the thread holds the context; no references taken.
    if (!context || uikit::GLContext::IsCurrent(context.get()))
    {
        // A null context ends here as not current, with nothing switched. An already current one
        // ends here as current, and the destructor then leaves it in place.
        m_Current = context != nullptr;
        return;
    }
    // The previous context is remembered before the switch and may be null. m_Switched is set even
    // if the switch fails; the destructor then asks for the context that was current before, and
    // MakeContextCurrentForEngine returns early if it still is.
    m_Previous = uikit::GLContext::Current();
    m_Context = context;
    m_Switched = true;
    m_Current = MakeContextCurrentForEngine(context);
}

ScopedCurrentContext::~ScopedCurrentContext()
{
    // A destructor must not let an exception out, so a failure to restore the context ends the
    // process here explicitly.
    try
    {
        if (m_Switched)
            MakeContextCurrentForEngine(m_Previous);
    }
    catch (...)
    {
        std::terminate();
    }
    // Undoes Switch in reverse: the context goes back first, the device second. Releasing the
    // device earlier would let the render thread start while this thread was still changing the
    // context.
    if (m_HeldDevice != nullptr)
        m_HeldDevice->ReleaseThreadOwnership();
}

// ---- capabilities ----

void InitRenderingGLES()
{
    const int32_t api = CorvaSelectedRenderingAPI();
    if (api == apiMetal)
        uikit::HandleAssertionFailure("InitRenderingGLES", "", kSourceFile, __LINE__,
                                      "CorvaSelectedRenderingAPI() != apiMetal");
    if (api == apiOpenGLES3)
    {
        // Framebuffer invalidation, multisample renderbuffers and packed depth-stencil are core in
        // OpenGL ES 3, so no extension is looked up.
        s_Capabilities.supportsDiscard = true;
        s_Capabilities.supportsMultisample = true;
        s_Capabilities.supportsPackedDepthStencil = true;
        return;
    }
    s_Capabilities.supportsDiscard = CorvaHasGLESExtension("GL_EXT_discard_framebuffer");
    s_Capabilities.supportsMultisample = CorvaHasGLESExtension("GL_APPLE_framebuffer_multisample");
    s_Capabilities.supportsPackedDepthStencil = CorvaHasGLESExtension("GL_OES_packed_depth_stencil");
}

// ---- system buffers ----

void FreeSystemBuffersGLES(CorvaDisplaySurfaceGLES* surface)
{
    // Scopes nest freely: when a build step calls its free step, the inner scope finds the context
    // already current, switches nothing and leaves the restoring to the outer one.
    ScopedCurrentContext current(surface);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, 0);
    if (surface->systemColorRenderbuffer != 0)
    {
        // The storage call with no layer acts on the bound renderbuffer, so the renderbuffer is
        // bound for it and must not be deleted until it has been made.
        glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
        if (surface->context)
            surface->context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        DeleteRenderbuffer(surface->systemColorRenderbuffer);
    }
    // Without other targets the depth buffer hangs on the system framebuffer.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        DeleteRenderbuffer(surface->depthRenderbuffer);
    // Goes last, after the depth test above. That test reads the target and multisample names, so
    // it depends on their still describing the old surface, that is, on the system buffers being
    // freed before the targets are rebuilt.
    DeleteFramebuffer(surface->systemFramebuffer);
}

void BuildSystemBuffersGLES(CorvaDisplaySurfaceGLES* surface)
{
    ScopedCurrentContext current(surface);
    FreeSystemBuffersGLES(surface);
    // Without a layer the names stay 0 after the free, and PresentSurfaceGLES then returns early
    // for this surface.
    if (!surface->layer)
        return;
    surface->layer->SetOpaque(true);
    surface->layer->SetRetainedBacking(false);
    surface->layer->SetColorFormat(uikit::kColorFormatRGBA8);
    // The multisample storage and the engine's wrappers read this format, so the system buffers
    // have to be built before the targets. It also has to match between the multisample buffer and
    // what it resolves into, as OpenGL ES 3 refuses a multisample blit between different formats.
    surface->colorFormat = GL_RGBA8;

    glGenRenderbuffers(1, &surface->systemColorRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    if (surface->context)
        surface->context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, surface->layer);
    glGenFramebuffers(1, &surface->systemFramebuffer);
    CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, surface->systemFramebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              surface->systemColorRenderbuffer);
}

// ---- offscreen and multisample targets ----

void FreeTargetBuffersGLES(CorvaDisplaySurfaceGLES* surface)
{
    ScopedCurrentContext current(surface);
    // A texture that came from the texture cache is not deleted by name; it goes with the cache
    // objects released below. The test therefore has to run before that release.
    if (surface->targetColorRT != 0 && surface->cvTextureCacheTexture == nullptr)
        glDeleteTextures(1, &surface->targetColorRT);
    surface->targetColorRT = 0;
    CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, 0);
    CorvaBindFramebufferGLES(GL_READ_FRAMEBUFFER, 0);
    ReleaseCVTextureCacheObjects(surface);
    DeleteFramebuffer(surface->targetFramebuffer);
    DeleteRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

void BuildTargetBuffersGLES(CorvaDisplaySurfaceGLES* surface)
{
    ScopedCurrentContext current(surface);
    FreeTargetBuffersGLES(surface);
    const GLsizei width = GLsizei(surface->targetWidth), height = GLsizei(surface->targetHeight);
    // An offscreen target is needed when the engine renders at another size or the image must be
    // readable through the texture cache. For example, 1280x720 on a 1920x1080 system surface gets
    // one; 1920x1080 on the same surface without the cache does not, and the engine draws into the
    // system or multisample framebuffer directly.
    const bool offscreen = surface->targetWidth != surface->systemWidth ||
                           surface->targetHeight != surface->systemHeight || surface->useTextureCache != 0;
    if (offscreen)
    {
        if (surface->useTextureCache != 0)
            surface->cvTextureCache = CreateCVTextureCache();
        // Tests the cache and not the request: if no cache could be made, the target falls back to
        // an ordinary texture.
        if (surface->cvTextureCache != nullptr)
        {
            surface->cvTextureCacheTexture =
                CreateReadableRTFromCVTextureCache(surface->cvTextureCache, width, height, &surface->cvPixelBuffer);
            surface->targetColorRT = GetGLTextureFromCVTextureCache(surface->cvTextureCacheTexture);
        }
        else
            glGenTextures(1, &surface->targetColorRT);

        // The caller's 2D texture binding is saved here and put back once the framebuffer is set
        // up, so building a target leaves that binding unchanged.
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, surface->targetColorRT);
        // The texture has a single level, while GL's default minifying filter expects mipmaps and
        // would leave it incomplete. Clamping matters as well: OpenGL ES 2 samples textures whose
        // size is not a power of two only with clamped edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A cache texture already has the pixel buffer as its storage; allocating here would cut
        // it loose from that buffer.
        if (surface->cvTextureCacheTexture == nullptr)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &surface->targetFramebuffer);
        CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, surface->targetFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    // Independent of the offscreen target. With 4 samples and equal sizes there is a multisample
    // framebuffer but no target, and the resolve goes straight into the system framebuffer; with
    // different sizes both exist and the resolve goes into the target.
    if (s_Capabilities.supportsMultisample && surface->sampleCount >= 2)
    {
        glGenRenderbuffers(1, &surface->msaaColorRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        glGenFramebuffers(1, &surface->msaaFramebuffer);
        CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, surface->msaaFramebuffer);
        MultisampleStorage(surface->sampleCount, surface->colorFormat, width, height);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  surface->msaaColorRenderbuffer);
    }
}

// ---- depth ----

void FreeDepthBufferGLES(CorvaDisplaySurfaceGLES* surface)
{
    ScopedCurrentContext current(surface);
    DeleteRenderbuffer(surface->depthRenderbuffer);
}

void BuildDepthBufferGLES(CorvaDisplaySurfaceGLES* surface)
{
    ScopedCurrentContext current(surface);
    FreeDepthBufferGLES(surface);
    // The old buffer is already gone at this point, so the name stays 0 and BindEngineSurfacesGLES
    // gives the engine a placeholder depth surface.
    if (surface->disableDepthAndStencil != 0)
        return;
    const bool packed = s_Capabilities.supportsPackedDepthStencil;
    // Without packed depth-stencil the surface gets depth alone and no stencil attachment.
    surface->depthFormat = packed ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    glGenRenderbuffers(1, &surface->depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    const GLsizei width = GLsizei(surface->targetWidth), height = GLsizei(surface->targetHeight);
    // The mirror of the condition in BuildTargetBuffersGLES. Both have to agree, because a
    // framebuffer whose colour and depth differ in sample count is incomplete.
    if (!s_Capabilities.supportsMultisample || surface->sampleCount <= 1)
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, width, height);
    else
        MultisampleStorage(surface->sampleCount, surface->depthFormat, width, height);
    // The depth buffer is attached to the framebuffer the engine draws into, the same order of
    // preference as EngineFramebufferGLES. The targets must exist by now, otherwise it would end
    // up on the system framebuffer.
    const uint32_t framebuffer = surface->msaaFramebuffer != 0     ? surface->msaaFramebuffer
                                 : surface->targetFramebuffer != 0 ? surface->targetFramebuffer
                                                                   : surface->systemFramebuffer;
    CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    // One packed renderbuffer serves both attachment points.
    if (packed)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  surface->depthRenderbuffer);
}

// ---- engine surfaces ----

uint32_t EngineFramebufferGLES(const CorvaDisplaySurfaceGLES& surface)
{
    if (surface.msaaFramebuffer != 0)
        return surface.msaaFramebuffer;
    if (surface.targetFramebuffer != 0)
        return surface.targetFramebuffer;
    return surface.systemFramebuffer;
}

void BindEngineSurfacesGLES(CorvaDisplaySurfaceGLES* surface)
{
    ScopedCurrentContext current(surface);
    const CorvaSurfaceDesc target =
        MakeCorvaSurfaceDesc(surface->targetWidth, surface->targetHeight, surface->sampleCount);
    const CorvaSurfaceDesc system = MakeCorvaSurfaceDesc(surface->systemWidth, surface->systemHeight, 1);

    // The colour buffer and the framebuffer are chosen together, so the back buffer registered
    // below pairs the engine's surfaces with the framebuffer they are attached to.
    uint32_t framebuffer = surface->systemFramebuffer;
    if (surface->msaaFramebuffer != 0)
    {
        framebuffer = surface->msaaFramebuffer;
        surface->engineColorBuffer = WrapRenderBufferGLES(surface->engineColorBuffer, true, 0,
                                                          surface->msaaColorRenderbuffer, surface->colorFormat, target);
    }
    else if (surface->targetFramebuffer != 0)
    {
        framebuffer = surface->targetFramebuffer;
        surface->engineColorBuffer = WrapRenderBufferGLES(surface->engineColorBuffer, true, surface->targetColorRT, 0,
                                                          surface->colorFormat, target);
    }
    else
        surface->engineColorBuffer = WrapRenderBufferGLES(
            surface->engineColorBuffer, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, target);
    if (surface->depthRenderbuffer != 0)
        surface->engineDepthBuffer = WrapRenderBufferGLES(surface->engineDepthBuffer, false, 0,
                                                          surface->depthRenderbuffer, surface->depthFormat, target);
    else
        surface->engineDepthBuffer = MakePlaceholderSurface(surface->engineDepthBuffer, false, target);
    SetBackBufferGLES(surface->engineColorBuffer, surface->engineDepthBuffer, framebuffer);

    FreeEngineSurface(surface->systemColorBuffer);
    FreeEngineSurface(surface->systemDepthBuffer);
    surface->systemColorBuffer = nullptr;
    surface->systemDepthBuffer = nullptr;
    // Separate system surfaces exist just when the engine draws somewhere else. If it draws into
    // the system framebuffer, engineColorBuffer already wraps the system renderbuffer and these
    // two stay null.
    if (surface->msaaFramebuffer != 0 || surface->targetFramebuffer != 0)
    {
        surface->systemColorBuffer =
            WrapRenderBufferGLES(nullptr, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, system);
        surface->systemDepthBuffer = MakePlaceholderSurface(nullptr, false, system);
        SetBackBufferGLES(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFramebuffer);
    }

    FreeEngineSurface(surface->resolvedColorBuffer);
    surface->resolvedColorBuffer = nullptr;
    // Needed when a multisampled frame is resolved into an offscreen texture: the copy to the
    // screen then reads that texture, not the multisample buffer the engine drew into. With a
    // target but no multisampling, engineColorBuffer itself wraps the texture.
    if (surface->msaaFramebuffer != 0 && surface->targetFramebuffer != 0)
        surface->resolvedColorBuffer =
            WrapRenderBufferGLES(nullptr, true, surface->targetColorRT, 0, surface->colorFormat, target);
}

void FreeEngineSurfacesGLES(CorvaDisplaySurfaceGLES* surface)
{
    ScopedCurrentContext current(surface);
    // Holds the addresses of the fields, not their values, so the loop can also clear them. Left
    // dangling, they would be handed to the next BindEngineSurfacesGLES or freed again.
    RenderSurfaceBase** const order[] = {&surface->engineColorBuffer, &surface->systemColorBuffer,
                                         &surface->engineDepthBuffer, &surface->systemDepthBuffer,
                                         &surface->resolvedColorBuffer};
    for (RenderSurfaceBase** field : order)
    {
        FreeEngineSurface(*field);
        *field = nullptr;
    }
}

// ---- present ----

void PreparePresentGLES(CorvaDisplaySurfaceGLES* surface)
{
    ScopedCurrentContext current(surface);
    // Where the single-sampled image ends up: the resolve writes it and a screenshot reads it.
    const uint32_t drawTarget =
        surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
    if (s_Capabilities.supportsMultisample && surface->sampleCount > 1 && surface->msaaFramebuffer != 0)
    {
        CorvaBindFramebufferGLES(GL_READ_FRAMEBUFFER, surface->msaaFramebuffer);
        CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, drawTarget);
        // Depth and stencil are dropped before the resolve, which needs colour alone.
        const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        Discard(surface, GL_READ_FRAMEBUFFER, 2, depthStencil);
        // A frame drawn under rasterizer discard (the headless player's frames
        // that nothing reads back) left nothing new to resolve. A blit is not
        // subject to that state, and on a software rasterizer a multisample
        // resolve costs more than the frame's discarded draws.
        if (!DrawsDiscarded(surface))
        {
            const GLint width = GLint(surface->targetWidth), height = GLint(surface->targetHeight);
            // Source and destination have the same rectangle, as a multisample resolve requires.
            // That holds for the system framebuffer too, since it is the destination only when the
            // target and system sizes are equal.
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }

    // Comes after the resolve because GL cannot read pixels from a multisampled framebuffer, and
    // before the discards below, which make the target's contents undefined.
    if (surface->screenshotAllowed != 0 && IsScreenshotRequested())
    {
        CorvaBindFramebufferGLES(GL_READ_FRAMEBUFFER, drawTarget);
        CaptureScreenshot();
    }

    CorvaNotifyFrameResolved();

    if (surface->targetColorRT != 0)
    {
        // Both exist once BindEngineSurfacesGLES has run after the target was built, so a surface
        // must go through its whole rebuild before it is presented.
        if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
            uikit::HandleAssertionFailure("PreparePresentGLES", "", kSourceFile, __LINE__,
                                          "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        // The copy program belongs to the main display's context.
        ScopedCurrentContext main(GetMainDisplayContextGLES());
        // The resolved texture if there is one, else the texture the engine drew into directly.
        RenderSurfaceBase* source =
            surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer : surface->engineColorBuffer;
        CopyToSystemBuffers(source, surface->systemColorBuffer, surface->systemDepthBuffer);
    }

    if (s_Capabilities.supportsDiscard)
    {
        // Framebuffer objects are not shared between contexts, even within a share group, so the
        // names below mean this surface's framebuffers just while its own context is current.
        ScopedCurrentContext own(surface);
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFramebuffer != 0)
            Discard(surface, GL_READ_FRAMEBUFFER, 3, all);
        if (surface->targetFramebuffer != 0)
        {
            // The target's colour can go as well, because it has already been copied to the system
            // buffer.
            CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, surface->targetFramebuffer);
            Discard(surface, GL_DRAW_FRAMEBUFFER, 3, all);
        }
        CorvaBindFramebufferGLES(GL_DRAW_FRAMEBUFFER, surface->systemFramebuffer);
        // Starting at the second entry with a count of 2 passes depth and stencil but leaves out
        // colour, which still has to reach the screen in PresentSurfaceGLES.
        Discard(surface, GL_DRAW_FRAMEBUFFER, 2, all + 1);
    }
}

void PresentSurfaceGLES(CorvaDisplaySurfaceGLES* surface)
{
    if (!surface->context || surface->systemColorRenderbuffer == 0)
        return;
    // Not a scope: the surface's context stays current after the call. If it cannot be made
    // current, the frame is not shown, since binding and presenting would act on another context.
    if (!MakeContextCurrentForEngine(surface->context))
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    surface->context->PresentRenderbuffer(GL_RENDERBUFFER);
}
