#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <cstdint>

// The topologies a submesh's indices are drawn with (the device's primitive
// types).
enum MeshTopology : int32_t
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

// One index range of a mesh. Submeshes lie one after another in the index
// buffer: each firstByte is the previous one's plus twice its indexCount.
struct SubMesh
{
    // Where the upload put the triangle-list copy of a strip or quads
    // submesh in the device's index buffer (bytes and indices).
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kMeshTopologyTriangles;
    // The vertices its indices reference.
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// Four bone influences of one vertex; an entry the mesh adds itself is all zeros.
struct BoneWeights4
{
    float weight[4] = {};
    int32_t boneIndex[4] = {};
};

// The CPU data of a mesh (and of sprite render data), shared between copies
// and with render nodes until one side changes it. The count changes
// atomically: render nodes on job threads and a threaded device hold
// references. Made in the owner's label.
struct SharedMeshData : public ThreadSharedObject<SharedMeshData>
{
    explicit SharedMeshData(MemLabel label);
    // A deep copy of every member.
    SharedMeshData(MemLabel label, const SharedMeshData& source);
    ~SharedMeshData() = default;

    static SharedMeshData* Create(MemLabel label);
    SharedMeshData* CreateCopy(MemLabel label) const;

    // 16-bit indices in the platform's byte order.
    uint32_t GetIndexCount() const { return static_cast<uint32_t>(m_IndexBuffer.size() / 2); }
    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data()); }

    VertexData m_VertexData;
    dynamic_array<uint8_t, 2> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneWeights4> m_Skin;
    // Caches that code outside the mesh derives from its data; emptied with
    // the mesh's derived data.
    dynamic_array<Vector4f, 16> m_DerivedVectors;
    dynamic_array<uint8_t> m_DerivedBytes;
};
