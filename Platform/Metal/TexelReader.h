#pragma once

// Reading what shaders sample from a texture: the texels of a region drawn
// into a float render target and read back. It reaches what OpenGL ES
// cannot read through a framebuffer (the compressed formats and the
// shared-exponent floats, which cannot be attached). The draw is the
// layer's own work: on the calling thread's context, on the layer's texture
// unit, with the GL state it changes put back.

#include "Platform/Metal/MTLTexture.h"

namespace metal
{
// Four floats a texel, rows of the region's width; the region's depth is 1
// (its origin's z picks the plane of a 3D texture), layer is the slice of
// an array or cube. The calling thread's context of the texture's device is
// current. False when it cannot draw (GL refused, no float render target).
bool ReadSampledTexels(const MTLTexture& texture, NSUInteger level, NSUInteger layer, MTLRegion region, float* rgba);
} // namespace metal
