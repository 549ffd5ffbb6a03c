#pragma once

// Every constant buffer of a frame's draws lives in one stream of chunks of
// the device's scratch buffer. A draw's constant buffers form one block (each
// buffer at a 64-byte multiple), bound by offset into the chunk's MTLBuffer;
// after the draw the block is copied forward, so the next draw starts from
// the same values while the GPU still reads the old copy, and only what
// changes is written again.

#include "Platform/Metal/MTLBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class MetalScratchBuffer;
namespace metal
{
class MTLComputeCommandEncoder;
class MTLRenderCommandEncoder;
} // namespace metal

class MetalConstantStream
{
public:
    // Metal's buffer indices per stage.
    static constexpr int kSlotCount = 31;
    // Chunks are asked for in steps of this many bytes.
    static constexpr uint32_t kChunkStep = 0x40000;
    // Each constant buffer in a block, and each chunk, starts at a multiple.
    static constexpr uint32_t kAlignment = 64;
    // What a frame's first chunk is asked for.
    static constexpr uint32_t kFirstRequest = 512;

    explicit MetalConstantStream(MetalScratchBuffer& scratch);
    MetalConstantStream(const MetalConstantStream&) = delete;
    MetalConstantStream& operator=(const MetalConstantStream&) = delete;

    // At the device's start and every frame's: a first chunk, an empty table.
    void BeginFrame();
    // Before the frame's commit: the chunk is dropped, so that the scratch
    // buffer can recycle it once the GPU is done with the frame.
    void EndFrame();

    // The next draw's block starts after the current one, with an empty table.
    void NewDraw();
    // A constant buffer of size bytes for the stage at a buffer index, next in
    // the block. Indices outside the table are the caller's to refuse.
    void SetSlot(int stage, uint32_t size, int index);
    // The block's layout is complete: it moves to a new chunk when the rest
    // of this one cannot hold it, before any value is written. False when no
    // chunk can be had (nothing may be written then).
    bool CommitLayout();
    // The bytes as the next block (which then has the given length), moved
    // to a new chunk when this one cannot hold them. False when no chunk can
    // be had.
    bool Append(const void* source, uint32_t length);
    // The current block again after itself, with the same table.
    void CopyForward();
    // How far the chunk has been used: up to the end of the current block.
    void MarkEnd();
    // Around an internal draw: the block, its table and size kept, then
    // appended and made current again.
    void Save();
    void Restore();

    // Binds the constant buffer at its offset in the block, at its index: on
    // the render encoder for the vertex and fragment stages, on the compute
    // encoder for any other. Nothing without a chunk or the encoder.
    void BindSlot(int stage, int index, metal::MTLRenderCommandEncoder* render,
                  metal::MTLComputeCommandEncoder* compute) const;

    // Where a constant buffer of the current block is in CPU memory; null
    // without a chunk or for an index outside the table.
    uint8_t* SlotData(int stage, int index) const;
    uint32_t GetSlotOffset(int stage, int index) const { return m_Slots[stage][index]; }
    metal::MTLBuffer* GetBuffer() const { return m_Buffer; }
    uint32_t GetBaseOffset() const { return m_BaseOffset; }
    uint8_t* GetChunkData() const { return m_Chunk; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    uint32_t GetWritePosition() const { return m_WritePosition; }
    uint32_t GetEndPosition() const { return m_EndPosition; }
    uint32_t GetPendingSize() const { return m_PendingSize; }

private:
    // A chunk for size bytes (rounded up to the step), written from its start.
    bool TakeChunk(uint32_t size);
    bool Fits(uint64_t position, uint64_t size) const
    {
        return m_Chunk != nullptr && position + size <= m_ChunkSize;
    }
    void ClearSlots();

    MetalScratchBuffer& m_Scratch;
    metal::StrongRef<metal::MTLBuffer> m_Buffer;
    uint32_t m_BaseOffset = 0;
    uint8_t* m_Chunk = nullptr;
    uint32_t m_ChunkSize = 0;
    uint32_t m_WritePosition = 0;
    uint32_t m_EndPosition = 0;
    uint32_t m_Slots[kShaderStageCount][kSlotCount] = {};
    uint32_t m_PendingSize = 0;

    struct Saved
    {
        uint32_t writePosition = 0;
        uint8_t* chunk = nullptr;
        uint32_t slots[kShaderStageCount][kSlotCount] = {};
        uint32_t pendingSize = 0;
    };
    Saved m_Saved;
};
