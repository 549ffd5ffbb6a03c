#pragma once

// A compute pass: textures, samplers and buffers bound by index under the
// fixed rule of MetalStageBindings.h (the compute stage's units and
// bindings).

#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MetalStageBindings.h"

namespace metal
{
class MTLComputeCommandEncoder final : public MTLCommandEncoder
{
    METAL_DECLARE_CLASS()
public:
    void setTexture(MTLTexture* texture, NSUInteger index);
    void setSamplerState(MTLSamplerState* sampler, NSUInteger index);
    void setBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index);

    // The layer's own: what the pass has bound, for the dispatch.
    const StageBindings& Bindings() const { return m_Bindings; }

    explicit MTLComputeCommandEncoder(MTLCommandBuffer* commandBuffer);

protected:
    ~MTLComputeCommandEncoder() override;

private:
    void FinishEncoding() override;

    StageBindings m_Bindings{kMetalStageCompute};
};
} // namespace metal
