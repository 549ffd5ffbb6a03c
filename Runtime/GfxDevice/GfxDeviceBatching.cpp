/*
 * Merges several small meshes into one draw by moving their vertices with the CPU into a shared
 * dynamic buffer chunk and rebasing their 16-bit indices. BeginDynamicBatch reserves the chunk,
 * DynamicBatchMesh appends a mesh at the write cursors, and EndDynamicBatch releases the chunk,
 * draws it and updates the counters; they must run in that order, since they share the state in
 * m_Batch. Vertex work follows a BatchVertexPlan derived from the source layout, which leads
 * either to a vector kernel or to a slower loop that takes any layout.
 */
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
// Bit n of a channel mask stands for channel n, so these two match channels 1 and 7 as placed by
// MakeBatchVertexPlan.
constexpr uint32_t kNormalBit = 1u << 1;
constexpr uint32_t kTangentBit = 1u << 7;

// Nanoseconds from a monotonic clock, so the difference of two readings can't go negative when the
// system time is changed.
uint64_t BatchingTicks()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The offset may be negative, hence the signed 32-bit sum. The sum has to land in 0 to 65535 to
// survive the narrowing. Returns the position after the last index written.
inline uint16_t* CopyRebased(uint16_t* out, const uint16_t* in, uint32_t count, int32_t offset)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(int32_t(in[i]) + offset);
    return out + count;
}

// The matrix is column-major with the translation in elements 12 to 14. The inputs are read into
// locals first, so in and out may be the same array.
inline void TransformPoint(const float* m, const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Leaves out the translation, which has no meaning for a direction. The result isn't normalised,
// so a scale in the matrix changes its length.
inline void TransformDirection(const float* m, const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z;
    out[1] = m[1] * x + m[5] * y + m[9] * z;
    out[2] = m[2] * x + m[6] * y + m[10] * z;
}

// Expects the count of indices as written to the batch, not as supplied by the meshes. Quads are
// already six indices each by then: 12 indices are two quads and give 12 / 6 * 2 = 4 triangles.
// For strips the count includes the degenerate triangles added by joins and padding.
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

// The bodies of the batch writers, which the batch calls once per mesh: kept
// internal so that they inline there (exported functions may be interposed).
inline uint16_t* WriteIndices(uint16_t* out, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                              int32_t offset, bool join, uint16_t previous)
{
    // Each quad 0 1 2 3 becomes the triangles 0 1 2 and 0 2 3. One to three indices left over at
    // the end are dropped.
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
    // The previous index is already rebased and is written unchanged, while the first index of
    // this mesh still needs the offset.
    if (strip && join && indexCount != 0)
    {
        // The previous strip's last index, then this one's first: two
        // degenerate triangles that keep the winding.
        out[0] = previous;
        out[1] = uint16_t(int32_t(indices[0]) + offset);
        out += 2;
    }
    out = CopyRebased(out, indices, indexCount, offset);
    // Pads the strip to an even length, so that the next one starts at an even position and keeps
    // its winding. Strip 0 1 2 is stored as 0 1 2 2; joining a strip 0 1 2 3 with offset 3 then
    // adds 2 3 and 3 4 5 6, ten indices in total.
    if (strip && (indexCount & 1) != 0)
    {
        out[0] = out[-1];
        ++out;
    }
    return out;
}

// Handles channels with different strides or streams by keeping one read pointer for each. The
// output is tightly packed in a fixed order: position, normal, copied runs, tangent. A channel of
// size 0 is absent and takes no room in the output.
void TransformAnyLayout(const BatchVertexPlan& plan, const float* m, const uint8_t* data, uint32_t firstVertex,
                        uint32_t vertexCount, uint8_t* out)
{
    const auto start = [&](const BatchVertexPlan::Channel& channel)
    { return data + channel.offset + size_t(firstVertex) * channel.stride; };
    const uint8_t* position = start(plan.position);
    const uint8_t* normal = start(plan.normal);
    const uint8_t* tangent = start(plan.tangent);
    // Five is enough because only channels 2 to 6 are copied, at worst as one run each.
    const uint8_t* copied[5];
    for (uint32_t c = 0; c < plan.copiedCount; ++c)
        copied[c] = start(plan.copied[c]);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float in[4];
        float result[4];
        if (plan.position.size != 0)
        {
            // Going through memcpy puts no alignment demand on the source or the output.
            std::memcpy(in, position, 3 * sizeof(float));
            TransformPoint(m, in, result);
            std::memcpy(out, result, 3 * sizeof(float));
            out += 3 * sizeof(float);
            position += plan.position.stride;
        }
        if (plan.normal.size != 0)
        {
            std::memcpy(in, normal, 3 * sizeof(float));
            TransformDirection(m, in, result);
            std::memcpy(out, result, 3 * sizeof(float));
            out += 3 * sizeof(float);
            normal += plan.normal.stride;
        }
        for (uint32_t c = 0; c < plan.copiedCount; ++c)
        {
            std::memcpy(out, copied[c], plan.copied[c].size);
            out += plan.copied[c].size;
            copied[c] += plan.copied[c].stride;
        }
        if (plan.tangent.size != 0)
        {
            std::memcpy(in, tangent, 4 * sizeof(float));
            TransformDirection(m, in, result);
            // The fourth component is carried over as it is, since TransformDirection fills only
            // the first three.
            result[3] = in[3];
            std::memcpy(out, result, 4 * sizeof(float));
            out += 4 * sizeof(float);
            tangent += plan.tangent.stride;
        }
    }
}

