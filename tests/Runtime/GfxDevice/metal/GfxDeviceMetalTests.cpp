/*
 * Checks the Metal device's life, its frames, its cached state and its render thread against a
 * test shell that counts the calls it gets. Most tests drive BeginFrame, some clears and
 * PresentFrame, then compare the device's getters, the shell's counters and the global frame
 * numbers. Presenting takes a permit from a semaphore and the command buffer's completion returns
 * it, so the frame tests hold completions back or make them fail to see who waits. Tests that
 * delete the fixture's device set m_Gfx to null, so that TearDown leaves it alone. Completion is
 * seen from other threads, which is why those checks poll with SpinUntil.
 */
#include "Platform/Metal/AutoreleasePool.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Player/FrameTiming.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Threads/CappedSemaphore.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <GLES3/gl32.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace metaltest;

// What the native plug-ins heard of the Metal device.
struct DeviceEventRecord
{
    void* device;
    int renderer;
    int event;
};
// Global because the plug-in callback is a plain function with no user pointer. A test clears it
// before the events it wants to count.
std::vector<DeviceEventRecord> g_DeviceEvents;

void RecordDeviceEvent(void* device, int renderer, int event)
{
    // Events of other renderers are dropped, so the counts and indices below concern Metal alone.
    if (renderer == kRendererMetal)
        g_DeviceEvents.push_back(DeviceEventRecord{device, renderer, event});
}

class GfxDeviceMetalTest : public MetalDeviceTest
{
};

TEST_F(GfxDeviceMetalTest, TheFactoryMakesTheDeviceOverTheShellsDevice)
{
    EXPECT_EQ(kRendererMetal, m_Gfx->GetRenderer());
    EXPECT_EQ(m_Device, m_Gfx->GetNativeGfxDevice());
    EXPECT_EQ(m_Device, m_Gfx->GetMTLDevice());
    EXPECT_EQ(m_Gfx, GetMetalDevice());
    EXPECT_TRUE(m_Gfx->IsThreadable());
    EXPECT_TRUE(m_Gfx->GetThreadableFlag());
    EXPECT_TRUE(m_Gfx->IsValidState());
    EXPECT_EQ(kMetalMaxFramesInFlight, m_Gfx->GetMaxBufferedFrames());
    EXPECT_EQ(kMetalDefaultDepthFormat, m_Gfx->GetDeviceValue());
    EXPECT_EQ(1u, m_Shell->Count("initRendering"));
    // The descriptor classes come from the shell's bundle.
    for (int i = 0; i < kMetalClassCount; ++i)
        EXPECT_EQ(metal::MetalFrameworkBundle()->classNamed(GetMetalClassName(i)), gMetalClasses[i]) << i;
    // Frames start with every permit free and the default attributes at 1.
    EXPECT_EQ(kMetalMaxFramesInFlight, GetMetalFrameSemaphore().GetCount());
    // An assertion and not an expectation, since the next lines read through the pointer.
    ASSERT_NE(nullptr, m_Gfx->GetDefaultVertexAttributes());
    const float* ones = static_cast<const float*>(m_Gfx->GetDefaultVertexAttributes()->contents());
    // Four floats of four bytes each.
    EXPECT_EQ(16u, m_Gfx->GetDefaultVertexAttributes()->length());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1.0f, ones[i]);
    // -1 stands for no stencil reference set yet. Together with the two dirty flags it makes the
    // first draw apply its whole state.
    EXPECT_EQ(-1, m_Gfx->GetStencilReference());
    EXPECT_TRUE(m_Gfx->IsRasterStateDirty());
    EXPECT_TRUE(m_Gfx->IsDepthStencilDirty());
    // The back buffer is the one colour target.
    EXPECT_EQ(&GetBackBufferColorMetal(), m_Gfx->GetActiveRenderColorSurface(0));
    EXPECT_EQ(&GetBackBufferDepthMetal(), m_Gfx->GetActiveRenderDepthSurface());
    EXPECT_EQ(1, m_Gfx->GetActiveRenderTargetCount());
    EXPECT_EQ(&GetBackBufferColorMetal(), m_Gfx->GetBackBufferColorSurface());
    EXPECT_EQ(int(sizeof(RenderSurfaceMetalColor)), m_Gfx->GetRenderSurfaceSize(true));
    EXPECT_EQ(int(sizeof(RenderSurfaceMetalDepth)), m_Gfx->GetRenderSurfaceSize(false));
    EXPECT_FALSE(m_Gfx->SetCurrentDisplay(1));
}

