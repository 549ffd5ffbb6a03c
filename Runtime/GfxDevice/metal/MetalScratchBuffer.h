#pragma once

// The Metal device's pools of shared GPU memory. A pool hands out ranges of
// MTLBuffer chunks; a chunk serves one frame only, and is reused only after
// the GPU has finished that frame, so the CPU never writes what the GPU may
// still read and never waits for it. The frame numbers below decide: a
// range stamped with frame F may be written again once F is less than
// gMetalCompletedFrame.

#include "Platform/Metal/MTLBuffer.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Services/Threads/AdaptiveMutex.h"

#include <atomic>
#include <cstdint>
#include <deque>

// The frame being recorded, incremented when the next frame starts.
extern std::atomic<int32_t> gMetalFrameNumber;
// The last frame whose command buffer completed: written by the completion
// handler on the completion thread, read anywhere without a lock (a value
// read late only delays reuse).
extern std::atomic<int32_t> gMetalCompletedFrame;

// A range of a chunk, held by value wherever storage is referenced.
struct MetalBufferSlice
{
    metal::StrongRef<metal::MTLBuffer> buffer;
    uint8_t* contents = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    // The last frame in which the GPU may read the range.
    int32_t frame = 0;
};

struct MetalScratchChunk
{
    uint32_t scratchId = 0;
    metal::StrongRef<metal::MTLBuffer> buffer;
    // The frame in which the chunk was last made current.
    int32_t frame = 0;
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint8_t* contents = nullptr;
};

class MetalScratchBuffer
{
public:
    // Chunks are made on the device: of chunkSize bytes unless a request is
    // larger; at maxChunks retired chunks the oldest is recycled without
    // waiting; trimming keeps chunksKept.
    MetalScratchBuffer(metal::MTLDevice* device, uint32_t id, uint32_t chunkSize, uint32_t maxChunks,
                       uint32_t chunksKept);
    // Releases the retired chunks; the current one goes to the device's
    // deferred queue while the GPU may still read it.
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    // size writable bytes, the offset rounded up to a multiple of alignment
    // (0: none), or null when no chunk can hold them (the slice then stays
    // as it was). A given slice receives the range, stamped with the current
    // frame. Any thread.
    void* Allocate(uint32_t size, MetalBufferSlice* slice, uint32_t alignment);
    // Once a frame (later calls in the frame do nothing), on the thread that
    // drives the device: the statistics and, every 60th time, trimming.
    void NewFrame();

    uint32_t GetChunkSize() const { return m_ChunkSize; }
    // What tests look at.
    const MetalScratchChunk* GetCurrentChunk() const { return m_Current; }
    size_t GetRetiredCount() const { return m_Retired.size(); }
    const MetalScratchChunk* GetRetiredChunk(size_t index) const { return m_Retired[index]; }
    int32_t GetTarget() const { return m_Target; }
    uint32_t GetAverageAcquisitions() const { return m_AverageAcquisitions; }
    uint32_t GetAcquisitionsThisFrame() const { return m_AcquisitionsThisFrame; }

    // Requests above it would need a chunk of 2^32 bytes or more.
    static constexpr uint32_t kMaxRequest = 0x80000000u;

private:
    // Allocate once the current chunk cannot serve: with the mutex held.
    void* AllocateFromNewChunk(uint32_t size, MetalBufferSlice* slice, uint32_t alignment);
    static uint64_t AlignedOffset(uint32_t used, uint32_t alignment)
    {
        return alignment != 0 ? (uint64_t(used) + alignment - 1) / alignment * alignment : used;
    }
    bool AcquireChunk(uint32_t size);
    void GiveNewBuffer(MetalScratchChunk& chunk, uint32_t size);
    void Trim();

    metal::StrongRef<metal::MTLDevice> m_Device;
    uint32_t m_Id;
    uint32_t m_LabelCounter = 0xFFFFFFFFu;
    int32_t m_LastNewFrame = -1;
    uint32_t m_ChunkSize;
    uint32_t m_MaxChunks;
    uint32_t m_ChunksKept;
    int32_t m_Target = 0;
    uint32_t m_CountedFrames = 0;
    uint32_t m_TotalAcquisitions = 0;
    uint32_t m_AcquisitionsThisFrame = 0;
    uint32_t m_AverageAcquisitions = 0;
    double m_WindowStart;
    int32_t m_TrimFrameCounter = 0;
    MetalScratchChunk* m_Current = nullptr;
    std::deque<MetalScratchChunk*, stl_allocator<MetalScratchChunk*, kMemGfxDevice>> m_Retired;
    // Taken for every allocation, nearly always by the one thread that
    // drives the device: the adaptive mutex costs that thread no atomic
    // operation then.
    AdaptiveMutex m_Mutex;
};

// Inline: the constant stream and the dynamic vertex buffer allocate per draw.
inline void* MetalScratchBuffer::Allocate(uint32_t size, MetalBufferSlice* slice, uint32_t alignment)
{
    AdaptiveMutexScope lock(m_Mutex);
    MetalScratchChunk* chunk = m_Current;
    const int32_t frame = gMetalFrameNumber.load(std::memory_order_relaxed);
    // A chunk never serves two frames.
    if (chunk == nullptr || chunk->frame != frame)
        return AllocateFromNewChunk(size, slice, alignment);
    const uint64_t offset = AlignedOffset(chunk->used, alignment);
    if (offset + size > chunk->capacity)
        return AllocateFromNewChunk(size, slice, alignment);
    if (slice != nullptr)
    {
        slice->buffer = chunk->buffer;
        slice->contents = chunk->contents;
        slice->offset = uint32_t(offset);
        slice->size = size;
        slice->frame = frame;
    }
    chunk->used = uint32_t(offset + size);
    return chunk->contents + offset;
}

// The device's queue of chunks that destroyed pools left while the GPU might
// still read them. Unforced, only on frames that are multiples of 10, it
// releases those whose frame has completed; forced, all of them.
void ReleaseRetiredChunks(bool force);
// Chunks waiting in that queue (tests).
size_t GetDeferredChunkCount();