inline void TransformVertices(const BatchVertexPlan& plan, const Matrix4x4f& matrix, const uint8_t* data,
                              uint32_t firstVertex, uint32_t vertexCount, uint8_t* out)
{
    if (data == nullptr || vertexCount == 0)
        return;
    const float* m = matrix.GetPtr();
    if (plan.kernel == nullptr)
    {
        TransformAnyLayout(plan, m, data, firstVertex, vertexCount, out);
        return;
    }
    // A kernel takes a single stride for all its inputs, which is why the plan selects one only
    // when the strides agree. The normal gets no pointer of its own, as the plan has made sure
    // that it starts 12 bytes after the position.
    const uint32_t stride = plan.position.stride;
    const uint8_t* in = data + plan.position.offset + size_t(firstVertex) * stride;
    const uint8_t* extra =
        plan.copiedCount != 0 ? data + plan.copied[0].offset + size_t(firstVertex) * stride : nullptr;
    const uint8_t* tangent =
        plan.tangent.size != 0 ? data + plan.tangent.offset + size_t(firstVertex) * stride : nullptr;
    plan.kernel(in, in + size_t(vertexCount) * stride, extra, m, out, stride, tangent);
}
} // namespace

uint16_t* WriteBatchIndices(uint16_t* out, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                            int32_t offset, bool join, uint16_t previous)
{
    return WriteIndices(out, indices, indexCount, topology, offset, join, previous);
}

void TransformBatchVertices(const BatchVertexPlan& plan, const Matrix4x4f& matrix, const uint8_t* data,
                            uint32_t firstVertex, uint32_t vertexCount, uint8_t* out)
{
    TransformVertices(plan, matrix, data, firstVertex, vertexCount, out);
}

