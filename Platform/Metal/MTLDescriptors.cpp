#include "Platform/Metal/MTLDescriptors.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLDepthStencilDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLStencilDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPipelineDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLComputePipelineDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPipelineColorAttachmentDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLVertexDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLVertexAttributeDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLVertexBufferLayoutDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLCompileOptions, NSObject, true, nullptr)
} // namespace metal
