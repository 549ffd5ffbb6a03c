/*
 * Fills a table of Metal descriptor class objects by looking names up in a bundle, index by index.
 * The name table and the class table share one index.
 */
#include "Runtime/GfxDevice/metal/MetalClasses.h"

const metal::Class* gMetalClasses[kMetalClassCount] = {};

namespace
{
// The order must match MetalClassIndex, as position is the only link: kMetalClassSamplerDescriptor
// is 10, and so is "MTLSamplerDescriptor" here.
const char* const kMetalClassNames[kMetalClassCount] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLComputePipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
    "MTLCompileOptions",
};
} // namespace

const char* GetMetalClassName(int index)
{
    return index >= 0 && index < kMetalClassCount ? kMetalClassNames[index] : nullptr;
}

void LoadMetalClassesMetal(const metal::NSBundle* bundle)
{
    for (int i = 0; i < kMetalClassCount; ++i)
        gMetalClasses[i] = metal::Send(bundle, &metal::NSBundle::classNamed, kMetalClassNames[i]);
}
