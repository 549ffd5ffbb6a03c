/*
 * Draws a run of mesh nodes with as few draw calls as their data allows. DrawMeshNodeBatch hands
 * an instanced run on whole; otherwise it walks the entries in order and gathers neighbours that
 * share a static batch or can be merged dynamically. Static groups become index ranges of buffers
 * that already exist, while dynamic groups are transformed on the CPU by jobs that write into a
 * chunk of the dynamic vertex buffer. Nodes that fit neither are drawn singly. The jobs read the
 * meshes' CPU copies, so DrawDynamicBatch holds references to the meshes until the jobs have
 * finished.
 */
#include "Runtime/GfxDevice/MeshNodeBatching.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuInstancing.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Two draws are equal when they bind the same buffers with the same declaration. Only the streams
// in use are compared, so stale entries past streamCount don't matter.
bool BatchMeshDraw::operator==(const BatchMeshDraw& other) const
{
    if (indexBuffer != other.indexBuffer || streamCount != other.streamCount || declaration != other.declaration)
        return false;
    for (int i = 0; i < streamCount && i < kMaxVertexStreams; ++i)
        if (streams[i].buffer != other.streams[i].buffer || streams[i].stride != other.streams[i].stride)
            return false;
    return true;
}

namespace
{
// Bits 2 to 6, the channels whose formats SameBatchChannelFormats compares.
constexpr uint32_t kBatchFormatChannels = 0x7Cu;
// Below this many bytes the draw ranges live on the stack.
constexpr size_t kStackRangeBytes = 2016;
constexpr uint32_t kStackRanges = uint32_t(kStackRangeBytes / sizeof(DrawBuffersRange));

// One mesh of a dynamic-batching job record.
struct BatchJobMesh
{
    // The vertex and index pointers lead into the mesh's own CPU copy; nothing is duplicated for
    // the job.
    VertexBufferData vertices;
    Matrix4x4f matrix;
    const uint16_t* indices;
    uint32_t indexCount;
    uint32_t vertexCount;
    uint32_t firstVertex;
};

// The work of one fill job. Record i belongs to item i of the same set, and its meshes are a
// consecutive slice of the set's mesh array.
struct BatchJobRecord
{
    uint32_t firstMesh;
    uint32_t meshCount;
    // Where the record's vertices start in the chunk.
    uint32_t firstOutputVertex;
    uint32_t transformChannels;
    GfxPrimitiveType topology;
    // A strip record after another one starts by joining the last index
    // the one before wrote.
    bool joinFirst;
    // Worked out while the set is built, so a job needn't read what another job writes and the
    // records can be filled in any order.
    uint16_t joinIndex;
};

// One set: the items first, which the job functions are handed.
struct BatchJobSet
{
    DynamicGeometryJobItem items[kDynamicBatchRecordsPerSet];
    BatchJobRecord records[kDynamicBatchRecordsPerSet];
    BatchJobMesh* meshes;
};
// FillBatchRecordJob and FreeBatchSetJob cast the address of the items back to the whole set,
// which works only while items is the first member.
static_assert(offsetof(BatchJobSet, items) == 0);

// Writes one record's indices and vertices into the memory its item points to. The output pointers
// start at the record's own part, whereas the indices must count from the start of the chunk,
// hence the separate outputVertex counter.
void FillBatchRecordJob(void* userData, uint32_t index)
{
    BatchJobSet& set = *static_cast<BatchJobSet*>(userData);
    const DynamicGeometryJobItem& item = set.items[index];
    const BatchJobRecord& record = set.records[index];
    // A record that needs memory but was given none writes nothing. A null pointer is fine where
    // the matching count is 0.
    if ((item.vertexCount != 0 && item.vertexData == nullptr) || (item.indexCount != 0 && item.indexData == nullptr))
        return;
    uint16_t* indexOut = static_cast<uint16_t*>(item.indexData);
    uint8_t* vertexOut = static_cast<uint8_t*>(item.vertexData);
    uint32_t outputVertex = record.firstOutputVertex;
    BatchVertexPlanCache plans;
    // A strip joins the last index written before it, in this record or an
    // earlier one; strips without indices write none.
    bool joined = record.joinFirst;
    uint16_t previous = record.joinIndex;
    for (uint32_t m = 0; m < record.meshCount; ++m)
    {
        const BatchJobMesh& mesh = set.meshes[record.firstMesh + m];
        const bool join = record.topology == kPrimitiveTriangleStrip && joined;
        uint16_t* const start = indexOut;
        // The offset moves the indices from the mesh's numbering to the chunk's. It is signed
        // because a sub-mesh may start later in its mesh than in the chunk: first vertex 100 and
        // output vertex 40 give -60.
        indexOut = WriteBatchIndices(indexOut, mesh.indices, mesh.indexCount, record.topology,
                                     int32_t(outputVertex) - int32_t(mesh.firstVertex), join, previous);
        // An unmoved pointer means that no index was written, and reading indexOut[-1] would then
        // not give this mesh's last index.
        if (indexOut != start)
        {
            previous = indexOut[-1];
            joined = true;
        }
        TransformBatchVertices(plans.Get(mesh.vertices, record.transformChannels), mesh.matrix, mesh.vertices.data,
                               mesh.firstVertex, mesh.vertexCount, vertexOut);
        vertexOut += size_t(mesh.vertexCount) * item.vertexStride;
        outputVertex += mesh.vertexCount;
    }
}

void FreeBatchSetJob(void* userData)
{
    // The mesh array goes first, since its pointer is stored in the set.
    BatchJobSet* set = static_cast<BatchJobSet*>(userData);
    FreeWithLabel(set->meshes, kMemTempJobAlloc);
    FreeWithLabel(set, kMemTempJobAlloc);
}

const SubMesh* GetSubMesh(const BatchMesh& mesh, uint32_t index)
{
    // Callers treat null as an entry that can't be drawn: the mesh has no data, or the sub-mesh
    // number is past the end.
    if (mesh.sharedData == nullptr || index >= mesh.sharedData->m_SubMeshes.size())
        return nullptr;
    return &mesh.sharedData->m_SubMeshes[index];
}

// The sub-mesh's indices in the mesh's CPU copy; null when they lie outside it.
const uint16_t* SubMeshIndices(const BatchMesh& mesh, const SubMesh& subMesh)
{
    // The shared data must exist; callers have found subMesh through it.
    const SharedMeshData& data = *mesh.sharedData;
    // Indices are 16 bits wide, so an odd byte offset can't be one. The sum is taken in 64 bits to
    // keep it from wrapping: first byte 200 with 60 indices needs 100 + 60 = 160 indices in the
    // copy.
    if ((subMesh.firstByte & 1) != 0 || uint64_t(subMesh.firstByte / 2) + subMesh.indexCount > data.GetIndexCount())
        return nullptr;
    return data.GetIndices() + subMesh.firstByte / 2;
}

VertexBufferData MakeVertexBufferData(const VertexData& data)
{
    VertexBufferData record;
    record.channels = data.GetChannels();
    for (int s = 0; s < kMaxVertexStreams; ++s)
        record.streams[s] = data.GetStream(s);
    record.data = data.GetDataPtr();
    record.vertexCount = data.GetVertexCount();
    return record;
}

// The index count that the grouping and the draw-size limits use.
uint32_t GroupIndexCount(const SubMesh& subMesh)
{
    // A strip counts one extra index towards the limits, while DrawDynamicBatch takes the exact
    // number from BatchIndexCount.
    return subMesh.indexCount + (subMesh.topology == kMeshTopologyTriangleStrip ? 1 : 0);
}

uint32_t MeshChannels(const BatchMesh& mesh)
{
    return mesh.sharedData != nullptr ? mesh.sharedData->m_VertexData.GetChannelMask() : 0;
}

bool IsMeshBasedRenderer(uint8_t kind)
{
    // Only the low six bits hold the kind; the upper two are ignored.
    const uint8_t type = kind & 0x3F;
    return type == kRendererKindMesh || type >= kRendererKindFirstOtherMesh;
}

bool PrepareDraw(const BatchRenderNode& node, uint32_t channelMask, BatchMeshDraw& out)
{
    return node.mesh != nullptr && node.mesh->sharedData != nullptr && node.mesh->prepareDraw != nullptr &&
           node.mesh->prepareDraw(*node.mesh, channelMask, out);
}

// The node can start or join a dynamic batch: everything but the formats
// and the group limits.
bool IsDynamicCandidate(const BatchRenderNode& node, const SubMesh& subMesh, bool dynamicBatching, uint32_t batchMask)
{
    // The node's mesh must not be null. The last two tests keep the fill jobs within the mesh's
    // index and vertex copies, and DrawDynamicBatch relies on them without testing again.
    return !node.staticBatch && !node.hasAdditionalStreams && subMesh.topology != kMeshTopologyLineStrip &&
           GroupIndexCount(subMesh) < kDynamicBatchMaxIndices && dynamicBatching &&
           (node.flags & kRenderNodeNeverBatchDynamically) == 0 &&
           IsMeshDynamicallyBatchable(*node.mesh, batchMask, subMesh.vertexCount) &&
           SubMeshIndices(*node.mesh, subMesh) != nullptr &&
           uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= node.mesh->sharedData->m_VertexData.GetVertexCount();
}

void DrawSingle(GfxDevice& device, const BatchRenderNode& node, uint32_t subMesh, uint32_t channelMask)
{
    // The matrix has to be set before the callback, which does the actual drawing.
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.drawSingle != nullptr)
        node.drawSingle(node, subMesh, channelMask);
}

