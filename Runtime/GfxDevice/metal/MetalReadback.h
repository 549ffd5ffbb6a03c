#pragma once

// Pixels of the Metal device's surfaces back on the CPU: screenshots,
// readback into images and grabs into render textures. Each waits for the
// GPU: the open pass ends, the command buffer is committed and waited for,
// and a new one is begun. Runs on the thread that drives the device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/Image.h"

class GfxDeviceMetal;

// The surface's pixels in the rectangle (engine coordinates, from the
// bottom unless the device renders into a render texture with its
// projection inverted), clipped to the surface: an image of the engine
// format that holds the texture's pixels as they are (ReadbackFormatForMetal)
// over a new buffer (delete[]) that the caller frees, Metal's top row first.
// No data (reported) for a surface without a texture, a pixel format with
// no engine format, or a rectangle outside the surface. A cube surface
// reads the face that the active targets name.
ImageReference ReadbackSurfaceMetal(GfxDeviceMetal& device, RenderSurface* surface, int x, int y, int width,
                                    int height);
// The readback flipped to the engine's row order and converted into the
// destination (of the rectangle's size or more); false when nothing was read.
bool ReadbackIntoImageMetal(GfxDeviceMetal& device, const ImageReference& destination, RenderSurface* surface, int x,
                            int y, int width, int height);
