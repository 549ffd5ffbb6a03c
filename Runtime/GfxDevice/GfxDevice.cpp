#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>

namespace
{
constinit std::atomic<GfxDevice*> s_Device{nullptr};
} // namespace

bool IsGfxDevice()
{
    return s_Device.load(std::memory_order_acquire) != nullptr;
}

GfxDevice* GetGfxDevice()
{
    return s_Device.load(std::memory_order_acquire);
}

GfxDevice* GetRealGfxDevice()
{
    return GetGfxDevice();
}

void SetGfxDevice(GfxDevice* device)
{
    s_Device.store(device, std::memory_order_release);
}
