/*
 * Stands in for the real device's dynamic vertex buffer on the client's side. GetChunk,
 * ReleaseChunk and DrawChunk go straight to the real one unless the client is serializing; then
 * vertices and indices are gathered in arrays here and travel through the command stream. The
 * serialized order is GetChunk, filling the memory, ReleaseChunk, DrawChunk: releasing streams the
 * data and sets the vertex count that drawing tests. Vertex declarations are wrapped too: a
 * shared, counted cache makes the client's objects, and the real declaration is looked up at first
 * use.
 */
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace
{
// Guards the shared cache's creation, count and destruction; clients come
// and go on the main thread, lookups never take it.
constinit Mutex s_CacheMutex;
// Pointer and count change together under the mutex: the cache exists while the count is above 0.
ThreadedVertexDeclarationCache* s_Cache = nullptr;
int s_CacheReferences = 0;
} // namespace

// The declaration must be one that ThreadedVertexDeclarationCache made, as the cast is unchecked.
// The real declaration is asked for once and remembered in the wrapper; a null answer is not
// remembered, so the next call asks again.
VertexDeclaration* ResolveRealDeclaration(VertexDeclaration* declaration, GfxDevice& real)
{
    if (declaration == nullptr)
        return nullptr;
    ThreadedVertexDeclaration* threaded = static_cast<ThreadedVertexDeclaration*>(declaration);
    if (threaded->realDeclaration == nullptr)
        threaded->realDeclaration = real.GetVertexDeclaration(threaded->channels);
    return threaded->realDeclaration;
}

// --- The shared declaration cache ------------------------------------------------------------------------------------

ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache()
{
    // Called from this destructor, while this class's overrides still apply; in a base class
    // destructor a virtual call would no longer reach them.
    Clear();
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::AddReference()
{
    ScopedLock lock(s_CacheMutex);
    // The old count is tested: going from 0 to 1 creates the cache, going from 1 to 2 returns the
    // same one.
    if (s_CacheReferences++ == 0)
        s_Cache = CORVA_NEW(ThreadedVertexDeclarationCache, kMemGfxThread)();
    return s_Cache;
}

void ThreadedVertexDeclarationCache::RemoveReference()
{
    ScopedLock lock(s_CacheMutex);
    // At a count of 0 the first test already returns, so a surplus call does not push the count
    // below zero.
    if (s_CacheReferences <= 0 || --s_CacheReferences > 0)
        return;
    CORVA_DELETE(s_Cache, kMemGfxThread);
    s_Cache = nullptr;
}

// Adds no reference: the pointer stays valid only while somebody else holds one. Null before the
// first reference and after the last.
ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Get()
{
    ScopedLock lock(s_CacheMutex);
    return s_Cache;
}

VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const ChannelInfoArray& channels)
{
    return CORVA_NEW(ThreadedVertexDeclaration, kMemGfxThread)(channels);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    // The real declaration belongs to the real device's own cache.
    CORVA_DELETE(static_cast<ThreadedVertexDeclaration*>(declaration), kMemGfxThread);
}

// --- Buffers ---------------------------------------------------------------------------------------------------------

ThreadedBuffer::~ThreadedBuffer()
{
    ReleaseStaging();
}

// Leaves the buffer as if it never had staging memory, so a second call, or the destructor after
// it, frees nothing twice.
void ThreadedBuffer::ReleaseStaging()
{
    if (staging != nullptr)
        CORVA_FREE(kMemGfxThread, staging);
    staging = nullptr;
    stagingOffset = 0;
    stagingSize = 0;
}

// --- The dynamic VBO -------------------------------------------------------------------------------------------------

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(&client), m_Vertices(kMemGfxThread), m_Indices(kMemGfxThread), m_OwningThread(GetCurrentThreadID())
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO() {}

DynamicVBO* ThreadedDynamicVBO::RealVBO() const
{
    GfxDevice* real = m_Client->GetRealDevice();
    return real != nullptr ? real->GetDynamicVBO() : nullptr;
}

// Gives the memory back and also leaves both arrays empty, which ReleaseChunk relies on to tell
// that no indices were asked for or that the chunk failed.
void ThreadedDynamicVBO::FreeArrays()
{
    m_Vertices.clear_dealloc();
    m_Indices.clear_dealloc();
}

