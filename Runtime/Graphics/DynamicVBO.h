#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
class VertexDeclaration;

// Vertex and index memory for geometry built anew every frame. A caller asks
// for a chunk, writes through the handle's pointers, commits what it wrote
// with ReleaseChunk and draws it with DrawChunk any number of times within the
// frame. Handles stay with their callers across frames: one of an older frame
// is renewed by the next GetChunk. Used by the thread that made it only.

// Set in the frame tag of chunks of a dynamic VBO made off the main thread.
constexpr uint32_t kDynamicVBORenderThreadTag = 0x80000000u;

// What the dynamic VBO keeps of one chunk.
struct DynamicVBOChunk
{
    bool hasIndices = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // -1 until the chunk is first taken.
    int32_t topology = -1;
    // The vertex number at which the chunk starts in its vertex buffer, for
    // draws with the chunk's own stride (set with the vertex memory).
    uint32_t firstVertex = 0;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

// A part of a chunk to draw; the stride is read from the first range only.
struct DynamicVBORange
{
    uint32_t stride = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
};
static_assert(sizeof(DynamicVBORange) == 20);

class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO();
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for stride × vertexCount bytes and indexCount 16-bit indices; false,
    // with null pointers and the chunk committed empty, when memory could not
    // be had.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                          DynamicVBOChunkHandle& handle);
    // The counts really written, at most those reserved.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount);
    // Without ranges (null or 0) the whole chunk.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                           VertexDeclaration* declaration, const DynamicVBORange* ranges, int rangeCount);
    // The device calls it at each frame boundary with the frame that ended.
    virtual void NewFrame(uint32_t frameNumber);
    // The record of a chunk; grow creates a missing one.
    virtual DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool grow) = 0;

    bool IsChunkActive() const { return m_ChunkActive; }
    bool IsRenderThread() const { return m_IsRenderThread; }
    // A handle of this side whose frame is the side's current one.
    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;
    // A new handle of this side: the side's next chunk number in its current
    // frame, without memory.
    DynamicVBOChunkHandle NewChunkHandle() const;

protected:
    // A dynamic VBO that takes its chunk handles from the given side's
    // counters whichever thread makes it (the default: the side of the
    // thread that makes it).
    explicit DynamicVBO(bool renderThreadSide);

    virtual void* GetVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void* GetIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    // The ranges are the chunk's own: an implementation moves them to where
    // the chunk lies in its buffers.
    virtual void DrawChunkBuffers(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                  uint32_t availableChannels, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                  int rangeCount, uint32_t stride) = 0;
    virtual void CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) = 0;

    // The hooks as the chunk operations call them, with the chunk's record
    // found once; an implementation that runs them over its own type may
    // use the record instead of finding it again.
    void* VertexMemoryOf(uint32_t bytes, const DynamicVBOChunkHandle& handle, DynamicVBOChunk&)
    {
        return GetVertexMemory(bytes, handle);
    }
    void* IndexMemoryOf(uint32_t bytes, const DynamicVBOChunkHandle& handle, DynamicVBOChunk&)
    {
        return GetIndexMemory(bytes, handle);
    }
    void CommitChunkOf(const DynamicVBOChunkHandle& handle, DynamicVBOChunk&, uint32_t vertexCount,
                       uint32_t indexCount)
    {
        CommitChunk(handle, vertexCount, indexCount);
    }
    void DrawChunkBuffersOf(const DynamicVBOChunkHandle& handle, const DynamicVBOChunk&, uint32_t requestedChannels,
                            uint32_t availableChannels, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                            int rangeCount, uint32_t stride)
    {
        DrawChunkBuffers(handle, requestedChannels, availableChannels, declaration, ranges, rangeCount, stride);
    }

    // The chunk operations over an implementation's own type (see the source),
    // forced inline into each type's one-line operations.
    template <class Impl>
    [[gnu::always_inline]] bool GetChunkWith(Impl& impl, uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                             GfxPrimitiveType topology, DynamicVBOChunkHandle& handle);
    template <class Impl>
    [[gnu::always_inline]] void ReleaseChunkWith(Impl& impl, DynamicVBOChunkHandle& handle, uint32_t vertexCount,
                                                 uint32_t indexCount);
    template <class Impl>
    [[gnu::always_inline]] void DrawChunkWith(Impl& impl, const DynamicVBOChunkHandle& handle,
                                              uint32_t requestedChannels, uint32_t availableChannels,
                                              VertexDeclaration* declaration, const DynamicVBORange* ranges,
                                              int rangeCount);

