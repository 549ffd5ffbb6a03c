#include "Platform/Metal/MTLDescriptors.h"

namespace metal
{
namespace
{
// What the layer's texture descriptors offer of the optional properties.
const char* const kTextureDescriptorSelectors[] = {"usage", "setUsage:", nullptr};
} // namespace

METAL_DEFINE_CLASS(MTLDepthStencilDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLStencilDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPipelineDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLComputePipelineDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPipelineColorAttachmentDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassAttachmentDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassColorAttachmentDescriptor, MTLRenderPassAttachmentDescriptor, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassDepthAttachmentDescriptor, MTLRenderPassAttachmentDescriptor, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassStencilAttachmentDescriptor, MTLRenderPassAttachmentDescriptor, true, nullptr)
METAL_DEFINE_CLASS(MTLSamplerDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLVertexDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLVertexAttributeDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLVertexBufferLayoutDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLTextureDescriptor, NSObject, true, kTextureDescriptorSelectors)
METAL_DEFINE_CLASS(MTLCompileOptions, NSObject, true, nullptr)
} // namespace metal
