#include "Platform/Metal/MTLRenderPipelineDescriptor.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLRenderPipelineColorAttachmentDescriptor, NSObject, true, nullptr)
} // namespace metal
