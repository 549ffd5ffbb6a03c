/*
 * Turns a mesh's shared data into device buffers and hands those out for drawing. Uploads happen
 * on demand: changes set dirty flags, and asking for the buffers uploads the dirty halves first if
 * the mesh is readable or keeps its vertices. Strips and quads also get a triangle-list copy
 * behind the original indices, recorded in their submesh. A failed upload clears the vertex
 * format, which drawing takes as "nothing to draw", and leaves the mesh dirty for another try.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshNodeBatching.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshTriangulation.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

namespace
{
// The update and create flag: the bytes outlive the call (the shared data,
// kept alive by the upload's reference), so a threaded device need not copy them.
constexpr uint32_t kSourceStaysValid = 1;

// Every field has to match, because an in-place update changes the contents of a buffer and not
// its size, target or usage.
bool SameDescription(const GfxBufferDescription& a, const GfxBufferDescription& b)
{
    return a.size == b.size && a.target == b.target && a.usage == b.usage && a.extraA == b.extraA &&
           a.extraB == b.extraB;
}

// Updates a buffer of the same description and an updatable usage in place,
// else replaces it. Null when the device made none.
GfxBuffer* UploadBuffer(GfxDevice& device, GfxBuffer* buffer, const GfxBufferDescription& desc, const void* bytes,
                        uint32_t flags, const char* name)
{
    // Usage 0 fails this test, so a mesh that is not dynamic gets a new buffer at each upload,
    // while a dynamic one with an unchanged size is updated in place.
    if (buffer != nullptr && SameDescription(buffer->GetDesc(), desc) && (desc.usage == 1 || desc.usage == 2))
    {
        device.UpdateBuffer(buffer, bytes, flags);
        return buffer;
    }
    // The old buffer is gone from here on, so the caller must store the returned pointer even when
    // it is null.
    if (buffer != nullptr)
        device.DeleteBuffer(buffer);
    buffer = device.CreateVertexBuffer(desc, bytes, flags);
    if (buffer != nullptr)
        device.SetBufferName(buffer, name);
    return buffer;
}

// Clears the caller's pointer even without a device, so no stale pointer is left behind.
void DeleteBuffer(GfxDevice* device, GfxBuffer*& buffer)
{
    if (buffer != nullptr && device != nullptr)
        device->DeleteBuffer(buffer);
    buffer = nullptr;
}

bool IsFinite(const Vector3f& v)
{
    // One test covers all three components: squares are not negative, so infinities cannot cancel
    // out, and a NaN carries through the sum.
    return std::isfinite(SqrMagnitude(v));
}

void AppendStreams(DrawVertexStreams& streams, const MeshBuffers& buffers)
{
    // Goes in stream order and ends at the first slot without a buffer, or when the list takes no
    // more.
    for (const MeshBuffers::Stream& stream : buffers.vertexStreams)
        if (stream.buffer == nullptr || !streams.Append(stream.buffer, stream.stride))
            return;
}
} // namespace

// Uploads the halves marked dirty and leaves the buffers of the other half as they are. Without a
// device it returns early, and the dirty flags stay set for a later call.
void Mesh::UploadMeshData()
{
    // A NaN or infinite extent poisons culling as much as such a centre.
    if (!IsFinite(m_LocalAABB.m_Center) || !IsFinite(m_LocalAABB.m_Extent))
    {
        const Vector3f minimum = m_LocalAABB.GetMin();
        const Vector3f maximum = m_LocalAABB.GetMax();
        LogReportFormat(kLogModeError, 0,
                        "Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or "
                        "NANs) due to errors exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). "
                        "Please make sure the mesh is exported without any errors.",
                        GetName(), minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z);
        // The bad bounds are replaced as well as the data, so the same error is not raised again
        // by the next upload.
        m_LocalAABB = AABB();
        Clear(true);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;

    const bool verticesDirty = (m_StateFlags & kVerticesDirty) != 0;
    const bool indicesDirty = (m_StateFlags & kIndicesDirty) != 0;

    // Devices without strips or quads draw a triangle-list copy, appended to
    // the uploaded indices; the shared index buffer keeps what was set.
    dynamic_array<uint16_t> triangulated(kMemTempAlloc);
    bool useTriangulated = false;
    if (indicesDirty && !m_SharedMeshData->m_IndexBuffer.empty())
    {
        bool needsCopy = false;
        for (const SubMesh& record : m_SharedMeshData->m_SubMeshes)
            needsCopy |= record.topology == kMeshTopologyTriangleStrip || record.topology == kMeshTopologyQuads;
        if (needsCopy)
        {
            const uint16_t* indices = m_SharedMeshData->GetIndices();
            // The original indices stay in front, so the byte offsets of all submeshes hold in the
            // combined buffer too.
            triangulated.assign(indices, indices + m_SharedMeshData->GetIndexCount());
            // The records below are written to, so the data must be this mesh's own. It may be a
            // different object afterwards, which is why the pointer for the upload is taken only
            // after this block.
            UnshareMeshData();
            for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
            {
                SubMesh& record = m_SharedMeshData->m_SubMeshes[i];
                // Reset first, so a submesh too short for one triangle or quad ends up with no
                // copy instead of an old range.
                record.triangulatedFirstByte = 0;
                record.triangulatedIndexCount = 0;
                const uint16_t* subMeshIndices;
                const uint32_t count = GetSubMeshIndices(i, subMeshIndices);
                if ((record.topology == kMeshTopologyTriangleStrip && count >= 3) ||
                    (record.topology == kMeshTopologyQuads && count >= 4))
                {
                    const size_t before = triangulated.size();
                    AppendTriangleList(record.topology, subMeshIndices, count, triangulated);
                    // Offsets are in bytes, counts in indices. With 12 indices in the mesh, a
                    // submesh of 8 quad indices appends 2 * 6 = 12 more: its copy starts at byte
                    // 24 and has 12 indices.
                    record.triangulatedFirstByte = static_cast<uint32_t>(before * 2);
                    record.triangulatedIndexCount = static_cast<uint32_t>(triangulated.size() - before);
                }
            }
            useTriangulated = true;
        }
    }

    // Kept alive until the device is done with the bytes it is handed.
    SharedMeshData* data = m_SharedMeshData;
    data->AddRef();
    UnshareMeshBuffers();
    MeshBuffers& buffers = *m_MeshBuffers;
    const uint32_t usage = (m_StateFlags & kDynamic) != 0 ? 1 : 0;
    const uint32_t secondUsage = (m_StateFlags & kSecondUsageFlag) != 0 ? 1 : 0;
    bool failed = false;

    if (verticesDirty)
    {
        const VertexData& vertices = data->m_VertexData;
        const ChannelInfoArray channels = vertices.GetChannels();
        const uint8_t* bytes = vertices.GetDataPtr();
        const uint32_t vertexCount = vertices.GetVertexCount();
        ReleaseExtraBuffers();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo stream = vertices.GetStream(s);
            MeshBuffers::Stream& target = buffers.vertexStreams[s];
            // An unused stream gives up its buffer and is not a failure.
            if (stream.channelMask == 0 || vertexCount == 0)
            {
                DeleteBuffer(device, target.buffer);
                target.stride = 0;
                continue;
            }
            GfxBufferDescription desc;
            // Widened before multiplying, so the product is not cut to 32 bits.
            desc.size = uint64_t(stream.stride) * vertexCount;
            desc.target = kGfxBufferTargetVertex;
            desc.usage = usage;
            desc.extraA = secondUsage;
            desc.extraB = 0;
            if (bytes != nullptr)
                target.buffer =
                    UploadBuffer(*device, target.buffer, desc, bytes + stream.offset, kSourceStaysValid, GetName());
            else
                DeleteBuffer(device, target.buffer);
            // Buffer and stride go together: a stream without a buffer has stride 0.
            target.stride = target.buffer != nullptr ? stream.stride : 0;
            failed |= target.buffer == nullptr;
        }
        MeshVertexFormatManager* formats = GetMeshVertexFormatManager();
        // Without a format the mesh is not drawn, even if its buffers were made.
        buffers.vertexFormat = formats != nullptr ? formats->GetVertexFormat(channels) : nullptr;
    }

    if (indicesDirty)
    {
        if (data->m_IndexBuffer.empty())
            DeleteBuffer(device, buffers.indexBuffer);
        else
        {
            // With a copy, the whole combined array is uploaded, originals included.
            const size_t count = useTriangulated ? triangulated.size() : data->GetIndexCount();
            GfxBufferDescription desc;
            desc.size = uint64_t(count) * 2;
            desc.target = kGfxBufferTargetIndex;
            desc.usage = usage;
            desc.extraA = secondUsage;
            desc.extraB = 0;
            // The copy is freed when this returns: the device must take the bytes now.
            buffers.indexBuffer =
                useTriangulated ? UploadBuffer(*device, buffers.indexBuffer, desc, triangulated.data(), 0, GetName())
                                : UploadBuffer(*device, buffers.indexBuffer, desc, data->GetIndices(),
                                               kSourceStaysValid, GetName());
            failed |= buffers.indexBuffer == nullptr;
        }
    }

    // Gives back the reference taken above through the device, which may still be using bytes
    // passed with the stays-valid flag.
    device->ReleaseSharedMeshData(data);
    if (failed)
    {
        // Nothing to draw until an upload succeeds: the next one tries again.
        buffers.vertexFormat = nullptr;
        // Both halves are marked, even if only one was dirty or failed, so the next upload goes
        // through everything.
        SetStateFlag(kVerticesDirty | kIndicesDirty, true);
    }
    else
        SetStateFlag(kVerticesDirty | kIndicesDirty, false);
    ReleaseExtraBuffers();
}

bool Mesh::GetMeshBuffers(MeshDrawBuffers& out, uint32_t requestedChannels, const Mesh* additionalStreams,
                          bool streamsOnly)
{
    // A mesh that is neither readable nor keeps its vertices is not uploaded from here; it draws
    // with the buffers it has.
    if (IsDirty() && (m_IsReadable || m_KeepVertices))
        UploadMeshData();
    // The additional mesh is used as it stands: its own dirty flags are not looked at, so it has
    // to be uploaded beforehand.
    return GetMeshDrawBuffers(*m_MeshBuffers, GetVertexCount(),
                              additionalStreams != nullptr ? additionalStreams->m_MeshBuffers : nullptr, out,
                              requestedChannels, streamsOnly);
}

bool GetMeshDrawBuffers(const MeshBuffers& buffers, uint32_t vertexCount, const MeshBuffers* additionalStreams,
                        MeshDrawBuffers& out, uint32_t requestedChannels, bool streamsOnly)
{
    // The null format after a failed upload or an unload ends here, and the output is left
    // untouched.
    if (buffers.vertexFormat == nullptr || vertexCount == 0)
        return false;
    // With streamsOnly, the index buffer and the streams already in the output are kept, and this
    // mesh's streams are added behind them.
    if (!streamsOnly)
    {
        out.indexBuffer = buffers.indexBuffer;
        out.streams.Clear();
    }
    uint32_t availableChannels = buffers.vertexFormat->GetAvailableChannels();
    AppendStreams(out.streams, buffers);
    const VertexFormat* extraFormat = nullptr;
    if (additionalStreams != nullptr && additionalStreams->vertexFormat != nullptr)
    {
        AppendStreams(out.streams, *additionalStreams);
        // The extra mesh's channels count as available too, so the default streams are chosen with
        // both meshes in view.
        availableChannels |= additionalStreams->vertexFormat->GetAvailableChannels();
        extraFormat = additionalStreams->vertexFormat;
    }
    if (!streamsOnly)
    {
        if (GfxDevice* device = GetGfxDevice())
            AddDefaultStreams(*device, out.streams, vertexCount, requestedChannels, availableChannels);
        out.declaration = buffers.vertexFormat->GetVertexDeclaration(requestedChannels, extraFormat, false);
    }
    return out.indexBuffer != nullptr || out.streams.GetCount() > 0;
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(uint32_t subMesh, bool useStripCopy) const
{
    // An index past the last submesh gives a default range instead of reading beyond the array.
    if (subMesh >= GetSubMeshCount())
        return DrawBuffersRange();
    return SubMeshDrawRange(m_SharedMeshData->m_SubMeshes[subMesh], useStripCopy);
}

void Mesh::UnloadFromGfxDevice()
{
    UnshareMeshBuffers();
    GfxDevice* device = GetGfxDevice();
    MeshBuffers& buffers = *m_MeshBuffers;
    DeleteBuffer(device, buffers.indexBuffer);
    for (MeshBuffers::Stream& stream : buffers.vertexStreams)
    {
        DeleteBuffer(device, stream.buffer);
        stream.stride = 0;
    }
    buffers.vertexFormat = nullptr;
    ReleaseExtraBuffers();
    // With the buffers gone, the next upload has to make them all again.
    SetStateFlag(kVerticesDirty | kIndicesDirty, true);
}
