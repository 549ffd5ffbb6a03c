// The Metal device's passes and frames over the Metal layer (Mesa's
// llvmpipe, headless), each in the same run as the plain GL it stands
// against:
// - a frame of 100 render targets of 64 x 64, each bound, cleared by its
//   pass's load action and closed with a don't-care store (through the
//   device's SetRenderTargets, Clear and the pass's end), then presented,
//   against a GL loop doing the same (bind the framebuffer,
//   glClearBufferfv, glInvalidateFramebuffer) and glFlush;
// - an empty frame (BeginFrame, PresentFrame, the commit, its completion)
//   against glFlush with a fence made and waited for.
// The ratios are printed after the run.
#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/MetalFramebufferCache.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderPassMetal.h"
#include "bench/BenchmarkSupport.h"
#include "bench/MetalBenchSupport.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Measures what the device's pass and frame handling costs over bare GL, once with a hundred small
// targets and once with nothing drawn. MetalFrame owns the device and targets for both Metal
// benchmarks and is built outside their timed loops. Each timed frame is a function of its own,
// and its GL partner issues the matching calls directly. The two pairs end differently: the target
// frames are submitted without a wait in the frame function, while the empty frames wait for
// completion.
constexpr int kTargets = 100;
constexpr int kTargetSize = 64;

metal::MTLDevice* Device()
{
    return bench::MetalLayerDevice();
}

// The device over the test shell, and the targets' textures and records.
struct MetalFrame
{
    // Reads bench.device, which works because bench is declared before device and members are
    // built in order of declaration.
    MetalFrame() : device(bench.device)
    {
        metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
            metal::New<metal::MTLTextureDescriptor>(metal::MTLTextureDescriptor::StaticClass());
        descriptor->setWidth(kTargetSize);
        descriptor->setHeight(kTargetSize);
        descriptor->setUsage(metal::MTLTextureUsageRenderTarget);
        // One descriptor serves all the textures, since they differ in nothing. textures[i] and
        // surfaces[i] belong together: the surface is only a record over the texture.
        for (int i = 0; i < kTargets; ++i)
        {
            textures.push_back(Device()->newTextureWithDescriptor(descriptor));
            RenderSurface* surface = device->AllocRenderSurface(true);
            surface->width = surface->height = kTargetSize;
            surface->dim = kMetalSurface2D;
            SetSurfaceTextureMetal(AsMetal(surface)->texture, textures.back());
            surfaces.push_back(surface);
        }
    }
    ~MetalFrame()
    {
        // Any open pass is ended and the pending work committed before the surfaces go back, so no
        // command still to be submitted refers to them.
        device->EndRenderPassMetal();
        device->GetCommandState().Commit(true);
        for (RenderSurface* surface : surfaces)
            device->DeallocRenderSurface(surface);
    }

    // Must stay the first member. Members are destroyed in reverse order, so the textures are
    // released while the bench device still exists.
    bench::MetalBenchDevice bench;
    GfxDeviceMetal* device;
    std::vector<metal::StrongRef<metal::MTLTexture>> textures;
    // Raw pointers from AllocRenderSurface; the destructor hands each one back to the device.
    std::vector<RenderSurface*> surfaces;
};

// The frames stand in functions of their own, so that an instruction count
// (callgrind's --toggle-collect) can take them alone.
__attribute__((noinline)) void MetalTargetsFrame(MetalFrame& frame)
{
    GfxDeviceMetal& device = *frame.device;
    device.BeginFrame();
    // One setup is reused for the whole frame; only color[0] changes from pass to pass, so the
    // loop does not time rebuilding it.
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.colorStoreAction[0] = 1;
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    for (RenderSurface* surface : frame.surfaces)
    {
        setup.color[0] = surface;
        device.SetRenderTargets(setup);
        device.Clear(1, color, 1.0f, 0);
        // Ending the pass here gives each target a complete pass with no draw in it. The clear has
        // to come first, because it is carried out as the load action of that pass.
        device.EndRenderPassMetal();
    }
    device.PresentFrame();
}

void BM_MetalRenderTargetsFrame(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    MetalFrame frame;
    for (auto _ : state)
    {
        // Emptied once a frame, inside the timed body, so objects autoreleased by the hundred
        // passes do not gather across iterations.
        metal::AutoreleasePool pool;
        MetalTargetsFrame(frame);
    }
    // Counts targets, not frames: ten iterations give 1,000 items. The GL half counts the same
    // way, so their item rates can be compared.
    state.SetItemsProcessed(int64_t(state.iterations()) * kTargets);
}
BENCHMARK(BM_MetalRenderTargetsFrame)->Unit(benchmark::kMicrosecond);

