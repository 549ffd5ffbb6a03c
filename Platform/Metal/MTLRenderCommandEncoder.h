#pragma once

// A render pass on OpenGL ES. Made by the command buffer from a pass
// descriptor: it binds the calling thread's framebuffer of the pass's
// attachments (MetalFramebufferCache.h), carries out the load actions
// (Clear with glClearBuffer*, DontCare with glInvalidateFramebuffer) and
// sets Metal's initial encoder state; its setters go to GL at once; at
// endEncoding the store actions run (DontCare invalidates, the resolves
// blit into the resolve textures). Rectangles are Metal's and go to GL as
// they are (the layer's clip space counts rows from the top). Textures,
// samplers and buffers are bound by stage and index under the fixed rule of
// MetalStageBindings.h.

#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLDepthStencilState.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/Metal/MetalFramebufferCache.h"
#include "Platform/Metal/MetalStageBindings.h"

#include <cstdint>

namespace metal
{
enum MTLCullMode : NSUInteger
{
    MTLCullModeNone = 0,
    MTLCullModeFront = 1,
    MTLCullModeBack = 2,
};

enum MTLWinding : NSUInteger
{
    MTLWindingClockwise = 0,
    MTLWindingCounterClockwise = 1,
};

enum MTLPrimitiveType : NSUInteger
{
    MTLPrimitiveTypePoint = 0,
    MTLPrimitiveTypeLine = 1,
    MTLPrimitiveTypeLineStrip = 2,
    MTLPrimitiveTypeTriangle = 3,
    MTLPrimitiveTypeTriangleStrip = 4,
};

enum MTLIndexType : NSUInteger
{
    MTLIndexTypeUInt16 = 0,
    MTLIndexTypeUInt32 = 1,
};

enum MTLTriangleFillMode : NSUInteger
{
    MTLTriangleFillModeFill = 0,
    MTLTriangleFillModeLines = 1,
};

struct MTLViewport
{
    double originX;
    double originY;
    double width;
    double height;
    double znear;
    double zfar;
};

struct MTLScissorRect
{
    NSUInteger x;
    NSUInteger y;
    NSUInteger width;
    NSUInteger height;
};

// GL's front-face mode for Metal's winding, as measured: Metal's winding is
// what the image shows (top row on top), which the layer's clip space gives
// GL's sense of clip space.
uint32_t GLFrontFaceForWinding(MTLWinding winding);

class MTLRenderCommandEncoder final : public MTLCommandEncoder
{
    METAL_DECLARE_CLASS()
public:
    void setViewport(const MTLViewport& viewport);
    // Kept inside the attachments' size.
    void setScissorRect(const MTLScissorRect& rect);
    void setCullMode(MTLCullMode mode);
    void setFrontFacingWinding(MTLWinding winding);
    // The clamp is not OpenGL ES's: a clamp other than 0 is reported once.
    void setDepthBias(float depthBias, float slopeScale, float clamp);
    // Nil gives Metal's default: no depth or stencil test, no writes.
    void setDepthStencilState(MTLDepthStencilState* state);
    // Reaches GL's stencil test of the state set, and of those set later.
    void setStencilReferenceValue(uint32_t value);
    // Lines cannot be drawn on OpenGL ES: said once, triangles stay filled.
    void setTriangleFillMode(MTLTriangleFillMode mode);

