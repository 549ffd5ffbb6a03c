#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>

namespace
{
// Read by the render thread as well as the main thread.
constinit std::atomic<bool> s_DeviceInstalled{false};
} // namespace

bool IsGfxDevice()
{
    return s_DeviceInstalled.load(std::memory_order_acquire);
}

void SetGfxDeviceInstalled(bool installed)
{
    s_DeviceInstalled.store(installed, std::memory_order_release);
}
