#pragma once

#include <cstdint>

// The graphics device as the player loop and the engine's shutdown use it.
// The device that a shell creates installs itself with SetGfxDevice; the
// player never makes one.
class GfxDevice
{
public:
    virtual ~GfxDevice() {}

    // False while the device is lost.
    virtual bool IsValidState() = 0;
    // Tries to recover a lost device; false when it is still lost.
    virtual bool HandleInvalidState() = 0;

    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual bool IsInsideFrame() const = 0;
    // 1 when a frame may be presented now, 0 while the previous one is still on its way.
    virtual int32_t GetReadyState() = 0;
    // -1 presents every display.
    virtual void PresentFrame(int32_t display) = 0;
    virtual void ResetFrameStats() = 0;
    virtual void SelectDisplay(int32_t display) = 0;

    // Whether work queued for the frame should be flushed now, and the flush.
    virtual bool NeedsFlush() = 0;
    virtual void FlushPendingWork() = 0;

    // Completes outstanding work before the engine shuts down.
    virtual void FinishRendering() = 0;
    // Frees the device-level resources the engine made, at shutdown.
    virtual void ReleaseDeviceResources() = 0;
};

// Read by the render thread as well as the main thread.
bool IsGfxDevice();
// Null while there is none.
GfxDevice* GetGfxDevice();
// The render-side device; the same as GetGfxDevice without a threaded client.
GfxDevice* GetRealGfxDevice();
// Null uninstalls. The caller keeps ownership.
void SetGfxDevice(GfxDevice* device);
