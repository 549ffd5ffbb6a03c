/*
 * Creates GL contexts through EGL when headless and through SDL in a window, and shows
 * renderbuffers or textures on a layer's drawable. RenderbufferStorageFromDrawable records which
 * layer a renderbuffer belongs to; PresentRenderbuffer looks that layer up, PresentTexture is
 * given it, and both end in CopyToDrawable. Storage and present calls need SetCurrent first on the
 * same thread. The current context and the last error are kept per thread, while the renderbuffer
 * records belong to the share group and are guarded by its mutex.
 */
#include "Platform/UIKit/GLContext.h"

#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/HostInternal.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace uikit
{
// Shared by the contexts of one share group, which may be current on different threads at once,
// hence the mutex. The layers are held weakly: a renderbuffer's record does not keep its layer
// alive.
struct GLContext::Group
{
    std::mutex mutex;
    // Renderbuffers (shared by the group) that have a layer's storage.
    std::map<GLuint, std::weak_ptr<GLLayer>> drawables;
};

namespace
{
thread_local std::string t_Error;
thread_local std::shared_ptr<GLContext> t_Current;

// Returns false in every case, so that a bool method can record its error and leave in one
// statement. Create passes report as false: its failures are kept for LastError but not logged
// here.
bool Fail(const std::string& text, bool report)
{
    t_Error = text;
    if (report)
        LogReportFormat(kLogModeError, 0, "%s", text.c_str());
    return false;
}

// To be called before any further SDL call, which could replace the error text.
std::string SDLFailure(const char* call)
{
    return std::string(call) + " failed: " + SDL_GetError();
}

// Goes from the layer to its delegate view, that view's window and then the SDL window. Null for
// no layer or a layer without a delegate, so callers test the result.
SDL_Window* WindowOfLayer(const GLLayer* layer)
{
    if (layer == nullptr || layer->Delegate() == nullptr)
        return nullptr;
    return host::HostWindowOf(layer->Delegate()->GetWindow());
}
} // namespace

const std::string& GLContext::LastError()
{
    return t_Error;
}

std::shared_ptr<GLContext> GLContext::Create(int api, const GLContext* share, int surfaceWidth, int surfaceHeight)
{
    if (api != kGLAPIOpenGLES2 && api != kGLAPIOpenGLES3 && api != kGLAPIOpenGLCore45)
    {
        Fail("GLContext: API " + std::to_string(api) + " is neither OpenGL ES 2 nor 3", false);
        return nullptr;
    }
    std::shared_ptr<GLContext> context(new GLContext());
    context->m_API = api;
    // Any mode but windowed gives a headless context. The choice is fixed here, and the later
    // methods and the destructor pick EGL or SDL by it.
    context->m_Headless = host::CurrentMode() != host::Mode::kWindowed;
    if (api == kGLAPIOpenGLCore45 && !context->m_Headless)
    {
        Fail("GLContext: desktop OpenGL contexts are made headless only", false);
        return nullptr;
    }
    if (share != nullptr && share->m_Headless != context->m_Headless)
    {
        Fail("GLContext: a headless and a windowed context cannot share objects", false);
        return nullptr;
    }
    // Sharing takes over the same Group object, so a renderbuffer given storage in one context can
    // be presented from another of the group.
    context->m_Group = share != nullptr ? share->m_Group : std::make_shared<Group>();

    if (context->m_Headless)
    {
        std::string step;
        if (!host::StartEgl(step))
        {
            Fail(step, false);
            return nullptr;
        }
        EGLDisplay display = host::EglDisplay();
        const bool desktop = api == kGLAPIOpenGLCore45;
        // The bound API decides which kind of context eglCreateContext makes. It is a setting of
        // the thread, which is why it is put back right after the call.
        eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API);
        // The values 2 and 3 of the API enum serve directly as the major version.
        const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, api, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        const EGLint desktopAttributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        EGLContext handle = eglCreateContext(
            display, host::EglConfig(), share != nullptr ? static_cast<EGLContext>(share->m_Handle) : EGL_NO_CONTEXT,
            desktop ? desktopAttributes : esAttributes);
        // The thread's API stays OpenGL ES for every other context.
        eglBindAPI(EGL_OPENGL_ES_API);
        if (handle == EGL_NO_CONTEXT)
        {
            Fail(host::EglErrorText("eglCreateContext"), false);
            return nullptr;
        }
        // Stored before the surface is made: if that step fails, the destructor of the returning
        // context frees the handle.
        context->m_Handle = handle;
        // A pbuffer needs some pixels to be a usable default framebuffer, so a width or height of
        // zero or less becomes 1.
        const EGLint size[] = {EGL_WIDTH, surfaceWidth > 0 ? surfaceWidth : 1, EGL_HEIGHT,
                               surfaceHeight > 0 ? surfaceHeight : 1, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, host::EglConfig(), size);
        if (surface == EGL_NO_SURFACE)
        {
            Fail(host::EglErrorText("eglCreatePbufferSurface"), false);
            return nullptr;
        }
        context->m_OwnSurface = surface;
        return context;
    }

    // SDL makes a new context current on the calling thread: put the
    // thread's own back afterwards.
    SDL_Window* hostWindow = host::ContextHostWindow();
    // SDL shares objects with whichever context is current, so the one to share with has to be
    // made current first.
    if (share != nullptr && SDL_GL_MakeCurrent(hostWindow, share->m_Handle) != 0)
    {
        Fail(SDLFailure("SDL_GL_MakeCurrent"), false);
        return nullptr;
    }
    // SDL keeps these attributes for later contexts too, so sharing is switched off explicitly
    // when there is no share context.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share != nullptr ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, api);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GLContext handle = SDL_GL_CreateContext(hostWindow);
    // The error text is taken now, because the calls below that put back the thread's context may
    // change it.
    const std::string failure = handle == nullptr ? SDLFailure("SDL_GL_CreateContext") : std::string();
    const std::shared_ptr<GLContext> previous = t_Current;
    // Cleared before the rebind: should SetCurrent fail, the thread's record then names no context
    // instead of one that is not bound.
    t_Current.reset();
    if (previous)
        SetCurrent(previous);
    else
        SDL_GL_MakeCurrent(hostWindow, nullptr);
    if (handle == nullptr)
    {
        Fail(failure, false);
        return nullptr;
    }
    context->m_Handle = handle;
    return context;
}

