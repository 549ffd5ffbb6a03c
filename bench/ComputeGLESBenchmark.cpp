// Compute and readback of the OpenGL ES device on Mesa (llvmpipe, headless,
// ES 3.2) against hand-written GL, in the same run:
// - 10,000 dispatches of a small shader whose two storage buffers are bound
//   again each time (two pairs, alternating) through UpdateComputeResources
//   and DispatchComputeProgram, against raw glBindBufferBase, glMemoryBarrier
//   and glDispatchCompute (target: at most 1.3);
// - a 256 x 256 RGBA8 render target read into an RGBA32 image through
//   ReadbackImage (the direct read) against a raw glReadPixels of the same
//   framebuffer (target: at most 1.1).

#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Used for the surface, the image and the read rectangle alike, so a read covers the target
// exactly: 256 * 256 * 4 = 262144 bytes.
constexpr int kSide = 256;

// Owns the context, the device and the render target for one run of a benchmark function. Google
// Benchmark may call such a function several times while it looks for an iteration count or
// repeats a run, so the destructor has to undo everything Start did.
struct Setup
{
    std::shared_ptr<uikit::GLContext> context;
    GfxDeviceGLES* device = nullptr;
    RenderSurface* target = nullptr;

    // The order is fixed by what needs what: a current context before the device's Init, and the
    // device installed globally before it is used for drawing. On false the caller skips the run,
    // and the destructor clears up what had been set up until then.
    bool Start()
    {
        context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!context || !uikit::GLContext::SetCurrent(context))
            return false;
        TextureIdMap::Initialize();
        InstallGraphicsFormatTableHooks();
        SetPrintfConsoleHook(&bench::QuietConsole);
        device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        // Level 4 (ES 3.2): compute.
        if (!device->Init(4))
            return false;
        SetGfxDevice(device);
        device->BeginFrame();
        target = device->CreateRenderColorSurface(device->CreateTextureID(), kSide, kSide, 1, 1, kTexDim2D, 0, 0);
        GfxRenderTargetSetup setup;
        setup.color[0] = target;
        setup.colorCount = 1;
        device->SetRenderTargets(setup);
        device->Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        // Setting the targets leaves the framebuffer change pending in the device. It is applied
        // here because the raw glReadPixels goes around the device and would otherwise read
        // whatever framebuffer is bound.
        ApplyPendingFramebufferGLES(device->CurrentFramebuffer());
        return true;
    }

    // Runs after a failed Start too, hence the tests for a device and for the texture map. The
    // target stops being the current one before it is destroyed, and the global device pointer is
    // cleared before the device is deleted. The context is released last, since deleting GL
    // objects needs it current.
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

// Both variants share the setup, image and loop, so the timings differ only in the read itself.
// Ours is a compile-time constant, which lets the compiler drop the other branch from the loop.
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
        benchmark::DoNotOptimize(image.GetImageData()[0]);
    }
    // Errors are looked at once, after the loop, so that the query is not part of the timing; GL
    // keeps an error flag until it is read.
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
}
// The explicit names replace the template spelling and are the keys PrintRatios looks up.
BENCHMARK(BM_Readback<true>)->Name("BM_DeviceReadTargetIntoImage")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Readback<false>)->Name("BM_RawReadPixels")->Unit(benchmark::kMicrosecond);

// The text begins directly after the opening bracket because GLSL ES wants the version directive
// on the first line. The work is a single addition, so the cost of binding and dispatching
// dominates. Bindings 0 and 1 are the ones both loops bind to.
const char kTwoBuffers[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) readonly buffer In { uint source[]; };
layout(std430, binding = 1) buffer Out { uint destination[]; };
void main() { destination[0] = source[0] + 1u; }
)";

constexpr int kDispatches = 10000;

