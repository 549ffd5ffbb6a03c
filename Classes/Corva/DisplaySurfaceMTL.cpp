// The Metal display surface: its textures, their engine surfaces, and the
// per-frame cycle in which a placeholder stands in for the layer's drawable
// until the device first draws into the screen.

#include "Classes/Corva/DisplaySurface.h"

#include "Classes/Corva/CVTextureCache.h"
#include "Classes/RenderPluginDelegate.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/NSString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalBuiltinShaders.h"
#include "Runtime/Platform/iOS/DisplaySurfaceEngineMetal.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>
#include <memory>

namespace
{
// Written by InitRenderingMTL and read wherever a texture descriptor is built. Until then it is
// false, and descriptors are left without usage flags. Relaxed order is enough because no other
// data is published through it.
std::atomic<bool> s_TextureUsageAvailableMTL{false};

// The copy of an offscreen target into the drawable: made on first use and
// kept, remade only for another Metal device.
struct DisplayCopyShaderMTL
{
    // The Metal device the shader was made for. PrepareFrameMTL compares it with the surface's
    // device; the strong reference keeps the old device alive, so a new one can't turn up at the
    // same address and pass for it.
    metal::StrongRef<metal::MTLDevice> device;
    std::unique_ptr<MetalBlitShader> shader;
};
DisplayCopyShaderMTL s_DisplayCopyMTL;

metal::MTLPixelFormat LayerFormatMTL(const CorvaDisplaySurfaceMTL& surface)
{
    // This is only the format the layer is asked for. BuildSystemBuffersMTL reads back what the
    // layer settled on and goes on with that.
    return surface.sRGB != 0 ? metal::MTLPixelFormatBGRA8Unorm_sRGB : metal::MTLPixelFormatBGRA8Unorm;
}

metal::StrongRef<metal::MTLTextureDescriptor> NewDisplayDescriptorMTL(metal::MTLPixelFormat format, uint32_t width,
                                                                      uint32_t height)
{
    // The result is null if the descriptor can't be made, and callers test for that. Usage is left
    // unset here because each caller needs different flags, and may set them only when
    // IsTextureUsageAvailableMTL says so.
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        metal::New<metal::MTLTextureDescriptor>(metal::MTLTextureDescriptor::StaticClass());
    if (!descriptor)
        return descriptor;
    descriptor->setTextureType(metal::MTLTextureType2D);
    descriptor->setPixelFormat(format);
    descriptor->setWidth(width);
    descriptor->setHeight(height);
    descriptor->setDepth(1);
    descriptor->setArrayLength(1);
    descriptor->setMipmapLevelCount(1);
    return descriptor;
}

// A render target's descriptor of the surface's sample count (multisampled above 1).
metal::StrongRef<metal::MTLTextureDescriptor> RenderTargetDescriptorMTL(const CorvaDisplaySurfaceMTL& surface,
                                                                        metal::MTLPixelFormat format)
{
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        NewDisplayDescriptorMTL(format, surface.targetWidth, surface.targetHeight);
    if (!descriptor)
        return descriptor;
    if (surface.sampleCount > 1)
    {
        descriptor->setTextureType(metal::MTLTextureType2DMultisample);
        // The device may not take the count asked for: a surface of 8 samples gets 4 when the
        // device refuses 8.
        descriptor->setSampleCount(metal::NSUInteger(SupportedSampleCountMTL(surface.device, surface.sampleCount)));
    }
    if (IsTextureUsageAvailableMTL())
        descriptor->setUsage(metal::MTLTextureUsageRenderTarget);
    return descriptor;
}

// Takes null, so callers can pass the result of a texture creation without testing it first.
void LabelMTL(metal::MTLTexture* texture, const char* label)
{
    if (texture != nullptr)
        texture->setLabel(metal::NSString::stringWithUTF8String(label));
}

CorvaSurfaceDesc TargetDescMTL(const CorvaDisplaySurfaceMTL& surface)
{
    // The target is what the engine renders at, with the surface's own sample count. SystemDescMTL
    // describes the screen side, which has the layer's size and a single sample.
    return MakeCorvaSurfaceDesc(surface.targetWidth, surface.targetHeight, surface.sampleCount);
}

CorvaSurfaceDesc SystemDescMTL(const CorvaDisplaySurfaceMTL& surface)
{
    return MakeCorvaSurfaceDesc(surface.systemWidth, surface.systemHeight, 1);
}
} // namespace

