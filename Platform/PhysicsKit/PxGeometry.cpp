/*
 * Validates geometries and copies them in and out of PxGeometryHolder. There are no virtual calls:
 * each function switches on the stored type tag and casts to the matching class, so the tag must
 * agree with the real object. A new geometry type needs a case in isValid, storeAny and any.
 */
#include "Platform/PhysicsKit/PxGeometry.h"

#include <cmath>

namespace physicskit
{
namespace
{
// The finite test turns away infinity, which the comparison alone would let through; NaN, zero and
// negatives fail as well.
bool Positive(PxReal value)
{
    return PxIsFinite(value) && value > 0.0f;
}
} // namespace

bool PxMeshScale::isValid() const
{
    // A quaternion and its negation are the same rotation, so w may be near 1 or -1.
    const bool identityRotation = std::fabs(rotation.x) < 1e-5f && std::fabs(rotation.y) < 1e-5f &&
                                  std::fabs(rotation.z) < 1e-5f && std::fabs(std::fabs(rotation.w) - 1.0f) < 1e-5f;
    return Positive(scale.x) && Positive(scale.y) && Positive(scale.z) && identityRotation;
}

bool PxGeometry::isValid() const
{
    switch (m_type)
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& e = static_cast<const PxBoxGeometry*>(this)->halfExtents;
        return Positive(e.x) && Positive(e.y) && Positive(e.z);
    }
    case PxGeometryType::eSPHERE:
        return Positive(static_cast<const PxSphereGeometry*>(this)->radius);
    case PxGeometryType::eCAPSULE:
    {
        const PxCapsuleGeometry* capsule = static_cast<const PxCapsuleGeometry*>(this);
        // A half height of zero is refused, so a capsule cannot stand in for a sphere.
        return Positive(capsule->radius) && Positive(capsule->halfHeight);
    }
    case PxGeometryType::eCONVEXMESH:
    {
        const PxConvexMeshGeometry* convex = static_cast<const PxConvexMeshGeometry*>(this);
        // Only the pointer is tested for null; the mesh's contents are not looked at.
        return convex->convexMesh != nullptr && convex->scale.isValid();
    }
    case PxGeometryType::eTRIANGLEMESH:
    {
        const PxTriangleMeshGeometry* mesh = static_cast<const PxTriangleMeshGeometry*>(this);
        return mesh->triangleMesh != nullptr && mesh->scale.isValid();
    }
    case PxGeometryType::eHEIGHTFIELD:
    {
        const PxHeightFieldGeometry* field = static_cast<const PxHeightFieldGeometry*>(this);
        return field->heightField != nullptr && Positive(field->heightScale) && Positive(field->rowScale) &&
               Positive(field->columnScale);
    }
    default:
        return false;
    }
}

// Copies the geometry into the member for its type and leaves the other members with their earlier
// values. Mesh and height field pointers are copied without taking ownership.
void PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    m_type = geometry.getType();
    switch (m_type)
    {
    case PxGeometryType::eBOX:
        m_box = static_cast<const PxBoxGeometry&>(geometry);
        break;
    case PxGeometryType::eSPHERE:
        m_sphere = static_cast<const PxSphereGeometry&>(geometry);
        break;
    case PxGeometryType::eCAPSULE:
        m_capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        break;
    case PxGeometryType::eCONVEXMESH:
        m_convex = static_cast<const PxConvexMeshGeometry&>(geometry);
        break;
    case PxGeometryType::eTRIANGLEMESH:
        m_triangleMesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        break;
    case PxGeometryType::eHEIGHTFIELD:
        m_heightField = static_cast<const PxHeightFieldGeometry&>(geometry);
        break;
    default:
        // An unknown tag empties the holder instead of leaving a type that no member matches.
        m_type = PxGeometryType::eINVALID;
        break;
    }
}

const PxGeometry& PxGeometryHolder::any() const
{
    switch (m_type)
    {
    case PxGeometryType::eSPHERE:
        return m_sphere;
    case PxGeometryType::eCAPSULE:
        return m_capsule;
    case PxGeometryType::eCONVEXMESH:
        return m_convex;
    case PxGeometryType::eTRIANGLEMESH:
        return m_triangleMesh;
    case PxGeometryType::eHEIGHTFIELD:
        return m_heightField;
    // An empty holder also lands here and yields the box member, whose own tag is eBOX, so check
    // the holder's getType first.
    default:
        return m_box;
    }
}
} // namespace physicskit
