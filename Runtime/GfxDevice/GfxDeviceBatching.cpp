#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace
{
constexpr uint32_t kNormalBit = 1u << 1;
constexpr uint32_t kTangentBit = 1u << 7;

uint64_t BatchingTicks()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

inline uint16_t* CopyRebased(uint16_t* out, const uint16_t* in, uint32_t count, int32_t offset)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(int32_t(in[i]) + offset);
    return out + count;
}

inline void TransformPoint(const float* m, const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

inline void TransformDirection(const float* m, const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z;
    out[1] = m[1] * x + m[5] * y + m[9] * z;
    out[2] = m[2] * x + m[6] * y + m[10] * z;
}

// Where a channel of the first vertex lies, null when the mesh lacks it.
inline const uint8_t* ChannelStart(const VertexBufferData& vertices, int channel, uint32_t& stride)
{
    const ChannelInfo& info = vertices.channels[channel];
    if (!info.IsValid() || info.stream >= kMaxVertexStreams || vertices.data == nullptr)
        return nullptr;
    const StreamInfo& stream = vertices.streams[info.stream];
    stride = stream.stride;
    return vertices.data + stream.offset + info.offset;
}

uint32_t PrimitiveCount(GfxPrimitiveType topology, uint32_t indices)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return indices / 3;
    case kPrimitiveTriangleStrip:
        return indices >= 2 ? indices - 2 : 0;
    case kPrimitiveQuads:
        return indices / 6 * 2;
    case kPrimitiveLines:
        return indices / 2;
    case kPrimitiveLineStrip:
        return indices >= 1 ? indices - 1 : 0;
    case kPrimitivePoints:
        return indices;
    }
    return 0;
}
} // namespace

uint32_t BatchIndexCount(GfxPrimitiveType topology, uint32_t indexCount, bool join)
{
    if (topology == kPrimitiveQuads)
        return indexCount / 4 * 6;
    if (topology == kPrimitiveTriangleStrip)
        return indexCount + (indexCount & 1) + (join ? 2 : 0);
    return indexCount;
}

uint16_t* WriteBatchIndices(uint16_t* out, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                            int32_t offset, bool join, uint16_t previous)
{
    if (topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 4 <= indexCount; q += 4)
        {
            const uint16_t a = uint16_t(int32_t(indices[q]) + offset), b = uint16_t(int32_t(indices[q + 1]) + offset),
                           c = uint16_t(int32_t(indices[q + 2]) + offset),
                           d = uint16_t(int32_t(indices[q + 3]) + offset);
            out[0] = a;
            out[1] = b;
            out[2] = c;
            out[3] = a;
            out[4] = c;
            out[5] = d;
            out += 6;
        }
        return out;
    }
    const bool strip = topology == kPrimitiveTriangleStrip;
    if (strip && join && indexCount != 0)
    {
        // The previous strip's last index, then this one's first: two
        // degenerate triangles that keep the winding.
        out[0] = previous;
        out[1] = uint16_t(int32_t(indices[0]) + offset);
        out += 2;
    }
    out = CopyRebased(out, indices, indexCount, offset);
    if (strip && (indexCount & 1) != 0)
    {
        out[0] = out[-1];
        ++out;
    }
    return out;
}

void TransformBatchVertices(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                            uint32_t vertexCount, uint32_t transformChannels, uint8_t* out)
{
    const float* m = matrix.GetPtr();
    uint32_t positionStride = 0;
    const uint8_t* position = ChannelStart(vertices, 0, positionStride);
    uint32_t normalStride = 0;
    const uint8_t* normal = (transformChannels & kNormalBit) != 0 ? ChannelStart(vertices, 1, normalStride) : nullptr;
    uint32_t tangentStride = 0;
    const uint8_t* tangent =
        (transformChannels & kTangentBit) != 0 ? ChannelStart(vertices, 7, tangentStride) : nullptr;
    struct Copied
    {
        const uint8_t* data;
        uint32_t stride;
        uint32_t size;
    } copied[5];
    int copiedCount = 0;
    for (int channel = 2; channel <= 6; ++channel)
    {
        if ((transformChannels & ShaderChannelBit(channel)) == 0)
            continue;
        uint32_t stride = 0;
        const uint8_t* data = ChannelStart(vertices, channel, stride);
        if (data == nullptr)
            continue;
        const uint32_t size = vertices.channels[channel].GetSize();
        // Channels that follow each other in one stream are copied as one run.
        if (copiedCount != 0 && copied[copiedCount - 1].stride == stride &&
            copied[copiedCount - 1].data + copied[copiedCount - 1].size == data)
            copied[copiedCount - 1].size += size;
        else
            copied[copiedCount++] = Copied{data, stride, size};
    }
    for (uint32_t v = firstVertex; v < firstVertex + vertexCount; ++v)
    {
        float in[4];
        float result[4];
        if (position != nullptr)
        {
            std::memcpy(in, position + size_t(v) * positionStride, 3 * sizeof(float));
            TransformPoint(m, in, result);
            std::memcpy(out, result, 3 * sizeof(float));
            out += 3 * sizeof(float);
        }
        if (normal != nullptr)
        {
            std::memcpy(in, normal + size_t(v) * normalStride, 3 * sizeof(float));
            TransformDirection(m, in, result);
            std::memcpy(out, result, 3 * sizeof(float));
            out += 3 * sizeof(float);
        }
        for (int c = 0; c < copiedCount; ++c)
        {
            const uint8_t* source = copied[c].data + size_t(v) * copied[c].stride;
            // The common run sizes as fixed copies.
            switch (copied[c].size)
            {
            case 4:
                std::memcpy(out, source, 4);
                break;
            case 8:
                std::memcpy(out, source, 8);
                break;
            case 12:
                std::memcpy(out, source, 12);
                break;
            case 16:
                std::memcpy(out, source, 16);
                break;
            default:
                std::memcpy(out, source, copied[c].size);
                break;
            }
            out += copied[c].size;
        }
        if (tangent != nullptr)
        {
            std::memcpy(in, tangent + size_t(v) * tangentStride, 4 * sizeof(float));
            TransformDirection(m, in, result);
            result[3] = in[3];
            std::memcpy(out, result, 4 * sizeof(float));
            out += 4 * sizeof(float);
        }
    }
}

