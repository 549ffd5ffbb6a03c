#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>
#include <vector>

class Collider;
class Rigidbody;

namespace physicskit
{
class PxJoint;
}

// One contact point of a collision, as the kit reported it (the normal
// points from collider B towards collider A).
struct ContactPoint
{
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    Vector3f point;
    Vector3f normal;
    float separation = 0.0f;
};

// The argument of "OnCollisionEnter", "OnCollisionExit" and "OnCollisionStay":
// one reported shape pair, seen from side A (perspective 0) or side B (1).
struct Collision
{
    // The kit's pair-flag bits: 4 touch found, 8 touch persists, 16 touch lost.
    static constexpr int32_t kTouchFound = 4;
    static constexpr int32_t kTouchPersists = 8;
    static constexpr int32_t kTouchLost = 16;

    int32_t events = 0;
    uint8_t perspective = 0;
    // Null for a static side.
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    // The sum over the contact points.
    Vector3f impulse = Vector3f::zero;
    // Of A minus that of B; a side that is not simulated counts as at rest.
    Vector3f relativeVelocity = Vector3f::zero;
    std::vector<ContactPoint, stl_allocator<ContactPoint, kMemPhysics>> contacts;
};

// A component that owns a kit joint: it stores itself as the joint's user
// data, so that a break is reported to its game object with "OnJointBreak".
class KitJointOwner
{
public:
    virtual ~KitJointOwner() {}
    // Null once the joint is gone.
    virtual physicskit::PxJoint* GetKitJoint() const = 0;
};