// The batch's vertex layout: what the meshes have of the batch mask, in the
// first mesh's formats, with the transformed channels as the vertex
// transform writes them.
uint32_t BuildBatchLayout(const BatchMesh& mesh, uint32_t transformChannels, ChannelInfoArray& layout)
{
    PackedChannelFormat formats[kShaderChannelCount];
    mesh.sharedData->m_VertexData.GetChannelFormats(formats);
    formats[kShaderChannelVertex] = PackChannelFormat(kChannelFormatFloat, 3);
    formats[kShaderChannelNormal] = PackChannelFormat(kChannelFormatFloat, 3);
    formats[kShaderChannelTangent] = PackChannelFormat(kChannelFormatFloat, 4);
    // Returns the byte stride of one vertex, which becomes the stride of every job item.
    return BuildSingleStreamLayout(transformChannels, formats, layout);
}
} // namespace

bool IsMeshDynamicallyBatchable(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount)
{
    if (vertexCount > kDynamicBatchMaxMeshVertices || !mesh.readableForBatching || mesh.sharedData == nullptr)
        return false;
    // Costs are counted in attributes, vertices times channels: 100 vertices with mask 0x0B (three
    // bits) make 300.
    return vertexCount * uint32_t(std::popcount(channelMask)) <= kDynamicBatchMaxMeshAttributes &&
           mesh.sharedData->m_VertexData.IsBatchable();
}

