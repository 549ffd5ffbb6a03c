/*
 * Keeps one process-wide receiver in an atomic; a send loads it once, so removal on another thread
 * cannot null it between test and call.
 */
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"

#include <atomic>

namespace
{
std::atomic<GfxDeviceEventReceiver> s_Receiver{nullptr};
} // namespace

void SetGfxDeviceEventReceiver(GfxDeviceEventReceiver receiver)
{
    s_Receiver.store(receiver, std::memory_order_release);
}

void SendGfxDeviceEventToPlugins(void* nativeDevice, int renderer, int event)
{
    const GfxDeviceEventReceiver receiver = s_Receiver.load(std::memory_order_acquire);
    if (receiver != nullptr)
        receiver(nativeDevice, renderer, event);
}
