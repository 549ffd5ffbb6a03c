#pragma once

// Texture copies between GPU textures, pixel readback into CPU memory and
// grabs of the bound target into a render texture, on the OpenGL ES device.

#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

struct TextureRecordGLES;

// The source and destination of a texture copy are usable: both have GL
// names and formats of one block size. Logs the error and returns false
// otherwise.
bool ValidateCopyTextureGLES(const ApiLayerGLES& api, const TextureRecordGLES* source,
                             const TextureRecordGLES* destination);

// The (colour, alpha) component counts of a colour format; (0, 0) for depth
// and stencil formats.
struct ColorBlockExtentGLES
{
    int color;
    int alpha;
};
ColorBlockExtentGLES ColorBlockExtent(int format);
// Formats that copy between framebuffers and textures by the GL's own copy:
// all but those normalised without being integer.
bool HasCopyPropertyGLES(int format);

// How a grab moves the pixels of the bound target into the destination.
enum GrabPathGLES : int
{
    kGrabCopyTexSubImage = 0,
    kGrabBlitFramebuffer = 1,
    kGrabReadAndUpload = 2,
    kGrabBlitterDraw = 3,
};
// sourceHasTexture: the source colour surface is a texture (not a
// renderbuffer or the back buffer).
GrabPathGLES ChooseGrabPathGLES(int sourceFormat, int destinationFormat, bool sourceHasTexture, bool desktop,
                                bool framebufferBlit);

// Grabs the rectangle of the bound setup's colour surface 0 into level 0 of
// the destination at (0, 0); the framebuffer bindings come back.
void CopyTargetIntoSurfaceGLES(GfxDevice& device, FramebufferStateGLES& state, RenderSurfaceGLES& destination, int x,
                               int y, int width, int height);
