#pragma once

// What a render pass attaches, and what happens to each attachment when the
// pass begins (load action, clear value) and ends (store action, resolve).

#include "Platform/Metal/MTLTexture.h"

namespace metal
{
enum MTLLoadAction : NSUInteger
{
    MTLLoadActionDontCare = 0,
    MTLLoadActionLoad = 1,
    MTLLoadActionClear = 2,
};

enum MTLStoreAction : NSUInteger
{
    MTLStoreActionDontCare = 0,
    MTLStoreActionStore = 1,
    MTLStoreActionMultisampleResolve = 2,
    MTLStoreActionStoreAndMultisampleResolve = 3,
    MTLStoreActionUnknown = 4,
};

struct MTLClearColor
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
};

inline MTLClearColor MTLClearColorMake(double red, double green, double blue, double alpha)
{
    return MTLClearColor{red, green, blue, alpha};
}

// One attachment: the texture with its level, slice and depth plane, the
// actions, and the resolve texture with its own level, slice and plane.
// Defaults as Metal's: load don't care, store don't care.
class MTLRenderPassAttachmentDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLTexture* texture() const { return m_Texture; }
    void setTexture(MTLTexture* texture) { m_Texture.reset(texture); }
    NSUInteger level() const { return m_Level; }
    void setLevel(NSUInteger level) { m_Level = level; }
    NSUInteger slice() const { return m_Slice; }
    void setSlice(NSUInteger slice) { m_Slice = slice; }
    NSUInteger depthPlane() const { return m_DepthPlane; }
    void setDepthPlane(NSUInteger plane) { m_DepthPlane = plane; }
    MTLLoadAction loadAction() const { return m_LoadAction; }
    void setLoadAction(MTLLoadAction action) { m_LoadAction = action; }
    MTLStoreAction storeAction() const { return m_StoreAction; }
    void setStoreAction(MTLStoreAction action) { m_StoreAction = action; }
    MTLTexture* resolveTexture() const { return m_ResolveTexture; }
    void setResolveTexture(MTLTexture* texture) { m_ResolveTexture.reset(texture); }
    NSUInteger resolveLevel() const { return m_ResolveLevel; }
    void setResolveLevel(NSUInteger level) { m_ResolveLevel = level; }
    NSUInteger resolveSlice() const { return m_ResolveSlice; }
    void setResolveSlice(NSUInteger slice) { m_ResolveSlice = slice; }
    NSUInteger resolveDepthPlane() const { return m_ResolveDepthPlane; }
    void setResolveDepthPlane(NSUInteger plane) { m_ResolveDepthPlane = plane; }

    MTLRenderPassAttachmentDescriptor() = default;

protected:
    ~MTLRenderPassAttachmentDescriptor() override = default;

private:
    StrongRef<MTLTexture> m_Texture;
    StrongRef<MTLTexture> m_ResolveTexture;
    NSUInteger m_Level = 0;
    NSUInteger m_Slice = 0;
    NSUInteger m_DepthPlane = 0;
    NSUInteger m_ResolveLevel = 0;
    NSUInteger m_ResolveSlice = 0;
    NSUInteger m_ResolveDepthPlane = 0;
    MTLLoadAction m_LoadAction = MTLLoadActionDontCare;
    MTLStoreAction m_StoreAction = MTLStoreActionDontCare;
};

class MTLRenderPassColorAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    METAL_DECLARE_CLASS()
public:
    // (0, 0, 0, 1) until set.
    MTLClearColor clearColor() const { return m_ClearColor; }
    void setClearColor(MTLClearColor color) { m_ClearColor = color; }

    MTLRenderPassColorAttachmentDescriptor() = default;

protected:
    ~MTLRenderPassColorAttachmentDescriptor() override = default;

private:
    MTLClearColor m_ClearColor;
};

class MTLRenderPassDepthAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    METAL_DECLARE_CLASS()
public:
    // 1 until set.
    double clearDepth() const { return m_ClearDepth; }
    void setClearDepth(double depth) { m_ClearDepth = depth; }

    MTLRenderPassDepthAttachmentDescriptor() = default;

protected:
    ~MTLRenderPassDepthAttachmentDescriptor() override = default;

private:
    double m_ClearDepth = 1.0;
};

class MTLRenderPassStencilAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    METAL_DECLARE_CLASS()
public:
    // 0 until set.
    uint32_t clearStencil() const { return m_ClearStencil; }
    void setClearStencil(uint32_t stencil) { m_ClearStencil = stencil; }

    MTLRenderPassStencilAttachmentDescriptor() = default;

protected:
    ~MTLRenderPassStencilAttachmentDescriptor() override = default;

private:
    uint32_t m_ClearStencil = 0;
};

// The eight colour attachments of a pass. Reading an index that holds none
// makes a default descriptor there, as Metal's array does.
class MTLRenderPassColorAttachmentDescriptorArray
{
public:
    static constexpr NSUInteger kCount = 8;

    // Nil for an index of 8 or more.
    MTLRenderPassColorAttachmentDescriptor* objectAtIndexedSubscript(NSUInteger index);
    // Keeps the descriptor (nil empties the index); an index of 8 or more is
    // ignored.
    void setObjectAtIndexedSubscript(MTLRenderPassColorAttachmentDescriptor* attachment, NSUInteger index);
    // The descriptor at the index without making one; nil when there is none.
    MTLRenderPassColorAttachmentDescriptor* Existing(NSUInteger index) const
    {
        return index < kCount ? m_Attachments[index].get() : nullptr;
    }

private:
    StrongRef<MTLRenderPassColorAttachmentDescriptor> m_Attachments[kCount];
};

class MTLRenderPassDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLRenderPassColorAttachmentDescriptorArray* colorAttachments() { return &m_ColorAttachments; }
    const MTLRenderPassColorAttachmentDescriptorArray* colorAttachments() const { return &m_ColorAttachments; }
    // Made on first read when none was set.
    MTLRenderPassDepthAttachmentDescriptor* depthAttachment();
    void setDepthAttachment(MTLRenderPassDepthAttachmentDescriptor* attachment) { m_Depth.reset(attachment); }
    MTLRenderPassStencilAttachmentDescriptor* stencilAttachment();
    void setStencilAttachment(MTLRenderPassStencilAttachmentDescriptor* attachment) { m_Stencil.reset(attachment); }
    // Without making one.
    MTLRenderPassDepthAttachmentDescriptor* ExistingDepthAttachment() const { return m_Depth; }
    MTLRenderPassStencilAttachmentDescriptor* ExistingStencilAttachment() const { return m_Stencil; }

    MTLRenderPassDescriptor() = default;

protected:
    ~MTLRenderPassDescriptor() override = default;

private:
    MTLRenderPassColorAttachmentDescriptorArray m_ColorAttachments;
    StrongRef<MTLRenderPassDepthAttachmentDescriptor> m_Depth;
    StrongRef<MTLRenderPassStencilAttachmentDescriptor> m_Stencil;
};
} // namespace metal