void MakeBatchVertexPlan(const VertexBufferData& vertices, uint32_t transformChannels, BatchVertexPlan& plan)
{
    // The cache passes the same plan object again for each new layout, so it's reset to keep runs,
    // sizes or a kernel of the previous layout from leaking in.
    plan = BatchVertexPlan();
    // Offsets are stored relative to the start of the vertex data, stream offset included. Returns
    // false for a channel that is invalid, lies in an unsupported stream or has no size.
    const auto place = [&](int channel, BatchVertexPlan::Channel& out)
    {
        const ChannelInfo& info = vertices.channels[channel];
        if (!info.IsValid() || info.stream >= kMaxVertexStreams)
            return false;
        const StreamInfo& stream = vertices.streams[info.stream];
        out.offset = stream.offset + info.offset;
        out.stride = stream.stride;
        out.size = info.GetSize();
        return out.size != 0;
    };
    // The position is placed whatever the mask says.
    place(0, plan.position);
    if ((transformChannels & kNormalBit) != 0)
        place(1, plan.normal);
    if ((transformChannels & kTangentBit) != 0)
        place(7, plan.tangent);
    // Ascending channel order fixes the order of the runs in the output.
    for (int channel = 2; channel <= 6; ++channel)
    {
        BatchVertexPlan::Channel next;
        if ((transformChannels & ShaderChannelBit(channel)) == 0 || !place(channel, next))
            continue;
        // Channels that follow each other in one stream are copied as one run.
        BatchVertexPlan::Channel* last = plan.copiedCount != 0 ? &plan.copied[plan.copiedCount - 1] : nullptr;
        // With a stride of 36, a channel at offset 24 of size 4 followed by one at 28 of size 8
        // becomes a single run at 24 of 12 bytes, or three words.
        if (last != nullptr && last->stride == next.stride && last->offset + last->size == next.offset)
            last->size += next.size;
        else
            plan.copied[plan.copiedCount++] = next;
    }

    // Interleaved layouts (position, the normal right after it, one run of
    // whole words, a tangent in the same stream) go through the vector kernels.
    const BatchVertexPlan::Channel& position = plan.position;
    const uint32_t stride = position.stride;
    const bool hasNormal = plan.normal.size != 0;
    const bool hasTangent = plan.tangent.size != 0;
    const uint32_t words = plan.copiedCount != 0 ? plan.copied[0].size / 4 : 0;
    // A tangent without a normal is refused because the kernel table has no group for it. Any
    // layout that fails here keeps a null kernel and goes through TransformAnyLayout.
    const bool interleaved =
        position.size == 12 && stride != 0 &&
        (!hasNormal ||
         (plan.normal.size == 12 && plan.normal.offset == position.offset + 12 && plan.normal.stride == stride)) &&
        (!hasTangent || (hasNormal && plan.tangent.size == 16 && plan.tangent.stride == stride)) &&
        (plan.copiedCount == 0 || (plan.copiedCount == 1 && plan.copied[0].size % 4 == 0 &&
                                   words <= kVertexKernelMaxExtraWords && plan.copied[0].stride == stride));
    if (interleaved)
    {
        const int group = hasTangent ? 2 : hasNormal ? 1 : 0;
        // The groups are position only, with normal, and with normal and tangent; inside a group
        // the kernels are ordered by the number of copied words. A layout with a normal, no
        // tangent and three words uses entry kVertexKernelGroupSize + 3.
        plan.kernel = VertexTransformKernelTable[kVertexKernelGroupSize * group + int(words)];
    }
}

// The key is the first sizeof(m_Key) bytes of the vertex buffer description, so whatever the plan
// is derived from has to lie within them.
void BatchVertexPlanCache::Make(const VertexBufferData& vertices, uint32_t transformChannels)
{
    MakeBatchVertexPlan(vertices, transformChannels, m_Plan);
    m_TransformChannels = transformChannels;
    std::memcpy(m_Key, &vertices, sizeof(m_Key));
    m_Valid = true;
}

// Returns false when no chunk could be had; DynamicBatchMesh and EndDynamicBatch then do nothing.
bool GfxDevice::BeginDynamicBatch(uint32_t drawChannels, uint32_t transformChannels, uint32_t stride,
                                  VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                  GfxPrimitiveType topology)
{
    DynamicBatchState& batch = m_Batch;
    batch.startTicks = BatchingTicks();
    batch.drawChannels = drawChannels;
    batch.transformChannels = transformChannels;
    // Dividing first counts whole quads only: 10 indices reserve 2 * 6 = 12.
    if (topology == kPrimitiveQuads)
        maxIndices = maxIndices / 4 * 6;
    // Clamped because a plain narrowing could wrap a huge request to a small one.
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
    // Quads ask for a triangle chunk, as WriteIndices expands them to triangles.
    batch.chunkOpen =
        vbo != nullptr && vbo->GetChunk(stride, batch.maxVertices, batch.maxIndices,
                                        topology == kPrimitiveQuads ? kPrimitiveTriangles : topology, batch.chunk);
    batch.vertexCursor = static_cast<uint8_t*>(batch.chunk.vertexPtr);
    batch.indexCursor = static_cast<uint16_t*>(batch.chunk.indexPtr);
    return batch.chunkOpen;
}

