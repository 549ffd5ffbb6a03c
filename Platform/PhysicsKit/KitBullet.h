#pragma once

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxTransform.h"

#include <btBulletDynamicsCommon.h>

// Conversions between the kit's value types and Bullet's.
namespace physicskit
{
class PxRigidActor;

inline btVector3 ToBt(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBt(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform ToBt(const PxTransform& t)
{
    return btTransform(ToBt(t.q), ToBt(t.p));
}
inline PxVec3 ToPx(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline PxQuat ToPx(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline PxTransform ToPx(const btTransform& t)
{
    return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation()));
}

inline PxRigidActor* ActorOf(const btCollisionObject* object)
{
    return static_cast<PxRigidActor*>(object->getUserPointer());
}

// A Bullet shape for a valid geometry, with a margin fitted to its size;
// null when out of memory.
btCollisionShape* CreateBulletShape(const PxGeometry& geometry);
// Where the Bullet shape's origin sits in the geometry's frame: Bullet
// centres height fields on their bounds; every other shape sits at 0.
PxTransform BulletShapeOffset(const PxGeometryHolder& geometry);
} // namespace physicskit