GLContext::~GLContext()
{
    if (m_Headless)
    {
        EGLDisplay display = host::EglDisplay();
        // EGL puts off destroying a context while it is current, so it is released from this
        // thread before its surface and handle go.
        if (m_Handle != nullptr && eglGetCurrentContext() == m_Handle)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_OwnSurface != nullptr)
            eglDestroySurface(display, static_cast<EGLSurface>(m_OwnSurface));
        if (m_Handle != nullptr)
            eglDestroyContext(display, static_cast<EGLContext>(m_Handle));
        return;
    }
    if (m_Handle != nullptr)
    {
        if (SDL_GL_GetCurrentContext() == m_Handle)
            SDL_GL_MakeCurrent(host::ContextHostWindow(), nullptr);
        SDL_GL_DeleteContext(m_Handle);
    }
}

// Makes the context current with the layer's drawable, or with a fallback: its own pbuffer when
// headless, the host's context window otherwise. m_BoundLayer changes only after success and stays
// null for the fallback, so CopyToDrawable can tell from it whether a bind is still needed.
bool GLContext::Bind(const std::shared_ptr<GLLayer>& layer)
{
    if (m_Headless)
    {
        EGLSurface surface = layer && layer->m_Pbuffer != nullptr ? static_cast<EGLSurface>(layer->m_Pbuffer)
                                                                  : static_cast<EGLSurface>(m_OwnSurface);
        if (!eglMakeCurrent(host::EglDisplay(), surface, surface, static_cast<EGLContext>(m_Handle)))
            return Fail(host::EglErrorText("eglMakeCurrent"), true);
        m_BoundLayer = layer && layer->m_Pbuffer != nullptr ? layer : nullptr;
        return true;
    }
    SDL_Window* window = WindowOfLayer(layer.get());
    if (SDL_GL_MakeCurrent(window != nullptr ? window : host::ContextHostWindow(), m_Handle) != 0)
        return Fail(SDLFailure("SDL_GL_MakeCurrent"), true);
    m_BoundLayer = window != nullptr ? layer : nullptr;
    return true;
}

