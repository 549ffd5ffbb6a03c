#pragma once

// The Metal device's dynamic vertex buffer: each chunk's vertices and
// indices are ranges of the device's scratch pool, written in place by the
// caller (the memory is what the GPU reads) and drawn through wrappers of
// those ranges. Chunk records live until the next frame begins. Chunk
// handles are numbered on the device thread's side whichever thread makes
// it.

#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Graphics/DynamicVBO.h"

class GfxDeviceMetal;

struct MetalDynamicVBOChunk : DynamicVBOChunk
{
    MetalBufferSlice vertexSlice;
    MetalBufferSlice indexSlice;
};

class MetalDynamicVBO : public DynamicVBO
{
public:
    MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& pool);
    ~MetalDynamicVBO() override;

    // The base's frame start, then every record goes with its references.
    void NewFrame(uint32_t frameNumber) override;
    // The record at the handle's index; create grows the table to it.
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;

    // The process-wide record table (tests).
    static size_t GetRecordCount();
    static size_t GetRecordCapacity();

protected:
    // Slices of the pool aligned to the chunk's stride, indices too.
    void* GetVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* GetIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    // The ranges moved onto the slices (vertex numbers of the pool's
    // buffer), default streams for what the shader needs and the chunk
    // lacks, and the device's draw.
    void DrawChunkBuffers(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                          VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount,
                          uint32_t stride) override;
    // Nothing: the data lies where the GPU reads it already.
    void CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;

private:
    GfxDeviceMetal& m_Device;
    MetalScratchBuffer& m_Pool;
};
