#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Messages/MessageId.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Mono/Bindings/CollisionMeshData.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

class GfxBuffer;
class GfxDevice;
class HandleAllocator;
class Mesh;
class VertexDeclaration;

// Something told when a mesh goes and when its bounds change.
class MeshListener
{
public:
    virtual void MeshDestroyed(Mesh& mesh) = 0;
    virtual void MeshBoundsChanged(Mesh& mesh) = 0;

protected:
    ~MeshListener() = default;
};

// What one draw of a mesh binds.
struct MeshDrawBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    DrawVertexStreams streams;
    VertexDeclaration* declaration = nullptr;
};

// A channel's first vertex and the step to the next.
struct MeshChannelPointer
{
    uint8_t* data = nullptr;
    uint32_t stride = 0;
};

// The engine's geometry asset: vertices by channel, 16-bit indices split into
// submeshes, bounds, blend shapes and skin, and the device buffers it draws
// from. The CPU data is shared copy-on-write (with copies and render nodes);
// changes set dirty bits and the buffers are rebuilt before the next draw.
// Every change is announced to the objects on the users list. Main thread only.
class Mesh : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Mesh, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()
    friend class CompressedMesh;

public:
    // State flags. Bits 5 to 7 belong to others and are kept as they are.
    static constexpr uint8_t kVerticesDirty = 1u << 0;
    static constexpr uint8_t kIndicesDirty = 1u << 1;
    static constexpr uint8_t kDynamic = 1u << 2;
    // Forwarded to the device with every buffer.
    static constexpr uint8_t kSecondUsageFlag = 1u << 3;
    // The 4-byte colours are held in the device's order.
    static constexpr uint8_t kColorsInDeviceOrder = 1u << 4;

    // SetIndices flags.
    static constexpr uint32_t kIndices16Bit = 1u << 0;
    static constexpr uint32_t kKeepSubMeshBounds = 1u << 5;

    // m_MeshUsageFlags: physics meshes built after load.
    static constexpr int32_t kUsageBuildConvexMesh = 1 << 1;
    static constexpr int32_t kUsageBuildTriangleMesh = 1 << 2;

    // Transfer option: a mesh with compression is written uncompressed.
    static constexpr TransferOptionFlags kTransferNoMeshCompression = 1u << 6;

    // Indices are 16-bit.
    static constexpr uint32_t kMaxVertexCount = 65535;
    // GetTriangles of every submesh.
    static constexpr uint32_t kAllSubMeshes = 0xFFFFFFFFu;

    Mesh(MemLabel label, ObjectCreationMode mode);
    ~Mesh() override;

    void CleanupBeforeDestroy() override;
    // Device formats, upload, freeing the CPU copy of a non-readable mesh, mesh ID.
    void AfterLoad(int32_t mode) override;
    // Builds the physics meshes that m_MeshUsageFlags ask for.
    void PrepareAfterLoad() override;
    bool GetConstantClassFlag() const override { return true; }

    // --- Data ------------------------------------------------------------
    void Clear(bool keepVertexLayout);
    void SetVertices(const Vector3f* positions, uint32_t count);
    // Null or a count of 0 removes the channel; another count than the
    // vertex count is refused.
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    // Set 0 to 3, dimension 1 to 4; anything else does nothing.
    void SetUv(uint32_t set, const float* values, uint32_t dimension, uint32_t count);
    // 16-bit indices with kIndices16Bit, else 32-bit.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t flags);
    // Appends the submesh's (or every submesh's) triangles.
    void GetTriangles(uint32_t subMesh, dynamic_array<int32_t>& out) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SharedMeshData->m_SubMeshes.size()); }
    void SetBounds(const AABB& bounds);
    void RecalculateBounds();
    void RecalculateNormals();
    void MarkDynamic();
    // A no-op when count, mask and formats stay; else relayouts the vertex
    // data (surviving channels kept, new ones zero) and the skin.
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t reformatChannels,
                        const PackedChannelFormat* formats, const uint32_t* streamMasks);
    // Channel mask 0 and no index change sends the message only.
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    // Writes every vertex of the channels from records of `stride` bytes,
    // channel c at offsets[c] in its current format (the layout is set
    // first, ResizeVertices). One copy when the records are the mesh's own
    // single stream. False, nothing written, when count is not the vertex
    // count or a channel is absent. Bounds are the caller's.
    bool SetVertexRecords(const void* records, uint32_t stride, const uint32_t* offsets, uint32_t channelMask,
                          uint32_t count);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    int32_t GetPrimitiveCount() const;

    // Vertex-count elements; absent channels read as zeros.
    void GetVertices(Vector3f* out) const;
    // Vertex-count elements of the channel converted to the format.
    void ExtractChannel(int channel, PackedChannelFormat format, void* out) const;
    void GetColors32(ColorRGBA32* out) const;
    // Null when the index buffer is empty or the submesh's first byte lies outside it.
    const uint16_t* GetSubMeshIndexData(uint32_t subMesh) const;
    // The submesh's indices, cut to the index buffer (reported once).
    uint32_t GetSubMeshIndices(uint32_t subMesh, const uint16_t*& outIndices) const;
    // Null when the channel is absent, of another format or of a smaller dimension.
    MeshChannelPointer GetChannelBegin(int channel, uint32_t format, uint32_t minimumDimension) const;
    MeshChannelPointer GetChannelEnd(int channel, uint32_t format, uint32_t minimumDimension) const;
    // The streams split (position, normal, tangent | colour, coordinates) for
    // skinned and blend-shape meshes; else the current ones with every other
    // channel in stream 0.
    void GetStreamsLayout(uint32_t* outStreamMasks) const;

    // The physics meshes, made on first request.
    void* GetSharedTriangleCollisionMesh();
    void* GetSharedConvexCollisionMesh();
    const CollisionMeshData& GetCollisionMeshData() const { return m_CollisionMesh; }

    // --- Device side ------------------------------------------------------
    // Callers test the dirty bits first.
    void UploadMeshData();
    // Uploads first when dirty and readable (or keeping its vertices). False
    // when there is nothing to draw.
    bool GetMeshBuffers(MeshDrawBuffers& out, uint32_t requestedChannels, const Mesh* additionalStreams,
                        bool streamsOnly);
    // The submesh's range, or its triangle-list copy: for strips when
    // useStripCopy is set, for quads when it is not. An index past the last
    // submesh gives an empty range.
    DrawBuffersRange GetSubMeshDrawRange(uint32_t subMesh, bool useStripCopy) const;
    void UnloadFromGfxDevice();
    bool IsDirty() const { return (m_StateFlags & (kVerticesDirty | kIndicesDirty)) != 0; }

    // --- State -------------------------------------------------------------
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedMeshData; }
    // Made private first: for direct writes, then SetChannelsDirty.
    SharedMeshData& GetWritableSharedMeshData();
    // A reference for a holder that outlives changes (a render node).
    SharedMeshData* AcquireSharedMeshData() const;
    MeshBuffers* AcquireMeshBuffers() const;
    const MeshBuffers& GetMeshBuffersRecord() const { return *m_MeshBuffers; }

    const VertexData& GetVertexData() const { return m_SharedMeshData->m_VertexData; }
    uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
    uint32_t GetChannelMask() const { return GetVertexData().GetChannelMask(); }
    // False for channel -1 and absent channels.
    bool HasChannel(int channel) const;
    const SubMesh& GetSubMesh(uint32_t subMesh) const { return m_SharedMeshData->m_SubMeshes[subMesh]; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    uint8_t GetStateFlags() const { return m_StateFlags; }
    uint32_t GetMeshID() const { return m_MeshID; }

    // 0 (off) to 3: how the mesh is stored when written.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }

    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    // Mesh colliders cook copies of their own instead of sharing this mesh's.
    bool GetCollidersCookOwnCopies() const { return m_CollidersCookOwnCopies; }
    void SetCollidersCookOwnCopies(bool own) { m_CollidersCookOwnCopies = own; }
    // The object whose hierarchy path describes the mesh in messages; 0 for none.
    int32_t GetDescriptionObjectID() const { return m_DescriptionObjectID; }
    void SetDescriptionObjectID(int32_t instanceID) { m_DescriptionObjectID = instanceID; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWritableBlendShapeData()
    {
        m_WritableDataHandedOut = true;
        m_BoundsCurrent = false;
        return m_Shapes;
    }

    // Renderers link themselves in (the node's owner gets the messages).
    void AddUser(ListNode<Object>& node) { m_Users.push_back(node); }
    void AddListener(ListNode<MeshListener>& node) { m_Listeners.push_back(node); }

private:
    void UnshareMeshData();
    void UnshareMeshBuffers();
    void EnsureChannel(int channel, PackedChannelFormat format);
    void RemoveChannel(int channel);
    enum class ChannelSetResult
    {
        kRemoved,
        kRefused,
        kStored,
    };
    // The common path of the channel setters (not positions).
    ChannelSetResult SetChannelValues(int channel, PackedChannelFormat format, const void* values, uint32_t elementSize,
                                      uint32_t count);
    void SetIndexData(uint32_t subMesh, uint32_t count, int32_t topology, const void* indices, bool indices16Bit);
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void RecalculateSubMeshBoundsInternal(uint32_t subMesh);
    void DestroyDerivedData();
    void DropDerivedArray();
    void ReleaseExtraBuffers();
    void FormatVerticesForDevice();
    void SendToUsers(const MessageId& message);
    void NotifyBoundsChanged();
    // After reading: ranges and indices that point outside the data are cut
    // or neutralised, with one error naming the mesh.
    void ValidateLoadedData();
    // Physics meshes from a file's baked collision bytes.
    void CreateBakedCollisionMeshes(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles);
    void SetStateFlag(uint8_t flag, bool set)
    {
        m_StateFlags = set ? uint8_t(m_StateFlags | flag) : uint8_t(m_StateFlags & ~flag);
    }

    SharedMeshData* m_SharedMeshData;
    MeshBuffers* m_MeshBuffers;
    uint8_t m_MeshCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint8_t m_StateFlags;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<uint8_t> m_DerivedArray;
    uint32_t m_RootBoneNameHash;
    int32_t m_DerivedIndex;
    GfxBuffer* m_ExtraBuffers[3];
    CollisionMeshData m_CollisionMesh;
    int32_t m_MeshUsageFlags;
    uint32_t m_MeshID;
    List<Object> m_Users;
    List<MeshListener> m_Listeners;
    mutable bool m_ReportedBadSubMeshRange;
    bool m_CollidersCookOwnCopies = false;
    int32_t m_DescriptionObjectID = 0;
    // The whole box and every submesh box are what RecalculateBounds would
    // compute now, so a repeat call skips the work. Anything that may move a
    // position, an index or a shape clears it (UnshareMeshData does, and every
    // writer calls that first); only writers known to leave them keep it.
    bool m_BoundsCurrent = false;
    // A writable reference may be written at any later time, unseen: such a
    // mesh never skips a bounds computation.
    bool m_WritableDataHandedOut = false;
};

// The draw buffers of an uploaded buffer record (no upload): nothing when it
// has no vertex format or there are no vertices; the additional record's
// streams follow the main ones.
bool GetMeshDrawBuffers(const MeshBuffers& buffers, uint32_t vertexCount, const MeshBuffers* additionalStreams,
                        MeshDrawBuffers& out, uint32_t requestedChannels, bool streamsOnly);

// Whether draws take the triangle-list copy of strips (tessellation: a hull
// or domain program is active) rather than that of quads.
bool MeshDrawUsesStripCopy(const GfxDevice& device);

// The process's mesh IDs (render nodes carry them as batching keys); null
// outside the runtime's lifetime.
HandleAllocator* GetMeshIDGenerator();
