#pragma once

#include "Runtime/GfxDevice/GraphicsCaps.h"

// The graphics format (linear sampling) that each texture format code maps
// to, 0 for none, and the graphics format of each render-texture format code.
// Devices answer the per-code support arrays of GraphicsCaps through them.
extern const int kTextureFormatGraphicsFormats[kTextureFormatCount];
extern const int kRenderTextureFormatGraphicsFormats[kRenderTextureFormatCount];