// ---- set-up ----

ScopedMetalDeviceOwnership::ScopedMetalDeviceOwnership()
{
    // Ownership is taken only off the real device thread and only if a device exists. The device
    // is remembered so that the destructor releases just what was acquired here, even if the
    // global device has changed in between.
    if (!IsRealGfxDeviceThread())
        if (GfxDevice* device = GetUncheckedGfxDevice())
        {
            device->AcquireThreadOwnership();
            m_HeldDevice = device;
        }
}

ScopedMetalDeviceOwnership::~ScopedMetalDeviceOwnership()
{
    if (m_HeldDevice != nullptr)
        m_HeldDevice->ReleaseThreadOwnership();
}

void InitRenderingMTL()
{
    GetDisplaySurfaceCapabilities().supportsMultisample = true;
    // This has to run before any textures are built, since descriptors made earlier carry no usage
    // flags.
    s_TextureUsageAvailableMTL.store(GetGraphicsCaps().metal.hasTextureUsage, std::memory_order_relaxed);
}

bool IsTextureUsageAvailableMTL()
{
    return s_TextureUsageAvailableMTL.load(std::memory_order_relaxed);
}

int32_t SupportedSampleCountMTL(const metal::MTLDevice* device, int32_t sampleCount)
{
    // Without the selector the device can't be asked, and only 1 and 4 count as supported. So 2
    // becomes 4 on such a device, while a device that can be asked and accepts 2 keeps it. The
    // fallback of 4 is returned without a query of its own.
    const bool asks = device != nullptr && device->respondsToSelector("supportsTextureSampleCount:");
    const bool supported =
        asks ? device->supportsTextureSampleCount(metal::NSUInteger(sampleCount)) : sampleCount == 1 || sampleCount == 4;
    return supported ? sampleCount : 4;
}

// The caller owns the returned object. With a null device the surface is still created, but
// without a command queue, and the build functions then make no textures for it.
CorvaDisplaySurfaceMTL* CreateDisplaySurfaceMTL(std::shared_ptr<metal::MetalLayer> layer, metal::MTLDevice* device)
{
    CorvaDisplaySurfaceMTL* surface = new CorvaDisplaySurfaceMTL();
    surface->layer = std::move(layer);
    surface->device.reset(device);
    if (device != nullptr)
        surface->commandQueue = device->newCommandQueue();
    surface->api = apiMetal;
    return surface;
}

// ---- building ----

void BuildSystemBuffersMTL(CorvaDisplaySurfaceMTL* surface)
{
    surface->systemColorTexture = nullptr;
    metal::MTLPixelFormat format = LayerFormatMTL(*surface);
    if (surface->layer)
    {
        // The layer is set up before its format is read back below, because the answer depends on
        // what was requested here.
        surface->layer->setDevice(surface->device);
        surface->layer->setPixelFormat(format);
        surface->layer->setDrawableSize(int(surface->systemWidth), int(surface->systemHeight));
        // The layer presents only what it can show as it is (it reports the
        // rest): the placeholder is made in its format, so that what renders
        // into either fits both.
        format = surface->layer->pixelFormat();
    }
    // Holds the format the layer reports, or the requested one when there is no layer.
    surface->colorFormat = uint32_t(format);
    // Dropped before the device test, so a surface without a device doesn't keep a placeholder of
    // an earlier size or format.
    surface->placeholderColorTexture = nullptr;
    if (!surface->device)
        return;
    // Sized by the target, because the engine's colour surface lies directly over this texture
    // when there is no offscreen target. In that layout target and system sizes are equal.
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        NewDisplayDescriptorMTL(format, surface->targetWidth, surface->targetHeight);
    if (descriptor)
    {
        if (IsTextureUsageAvailableMTL())
            descriptor->setUsage(metal::MTLTextureUsageShaderRead | metal::MTLTextureUsageRenderTarget);
        surface->placeholderColorTexture = surface->device->newTextureWithDescriptor(descriptor);
    }
}