TEST_F(GfxDeviceMetalTest, TheCapsLineGoesToTheConsoleAndNotTheLog)
{
    // The fixture starts its capture before it makes the device, so the line is there although
    // this test has done nothing yet.
    ASSERT_EQ(1u, m_Log->Count("Initializing Metal device caps: ")) << m_Log->Text();
    for (const LogCapture::Line& line : m_Log->lines)
        if (line.text.find("Initializing Metal device caps: ") != std::string::npos)
        {
            EXPECT_EQ(kConsoleLevelPlain, line.level);
            EXPECT_EQ("Initializing Metal device caps: " + std::string(m_Device->name()->UTF8String()) + "\n",
                      line.text);
        }
    EXPECT_EQ(std::string(m_Device->name()->UTF8String()), GetGraphicsCaps().rendererString.c_str());
}

TEST_F(GfxDeviceMetalTest, AShellWithoutADeviceOrAQueueGivesNoDevice)
{
    // One flag is raised at a time and lowered again, so the second turn fails for want of a queue
    // alone.
    for (bool* missing : {&m_Shell->noDevice, &m_Shell->noQueue})
    {
        *missing = true;
        EXPECT_EQ(nullptr, CreateRealGfxDevice(kRendererMetal));
        *missing = false;
    }
    // The device that stands is left alone.
    EXPECT_EQ(m_Gfx, GetMetalDevice());
}

TEST_F(GfxDeviceMetalTest, PlugInsHearTheDeviceComeAndGo)
{
    // A function-local static is initialised once per process, so running this test repeatedly
    // registers the callback only once. A second registration would record each event twice.
    static const bool s_Registered = []
    {
        RegisterStaticNativePlugin(&RecordDeviceEvent, nullptr, nullptr);
        return true;
    }();
    (void)s_Registered;
    // Drops what was heard before, such as the start of the fixture's own device when the callback
    // was already registered.
    g_DeviceEvents.clear();
    GfxDevice* second = nullptr;
    {
        // A second device stands in while the fixture's is gone.
        CORVA_DELETE(m_Gfx, kMemGfxDevice);
        // From here TearDown has no device to finish or free, and the test deletes the second one
        // itself.
        m_Gfx = nullptr;
        m_Surfaces.clear();
        second = CreateRealGfxDevice(kRendererMetal);
        ASSERT_NE(nullptr, second);
    }
    CORVA_DELETE(second, kMemGfxDevice);
    // In order: the fixture's device shuts down, the second one starts, the second one shuts down.
    // Only the start carries a device pointer; both shutdowns carry null.
    ASSERT_EQ(3u, g_DeviceEvents.size());
    EXPECT_EQ(nullptr, g_DeviceEvents[0].device);
    EXPECT_EQ(kGfxDeviceEventShutdown, g_DeviceEvents[0].event);
    EXPECT_EQ(m_Device, g_DeviceEvents[1].device);
    EXPECT_EQ(kGfxDeviceEventInitialize, g_DeviceEvents[1].event);
    EXPECT_EQ(nullptr, g_DeviceEvents[2].device);
    EXPECT_EQ(kGfxDeviceEventShutdown, g_DeviceEvents[2].event);
    EXPECT_EQ(nullptr, GetMetalDevice());
}

