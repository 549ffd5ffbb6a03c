#pragma once

// The one owner of GL contexts: an OpenGL ES context of API 2 or 3, made
// current per thread, sharing the objects of the contexts of its share
// group. In a window it is an SDL context (X11 through EGL); headless, or
// before the host starts, an EGL context on Mesa's surfaceless display with
// a pbuffer of its own. The GL work of the layer (storage, copy, swap) is
// core OpenGL ES.

#include <cstdint>
#include <memory>
#include <string>

namespace uikit
{
class GLLayer;

enum GLAPI : int
{
    kGLAPIOpenGLES2 = 2,
    kGLAPIOpenGLES3 = 3,
    // Desktop OpenGL 4.5 core, headless only: the desktop levels of the
    // OpenGL ES back end are tested on it.
    kGLAPIOpenGLCore45 = 45,
};

class GLContext
{
public:
    // api 2, 3 or (headless) 45; share null starts a new share group. Headless, the
    // context's own surface (its default framebuffer until it presents a
    // layer) has the given size in pixels. Null on failure: LastError names
    // the step that failed and the host's error.
    static std::shared_ptr<GLContext> Create(int api, const GLContext* share = nullptr, int surfaceWidth = 64,
                                             int surfaceHeight = 64);
    // The calling thread's last failure of Create, SetCurrent, storage or
    // present.
    static const std::string& LastError();

    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    int API() const { return m_API; }
    // Contexts with the same share group see each other's objects.
    const void* ShareGroup() const { return m_Group.get(); }
    bool IsHeadless() const { return m_Headless; }
    // The EGLContext or SDL_GLContext under it.
    void* NativeHandle() const { return m_Handle; }

    // Per thread; null makes no context current. The thread holds a
    // reference to its current context.
    static bool SetCurrent(const std::shared_ptr<GLContext>& context);
    static std::shared_ptr<GLContext> Current();
    // Whether context is the calling thread's current one, without taking a
    // reference (null: whether none is).
    static bool IsCurrent(const GLContext* context);

    // The renderbuffer bound to target gets RGBA8 storage of the layer's
    // drawable size (null layer: the storage is dropped). This context must
    // be current.
    bool RenderbufferStorageFromDrawable(uint32_t target, const std::shared_ptr<GLLayer>& layer);
    // Copies the renderbuffer bound to target onto the default framebuffer
    // of its layer's drawable (headless only for the layer's observer) and
    // swaps. This context must be current; it
    // stays current with that drawable.
    bool PresentRenderbuffer(uint32_t target);
    // Presents level 0 of the 2D texture (of width x height, its first row in
    // memory the image's top) on the layer's drawable, the same way: the
    // rows flipped into the default framebuffer, the observer, the swap.
    // Headless, without an observer, nothing is copied or swapped. This
    // context must be current.
    bool PresentTexture(uint32_t texture, int width, int height, const std::shared_ptr<GLLayer>& layer);

private:
    struct Group;
    GLContext() = default;
    bool Bind(const std::shared_ptr<GLLayer>& layer);
    // Headless: the layer's pbuffer of that size, made or remade.
    bool EnsurePbuffer(const std::shared_ptr<GLLayer>& layer, int width, int height, const char* step);
    // The layer's drawable bound, the renderbuffer or texture copied onto
    // it (skipped headless without an observer), the observer, the swap;
    // the bindings and the scissor test are put back.
    bool CopyToDrawable(const std::shared_ptr<GLLayer>& layer, uint32_t renderbuffer, uint32_t texture, int sourceWidth,
                        int sourceHeight, const char* step);

    int m_API = 0;
    bool m_Headless = true;
    std::shared_ptr<Group> m_Group;
    // An EGLContext or an SDL_GLContext.
    void* m_Handle = nullptr;
    // Headless: the context's own pbuffer.
    void* m_OwnSurface = nullptr;
    // The layer whose drawable the context is current with, or null for its
    // own surface.
    std::weak_ptr<GLLayer> m_BoundLayer;
    uint32_t m_CopyFramebuffer = 0;
};
} // namespace uikit
