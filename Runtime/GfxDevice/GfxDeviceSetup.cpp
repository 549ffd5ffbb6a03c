/*
 * Chooses how the graphics device runs and brings it up. InitializeGfxDevice turns the shell's API
 * into a renderer id and merges the requested mode, the forced switch and the caller's flags into
 * creation bits. CreateGfxDeviceWithClient then returns either the bare device from a registered
 * factory or a client whose worker starts the real one. Mode, switch and factories are
 * process-wide atomics read during creation, so parsing, forcing and registering must come before
 * it.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>

namespace
{
// Goes to the OpenGL ES device like 8 and 11; nothing in the player asks for it.
constexpr int kRendererOpenGLESOther = 17;
// Bit (id - 1) set: the renderer may have a client.
constexpr uint32_t kThreadableRenderers = 0x3AB803;
constexpr int kMaxRendererID = 22;
constexpr int kMetalRefusalLogLine = 224;

// Constant initialisation gives these their values before constructors of static objects run, so a
// mode or factory set by such a constructor is not overwritten.
constinit std::atomic<int> s_RequestedThreadingMode{kGfxThreadingAutomatic};
constinit std::atomic<bool> s_RenderThreadForced{false};
constinit std::atomic<GfxDeviceFactory> s_Factories[kMaxRendererID + 1] = {};

GfxDevice* CreateWithFactory(int renderer)
{
    // Acquire pairs with the release in RegisterGfxDeviceFactory, so what the registering thread
    // wrote beforehand is visible to the factory. The index is not checked here.
    GfxDeviceFactory factory = s_Factories[renderer].load(std::memory_order_acquire);
    return factory != nullptr ? factory(renderer) : nullptr;
}

bool BuildListsOnlyMetal()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->m_GraphicsAPIs.size() == 1 && build->m_GraphicsAPIs[0] == kRendererMetal;
}

// macOS 10.12.2 and 10.12.3 draw Metal wrongly: refused unless asked for.
bool MetalRefused()
{
    // The version is packed as major × 10000 + minor × 100 + patch, so 10.12.2 reads 101202.
    const int version = GetShellOSVersion();
    if (version != 101202 && version != 101203)
        return false;
    return !HasCommandLineArgument("force-metal") && !BuildListsOnlyMetal();
}

// Changes the player settings only when the option is present. "off" leaves graphicsJobMode as it
// was, and a value other than the three named ones turns jobs on and also keeps the mode.
void ApplyGraphicsJobsOption()
{
    if (!HasCommandLineArgument("force-gfx-jobs"))
        return;
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    const core::string value = GetFirstCommandLineValue("force-gfx-jobs");
    if (value == "native")
    {
        settings->graphicsJobs = true;
        settings->graphicsJobMode = 0;
    }
    else if (value == "legacy")
    {
        settings->graphicsJobs = true;
        settings->graphicsJobMode = 1;
    }
    else if (value == "off")
        settings->graphicsJobs = false;
    else
        settings->graphicsJobs = true;
}
} // namespace

int GetRequestedGfxThreadingMode()
{
    return s_RequestedThreadingMode.load(std::memory_order_relaxed);
}

void SetRequestedGfxThreadingMode(int mode)
{
    s_RequestedThreadingMode.store(mode, std::memory_order_relaxed);
}

void SetGfxRenderThreadForced(bool forced)
{
    s_RenderThreadForced.store(forced, std::memory_order_relaxed);
}

bool IsGfxRenderThreadForced()
{
    return s_RenderThreadForced.load(std::memory_order_relaxed);
}

void ParseGfxThreadingOptions()
{
    if (HasCommandLineArgument("force-gfx-direct"))
        SetRequestedGfxThreadingMode(kGfxThreadingDirect);
    else if (HasCommandLineArgument("force-gfx-st"))
        SetRequestedGfxThreadingMode(kGfxThreadingNonThreadedClient);
    else if (HasCommandLineArgument("force-gfx-mt"))
        SetRequestedGfxThreadingMode(kGfxThreadingThreaded);
}

int RendererFromShellAPI(int api)
{
    switch (api)
    {
    case 2:
        return kRendererOpenGLES20;
    case 3:
        return kRendererOpenGLES3x;
    case 4:
        return kRendererMetal;
    default:
        return kRendererNull;
    }
}

bool IsThreadableRenderer(int renderer)
{
    if (renderer < 1 || renderer > kMaxRendererID)
        return false;
    // Id 1 is bit 0. Metal, 16, tests bit 15, which is set; the OpenGL ES ids 8, 11 and 17 test
    // bits 7, 10 and 16, which are clear.
    return (kThreadableRenderers & (1u << (renderer - 1))) != 0;
}

void RegisterGfxDeviceFactory(int renderer, GfxDeviceFactory factory)
{
    // The table has kMaxRendererID + 1 entries, so 0 to 22 are valid and other ids would index
    // outside it.
    if (renderer < 0 || renderer > kMaxRendererID)
        CORVA_REPORT_RETURN(, kLogModeError, "GfxDevice: no device factory can be registered for renderer %d",
                            renderer);
    s_Factories[renderer].store(factory, std::memory_order_release);
}

GfxDevice* CreateRealGfxDevice(int renderer)
{
    switch (renderer)
    {
    case kRendererOpenGLES20:
    case kRendererOpenGLES3x:
    case kRendererOpenGLESOther:
        return CreateWithFactory(renderer);
    case kRendererMetal:
        if (MetalRefused())
        {
            if (IsInteractiveSession())
                ReportLogEntry("Metal support disabled for macOS versions 10.12.2 and 10.12.3\n", 0, __FILE__,
                               kMetalRefusalLogLine, kLogModeLog, 0, 0, 0);
            return nullptr;
        }
        return CreateWithFactory(renderer);
    default:
        return nullptr;
    }
}

GfxDevice* CreateGfxDeviceWithClient(int renderer, uint32_t flags)
{
    // Direct wins over threaded: flags 5 carry both bits and still give the bare device, with the
    // threading mode left untouched.
    if ((flags & kGfxCreateDirect) != 0)
        return CreateRealGfxDevice(renderer);

    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    PrintfConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? 1 : 2);
    GfxDeviceClient* client =
        CORVA_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, threaded, flags, kGfxClientRingSize);
    GfxDevice* real = client->GetWorker()->Startup(renderer, threaded);
    if (real == nullptr)
    {
        // The mode was set before the worker started, so a failed start takes it back along with
        // the client.
        SetGfxThreadingMode(0);
        CORVA_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    // The worker can come up without its thread; the client then goes on unthreaded and the mode
    // drops from 1 to 2 to match.
    if (threaded && !client->GetWorker()->HasRenderThread())
    {
        client->DropRenderThread();
        SetGfxThreadingMode(2);
    }
    client->LinkToRealDevice(real);
    client->AcquireThreadOwnership();
    if (GfxThreadableDevice* threadable = AsThreadableDevice(real))
        threadable->SetIsRenderThread(false);
    client->ReleaseThreadOwnership();
    return client;
}

GfxDevice* InitializeGfxDevice(uint32_t flags)
{
    ApplyGraphicsJobsOption();
    EngineCallbacks::Get().beforeGfxDeviceCreated.Invoke();
    const int renderer = RendererFromShellAPI(GetShellRenderingAPI());

    const int requested = GetRequestedGfxThreadingMode();
    // Automatic mode takes a render thread only in an interactive session with at least two
    // processors. A direct request can set this too, without effect, because creation tests the
    // direct bit first.
    const bool threaded =
        requested == kGfxThreadingThreaded ||
        (requested != kGfxThreadingNonThreadedClient && IsInteractiveSession() && GetShellProcessorCount() >= 2);
    const bool direct = requested == kGfxThreadingDirect || !IsThreadableRenderer(renderer);
    // Forcing strips the direct bit, even the caller's, so OpenGL ES gets a client too. Otherwise
    // the bits add up: with flags 0, automatic mode and two processors in an interactive session,
    // Metal gives 1 and OpenGL ES gives 5, which runs direct.
    const uint32_t creationFlags =
        IsGfxRenderThreadForced() ? kGfxCreateThreaded | (flags & ~kGfxCreateDirect)
                                  : (threaded ? kGfxCreateThreaded : 0u) | (direct ? kGfxCreateDirect : 0u) | flags;
    GfxDevice* device = CreateGfxDeviceWithClient(renderer, creationFlags);
    if (device == nullptr)
        return nullptr;

    SetGfxDevice(device);
    GetGraphicsCaps().InitializeDerivedCaps();
    TextureIdMap::Initialize();
    const TextureModuleHooks& hooks = GetTextureModuleHooks();
    if (hooks.createRenderSurfaceMap != nullptr)
        hooks.createRenderSurfaceMap();
    if (hooks.setBackBufferActive != nullptr)
        hooks.setBackBufferActive();
    GetPlayerLoopTable().slots[kPlayerLoopSlotEndDynamicVBOFrame] = &EndDynamicVBOFrameLater;

    NotifyShellGfxInited();
    return device;
}

void EndDynamicVBOFrameLater()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || device->DynamicVBOFrameEndsAtRender())
        return;
    // The fences come first so that pending jobs are done before the frame ends; the frame counter
    // advances only for devices that pass the check above.
    device->WaitForPendingJobFences();
    device->EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
}
