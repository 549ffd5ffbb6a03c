#pragma once

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxQueryReport.h"

#include <mutex>

class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionShape;

// Queries against one geometry at a pose, shared by the scene queries and
// PxGeometryQuery. Rays are exact for every geometry (and report a hit at
// distance 0 when they start inside a solid one); sweeps and overlaps run
// through Bullet's convex casts and closest-point algorithms.
namespace physicskit
{
struct KitQueryHit
{
    PxReal distance = 0.0f;
    PxVec3 position;
    PxVec3 normal;
    PxU32 faceIndex = 0xFFFFFFFFu;
    PxReal u = 0.0f, v = 0.0f;

    // The located fields, flagged with those of hitFlags they answer.
    void fill(PxHitFlags hitFlags, PxLocationHit& hit) const
    {
        hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE);
        hit.position = position;
        hit.normal = normal;
        hit.distance = distance;
        hit.faceIndex = faceIndex;
    }
    void fill(PxHitFlags hitFlags, PxRaycastHit& hit) const
    {
        fill(hitFlags, static_cast<PxLocationHit&>(hit));
        hit.flags |= hitFlags & PxHitFlag::eUV;
        hit.u = u;
        hit.v = v;
    }
};

// The Bullet collision algorithms behind sweeps and overlaps, for the
// physics object's lifetime; one query at a time uses them.
class KitQueryContext
{
public:
    KitQueryContext();
    ~KitQueryContext();
    std::mutex& mutex() { return m_mutex; }
    btCollisionDispatcher* dispatcher() { return m_dispatcher; }

private:
    std::mutex m_mutex;
    btCollisionConfiguration* m_configuration = nullptr;
    btCollisionDispatcher* m_dispatcher = nullptr;
};

struct KitQueries
{
    // A geometry as a query sees it: the kit's description and its Bullet
    // shape.
    struct Target
    {
        const PxGeometryHolder& geometry;
        const btCollisionShape* shape;
        const PxTransform& pose;
    };

    // A unit direction, a finite origin, a finite distance of at least 0.
    static bool ValidRay(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, const char* call);
    // The geometries a sweep may move.
    static bool Sweepable(PxGeometryType::Enum type);

    static bool Raycast(const Target& target, const PxVec3& origin, const PxVec3& unitDir, PxReal maxDistance,
                        PxHitFlags flags, KitQueryHit& hit);
    // swept must be convex (box, sphere, capsule, convex mesh).
    static bool Sweep(KitQueryContext& context, const Target& swept, const PxVec3& unitDir, PxReal distance,
                      const Target& target, PxHitFlags flags, KitQueryHit& hit);
    static bool Overlap(KitQueryContext& context, const Target& a, const Target& b);
    // Distance from the point to a convex geometry (0 inside), with the
    // nearest point of the geometry; -1 for a triangle mesh.
    static PxReal PointDistance(const PxVec3& point, const Target& target, PxVec3* closest);
    static PxBounds3 Bounds(const PxGeometryHolder& geometry, const PxTransform& pose);
};
} // namespace physicskit
