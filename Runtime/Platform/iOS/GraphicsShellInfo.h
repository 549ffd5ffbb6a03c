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
class NSBundle;
}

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

// The application delegate's callbackGfxInited: told once the device is installed.
typedef void (*ShellGfxInitedCallback)();
void SetShellGfxInitedCallback(ShellGfxInitedCallback callback);
void NotifyShellGfxInited();