// Setup is declared first and therefore destroyed last, so the program and buffers released at the
// end still have a device and a context.
template <bool Ours> void BM_Dispatch(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context");
        return;
    }
    GfxDeviceGLES& device = *setup.device;
    ComputeProgramHandle program =
        device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(kTwoBuffers), std::strlen(kTwoBuffers));
    if (!program.IsValid())
    {
        state.SkipWithError("no compute program");
        return;
    }
    GfxBuffer* buffers[4];
    GLuint names[4];
    ComputeBufferID ids[4];
    for (int i = 0; i < 4; ++i)
    {
        GfxBufferDescription desc;
        // Room for 16 uints of 4 bytes; the shader touches only the first one.
        desc.size = 64;
        desc.target = 1u << 2;
        // The IDs run from 900 to 903, one per buffer. They are how the device finds a buffer when
        // its resources are updated.
        desc.computeBufferID = ids[i] = ComputeBufferID(uint32_t(900 + i));
        buffers[i] = device.CreateVertexBuffer(desc, nullptr, 0);
        // The GL name is taken from the device's own buffer, so the raw loop binds the very same
        // storage as the device loop.
        names[i] = GetBufferRegistryGLES().Find(ids[i])->buffer->GetDataBuffer()->GetName();
    }
    const EntryPointsGLES& gl = device.GetApi().GL();
    const GLuint glProgram = static_cast<ComputeProgramGLES*>(program.object)->program;
    const int32_t bindPoints[2] = {0, 1};
    const uint32_t kinds[2] = {0, 0};
    const TextureID textures[2] = {};
    const int32_t mips[2] = {};
    device.SetComputeProgram(program);
    // llvmpipe compiles the shader on its first dispatch: outside the timing.
    device.DispatchComputeProgram(program, 1, 1, 1);
    gl.Finish();
    // The raw branch never selects a program itself, so the right one has to be current before the
    // loop starts.
    gl.UseProgram(glProgram);
    int pair = 0;
    for (auto _ : state)
    {
        // Pair 0 takes buffers 0 and 1, pair 1 takes buffers 2 and 3. Switching on every pass
        // means the bindings really change, so a device that skips unchanged bindings could gain
        // nothing here.
        const ComputeBufferID pairIDs[2] = {ids[pair * 2], ids[pair * 2 + 1]};
        if (Ours)
        {
            device.UpdateComputeResources(ComputeTextureBindings{}, ComputeSamplerBindings{},
                                          ComputeConstantBufferBindings{},
                                          ComputeBufferBindings{2, bindPoints, kinds, textures, mips, pairIDs});
            device.DispatchComputeProgram(program, 1, 1, 1);
        }
        else
        {
            gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, names[pair * 2]);
            gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, names[pair * 2 + 1]);
            // Makes the storage writes of earlier dispatches visible to the next one, as the two
            // output buffers are written again and again.
            gl.MemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
            gl.DispatchCompute(1, 1, 1);
        }
        pair ^= 1;
    }
    // Waits for the queued dispatches outside the timing, before the error check and before their
    // buffers are deleted.
    gl.Finish();
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    device.DestroyComputeProgram(program);
    for (GfxBuffer* buffer : buffers)
        device.DeleteBuffer(buffer);
}
// A fixed iteration count adds /iterations:10000 to the run's name, and PrintRatios spells that
// suffix out. Changing kDispatches means changing those strings as well.
BENCHMARK(BM_Dispatch<true>)
    ->Name("BM_DeviceDispatch")
    ->Iterations(kDispatches)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dispatch<false>)
    ->Name("BM_RawDispatch")
    ->Iterations(kDispatches)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "dispatch with two storage buffers: device / raw", "BM_DeviceDispatch/iterations:10000",
                      "BM_RawDispatch/iterations:10000");
    bench::PrintRatio(times, "256 x 256 RGBA8 readback: device / raw glReadPixels", "BM_DeviceReadTargetIntoImage",
                      "BM_RawReadPixels");
}
} // namespace

// The object model is started once for the process, while each benchmark run creates and destroys
// its own GL context and device.
int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
