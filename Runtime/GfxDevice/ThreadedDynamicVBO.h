#pragma once

// What the threaded client hands out for device resources that the render
// thread creates later: its dynamic vertex buffer, its vertex declarations
// and the handles of buffers and GPU-skinning pose buffers. Each handle
// carries the real device's object once it exists; only the thread that owns
// the real device reads or writes that field.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cstdint>

class GfxDevice;
class GfxDeviceClient;

// The client's declaration of a channel layout (memory label "GfxThread").
// The real declaration is made the first time the handle is drawn with, on
// the thread that draws.
class ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    explicit ThreadedVertexDeclaration(const ChannelInfoArray& layout) : channels(layout) {}

    VertexDeclaration* realDeclaration = nullptr;
    ChannelInfoArray channels;
};

// The real declaration behind a client declaration, made with the real
// device on first use; null for null.
VertexDeclaration* ResolveRealDeclaration(VertexDeclaration* declaration, GfxDevice& real);

// One per process, shared by every client with a reference count: lookups
// never touch a real device.
class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override;

    // The first reference makes the cache, the last destroys it.
    static ThreadedVertexDeclarationCache* AddReference();
    static void RemoveReference();
    // Null while no client holds it.
    static ThreadedVertexDeclarationCache* Get();

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfoArray& channels) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The client's buffer (memory label "GfxThread"): valid as soon as it is
// made, while the real buffer exists only once the render thread has run
// its creation. A mapped write stages in main-thread memory.
class ThreadedBuffer : public GfxBuffer
{
public:
    explicit ThreadedBuffer(const GfxBufferDescription& desc) : GfxBuffer(desc) {}
    // Frees a staging block that a deletion came before the end of.
    ~ThreadedBuffer() override;
    // Frees the staging block and clears its fields.
    void ReleaseStaging();

    uint8_t* staging = nullptr;
    uint64_t stagingOffset = 0;
    uint64_t stagingSize = 0;
    GfxBuffer* realBuffer = nullptr;
};

// The real buffer behind a client buffer; null for null.
inline GfxBuffer* RealBufferOf(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr;
}

// The client's pose buffer (memory label "GfxThread"): its size is the bone
// count of the last update; the real pose buffer comes with the creation
// command.
class ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    uint32_t GetSize() const override { return size; }

    uint32_t size = 0;
    GPUSkinPoseBuffer* realPoseBuffer = nullptr;
};

inline GPUSkinPoseBuffer* RealPoseBufferOf(GPUSkinPoseBuffer* poseBuffer)
{
    return poseBuffer != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer)->realPoseBuffer : nullptr;
}

// The client's dynamic vertex buffer. While the client serializes, a chunk
// is written into memory of this object and travels to the render thread as
// a copy in the command stream, where the real dynamic VBO takes it;
// otherwise every call is the real dynamic VBO's on the calling thread.
class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                   VertexDeclaration* declaration, const DynamicVBORange* ranges, int rangeCount) override;
    // Chunks keep no records here: the render thread's dynamic VBO has them.
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool grow) override;

    uint32_t GetWrittenVertexCount() const { return m_WrittenVertices; }
    uint32_t GetWrittenIndexCount() const { return m_WrittenIndices; }
    bool IsChunkValid() const { return m_ChunkValid; }
    ThreadID GetOwningThread() const { return m_OwningThread; }

protected:
    // The base's chunk machinery is never reached: the three operations
    // above replace it whole. These answer as an empty buffer would.
    void* GetVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* GetIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkBuffers(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                          VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount,
                          uint32_t stride) override;
    void CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;

private:
    // The real device's dynamic VBO, for the direct path.
    DynamicVBO* RealVBO() const;
    void FreeArrays();

    GfxDeviceClient* m_Client;
    dynamic_array<uint8_t, 32> m_Vertices;
    dynamic_array<uint16_t, 32> m_Indices;
    uint32_t m_WrittenVertices = 0;
    uint32_t m_WrittenIndices = 0;
    uint32_t m_Stride = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    bool m_ChunkValid = false;
    ThreadID m_OwningThread;
};

// The payloads of the dynamic VBO's two commands (10120 and 10121), each at
// the next 8-byte position.
struct DynamicVBOChunkCommand
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t topology;
    DynamicVBOChunkHandle handle;
};
static_assert(sizeof(DynamicVBOChunkCommand) == 40 && alignof(DynamicVBOChunkCommand) == 8);

struct DynamicVBODrawCommand
{
    uint32_t requestedChannels;
    uint32_t availableChannels;
    VertexDeclaration* declaration;
    DynamicVBOChunkHandle handle;
    uint32_t rangeCount;
    uint32_t padding;
};
static_assert(sizeof(DynamicVBODrawCommand) == 48 && alignof(DynamicVBODrawCommand) == 8);
