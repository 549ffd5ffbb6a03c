/*
 * Makes a pass's attachment descriptors on first read, so a caller can set up an attachment
 * without creating it; code that only wants to look uses the header's Existing accessors, which
 * leave an empty slot empty.
 */
#include "Platform/Metal/MTLRenderPassDescriptor.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLRenderPassDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassAttachmentDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassColorAttachmentDescriptor, MTLRenderPassAttachmentDescriptor, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassDepthAttachmentDescriptor, MTLRenderPassAttachmentDescriptor, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPassStencilAttachmentDescriptor, MTLRenderPassAttachmentDescriptor, true, nullptr)

MTLRenderPassColorAttachmentDescriptor*
MTLRenderPassColorAttachmentDescriptorArray::objectAtIndexedSubscript(NSUInteger index)
{
    if (index >= kCount)
        return nullptr;
    // Later reads return this same object, so what is set through it lasts until the index is
    // replaced or emptied; after emptying, the next read starts again from defaults.
    if (!m_Attachments[index])
        m_Attachments[index] =
            New<MTLRenderPassColorAttachmentDescriptor>(MTLRenderPassColorAttachmentDescriptor::StaticClass());
    return m_Attachments[index];
}

void MTLRenderPassColorAttachmentDescriptorArray::setObjectAtIndexedSubscript(
    MTLRenderPassColorAttachmentDescriptor* attachment, NSUInteger index)
{
    if (index < kCount)
        m_Attachments[index].reset(attachment);
}

MTLRenderPassDepthAttachmentDescriptor* MTLRenderPassDescriptor::depthAttachment()
{
    // From this read on ExistingDepthAttachment is not null, even if no texture is ever set on the
    // descriptor.
    if (!m_Depth)
        m_Depth = New<MTLRenderPassDepthAttachmentDescriptor>(MTLRenderPassDepthAttachmentDescriptor::StaticClass());
    return m_Depth;
}

MTLRenderPassStencilAttachmentDescriptor* MTLRenderPassDescriptor::stencilAttachment()
{
    if (!m_Stencil)
        m_Stencil =
            New<MTLRenderPassStencilAttachmentDescriptor>(MTLRenderPassStencilAttachmentDescriptor::StaticClass());
    return m_Stencil;
}
} // namespace metal
