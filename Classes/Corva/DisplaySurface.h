#pragma once

// The display surface record of one screen: what the engine renders into,
// what the system shows, an optional offscreen target of another size, an
// optional multisample target, and what is needed to rebuild them. The common
// part is shared by both back ends; the OpenGL ES extension follows it. Main
// thread only.

#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/MetalLayer.h"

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

// The Metal extension. Within a frame the device's thread touches only
// drawable and systemColorTexture; the main thread rebuilds between frames.
struct CorvaDisplaySurfaceMTL : CorvaDisplaySurfaceBase
{
    std::shared_ptr<metal::MetalLayer> layer;
    metal::StrongRef<metal::MTLDevice> device;
    metal::StrongRef<metal::MTLCommandQueue> commandQueue;
    // The frame's drawable, nil until the device first draws into the screen.
    metal::StrongRef<metal::MetalDrawable> drawable;
    // Stands in for the drawable until it is acquired.
    metal::StrongRef<metal::MTLTexture> placeholderColorTexture;
    // The placeholder at frame start, the drawable's texture once acquired,
    // nil after the frame.
    metal::StrongRef<metal::MTLTexture> systemColorTexture;
    metal::StrongRef<metal::MTLTexture> targetColorRT;
    metal::StrongRef<metal::MTLTexture> targetAAColorRT;
    metal::StrongRef<metal::MTLTexture> depthTexture;
    metal::StrongRef<metal::MTLTexture> stencilTexture;
    uint32_t colorFormat;
    // The layer gave no drawable once (reported once).
    bool reportedNoDrawable;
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

// Set once by InitRenderingGLES or InitRenderingMTL.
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

// The Metal steps. Building and freeing run on the main thread between
// frames; the per-frame ones where the device's commands run.
void InitRenderingMTL();
// Whether texture descriptors take a usage (recorded by InitRenderingMTL).
bool IsTextureUsageAvailableMTL();
// The sample count a multisample texture of the device gets: the count when
// the device supports it (a device that does not answer the question, or
// none, supports 1 and 4), else 4.
int32_t SupportedSampleCountMTL(const metal::MTLDevice* device, int32_t sampleCount);
void BuildSystemBuffersMTL(CorvaDisplaySurfaceMTL* surface);
void FreeSystemBuffersMTL(CorvaDisplaySurfaceMTL* surface);
void BuildTargetBuffersMTL(CorvaDisplaySurfaceMTL* surface);
void FreeTargetBuffersMTL(CorvaDisplaySurfaceMTL* surface);
void BuildDepthBufferMTL(CorvaDisplaySurfaceMTL* surface);
void FreeDepthBufferMTL(CorvaDisplaySurfaceMTL* surface);
void BindEngineSurfacesMTL(CorvaDisplaySurfaceMTL* surface);
void FreeEngineSurfacesMTL(CorvaDisplaySurfaceMTL* surface);
void BeginFrameMTL(CorvaDisplaySurfaceMTL* surface);
// The drawable's texture, or nil (null surface, or the layer gave none).
metal::MTLTexture* AcquireDrawableMTL(CorvaDisplaySurfaceMTL* surface);
void PrepareFrameMTL(CorvaDisplaySurfaceMTL* surface);
void PresentSurfaceMTL(CorvaDisplaySurfaceMTL* surface);
void EndFrameMTL(CorvaDisplaySurfaceMTL* surface);
// A new record for the view's layer (null when the view has no Metal layer),
// the device and a new queue of it.
CorvaDisplaySurfaceMTL* CreateDisplaySurfaceMTL(std::shared_ptr<metal::MetalLayer> layer, metal::MTLDevice* device);

// While the engine's device belongs to a render thread, the main thread
// takes it for the scope (Metal surfaces are rebuilt between frames).
class ScopedMetalDeviceOwnership
{
public:
    ScopedMetalDeviceOwnership();
    ~ScopedMetalDeviceOwnership();
    ScopedMetalDeviceOwnership(const ScopedMetalDeviceOwnership&) = delete;
    ScopedMetalDeviceOwnership& operator=(const ScopedMetalDeviceOwnership&) = delete;

private:
    GfxDevice* m_HeldDevice = nullptr;
};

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
