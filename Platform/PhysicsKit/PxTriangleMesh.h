#pragma once

#include "Platform/PhysicsKit/KitCookedMesh.h"
#include "Platform/PhysicsKit/PxPhysics.h"

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

// A cooked triangle mesh: its vertices, triangles and remap table, and the
// one bounding-volume tree that every shape on it shares (each through a
// scaled wrapper of its own). Shapes keep it alive after release.
namespace physicskit
{
struct PxTriangleMeshFlag
{
    enum Enum : PxU8
    {
        eHAS_16BIT_TRIANGLE_INDICES = 1 << 1
    };
};
using PxTriangleMeshFlags = PxU8;

class PxTriangleMesh
{
public:
    // Drops the user's reference.
    void release();
    PxU32 getReferenceCount() const { return m_refCount; }

    PxU32 getNbVertices() const { return static_cast<PxU32>(m_data.vertices.size()); }
    const PxVec3* getVertices() const { return m_data.vertices.data(); }
    PxU32 getNbTriangles() const { return m_data.triangleCount(); }
    // Three PxU16 per triangle with eHAS_16BIT_TRIANGLE_INDICES, else three
    // PxU32.
    const void* getTriangles() const;
    PxTriangleMeshFlags getTriangleMeshFlags() const
    {
        return m_data.sixteenBit ? PxTriangleMeshFlag::eHAS_16BIT_TRIANGLE_INDICES : 0;
    }
    // The source triangle of each cooked one; null when cooked without it.
    const PxU32* getTrianglesRemap() const { return m_data.hasRemap ? m_data.remap.data() : nullptr; }
    PxBounds3 getLocalBounds() const { return m_bounds; }

    // Vertex indices of a cooked triangle.
    void triangle(PxU32 index, PxU32 (&out)[3]) const
    {
        out[0] = m_data.index(3 * size_t(index));
        out[1] = m_data.index(3 * size_t(index) + 1);
        out[2] = m_data.index(3 * size_t(index) + 2);
    }
    btBvhTriangleMeshShape* bulletTree() const { return m_tree; }

private:
    friend class PxPhysics;
    friend class PxShape;
    PX_KIT_ALLOCATED;
    template <typename> friend class KitRegistry;
    PxTriangleMesh() = default;
    ~PxTriangleMesh();
    bool build();
    void acquire() { ++m_refCount; }
    void releaseReference();

    PxPhysics* m_physics = nullptr;
    KitTriangleData m_data;
    PxBounds3 m_bounds;
    btTriangleIndexVertexArray* m_array = nullptr;
    btBvhTriangleMeshShape* m_tree = nullptr;
    PxU32 m_refCount = 1;
    PxU32 m_registryIndex = 0;
    bool m_userReleased = false;
};
} // namespace physicskit