// Fills the gaps between the lowest and highest set bit within bits 2 to 6 and leaves the other
// bits alone. For 0x49 the bits in question are 3 and 6, the range is 0x78 and the result is 0x79.
uint32_t MakeChannelRangeContiguous(uint32_t channelMask)
{
    const uint32_t bits = channelMask & kBatchFormatChannels;
    if (bits == 0)
        return channelMask;
    const uint32_t low = uint32_t(std::countr_zero(bits));
    const uint32_t high = 31u - uint32_t(std::countl_zero(bits));
    const uint32_t range = ((2u << high) - 1u) & ~((1u << low) - 1u);
    return channelMask | range;
}

// Tells whether a mesh stores the masked colour and texture coordinate channels just as the
// reference does. Positions, normals and tangents aren't compared, because BuildBatchLayout gives
// them fixed formats.
bool SameBatchChannelFormats(const BatchMesh& mesh, uint32_t channelMask, const ChannelInfoArray& reference)
{
    if (mesh.sharedData == nullptr)
        return false;
    // Whether both meshes have a channel at all is tested separately, in DrawMeshNodeBatch.
    const ChannelInfoArray& channels = mesh.sharedData->m_VertexData.GetChannels();
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if ((channelMask & ShaderChannelBit(channel)) == 0)
            continue;
        if (channels[channel].format != reference[channel].format ||
            channels[channel].dimension != reference[channel].dimension)
            return false;
    }
    return true;
}

bool IsVertexLayoutTransformable(const ChannelInfoArray& layout)
{
    // A channel that the layout doesn't have passes; one that is present must hold floats.
    for (int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent})
        if (layout[channel].IsValid() && layout[channel].format != kChannelFormatFloat)
            return false;
    uint32_t texCoordBytes = 0;
    for (int channel = kShaderChannelTexCoord0; channel <= kShaderChannelTexCoord3; ++channel)
        texCoordBytes += layout[channel].GetSize();
    // Only the sum matters: texture coordinates of 12 bytes together pass, 6 or 10 don't.
    return texCoordBytes % 4 == 0;
}