void FreeSystemBuffersMTL(CorvaDisplaySurfaceMTL* surface)
{
    // Only the frame's current texture is dropped. The placeholder stays until
    // BuildSystemBuffersMTL replaces it.
    surface->systemColorTexture = nullptr;
}

void BuildTargetBuffersMTL(CorvaDisplaySurfaceMTL* surface)
{
    // Everything is released first, so that an early return or a failed creation leaves null
    // textures and not ones of the previous size.
    FreeTargetBuffersMTL(surface);
    if (!surface->device)
        return;
    const metal::MTLPixelFormat format =
        surface->sRGB != 0 ? metal::MTLPixelFormatBGRA8Unorm_sRGB : metal::MTLPixelFormatBGRA8Unorm;
    // A 1280x720 target on a 2560x1440 system needs its own texture and a copy at the end of the
    // frame. With equal sizes and no texture cache, targetColorRT stays null; BeginFrameMTL and
    // PrepareFrameMTL take that null as the sign that the engine renders straight into the
    // screen's texture.
    const bool offscreen = surface->targetWidth != surface->systemWidth ||
                           surface->targetHeight != surface->systemHeight || surface->useTextureCache != 0;
    if (offscreen)
    {
        if (surface->useTextureCache != 0)
            surface->cvTextureCache = CreateCVTextureCache();
        if (surface->cvTextureCache != nullptr)
        {
            void* pixelBuffer = nullptr;
            surface->cvTextureCacheTexture = CreateReadableRTFromCVTextureCache(
                surface->cvTextureCache, int32_t(surface->targetWidth), int32_t(surface->targetHeight), &pixelBuffer);
            // Kept on the surface next to the cache texture, so that both outlive this call.
            // ReleaseCVTextureCacheObjects takes the surface when the target is freed.
            surface->cvPixelBuffer = pixelBuffer;
            surface->targetColorRT.reset(static_cast<metal::MTLTexture*>(
                surface->cvTextureCacheTexture != nullptr
                    ? GetMetalTextureFromCVTextureCache(surface->cvTextureCacheTexture)
                    : nullptr));
        }
        // Reached both when no cache was asked for and when the cache, its texture or the Metal
        // texture behind it could not be had. The target then is an ordinary texture of the same
        // size.
        if (!surface->targetColorRT)
        {
            metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
                NewDisplayDescriptorMTL(format, surface->targetWidth, surface->targetHeight);
            // The texture is rendered into by the engine and is the source of the blit in
            // PrepareFrameMTL, so render target usage alone would not do.
            if (descriptor && IsTextureUsageAvailableMTL())
                descriptor->setUsage(metal::MTLTextureUsageShaderRead | metal::MTLTextureUsageShaderWrite |
                                     metal::MTLTextureUsageRenderTarget);
            if (descriptor)
                surface->targetColorRT = surface->device->newTextureWithDescriptor(descriptor);
        }
        LabelMTL(surface->targetColorRT, "targetColorRT");
    }
    // Independent of the offscreen choice. The multisampled texture is later wrapped together with
    // targetColorRT or, when that is null, with the frame's screen texture.
    if (surface->sampleCount > 1)
    {
        if (metal::StrongRef<metal::MTLTextureDescriptor> descriptor = RenderTargetDescriptorMTL(*surface, format))
            surface->targetAAColorRT = surface->device->newTextureWithDescriptor(descriptor);
        LabelMTL(surface->targetAAColorRT, "targetAAColorRT");
    }
}

void FreeTargetBuffersMTL(CorvaDisplaySurfaceMTL* surface)
{
    // This reference may be to a texture that came out of the texture cache, so it is let go
    // before the cache objects themselves.
    surface->targetColorRT = nullptr;
    surface->targetAAColorRT = nullptr;
    ReleaseCVTextureCacheObjects(surface);
}

