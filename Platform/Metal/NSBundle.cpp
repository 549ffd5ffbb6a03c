/*
 * Looks up classes by name in a fixed list and builds the one bundle that lists the Metal
 * descriptor and options classes. A class missing from that list is not found by name, even if it
 * exists.
 */
#include "Platform/Metal/NSBundle.h"

#include "Platform/Metal/MTLDescriptors.h"

#include <cstring>

namespace metal
{
METAL_DEFINE_CLASS(NSBundle, NSObject, false, nullptr)

const Class* NSBundle::classNamed(const char* name) const
{
    // Counted before the null check, so failed and null lookups count too. Relaxed order is enough
    // because the number guards no other data.
    m_Lookups.fetch_add(1, std::memory_order_relaxed);
    if (name == nullptr)
        return nullptr;
    for (const Class* const* cls = m_Classes; *cls != nullptr; ++cls)
        if (std::strcmp((*cls)->name(), name) == 0)
            return *cls;
    return nullptr;
}

NSBundle* MetalFrameworkBundle()
{
    // The bundle holds one reference of its own forever.
    static NSBundle* const s_Bundle = []
    {
        // Static because the bundle keeps only the pointer. The closing nullptr is what ends the
        // search in classNamed, so new classes go before it.
        static const Class* const kClasses[] = {
            MTLDepthStencilDescriptor::StaticClass(),
            MTLStencilDescriptor::StaticClass(),
            MTLRenderPipelineDescriptor::StaticClass(),
            MTLComputePipelineDescriptor::StaticClass(),
            MTLRenderPipelineColorAttachmentDescriptor::StaticClass(),
            MTLRenderPassDescriptor::StaticClass(),
            MTLRenderPassAttachmentDescriptor::StaticClass(),
            MTLRenderPassColorAttachmentDescriptor::StaticClass(),
            MTLRenderPassDepthAttachmentDescriptor::StaticClass(),
            MTLRenderPassStencilAttachmentDescriptor::StaticClass(),
            MTLSamplerDescriptor::StaticClass(),
            MTLVertexDescriptor::StaticClass(),
            MTLVertexAttributeDescriptor::StaticClass(),
            MTLVertexBufferLayoutDescriptor::StaticClass(),
            MTLTextureDescriptor::StaticClass(),
            MTLCompileOptions::StaticClass(),
            nullptr,
        };
        return detail::NewObject<NSBundle>(kClasses);
    }();
    return s_Bundle;
}
} // namespace metal
