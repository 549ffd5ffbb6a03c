#pragma once

#include <btBulletDynamicsCommon.h>

// An actor's Bullet shape: its shapes as the children of a compound. With
// one child the bounds are that child's own, grown by the compound's margin
// (which covers the contact offsets): a turning sphere keeps a sphere's
// bounds instead of those of a turning box.
namespace physicskit
{
class KitCompoundShape : public btCompoundShape
{
public:
    KitCompoundShape() : btCompoundShape(false, 0) {}

    void getAabb(const btTransform& transform, btVector3& aabbMin, btVector3& aabbMax) const override;
};

// Whether the transform leaves every point where it is (exactly, as a
// child placed at its parent's origin is).
inline bool IsIdentity(const btTransform& transform)
{
    const btMatrix3x3& basis = transform.getBasis();
    return transform.getOrigin() == btVector3(0, 0, 0) && basis[0] == btVector3(1, 0, 0) &&
           basis[1] == btVector3(0, 1, 0) && basis[2] == btVector3(0, 0, 1);
}
} // namespace physicskit
