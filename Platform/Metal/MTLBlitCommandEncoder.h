#pragma once

// Copies and mipmap generation outside render passes, issued at once: mips
// with glGenerateMipmap, texture copies with glCopyImageSubData and buffer
// copies with glCopyBufferSubData. What is copied stays alive until the
// command buffer completes.

#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLTexture.h"

namespace metal
{
class MTLBuffer;

class MTLBlitCommandEncoder final : public MTLCommandEncoder
{
    METAL_DECLARE_CLASS()
public:
    // Every level below the first from the first; a texture of one level,
    // or of an integer, depth, stencil, compressed or shared-exponent
    // format, is left as it is.
    void generateMipmapsForTexture(MTLTexture* texture);
    // The region of the source's level and slice (the origin's z and the
    // size's depth select the planes of a 3D texture) into the destination's
    // level and slice at the origin. Both textures must have texels of one
    // size and the region must lie inside both; otherwise nothing is copied
    // (reported once).
    void copyFromTexture(MTLTexture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, MTLOrigin sourceOrigin,
                         MTLSize sourceSize, MTLTexture* destination, NSUInteger destinationSlice,
                         NSUInteger destinationLevel, MTLOrigin destinationOrigin);
    // Ranges outside either buffer copy nothing (reported once).
    void copyFromBuffer(MTLBuffer* source, NSUInteger sourceOffset, MTLBuffer* destination,
                        NSUInteger destinationOffset, NSUInteger size);

    explicit MTLBlitCommandEncoder(MTLCommandBuffer* commandBuffer);

protected:
    ~MTLBlitCommandEncoder() override;
};
} // namespace metal
