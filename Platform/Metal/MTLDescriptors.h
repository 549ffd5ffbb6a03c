#pragma once

// The descriptor and options classes of the Metal framework. The Metal
// device finds their class objects in the framework's bundle by name and
// makes every instance from them (New, alloc with init, or newInstance).

#include "Platform/Metal/NSObject.h"

namespace metal
{
#define METAL_DESCRIPTOR_CLASS(Name)                                                                                   \
    class Name : public NSObject                                                                                       \
    {                                                                                                                  \
        METAL_DECLARE_CLASS()                                                                                          \
    public:                                                                                                            \
        Name() = default;                                                                                              \
                                                                                                                       \
    protected:                                                                                                         \
        ~Name() override = default;                                                                                    \
    };

METAL_DESCRIPTOR_CLASS(MTLDepthStencilDescriptor)
METAL_DESCRIPTOR_CLASS(MTLStencilDescriptor)
METAL_DESCRIPTOR_CLASS(MTLRenderPipelineDescriptor)
METAL_DESCRIPTOR_CLASS(MTLComputePipelineDescriptor)
METAL_DESCRIPTOR_CLASS(MTLRenderPipelineColorAttachmentDescriptor)
METAL_DESCRIPTOR_CLASS(MTLRenderPassDescriptor)
METAL_DESCRIPTOR_CLASS(MTLRenderPassAttachmentDescriptor)
METAL_DESCRIPTOR_CLASS(MTLSamplerDescriptor)
METAL_DESCRIPTOR_CLASS(MTLVertexDescriptor)
METAL_DESCRIPTOR_CLASS(MTLVertexAttributeDescriptor)
METAL_DESCRIPTOR_CLASS(MTLVertexBufferLayoutDescriptor)
METAL_DESCRIPTOR_CLASS(MTLTextureDescriptor)
METAL_DESCRIPTOR_CLASS(MTLCompileOptions)

#undef METAL_DESCRIPTOR_CLASS

// The pass's attachment descriptors share the attachment base.
#define METAL_ATTACHMENT_CLASS(Name)                                                                                   \
    class Name : public MTLRenderPassAttachmentDescriptor                                                              \
    {                                                                                                                  \
        METAL_DECLARE_CLASS()                                                                                          \
    public:                                                                                                            \
        Name() = default;                                                                                              \
                                                                                                                       \
    protected:                                                                                                         \
        ~Name() override = default;                                                                                    \
    };

METAL_ATTACHMENT_CLASS(MTLRenderPassColorAttachmentDescriptor)
METAL_ATTACHMENT_CLASS(MTLRenderPassDepthAttachmentDescriptor)
METAL_ATTACHMENT_CLASS(MTLRenderPassStencilAttachmentDescriptor)

#undef METAL_ATTACHMENT_CLASS
} // namespace metal
