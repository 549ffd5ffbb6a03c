/*
 * Turns cooked bytes into a live convex mesh, derives its mass properties once, and ends its life
 * by reference count. Creation reads the hull, integrates volume, centroid and inertia over its
 * polygons, and registers the mesh with its physics object only after all of that has succeeded.
 * The count starts at one for the user. Release gives that one up, and whichever holder drops the
 * last reference unregisters and destroys the mesh.
 */
#include "Platform/PhysicsKit/PxConvexMesh.h"

#include <algorithm>

namespace physicskit
{
PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    if (!m_live)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "PxPhysics::createConvexMesh: physics is released");
    PxConvexMesh* mesh = KitNew<PxConvexMesh>("PxConvexMesh");
    if (mesh == nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createConvexMesh: out of memory");
    if (!KitCookedMesh::ReadConvex(stream, mesh->m_data))
    {
        // The mesh is not registered yet and its m_physics is still null, so it is deleted
        // directly; releaseReference would go through that null pointer.
        KitDelete(mesh);
        return nullptr;
    }
    mesh->computeMass();
    // The negated comparison refuses a NaN volume as well as zero and negative ones.
    if (!(mesh->m_volume > 0.0f))
    {
        KitDelete(mesh);
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createConvexMesh: the hull has no volume");
    }
    mesh->m_physics = this;
    m_convexMeshes.add(mesh);
    return mesh;
}

void PxConvexMesh::computeMass()
{
    PxVec3 lo(PX_MAX_F32), hi(-PX_MAX_F32);
    for (const PxVec3& v : m_data.vertices)
    {
        lo = PxVec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = PxVec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    m_bounds = PxBounds3(lo, hi);

    // Tetrahedra from a point inside to each polygon's fan, in doubles:
    // volume, first and second moments.
    const PxVec3 origin = m_bounds.getCenter();
    double volume = 0.0, first[3] = {}, second[3][3] = {};
    for (const PxHullPolygon& polygon : m_data.polygons)
    {
        const PxVec3 a = m_data.vertices[m_data.indices[polygon.mIndexBase]] - origin;
        for (PxU32 i = 1; i + 1 < polygon.mNbVerts; ++i)
        {
            const PxVec3 b = m_data.vertices[m_data.indices[polygon.mIndexBase + i]] - origin;
            const PxVec3 c = m_data.vertices[m_data.indices[polygon.mIndexBase + i + 1]] - origin;
            // Six times the signed volume of the tetrahedron, positive for a polygon wound
            // counter-clockwise seen from outside. A cube of side 2 gives 4 for each of its 12
            // triangles, so the volume sums to 12 * 4 / 6 = 8.
            const double det = double(a.dot(b.cross(c)));
            const double p[3][3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
            volume += det / 6.0;
            for (int r = 0; r < 3; ++r)
            {
                // The tetrahedron's centroid is (0 + a + b + c) / 4 and its volume det / 6, hence
                // the divisor 24.
                first[r] += det / 24.0 * (p[0][r] + p[1][r] + p[2][r]);
                for (int s = 0; s < 3; ++s)
                {
                    // The covariance of the tetrahedron (0, a, b, c).
                    double sum = 0.0;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            sum += p[i][r] * p[j][s] * (i == j ? 2.0 : 1.0);
                    second[r][s] += det / 120.0 * sum;
                }
            }
        }
    }
    m_volume = static_cast<PxReal>(volume);
    if (!(volume > 0.0))
        return;
    const double c[3] = {first[0] / volume, first[1] / volume, first[2] / volume};
    m_centroid = origin + PxVec3(PxReal(c[0]), PxReal(c[1]), PxReal(c[2]));
    double moved[3][3];
    // Parallel axis step: the second moments were taken about origin and are moved to the centroid
    // here. c is still relative to origin, as this needs.
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s)
            moved[r][s] = second[r][s] - volume * c[r] * c[s];
    const double trace = moved[0][0] + moved[1][1] + moved[2][2];
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s)
            m_inertia[r][s] = static_cast<PxReal>((r == s ? trace : 0.0) - moved[r][s]);
}

void PxConvexMesh::inertia(PxReal (&tensor)[3][3]) const
{
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s)
            tensor[r][s] = m_inertia[r][s];
}

bool PxConvexMesh::getPolygonData(PxU32 index, PxHullPolygon& data) const
{
    if (index >= m_data.polygons.size())
        return false;
    data = m_data.polygons[index];
    return true;
}

void PxConvexMesh::release()
{
    // A second call must not reach the count, or it would drop a reference that a shape holds.
    if (m_userReleased)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxConvexMesh::release: the mesh is already released");
    m_userReleased = true;
    releaseReference();
}

void PxConvexMesh::releaseReference()
{
    if (--m_refCount != 0)
        return;
    // Unregistering comes first because it needs the live object; after KitDelete no member may be
    // touched.
    m_physics->m_convexMeshes.remove(this);
    KitDelete(this);
}
} // namespace physicskit