// When serializing, the handle points into the arrays here, so the memory may be written only
// until ReleaseChunk or the next GetChunk frees them. A count of 0 is valid and allocates nothing
// for that part.
bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                                  DynamicVBOChunkHandle& handle)
{
    if (!m_Client->IsSerializing())
    {
        DynamicVBO* real = RealVBO();
        return real != nullptr && real->GetChunk(stride, vertexCount, indexCount, topology, handle);
    }
    m_Stride = stride;
    m_Topology = topology;
    handle = NewChunkHandle();
    FreeArrays();
    bool valid = true;
    // Multiplied in 64 bits so that the size check sees the true product: 200,000,000 vertices of
    // 32 bytes are 6,400,000,000 bytes, which 32 bits would wrap to 2,105,032,704.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    if (vertexCount != 0)
    {
        // The copy travels with a 32-bit size.
        valid = vertexBytes <= UINT32_MAX && m_Vertices.try_reserve(size_t(vertexBytes));
        if (valid)
        {
            m_Vertices.resize(size_t(vertexBytes));
            handle.vertexPtr = m_Vertices.data();
        }
    }
    if (valid && indexCount != 0)
    {
        valid = m_Indices.try_reserve(indexCount);
        if (valid)
        {
            m_Indices.resize(indexCount);
            handle.indexPtr = m_Indices.data();
        }
    }
    // One failed part fails the whole chunk: vertices already reserved are freed, and their
    // pointer is cleared so that the handle does not keep a dangling one.
    if (!valid)
    {
        FreeArrays();
        handle.vertexPtr = nullptr;
        handle.indexPtr = nullptr;
    }
    m_ChunkValid = valid;
    return valid;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client->IsSerializing())
    {
        if (DynamicVBO* real = RealVBO())
            real->ReleaseChunk(handle, vertexCount, indexCount);
        return;
    }
    // More than the chunk holds would be read past its arrays.
    const bool indicesAsked = !m_Indices.empty();
    // The limit is the number of whole vertices in the array: 2,400 bytes at a stride of 24 hold
    // 100, so a release with 150 sends 100. After a failed GetChunk the array is empty and the
    // result is 0.
    m_WrittenVertices = m_Stride != 0 ? std::min<uint32_t>(vertexCount, uint32_t(m_Vertices.size() / m_Stride)) : 0;
    m_WrittenIndices = std::min<uint32_t>(indexCount, uint32_t(m_Indices.size()));
    m_ChunkValid = false;
    // An empty chunk, or an indexed one without written indices, is dropped without a command.
    if (m_WrittenVertices == 0 || (indicesAsked && m_WrittenIndices == 0))
    {
        FreeArrays();
        return;
    }
    const DynamicVBOChunkCommand payload{m_Stride, m_WrittenVertices, m_WrittenIndices, uint32_t(m_Topology), handle};
    // The order is the stream's format: command, payload, vertex bytes, then index bytes only if
    // the payload's index count is not 0. Indices take 2 bytes each. The arrays are freed only
    // after both writes.
    m_Client->WriteCommand(kGfxCommandDynamicVBOChunk);
    m_Client->WriteValue(payload);
    ThreadedStreamBuffer& stream = m_Client->GetCommandStream();
    stream.WriteStreamingData(m_Vertices.data(), m_WrittenVertices * m_Stride, gfxstream::kDataAlignment,
                              gfxstream::kDataChunkSize);
    if (m_WrittenIndices != 0)
        stream.WriteStreamingData(m_Indices.data(), m_WrittenIndices * 2, gfxstream::kDataAlignment,
                                  gfxstream::kDataChunkSize);
    m_Client->SubmitCommands();
    FreeArrays();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                   uint32_t availableChannels, VertexDeclaration* declaration,
                                   const DynamicVBORange* ranges, int rangeCount)
{
    if (!m_Client->IsSerializing())
    {
        DynamicVBO* real = RealVBO();
        GfxDevice* device = m_Client->GetRealDevice();
        // A real VBO implies a real device, so dereferencing the device in the call is covered by
        // this test.
        if (real != nullptr)
            real->DrawChunk(handle, requestedChannels, availableChannels, ResolveRealDeclaration(declaration, *device),
                            ranges, rangeCount);
        return;
    }
    m_Client->BeforeDrawCall();
    const bool wholeChunk = ranges == nullptr || rangeCount <= 0;
    if (wholeChunk ? m_WrittenVertices == 0 : ranges[0].vertexCount == 0)
        return;
    // A count of 0 in the payload stands for the whole chunk; no ranges follow it then.
    const uint32_t count = wholeChunk ? 0u : uint32_t(rangeCount);
    if (!m_Client->FitsInlinePayload(kGfxCommandDynamicVBODraw, uint64_t(count) * sizeof(DynamicVBORange)))
        return;
    // The declaration goes in as the client's wrapper, unlike in the direct path above, where it
    // is resolved first. The payload holds just the pointer.
    const DynamicVBODrawCommand payload{requestedChannels, availableChannels, declaration, handle, count, 0};
    m_Client->WriteCommand(kGfxCommandDynamicVBODraw);
    m_Client->WriteValue(payload);
    m_Client->WriteInline(ranges, count * uint32_t(sizeof(DynamicVBORange)));
    m_Client->SubmitCommands();
}

// This and the overrides below do nothing, because GetChunk hands out the arrays' memory itself
// and DrawChunk writes a command instead of drawing from buffers.
DynamicVBOChunk* ThreadedDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& /*handle*/, bool /*grow*/)
{
    return nullptr;
}

void* ThreadedDynamicVBO::GetVertexMemory(uint32_t /*bytes*/, const DynamicVBOChunkHandle& /*handle*/)
{
    return nullptr;
}

void* ThreadedDynamicVBO::GetIndexMemory(uint32_t /*bytes*/, const DynamicVBOChunkHandle& /*handle*/)
{
    return nullptr;
}

void ThreadedDynamicVBO::DrawChunkBuffers(const DynamicVBOChunkHandle& /*handle*/, uint32_t /*requestedChannels*/,
                                          uint32_t /*availableChannels*/, VertexDeclaration* /*declaration*/,
                                          DrawBuffersRange* /*ranges*/, int /*rangeCount*/, uint32_t /*stride*/)
{
}

void ThreadedDynamicVBO::CommitChunk(const DynamicVBOChunkHandle& /*handle*/, uint32_t /*vertexCount*/,
                                     uint32_t /*indexCount*/)
{
}