TEST_F(GfxDeviceMetalTest, ThePlugInTableAnswersWithTheDevicesObjectsWhileItIsTheDevice)
{
    const MetalPluginInterface& table = GetMetalPluginInterface();
    EXPECT_EQ(nullptr, table.GetDevice()) << "not installed as the engine's device";
    // The table answers only for the engine's installed device, so the device is installed here
    // and taken out again at the end, before TearDown deletes it.
    SetGfxDevice(m_Gfx);
    m_Gfx->BeginFrame();
    // The clear opens a render pass. Without one there would be no render encoder to compare
    // below.
    m_Gfx->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(m_Device, table.GetDevice());
    EXPECT_EQ(m_Gfx->GetCommandState().CommandBuffer(), table.GetCommandBuffer());
    EXPECT_EQ(m_Gfx->GetCommandState().RenderEncoder(), table.GetRenderEncoder());
    EXPECT_EQ(metal::MetalFrameworkBundle(), table.GetBundle());
    RenderSurface* color = m_Gfx->GetBackBufferColorSurface();
    RenderSurface* depth = m_Gfx->GetBackBufferDepthSurface();
    EXPECT_EQ(color, table.GetRenderSurface(color));
    EXPECT_EQ(AsMetal(color)->texture, table.GetSurfaceTexture(color));
    EXPECT_EQ(nullptr, table.GetSurfaceResolveTexture(color)) << "a single-sampled colour surface";
    EXPECT_EQ(AsMetal(depth)->texture, table.GetSurfaceTexture(depth));
    EXPECT_EQ(nullptr, table.GetSurfaceResolveTexture(depth)) << "a depth surface has none";
    EXPECT_EQ(nullptr, table.GetSurfaceStencilTexture(depth)) << "no stencil texture";
    // A plug-in may end the engine's pass through the table; the device must notice, and the
    // present that follows must work with no pass open.
    table.EndRenderPass();
    EXPECT_FALSE(IsRenderPassOpenMetal());
    m_Gfx->PresentFrame();
    SetGfxDevice(nullptr);
    EXPECT_EQ(nullptr, table.GetDevice());
}

// --- Frames ------------------------------------------------------------------------------

TEST_F(GfxDeviceMetalTest, BeginFrameFetchesTheShellsSurfacesOncePerFrame)
{
    m_Gfx->BeginFrame();
    EXPECT_TRUE(m_Gfx->IsInsideFrame());
    EXPECT_EQ(1u, m_Shell->Count("startFrameRendering"));
    EXPECT_NE(nullptr, m_Gfx->GetCommandState().CommandBuffer());
    RenderSurfaceMetalColor& back = GetBackBufferColorMetal();
    EXPECT_EQ(kBackBufferWidth, back.width);
    EXPECT_EQ(m_Shell.get(), back.drawableSource);
    EXPECT_EQ(m_Shell->depth.texture, GetBackBufferDepthMetal().texture);
    // The device remembers the number of the frame it fetched for. A second BeginFrame under the
    // same number therefore leaves the surfaces alone.
    EXPECT_EQ(gMetalFrameNumber.load(), m_Gfx->GetLastFetchedFrame());
    // The same frame again copies nothing.
    m_Shell->color.width = 31;
    m_Gfx->BeginFrame();
    EXPECT_EQ(1u, m_Shell->Count("startFrameRendering"));
    // Still 32 and not 31: the shell's changed width was not copied.
    EXPECT_EQ(kBackBufferWidth, back.width);
    m_Gfx->EndFrame();
    EXPECT_FALSE(m_Gfx->IsInsideFrame());
    // Put back before the next frame, whose fetch would otherwise copy 31 into the back buffer.
    m_Shell->color.width = kBackBufferWidth;
    m_Gfx->PresentFrame();
    // The present advanced the frame number, so this call fetches again and the count becomes 2.
    m_Gfx->BeginFrame();
    EXPECT_EQ(2u, m_Shell->Count("startFrameRendering"));
}