private:
    // Turns the emulated quads of the chunk into triangles in device index memory.
    void ConvertQuads(const DynamicVBOChunkHandle& handle, DynamicVBOChunk& chunk);
    // A draw of the caller's ranges; more than fit on the stack in DrawManyRanges.
    void DrawRanges(const DynamicVBOChunkHandle& handle, const DynamicVBOChunk& chunk, uint32_t requestedChannels,
                    uint32_t availableChannels, VertexDeclaration* declaration, const DynamicVBORange* ranges,
                    int rangeCount);
    void DrawManyRanges(const DynamicVBOChunkHandle& handle, const DynamicVBOChunk& chunk, uint32_t requestedChannels,
                        uint32_t availableChannels, VertexDeclaration* declaration, const DynamicVBORange* ranges,
                        int rangeCount);
    void ReleaseQuadIndices()
    {
        if (m_QuadIndices.capacity() != 0)
            m_QuadIndices.clear_dealloc();
    }

    dynamic_array<uint16_t> m_QuadIndices;
    bool m_ChunkActive;
    bool m_IsRenderThread;
};

// The OpenGL ES device's dynamic VBO: chunks from lists of device buffers
// reused from the start every frame. Mode 1 gives each chunk a buffer of its
// exact size; mode 2 sub-allocates from power-of-two buffers of at least the
// minimum sizes. Its chunk operations are the base's, run with direct calls
// of its own record and memory operations.
class GenericDynamicVBO final : public DynamicVBO
{
    friend class DynamicVBO;

public:
    GenericDynamicVBO(GfxDevice& device, int mode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                   VertexDeclaration* declaration, const DynamicVBORange* ranges, int rangeCount) override;

    void NewFrame(uint32_t frameNumber) override;
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool grow) override;

    int GetMode() const { return m_Mode; }
    const dynamic_array<GfxBuffer*>& GetVertexBuffers() const { return m_VertexBuffers; }
    const dynamic_array<GfxBuffer*>& GetIndexBuffers() const { return m_IndexBuffers; }

protected:
    void* GetVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* GetIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkBuffers(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                          VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount,
                          uint32_t stride) override;
    void CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;

private:
    dynamic_array<DynamicVBOChunk>& RecordsOf(const DynamicVBOChunkHandle& handle)
    {
        return m_Records[(handle.frameTag & kDynamicVBORenderThreadTag) != 0 ? 2 : handle.frameTag & 1];
    }
    // The record of a handle of this object, without growing. No array holds
    // 2^32 records, so an unused handle (chunk index 0xFFFFFFFF) finds none.
    DynamicVBOChunk* FindRecord(const DynamicVBOChunkHandle& handle)
    {
        dynamic_array<DynamicVBOChunk>& records = RecordsOf(handle);
        return handle.chunkIndex < records.size() ? &records[handle.chunkIndex] : nullptr;
    }
    DynamicVBOChunk* AddRecord(dynamic_array<DynamicVBOChunk>& records, uint32_t chunkIndex);
    // Memory of the vertex or the index list for the chunk. This and the steps
    // below are forced inline from their first declaration: their definitions
    // follow the chunk operations in the source, and without the attribute
    // here the unit's inline growth limit may leave them out of line.
    template <bool kVertices> [[gnu::always_inline]] void* TakeMemory(uint32_t bytes, DynamicVBOChunk& chunk);
    // The hooks with the record the chunk operations found.
    void* VertexMemoryOf(uint32_t bytes, const DynamicVBOChunkHandle&, DynamicVBOChunk& chunk)
    {
        return TakeMemory<true>(bytes, chunk);
    }
    void* IndexMemoryOf(uint32_t bytes, const DynamicVBOChunkHandle&, DynamicVBOChunk& chunk)
    {
        return TakeMemory<false>(bytes, chunk);
    }
    [[gnu::always_inline]] void CommitChunkOf(const DynamicVBOChunkHandle&, DynamicVBOChunk& chunk,
                                              uint32_t vertexCount, uint32_t indexCount);
    [[gnu::always_inline]] void DrawChunkBuffersOf(const DynamicVBOChunkHandle&, const DynamicVBOChunk& chunk,
                                                   uint32_t requestedChannels, uint32_t availableChannels,
                                                   VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                                   int rangeCount, uint32_t stride);
    // Creates the list's current buffer with the size, in place of one that does not fit.
    GfxBuffer* ReplaceBuffer(bool vertices, uint64_t size);

    GfxDevice& m_Device;
    int m_Mode;
    dynamic_array<GfxBuffer*> m_VertexBuffers;
    dynamic_array<GfxBuffer*> m_IndexBuffers;
    uint32_t m_VertexWriteOffset;
    uint32_t m_IndexWriteOffset;
    int m_CurrentVertexBuffer;
    int m_CurrentIndexBuffer;
    uint32_t m_MinVertexBufferSize;
    uint32_t m_MinIndexBufferSize;
    // Main-thread chunks by frame parity, and the render thread's.
    dynamic_array<DynamicVBOChunk> m_Records[3];
};

// The frame counters of the two sides. New handles number their chunks from
// the side's chunk counter within the side's current frame.
// Main thread: back to chunk 0 in the next frame; returns the frame that ended.
uint32_t AdvanceDynamicVBOMainThreadFrame();
uint32_t GetDynamicVBOMainThreadFrame();
uint32_t GetDynamicVBORenderThreadFrame();
