#pragma once

#include <atomic>

class GfxDevice;

// The current and the real device as the device module keeps them, readable
// inline by paths that ask for the real device several times per item (the
// dynamic VBO asks twice a chunk). Written by SetGfxDevice and the real
// device's set-up only.
namespace gfxdeviceglobals
{
extern constinit std::atomic<GfxDevice*> g_Device;
extern constinit std::atomic<GfxDevice*> g_RealDevice;

// What GetRealGfxDevice returns.
inline GfxDevice* RealDevice()
{
    GfxDevice* real = g_RealDevice.load(std::memory_order_acquire);
    return real != nullptr ? real : g_Device.load(std::memory_order_acquire);
}
} // namespace gfxdeviceglobals