TEST_F(GfxDeviceMetalTest, PresentFrameHandsOverTheStatisticsSubmitsAndStartsTheNextFrame)
{
    m_Gfx->BeginFrame();
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ASSERT_TRUE(IsRenderPassOpenMetal());
    // Retained because the present moves the device on to a new command buffer, while the test
    // goes on asking this one for its status.
    metal::StrongRef<metal::MTLCommandBuffer> frame =
        metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
    // Values set by hand, to be found again in what the shell receives at the present.
    m_Gfx->GetFrameStats().GetDrawCounters().drawCalls = 7;
    m_Gfx->GetFrameStats().GetResourceCounters().vertexBufferCount = 3;
    // Read before the present, which adds one to it. This is the number that the completion must
    // publish.
    const int32_t number = gMetalFrameNumber.load();
    // Forgets the steps of BeginFrame, so the list compared below holds those of the present only.
    m_Shell->steps.clear();
    m_Gfx->PresentFrame();
    EXPECT_EQ((std::vector<std::string>{"callbackPresent", "endFrameRendering"}), m_Shell->steps);
    EXPECT_FALSE(IsRenderPassOpenMetal()) << "the pass ended first";
    ASSERT_EQ(1, m_Shell->presentCount);
    EXPECT_EQ(7u, m_Shell->lastPresent.drawCounters[0]);
    EXPECT_EQ(3, m_Shell->lastPresent.vertexBufferCount);
    const FrameTimingRecord& timing = GetFrameTimingRecord();
    EXPECT_EQ(int32_t(timing.frameCount), m_Shell->lastPresent.moreDeviceCounters[0]);
    EXPECT_EQ(int32_t(timing.frameIntervalMicroseconds), m_Shell->lastPresent.moreDeviceCounters[6]);
    // At least committed, not exactly: the status values rise as the buffer advances, and the GPU
    // may already have scheduled or completed it.
    EXPECT_GE(frame->status(), metal::MTLCommandBufferStatusCommitted);
    // The next frame: its number, a new command buffer, the back buffer
    // bound to be cleared by its first pass.
    EXPECT_EQ(number + 1, gMetalFrameNumber.load());
    ASSERT_NE(nullptr, m_Gfx->GetCommandState().CommandBuffer());
    EXPECT_NE(frame.get(), m_Gfx->GetCommandState().CommandBuffer());
    EXPECT_EQ(metal::MTLCommandBufferStatusEnqueued, m_Gfx->GetCommandState().CommandBuffer()->status());
    const GfxRenderTargetSetup& active = GetActiveRenderTargetsMetal();
    EXPECT_EQ(&GetBackBufferColorMetal(), active.color[0]);
    // The next frame's first pass takes these actions, while the surface's own hint is back at 0
    // so that it is not applied twice.
    EXPECT_EQ(1, active.colorLoadAction[0]);
    EXPECT_EQ(1, active.depthLoadAction);
    EXPECT_EQ(0, GetBackBufferColorMetal().loadAction) << "the hints became actions";
    // The completion handler publishes the frame and returns its permit.
    frame->waitUntilCompleted();
    EXPECT_TRUE(SpinUntil([&] { return gMetalCompletedFrame.load() == number; }));
    // All permits are back although the next frame's command buffer already exists, so a permit is
    // taken by the present and not by BeginFrame.
    EXPECT_TRUE(SpinUntil([] { return GetMetalFrameSemaphore().GetCount() == kMetalMaxFramesInFlight; }));
}

// Frames presented on another thread while no command buffer completes, up
// to the fifth, which waits for a permit.
class FramesPastTheCap
{
public:
    // The thread starts in the constructor's body, once both members are initialised, because it
    // uses the counter at once. The device must outlive its last present.
    explicit FramesPastTheCap(GfxDeviceMetal& device)
    {
        // Set before the thread starts, so that no early frame can complete and return its permit.
        metal::SetCommandBufferCompletionsHeld(true);
        m_Thread = std::thread(
            [this, &device]
            {
                for (int i = 0; i < kMetalMaxFramesInFlight + 1; ++i)
                {
                    // A plain std::thread has no autorelease pool of its own. One per turn frees
                    // each frame's objects before the next begins.
                    metal::AutoreleasePool pool;
                    device.BeginFrame();
                    device.PresentFrame();
                    // Counted only after the present returns, so a present that is still waiting
                    // is missing from the count.
                    presented.fetch_add(1);
                }
            });
    }
    // A std::thread destroyed while joinable terminates the program. The join blocks as long as
    // the fifth present waits, so a test must free a permit or delete the device before this
    // object goes out of scope.
    ~FramesPastTheCap() { Join(); }
    // The fifth present has taken a permit that is not there.
    bool WaitsForAPermit() const
    {
        // The count starts at four. Four presents bring it to 0, and the fifth takes it to -1 and
        // sleeps.
        return SpinUntil([] { return GetMetalFrameSemaphore().GetCount() == -1; });
    }
    void Join()
    {
        // Lets a test join early; the destructor's second call then does nothing.
        if (m_Thread.joinable())
            m_Thread.join();
    }

    std::atomic<int> presented{0};

private:
    std::thread m_Thread;
};