bool GLContext::SetCurrent(const std::shared_ptr<GLContext>& context)
{
    if (!context)
    {
        // The outgoing context tells whether EGL or SDL has to do the release; with none recorded
        // there is nothing to release.
        if (t_Current)
        {
            if (t_Current->m_Headless)
                eglMakeCurrent(host::EglDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            else
                SDL_GL_MakeCurrent(host::ContextHostWindow(), nullptr);
        }
        t_Current.reset();
        return true;
    }
    // Goes back to the drawable the context was last bound to, or to the fallback if that layer is
    // gone. On failure t_Current keeps its former value.
    if (!context->Bind(context->m_BoundLayer.lock()))
        return false;
    t_Current = context;
    return true;
}

std::shared_ptr<GLContext> GLContext::Current()
{
    return t_Current;
}

bool GLContext::IsCurrent(const GLContext* context)
{
    return t_Current.get() == context;
}

// The new pbuffer is made before the old one is given up, so a failed creation leaves the layer as
// it was.
bool GLContext::EnsurePbuffer(const std::shared_ptr<GLLayer>& layer, int width, int height, const char* step)
{
    if (layer->m_Pbuffer != nullptr && layer->m_PbufferWidth == width && layer->m_PbufferHeight == height)
        return true;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(host::EglDisplay(), host::EglConfig(), size);
    if (surface == EGL_NO_SURFACE)
        return Fail(std::string(step) + ": " + host::EglErrorText("eglCreatePbufferSurface"), true);
    const bool bound = m_BoundLayer.lock() == layer;
    void* old = layer->m_Pbuffer;
    layer->m_Pbuffer = surface;
    layer->m_PbufferWidth = width;
    layer->m_PbufferHeight = height;
    // A context bound to the old pbuffer must move to the new one here. CopyToDrawable would not
    // do it, since m_BoundLayer already names this layer, and the copy would go to the old
    // surface.
    if (bound && !Bind(layer))
        return false;
    if (old != nullptr)
        eglDestroySurface(host::EglDisplay(), static_cast<EGLSurface>(old));
    return true;
}

bool GLContext::RenderbufferStorageFromDrawable(uint32_t target, const std::shared_ptr<GLLayer>& layer)
{
    if (t_Current.get() != this)
        return Fail("RenderbufferStorageFromDrawable: the context is not current", true);
    GLint renderbuffer = 0;
    // The name of the bound renderbuffer is the key of its record. Zero means none is bound, and
    // it never becomes a key.
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0)
        return Fail("RenderbufferStorageFromDrawable: no renderbuffer is bound", true);
    if (!layer)
    {
        // Storage of 0 x 0 drops the pixels, and erasing the record makes a later
        // PresentRenderbuffer fail instead of showing the old layer.
        glRenderbufferStorage(target, GL_RGBA8, 0, 0);
        std::lock_guard<std::mutex> lock(m_Group->mutex);
        m_Group->drawables.erase(GLuint(renderbuffer));
        return true;
    }
    const int width = layer->DrawableWidth();
    const int height = layer->DrawableHeight();
    if (width <= 0 || height <= 0)
        return Fail("RenderbufferStorageFromDrawable: the layer has no pixels", true);

    if (m_Headless)
    {
        if (!EnsurePbuffer(layer, width, height, "RenderbufferStorageFromDrawable"))
            return false;
    }
    else if (WindowOfLayer(layer.get()) == nullptr)
        return Fail("RenderbufferStorageFromDrawable: the layer's view is in no window", true);

    glRenderbufferStorage(target, GL_RGBA8, width, height);
    GLint storedWidth = 0, storedHeight = 0;
    // glRenderbufferStorage returns no result, so the size is read back to find out whether the
    // driver accepted it.
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &storedWidth);
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &storedHeight);
    if (storedWidth != width || storedHeight != height)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "RenderbufferStorageFromDrawable: the driver refused %d x %d RGBA8", width,
                      height);
        return Fail(text, true);
    }
    std::lock_guard<std::mutex> lock(m_Group->mutex);
    // Recorded only once the storage exists. Giving the same renderbuffer to another layer
    // replaces the earlier record.
    m_Group->drawables[GLuint(renderbuffer)] = layer;
    return true;
}

bool GLContext::PresentRenderbuffer(uint32_t target)
{
    if (t_Current.get() != this)
        return Fail("PresentRenderbuffer: the context is not current", true);
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    std::shared_ptr<GLLayer> layer;
    {
        // The lock covers the lookup alone. The shared pointer then keeps the layer alive through
        // the copy, the observer and the swap, without holding up the group's other contexts.
        std::lock_guard<std::mutex> lock(m_Group->mutex);
        auto found = m_Group->drawables.find(GLuint(renderbuffer));
        if (found != m_Group->drawables.end())
            layer = found->second.lock();
    }
    // Reached with no renderbuffer bound, with one that has no record, and with one whose layer
    // has been destroyed.
    if (!layer)
        return Fail("PresentRenderbuffer: the bound renderbuffer has no drawable's storage", true);
    GLint sourceWidth = 0, sourceHeight = 0;
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &sourceWidth);
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &sourceHeight);
    return CopyToDrawable(layer, GLuint(renderbuffer), 0, sourceWidth, sourceHeight, "PresentRenderbuffer");
}

