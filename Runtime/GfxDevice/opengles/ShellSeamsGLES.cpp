// The shell calls GL itself: with the prototypes the engine's headers leave out.
#define GL_GLES_PROTOTYPES 1
#include <GLES3/gl32.h>

#include "Runtime/GfxDevice/opengles/ShellSeamsGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/iOS/GLContextHandle.h"

// Without a device or with either surface missing, nothing changes and the previous back buffer
// stays in use. Otherwise the surfaces are described as a setup with one colour target, then
// registered, made the default and made current, in that order.
void SetBackBufferFromShellGLES(void* colorSurface, void* depthSurface, uint32_t framebuffer)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (device == nullptr || colorSurface == nullptr || depthSurface == nullptr)
        return;
    RenderSurfaceGLES* color = static_cast<RenderSurfaceGLES*>(colorSurface);
    RenderSurfaceGLES* depth = static_cast<RenderSurfaceGLES*>(depthSurface);
    FramebufferStateGLES& state = device->CurrentFramebuffer();
    // Framebuffer objects are not shared between GL contexts, so a bare number is ambiguous. It is
    // paired with the current context here and in the binding function below.
    const GLContextHandle context = device->GetContextManager().GetCurrent()->handle;
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    setup.cubemapFace = -1;
    RegisterFramebufferGLES(state, setup, framebuffer, context);
    SetDefaultFramebufferGLES(state, *color, *depth, ContextNameGLES{framebuffer, context});
    // Reads the state's default setup, so it has to follow the call that sets the default
    // framebuffer.
    SetCurrentTargetsGLES(state, state.defaultSetup);
}

bool HasExtensionFromShellGLES(const char* name)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    return device != nullptr && name != nullptr && device->GetApi().QueryExtension(name);
}

void BindFramebufferFromShellGLES(uint32_t target, uint32_t framebuffer)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (device == nullptr)
    {
        // With no device there is no state cache to keep in step, so GL is called directly.
        glBindFramebuffer(target, framebuffer);
        return;
    }
    const GLContextHandle context = device->GetContextManager().GetCurrent()->handle;
    const ContextNameGLES name{framebuffer, context};
    // GL_FRAMEBUFFER means both bindings at once: it takes the else branch, binds draw and then
    // read. GL_DRAW_FRAMEBUFFER takes the same branch but leaves the read binding alone.
    if (target == GL_READ_FRAMEBUFFER)
        device->GetApi().BindFramebuffer(kFramebufferRead, name);
    else
    {
        device->GetApi().BindFramebuffer(kFramebufferDraw, name);
        if (target == GL_FRAMEBUFFER)
            device->GetApi().BindFramebuffer(kFramebufferRead, name);
        // The device binds its own targets again before its next GL work.
        MarkFullRebindGLES(device->CurrentFramebuffer());
    }
}

void SetCurrentContextFromShellGLES(void* context)
{
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
        device->SetActiveContext(context);
}