// Does for each framebuffer what one Metal pass does: bind, clear, then drop the contents. The
// invalidate must follow the clear, as it leaves the attachment undefined.
__attribute__((noinline)) void GLTargetsFrame(const std::vector<GLuint>& framebuffers)
{
    const GLfloat color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    for (GLuint framebuffer : framebuffers)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearBufferfv(GL_COLOR, 0, color);
        glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &attachment);
    }
    // Submits the commands without waiting for them, so the time is mostly that of issuing the
    // frame, plus any waiting the driver imposes.
    glFlush();
}

void BM_GLRenderTargetsFrame(benchmark::State& state)
{
    if (Device() == nullptr || !Device()->MakeContextCurrent())
        return state.SkipWithError("no Metal layer device");
    std::vector<GLuint> textures(kTargets), framebuffers(kTargets);
    glGenTextures(kTargets, textures.data());
    glGenFramebuffers(kTargets, framebuffers.data());
    // Each texture gets one immutable level and a framebuffer of its own, so the timed loop
    // switches framebuffers and never changes attachments.
    for (int i = 0; i < kTargets; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kTargetSize, kTargetSize);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[size_t(i)]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[size_t(i)], 0);
    }
    // glClearBufferfv obeys the scissor test, so a rectangle left by an earlier run would shrink
    // the clears.
    glDisable(GL_SCISSOR_TEST);
    for (auto _ : state)
        GLTargetsFrame(framebuffers);
    // The frames were only flushed; this waits for them outside the timed loop, before their
    // targets are deleted.
    glFinish();
    glDeleteFramebuffers(kTargets, framebuffers.data());
    glDeleteTextures(kTargets, textures.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * kTargets);
}
BENCHMARK(BM_GLRenderTargetsFrame)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) void MetalEmptyFrame(GfxDeviceMetal& device)
{
    device.BeginFrame();
    // The command buffer is fetched after BeginFrame and before PresentFrame, while it is still
    // this frame's. It is retained because the device may let go of it when presenting, and the
    // wait below still needs it.
    metal::MTLCommandBuffer* commands = device.GetCommandState().CommandBuffer();
    commands->retain();
    device.PresentFrame();
    commands->waitUntilCompleted();
    commands->release();
}

void BM_MetalEmptyFrame(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    // The hundred targets are built here too but never bound; they cost only set-up time, which is
    // not measured.
    MetalFrame frame;
    for (auto _ : state)
    {
        metal::AutoreleasePool pool;
        MetalEmptyFrame(*frame.device);
    }
}
BENCHMARK(BM_MetalEmptyFrame)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) void GLFenceFrame(EGLDisplay display, PFNEGLCREATESYNCKHRPROC create,
                                            PFNEGLCLIENTWAITSYNCKHRPROC wait, PFNEGLDESTROYSYNCKHRPROC destroy)
{
    // The fence is placed after whatever the context has issued so far, so it signals once all of
    // that is done. The wait has no time limit and asks for a flush itself, so it cannot hang on
    // commands still unsent.
    EGLSyncKHR fence = create(display, EGL_SYNC_FENCE_KHR, nullptr);
    glFlush();
    wait(display, fence, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
    destroy(display, fence);
}

void BM_GLFlushAndFence(benchmark::State& state)
{
    if (Device() == nullptr || !Device()->MakeContextCurrent())
        return state.SkipWithError("no Metal layer device");
    // These are extension functions, so their addresses are asked for at run time. That is done
    // once, ahead of the loop, to keep the lookups out of the figure.
    const auto create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    const auto wait = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
    const auto destroy = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    // Gives the display of the context made current above; with no current context it would be
    // EGL_NO_DISPLAY.
    const EGLDisplay display = eglGetCurrentDisplay();
    for (auto _ : state)
        GLFenceFrame(display, create, wait, destroy);
}
BENCHMARK(BM_GLFlushAndFence)->Unit(benchmark::kMicrosecond);

// Each pair is looked up by the registered function names, so renaming a benchmark means changing
// its string here as well.
void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "100 render targets: Metal device / GL loop (<= 1.5)", "BM_MetalRenderTargetsFrame",
                      "BM_GLRenderTargetsFrame");
    bench::PrintRatio(times, "empty frame: Metal device / glFlush and fence (<= 1.3)", "BM_MetalEmptyFrame",
                      "BM_GLFlushAndFence");
}
} // namespace

int main(int argc, char** argv)
{
    // Comes before RunBenchmarks because the benchmark bodies allocate through the engine and use
    // its device on this thread.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
