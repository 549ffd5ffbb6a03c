/*
 * Bounds an actor's compound in world space: a lone child lends its own box, while none or several
 * fall back to Bullet's box for the whole compound.
 */
#include "Platform/PhysicsKit/KitCompoundShape.h"

namespace physicskit
{
void KitCompoundShape::getAabb(const btTransform& transform, btVector3& aabbMin, btVector3& aabbMax) const
{
    if (getNumChildShapes() != 1)
    {
        btCompoundShape::getAabb(transform, aabbMin, aabbMax);
        return;
    }
    const btTransform& child = getChildTransform(0);
    // Both branches give the same box; an identity child just skips the product.
    if (IsIdentity(child))
        getChildShape(0)->getAabb(transform, aabbMin, aabbMax);
    else
        getChildShape(0)->getAabb(transform * child, aabbMin, aabbMax);
    const btVector3 margin(getMargin(), getMargin(), getMargin());
    aabbMin -= margin;
    aabbMax += margin;
}
} // namespace physicskit
