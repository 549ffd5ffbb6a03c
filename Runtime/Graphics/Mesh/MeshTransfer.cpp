/*
 * Loads and stores a mesh, either as raw index, skin and vertex data or as a compressed block, and
 * repairs what was loaded. The compression setting is transferred early because it decides which
 * of the two forms carries the data; the unused form is still transferred as empty fields, so the
 * sequence of fields stays the same. After a read, baked collision bytes are turned into physics
 * meshes, ranges and indices are cut to fit, and the buffers are marked for upload. That repair
 * lets later code use submesh and blend-shape ranges without running past the arrays.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSerialization.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <algorithm>
#include <cstring>

namespace
{
// Swaps the two bytes of each 16-bit index: 12 34 becomes 34 12. An odd last byte is left alone,
// and ValidateLoadedData drops it later.
void SwapIndexBytes(dynamic_array<uint8_t, 2>& buffer)
{
    for (size_t i = 0; i + 1 < buffer.size(); i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

// Copies at most the channel's vertex count of elements into it.
template <class T> void CopyIntoChannel(VertexData& data, int channel, const dynamic_array<T>& values)
{
    // Null means there is no place for this channel, and its array is dropped.
    uint8_t* p = data.GetChannelDataPtr(channel);
    if (p == nullptr)
        return;
    const uint32_t stride = data.GetChannelStride(channel);
    // A shorter array leaves the remaining vertices untouched, and a longer one is cut, so the
    // copy stays inside the vertex data.
    const size_t count = std::min<size_t>(values.size(), data.GetVertexCount());
    // Steps by the stride rather than by the element size, as several channels can lie interleaved
    // in one stream.
    for (size_t i = 0; i < count; ++i, p += stride)
        std::memcpy(p, &values[i], sizeof(T));
}

// Gives the channel's mask bit if the array holds anything, so empty arrays take no room in the
// layout.
template <class T> uint32_t ChannelIfAny(const dynamic_array<T>& values, int channel)
{
    return values.empty() ? 0u : ShaderChannelBit(channel);
}
} // namespace

// Meshes of version 5 and older stored one array per channel.
template <class TransferFunction> static void TransferVersion5Vertices(TransferFunction& transfer, Mesh& mesh)
{
    // Read into temporary arrays first, since the size of the vertex data is known only when all
    // of them are in.
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(positions, "m_Vertices", kHideInEditorMask);
    transfer.Transfer(uv0, "m_UV", kHideInEditorMask);
    transfer.Transfer(uv1, "m_UV1", kHideInEditorMask);
    transfer.Transfer(tangents, "m_Tangents", kHideInEditorMask);
    transfer.Transfer(normals, "m_Normals", kHideInEditorMask);
    transfer.Transfer(colors, "m_Colors", kHideInEditorMask);

    // The positions alone set the vertex count. Without them it is 0, and the other arrays have no
    // vertices to go to.
    const uint32_t vertexCount = static_cast<uint32_t>(positions.size());
    const uint32_t mask = ChannelIfAny(positions, kShaderChannelVertex) | ChannelIfAny(normals, kShaderChannelNormal) |
                          ChannelIfAny(tangents, kShaderChannelTangent) | ChannelIfAny(colors, kShaderChannelColor) |
                          ChannelIfAny(uv0, kShaderChannelTexCoord0) | ChannelIfAny(uv1, kShaderChannelTexCoord1);
    SharedMeshData& shared = mesh.GetWritableSharedMeshData();
    VertexData& data = shared.m_VertexData;
    // Storage with the right count and channels is filled in place; anything else is rebuilt
    // first.
    if (vertexCount != data.GetVertexCount() || mask != data.GetChannelMask())
    {
        uint32_t streams[kMaxVertexStreams];
        mesh.GetStreamsLayout(streams);
        VertexData fresh;
        fresh.Resize(vertexCount, mask, 0, streams, kDefaultChannelFormats);
        // The old storage moves into the local object and is freed at the end of this block.
        data.Swap(fresh);
    }
    CopyIntoChannel(data, kShaderChannelVertex, positions);
    CopyIntoChannel(data, kShaderChannelNormal, normals);
    CopyIntoChannel(data, kShaderChannelTangent, tangents);
    CopyIntoChannel(data, kShaderChannelColor, colors);
    CopyIntoChannel(data, kShaderChannelTexCoord0, uv0);
    CopyIntoChannel(data, kShaderChannelTexCoord1, uv1);
}

// Runs for reading, writing and reference remapping alike; the compile-time tests pick out the
// steps that suit only one of them. The data members go by reference, so a read overwrites them
// directly.
template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // Must come before the reference to the shared data is taken below: a read writes through it,
    // and other holders of the old data must not see that.
    UnshareMeshData();
    // Colours are stored in stored order; on the supported devices that is
    // the device's order too, so only the mark comes and goes.
    const bool colorsInDeviceOrder = (m_StateFlags & kColorsInDeviceOrder) != 0;
    // Cleared while the data is moved and put back further down, also on the early return.
    SetStateFlag(kColorsInDeviceOrder, false);
    SharedMeshData& shared = *m_SharedMeshData;

    // Remapping visits the vertex data only and skips the rest, including the validation, since no
    // new data comes in.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(shared.m_VertexData, "m_VertexData", kHideInEditorMask);
        SetStateFlag(kColorsInDeviceOrder, colorsInDeviceOrder);
        return;
    }

    transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_Shapes, "m_Shapes", kHideInEditorMask);
    transfer.Transfer(shared.m_BindPose, "m_BindPose", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kHideInEditorMask);
    // Has to be transferred before the choice below: in a read, this is the moment the stored
    // level becomes known.
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kHideInEditorMask);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kHideInEditorMask);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kHideInEditorMask);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kHideInEditorMask);
    transfer.Align();

    // A compression level is not enough by itself: the transfer can turn compression off by a
    // flag, and the raw form is then used.
    const bool compressed = m_MeshCompression != 0 && (transfer.GetFlags() & kTransferNoMeshCompression) == 0;
    if (!compressed)
    {
        transfer.Transfer(shared.m_IndexBuffer, "m_IndexBuffer", kHideInEditorMask);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            if (ReadsSwappedScalars(transfer))
                SwapIndexBytes(shared.m_IndexBuffer);
        transfer.Transfer(shared.m_Skin, "m_Skin", kHideInEditorMask);
        transfer.Align();
        bool oldVertexArrays = false;
        // Only a converting reader can meet an older layout; in the other transfers the flag stays
        // false.
        if constexpr (TransferFunction::IsConvertingReader())
            oldVertexArrays = transfer.IsVersionAtMost(5);
        if (oldVertexArrays)
            TransferVersion5Vertices(transfer, *this);
        else
        {
            transfer.Transfer(shared.m_VertexData, "m_VertexData", kHideInEditorMask);
            if constexpr (TransferFunction::IsReading())
                if (ReadsSwappedScalars(transfer))
                    shared.m_VertexData.SwapEndianness();
        }
    }
    else
    {
        // Written empty, and whatever is stored there is not used.
        dynamic_array<uint8_t, 2> indices(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        VertexData vertices;
        transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(vertices, "m_VertexData", kHideInEditorMask);
    }

    {
        // Transferred in both forms. For a raw mesh it stays empty on writing, and what is read is
        // not used.
        CompressedMesh compressedMesh(kMemTempAlloc);
        if constexpr (TransferFunction::IsWriting())
        {
            MeshCompressionBits bits;
            // Levels above 3 are treated as 3. If no bit settings are found for the level, the
            // block is written empty.
            if (compressed && GetMeshCompressionBits(std::min<int>(m_MeshCompression, 3), bits))
                compressedMesh.Compress(*this, bits);
        }
        transfer.Align();
        transfer.Transfer(compressedMesh, "m_CompressedMesh", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
            if (compressed)
                compressedMesh.Decompress(*this);
    }
    // The mark makes sense only for packed 4-byte colours, so a channel that came in with another
    // format leaves it cleared.
    if (colorsInDeviceOrder && GetVertexData().GetChannel(kShaderChannelColor).format == kChannelFormatColor)
        SetStateFlag(kColorsInDeviceOrder, true);

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHideInEditorMask);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kHideInEditorMask);

    // The baked shapes become physics meshes; the mesh keeps no bytes of them.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kHideInEditorMask);
    transfer.Align();

    if constexpr (TransferFunction::IsReading())
    {
        // A triangle-list copy from an earlier upload does not belong to the new indices; zero
        // says there is none until the next upload makes it.
        for (SubMesh& subMesh : shared.m_SubMeshes)
        {
            subMesh.triangulatedFirstByte = 0;
            subMesh.triangulatedIndexCount = 0;
        }
        CreateBakedCollisionMeshes(bakedConvex, bakedTriangles);
        ValidateLoadedData();
        // Marks both halves dirty, so the device buffers are made again from the loaded data.
        SetStateFlag(kVerticesDirty | kIndicesDirty, true);
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Mesh);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Mesh)

void Mesh::CreateBakedCollisionMeshes(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles)
{
    IPhysics* physics = GetIPhysics();
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    // Without a physics module, or without bytes, the pointer stays null and nothing is reported;
    // only bytes that cannot be read are an error.
    if (physics != nullptr && !convex.empty())
    {
        convexMesh = physics->CreateMeshFromCookedBytes(true, convex.data(), convex.size());
        if (convexMesh == nullptr)
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Mesh '%s': its baked convex collision mesh could not be read", GetName());
    }
    if (physics != nullptr && !triangles.empty())
    {
        triangleMesh = physics->CreateMeshFromCookedBytes(false, triangles.data(), triangles.size());
        if (triangleMesh == nullptr)
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Mesh '%s': its baked triangle collision mesh could not be read", GetName());
    }
    // Shapes made from earlier data go back either way.
    m_CollisionMesh.AdoptBakedMeshes(triangleMesh, convexMesh);
}

// Brings loaded data back into range instead of rejecting the mesh. The order matters: vertices
// are settled first, then the index buffer, then the submeshes, as each step is limited by the
// sizes the one before it left.
void Mesh::ValidateLoadedData()
{
    // The flag is cleared because the vertices may have changed since the bounds were last worked
    // out.
    m_BoundsCurrent = false;
    SharedMeshData& shared = *m_SharedMeshData;
    bool repaired = false;
    // Vertices without any channel hold no bytes: their count alone would
    // size what the bounds and normals routines make.
    if (shared.m_VertexData.GetVertexCount() != 0 && shared.m_VertexData.GetChannelMask() == 0)
    {
        VertexData empty;
        shared.m_VertexData.Swap(empty);
        repaired = true;
    }
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();

    dynamic_array<uint8_t, 2>& indexBuffer = shared.m_IndexBuffer;
    // Indices take two bytes each, so an odd last byte is half an index and is cut off.
    if ((indexBuffer.size() & 1) != 0)
    {
        indexBuffer.resize(indexBuffer.size() - 1);
        repaired = true;
    }
    // Must come before the mending below, which replaces bad indices by 0: with no vertices, 0
    // would be out of range as well.
    if (vertexCount == 0 && !indexBuffer.empty())
    {
        indexBuffer.clear_dealloc();
        repaired = true;
    }
    uint16_t* indices = reinterpret_cast<uint16_t*>(indexBuffer.data());
    const size_t indexCount = indexBuffer.size() / 2;
    // One pass that vectorises finds whether any index needs mending.
    uint32_t largest = 0;
    for (size_t i = 0; i < indexCount; ++i)
        largest = std::max<uint32_t>(largest, indices[i]);
    if (indexCount != 0 && largest >= vertexCount)
    {
        // With 100 vertices, index 250 becomes 0 while 99 stays. The number of indices is kept, so
        // the submesh ranges still line up.
        for (size_t i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                indices[i] = 0;
        repaired = true;
    }

    const uint64_t indexBytes = indexBuffer.size();
    for (SubMesh& subMesh : shared.m_SubMeshes)
    {
        const SubMesh before = subMesh;
        // Rounds down to a whole index, then limits to the buffer. With 20 bytes, a start of 7
        // becomes 6, and a count of 10 becomes (20 - 6) / 2 = 7.
        subMesh.firstByte = static_cast<uint32_t>(std::min<uint64_t>(subMesh.firstByte & ~1u, indexBytes));
        subMesh.indexCount =
            static_cast<uint32_t>(std::min<uint64_t>(subMesh.indexCount, (indexBytes - subMesh.firstByte) / 2));
        // The start is limited first, so the subtraction on the next line cannot wrap below zero.
        // With 100 vertices, start 90 and count 30 become 90 and 10.
        subMesh.firstVertex = std::min(subMesh.firstVertex, vertexCount);
        subMesh.vertexCount = std::min(subMesh.vertexCount, vertexCount - subMesh.firstVertex);
        if (subMesh.topology < kMeshTopologyTriangles || subMesh.topology > kMeshTopologyPoints)
            subMesh.topology = kMeshTopologyTriangles;
        repaired |= std::memcmp(&before, &subMesh, sizeof(SubMesh)) != 0;
    }

    // An empty skin is valid and stays empty. Any other size is cut, or filled up with default
    // weights, to one record per vertex.
    if (!shared.m_Skin.empty() && shared.m_Skin.size() != vertexCount)
    {
        shared.m_Skin.resize(vertexCount, BoneWeights4());
        repaired = true;
    }

    // A shape vertex that names no vertex moves nothing; without vertices
    // there is nothing to move.
    if (vertexCount == 0 && !m_Shapes.vertices.empty())
    {
        m_Shapes.vertices.clear_dealloc();
        repaired = true;
    }
    for (BlendShapeVertex& shapeVertex : m_Shapes.vertices)
    {
        // The entry is reset rather than removed, since removing it would shift the runs that the
        // shapes point to.
        if (shapeVertex.index >= vertexCount)
        {
            shapeVertex = BlendShapeVertex();
            repaired = true;
        }
    }
    const uint32_t shapeVertexCount = static_cast<uint32_t>(m_Shapes.vertices.size());
    for (MeshBlendShape& shape : m_Shapes.shapes)
    {
        const MeshBlendShape before = shape;
        // Same order as for the submeshes: start first, then what is left after it. This runs
        // after the vertex array got its final size.
        shape.firstVertex = std::min(shape.firstVertex, shapeVertexCount);
        shape.vertexCount = std::min(shape.vertexCount, shapeVertexCount - shape.firstVertex);
        repaired |= before.firstVertex != shape.firstVertex || before.vertexCount != shape.vertexCount;
    }
    // Frames index both the shapes and their full weights.
    const int32_t frameCount = static_cast<int32_t>(std::min(m_Shapes.shapes.size(), m_Shapes.fullWeights.size()));
    for (MeshBlendShapeChannel& channel : m_Shapes.channels)
    {
        // Signed values, so negative ones become 0. With 5 frames, index 3 and count 4 become 3
        // and 2.
        const int32_t first = std::clamp(channel.frameIndex, 0, frameCount);
        const int32_t count = std::clamp(channel.frameCount, 0, frameCount - first);
        repaired |= first != channel.frameIndex || count != channel.frameCount;
        channel.frameIndex = first;
        channel.frameCount = count;
    }

    m_ReportedBadSubMeshRange = false;
    // One message per load, however many repairs were made.
    if (repaired)
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Mesh '%s' holds index ranges, indices or blend-shape ranges outside its data; they were cut "
                        "to fit",
                        GetName());
}
