#pragma once

// What graphics device creation asks of the app shell. Until the shell
// supplies its own answers these are the host's: OpenGL ES 3 as the API, the
// host's processor count, the kernel release as the system version, and
// nobody told that graphics is ready. The shell's glue reaches device
// creation through its engine seams, which start filled with the requested
// threading mode's setter, InitializeGfxDevice (after the mode is set to
// direct when the shell forces it) and DestroyGfxDevice.

namespace metal
{
class MTLCommandQueue;
class MTLDevice;
class MTLTexture;
class NSBundle;
} // namespace metal
struct CorvaFrameStats;
struct RenderSurface;

// The rendering API selected at launch: 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
int GetShellRenderingAPI();

// The Metal framework's bundle that the shell loaded when it chose Metal,
// autoreleased; nil otherwise.
metal::NSBundle* GetMetalBundle();
void SetShellRenderingAPI(int api);

// The number of processors (cached by the platform).
int GetShellProcessorCount();

// The operating-system version as major * 10000 + minor * 100 + patch, parsed
// once from the system's version string.
int GetShellOSVersion();
// "10.12.2" gives 101202; missing parts count 0 and the first character that
// is neither a digit nor a dot ends the text ("6.1.0-18-amd64" gives 60100).
int ParseOSVersionNumber(const char* text);
// Makes GetShellOSVersion answer version; 0 or less returns to the parsed one.
// For code that decides by the system version.
void SetShellOSVersionOverride(int version);

// The operating-system version the Metal device's rules read: the platform
// layer's system version (the iOS release it answers to, "10.3"), not the
// kernel's, as major * 10000 + minor * 100 + patch.
int GetOSVersionNumber();
// Makes GetOSVersionNumber answer version; 0 or less returns to the platform's.
void SetOSVersionNumberOverride(int version);

// What the Metal device asks of the app shell: the Metal framework's
// bundle, its Metal device and command queue, the main display's surfaces (handles: the threaded client's wrap
// the device's records), the display's rendering start, each frame's start
// and end (the end presents the frame's drawable on the device's current
// command buffer, GetCurrentCommandBufferMetal), the delegate's present
// with the frame's statistics, and the next drawable of a display surface,
// whose texture it keeps with the drawable until the present. Objects are
// borrowed from the shell. A null entry answers as the shell's own
// functions do (CorvaAppController.h); tests install their own.
struct ShellMetalFunctions
{
    metal::NSBundle* (*bundle)() = nullptr;
    void (*initRendering)() = nullptr;
    metal::MTLDevice* (*device)() = nullptr;
    metal::MTLCommandQueue* (*commandQueue)() = nullptr;
    RenderSurface* (*mainDisplayColorSurface)() = nullptr;
    RenderSurface* (*mainDisplayDepthSurface)() = nullptr;
    void (*startFrameRendering)() = nullptr;
    void (*endFrameRendering)() = nullptr;
    void (*callbackPresent)(const CorvaFrameStats& stats) = nullptr;
    metal::MTLTexture* (*acquireNextDrawableTexture)(void* displaySurface) = nullptr;
};
// Null returns to the shell's own.
void SetShellMetalFunctions(const ShellMetalFunctions* functions);

void InitShellRendering();
metal::MTLDevice* GetShellMetalDevice();
metal::MTLCommandQueue* GetMainDisplayCommandQueue();
RenderSurface* GetMainDisplayColorSurface();
RenderSurface* GetMainDisplayDepthSurface();
void ShellStartFrameRendering();
void ShellEndFrameRendering();
void ShellCallbackPresent(const CorvaFrameStats& stats);
// Nil when the surface's layer gives no drawable.
metal::MTLTexture* AcquireNextDrawableTexture(void* displaySurface);

// The application delegate's callbackGfxInited: told once the device is installed.
typedef void (*ShellGfxInitedCallback)();
void SetShellGfxInitedCallback(ShellGfxInitedCallback callback);
void NotifyShellGfxInited();
