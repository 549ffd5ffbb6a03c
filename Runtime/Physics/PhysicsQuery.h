#pragma once

#include "Platform/PhysicsKit/PxQueryFiltering.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>

// Whether a query sees trigger colliders.
enum QueryTriggerInteraction : int32_t
{
    // The physics settings' queries-hit-triggers choice.
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// The scene queries' filter: no hit for the ignored actor, for triggers
// unless they are hit, for bodies that detect no collisions, for a shape
// whose collider and the query's collider (named by the query's filter
// data) ignore each other, and for layers outside the mask. A hit that
// starts inside its shape (distance 0) is dropped when the post-filter runs.
class CastFilter : public physicskit::PxQueryFilterCallback
{
public:
    CastFilter(physicskit::PxQueryHitType::Enum hitType, int32_t layerMask, bool hitTriggers,
               const physicskit::PxRigidActor* ignoredActor = nullptr);

    physicskit::PxQueryHitType::Enum preFilter(const physicskit::PxFilterData& queryData,
                                               const physicskit::PxShape* shape, const physicskit::PxRigidActor* actor,
                                               physicskit::PxHitFlags& queryFlags) override;
    physicskit::PxQueryHitType::Enum postFilter(const physicskit::PxFilterData& queryData,
                                                const physicskit::PxQueryHit& hit) override;

private:
    physicskit::PxQueryHitType::Enum m_HitType;
    const physicskit::PxRigidActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// The scene queries of the physics manager's scene and the closest point of
// a collider. Rays take a unit direction; a maximum distance of +infinity
// reaches as far as the kit goes. The block's buffers are shared by every
// query that collects: one query at a time (main thread, or under the
// raycast interface's lock).
class PhysicsQuery
{
public:
    PhysicsQuery();
    virtual ~PhysicsQuery();
    PhysicsQuery(const PhysicsQuery&) = delete;
    PhysicsQuery& operator=(const PhysicsQuery&) = delete;

    // The closest hit into hit.
    virtual bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                                int32_t triggerInteraction, RaycastHit& hit, float maxDistance);
    // Whether anything is hit.
    virtual bool RaycastAny(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                            int32_t triggerInteraction, float maxDistance);
    // Every hit, in the kit's order; the list stays valid until the next call.
    virtual const dynamic_array<RaycastHit>& RaycastAllHits(const Vector3f& origin, const Vector3f& direction,
                                                            int32_t layerMask, int32_t triggerInteraction,
                                                            float maxDistance);
    // Hands every collider whose shape overlaps the box to the callback,
    // whatever the layer mask and trigger choice say; true when it reached any.
    bool OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                int32_t layerMask, int32_t triggerInteraction, PhysicsOverlapCallback callback,
                                void* userData);
    // The point of the collider, placed at position and rotation, closest to
    // point; point itself when it lies inside or the collider has no shape.
    virtual Vector3f ClosestPointOnCollider(const Collider& collider, const Vector3f& position,
                                            const Quaternionf& rotation, const Vector3f& point);

    // The shapes whose broad-phase boxes meet box, of the layer mask, with
    // triggers as the physics settings choose, on static actors only unless
    // dynamic ones are asked for: at most maxCount, height fields after the
    // others. The list stays valid until the next call.
    const dynamic_array<physicskit::PxOverlapHit>& CollectCandidateShapes(const physicskit::PxBounds3& box,
                                                                          int32_t layerMask, bool withDynamicBodies,
                                                                          int32_t maxCount);
    // A collider list for a query's own use; its room stays between calls.
    dynamic_array<Collider*>& GetColliderBuffer() { return m_Colliders; }

protected:
    dynamic_array<RaycastHit> m_Hits;

private:
    dynamic_array<physicskit::PxRaycastHit> m_RaycastTouches;
    dynamic_array<physicskit::PxOverlapHit> m_Candidates;
    dynamic_array<physicskit::PxOverlapHit> m_HeightFieldCandidates;
    dynamic_array<Collider*> m_Colliders;
};

// The query that scripts reach: the one put in place with
// SetPhysicsQueryOverride, else the physics manager's; null without either.
PhysicsQuery* GetPhysicsQueryPtr();
// Null puts the manager's query back.
void SetPhysicsQueryOverride(PhysicsQuery* query);
