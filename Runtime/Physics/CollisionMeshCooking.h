#pragma once

#include "Platform/PhysicsKit/PxStreams.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class Mesh;

// A growable byte buffer that the cooker writes into and the kit's mesh
// creation reads back from the start. It can also read bytes it does not own.
class MemoryStream : public physicskit::PxOutputStream, public physicskit::PxInputStream
{
public:
    static constexpr size_t kGrowStep = 4096;

    explicit MemoryStream(MemLabel label = kMemTempAlloc) : m_OwnsBuffer(true), m_Label(label) {}
    // Reads size bytes at data; the caller keeps them alive.
    MemoryStream(const void* data, size_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    physicskit::PxU32 write(const void* source, physicskit::PxU32 count) override;
    physicskit::PxU32 read(void* destination, physicskit::PxU32 count) override;

    const uint8_t* GetData() const { return m_Buffer; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetReadPosition() const { return m_ReadPosition; }

private:
    bool m_OwnsBuffer;
    MemLabel m_Label;
    size_t m_ReadPosition = 0;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    uint8_t* m_Buffer = nullptr;
};

// A mesh's collision data: welded positions and the triangle list over them.
struct CollisionMeshExtract
{
    CollisionMeshExtract() : vertices(kMemTempAlloc), triangles(kMemTempAlloc), remap(kMemTempAlloc) {}

    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> triangles;
    // One entry per source vertex: the welded vertex it became.
    dynamic_array<uint16_t> remap;
};

// False, with an error on the mesh naming the problem, when the mesh gives
// no triangles the kit can cook (an empty mesh fails silently).
bool ExtractCollisionData(const Mesh& mesh, CollisionMeshExtract& out);

// "Scene hierarchy path ..., Mesh asset path "" Mesh name "...""; the pieces
// that messages about a mesh end with.
core::string GetCollisionMeshDescription(const Mesh& mesh);

// A kit convex mesh (convex) or triangle mesh of the mesh's collision data,
// its vertices moved by transform unless transformType is 0; null on
// failure. Inflated hulls are pushed out by skinWidth.
void* CookCollisionMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                        uint32_t transformType, float skinWidth);

// The cooked bytes of the mesh (big-endian for the targets that read them
// so) into out; out is emptied and false returned on failure.
bool BakeCollisionMeshData(const Mesh& mesh, bool convex, bool inflate, bool bigEndian, dynamic_array<uint8_t>& out);
