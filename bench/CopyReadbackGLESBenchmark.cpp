// Readback of the OpenGL ES device on Mesa (llvmpipe, headless) against
// hand-written GL, in the same run: a 256 x 256 RGBA8 render target read
// into an RGBA32 image through ReadbackImage (the direct read) against a raw
// glReadPixels of the same framebuffer (target: at most 1.1).

#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// One side length for target, image and read rectangle: a row is 256 * 4 = 1024 bytes, a multiple
// of GL's default pack alignment of 4, so raw rows are stored without gaps.
constexpr int kSide = 256;

// Lives for one call of a benchmark function, which the library may make several times; a later
// call starts from the state the destructor leaves behind.
struct Setup
{
    std::shared_ptr<uikit::GLContext> context;
    GfxDeviceGLES* device = nullptr;
    RenderSurface* target = nullptr;

    bool Start()
    {
        context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        // Without a current context no GL call can work, so Start gives up here before there is a
        // device, and the benchmark is reported as skipped.
        if (!context || !uikit::GLContext::SetCurrent(context))
            return false;
        TextureIdMap::Initialize();
        InstallGraphicsFormatTableHooks();
        SetPrintfConsoleHook(&bench::QuietConsole);
        device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        if (!device->Init(2))
            return false;
        SetGfxDevice(device);
        device->BeginFrame();
        target = device->CreateRenderColorSurface(device->CreateTextureID(), kSide, kSide, 1, 1, kTexDim2D, 0, 0);
        GfxRenderTargetSetup setup;
        setup.color[0] = target;
        setup.colorCount = 1;
        device->SetRenderTargets(setup);
        device->Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        // Binds the target for real. The raw read does not pass through the device, so a change
        // still pending there would leave it reading another framebuffer.
        ApplyPendingFramebufferGLES(device->CurrentFramebuffer());
        return true;
    }

    // Takes things down in reverse: target no longer current, target destroyed, global pointer
    // cleared, device deleted, and the context released only when no GL object is left to delete.
    ~Setup()
    {
        if (device != nullptr)
        {
            device->SetRenderTargets(device->CurrentFramebuffer().defaultSetup);
            device->DestroyRenderSurface(target);
            SetGfxDevice(nullptr);
            CORVA_DELETE(device, kMemGfxDevice);
        }
        SetPrintfConsoleHook(nullptr);
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        uikit::GLContext::SetCurrent(nullptr);
    }
};

// The true variant goes through the device and the false one calls GL directly, both into the same
// kind of image and from an equally prepared target.
template <bool Ours> void BM_Readback(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context");
        return;
    }
    const EntryPointsGLES& gl = setup.device->GetApi().GL();
    Image image(kSide, kSide, kTexFormatRGBA32);
    for (auto _ : state)
    {
        if (Ours)
            setup.device->ReadbackImage(image, 0, 0, kSide, kSide, 0, 0);
        else
            gl.ReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, image.GetImageData());
        // Looking at the first byte after each read keeps the image contents in use.
        benchmark::DoNotOptimize(image.GetImageData()[0]);
    }
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
}
BENCHMARK(BM_Readback<true>)->Name("BM_DeviceReadTargetIntoImage")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Readback<false>)->Name("BM_RawReadPixels")->Unit(benchmark::kMicrosecond);

// The two names must equal those given at registration; the device's time is divided by the raw
// one, so 1.1 means ten percent slower.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "256 x 256 RGBA8 readback: device / raw glReadPixels", "BM_DeviceReadTargetIntoImage",
                      "BM_RawReadPixels");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