bool GfxDevice::BeginDynamicBatch(uint32_t drawChannels, uint32_t transformChannels, uint32_t stride,
                                  VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                  GfxPrimitiveType topology)
{
    DynamicBatchState& batch = m_Batch;
    batch.startTicks = BatchingTicks();
    batch.drawChannels = drawChannels;
    batch.transformChannels = transformChannels;
    if (topology == kPrimitiveQuads)
        maxIndices = maxIndices / 4 * 6;
    batch.maxVertices = uint32_t(std::min<size_t>(maxVertices, UINT32_MAX));
    batch.maxIndices = uint32_t(std::min<size_t>(maxIndices, UINT32_MAX));
    batch.verticesWritten = 0;
    batch.indicesWritten = 0;
    batch.meshes = 0;
    batch.topology = topology;
    batch.stride = stride;
    batch.declaration = declaration;
    batch.chunk = DynamicVBOChunkHandle();
    DynamicVBO* vbo = GetDynamicVBO();
    batch.chunkOpen =
        vbo != nullptr && vbo->GetChunk(stride, batch.maxVertices, batch.maxIndices,
                                        topology == kPrimitiveQuads ? kPrimitiveTriangles : topology, batch.chunk);
    batch.vertexCursor = static_cast<uint8_t*>(batch.chunk.vertexPtr);
    batch.indexCursor = static_cast<uint16_t*>(batch.chunk.indexPtr);
    return batch.chunkOpen;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                 uint32_t /*valueA*/, uint32_t /*valueB*/)
{
    DynamicBatchState& batch = m_Batch;
    if (!batch.chunkOpen)
        return;
    if (indices == nullptr)
        indexCount = 0;
    const bool join = batch.topology == kPrimitiveTriangleStrip && batch.indicesWritten != 0 && indexCount != 0;
    const uint64_t needed = BatchIndexCount(batch.topology, indexCount, join);
    // A mesh bigger than what is left of the reservation would be written
    // past the chunk: it is left out, and said so once.
    if (batch.indicesWritten + needed > batch.maxIndices ||
        uint64_t(batch.verticesWritten) + vertexCount > batch.maxVertices ||
        uint64_t(firstVertex) + vertexCount > vertices.vertexCount ||
        (indexCount != 0 && batch.indexCursor == nullptr) || (vertexCount != 0 && batch.vertexCursor == nullptr))
    {
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true, std::memory_order_relaxed))
            LogReportFormat(
                kLogModeError, 0,
                "Dynamic batch: a mesh of %u vertices and %u indices does not fit the batch and is left out",
                vertexCount, indexCount);
        return;
    }
    const int32_t offset = int32_t(batch.verticesWritten) - int32_t(firstVertex);
    uint16_t* out = WriteBatchIndices(batch.indexCursor, indices, indexCount, batch.topology, offset, join,
                                      join ? batch.indexCursor[-1] : uint16_t(0));
    if (vertexCount != 0)
        TransformBatchVertices(matrix, vertices, firstVertex, vertexCount, batch.transformChannels, batch.vertexCursor);
    batch.vertexCursor += size_t(vertexCount) * batch.stride;
    batch.indicesWritten += uint32_t(out - batch.indexCursor);
    batch.indexCursor = out;
    batch.verticesWritten += vertexCount;
    ++batch.meshes;
}

void GfxDevice::EndDynamicBatch(int transformType)
{
    DynamicBatchState& batch = m_Batch;
    if (!batch.chunkOpen)
        return;
    DynamicVBO* vbo = GetDynamicVBO();
    vbo->ReleaseChunk(batch.chunk, batch.verticesWritten, batch.indicesWritten);
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    vbo->DrawChunk(batch.chunk, batch.drawChannels, batch.transformChannels, batch.declaration, nullptr, 0);
    batch.chunk = DynamicVBOChunkHandle();
    GfxDrawCounters& counters = m_Stats.GetDrawCounters();
    counters.batches += 1;
    counters.batchedDrawCalls += int32_t(batch.meshes);
    counters.batchingTicks += BatchingTicks() - batch.startTicks;
    counters.batchedPrimitives += int32_t(PrimitiveCount(batch.topology, batch.indicesWritten));
    counters.batchedVertices += int32_t(batch.verticesWritten);
    batch.chunkOpen = false;
}

void GfxDevice::AddBatchingStats()
{
    m_Stats.GetDrawCounters().batchingCalls += 1;
}