// Uses the same descriptor helper as the multisampled colour target, so size and sample count
// agree; Metal requires equal sample counts across a pass's attachments. If the descriptor can't
// be made, both textures stay null.
void BuildDepthBufferMTL(CorvaDisplaySurfaceMTL* surface)
{
    // Made whatever disableDepthAndStencil says: the engine's passes always
    // name a depth surface on Metal.
    FreeDepthBufferMTL(surface);
    if (!surface->device)
        return;
    // One storage behind both: the layer attaches a depth and a stencil
    // texture together only so.
    if (metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
            RenderTargetDescriptorMTL(*surface, metal::MTLPixelFormatDepth32Float))
        surface->depthTexture = surface->device->newDepthTextureWithStencil(descriptor, surface->stencilTexture);
}

void FreeDepthBufferMTL(CorvaDisplaySurfaceMTL* surface)
{
    surface->depthTexture = nullptr;
    surface->stencilTexture = nullptr;
}

void BindEngineSurfacesMTL(CorvaDisplaySurfaceMTL* surface)
{
    // Held for the whole function, because the engine's surfaces are created or changed here,
    // possibly from a thread other than the device's.
    ScopedMetalDeviceOwnership owner;
    const CorvaSurfaceDesc target = TargetDescMTL(*surface);
    const CorvaSurfaceDesc system = SystemDescMTL(*surface);
    // The order matters: a multisampled target wins and takes the offscreen texture as its
    // companion, then comes the offscreen texture alone, then the placeholder. Each call passes in
    // the previous surface and stores the result.
    if (surface->targetAAColorRT)
        surface->engineColorBuffer = WrapColorTextureMTL(surface->engineColorBuffer, surface->targetAAColorRT,
                                                         surface->targetColorRT, target, nullptr);
    else if (surface->targetColorRT)
        surface->engineColorBuffer =
            WrapColorTextureMTL(surface->engineColorBuffer, surface->targetColorRT, nullptr, target, nullptr);
    else if (surface->placeholderColorTexture)
        // Over the placeholder already, as each frame's start wraps it: the
        // surface keeps its id and size from here on, which the threaded
        // client reads on the main thread while the frame starts.
        surface->engineColorBuffer = WrapColorTextureMTL(surface->engineColorBuffer, surface->placeholderColorTexture,
                                                         nullptr, target, nullptr);
    else
        surface->engineColorBuffer = MakePlaceholderSurfaceMTL(surface->engineColorBuffer, true, system);
    surface->engineDepthBuffer =
        WrapDepthTextureMTL(surface->engineDepthBuffer, surface->depthTexture, surface->stencilTexture, target);
    // The screen's own surfaces start without a texture. BeginFrameMTL puts the colour one over a
    // real texture each frame, while the depth one stays as made here.
    surface->systemColorBuffer = MakePlaceholderSurfaceMTL(surface->systemColorBuffer, true, system);
    surface->systemDepthBuffer = MakePlaceholderSurfaceMTL(surface->systemDepthBuffer, false, system);
}

void FreeEngineSurfacesMTL(CorvaDisplaySurfaceMTL* surface)
{
    ScopedMetalDeviceOwnership owner;
    for (RenderSurfaceBase** engine : {&surface->engineColorBuffer, &surface->systemColorBuffer,
                                       &surface->engineDepthBuffer, &surface->systemDepthBuffer})
    {
        // The pointers are cleared as well, because BindEngineSurfacesMTL hands the old values
        // back to the wrap functions and must not pass on freed surfaces.
        FreeEngineSurfaceMTL(*engine);
        *engine = nullptr;
    }
}

// ---- the frame ----

