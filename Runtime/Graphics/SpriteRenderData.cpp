/*
 * Keeps a sprite's geometry in two reference-counted blocks, the mesh data on the CPU and the
 * record of device buffers, and carries changes from the first to the second. GenerateUVs derives
 * texture coordinates from the vertex positions and marks the result for upload; UploadToGPU then
 * rebuilds the device buffers, so it belongs after GenerateUVs. Render nodes can share both
 * blocks, which is why each block is made unique before it is changed. The free functions at the
 * end shape the vertex and index storage, and SpriteUVMap does the arithmetic for one vertex.
 */
#include "Runtime/Graphics/SpriteRenderData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
// The device may read the bytes after the call: the shared data is kept
// alive until it is done with them.
constexpr uint32_t kSourceStaysValid = 1;

// Clears the caller's pointer even when there is no device, so no handle outlives the device it
// came from.
void DeleteBuffer(GfxDevice* device, GfxBuffer*& buffer)
{
    if (buffer != nullptr && device != nullptr)
        device->DeleteBuffer(buffer);
    buffer = nullptr;
}

// Leaves an empty record, with null buffers, zero strides and no format, that UploadToGPU can fill
// again.
void ReleaseDeviceBuffers(MeshBuffers& buffers)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    DeleteBuffer(device, buffers.indexBuffer);
    for (MeshBuffers::Stream& stream : buffers.vertexStreams)
    {
        DeleteBuffer(device, stream.buffer);
        stream.stride = 0;
    }
    buffers.vertexFormat = nullptr;
}

// Serves vertex and index buffers alike; the target in the description tells them apart. Returns
// null when the device creates none.
GfxBuffer* CreateBuffer(GfxDevice& device, uint64_t size, uint32_t target, const void* bytes, const char* name)
{
    GfxBufferDescription desc;
    desc.size = size;
    desc.target = target;
    desc.usage = 0;
    desc.extraA = 0;
    desc.extraB = 0;
    GfxBuffer* buffer = device.CreateVertexBuffer(desc, bytes, kSourceStaysValid);
    if (buffer != nullptr)
        device.SetBufferName(buffer, name);
    return buffer;
}
} // namespace

// uvTransform holds x scale, x offset, y scale and y offset, so (1, 0, 1, 0) changes nothing. Both
// flags start true so that the first GenerateUVs and UploadToGPU do their work.
SpriteRenderData::SpriteRenderData()
    : textureRect(0.0f, 0.0f, 0.0f, 0.0f), textureRectOffset(0.0f, 0.0f), atlasRectOffset(-1.0f, -1.0f),
      uvTransform(1.0f, 0.0f, 1.0f, 0.0f), downscaleMultiplier(1.0f), settingsRaw(0),
      m_MeshData(SharedMeshData::Create(kMemSprites)), m_MeshBuffers(MeshBuffers::Create(kMemSprites)),
      m_NeedsUVs(true), m_NeedsUpload(true)
{
}

SpriteRenderData::~SpriteRenderData()
{
    ReleaseGeometry();
}

// The device buffers go even if nodes still share the record; those nodes then find a null index
// buffer and FillSpriteDrawBuffers returns false for them. May be called twice, as both pointers
// are null afterwards.
void SpriteRenderData::ReleaseGeometry()
{
    if (m_MeshBuffers != nullptr)
    {
        // Render nodes that still hold the record draw from the mesh data
        // through the dynamic buffer; a threaded device deletes after the
        // commands issued before.
        ReleaseDeviceBuffers(*m_MeshBuffers);
        m_MeshBuffers->Release();
        m_MeshBuffers = nullptr;
    }
    if (m_MeshData != nullptr)
    {
        m_MeshData->Release();
        m_MeshData = nullptr;
    }
}

// The caller owns the added reference and has to release it or pass it on. Returns null after
// ReleaseGeometry.
SharedMeshData* SpriteRenderData::AcquireMeshData() const
{
    if (m_MeshData != nullptr)
        m_MeshData->AddRef();
    return m_MeshData;
}

// Release the reference as soon as the writing is done. While it is held the data counts as
// shared, so the next UnshareMeshData makes a copy and later writes through the old pointer no
// longer reach this sprite. No dirty flag is set here.
SharedMeshData* SpriteRenderData::AcquireWritableMeshData()
{
    UnshareMeshData();
    return AcquireMeshData();
}

