// Render-target switching and fallback uploads of the OpenGL ES device on
// Mesa (llvmpipe, headless) against hand-written GL, in the same run.
// - switches: 10,000 render-target changes over four cached 16 x 16 texture
//   targets, each with a small colour clear, against glBindFramebuffer +
//   glViewport + glClear on the same framebuffers (target: at most 1.3);
// - the current setup set again, 10,000 times, against the raw binds
//   (target: at most 0.1);
// - a 512 x 512 PVRTC texture with its chain uploaded through the device
//   (converted level by level) against the decoder alone plus raw
//   glTexSubImage2D per level (target: at most 1.1).

#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// One iteration performs this many switches, so the microseconds reported are for 10,000 of them
// and not for one.
constexpr int kSwitches = 10000;
constexpr int kTargets = 4;
constexpr int kTargetSize = 16;
constexpr int kPVRTCSize = 512;
// Passed to the size calculation and to the device's upload; the raw side gives the decoder the
// same bytes as kTexFormatPVRTC_RGBA4.
constexpr int kPVRTCFormat = 110;

// Holds the GL context, the device and its targets for one benchmark function. Each benchmark
// creates its own, so no device state carries over from one to the next.
struct Setup
{
    std::shared_ptr<uikit::GLContext> context;
    GfxDeviceGLES* device = nullptr;
    RenderSurface* targets[kTargets] = {};
    GfxRenderTargetSetup setups[kTargets];
    GLuint framebuffers[kTargets] = {};

    // Returns false when there is no context or the device does not start. The destructor copes
    // with stopping part way, which is why the members start out null.
    bool Start()
    {
        context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        // The context must be current before the device is made, since GL calls act on the context
        // current on the calling thread.
        if (!context || !uikit::GLContext::SetCurrent(context))
            return false;
        TextureIdMap::Initialize();
        InstallGraphicsFormatTableHooks();
        SetPrintfConsoleHook(&bench::QuietConsole);
        device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        const bool started = device->Init(2);
        if (!started)
            return false;
        SetGfxDevice(device);
        device->BeginFrame();
        for (int i = 0; i < kTargets; ++i)
        {
            targets[i] = device->CreateRenderColorSurface(device->CreateTextureID(), kTargetSize, kTargetSize, 1, 1,
                                                          kTexDim2D, 0, 0);
            // Each setup has one colour target, so setting another of the four is a real
            // framebuffer change.
            setups[i].color[0] = targets[i];
            setups[i].colorCount = 1;
            setups[i].cubemapFace = -1;
            // The device's own objects: the raw loop binds the same ones.
            framebuffers[i] = GetOrCreateFramebufferGLES(device->CurrentFramebuffer(), setups[i]).name;
        }
        return true;
    }

    // The order matters: the surfaces go while the device exists, the device goes while the
    // context is still current, and the context is released last. The global device pointer is
    // cleared before the device is deleted, so it does not dangle.
    ~Setup()
    {
        if (device != nullptr)
        {
            for (RenderSurface*& target : targets)
                device->DestroyRenderSurface(target);
            SetGfxDevice(nullptr);
            CORVA_DELETE(device, kMemGfxDevice);
        }
        SetPrintfConsoleHook(nullptr);
        // Start may have returned before the map was initialised.
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        uikit::GLContext::SetCurrent(nullptr);
    }
};

// 0: device switches with clears; 1: raw; 2: the current setup again; 3: raw binds of the current one.
template <int Kind> void BM_Switches(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context");
        return;
    }
    const EntryPointsGLES& gl = setup.device->GetApi().GL();
    const ColorRGBAf clear(0.2f, 0.4f, 0.6f, 1.0f);
    // GL keeps the clear colour as state, so the raw loop needs it set just once. The device side
    // passes its colour with every Clear.
    gl.ClearColor(clear.r, clear.g, clear.b, clear.a);
    for (auto _ : state)
    {
        for (int i = 0; i < kSwitches; ++i)
        {
            // Kinds 0 and 1 go round the targets 0, 1, 2, 3, 0 and so on, so consecutive sets
            // differ. Kinds 2 and 3 stay on target 0, which makes every set after the first a
            // repeat.
            const int t = Kind >= 2 ? 0 : i % kTargets;
            if (Kind == 0 || Kind == 2)
            {
                setup.device->SetRenderTargets(setup.setups[t]);
                if (Kind == 0)
                    setup.device->Clear(kGfxClearColor, clear, 1.0f, 0);
            }
            else
            {
                gl.BindFramebuffer(GL_FRAMEBUFFER, setup.framebuffers[t]);
                if (Kind == 1)
                {
                    // The viewport is context state and not part of a framebuffer, so binding
                    // alone would leave the old one in place.
                    gl.Viewport(0, 0, kTargetSize, kTargetSize);
                    gl.Clear(GL_COLOR_BUFFER_BIT);
                }
            }
        }
        // Waits until GL has carried out the commands, so the time includes the rendering and the
        // next iteration starts with nothing queued.
        gl.Finish();
    }
    // GL holds an error until it is read, so one check after the loop also catches an error from
    // an early iteration, without a query in the timed part.
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    state.SetItemsProcessed(state.iterations() * kSwitches);
}
// The explicit names replace the template spelling and are the ones PrintRatios looks up.
BENCHMARK(BM_Switches<0>)->Name("BM_DeviceTargetSwitches")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Switches<1>)->Name("BM_RawTargetSwitches")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Switches<2>)->Name("BM_DeviceSameTarget")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Switches<3>)->Name("BM_RawSameTargetBinds")->Unit(benchmark::kMicrosecond);

