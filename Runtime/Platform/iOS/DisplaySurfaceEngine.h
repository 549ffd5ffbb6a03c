#pragma once

// The engine's half of the display surfaces: shell GL objects wrapped as
// engine render surfaces, placeholders, their release, the display's render
// targets, cameras detached from a display's buffers, the copy of an
// offscreen frame into the system buffers, the player settings the shell
// asks for, and the context functions the OpenGL ES device calls. Main
// thread only.

#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Platform/iOS/CorvaFrameStats.h"

#include <cstdint>

// Width, height, a count of 1, the sample count (1 for system buffers) and
// the back-buffer flag, which the shell always sets.
typedef SurfaceSizeDesc CorvaSurfaceDesc;
inline CorvaSurfaceDesc MakeCorvaSurfaceDesc(uint32_t width, uint32_t height, int32_t samples)
{
    return CorvaSurfaceDesc{int32_t(width), int32_t(height), 1, samples < 1 ? 1 : samples, 1};
}

// The engine surface over the shell's GL texture or renderbuffer (made when
// surface is null, else updated). The GL objects stay the shell's.
RenderSurface* WrapRenderBufferGLES(RenderSurface* surface, bool isColor, uint32_t texture, uint32_t renderbuffer,
                                    uint32_t glFormat, const CorvaSurfaceDesc& desc);
// A surface without storage of the description's size.
RenderSurface* MakePlaceholderSurface(RenderSurface* surface, bool isColor, const CorvaSurfaceDesc& desc);
// Releases the texture id and destroys the surface; null does nothing.
void FreeEngineSurface(RenderSurface* surface);
// One colour target (when given), no cube face.
void SetRenderTargetsToDisplay(RenderSurface* color, RenderSurface* depth);
// Cameras rendering into either surface render to the back buffer again
// (after the GPU finished with them on OpenGL ES).
void DetachCamerasFromBuffers(RenderSurface* color, RenderSurface* depth);
// Draws the source onto the destination through the screen manager's blit
// texture: the destination is cleared to (0, 0, 0, 0) first.
void CopyToSystemBuffers(RenderSurface* source, RenderSurface* destinationColor, RenderSurface* destinationDepth);
// The screenshot service does not exist here: both answer false.
bool IsScreenshotRequested();
bool CaptureScreenshot();
bool GetDisableDepthAndStencilSetting();
// The quality level's anti-aliasing where quality levels exist, else the
// default; clamped to 0..4.
int32_t GetDesiredSampleCount(int32_t defaultSampleCount);
// The player's colour space is linear.
bool IsSRGBRequested();
// The copy program is prepared in its sRGB variant.
bool IsBlitSRGB();
void ReleaseBlitState();

// The context functions the OpenGL ES device calls, installed for it.
struct ShellContextFunctions;
const ShellContextFunctions& GetDisplayContextFunctions();
void InstallDisplayContextFunctions();

// The context functions themselves.
bool CorvaCreateMainContextGLES(int apiVersion);
bool CorvaIsContextValidGLES();
// The query that is never supported: stores false, answers true.
bool CorvaQueryNeverSupportedGLES(bool* supported);
void CorvaAcquireContextGLES();
void CorvaReleaseContextGLES();
void* CorvaCurrentContextGLES();

// Called at the device's present: the statistics and the application
// delegate's present (which presents every display).
void PresentFrame(const GfxDeviceStats& stats);