void BeginFrameMTL(CorvaDisplaySurfaceMTL* surface)
{
    // A drawable left from the previous frame must not be presented again: PresentSurfaceMTL acts
    // on whatever is stored here.
    surface->drawable = nullptr;
    surface->systemColorTexture = surface->placeholderColorTexture;
    if (!surface->systemColorTexture)
    {
        // There is no placeholder when the surface has no device or the texture could not be made.
        // The cameras are then detached from the engine buffers and nothing is wrapped for this
        // frame.
        DetachCamerasFromBuffers(surface->engineColorBuffer, surface->engineDepthBuffer);
        return;
    }
    const CorvaSurfaceDesc system = SystemDescMTL(*surface);
    // Here the display surface itself goes along as the last argument, where BindEngineSurfacesMTL
    // passes null: these buffers stand for the screen, whose texture can change within the frame.
    surface->systemColorBuffer =
        WrapColorTextureMTL(surface->systemColorBuffer, surface->systemColorTexture, nullptr, system, surface);
    // The engine's colour surface is already bound to the offscreen texture, which doesn't change
    // from frame to frame.
    if (surface->targetColorRT)
        return;
    const CorvaSurfaceDesc target = TargetDescMTL(*surface);
    // The samples stay in their own texture; only the companion is the screen's, so it has to be
    // wrapped anew each frame.
    if (surface->targetAAColorRT)
        surface->engineColorBuffer = WrapColorTextureMTL(surface->engineColorBuffer, surface->targetAAColorRT,
                                                         surface->systemColorTexture, target, surface);
    else
        surface->engineColorBuffer =
            WrapColorTextureMTL(surface->engineColorBuffer, surface->systemColorTexture, nullptr, target, surface);
}

metal::MTLTexture* AcquireDrawableMTL(CorvaDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return nullptr;
    metal::MetalDrawable* drawable = surface->layer ? surface->layer->nextDrawable() : nullptr;
    // Stored before the test, so a failed request also clears the old drawable and
    // PresentSurfaceMTL shows nothing.
    surface->drawable.reset(drawable);
    if (drawable == nullptr)
    {
        // The engine goes on into the placeholder: the frames run as
        // headless ones, and none is shown.
        if (!surface->reportedNoDrawable)
            LogReportFormat(kLogModeWarning, 0,
                            "Metal display surface: the layer gives no drawable; frames are rendered but not shown");
        // Stays set, so the warning is logged once for a surface and not on each frame without a
        // drawable.
        surface->reportedNoDrawable = true;
        surface->systemColorTexture = nullptr;
        return nullptr;
    }
    // Takes the place of the placeholder that BeginFrameMTL put here.
    surface->systemColorTexture.reset(drawable->texture());
    return drawable->texture();
}

void PrepareFrameMTL(CorvaDisplaySurfaceMTL* surface)
{
    // Copies the finished offscreen image to the screen. The engine device is tested before the
    // drawable is requested, so none is taken when no copy could be made. Without an offscreen
    // target there is nothing to copy.
    if (surface->targetColorRT)
        if (GfxDeviceMetal* device = GetMetalDevice())
            if (metal::MTLTexture* destination = AcquireDrawableMTL(surface))
            {
                // Also true on first use, when the stored device is still null. The later lines
                // can therefore rely on the shader being there.
                if (s_DisplayCopyMTL.device.get() != surface->device.get())
                {
                    s_DisplayCopyMTL.device = surface->device;
                    s_DisplayCopyMTL.shader = std::make_unique<MetalBlitShader>();
                }
                if (s_DisplayCopyMTL.shader->Prepare(destination))
                    s_DisplayCopyMTL.shader->Blit(*device, surface->targetColorRT, 0, 0, 0, 0);
            }
    // Sent whether or not a copy took place.
    CorvaNotifyFrameResolved();
}

void PresentSurfaceMTL(CorvaDisplaySurfaceMTL* surface)
{
    if (!surface->drawable)
        return;
    // Metal accepts a present request only before the command buffer is committed, so this has to
    // come before the frame's commit. Without a current command buffer the drawable is not shown.
    if (metal::MTLCommandBuffer* commands = GetCurrentCommandBufferMetal())
        commands->presentDrawable(surface->drawable);
}

void EndFrameMTL(CorvaDisplaySurfaceMTL* surface)
{
    // A Metal layer has only a few drawables, and one that is still referenced can't be reused,
    // which makes a later nextDrawable wait. So both the texture and the drawable are let go. The
    // placeholder survives through its own reference.
    surface->systemColorTexture = nullptr;
    surface->drawable = nullptr;
}
