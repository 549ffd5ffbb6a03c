/*
 * Answers device creation's questions about the API, system version and processor count, and
 * routes Metal and per-frame calls to an installed function table or, entry by entry, to the
 * shell's own functions. The settings are atomics, so one thread may set what another reads:
 * pointers are published with release and read with acquire, while plain numbers need no ordering.
 * A static initializer connects the engine seams to device creation.
 */
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"

#include "Classes/CorvaAppController.h"
#include "Platform/Metal/NSBundle.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"
#include "Runtime/Platform/iOS/CorvaFrameStats.h"

#include <atomic>

namespace
{
constexpr int kOpenGLES3API = 3;

// Constant initialization gives these their values before any dynamic initializer runs, so another
// source file's static code may already call the setters.
constinit std::atomic<int> s_RenderingAPI{kOpenGLES3API};
constinit std::atomic<int> s_OSVersionOverride{0};
constinit std::atomic<int> s_PlatformVersionOverride{0};
constinit std::atomic<const ShellMetalFunctions*> s_MetalFunctions{nullptr};

const ShellMetalFunctions& MetalFunctions()
{
    // An all-null table stands in when none is installed, so callers test only the entry they
    // need.
    static const ShellMetalFunctions s_None;
    const ShellMetalFunctions* installed = s_MetalFunctions.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : s_None;
}
constinit std::atomic<ShellGfxInitedCallback> s_GfxInited{nullptr};

GfxDevice* InitializeGfxDeviceForShell(bool forceDirect)
{
    // Requested before the device is made, so the mode is in place when InitializeGfxDevice runs;
    // without forceDirect an earlier request stands.
    if (forceDirect)
        SetRequestedGfxThreadingMode(kGfxThreadingDirect);
    return InitializeGfxDevice(0);
}

// The shell's glue reaches device creation through its seams.
const bool s_SeamsInstalled = []
{
    CorvaEngineSeams& seams = GetCorvaEngineSeams();
    seams.initializeGfxDevice = &InitializeGfxDeviceForShell;
    seams.setGfxThreadingMode = [](int32_t mode) { SetRequestedGfxThreadingMode(mode); };
    seams.destroyGfxDevice = &DestroyGfxDevice;
    return true;
}();
} // namespace

int GetShellRenderingAPI()
{
    return s_RenderingAPI.load(std::memory_order_relaxed);
}

void SetShellRenderingAPI(int api)
{
    s_RenderingAPI.store(api, std::memory_order_relaxed);
}

metal::NSBundle* GetMetalBundle()
{
    const auto answer = MetalFunctions().bundle;
    metal::NSBundle* bundle = answer != nullptr ? answer() : static_cast<metal::NSBundle*>(CorvaGetMetalBundle());
    // Balances the autorelease below: the shell only lends the bundle, and without this retain the
    // pool would release a reference that the shell still owns.
    if (bundle != nullptr)
        bundle->retain();
    return metal::Autorelease(bundle);
}

int GetShellProcessorCount()
{
    return systeminfo::GetProcessorCount();
}

int ParseOSVersionNumber(const char* text)
{
    int parts[3] = {0, 0, 0};
    int index = 0;
    for (const char* c = text != nullptr ? text : ""; *c != '\0' && index < 3; ++c)
    {
        if (*c == '.')
            ++index;
        else if (*c >= '0' && *c <= '9')
            parts[index] = parts[index] * 10 + (*c - '0');
        else
            break;
    }
    // Results order as versions do only while minor and patch stay below 100: "9.100" would give
    // 100000, the same as "10.0".
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

int GetShellOSVersion()
{
    // Checked before the cached value on each call, so an override can be set or lifted at any
    // time without disturbing the parsed number.
    const int override = s_OSVersionOverride.load(std::memory_order_relaxed);
    if (override > 0)
        return override;
    static const int s_Parsed = ParseOSVersionNumber(CorvaGetSystemVersion());
    return s_Parsed;
}

void SetShellOSVersionOverride(int version)
{
    s_OSVersionOverride.store(version, std::memory_order_relaxed);
}

int GetOSVersionNumber()
{
    const int override = s_PlatformVersionOverride.load(std::memory_order_relaxed);
    if (override > 0)
        return override;
    static const int s_Parsed = ParseOSVersionNumber(uikit::Device::Current().SystemVersion().c_str());
    return s_Parsed;
}

void SetOSVersionNumberOverride(int version)
{
    s_PlatformVersionOverride.store(version, std::memory_order_relaxed);
}

void SetShellMetalFunctions(const ShellMetalFunctions* functions)
{
    // Only the pointer is kept, so the struct must stay alive for as long as it is installed.
    s_MetalFunctions.store(functions, std::memory_order_release);
}

void InitShellRendering()
{
    if (const auto step = MetalFunctions().initRendering)
        step();
    else
        CorvaInitMainDisplayRendering();
}

metal::MTLDevice* GetShellMetalDevice()
{
    if (const auto answer = MetalFunctions().device)
        return answer();
    return static_cast<metal::MTLDevice*>(CorvaGetMetalDevice());
}

metal::MTLCommandQueue* GetMainDisplayCommandQueue()
{
    if (const auto answer = MetalFunctions().commandQueue)
        return answer();
    return static_cast<metal::MTLCommandQueue*>(CorvaGetMainDisplayCommandQueue());
}

RenderSurface* GetMainDisplayColorSurface()
{
    if (const auto answer = MetalFunctions().mainDisplayColorSurface)
        return answer();
    return CorvaGetMainDisplayColorBuffer();
}

RenderSurface* GetMainDisplayDepthSurface()
{
    if (const auto answer = MetalFunctions().mainDisplayDepthSurface)
        return answer();
    return CorvaGetMainDisplayDepthBuffer();
}

void ShellStartFrameRendering()
{
    if (const auto step = MetalFunctions().startFrameRendering)
        step();
    else
        CorvaStartFrameRendering();
}

void ShellEndFrameRendering()
{
    if (const auto step = MetalFunctions().endFrameRendering)
        step();
    else
        CorvaEndFrameRendering();
}

void ShellCallbackPresent(const CorvaFrameStats& stats)
{
    // A table entry takes precedence over the delegate's seam; with neither set, the statistics
    // are dropped.
    if (const auto step = MetalFunctions().callbackPresent)
        step(stats);
    else if (const auto& present = GetCorvaShellSeams().callbackPresent)
        present(stats);
}

metal::MTLTexture* AcquireNextDrawableTexture(void* displaySurface)
{
    if (const auto answer = MetalFunctions().acquireNextDrawableTexture)
        return answer(displaySurface);
    return static_cast<metal::MTLTexture*>(CorvaAcquireNextDrawableTexture(displaySurface));
}

void SetShellGfxInitedCallback(ShellGfxInitedCallback callback)
{
    s_GfxInited.store(callback, std::memory_order_release);
}

void NotifyShellGfxInited()
{
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // replaces it meanwhile. The notification isn't remembered: a callback set afterwards hears
    // only later ones.
    if (ShellGfxInitedCallback callback = s_GfxInited.load(std::memory_order_acquire))
        callback();
}
