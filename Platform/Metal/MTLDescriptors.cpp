#include "Platform/Metal/MTLDescriptors.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLRenderPipelineDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLComputePipelineDescriptor, NSObject, true, nullptr)
} // namespace metal
