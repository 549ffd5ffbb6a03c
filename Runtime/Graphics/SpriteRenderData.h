#pragma once

#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshSerialization.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferHelpers.h"

#include <cstdint>

// A vertex of the older stored sprite geometry.
struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(pos);
        // Only the first stored layout carries texture coordinates; the
        // others are regenerated.
        if (transfer.IsVersion(1))
            TRANSFER(uv);
    }
};

// The drawable half of a sprite: the textures it samples, where it sits in
// them (possibly inside an atlas) and its geometry, shared with the render
// nodes that draw it. Geometry and buffers change copy-on-write on the main
// thread only; job threads take references.
class SpriteRenderData
{
public:
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    // In texels.
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    // u_texel = x * x + y, v_texel = y * z + w.
    Vector4f uvTransform;
    float downscaleMultiplier;
    // Bits 2-5: the packing rotation; the rest is kept as it is.
    uint32_t settingsRaw;

    uint32_t GetPackingRotation() const { return (settingsRaw >> 2) & 15; }

    // Device buffers released, both references dropped (null afterwards).
    void ReleaseGeometry();
    // A reference the caller drops.
    SharedMeshData* AcquireMeshData() const;
    SharedMeshData* AcquireWritableMeshData();
    const SharedMeshData* GetMeshData() const { return m_MeshData; }
    MeshBuffers* GetMeshBuffers() const { return m_MeshBuffers; }
    void UnshareMeshData();
    void UnshareMeshBuffers();
    // After the device dropped its resources.
    void InvalidateGPUBuffers();
    void MarkDirty()
    {
        m_NeedsUVs = true;
        m_NeedsUpload = true;
    }
    bool NeedsUVs() const { return m_NeedsUVs; }
    bool NeedsUpload() const { return m_NeedsUpload; }
    bool IsReady() const { return m_MeshBuffers != nullptr && !m_NeedsUVs && !m_NeedsUpload; }

    // Regenerates channel 3 from the positions when asked or needed and the
    // texture resolves; requests an upload.
    void GenerateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect);
    // Fresh vertex and index buffers from the mesh data when needed.
    void UploadToGPU();

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferVersion1Geometry(TransferFunction& transfer);

    SharedMeshData* m_MeshData;
    MeshBuffers* m_MeshBuffers;
    bool m_NeedsUVs;
    bool m_NeedsUpload;
};

// Exactly the position and first texture-coordinate channels, in the default
// layout and formats.
void ResizeSpriteVertexData(SharedMeshData& data, uint32_t vertexCount);
// Two bytes per index.
void ResizeSpriteIndexBuffer(SharedMeshData& data, uint32_t indexCount);

// Texture coordinates of every vertex from its position (channel 0 into
// channel 3), mirrored inside the texture rectangle by the packing rotation;
// rotations above 3 write nothing. width and height are the texture's
// sampling size in texels.
void GenerateSpriteUVs(VertexData& vertices, float textureWidth, float textureHeight, const Vector2f& pivot,
                       const Rectf& spriteRect, const Vector4f& uvTransform, const Rectf& textureRect,
                       const Vector2f& textureRectOffset, float downscaleMultiplier, uint32_t rotation);

// The texture coordinate GenerateSpriteUVs gives a position (rotations 0-3).
struct SpriteUVMap
{
    SpriteUVMap(float textureWidth, float textureHeight, const Vector2f& pivot, const Rectf& spriteRect,
                const Vector4f& uvTransform, const Rectf& textureRect, const Vector2f& textureRectOffset,
                float downscaleMultiplier, uint32_t rotation);
    Vector2f Map(const Vector2f& position) const;

    float width, height;
    Vector4f t;
    float d;
    uint32_t rotation;
    float ax, bx, ay, by;
};

void SwapSpriteIndexBytes(dynamic_array<uint8_t, 2>& buffer);

template <class TransferFunction> void SpriteRenderData::TransferVersion1Geometry(TransferFunction& transfer)
{
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    transfer.Transfer(vertices, "vertices");
    transfer.Align();
    transfer.Transfer(indices, "indices");
    transfer.Align();
    if (vertices.empty() || indices.empty())
        return;
    SharedMeshData& data = *m_MeshData;
    ResizeSpriteIndexBuffer(data, uint32_t(indices.size()));
    ResizeSpriteVertexData(data, uint32_t(vertices.size()));
    std::memcpy(data.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    uint8_t* position = data.m_VertexData.GetChannelDataPtr(kShaderChannelVertex);
    uint8_t* uv = data.m_VertexData.GetChannelDataPtr(kShaderChannelTexCoord0);
    const uint32_t positionStride = data.m_VertexData.GetChannelStride(kShaderChannelVertex);
    const uint32_t uvStride = data.m_VertexData.GetChannelStride(kShaderChannelTexCoord0);
    if (position == nullptr || uv == nullptr)
        return;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        std::memcpy(position + i * positionStride, &vertices[i].pos, sizeof(Vector3f));
        std::memcpy(uv + i * uvStride, &vertices[i].uv, sizeof(Vector2f));
    }
    SubMesh subMesh;
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.vertexCount = uint32_t(vertices.size());
    subMesh.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    data.m_SubMeshes.clear();
    data.m_SubMeshes.push_back(subMesh);
}

template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(texture);
    TRANSFER(alphaTexture);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    UnshareMeshData();
    SharedMeshData& data = *m_MeshData;
    transfer.Transfer(data.m_SubMeshes, "m_SubMeshes");
    transfer.Align();
    bool oldGeometry = false;
    if constexpr (TransferFunction::IsConvertingReader())
        oldGeometry = transfer.IsVersionAtMost(1) && !transfer.DidReadLastField();
    if (oldGeometry)
        TransferVersion1Geometry(transfer);
    else
    {
        transfer.Transfer(data.m_IndexBuffer, "m_IndexBuffer");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            if (ReadsSwappedScalars(transfer))
                SwapSpriteIndexBytes(data.m_IndexBuffer);
        transfer.Transfer(data.m_VertexData, "m_VertexData");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            if (ReadsSwappedScalars(transfer))
                data.m_VertexData.SwapEndianness();
    }
    TRANSFER(textureRect);
    TRANSFER(textureRectOffset);
    TRANSFER(atlasRectOffset);
    TRANSFER(settingsRaw);
    TRANSFER(uvTransform);
    TRANSFER(downscaleMultiplier);
}
