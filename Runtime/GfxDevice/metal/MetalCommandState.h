#pragma once

// The Metal device's command state: the frame's command buffer and the
// render or compute encoder that is encoding into it, with the descriptor
// of the open render pass. Used by the thread that drives the device.

#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"

namespace metal
{
class MTLCommandQueue;
}

class MetalCommandState
{
public:
    MetalCommandState() = default;
    MetalCommandState(const MetalCommandState&) = delete;
    MetalCommandState& operator=(const MetalCommandState&) = delete;

    // A command buffer of the queue, made and enqueued when there is none;
    // false without a queue.
    bool EnsureCommandBuffer(metal::MTLCommandQueue* queue);
    // Ends the compute encoder, commits (waiting for the GPU when asked)
    // and drops the command buffer; nothing without one.
    void Commit(bool wait);
    void EndComputeEncoder();
    // Keeps the descriptor and makes the render encoder from it.
    void BeginRenderEncoder(metal::MTLRenderPassDescriptor* descriptor);
    // endEncoding, then the encoder and the descriptor are dropped.
    void EndRenderEncoder();
    // The compute encoder that the compute work opens.
    void SetComputeEncoder(metal::MTLComputeCommandEncoder* encoder) { m_ComputeEncoder.reset(encoder); }

    metal::MTLCommandBuffer* CommandBuffer() const { return m_CommandBuffer; }
    metal::MTLRenderCommandEncoder* RenderEncoder() const { return m_RenderEncoder; }
    metal::MTLComputeCommandEncoder* ComputeEncoder() const { return m_ComputeEncoder; }
    metal::MTLRenderPassDescriptor* PassDescriptor() const { return m_PassDescriptor; }
    // Drops everything without committing (device destruction).
    void Clear();

private:
    metal::StrongRef<metal::MTLCommandBuffer> m_CommandBuffer;
    metal::StrongRef<metal::MTLRenderCommandEncoder> m_RenderEncoder;
    metal::StrongRef<metal::MTLComputeCommandEncoder> m_ComputeEncoder;
    metal::StrongRef<metal::MTLRenderPassDescriptor> m_PassDescriptor;
};
