/*
 * Hands out scratch memory for short-lived geometry and draws it through the device's ordinary
 * buffer path. A chunk's record is created through GetChunkRecord, filled by GetVertexMemory and
 * then GetIndexMemory, and read by DrawChunkBuffers. The records sit in one table shared by the
 * whole process, and NewFrame empties it, so a handle must not be used beyond its frame.
 */
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"

#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"

#include <algorithm>

namespace
{
// Stands for no chunk; without the check in GetChunkRecord, creating it would grow the table to
// 4294967296 records.
constexpr uint32_t kNoChunkIndex = 0xFFFFFFFFu;
constexpr size_t kReservedChunkRecords = 64;

dynamic_array<MetalDynamicVBOChunk>& ChunkRecordTable()
{
    static dynamic_array<MetalDynamicVBOChunk> s_Records(kMemRenderer);
    return s_Records;
}
} // namespace

MetalDynamicVBO::MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& pool)
    : DynamicVBO(true), m_Device(device), m_Pool(pool)
{
    ChunkRecordTable().reserve(kReservedChunkRecords);
}

MetalDynamicVBO::~MetalDynamicVBO()
{
    ChunkRecordTable().clear_dealloc();
}

void MetalDynamicVBO::NewFrame(uint32_t frameNumber)
{
    DynamicVBO::NewFrame(frameNumber);
    ChunkRecordTable().clear();
}

// Growing fills the gap with empty records: index 5 in a table of 3 makes it 6 long. A resize may
// move the table, so don't hold a returned pointer across a call that creates.
DynamicVBOChunk* MetalDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    dynamic_array<MetalDynamicVBOChunk>& records = ChunkRecordTable();
    if (handle.chunkIndex < records.size())
        return &records[handle.chunkIndex];
    if (!create || handle.chunkIndex == kNoChunkIndex)
        return nullptr;
    records.resize(size_t(handle.chunkIndex) + 1);
    return &records[handle.chunkIndex];
}

size_t MetalDynamicVBO::GetRecordCount()
{
    return ChunkRecordTable().size();
}

size_t MetalDynamicVBO::GetRecordCapacity()
{
    return ChunkRecordTable().capacity();
}

void* MetalDynamicVBO::GetVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    MetalDynamicVBOChunk* chunk = static_cast<MetalDynamicVBOChunk*>(GetChunkRecord(handle, false));
    if (chunk == nullptr)
        return nullptr;
    // A chunk begins with its vertices: what a record held before goes.
    chunk->vertexSlice = MetalBufferSlice();
    chunk->indexSlice = MetalBufferSlice();
    // The chunk's stride must be set before this call, as it is used for the alignment. A failed
    // allocation returns null and is not counted as an upload.
    void* memory = m_Pool.Allocate(bytes, &chunk->vertexSlice, chunk->stride);
    if (memory != nullptr)
        m_Device.GetFrameStats().CountBufferUpload(kGfxBufferTargetVertex, bytes);
    return memory;
}

// Call after GetVertexMemory, which clears both slices and would discard indices fetched earlier.
void* MetalDynamicVBO::GetIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    MetalDynamicVBOChunk* chunk = static_cast<MetalDynamicVBOChunk*>(GetChunkRecord(handle, false));
    if (chunk == nullptr)
        return nullptr;
    void* memory = m_Pool.Allocate(bytes, &chunk->indexSlice, chunk->stride);
    if (memory != nullptr)
        m_Device.GetFrameStats().CountBufferUpload(kGfxBufferTargetIndex, bytes);
    return memory;
}

void MetalDynamicVBO::DrawChunkBuffers(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                       uint32_t availableChannels, VertexDeclaration* declaration,
                                       DrawBuffersRange* ranges, int rangeCount, uint32_t stride)
{
    const MetalDynamicVBOChunk* chunk = static_cast<const MetalDynamicVBOChunk*>(GetChunkRecord(handle, false));
    if (chunk == nullptr || stride == 0)
        return;
    const bool indexed = chunk->hasIndices && chunk->indexSlice.buffer;
    const bool hasVertices = bool(chunk->vertexSlice.buffer);
    // Wrappers of the slices, described as dynamic vertex buffers: they own
    // nothing and only drop their references when they go.
    GfxBufferDescription desc;
    desc.usage = 1;
    desc.target = kGfxBufferTargetVertex;
    // An empty slice still gets a size of 1, so the description is never zero-sized.
    desc.size = std::max<uint64_t>(chunk->vertexSlice.size, 1);
    BufferMetal vertices(m_Device, desc, nullptr, true);
    if (hasVertices)
        vertices.SetSlice(chunk->vertexSlice);
    desc.size = std::max<uint64_t>(chunk->indexSlice.size, 1);
    BufferMetal indices(m_Device, desc, nullptr, true);
    if (indexed)
        indices.SetSlice(chunk->indexSlice);

    // The ranges count from the slices' starts, where DrawBuffers binds them.
    uint64_t vertexEnd = 0;
    // Finds the end of the furthest range, for instance 124 for base vertex 100, first vertex 0
    // and 24 vertices. It tells AddDefaultStreams how many vertices the ranges reach, and is
    // summed in 64 bits before being clamped.
    for (int i = 0; i < rangeCount; ++i)
        vertexEnd = std::max(vertexEnd, uint64_t(ranges[i].baseVertex) + ranges[i].firstVertex + ranges[i].vertexCount);
    DrawVertexStreams streams;
    // A missing vertex slice is still appended as a null stream, which DrawBuffers skips when
    // binding.
    streams.Append(hasVertices ? &vertices : nullptr, stride);
    if ((requestedChannels & ~availableChannels) != 0)
        AddDefaultStreams(m_Device, streams, uint32_t(std::min<uint64_t>(vertexEnd, UINT32_MAX)), requestedChannels,
                          availableChannels);
    m_Device.DrawBuffers(indexed ? &indices : nullptr, streams.GetStreams(), streams.GetCount(), ranges, rangeCount,
                         declaration, requestedChannels);
}

void MetalDynamicVBO::CommitChunk(const DynamicVBOChunkHandle&, uint32_t, uint32_t) {}
