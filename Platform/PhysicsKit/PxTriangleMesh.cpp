/*
 * Turns a cooked stream into a shared triangle mesh and manages its lifetime. createTriangleMesh
 * reads the data, has build wrap it for Bullet, and registers the mesh once both have succeeded.
 * From then on a reference count decides when it goes: release gives up the user's reference, and
 * the last one to leave unregisters and deletes the mesh.
 */
#include "Platform/PhysicsKit/PxTriangleMesh.h"

#include "Platform/PhysicsKit/KitBullet.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <algorithm>

namespace physicskit
{
PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    if (!m_live)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "PxPhysics::createTriangleMesh: physics is released");
    PxTriangleMesh* mesh = KitNew<PxTriangleMesh>("PxTriangleMesh");
    if (mesh == nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createTriangleMesh: out of memory");
    // build runs only after a successful read. A failure here can delete the mesh directly, since
    // it is not registered yet.
    if (!KitCookedMesh::ReadTriangles(stream, mesh->m_data) || !mesh->build())
    {
        KitDelete(mesh);
        return nullptr;
    }
    mesh->m_physics = this;
    m_triangleMeshes.add(mesh);
    return mesh;
}

bool PxTriangleMesh::build()
{
    PxVec3 lo(PX_MAX_F32), hi(-PX_MAX_F32);
    for (const PxVec3& v : m_data.vertices)
    {
        lo = PxVec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = PxVec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    m_bounds = PxBounds3(lo, hi);

    // Bullet reads the arrays in place: they are this mesh's, and live as
    // long as it does.
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(m_data.triangleCount());
    part.m_numVertices = static_cast<int>(m_data.vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_data.vertices.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_vertexType = PHY_FLOAT;
    if (m_data.sixteenBit)
    {
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_data.indices16.data());
        // Bytes per triangle, not per index: 6 here, 12 for 32-bit indices.
        part.m_triangleIndexStride = 3 * sizeof(PxU16);
        part.m_indexType = PHY_SHORT;
    }
    else
    {
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_data.indices32.data());
        part.m_triangleIndexStride = 3 * sizeof(PxU32);
        part.m_indexType = PHY_INTEGER;
    }
    m_array = new btTriangleIndexVertexArray();
    if (m_array == nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createTriangleMesh: out of memory");
    // The index type is passed again because addIndexedMesh overwrites the part's own with this
    // argument, which defaults to 32-bit.
    m_array->addIndexedMesh(part, part.m_indexType);
    m_tree = new btBvhTriangleMeshShape(m_array, true, ToBt(lo), ToBt(hi), true);
    if (m_tree == nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createTriangleMesh: out of memory");
    return true;
}

PxTriangleMesh::~PxTriangleMesh()
{
    // The tree refers to the array without owning it, so it goes first; the vertex and index
    // buffers outlive both.
    delete m_tree;
    delete m_array;
}

const void* PxTriangleMesh::getTriangles() const
{
    return m_data.sixteenBit ? static_cast<const void*>(m_data.indices16.data())
                             : static_cast<const void*>(m_data.indices32.data());
}

void PxTriangleMesh::release()
{
    // Shapes can keep the mesh alive after the user lets go, so a second release must not take
    // away a reference that belongs to a shape.
    if (m_userReleased)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxTriangleMesh::release: the mesh is already released");
    m_userReleased = true;
    releaseReference();
}

void PxTriangleMesh::releaseReference()
{
    if (--m_refCount != 0)
        return;
    // Unregistered while the object still exists; nothing may touch the mesh after KitDelete.
    m_physics->m_triangleMeshes.remove(this);
    KitDelete(this);
}
} // namespace physicskit