bool GLContext::PresentTexture(uint32_t texture, int width, int height, const std::shared_ptr<GLLayer>& layer)
{
    if (t_Current.get() != this)
        return Fail("PresentTexture: the context is not current", true);
    if (!layer || texture == 0 || width <= 0 || height <= 0)
        return Fail("PresentTexture: no layer or no texture to present", true);
    // Headless nothing shows the pbuffer: only an observer reads it.
    if (m_Headless && !layer->GetPresentObserver())
        return true;
    // Headless, the pbuffer takes the texture's size, not the layer's: a 640 x 480 texture gets a
    // 640 x 480 pbuffer and is copied without scaling.
    if (m_Headless && !EnsurePbuffer(layer, width, height, "PresentTexture"))
        return false;
    return CopyToDrawable(layer, 0, texture, width, height, "PresentTexture");
}

// Exactly one source is used: a nonzero texture wins, otherwise the renderbuffer is read. step is
// the public method's name, put in front of error texts.
bool GLContext::CopyToDrawable(const std::shared_ptr<GLLayer>& layer, uint32_t renderbuffer, uint32_t texture,
                               int sourceWidth, int sourceHeight, const char* step)
{
    SDL_Window* window = nullptr;
    int drawWidth = 0, drawHeight = 0;
    if (m_Headless)
    {
        drawWidth = layer->m_PbufferWidth;
        drawHeight = layer->m_PbufferHeight;
    }
    else
    {
        window = WindowOfLayer(layer.get());
        if (window == nullptr)
            return Fail(std::string(step) + ": the layer's view is in no window", true);
        SDL_GL_GetDrawableSize(window, &drawWidth, &drawHeight);
    }
    if (m_BoundLayer.lock() != layer && !Bind(layer))
        return false;

    // Read and draw framebuffers are bound separately in OpenGL ES 3, so both are saved to give
    // the caller back its exact state.
    GLint readFramebuffer = 0, drawFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    // Headless nothing shows the pbuffer: only an observer reads it, and
    // without one the copy (a whole frame's pixels on a software rasterizer)
    // is left out.
    const GLLayer::PresentObserver& observer = layer->GetPresentObserver();
    if (!m_Headless || observer)
    {
        // Framebuffer objects are not shared between contexts, so each context makes its own on
        // its first copy and keeps it.
        if (m_CopyFramebuffer == 0)
            glGenFramebuffers(1, &m_CopyFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_CopyFramebuffer);
        if (texture != 0)
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        else
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The scissor test also clips blits; left on, it would cut the frame to the caller's
        // rectangle.
        if (scissor)
            glDisable(GL_SCISSOR_TEST);
        const bool sameSize = sourceWidth == drawWidth && sourceHeight == drawHeight;
        // A texture's first row is the image's top; the drawable's is its bottom.
        const GLint top = texture != 0 ? drawHeight : 0;
        const GLint bottom = texture != 0 ? 0 : drawHeight;
        // On a drawable 720 high, a texture's rows go to 720 down to 0, which flips it, and a
        // renderbuffer's go to 0 up to 720. Equal sizes are copied pixel for pixel; 1280 x 720
        // onto 1920 x 1080 is smoothed by the linear filter.
        glBlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, top, drawWidth, bottom, GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
        // The source is not held past the copy.
        if (texture != 0)
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        else
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        // Reading now comes from the default framebuffer, which is where the observer finds the
        // finished frame. It has to run before the swap, as the back buffer's contents are not
        // guaranteed after it.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        if (observer)
            observer(*layer);
    }

    // A failed swap is kept as text and reported at the end, so the caller's scissor test and
    // bindings are put back in that case too.
    std::string failure;
    if (m_Headless)
    {
        if (!eglSwapBuffers(host::EglDisplay(), static_cast<EGLSurface>(layer->m_Pbuffer)))
            failure = host::EglErrorText("eglSwapBuffers");
    }
    else
        SDL_GL_SwapWindow(window);

    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    if (!failure.empty())
        return Fail(std::string(step) + ": " + failure, true);
    return true;
}
} // namespace uikit
