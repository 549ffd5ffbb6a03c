#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

#include <string>
#include <vector>

// A device that does nothing but write down what it is asked, with states
// the test sets. Install it with SetGfxDevice and remove it again at the end.
class RecordingGfxDevice : public GfxDevice
{
public:
    bool IsValidState() override
    {
        calls.push_back("IsValidState");
        return lostFor == 0;
    }
    bool HandleInvalidState() override
    {
        calls.push_back("HandleInvalidState");
        if (!recovers)
            return false;
        lostFor = 0;
        return true;
    }
    void BeginFrame() override
    {
        calls.push_back("BeginFrame");
        insideFrame = true;
    }
    void EndFrame() override
    {
        calls.push_back("EndFrame");
        insideFrame = false;
    }
    bool IsInsideFrame() const override { return insideFrame; }
    int32_t GetReadyState() override { return readyState; }
    void PresentFrame(int32_t display) override { calls.push_back("PresentFrame " + std::to_string(display)); }
    void ResetFrameStats() override { calls.push_back("ResetFrameStats"); }
    void SelectDisplay(int32_t display) override { calls.push_back("SelectDisplay " + std::to_string(display)); }
    bool NeedsFlush() override { return needsFlush; }
    void FlushPendingWork() override { calls.push_back("FlushPendingWork"); }
    void FinishRendering() override { calls.push_back("FinishRendering"); }
    void ReleaseDeviceResources() override { calls.push_back("ReleaseDeviceResources"); }

    std::vector<std::string> calls;
    int lostFor = 0;
    bool recovers = false;
    bool insideFrame = false;
    int32_t readyState = 1;
    bool needsFlush = false;
};

// Installs the device for the scope.
class ScopedGfxDevice
{
public:
    explicit ScopedGfxDevice(GfxDevice* device) { SetGfxDevice(device); }
    ~ScopedGfxDevice() { SetGfxDevice(nullptr); }
    ScopedGfxDevice(const ScopedGfxDevice&) = delete;
    ScopedGfxDevice& operator=(const ScopedGfxDevice&) = delete;
};