// Appends a mesh completely or leaves the batch unchanged: the checks come before the first write,
// and the cursors and counts move together at the end.
void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                 uint32_t /*valueA*/, uint32_t /*valueB*/)
{
    DynamicBatchState& batch = m_Batch;
    if (!batch.chunkOpen)
        return;
    // Without indices the vertices are still appended, but nothing refers to them.
    if (indices == nullptr)
        indexCount = 0;
    // Requiring indices already written guarantees that there is an element before the cursor to
    // read as the previous index.
    const bool join = batch.topology == kPrimitiveTriangleStrip && batch.indicesWritten != 0 && indexCount != 0;
    // This has to cover everything WriteIndices will emit, not just the mesh's own indices: a
    // joined strip of 5 takes 2 + 5 + 1 = 8. The sums are done in 64 bits so that they can't wrap
    // and pass the test.
    const uint64_t needed = BatchIndexCount(batch.topology, indexCount, join);
    // A mesh bigger than what is left of the reservation would be written
    // past the chunk: it is left out, and said so once.
    if (batch.indicesWritten + needed > batch.maxIndices ||
        uint64_t(batch.verticesWritten) + vertexCount > batch.maxVertices ||
        uint64_t(firstVertex) + vertexCount > vertices.vertexCount ||
        (indexCount != 0 && batch.indexCursor == nullptr) || (vertexCount != 0 && batch.vertexCursor == nullptr))
    {
        static std::atomic<bool> s_Reported{false};
        // The exchange lets just one caller report, even with several threads. Relaxed order is
        // enough, since the flag guards no other data.
        if (!s_Reported.exchange(true, std::memory_order_relaxed))
            LogReportFormat(
                kLogModeError, 0,
                "Dynamic batch: a mesh of %u vertices and %u indices does not fit the batch and is left out",
                vertexCount, indexCount);
        return;
    }
    // Moves the mesh's vertex range to where it lands in the batch. With firstVertex 100 and 40
    // vertices written the offset is -60, so index 100 becomes 40.
    const int32_t offset = int32_t(batch.verticesWritten) - int32_t(firstVertex);
    uint16_t* out = WriteIndices(batch.indexCursor, indices, indexCount, batch.topology, offset, join,
                                 join ? batch.indexCursor[-1] : uint16_t(0));
    if (vertexCount != 0)
        TransformVertices(batch.plans.Get(vertices, batch.transformChannels), matrix, vertices.data, firstVertex,
                          vertexCount, batch.vertexCursor);
    // The bytes the plan emits for a vertex must add up to the batch stride, or the next mesh
    // would start in the wrong place.
    batch.vertexCursor += size_t(vertexCount) * batch.stride;
    // Taken from the pointer difference to include join and padding indices, so it must come
    // before the cursor is moved.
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
    // Passes the amounts really written, which may be less than what was reserved.
    vbo->ReleaseChunk(batch.chunk, batch.verticesWritten, batch.indicesWritten);
    // The mesh matrices are already applied to the vertices, so a world matrix other than identity
    // would transform them twice.
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    vbo->DrawChunk(batch.chunk, batch.drawChannels, batch.transformChannels, batch.declaration, nullptr, 0);
    batch.chunk = DynamicVBOChunkHandle();
    GfxDrawCounters& counters = m_Stats.GetDrawCounters();
    counters.batches += 1;
    counters.batchedDrawCalls += int32_t(batch.meshes);
    // Covers the time since BeginDynamicBatch, including the draw submission above.
    counters.batchingTicks += BatchingTicks() - batch.startTicks;
    counters.batchedPrimitives += int32_t(PrimitiveCount(batch.topology, batch.indicesWritten));
    counters.batchedVertices += int32_t(batch.verticesWritten);
    // Closing the batch makes further mesh or end calls return early until the next successful
    // begin.
    batch.chunkOpen = false;
}

void GfxDevice::AddBatchingStats()
{
    m_Stats.GetDrawCounters().batchingCalls += 1;
}
