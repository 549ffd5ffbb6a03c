#include "Platform/PhysicsKit/PxGeometry.h"

namespace physicskit
{
namespace
{
bool Positive(PxReal value)
{
    return PxIsFinite(value) && value > 0.0f;
}
} // namespace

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
        return Positive(capsule->radius) && Positive(capsule->halfHeight);
    }
    default:
        return false;
    }
}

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
    default:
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
    default:
        return m_box;
    }
}
} // namespace physicskit