uint32_t DynamicBatchRecordBudget(int32_t workerCount)
{
    // Shares a full batch between the workers, but a record aims for no fewer than 4000 indices,
    // so more workers don't cut the work ever finer. A worker count of 0 or less is taken as 1,
    // which also avoids a division by zero.
    return std::max<uint32_t>(4000, kDynamicBatchMaxIndices / uint32_t(std::max(workerCount, 1)));
}

// Describes one sub-mesh as a draw range, from its own indices or from its triangulated copy. With
// useStripCopy strips become triangles and quads stay quads; without it quads become triangles and
// strips stay strips.
DrawBuffersRange SubMeshDrawRange(const SubMesh& subMesh, bool useStripCopy)
{
    DrawBuffersRange range;
    range.topology = subMesh.topology;
    range.firstIndexByte = subMesh.firstByte;
    range.indexCount = subMesh.indexCount;
    // The indices are used as stored, so they already count from the start of the vertex buffer.
    range.baseVertex = 0;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    if ((useStripCopy && subMesh.topology == kMeshTopologyTriangleStrip) ||
        (!useStripCopy && subMesh.topology == kMeshTopologyQuads))
    {
        range.topology = kMeshTopologyTriangles;
        range.firstIndexByte = subMesh.triangulatedFirstByte;
        range.indexCount = subMesh.triangulatedIndexCount;
    }
    return range;
}

// Draws entries of one static batch with a single call. One mesh, one matrix and one set of
// buffers serve all of them, so the caller groups only entries for which the prepared draws are
// equal.
void DrawStaticBatchRanges(GfxDevice& device, const Matrix4x4f& nodeMatrix, int32_t transformType,
                           const BatchMesh& mesh, const BatchMeshDraw& draw, const BatchRunEntry* entries,
                           uint32_t count, uint32_t channelMask)
{
    device.SetMultiDrawScope(1);
    DrawBuffersRange onStack[kStackRanges];
    dynamic_array<DrawBuffersRange> onHeap(kMemTempAlloc);
    DrawBuffersRange* ranges = onStack;
    // There is never more than one range per entry, so count is enough room.
    if (count > kStackRanges)
    {
        onHeap.resize(count);
        ranges = onHeap.data();
    }
    // With a hull or domain shader active, strips are drawn from their triangle copy and quads are
    // kept.
    const bool tessellating = device.IsShaderActive(kShaderStageHull) || device.IsShaderActive(kShaderStageDomain);
    int rangeCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const SubMesh* subMesh = GetSubMesh(mesh, entries[i].value);
        if (subMesh == nullptr)
            continue;
        const DrawBuffersRange range = SubMeshDrawRange(*subMesh, tessellating);
        if (rangeCount != 0)
        {
            DrawBuffersRange& previous = ranges[rangeCount - 1];
            // Lists can be put end to end. Strips can't: the last indices of one and the first of
            // the next would form triangles that belong to neither.
            const bool mergeable = range.topology == kMeshTopologyTriangles || range.topology == kMeshTopologyQuads;
            // Indices take 2 bytes, so a range that starts at byte 600 with 300 indices is
            // continued only by one that starts at byte 1200.
            if (mergeable && range.topology == previous.topology &&
                range.firstIndexByte == previous.firstIndexByte + 2 * previous.indexCount)
            {
                // The merged range has to cover the vertices of both: 0 to 50 and 80 to 100 become
                // first 0 and count 100, with the gap included.
                const uint32_t first = std::min(previous.firstVertex, range.firstVertex);
                const uint32_t end =
                    std::max(previous.firstVertex + previous.vertexCount, range.firstVertex + range.vertexCount);
                previous.indexCount += range.indexCount;
                previous.firstVertex = first;
                previous.vertexCount = end - first;
                continue;
            }
        }
        ranges[rangeCount++] = range;
    }
    // When every entry was skipped nothing is drawn, but the scope opened above is still closed.
    if (rangeCount != 0)
    {
        device.SetWorldMatrixAndType(nodeMatrix, transformType);
        device.DrawBuffers(draw.indexBuffer, draw.streams, draw.streamCount, ranges, rangeCount, draw.declaration,
                           channelMask);
    }
    device.SetMultiDrawScope(0);
}

