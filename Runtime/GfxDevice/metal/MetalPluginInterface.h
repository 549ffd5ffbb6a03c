#pragma once

// The table through which native plug-ins that render with Metal reach the
// Metal device's objects. It is registered at start-up whatever the
// graphics API; while the engine's real device is not the Metal device,
// every entry answers nil (and entry 5 does nothing). Objects come back
// autoreleased: they live until the caller's autorelease pool pops.

#include "Runtime/Player/PluginInterface.h"

#include <cstdint>

struct RenderSurface;
class GfxDevice;

namespace metal
{
class NSObject;
class MTLDevice;
class MTLCommandBuffer;
} // namespace metal

extern "C"
{
    // In this order; the objects are the Metal framework's (id).
    struct MetalPluginInterface
    {
        // 1: the framework bundle that the app shell loaded.
        void* (*GetBundle)();
        // 2: the MTLDevice.
        void* (*GetDevice)();
        // 3: the device's current command buffer.
        void* (*GetCommandBuffer)();
        // 4: the device's current render command encoder.
        void* (*GetRenderEncoder)();
        // 5: ends the open render pass.
        void (*EndRenderPass)();
        // 6: the Metal device's record for a render-surface handle (the
        // threaded client's handle wraps it); null for a null handle.
        RenderSurface* (*GetRenderSurface)(RenderSurface* handle);
        // 7: the surface's main texture; 8: its resolve texture when it is a
        // colour surface; 9: its stencil texture when it is a depth surface.
        // Nil for a null surface.
        void* (*GetSurfaceTexture)(RenderSurface* surface);
        void* (*GetSurfaceResolveTexture)(RenderSurface* surface);
        void* (*GetSurfaceStencilTexture)(RenderSurface* surface);
    };
}

constexpr CorvaInterfaceGUID kMetalPluginInterfaceGUID = {0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull};

// What the table asks of the Metal device. The device implements it and
// installs itself while it is the engine's real device. Answers are the
// device's own references (the table autoreleases them); the surfaces are
// the device's records, never null.
class MetalPluginDevice
{
public:
    virtual metal::MTLDevice* GetPluginMTLDevice() = 0;
    virtual metal::MTLCommandBuffer* GetPluginCommandBuffer() = 0;
    virtual metal::NSObject* GetPluginRenderEncoder() = 0;
    virtual void EndPluginRenderPass() = 0;
    virtual metal::NSObject* GetPluginSurfaceTexture(RenderSurface* surface) = 0;
    // Nil for a depth surface.
    virtual metal::NSObject* GetPluginSurfaceResolveTexture(RenderSurface* surface) = 0;
    // Nil for a colour surface.
    virtual metal::NSObject* GetPluginSurfaceStencilTexture(RenderSurface* surface) = 0;

protected:
    ~MetalPluginDevice() = default;
};

// The Metal device as the engine's real device with its side of the table;
// null, null when it goes.
void SetMetalPluginDevice(GfxDevice* realDevice, MetalPluginDevice* device);

// The registered table (entries answer as above).
const MetalPluginInterface& GetMetalPluginInterface();
