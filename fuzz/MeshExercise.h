#pragma once

#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "fuzz/VertexDataExercise.h"

#include <cstdint>
#include <cstdlib>

// Outside bytes as a whole stored mesh, read in both byte orders (compressed
// or not, as the bytes say), then uploaded to the current device with its
// bounds and normals recalculated: whatever the bytes, every range the mesh
// keeps lies inside its buffers. A second entry feeds the bytes to the packed
// vector and compressed curve decoders. While the physics kit runs, each mesh
// read is also cooked as a convex and as a triangle mesh, as mesh colliders
// cook it.
namespace meshfuzz
{
using vertexdatafuzz::Check;

// A decompressed mesh can hold more than its input: at most 65535 vertices
// of four streams of 16 four-component channels.
constexpr size_t kLargestVertexBlock = size_t(Mesh::kMaxVertexCount) * 1024;

inline void CheckInside(const Mesh& mesh, size_t inputSize)
{
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    const uint32_t vertexCount = mesh.GetVertexCount();
    // A layout without vertices holds no bytes and is harmless.
    if (vertexCount != 0)
        vertexdatafuzz::CheckLayout(mesh.GetVertexData(), inputSize);
    else
        Check(mesh.GetVertexData().GetDataSize() == 0 || mesh.GetVertexData().GetDataPtr() != nullptr);
    Check(shared.m_IndexBuffer.size() % 2 == 0);
    for (uint32_t i = 0; i < shared.GetIndexCount(); ++i)
        Check(shared.GetIndices()[i] < vertexCount);
    for (const SubMesh& subMesh : shared.m_SubMeshes)
    {
        Check(uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount <= shared.m_IndexBuffer.size());
        Check(uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= vertexCount);
        Check(subMesh.topology >= kMeshTopologyTriangles && subMesh.topology <= kMeshTopologyPoints);
    }
    Check(shared.m_Skin.empty() || shared.m_Skin.size() == vertexCount);
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    for (const BlendShapeVertex& vertex : shapes.vertices)
        Check(vertex.index < vertexCount);
    for (const MeshBlendShape& shape : shapes.shapes)
        Check(uint64_t(shape.firstVertex) + shape.vertexCount <= shapes.vertices.size());
    for (const MeshBlendShapeChannel& channel : shapes.channels)
        Check(channel.frameIndex >= 0 && channel.frameCount >= 0 &&
              uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) <= shapes.shapes.size());
}

// Hulls of many points cook slowly; larger meshes add no new paths.
constexpr uint32_t kLargestCookedVertexCount = 2048;

inline void CookAsColliders(const Mesh& mesh)
{
    if (mesh.GetVertexCount() > kLargestCookedVertexCount)
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    if (void* convex = CookCollisionMesh(mesh, true, false, identity, 0, 0.0f))
        static_cast<physicskit::PxConvexMesh*>(convex)->release();
    if (void* triangles = CookCollisionMesh(mesh, false, false, identity, 0, 0.0f))
        static_cast<physicskit::PxTriangleMesh*>(triangles)->release();
}

template <class Reader> void ReadAndUse(const dynamic_array<uint8_t>& bytes)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    {
        MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
        Reader reader(kNoTransferOptions, mesh->GetInstanceID());
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        mesh->Transfer(reader);
        reader.GetCacheReader().End();
    }
    CheckInside(*mesh, bytes.size() + kLargestVertexBlock);
    mesh->UploadMeshData();
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    CheckInside(*mesh, bytes.size() + kLargestVertexBlock);
    CookAsColliders(*mesh);
    DestroySingleObject(mesh);
}

inline void ExerciseMesh(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ReadAndUse<BinaryStreamReader>(bytes);
    ReadAndUse<BinaryStreamReaderSwapped>(bytes);
}

template <class T> void ReadValue(const dynamic_array<uint8_t>& bytes, T& value)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    BinaryStreamReader reader(kNoTransferOptions);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    value.Transfer(reader);
    reader.GetCacheReader().End();
}

// A zero-bit vector may claim any count; the decoders of meshes and curves
// bound such counts themselves, so only bounded ones are unpacked here.
template <class Vector> bool Unpackable(const Vector& vector)
{
    return vector.IsConsistent() && vector.m_NumItems <= (1u << 20);
}

inline void ExercisePackedDecoders(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    {
        PackedFloatVector floats(kMemTempAlloc);
        ReadValue(bytes, floats);
        if (Unpackable(floats))
        {
            dynamic_array<float> out(kMemTempAlloc);
            out.resize(floats.m_NumItems);
            Check(floats.UnpackFloats(out.data(), 1, 4));
            Check(!floats.UnpackFloats(out.data(), 1, 4, 0, int32_t(floats.m_NumItems + 1)));
        }
    }
    {
        PackedIntVector ints(kMemTempAlloc);
        ReadValue(bytes, ints);
        if (Unpackable(ints))
        {
            dynamic_array<uint32_t> out(kMemTempAlloc);
            out.resize(ints.m_NumItems);
            Check(ints.UnpackInts(out.data()));
            for (uint32_t v : out)
                Check(ints.m_BitSize >= 32 || (v >> ints.m_BitSize) == 0);
        }
    }
    {
        PackedQuatVector quats(kMemTempAlloc);
        ReadValue(bytes, quats);
        if (Unpackable(quats))
        {
            dynamic_array<Quaternionf> out(kMemTempAlloc);
            out.resize(quats.m_NumItems);
            Check(quats.UnpackQuats(out.data()));
            for (const Quaternionf& q : out)
                Check(q.x == q.x && q.y == q.y && q.z == q.z && q.w == q.w);
        }
    }
    {
        CompressedAnimationCurve curve(kMemTempAlloc);
        ReadValue(bytes, curve);
        QuaternionCurve out;
        if (curve.DecompressQuatCurve(out))
            Check(out.curve.GetKeyCount() == int(curve.m_Times.m_NumItems));
    }
}
} // namespace meshfuzz