// Merges a group of nodes into one or more chunks and draws each with one call. The caller has
// checked every entry with IsDynamicCandidate and the format tests, so meshes and sub-meshes are
// used here without null tests.
void DrawDynamicBatch(GfxDevice& device, const BatchRenderNode* nodes, const BatchRunEntry* entries, uint32_t count,
                      uint32_t channelMask, uint32_t meshChannels, const BatchMeshDraw& /*firstDraw*/,
                      GfxPrimitiveType topology)
{
    if (count == 0)
        return;
    device.SetMultiDrawScope(2);
    DynamicVBO* vbo = device.GetDynamicVBO();
    const BatchRenderNode& firstNode = nodes[entries[0].nodeIndex];
    // The vertex transform always writes the position: the layout must hold it
    // too, or the vertices would overrun the chunk.
    const uint32_t transformChannels =
        (MakeChannelRangeContiguous(channelMask) | ShaderChannelBit(kShaderChannelVertex)) & meshChannels;
    ChannelInfoArray layout;
    // The first mesh's formats stand for the whole group, since the others were compared with it.
    const uint32_t stride = BuildBatchLayout(*firstNode.mesh, transformChannels, layout);
    VertexDeclaration* declaration = nullptr;
    if (MeshVertexFormatManager* formats = GetMeshVertexFormatManager())
        declaration = formats->GetVertexFormat(layout)->GetVertexDeclaration(channelMask, nullptr, false);
    const uint32_t budget = DynamicBatchRecordBudget(GetJobQueueWorkerCount());
    // Quads go into the chunk as triangles.
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;

    // Each element stands for one AddRef. Only neighbours are compared, so meshes in the order A,
    // A, B, A give three references, and the final loop releases exactly those three.
    dynamic_array<SharedMeshData*> references(kMemTempAlloc);
    const SharedMeshData* previousData = nullptr;
    uint32_t next = 0;
    // Each round builds, schedules and draws one set. The inner loop advances the same counter, so
    // an entry that didn't fit opens the next set.
    while (next < count)
    {
        const uint32_t meshesLeft = count - next;
        const uint32_t recordLimit = std::min(kDynamicBatchRecordsPerSet, meshesLeft);
        BatchJobSet* set = CORVA_NEW(BatchJobSet, kMemTempJobAlloc)();
        // Sized for all the entries left, so the array never has to grow while the set is filled.
        set->meshes = static_cast<BatchJobMesh*>(
            CORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BatchJobMesh) * meshesLeft, alignof(BatchJobMesh)));
        uint32_t recordCount = 0;
        uint32_t meshCount = 0;
        bool recordOpen = false;
        uint32_t setIndices = 0;
        uint32_t setVertices = 0;
        uint16_t lastIndex = 0;
        const BatchRenderNode& setNode = nodes[entries[next].nodeIndex];
        for (; next < count; ++next)
        {
            const BatchRenderNode& node = nodes[entries[next].nodeIndex];
            const SubMesh& subMesh = *GetSubMesh(*node.mesh, entries[next].value);
            // Only a strip that follows indices in the same set is joined; each set starts afresh.
            const bool join = topology == kPrimitiveTriangleStrip && setIndices != 0;
            const uint32_t indices = BatchIndexCount(topology, subMesh.indexCount, join);
            // Both limits are tested before the entry changes anything, so it can move to the next
            // set whole.
            if (!recordOpen && recordCount == recordLimit)
                break;
            // The first mesh is taken regardless of its size, which makes sure that every set
            // advances the loop. A run that passed the grouping can still be split here: quads
            // were counted there as stored, but the 4 indices of a quad take 6 as two triangles.
            if (meshCount != 0 && setIndices + indices >= kDynamicBatchMaxIndices)
                break;
            SharedMeshData* data = node.mesh->sharedData;
            if (data != previousData)
            {
                data->AddRef();
                references.push_back(data);
                previousData = data;
            }
            if (!recordOpen)
            {
                BatchJobRecord& record = set->records[recordCount++];
                // Both starting points are the set's totals so far, taken before this mesh is
                // added.
                record.firstMesh = meshCount;
                record.meshCount = 0;
                record.firstOutputVertex = setVertices;
                record.transformChannels = transformChannels;
                record.topology = topology;
                record.joinFirst = join;
                record.joinIndex = lastIndex;
                DynamicGeometryJobItem& item = set->items[recordCount - 1];
                item.vertexCount = 0;
                item.indexCount = 0;
                item.vertexStride = stride;
                recordOpen = true;
            }
            BatchJobRecord& record = set->records[recordCount - 1];
            DynamicGeometryJobItem& item = set->items[recordCount - 1];
            BatchJobMesh& mesh = set->meshes[meshCount++];
            mesh.vertices = MakeVertexBufferData(data->m_VertexData);
            mesh.matrix = node.worldMatrix;
            mesh.indices = SubMeshIndices(*node.mesh, subMesh);
            mesh.indexCount = subMesh.indexCount;
            mesh.vertexCount = subMesh.vertexCount;
            mesh.firstVertex = subMesh.firstVertex;
            ++record.meshCount;
            item.vertexCount += subMesh.vertexCount;
            item.indexCount += indices;
            // Predicts the index that the job will write last, for the record that may follow.
            // Index 105 of a sub-mesh starting at vertex 100, placed after 40 vertices, becomes
            // 105 + 40 - 100 = 45. It must be worked out before setVertices grows below.
            if (topology == kPrimitiveTriangleStrip && subMesh.indexCount != 0)
                lastIndex = uint16_t(mesh.indices[subMesh.indexCount - 1] + setVertices - subMesh.firstVertex);
            setIndices += indices;
            setVertices += subMesh.vertexCount;
            // The budget is tested after adding, so a record may pass it by part of its last mesh:
            // with 4000, meshes of 1500 indices close it at 4500, unless the mesh limit does so
            // earlier.
            if (item.indexCount >= budget || record.meshCount >= kDynamicBatchMeshesPerRecord)
                recordOpen = false;
        }

        DynamicVBOChunkHandle chunk;
        // From here on the jobs own the set and FreeBatchSetJob frees it, so the code below reads
        // nothing from it.
        device.ScheduleDynamicGeometryJobs(&FillBatchRecordJob, &FreeBatchSetJob, nullptr, set->items, int(recordCount),
                                           chunkTopology, &chunk);
        // The properties come from the first node of this set, not of the whole run.
        if (setNode.propertyBlock != nullptr)
            device.SetShaderPropertiesShared(*setNode.propertyBlock);
        // The jobs have already applied each node's matrix to the vertices, so the draw must not
        // transform them again.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrixAndType(identity, 0);
        if (vbo != nullptr)
            vbo->DrawChunk(chunk, channelMask, transformChannels, declaration, nullptr, 0);
    }
    device.SetMultiDrawScope(0);
    // The fill jobs read the meshes: they end before the references go, also
    // when no chunk was drawn.
    device.FinishPendingDynamicGeometry();
    // Gives back one reference for each AddRef above.
    for (SharedMeshData* data : references)
        device.ReleaseSharedMeshData(data);
}

