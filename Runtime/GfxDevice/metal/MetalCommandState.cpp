/*
 * Holds one command buffer and the encoder writing into it through a frame. EnsureCommandBuffer
 * comes first, encoders are opened and ended on its buffer, and Commit hands it over and forgets
 * it, so that the next EnsureCommandBuffer makes a new one.
 */
#include "Runtime/GfxDevice/metal/MetalCommandState.h"

#include "Platform/Metal/MTLCommandQueue.h"

bool MetalCommandState::EnsureCommandBuffer(metal::MTLCommandQueue* queue)
{
    if (m_CommandBuffer)
        return true;
    if (queue == nullptr)
        return false;
    m_CommandBuffer.reset(queue->commandBuffer());
    m_CommandBuffer->enqueue();
    return true;
}

void MetalCommandState::Commit(bool wait)
{
    if (!m_CommandBuffer)
        return;
    // Metal forbids committing while an encoder is open. Only the compute encoder is ended here;
    // an open render encoder is the caller's to end first.
    EndComputeEncoder();
    if (wait)
        m_CommandBuffer->commitAndWaitUntilCompleted();
    else
        m_CommandBuffer->commit();
    m_CommandBuffer = nullptr;
}

void MetalCommandState::EndComputeEncoder()
{
    if (!m_ComputeEncoder)
        return;
    m_ComputeEncoder->endEncoding();
    m_ComputeEncoder = nullptr;
}

void MetalCommandState::BeginRenderEncoder(metal::MTLRenderPassDescriptor* descriptor)
{
    m_PassDescriptor.reset(descriptor);
    m_RenderEncoder.reset(
        metal::Send(m_CommandBuffer, &metal::MTLCommandBuffer::renderCommandEncoderWithDescriptor, descriptor));
}

void MetalCommandState::EndRenderEncoder()
{
    if (m_RenderEncoder && m_RenderEncoder->IsEncoding())
        m_RenderEncoder->endEncoding();
    m_RenderEncoder = nullptr;
    m_PassDescriptor = nullptr;
}

void MetalCommandState::Clear()
{
    m_RenderEncoder = nullptr;
    m_ComputeEncoder = nullptr;
    m_PassDescriptor = nullptr;
    m_CommandBuffer = nullptr;
}
