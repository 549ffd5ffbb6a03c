#pragma once

// The display surface record of one screen: what the engine renders into,
// what the system shows, an optional offscreen target of another size, an
// optional multisample target, and what is needed to rebuild them. The common
// part is shared by both back ends; the OpenGL ES extension follows it. Main
// thread only.

#include <cstdint>
#include <memory>

class GfxDevice;
struct RenderSurface;
typedef RenderSurface RenderSurfaceBase;

namespace uikit
{
class GLContext;
class GLLayer;
} // namespace uikit

// The shell's rendering-API ids.
constexpr int32_t apiNone = 0;
constexpr int32_t apiOpenGLES2 = 2;
constexpr int32_t apiOpenGLES3 = 3;
constexpr int32_t apiMetal = 4;

// The selected API (the frame loop's choice).
int32_t CorvaSelectedRenderingAPI();

struct CorvaDisplaySurfaceBase
{
    RenderSurfaceBase* engineColorBuffer;
    RenderSurfaceBase* engineDepthBuffer;
    RenderSurfaceBase* systemColorBuffer;
    RenderSurfaceBase* systemDepthBuffer;
    void* cvTextureCache;
    void* cvTextureCacheTexture;
    void* cvPixelBuffer;
    uint32_t targetWidth;
    uint32_t targetHeight;
    uint32_t systemWidth;
    uint32_t systemHeight;
    int32_t sampleCount;
    int32_t useTextureCache;
    int32_t sRGB;
    int32_t disableDepthAndStencil;
    int32_t screenshotAllowed;
    int32_t api;
};

struct CorvaDisplaySurfaceGLES : CorvaDisplaySurfaceBase
{
    std::shared_ptr<uikit::GLLayer> layer;
    std::shared_ptr<uikit::GLContext> context;
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorRT;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceBase* resolvedColorBuffer;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

// The Metal extension is not built here (there is no Metal layer): a record
// of api 4 is never made, and its steps only report that.
struct CorvaDisplaySurfaceMTL : CorvaDisplaySurfaceBase
{
};

// A request to build or rebuild a surface; a size <= 0 is the system size.
struct RenderingSurfaceParams
{
    int32_t sampleCount;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t sRGB;
    int32_t disableDepthAndStencil;
    int32_t useTextureCache;
};

// Set once by InitRenderingGLES; multisampling is shared with Metal.
struct DisplaySurfaceCapabilities
{
    bool supportsDiscard;
    bool supportsMultisample;
    bool supportsPackedDepthStencil;
};
DisplaySurfaceCapabilities& GetDisplaySurfaceCapabilities();

// The shell's main context, which every display's context shares objects
// with; the frame loop makes it when it chooses OpenGL ES.
void SetShellMainGLContext(std::shared_ptr<uikit::GLContext> context);
const std::shared_ptr<uikit::GLContext>& GetShellMainGLContext();

// The OpenGL ES steps; each runs with the surface's context current and
// first frees what it builds.
void InitRenderingGLES();
void BuildSystemBuffersGLES(CorvaDisplaySurfaceGLES* surface);
void FreeSystemBuffersGLES(CorvaDisplaySurfaceGLES* surface);
void BuildTargetBuffersGLES(CorvaDisplaySurfaceGLES* surface);
void FreeTargetBuffersGLES(CorvaDisplaySurfaceGLES* surface);
void BuildDepthBufferGLES(CorvaDisplaySurfaceGLES* surface);
void FreeDepthBufferGLES(CorvaDisplaySurfaceGLES* surface);
void BindEngineSurfacesGLES(CorvaDisplaySurfaceGLES* surface);
// The framebuffer the engine draws into: the multisampled one, else the
// target's, else the system's.
uint32_t EngineFramebufferGLES(const CorvaDisplaySurfaceGLES& surface);
void FreeEngineSurfacesGLES(CorvaDisplaySurfaceGLES* surface);
void PreparePresentGLES(CorvaDisplaySurfaceGLES* surface);
void PresentSurfaceGLES(CorvaDisplaySurfaceGLES* surface);

// The Metal steps: reported as unavailable in this build.
void ReportMetalUnavailable(const char* step);

// A new context with the API and share group of the given one (API 0 and a
// group of its own when none is given: then null, since no API is known).
std::shared_ptr<uikit::GLContext> MakeSharedContext(const std::shared_ptr<uikit::GLContext>& context);

// Makes the given context (or the surface's) current when it differs from
// the current one and tells the engine's device; the destructor puts the
// remembered one back, telling the device again. While the engine's device
// belongs to a render thread, which holds the API context, the scope takes
// the device from it first and hands it back at its end.
class ScopedCurrentContext
{
public:
    explicit ScopedCurrentContext(const std::shared_ptr<uikit::GLContext>& context);
    explicit ScopedCurrentContext(const CorvaDisplaySurfaceBase* surface);
    ~ScopedCurrentContext();
    ScopedCurrentContext(const ScopedCurrentContext&) = delete;
    ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;

    // False when the context could not be made current.
    bool IsCurrent() const { return m_Current; }

private:
    void Switch(const std::shared_ptr<uikit::GLContext>& context);

    std::shared_ptr<uikit::GLContext> m_Previous;
    std::shared_ptr<uikit::GLContext> m_Context;
    // The engine's device, taken from its render thread for the scope.
    GfxDevice* m_HeldDevice = nullptr;
    bool m_Switched = false;
    bool m_Current = true;
};

// Makes the context current and tells the engine's device; false (logged
// by the layer) when it cannot.
bool MakeContextCurrentForEngine(const std::shared_ptr<uikit::GLContext>& context);
