/*
 * Applies METAL_DEFINE_CLASS to MTLComputePipelineDescriptor and holds no other code.
 */
#include "Platform/Metal/MTLDescriptors.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLComputePipelineDescriptor, NSObject, true, nullptr)
} // namespace metal
