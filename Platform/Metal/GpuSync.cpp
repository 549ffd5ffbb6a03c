/*
 * Routes fence and reset-status calls through a table held in an atomic pointer, which starts at
 * the EGL and GL versions defined here. Those versions look up their entry points once, on first
 * use, and turn EGL's results into the layer's own values. A missing entry point becomes a null
 * fence, a failed wait or a reset status of 0.
 */
#include "Platform/Metal/GpuSync.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>

#include <atomic>

namespace metal
{
namespace
{
typedef GLenum(GL_APIENTRYP ResetStatusFunction)();

struct EglFences
{
    PFNEGLCREATESYNCKHRPROC create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    PFNEGLCLIENTWAITSYNCKHRPROC wait =
        reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
    PFNEGLDESTROYSYNCKHRPROC destroy =
        reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    // Core in ES 3.2 only.
    ResetStatusFunction resetStatus =
        reinterpret_cast<ResetStatusFunction>(eglGetProcAddress("glGetGraphicsResetStatus"));
};

const EglFences& Fences()
{
    // A function-local static is initialised once even when several threads arrive together.
    static const EglFences s_Fences;
    return s_Fences;
}

void* CreateEglFence(void* display)
{
    if (Fences().create == nullptr)
        return nullptr;
    EGLSyncKHR fence = Fences().create(static_cast<EGLDisplay>(display), EGL_SYNC_FENCE_KHR, nullptr);
    return fence != EGL_NO_SYNC_KHR ? fence : nullptr;
}

GpuFenceWait WaitEglFence(void* display, void* fence, uint64_t timeoutNanoseconds)
{
    if (Fences().wait == nullptr)
        return kGpuFenceFailed;
    // The flags are 0, so waiting does not flush. The thread that makes the fence has to flush
    // after it, as the command buffer's commit does, or the wait may run into its timeout.
    const EGLint result = Fences().wait(static_cast<EGLDisplay>(display), static_cast<EGLSyncKHR>(fence), 0,
                                        static_cast<EGLTimeKHR>(timeoutNanoseconds));
    if (result == EGL_CONDITION_SATISFIED_KHR)
        return kGpuFenceSignalled;
    return result == EGL_TIMEOUT_EXPIRED_KHR ? kGpuFenceTimeout : kGpuFenceFailed;
}

void DestroyEglFence(void* display, void* fence)
{
    if (Fences().destroy != nullptr && fence != nullptr)
        Fences().destroy(static_cast<EGLDisplay>(display), static_cast<EGLSyncKHR>(fence));
}

uint32_t ContextResetStatus()
{
    return Fences().resetStatus != nullptr ? uint32_t(Fences().resetStatus()) : 0u;
}

// Constant initialisation lets the table and the pointer be used from other static initialisers.
constinit const GpuSyncFunctions kEglSync = {&CreateEglFence, &WaitEglFence, &DestroyEglFence, &ContextResetStatus};
constinit std::atomic<const GpuSyncFunctions*> s_Functions{&kEglSync};
} // namespace

const GpuSyncFunctions& GetGpuSyncFunctions()
{
    return *s_Functions.load(std::memory_order_acquire);
}

// Keeps the pointer and not a copy, so a replacement table must outlive its use. The release store
// pairs with the acquire load in the getter.
void SetGpuSyncFunctions(const GpuSyncFunctions* functions)
{
    s_Functions.store(functions != nullptr ? functions : &kEglSync, std::memory_order_release);
}
} // namespace metal
