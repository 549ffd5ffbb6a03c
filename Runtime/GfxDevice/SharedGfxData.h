#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Core/Math/MathKernels.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Blocks that the main thread hands to the device and that the device frees
// once the last holder (the render thread, say) lets go of them.

// One growable array shared with the device.
struct SharedDataBlock : public ThreadSharedObject<SharedDataBlock>
{
    explicit SharedDataBlock(MemLabel label) : ThreadSharedObject<SharedDataBlock>(label), data(label) {}
    dynamic_array<uint8_t> data;
};

// The base of shared objects that clean up in their own destructor.
struct SharedGfxObject : public ThreadSharedObject<SharedGfxObject>
{
    explicit SharedGfxObject(MemLabel label) : ThreadSharedObject<SharedGfxObject>(label) {}
    virtual ~SharedGfxObject() = default;
};

// A mesh's vertices as dynamic batching reads them: the channel and stream
// records of its vertex data and the bytes they describe.
struct VertexBufferData
{
    ChannelInfoArray channels;
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data = nullptr;
    uint32_t vertexCount = 0;
};

// The payload of the threaded client's dynamic-batch mesh command; the
// indices stay in the caller's memory until the render thread used them.
struct DynamicBatchMeshCommand
{
    Matrix4x4f matrix;
    VertexBufferData vertices;
    uint32_t firstVertex;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t padding;
};
static_assert(sizeof(VertexBufferData) == 96 && sizeof(DynamicBatchMeshCommand) == 192);

// Where the vertex transform reads each channel of one layout, as offsets
// from the vertex data: made once per layout.
struct BatchVertexPlan
{
    struct Channel
    {
        uint32_t offset = 0;
        uint32_t stride = 0;
        // 0: the channel is not read.
        uint32_t size = 0;
    };
    Channel position;
    Channel normal;
    Channel tangent;
    // Channels 2 to 6, adjacent ones as one run.
    Channel copied[5];
    uint32_t copiedCount = 0;
    // Set for interleaved layouts, which the vector kernels move.
    VertexTransformKernel kernel = nullptr;
};
void MakeBatchVertexPlan(const VertexBufferData& vertices, uint32_t transformChannels, BatchVertexPlan& plan);
// The vertex transform of dynamic batching: vertexCount vertices from
// firstVertex, written packed in channel order: the position by the matrix,
// the normal and tangent (channels 1 and 7 of the transform channels) by its
// rotation part, channels 2 to 6 of the transform channels as bytes.
void TransformBatchVertices(const BatchVertexPlan& plan, const Matrix4x4f& matrix, const uint8_t* data,
                            uint32_t firstVertex, uint32_t vertexCount, uint8_t* out);

// The plan of the last layout asked for: batched meshes mostly share one.
class BatchVertexPlanCache
{
public:
    const BatchVertexPlan& Get(const VertexBufferData& vertices, uint32_t transformChannels)
    {
        // One branch for the whole key: this runs once per batched mesh.
        uint64_t key[kKeyWords];
        std::memcpy(key, &vertices, sizeof(key));
        uint64_t difference = 0;
        for (int i = 0; i < kKeyWords; ++i)
            difference |= key[i] ^ m_Key[i];
        if (difference != 0 || !m_Valid || m_TransformChannels != transformChannels)
            Make(vertices, transformChannels);
        return m_Plan;
    }

private:
    // The channel and stream records: the first 80 bytes of the record.
    static constexpr int kKeyWords = 10;
    static_assert(offsetof(VertexBufferData, data) == kKeyWords * 8);
    void Make(const VertexBufferData& vertices, uint32_t transformChannels);

    bool m_Valid = false;
    uint32_t m_TransformChannels = 0;
    uint64_t m_Key[kKeyWords] = {};
    BatchVertexPlan m_Plan;
};

// The indices a mesh adds to a batch: quads as two triangles each, a strip
// padded to even length and, when joined, two more that link it to the
// previous one.
inline uint32_t BatchIndexCount(GfxPrimitiveType topology, uint32_t indexCount, bool join)
{
    if (topology == kPrimitiveQuads)
        return indexCount / 4 * 6;
    // A strip without indices adds nothing, not even its join.
    if (topology == kPrimitiveTriangleStrip)
        return indexCount == 0 ? 0 : indexCount + (indexCount & 1) + (join ? 2 : 0);
    return indexCount;
}
// Writes them rebased by offset; previous is the last index written before,
// read when a strip joins. Returns the end.
uint16_t* WriteBatchIndices(uint16_t* out, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                            int32_t offset, bool join, uint16_t previous);
