/*
 * Forwards each graphics-context call to one process-wide table of function pointers, and answers
 * by itself where an entry is null. The table is read without a lock, so it has to be installed
 * before another thread can make these calls.
 */
#include "Runtime/Platform/iOS/GraphicsContextShell.h"

#include "Runtime/Platform/iOS/GLContextHandle.h"

namespace
{
ShellContextFunctions s_Functions;
} // namespace

void SetShellContextFunctions(const ShellContextFunctions* functions)
{
    // Copied by value, so the caller's struct need not outlive this call.
    s_Functions = functions != nullptr ? *functions : ShellContextFunctions();
}

bool CreateMasterGraphicsContext(int apiVersion)
{
    if (s_Functions.createMasterGraphicsContext != nullptr)
        return s_Functions.createMasterGraphicsContext(apiVersion);
    return GetCurrentContextHandle() != kNoGLContextHandle;
}

void AcquireContext()
{
    if (s_Functions.acquireContext != nullptr)
        s_Functions.acquireContext();
}

void ReleaseContext()
{
    if (s_Functions.releaseContext != nullptr)
        s_Functions.releaseContext();
}

bool IsContextValid()
{
    return s_Functions.isContextValid != nullptr ? s_Functions.isContextValid() : true;
}

bool RecoverContext(bool& recreated)
{
    // Cleared first, so the caller gets a defined value even when no function is installed to
    // write it.
    recreated = false;
    return s_Functions.recoverContext != nullptr ? s_Functions.recoverContext(recreated) : true;
}

void PresentContext(const GfxDeviceStats& stats)
{
    if (s_Functions.presentContext != nullptr)
        s_Functions.presentContext(stats);
}

void ReleaseDisplaySurface()
{
    if (s_Functions.releaseDisplaySurface != nullptr)
        s_Functions.releaseDisplaySurface();
}
