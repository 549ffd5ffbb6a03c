#include "Platform/Metal/MTLComputeCommandEncoder.h"

#include "Platform/Metal/MTLCommandBuffer.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLComputeCommandEncoder, MTLCommandEncoder, false, nullptr)

MTLComputeCommandEncoder::MTLComputeCommandEncoder(MTLCommandBuffer* commandBuffer) : MTLCommandEncoder(commandBuffer)
{
}

MTLComputeCommandEncoder::~MTLComputeCommandEncoder()
{
    EndAbandoned();
}

void MTLComputeCommandEncoder::FinishEncoding()
{
    m_Bindings.Reset();
}

void MTLComputeCommandEncoder::setTexture(MTLTexture* texture, NSUInteger index)
{
    if (CheckEncoding())
        m_Bindings.SetTexture(*CommandBuffer(), texture, index);
}

void MTLComputeCommandEncoder::setSamplerState(MTLSamplerState* sampler, NSUInteger index)
{
    if (CheckEncoding())
        m_Bindings.SetSamplerState(*CommandBuffer(), sampler, index);
}

void MTLComputeCommandEncoder::setBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index)
{
    if (CheckEncoding())
        m_Bindings.SetBuffer(*CommandBuffer(), buffer, offset, index);
}
} // namespace metal
