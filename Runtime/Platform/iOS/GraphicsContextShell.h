#pragma once

// The app shell's graphics-context functions that the OpenGL ES device
// calls. The platform layer installs its implementation (a window through
// SDL2, or the surfaceless pbuffer headless); until one is installed each
// function keeps the shell's plain behaviour noted below.

class GfxDeviceStats;

struct ShellContextFunctions
{
    // Obtains or makes the master context and makes it current; whether it exists.
    bool (*createMasterGraphicsContext)(int apiVersion) = nullptr;
    void (*acquireContext)() = nullptr;
    void (*releaseContext)() = nullptr;
    bool (*isContextValid)() = nullptr;
    // False when the context cannot be recovered; recreated tells whether
    // it had to be made again (its GL objects are then gone).
    bool (*recoverContext)(bool& recreated) = nullptr;
    void (*presentContext)(const GfxDeviceStats& stats) = nullptr;
    void (*releaseDisplaySurface)() = nullptr;
};

// Null restores the plain behaviour.
void SetShellContextFunctions(const ShellContextFunctions* functions);

// Without an installed shell: true when a context is current.
bool CreateMasterGraphicsContext(int apiVersion);
// Without an installed shell: nothing (the caller's context stays current).
void AcquireContext();
void ReleaseContext();
// Without an installed shell: true.
bool IsContextValid();
// Without an installed shell: not recreated, true.
bool RecoverContext(bool& recreated);
// Without an installed shell: nothing is presented.
void PresentContext(const GfxDeviceStats& stats);
void ReleaseDisplaySurface();
