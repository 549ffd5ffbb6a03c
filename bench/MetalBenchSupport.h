#pragma once

// What the Metal benchmarks share: the Metal layer's device over Mesa's
// headless context (nil without one), and the engine's Metal device made
// over the test shell.

#include "Platform/Metal/MTLDevice.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderPassMetal.h"
#include "tests/TestSupport/MetalTestShell.h"

namespace bench
{
// Made once for the process and kept (the layer's objects outlive runs).
inline metal::MTLDevice* MetalLayerDevice()
{
    static metal::MTLDevice* const s_Device = metal::MTLCreateSystemDefaultDevice().Detach();
    return s_Device;
}

struct MetalBenchDevice
{
    MetalBenchDevice() : shell(MetalLayerDevice(), 64, 64)
    {
        shell.recordSteps = false;
        RunRuntimeInitializations();
        device = static_cast<GfxDeviceMetal*>(CreateRealGfxDevice(kRendererMetal));
    }
    ~MetalBenchDevice()
    {
        device->EndRenderPassMetal();
        device->GetCommandState().Commit(true);
        CORVA_DELETE(device, kMemGfxDevice);
    }
    MetalBenchDevice(const MetalBenchDevice&) = delete;
    MetalBenchDevice& operator=(const MetalBenchDevice&) = delete;

    MetalTestShell shell;
    GfxDeviceMetal* device = nullptr;
};
} // namespace bench