TEST_F(GfxDeviceMetalTest, TheFifthFrameOnTheGPUWaitsForTheFirstToComplete)
{
    FramesPastTheCap frames(*m_Gfx);
    EXPECT_TRUE(frames.WaitsForAPermit());
    // Four presents have returned and the fifth has not. The count cannot move on while
    // completions are held.
    EXPECT_EQ(kMetalMaxFramesInFlight, frames.presented.load());
    // The first frames now complete and return their permits, which wakes the fifth present.
    // Joining before this would never return.
    metal::SetCommandBufferCompletionsHeld(false);
    frames.Join();
    EXPECT_EQ(kMetalMaxFramesInFlight + 1, frames.presented.load());
}

TEST_F(GfxDeviceMetalTest, DestroyingTheDeviceReleasesAPresentThatWaits)
{
    FramesPastTheCap frames(*m_Gfx);
    EXPECT_TRUE(frames.WaitsForAPermit());
    // Completions are still held, so no permit can come back. Only the destruction of the
    // semaphore along with the device can wake the waiting present.
    CORVA_DELETE(m_Gfx, kMemGfxDevice);
    m_Gfx = nullptr;
    m_Surfaces.clear();
    // Returns only if the waiting present was let go; otherwise the test would hang here.
    frames.Join();
    EXPECT_EQ(kMetalMaxFramesInFlight + 1, frames.presented.load());
    EXPECT_TRUE(GetMetalFrameSemaphore().IsDestroyed());
}

TEST_F(GfxDeviceMetalTest, ACommandBufferThatFailsStillEndsItsFrame)
{
    // Static because the sync layer is handed a pointer to the table, which must stay valid after
    // this function returns.
    static metal::GpuSyncFunctions s_Failing;
    // Starts from the current functions so that only fence creation fails.
    s_Failing = metal::GetGpuSyncFunctions();
    s_Failing.createFence = [](void*) -> void* { return nullptr; };
    metal::SetGpuSyncFunctions(&s_Failing);
    m_Gfx->BeginFrame();
    metal::StrongRef<metal::MTLCommandBuffer> frame =
        metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
    const int32_t number = gMetalFrameNumber.load();
    m_Gfx->PresentFrame();
    frame->waitUntilCompleted();
    EXPECT_EQ(metal::MTLCommandBufferStatusError, frame->status());
    // The failed buffer must still publish its frame number and return its permit. If it did not,
    // four such frames would use up the permits and the next present would wait for ever.
    EXPECT_TRUE(SpinUntil([&] { return gMetalCompletedFrame.load() == number; }));
    EXPECT_TRUE(SpinUntil([] { return GetMetalFrameSemaphore().GetCount() == kMetalMaxFramesInFlight; }));
}