void SpriteRenderData::UnshareMeshData()
{
    if (m_MeshData == nullptr)
    {
        m_MeshData = SharedMeshData::Create(kMemSprites);
        return;
    }
    // If a render node holds a second reference, the sprite moves to a copy and the node goes on
    // drawing the old, unchanged geometry.
    if (m_MeshData->IsUniquelyOwned())
        return;
    SharedMeshData* copy = m_MeshData->CreateCopy(kMemSprites);
    m_MeshData->Release();
    m_MeshData = copy;
}

// Unlike the mesh data, a shared record is replaced by an empty one rather than copied, because
// its callers rebuild or clear the contents anyway. Afterwards m_MeshBuffers is uniquely owned.
void SpriteRenderData::UnshareMeshBuffers()
{
    if (m_MeshBuffers != nullptr && m_MeshBuffers->IsUniquelyOwned())
        return;
    if (m_MeshBuffers != nullptr)
        m_MeshBuffers->Release();
    m_MeshBuffers = MeshBuffers::Create(kMemVertexData);
}

void SpriteRenderData::InvalidateGPUBuffers()
{
    // Has to come first: clearing a shared record would take the buffers away from nodes that
    // still hold it.
    UnshareMeshBuffers();
    ReleaseDeviceBuffers(*m_MeshBuffers);
    MarkDirty();
}

void SpriteRenderData::GenerateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect)
{
    if (!m_NeedsUVs && !force)
        return;
    const Texture2D* tex = texture.Resolve();
    // m_NeedsUVs stays true, so a later call tries again once the texture can be resolved.
    if (tex == nullptr)
        return;
    // Unshare before acquiring. The extra reference would make the data look shared and force a
    // needless copy.
    UnshareMeshData();
    SharedMeshData* data = AcquireMeshData();
    GenerateSpriteUVs(data->m_VertexData, float(tex->GetGPUWidth()), float(tex->GetGPUHeight()), pivot, spriteRect,
                      uvTransform, textureRect, textureRectOffset, downscaleMultiplier, GetPackingRotation());
    data->Release();
    m_NeedsUVs = false;
    m_NeedsUpload = true;
}

void SpriteRenderData::UploadToGPU()
{
    if (!m_NeedsUpload)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    // m_NeedsUpload stays set, so the upload happens on a later call when a device exists.
    if (device == nullptr)
        return;
    UnshareMeshBuffers();
    MeshBuffers& buffers = *m_MeshBuffers;
    ReleaseDeviceBuffers(buffers);

    // This reference is handed to the device at the end instead of being released here. Until the
    // device drops it the data counts as shared, so a writer that unshares first gets a copy and
    // the bytes being read do not change.
    SharedMeshData* data = AcquireMeshData();
    const VertexData& vertices = data->m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    const uint8_t* bytes = vertices.GetDataPtr();
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo stream = vertices.GetStream(s);
        MeshBuffers::Stream& target = buffers.vertexStreams[s];
        // Skipped streams keep the null buffer and zero stride that ReleaseDeviceBuffers gave
        // them.
        if (vertexCount == 0 || stream.channelMask == 0 || bytes == nullptr)
            continue;
        target.buffer = CreateBuffer(*device, uint64_t(stream.stride) * vertexCount, kGfxBufferTargetVertex,
                                     bytes + stream.offset, "Sprite-Mesh-VB");
        target.stride = target.buffer != nullptr ? stream.stride : 0;
    }
    MeshVertexFormatManager* formats = GetMeshVertexFormatManager();
    buffers.vertexFormat = formats != nullptr ? formats->GetVertexFormat(vertices.GetChannels()) : nullptr;
    // Indices are 2 bytes each and an odd trailing byte is cut off: 7 bytes upload as 6.
    if (data->m_IndexBuffer.size() >= 2)
        buffers.indexBuffer = CreateBuffer(*device, uint64_t(data->m_IndexBuffer.size() / 2) * 2, kGfxBufferTargetIndex,
                                           data->m_IndexBuffer.data(), "Sprite-Mesh-IB");
    // Dropped after the commands that read the bytes.
    device->ReleaseSharedMeshData(data);
    m_NeedsUpload = false;
}

