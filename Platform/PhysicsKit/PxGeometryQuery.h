#pragma once

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxQueryReport.h"

// Queries against single geometries at poses, without a scene.
namespace physicskit
{
class PxGeometryQuery
{
public:
    // At most maxHits hits (one per geometry: the nearest) into rayHits; the
    // count written. A ray that starts inside a solid geometry hits at
    // distance 0.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geom, const PxTransform& pose,
                         PxReal maxDist, PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits);
    // geom0 (box, sphere, capsule or convex mesh) moved from pose0 along
    // unitDir against geom1 at pose1.
    static bool sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geom0, const PxTransform& pose0,
                      const PxGeometry& geom1, const PxTransform& pose1, PxSweepHit& sweepHit,
                      PxHitFlags hitFlags = PxHitFlag::eDEFAULT);
    // Distance to a box, sphere, capsule or convex mesh, 0 inside; the
    // geometry's nearest point (the point itself inside). -1 with a report
    // for other geometries.
    static PxReal pointDistance(const PxVec3& point, const PxGeometry& geom, const PxTransform& pose,
                                PxVec3* closestPoint = nullptr);
    // The world box around the geometry, its extents scaled by inflation.
    static PxBounds3 getWorldBounds(const PxGeometry& geom, const PxTransform& pose, PxReal inflation = 1.01f);
};
} // namespace physicskit