TEST_F(GfxDeviceMetalTest, OnlyAFrameThatDrawsToTheBackBufferTakesADrawable)
{
    metal::StrongRef<metal::MTLTexture> texture = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    RenderSurface* target = Surface(true, texture);
    // This frame draws to a render texture only.
    m_Gfx->BeginFrame();
    Bind({target}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    m_Gfx->PresentFrame();
    // BeginFrame had the back buffer bound, but no pass was opened on it, so no drawable was asked
    // for.
    EXPECT_EQ(0, m_Shell->acquired);
    EXPECT_EQ(0u, m_Shell->Count("nextDrawable"));
    // This one to the back buffer, twice: one drawable.
    m_Gfx->BeginFrame();
    // No Bind is needed: the present before left the back buffer bound for this frame.
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    Bind({target}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // The render texture's pass lies between two passes on the back buffer. The second of those
    // must reuse the drawable the first one took.
    Bind({m_Gfx->GetBackBufferColorSurface()}, m_Gfx->GetBackBufferDepthSurface());
    m_Gfx->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    m_Gfx->PresentFrame();
    EXPECT_EQ(1, m_Shell->acquired);
    EXPECT_EQ(1u, m_Shell->Count("nextDrawable"));
}

// --- State -----------------------------------------------------------------------------------

TEST_F(GfxDeviceMetalTest, SettersMarkTheStateTheyChangeDirty)
{
    const DeviceRasterState* raster = m_Gfx->CreateRasterState(GfxRasterStateDesc());
    GfxRasterStateDesc frontDesc;
    frontDesc.cullMode = kCullFront;
    const DeviceRasterState* front = m_Gfx->CreateRasterState(frontDesc);
    const DeviceDepthState* depth = m_Gfx->CreateDepthState(GfxDepthStateDesc());
    const DeviceStencilState* stencil = m_Gfx->CreateStencilState(GfxStencilStateDesc());
    // Equal descriptions give the same record.
    EXPECT_EQ(raster, m_Gfx->CreateRasterState(GfxRasterStateDesc()));
    EXPECT_NE(raster, front);
    EXPECT_EQ(depth, m_Gfx->CreateDepthState(GfxDepthStateDesc()));
    EXPECT_EQ(kCullFront, front->sourceState.cullMode);
    m_Gfx->SetRasterState(raster);
    m_Gfx->SetDepthState(depth);
    // The starting point for the table below: default raster and depth records, and stencil
    // reference 3.
    m_Gfx->SetStencilState(stencil, 3);

    struct Case
    {
        const char* name;
        // A captureless lambda converts to this plain function pointer, so each row carries its
        // own setter call.
        void (*set)(GfxDeviceMetal&, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*);
        bool raster;
        bool depthStencil;
        bool stateChanged;
    };
    // The rows run in order on one device and build on each other. A row named "the same" repeats
    // the value that is already set and must mark nothing, so moving or removing a row changes
    // what its neighbours test.
    const Case cases[] = {
        {"the same raster state", [](GfxDeviceMetal& d, auto r, auto, auto) { d.SetRasterState(r); }, false, false,
         false},
        {"another raster state", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetRasterState(nullptr); }, true, false,
         false},
        {"the same depth state", [](GfxDeviceMetal& d, auto, auto z, auto) { d.SetDepthState(z); }, false, false,
         false},
        {"another depth state", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetDepthState(nullptr); }, false, true,
         false},
        {"the same stencil state and reference", [](GfxDeviceMetal& d, auto, auto, auto s) { d.SetStencilState(s, 3); },
         false, false, false},
        {"another stencil reference", [](GfxDeviceMetal& d, auto, auto, auto s) { d.SetStencilState(s, 4); }, false,
         true, false},
        {"a blend state", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetBlendState(nullptr); }, false, false, false},
        {"wireframe", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetWireframe(true); }, true, false, false},
        {"the same wireframe", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetWireframe(true); }, false, false, false},
        {"the invert winding", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetInvertWinding(true); }, true, false,
         false},
        {"the user winding flip", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetUserBackfaceMode(true); }, true, false,
         true},
        {"the same user winding flip", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetUserBackfaceMode(true); }, false,
         false, false},
        {"the cull override", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetForceCullMode(kCullOff); }, true, false,
         true},
        {"the global depth bias", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetGlobalDepthBias(1.0f, 2.0f); }, true,
         false, true},
        {"the projection flip", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetInvertProjectionMatrix(true); }, true,
         true, true},
        {"the same projection flip", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetInvertProjectionMatrix(true); },
         false, false, false},
        {"sRGB writes", [](GfxDeviceMetal& d, auto, auto, auto) { d.SetSRGBWrite(true); }, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Both flags are lowered before each row, so a raised one comes from that row's setter.
        m_Gfx->ConsumeRasterStateDirty();
        m_Gfx->ConsumeDepthStencilDirty();
        GfxCachedRenderState block;
        // The third flag sits in the cached state block and has no consume call here. It is
        // lowered by saving the block, setting the field to 0 and restoring it.
        m_Gfx->SaveRenderState(block);
        block.rasterStateDirty = 0;
        m_Gfx->RestoreRenderState(block);
        c.set(*m_Gfx, raster, depth, stencil);
        // Compared for equality, so a setter that marks too much fails as well as one that marks
        // too little.
        EXPECT_EQ(c.raster, m_Gfx->IsRasterStateDirty()) << c.name;
        EXPECT_EQ(c.depthStencil, m_Gfx->IsDepthStencilDirty()) << c.name;
        // A separate flag from the raster one: wireframe raises only the raster flag, while the
        // user winding flip raises both.
        EXPECT_EQ(c.stateChanged, m_Gfx->GetCachedState().rasterStateDirty != 0) << c.name;
    }
    EXPECT_TRUE(m_Gfx->GetSRGBWrite());
    EXPECT_TRUE(m_Gfx->GetWireframe());
    EXPECT_TRUE(m_Gfx->GetInvertWinding());
    // Left by the row that changed the reference from 3 to 4; no later row touches it.
    EXPECT_EQ(4, m_Gfx->GetStencilReference());

    // The raster record serves here only as a non-null pointer, so that the null read after
    // InvalidateState shows a change.
    m_Gfx->SetCurrentRenderPipeline(raster);
    m_Gfx->SetCurrentComputePipeline(raster);
    m_Gfx->InvalidateState();
    EXPECT_EQ(nullptr, m_Gfx->GetCurrentRenderPipeline());
    EXPECT_EQ(nullptr, m_Gfx->GetCurrentComputePipeline());
    // Back to the value of a new device, so the next stencil state is applied even if it equals
    // the last one.
    EXPECT_EQ(-1, m_Gfx->GetStencilReference());
    EXPECT_TRUE(m_Gfx->IsRasterStateDirty());
    EXPECT_TRUE(m_Gfx->IsDepthStencilDirty());
}

