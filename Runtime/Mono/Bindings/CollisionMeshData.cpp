/*
 * Cooks a mesh's collision shapes through the physics module when they are first asked for, and
 * keeps them for later requests. A change to the mesh only sets a flag; the outdated shapes are
 * released at the next request, just before cooking anew.
 */
#include "Runtime/Mono/Bindings/CollisionMeshData.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

namespace
{
void* Cook(Mesh& mesh, bool convex)
{
    IPhysics* physics = GetIPhysics();
    // Without the module the result is null and nothing is stored, so a later request tries again.
    if (physics == nullptr)
        return nullptr;
    Matrix4x4f identity;
    identity.SetIdentity();
    return physics->CookCollisionMesh(mesh, convex, false, identity, 0, 0.0f);
}
} // namespace

void CollisionMeshData::Release()
{
    IPhysics* physics = GetIPhysics();
    if (m_TriangleMesh != nullptr && physics != nullptr)
        physics->ReleaseKitObject(static_cast<physicskit::PxTriangleMesh*>(m_TriangleMesh));
    if (m_ConvexMesh != nullptr && physics != nullptr)
        physics->ReleaseKitObject(static_cast<physicskit::PxConvexMesh*>(m_ConvexMesh));
    // Cleared even when the module is absent, so a second Release does nothing.
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
}

void CollisionMeshData::AdoptBakedMeshes(void* triangleMesh, void* convexMesh)
{
    Release();
    m_TriangleMesh = triangleMesh;
    m_ConvexMesh = convexMesh;
}

void CollisionMeshData::NotifyMeshChanged()
{
    // With no shape held there is nothing to outdate: the next request cooks from the current data
    // anyway.
    if (m_TriangleMesh != nullptr || m_ConvexMesh != nullptr)
        m_Changed = true;
}

void CollisionMeshData::DropIfChanged()
{
    // Shapes cooked from the old data hold their own kit references.
    if (!m_Changed)
        return;
    Release();
    m_Changed = false;
}

void* CollisionMeshData::GetTriangleMesh(Mesh& mesh)
{
    // Must come before the null test, or a shape of the old data would be returned.
    DropIfChanged();
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = Cook(mesh, false);
    return m_TriangleMesh;
}

void* CollisionMeshData::GetConvexMesh(Mesh& mesh)
{
    DropIfChanged();
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = Cook(mesh, true);
    return m_ConvexMesh;
}

// Flags of 6 (2 + 4) cook both shapes, and 4 only the triangle mesh.
void CollisionMeshData::Precook(Mesh& mesh, uint32_t physicsFlags)
{
    if ((physicsFlags & kPrecookTriangles) != 0)
        GetTriangleMesh(mesh);
    if ((physicsFlags & kPrecookConvex) != 0)
        GetConvexMesh(mesh);
}
