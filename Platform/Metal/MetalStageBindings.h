#pragma once

// What an encoder has bound for one shader stage, by Metal's indices, and
// the one fixed rule by which those indices reach GL:
// - textures: the texture unit stage x 32 + index (vertex 0-31, fragment
//   32-63, compute 64-95), bound at once; the layer's own unit (the last
//   one) is none of them;
// - samplers: kept by index; at the draw the program binds the sampler of
//   each texture's sampler index to that texture's unit (glBindSampler);
// - buffers: kept by index with their offsets; at the draw a program's
//   constant and storage buffers (indices below its first vertex-buffer
//   index) go to uniform-block and storage-block binding index (vertex,
//   compute) or 31 + index (fragment), its vertex buffers to the vertex
//   attribute binding index - first vertex-buffer index.
// Everything bound stays alive until the encoder's command buffer completes.

#include "Platform/Metal/NSObject.h"

#include <cstdint>

namespace metal
{
class MTLBuffer;
class MTLCommandBuffer;
class MTLSamplerState;
class MTLTexture;

enum MetalStage : uint32_t
{
    kMetalStageVertex = 0,
    kMetalStageFragment = 1,
    kMetalStageCompute = 2,
};

// Metal's indices a stage has.
constexpr NSUInteger kMetalTextureIndices = 32;
constexpr NSUInteger kMetalSamplerIndices = 16;
constexpr NSUInteger kMetalBufferIndices = 31;

inline uint32_t TextureUnitOf(MetalStage stage, NSUInteger index)
{
    return uint32_t(stage) * uint32_t(kMetalTextureIndices) + uint32_t(index);
}

inline uint32_t BufferBindingOf(MetalStage stage, NSUInteger index)
{
    return (stage == kMetalStageFragment ? uint32_t(kMetalBufferIndices) : 0u) + uint32_t(index);
}

class StageBindings
{
public:
    explicit StageBindings(MetalStage stage);
    ~StageBindings();
    StageBindings(const StageBindings&) = delete;
    StageBindings& operator=(const StageBindings&) = delete;

    // Binds the texture (nil unbinds) on its unit of the calling thread's
    // context. Indices past the stage's, or whose unit the context lacks,
    // bind nothing (reported once); so for the samplers and buffers below.
    void SetTexture(MTLCommandBuffer& commands, MTLTexture* texture, NSUInteger index);
    void SetSamplerState(MTLCommandBuffer& commands, MTLSamplerState* sampler, NSUInteger index);
    void SetBuffer(MTLCommandBuffer& commands, MTLBuffer* buffer, NSUInteger offset, NSUInteger index);
    // The offset of the buffer bound at the index.
    void SetBufferOffset(NSUInteger offset, NSUInteger index);
    // At the encoder's end: its textures leave their units and every
    // reference goes (the command buffer keeps what its work needs).
    void Reset();

    MetalStage Stage() const { return m_Stage; }
    MTLTexture* TextureAt(NSUInteger index) const
    {
        return index < kMetalTextureIndices ? m_Textures[index].get() : nullptr;
    }
    MTLSamplerState* SamplerStateAt(NSUInteger index) const
    {
        return index < kMetalSamplerIndices ? m_Samplers[index].get() : nullptr;
    }
    MTLBuffer* BufferAt(NSUInteger index) const
    {
        return index < kMetalBufferIndices ? m_Buffers[index].get() : nullptr;
    }
    NSUInteger BufferOffsetAt(NSUInteger index) const
    {
        return index < kMetalBufferIndices ? m_BufferOffsets[index] : 0;
    }

private:
    MetalStage m_Stage;
    StrongRef<MTLTexture> m_Textures[kMetalTextureIndices];
    StrongRef<MTLSamplerState> m_Samplers[kMetalSamplerIndices];
    StrongRef<MTLBuffer> m_Buffers[kMetalBufferIndices];
    NSUInteger m_BufferOffsets[kMetalBufferIndices] = {};
};
} // namespace metal