template <bool Ours> void BM_PVRTCUpload(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context");
        return;
    }
    // A full chain from 512 down to 1 has 10 levels.
    const int levels = MipLevelCount(kPVRTCSize, kPVRTCSize, 1);
    uint64_t size = 0;
    // Adds up the levels, which lie one after another in the buffer. The raw loop steps through it
    // with the same size function, so the two stay in agreement.
    for (int j = 0; j < levels; ++j)
        size += ImageByteSize(kPVRTCSize >> j, kPVRTCSize >> j, GraphicsFormat(kPVRTCFormat));
    std::vector<uint8_t> data(size);
    uint32_t seed = 3;
    // Fills the chain from a linear congruential generator that wraps at 32 bits. The top byte is
    // used because the low bits of such a generator repeat after short periods. The fixed seed
    // gives both sides the same data.
    for (uint8_t& b : data)
        b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    const EntryPointsGLES& gl = setup.device->GetApi().GL();
    const TextureID id = setup.device->CreateTextureID();
    // The raw side: an RGBA8 texture with the chain, filled level by level.
    GLuint raw = 0;
    gl.GenTextures(1, &raw);
    gl.BindTexture(GL_TEXTURE_2D, raw);
    // Allocates all levels once, before the timing. The loop then replaces their contents and does
    // not allocate storage again.
    gl.TexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, kPVRTCSize, kPVRTCSize);
    // Sized for the largest level, 512 x 512 x 4 = 1,048,576 bytes, and reused for the smaller
    // ones.
    std::vector<uint8_t> decoded(size_t(kPVRTCSize) * kPVRTCSize * 4);
    for (auto _ : state)
    {
        // The device receives the whole chain in one call, while the raw branch walks the levels
        // itself.
        if (Ours)
            setup.device->UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), kPVRTCSize, kPVRTCSize,
                                          kPVRTCFormat, levels, 0, 0);
        else
        {
            const uint8_t* source = data.data();
            gl.BindTexture(GL_TEXTURE_2D, raw);
            for (int j = 0; j < levels; ++j)
            {
                // Keeps the side at 1 or more; level 9 of the 512 chain reaches 1 exactly.
                const int side = std::max(1, kPVRTCSize >> j);
                const uint64_t bytes = ImageByteSize(side, side, GraphicsFormat(kPVRTCFormat));
                DecompressTextureImage(kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, side, side, source, size_t(bytes), side,
                                       side, decoded.data());
                gl.TexSubImage2D(GL_TEXTURE_2D, j, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, decoded.data());
                // Moves on by the compressed size of this level, to where the next one begins.
                source += bytes;
            }
        }
        gl.Finish();
    }
    // Done while the device and its context still exist; both go when setup leaves scope. The
    // error check below covers these deletions too.
    setup.device->DeleteTexture(id);
    gl.DeleteTextures(1, &raw);
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
}
BENCHMARK(BM_PVRTCUpload<true>)->Name("BM_DevicePVRTCUpload")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PVRTCUpload<false>)->Name("BM_RawPVRTCUpload")->Unit(benchmark::kMillisecond);

// Each ratio puts the device over the raw GL version of the same work, so 1.0 means that the
// device adds nothing.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "10k target switches with clears: device / raw GL", "BM_DeviceTargetSwitches",
                      "BM_RawTargetSwitches");
    bench::PrintRatio(times, "10k sets of the current target: device / raw binds", "BM_DeviceSameTarget",
                      "BM_RawSameTargetBinds");
    bench::PrintRatio(times, "512 x 512 PVRTC chain upload: device / decoder + raw GL", "BM_DevicePVRTCUpload",
                      "BM_RawPVRTCUpload");
}
} // namespace

// No GL work happens here. Each benchmark sets up its own context and reports itself as skipped
// when that fails, so the others can still run.
int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
