/*
 * Makes command buffers tied to this queue; a caller retains one to keep it beyond the autorelease
 * pool.
 */
#include "Platform/Metal/MTLCommandQueue.h"

#include "Platform/Metal/MTLCommandBuffer.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLCommandQueue, NSObject, false, nullptr)

MTLCommandBuffer* MTLCommandQueue::commandBuffer()
{
    return Autorelease(detail::NewObject<MTLCommandBuffer>(this));
}
} // namespace metal