TEST_F(GfxDeviceMetalTest, ViewportAndScissorFlipOnTheBackBufferOnly)
{
    metal::StrongRef<metal::MTLTexture> texture = Texture(metal::MTLPixelFormatRGBA8Unorm, 16);
    RenderSurface* target = Surface(true, texture);
    struct Case
    {
        const char* name;
        bool backBuffer;
        RectInt viewport;
        RectInt applied;
    };
    // The back buffer's y becomes its height less the rectangle's upper edge: 24 - (2 + 4) = 18.
    // The x, width and height stay as they were.
    const Case cases[] = {
        {"a render texture keeps its rows", false, RectInt(1, 2, 8, 4), RectInt(1, 2, 8, 4)},
        {"the back buffer counts from the top", true, RectInt(1, 2, 8, 4), RectInt(1, kBackBufferHeight - 6, 8, 4)},
    };
    for (const Case& c : cases)
    {
        m_Gfx->BeginFrame();
        if (c.backBuffer)
            Bind({m_Gfx->GetBackBufferColorSurface()}, m_Gfx->GetBackBufferDepthSurface());
        else
            Bind({target}, nullptr);
        // Set before any pass is open, so the device has to keep both rectangles and apply them
        // when the pass begins.
        m_Gfx->SetViewport(c.viewport);
        m_Gfx->SetScissorRect(c.viewport);
        // The getters return the rectangle as the caller gave it; only the applied one is flipped.
        EXPECT_EQ(c.viewport, m_Gfx->GetViewport()) << c.name;
        EXPECT_EQ(c.viewport, m_Gfx->GetScissorRect()) << c.name;
        EXPECT_TRUE(m_Gfx->IsScissorEnabled());
        EXPECT_EQ(c.applied, GetAppliedViewportMetal()) << c.name;
        EXPECT_EQ(c.applied, GetAppliedScissorMetal()) << c.name;
        // The pass opens with them.
        m_Gfx->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GLint viewport[4] = {}, scissor[4] = {};
        // The Metal layer of these tests draws through OpenGL ES, so the context's own state shows
        // what reached the encoder.
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        EXPECT_EQ(c.applied, RectInt(viewport[0], viewport[1], viewport[2], viewport[3])) << c.name;
        EXPECT_EQ(c.applied, RectInt(scissor[0], scissor[1], scissor[2], scissor[3])) << c.name;
        // A change inside the pass applies without ending it.
        metal::MTLRenderCommandEncoder* encoder = m_Gfx->GetCommandState().RenderEncoder();
        m_Gfx->SetViewport(RectInt(0, 0, 4, 4));
        // The same encoder means the pass was not ended and reopened, which would cost a store and
        // a load of the targets.
        EXPECT_EQ(encoder, m_Gfx->GetCommandState().RenderEncoder());
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Only the width is compared, since the y differs by case: 0 on the render texture and 24
        // - 4 = 20 on the back buffer.
        EXPECT_EQ(4, viewport[2]) << c.name;
        // Disabled, an open pass scissors to the whole target again.
        m_Gfx->DisableScissor();
        EXPECT_FALSE(m_Gfx->IsScissorEnabled());
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        // The whole target is 32 wide for the back buffer and 16 for the render texture, both
        // wider than the 8 of the scissor.
        const int width = c.backBuffer ? kBackBufferWidth : 16;
        EXPECT_EQ(width, scissor[2]) << c.name;
        // Disabling keeps the stored rectangle; only its use stops.
        EXPECT_EQ(c.viewport, m_Gfx->GetScissorRect()) << c.name;
        m_Gfx->PresentFrame();
    }
}