void ResizeSpriteVertexData(SharedMeshData& data, uint32_t vertexCount)
{
    constexpr uint32_t kSpriteChannels =
        ShaderChannelBit(kShaderChannelVertex) | ShaderChannelBit(kShaderChannelTexCoord0);
    const uint32_t streamMasks[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
    VertexData& vertices = data.m_VertexData;
    const uint32_t present = vertices.GetChannelMask();
    // Adds what is missing and drops what is surplus, all in stream 0. A mesh with position and
    // colour gains the first texture coordinate and loses the colour.
    vertices.Resize(vertexCount, kSpriteChannels & ~present, present & ~kSpriteChannels, streamMasks,
                    kDefaultChannelFormats);
}

void ResizeSpriteIndexBuffer(SharedMeshData& data, uint32_t indexCount)
{
    // The new bytes are uninitialised, so the caller has to write every index before the buffer is
    // read.
    data.m_IndexBuffer.resize_uninitialized(size_t(indexCount) * 2);
}

void SwapSpriteIndexBytes(dynamic_array<uint8_t, 2>& buffer)
{
    // Testing i + 1 keeps an odd last byte in place and copes with an empty buffer: bytes 1, 2, 3
    // become 2, 1, 3.
    for (size_t i = 0; i + 1 < buffer.size(); i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

void GenerateSpriteUVs(VertexData& vertices, float width, float height, const Vector2f& pivot, const Rectf& spriteRect,
                       const Vector4f& t, const Rectf& r, const Vector2f& o, float d, uint32_t rotation)
{
    // Just the two mirror bits are handled; with a larger value the existing texture coordinates
    // stay as they are.
    if (rotation > 3)
        return;
    const uint8_t* position = vertices.GetChannelDataPtr(kShaderChannelVertex);
    uint8_t* uv = vertices.GetChannelDataPtr(kShaderChannelTexCoord0);
    const ChannelInfo& positionChannel = vertices.GetChannel(kShaderChannelVertex);
    const ChannelInfo& uvChannel = vertices.GetChannel(kShaderChannelTexCoord0);
    // Only float positions of two or more components and float pairs are
    // read and written; a layout from a file that has neither is left alone.
    if (position == nullptr || uv == nullptr || positionChannel.format != kChannelFormatFloat ||
        positionChannel.dimension < 2 || uvChannel.format != kChannelFormatFloat || uvChannel.dimension < 2)
        return;
    const uint32_t positionStride = vertices.GetChannelStride(kShaderChannelVertex);
    const uint32_t uvStride = vertices.GetChannelStride(kShaderChannelTexCoord0);
    const SpriteUVMap map(width, height, pivot, spriteRect, t, r, o, d, rotation);
    for (uint32_t i = 0; i < vertices.GetVertexCount(); ++i)
    {
        Vector2f p;
        // Copied bytewise because the channel data is a strided byte array with no promise of
        // alignment for a Vector2f.
        std::memcpy(&p, position + size_t(i) * positionStride, sizeof(p));
        const Vector2f out = map.Map(p);
        std::memcpy(uv + size_t(i) * uvStride, &out, sizeof(out));
    }
}

SpriteUVMap::SpriteUVMap(float textureWidth, float textureHeight, const Vector2f& pivot, const Rectf& spriteRect,
                         const Vector4f& uvTransform, const Rectf& r, const Vector2f& o, float downscaleMultiplier,
                         uint32_t packingRotation)
    : width(textureWidth), height(textureHeight), t(uvTransform), d(downscaleMultiplier), rotation(packingRotation)
{
    // ax and bx are the right and left edges of the texture rect in u. With texture width 100,
    // rect and sprite width 20, offset 0, t.y 30 and pivot 0.5, ax is (20 + 30 - 10) / 100 = 0.4
    // and bx is 0.2. Width and height are divisors and must not be zero.
    ax = (o.x + r.width + t.y - spriteRect.width * pivot.x) / width;
    bx = ax - r.width / width;
    ay = (o.y + r.height + t.w - spriteRect.height * pivot.y) / height;
    by = ay - r.height / height;
}

Vector2f SpriteUVMap::Map(const Vector2f& p) const
{
    float u = (p.x * t.x + t.y) / width;
    float v = (p.y * t.z + t.w) / height;
    // Mirrors u between the two edges: with 0.4 and 0.2, a u of 0.25 becomes 0.35. Bit 2 does the
    // same for v, and both together make a half turn.
    if ((rotation & 1) != 0)
        u = ax + bx - u;
    if ((rotation & 2) != 0)
        v = ay + by - v;
    // The downscale comes last because the edges used for mirroring are in unscaled coordinates.
    return Vector2f(u * d, v * d);
}