// Splits a run into draws. Grouping never reorders: a group ends at the first entry that doesn't
// fit, and that entry begins the next group.
void DrawMeshNodeBatch(const BatchRenderNode* nodes, const BatchRun& run, uint32_t channelMask)
{
    if (nodes == nullptr || run.entries == nullptr || run.count == 0)
        return;
    // A pass that is not instanced (maximum 0) is drawn the ordinary way.
    if (run.instancing != nullptr && run.instancing->layout != nullptr && run.instancing->args != nullptr &&
        run.instancing->layout->maxInstances != 0)
    {
        // The instancing code receives the entire run, and none of the grouping below applies.
        DrawInstancedNodes(*run.instancing->layout, nodes, run.entries, run.count, *run.instancing->args,
                           run.instancing->setup);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The first node's properties are set once and serve the static groups and single draws too.
    const BatchRenderNode& firstNode = nodes[run.entries[0].nodeIndex];
    if (firstNode.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(*firstNode.propertyBlock);
    const uint32_t batchMask = MakeChannelRangeContiguous(channelMask);

    for (uint32_t i = 0; i < run.count;)
    {
        const BatchRunEntry& entry = run.entries[i];
        const BatchRenderNode& node = nodes[entry.nodeIndex];
        BatchMeshDraw draw;
        const SubMesh* subMesh = node.mesh != nullptr ? GetSubMesh(*node.mesh, entry.value) : nullptr;
        // An entry whose sub-mesh or buffers aren't available is passed over, and the rest of the
        // run is still drawn.
        if (subMesh == nullptr || !PrepareDraw(node, channelMask, draw))
        {
            ++i;
            continue;
        }
        const uint32_t meshChannels = MeshChannels(*node.mesh);
        uint32_t end = i + 1;
        BatchMeshDraw nextDraw;
        if (node.staticBatch)
        {
            // Strips are charged 3 extra indices each: strips of 100 and 50 count as 103 + 53 =
            // 156. The limit is tested only when adding, so a single large sub-mesh is still
            // drawn.
            uint32_t indexTotal = subMesh->indexCount + (subMesh->topology == kMeshTopologyTriangleStrip ? 3 : 0);
            for (; end < run.count; ++end)
            {
                const BatchRunEntry& other = run.entries[end];
                const BatchRenderNode& candidate = nodes[other.nodeIndex];
                const SubMesh* otherSubMesh =
                    candidate.mesh != nullptr ? GetSubMesh(*candidate.mesh, other.value) : nullptr;
                // Besides the batch id, everything that one call can hold only once must match:
                // topology, channels and buffers. The draw is prepared after the cheaper tests.
                if (!candidate.staticBatch || candidate.staticBatchId != node.staticBatchId ||
                    otherSubMesh == nullptr || otherSubMesh->topology != subMesh->topology ||
                    MeshChannels(*candidate.mesh) != meshChannels || !PrepareDraw(candidate, channelMask, nextDraw) ||
                    nextDraw != draw)
                    break;
                const uint32_t added =
                    otherSubMesh->indexCount + (otherSubMesh->topology == kMeshTopologyTriangleStrip ? 3 : 0);
                if (indexTotal + added > kStaticBatchMaxIndices)
                    break;
                indexTotal += added;
            }
            // A static node without partners takes this path as well, as a group of one.
            DrawStaticBatchRanges(*device, node.worldMatrix, node.transformType, *node.mesh, draw, run.entries + i,
                                  end - i, channelMask);
            i = end;
            continue;
        }
        if (IsDynamicCandidate(node, *subMesh, run.dynamicBatching, batchMask))
        {
            const ChannelInfoArray& reference = node.mesh->sharedData->m_VertexData.GetChannels();
            // The batch channels that the first mesh has. With mask 0x0B and mesh channels 0x03
            // this is 0x03, so a mesh that also has bit 3 ends the group: one layout couldn't
            // serve both.
            const uint32_t groupBits = batchMask & meshChannels;
            uint32_t vertexTotal = subMesh->vertexCount;
            uint32_t indexTotal = GroupIndexCount(*subMesh);
            for (; end < run.count; ++end)
            {
                const BatchRunEntry& other = run.entries[end];
                const BatchRenderNode& candidate = nodes[other.nodeIndex];
                const SubMesh* otherSubMesh =
                    candidate.mesh != nullptr ? GetSubMesh(*candidate.mesh, other.value) : nullptr;
                if (otherSubMesh == nullptr || !IsMeshBasedRenderer(candidate.rendererKind) ||
                    otherSubMesh->topology != subMesh->topology ||
                    !IsDynamicCandidate(candidate, *otherSubMesh, run.dynamicBatching, batchMask))
                    break;
                // A total exactly at the limit is accepted here; DrawDynamicBatch may still spread
                // the group over several sets.
                if (vertexTotal + otherSubMesh->vertexCount > kDynamicBatchMaxVertices ||
                    indexTotal + GroupIndexCount(*otherSubMesh) > kDynamicBatchMaxIndices)
                    break;
                if (!PrepareDraw(candidate, channelMask, nextDraw) || nextDraw != draw ||
                    !SameBatchChannelFormats(*candidate.mesh, batchMask, reference) ||
                    (batchMask & MeshChannels(*candidate.mesh)) != groupBits)
                    break;
                vertexTotal += otherSubMesh->vertexCount;
                indexTotal += GroupIndexCount(*otherSubMesh);
            }
            // Transforming a lone mesh on the CPU would save no draw call, so it falls through to
            // the single draw.
            if (end - i > 1)
            {
                DrawDynamicBatch(*device, nodes, run.entries + i, end - i, channelMask, meshChannels, draw,
                                 GfxPrimitiveType(subMesh->topology));
                i = end;
                continue;
            }
        }
        DrawSingle(*device, node, entry.value, channelMask);
        i = i + 1;
    }
}