// --- The render thread ------------------------------------------------------------------------

TEST_F(GfxDeviceMetalTest, TheRenderThreadRunsEachCommandInAnAutoreleasePoolOfItsOwn)
{
    // The fixture's device goes: the client's worker makes its own.
    CORVA_DELETE(m_Gfx, kMemGfxDevice);
    // Null before the worker makes its device, so TearDown will not touch either one. The client
    // owns the new device.
    m_Gfx = nullptr;
    m_Surfaces.clear();
    using metal::AutoreleasePool;
    // Pools open now (the test's own); the render thread adds the one it
    // waits for its next command in.
    const uint64_t open = AutoreleasePool::PushedCount() - AutoreleasePool::PoppedCount();
    // True when the render thread has finished its commands and holds only the pool it waits in.
    // The counts cover the whole process, hence the comparison with those open at the start.
    auto idleBetweenCommands = [open]
    { return AutoreleasePool::PushedCount() - AutoreleasePool::PoppedCount() == open + 1; };
    struct ClientDeleter
    {
        // The client is made with CORVA_NEW under this memory label, so it must be deleted with
        // the matching macro and not with plain delete.
        void operator()(GfxDeviceClient* client) const { CORVA_DELETE(client, kMemGfxDevice); }
    };
    std::unique_ptr<GfxDeviceClient, ClientDeleter> client(
        CORVA_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, true, kGfxCreateThreaded, kGfxClientRingSize));
    // Starts the worker and returns the real device behind the client. The client can pass
    // commands on only once it is linked to it.
    GfxDevice* real = client->GetWorker()->Startup(kRendererMetal, true);
    ASSERT_NE(nullptr, real);
    ASSERT_TRUE(client->GetWorker()->HasRenderThread());
    client->LinkToRealDevice(real);
    // Taking ownership waits until the render thread has worked through what was queued. The
    // exchange itself is two commands, one to acquire and one to release.
    auto sync = [&]
    {
        client->AcquireThreadOwnership();
        client->ReleaseThreadOwnership();
    };
    // Every command buffer of earlier work has completed: the completion
    // thread pushes no pool meanwhile.
    metal::MTLCommandBuffer* idle = m_Shell->Queue()->commandBuffer();
    idle->commit();
    idle->waitUntilCompleted();
    // Drains what the startup queued, so that none of it is counted after the reading of
    // PoppedCount below.
    sync();
    ASSERT_TRUE(SpinUntil(idleBetweenCommands));
    // Read only while the render thread is idle; a command still running would add its pool to the
    // difference.
    const uint64_t before = AutoreleasePool::PoppedCount();
    constexpr int kCommands = 25;
    for (int i = 0; i < kCommands; ++i)
        client->SetGlobalDepthBias(float(i), 0.0f);
    sync();
    // The commands, and the two of the ownership exchange, a pool each.
    EXPECT_TRUE(
        SpinUntil([&] { return idleBetweenCommands() && AutoreleasePool::PoppedCount() >= before + kCommands + 2; }));
    // The poll above stops at 27 or more, 25 commands and 2 for the exchange. This check demands
    // exactly 27, so an extra pool per command fails too.
    EXPECT_EQ(before + kCommands + 2, AutoreleasePool::PoppedCount());
    float bias = 0.0f;
    real->GetGlobalDepthBias(&bias, nullptr);
    // The last command carried 24, so all of them ran and in order. Reading the real device
    // directly is sound only because the render thread is idle.
    EXPECT_EQ(float(kCommands - 1), bias);
    // Deleting the client takes its worker and the real device with it, so no Metal device is
    // left.
    client.reset();
    EXPECT_EQ(nullptr, GetMetalDevice());
}
} // namespace
