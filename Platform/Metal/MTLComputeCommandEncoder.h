#pragma once

// A compute pass: textures, samplers and buffers bound by index under the
// fixed rule of MetalStageBindings.h (the compute stage's units and
// bindings). A dispatch runs the pipeline's program of its threadgroup
// size with each buffer the kernel's header names bound as the uniform or
// storage block of its index, then makes what it wrote visible to later
// commands and to the CPU.

#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/MetalStageBindings.h"

namespace metal
{
class MTLComputePipelineState;

class MTLComputeCommandEncoder final : public MTLCommandEncoder
{
    METAL_DECLARE_CLASS()
public:
    void setTexture(MTLTexture* texture, NSUInteger index);
    void setSamplerState(MTLSamplerState* sampler, NSUInteger index);
    void setBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index);
    void setComputePipelineState(MTLComputePipelineState* state);
    // Nothing without a pipeline state, for a group count of 0, or for a
    // threadgroup size the pipeline cannot run (reported once).
    void dispatchThreadgroups(const MTLSize& groups, const MTLSize& threadsPerThreadgroup);
    // The three 32-bit group counts at the offset of the buffer; nothing
    // when they do not lie inside it (reported once).
    void dispatchThreadgroupsWithIndirectBuffer(MTLBuffer* indirectBuffer, NSUInteger indirectBufferOffset,
                                                const MTLSize& threadsPerThreadgroup);

    // The layer's own: what the pass has bound, for the dispatch.
    const StageBindings& Bindings() const { return m_Bindings; }

    explicit MTLComputeCommandEncoder(MTLCommandBuffer* commandBuffer);

protected:
    ~MTLComputeCommandEncoder() override;

private:
    void FinishEncoding() override;

    // The program of the size, with the bindings applied; 0 when nothing runs.
    uint32_t PrepareDispatch(const MTLSize& threads);

    StageBindings m_Bindings{kMetalStageCompute};
    StrongRef<MTLComputePipelineState> m_Pipeline;
};
} // namespace metal
