/*
 * Fills and registers the function table through which native plug-ins reach the Metal device.
 * Each entry asks ActiveMetalDevice first and answers null, or does nothing, unless the installed
 * device is the engine's current real one. Metal objects then go out through AutoreleasedAnswer.
 * SetMetalPluginDevice changes the two atomics that this check reads, so the table itself stays
 * the same when the device changes.
 */
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/NSBundle.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"

#include <atomic>

namespace
{
constinit std::atomic<GfxDevice*> s_RealDevice{nullptr};
constinit std::atomic<MetalPluginDevice*> s_PluginDevice{nullptr};

// The Metal device while it is the engine's real device, else null.
MetalPluginDevice* ActiveMetalDevice()
{
    // The plug-in side is loaded before the real device: an acquire load that sees the pointer
    // stored by SetMetalPluginDevice also sees the real device stored just before it.
    MetalPluginDevice* device = s_PluginDevice.load(std::memory_order_acquire);
    if (device == nullptr || !IsGfxDevice())
        return nullptr;
    return GetRealGfxDevice() == s_RealDevice.load(std::memory_order_acquire) ? device : nullptr;
}

void* AutoreleasedAnswer(metal::NSObject* object)
{
    if (object == nullptr)
        return nullptr;
    // The retain balances the release that the autorelease pool makes later; without it the pop
    // would use up the device's own reference.
    object->retain();
    return metal::Autorelease(object);
}

void* GetBundle()
{
    return ActiveMetalDevice() != nullptr ? GetMetalBundle() : nullptr;
}

void* GetDevice()
{
    MetalPluginDevice* device = ActiveMetalDevice();
    return device != nullptr ? AutoreleasedAnswer(device->GetPluginMTLDevice()) : nullptr;
}

void* GetCommandBuffer()
{
    MetalPluginDevice* device = ActiveMetalDevice();
    return device != nullptr ? AutoreleasedAnswer(device->GetPluginCommandBuffer()) : nullptr;
}

void* GetRenderEncoder()
{
    MetalPluginDevice* device = ActiveMetalDevice();
    return device != nullptr ? AutoreleasedAnswer(device->GetPluginRenderEncoder()) : nullptr;
}

void EndRenderPass()
{
    if (MetalPluginDevice* device = ActiveMetalDevice())
        device->EndPluginRenderPass();
}

RenderSurface* GetRenderSurface(RenderSurface* handle)
{
    if (handle == nullptr || ActiveMetalDevice() == nullptr)
        return nullptr;
    return GetGfxDevice()->GetRealRenderSurface(handle);
}

void* GetSurfaceTexture(RenderSurface* surface)
{
    MetalPluginDevice* device = ActiveMetalDevice();
    return device != nullptr && surface != nullptr ? AutoreleasedAnswer(device->GetPluginSurfaceTexture(surface))
                                                   : nullptr;
}

void* GetSurfaceResolveTexture(RenderSurface* surface)
{
    MetalPluginDevice* device = ActiveMetalDevice();
    return device != nullptr && surface != nullptr ? AutoreleasedAnswer(device->GetPluginSurfaceResolveTexture(surface))
                                                   : nullptr;
}

void* GetSurfaceStencilTexture(RenderSurface* surface)
{
    MetalPluginDevice* device = ActiveMetalDevice();
    return device != nullptr && surface != nullptr ? AutoreleasedAnswer(device->GetPluginSurfaceStencilTexture(surface))
                                                   : nullptr;
}

MetalPluginInterface s_Table = {};

void RegisterMetalPluginInterface(void*)
{
    // The entries are matched by position, so this order has to follow the struct's. The registry
    // gets the address of s_Table, which has static storage and so outlives this call.
    s_Table = MetalPluginInterface{
        &GetBundle,        &GetDevice,         &GetCommandBuffer,         &GetRenderEncoder,        &EndRenderPass,
        &GetRenderSurface, &GetSurfaceTexture, &GetSurfaceResolveTexture, &GetSurfaceStencilTexture};
    GetPluginInterfaceRegistry()->RegisterInterfaceSplit(kMetalPluginInterfaceGUID.high, kMetalPluginInterfaceGUID.low,
                                                         &s_Table);
}

RegisterRuntimeInitializeAndCleanup s_MetalPluginInterface(&RegisterMetalPluginInterface, nullptr, 0);
} // namespace

void SetMetalPluginDevice(GfxDevice* realDevice, MetalPluginDevice* device)
{
    // Cleared first, so that a reader arriving between the stores finds no device rather than the
    // old one beside the new real device. A null for either argument leaves both pointers null.
    s_PluginDevice.store(nullptr, std::memory_order_release);
    s_RealDevice.store(device != nullptr ? realDevice : nullptr, std::memory_order_release);
    s_PluginDevice.store(realDevice != nullptr ? device : nullptr, std::memory_order_release);
}

const MetalPluginInterface& GetMetalPluginInterface()
{
    return s_Table;
}