    void setVertexTexture(MTLTexture* texture, NSUInteger index);
    void setFragmentTexture(MTLTexture* texture, NSUInteger index);
    void setVertexSamplerState(MTLSamplerState* sampler, NSUInteger index);
    void setFragmentSamplerState(MTLSamplerState* sampler, NSUInteger index);
    void setVertexBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index);
    void setFragmentBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index);
    // A new offset for the buffer bound at the index.
    void setVertexBufferOffset(NSUInteger offset, NSUInteger index);

    // The program, blending and vertex layout of the draws that follow.
    void setRenderPipelineState(MTLRenderPipelineState* state);
    // Draws with the pipeline state and what each stage has bound: buffers
    // below the pipeline's first vertex-buffer index as uniform blocks,
    // those from it as vertex streams. Without a pipeline state nothing is
    // drawn (reported once).
    void drawPrimitives(MTLPrimitiveType type, NSUInteger vertexStart, NSUInteger vertexCount,
                        NSUInteger instanceCount = 1);
    // drawPrimitives:indirectBuffer:indirectBufferOffset:, named apart from
    // the direct form. The vertex count, instance count, first vertex and
    // base instance (0 here) as 32-bit words at the offset of the buffer;
    // nothing when they do not lie inside it (reported once).
    void drawPrimitivesWithIndirectBuffer(MTLPrimitiveType type, MTLBuffer* indirectBuffer,
                                          NSUInteger indirectBufferOffset);
    void drawIndexedPrimitives(MTLPrimitiveType type, NSUInteger indexCount, MTLIndexType indexType,
                               MTLBuffer* indexBuffer, NSUInteger indexBufferOffset, NSUInteger instanceCount = 1);
    // drawIndexedPrimitives:indexType:indexBuffer:indexBufferOffset:
    // indirectBuffer:indirectBufferOffset:. The index count, instance count,
    // first index, base vertex and base instance (0 here) as 32-bit words.
    // GL reads indices only from the start of a buffer: from any other
    // offset they are first copied on the GPU into a buffer of their own.
    void drawIndexedPrimitivesWithIndirectBuffer(MTLPrimitiveType type, MTLIndexType indexType, MTLBuffer* indexBuffer,
                                                 NSUInteger indexBufferOffset, MTLBuffer* indirectBuffer,
                                                 NSUInteger indirectBufferOffset);
    MTLRenderPipelineState* RenderPipelineState() const { return m_Pipeline; }

    // The layer's own: what the encoder set, for what draws (the depth and
    // stencil state's stencil test reads the reference) and tests read.
    uint32_t StencilReference() const { return m_StencilReference; }
    MTLDepthStencilState* DepthStencilState() const { return m_DepthStencil; }
    MTLCullMode CullMode() const { return m_CullMode; }
    MTLWinding Winding() const { return m_Winding; }
    const MTLViewport& Viewport() const { return m_Viewport; }
    const MTLScissorRect& ScissorRect() const { return m_Scissor; }
    // The GL framebuffer the pass draws into (the empty one when it has no
    // attachments), and the attachments' size.
    uint32_t Framebuffer() const { return m_Framebuffer; }
    bool HasAttachments() const { return m_HasAttachments; }
    NSUInteger TargetWidth() const { return m_Width; }
    NSUInteger TargetHeight() const { return m_Height; }
    // What each stage has bound, for the draw.
    const StageBindings& VertexBindings() const { return m_VertexBindings; }
    const StageBindings& FragmentBindings() const { return m_FragmentBindings; }

    MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer, const MTLRenderPassDescriptor& descriptor);

protected:
    ~MTLRenderCommandEncoder() override;

private:
    // An attachment as the pass began with it.
    struct Attachment
    {
        StrongRef<MTLTexture> texture;
        StrongRef<MTLTexture> resolveTexture;
        NSUInteger level = 0;
        NSUInteger layer = 0;
        NSUInteger resolveLevel = 0;
        NSUInteger resolveLayer = 0;
        MTLStoreAction storeAction = MTLStoreActionDontCare;
    };

    void FinishEncoding() override;
    void Begin(const MTLRenderPassDescriptor& descriptor);
    void SetInitialState();
    void Resolve(const Attachment& attachment, uint32_t bufferBit);
    // The pipeline's program, blending, vertex streams, blocks and samplers
    // on GL; false when nothing can be drawn.
    bool PrepareDraw();

    Attachment m_Color[FramebufferAttachments::kMaxColorAttachments];
    Attachment m_Depth;
    Attachment m_Stencil;
    uint32_t m_Framebuffer = 0;
    // False when the pass draws into the empty framebuffer.
    bool m_HasAttachments = false;
    NSUInteger m_Width = 0;
    NSUInteger m_Height = 0;
    MTLViewport m_Viewport = {};
    MTLScissorRect m_Scissor = {};
    MTLCullMode m_CullMode = MTLCullModeNone;
    MTLWinding m_Winding = MTLWindingClockwise;
    uint32_t m_StencilReference = 0;
    StrongRef<MTLDepthStencilState> m_DepthStencil;
    StrongRef<MTLRenderPipelineState> m_Pipeline;
    // The pipeline whose fixed state the last draw set (see PrepareDraw).
    const MTLRenderPipelineState* m_AppliedPipeline = nullptr;
    // The encoder's vertex array, on its thread's context.
    uint32_t m_VertexArray = 0;
    StageBindings m_VertexBindings{kMetalStageVertex};
    StageBindings m_FragmentBindings{kMetalStageFragment};
};
} // namespace metal
