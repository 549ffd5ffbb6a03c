#pragma once

// The calls through which a command buffer learns that the GPU has finished
// it: an EGL fence put after the committing thread's GL commands, waited
// for on the completion thread (which needs no context for it), and the
// context's reset status. Tests replace them: a lost context or a fence
// that fails cannot be provoked on a working driver.

#include <cstdint>

namespace metal
{
enum GpuFenceWait : int
{
    kGpuFenceSignalled = 0,
    kGpuFenceTimeout = 1,
    kGpuFenceFailed = 2,
};

struct GpuSyncFunctions
{
    // A fence after the commands of the calling thread's current context on
    // that display; null when none can be made.
    void* (*createFence)(void* display);
    GpuFenceWait (*waitFence)(void* display, void* fence, uint64_t timeoutNanoseconds);
    void (*destroyFence)(void* display, void* fence);
    // GL's reset status of the calling thread's current context: 0 while it
    // has not been lost.
    uint32_t (*resetStatus)();
};

const GpuSyncFunctions& GetGpuSyncFunctions();
// Null restores EGL's and GL's own calls.
void SetGpuSyncFunctions(const GpuSyncFunctions* functions);
} // namespace metal
