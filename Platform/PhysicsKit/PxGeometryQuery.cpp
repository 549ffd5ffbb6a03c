/*
 * Answers one-off ray, sweep, distance and bounds questions about geometries the caller places by
 * pose. Each call checks its input first, wraps the geometry in a PxGeometryHolder and hands the
 * work to KitQueries. Ray and sweep results come back as a KitQueryHit, which is then filled into
 * the caller's struct according to the hit flags. Sweeps also need the live physics object,
 * because they borrow its query context.
 */
#include "Platform/PhysicsKit/PxGeometryQuery.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitQueries.h"
#include "Platform/PhysicsKit/PxPhysics.h"

#include <memory>

namespace physicskit
{
namespace
{
// The call argument carries the public function's name, so a report names that function and not
// this helper. PX_KIT_REFUSE returns false from here, and each caller turns that into its own
// failure value.
bool Usable(const PxGeometry& geometry, const PxTransform& pose, const char* call)
{
    if (!geometry.isValid())
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: invalid geometry", call);
    if (!pose.isValid())
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the pose must be finite with a unit rotation", call);
    return true;
}
} // namespace

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geom,
                               const PxTransform& pose, PxReal maxDist, PxHitFlags hitFlags, PxU32 maxHits,
                               PxRaycastHit* rayHits)
{
    const char* call = "PxGeometryQuery::raycast";
    if (!KitQueries::ValidRay(origin, unitDir, maxDist, call) || !Usable(geom, pose, call))
        return 0;
    // Asking for no hits is not an error: the answer is 0 without a report.
    if (maxHits == 0 || rayHits == nullptr)
        return 0;
    const PxGeometryHolder holder(geom);
    // Height fields are cast through their Bullet shape.
    std::unique_ptr<btCollisionShape> shape(geom.getType() == PxGeometryType::eHEIGHTFIELD ? CreateBulletShape(geom)
                                                                                           : nullptr);
    KitQueryHit found;
    // On a miss the caller's buffer stays untouched.
    if (!KitQueries::Raycast({holder, shape.get(), pose}, origin, unitDir, maxDist, hitFlags, found))
        return 0;
    // Resetting first keeps old buffer contents out of any field that fill leaves alone. Only
    // element 0 is written, even when maxHits is 8.
    rayHits[0] = PxRaycastHit();
    found.fill(hitFlags, rayHits[0]);
    return 1;
}

bool PxGeometryQuery::sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geom0, const PxTransform& pose0,
                            const PxGeometry& geom1, const PxTransform& pose1, PxSweepHit& sweepHit,
                            PxHitFlags hitFlags)
{
    const char* call = "PxGeometryQuery::sweep";
    // A sweep has no origin argument, so the start position pose0.p takes its place in the ray
    // check.
    if (!KitQueries::ValidRay(pose0.p, unitDir, maxDist, call) || !Usable(geom0, pose0, call) ||
        !Usable(geom1, pose1, call))
        return false;
    // Only the moving geometry is limited here; geom1 is not put through this test.
    if (!KitQueries::Sweepable(geom0.getType()))
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER,
                      "%s: only boxes, spheres, capsules and convex meshes are swept", call);
    // PxGetPhysics gives null before creation and after release, and queryContext gives null when
    // its allocation fails. Both cases end in the one refusal below.
    PxPhysics* physics = PxGetPhysics();
    KitQueryContext* context = physics != nullptr ? physics->queryContext() : nullptr;
    if (context == nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "%s: needs the physics object", call);
    // These own the Bullet shapes; the query below gets raw pointers, so both must live until it
    // returns.
    std::unique_ptr<btCollisionShape> swept(CreateBulletShape(geom0));
    std::unique_ptr<btCollisionShape> target(CreateBulletShape(geom1));
    if (swept == nullptr || target == nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eOUT_OF_MEMORY, "%s: out of memory", call);
    const PxGeometryHolder holder0(geom0), holder1(geom1);
    KitQueryHit found;
    if (!KitQueries::Sweep(*context, {holder0, swept.get(), pose0}, unitDir, maxDist, {holder1, target.get(), pose1},
                           hitFlags, found))
        return false;
    sweepHit = PxSweepHit();
    found.fill(hitFlags, sweepHit);
    return true;
}

PxReal PxGeometryQuery::pointDistance(const PxVec3& point, const PxGeometry& geom, const PxTransform& pose,
                                      PxVec3* closestPoint)
{
    const char* call = "PxGeometryQuery::pointDistance";
    // Distances are never negative, so -1 cannot be mistaken for a result.
    if (!point.isFinite())
        PX_KIT_REFUSE(-1.0f, PxErrorCode::eINVALID_PARAMETER, "%s: the point is not finite", call);
    if (!Usable(geom, pose, call))
        return -1.0f;
    const PxGeometryHolder holder(geom);
    return KitQueries::PointDistance(point, {holder, nullptr, pose}, closestPoint);
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geom, const PxTransform& pose, PxReal inflation)
{
    const char* call = "PxGeometryQuery::getWorldBounds";
    if (!Usable(geom, pose, call))
        return PxBounds3();
    if (!PxIsFinite(inflation) || inflation < 0.0f)
        PX_KIT_REFUSE(PxBounds3(), PxErrorCode::eINVALID_PARAMETER, "%s: the inflation must be finite and at least 0",
                      call);
    const PxBounds3 bounds = KitQueries::Bounds(PxGeometryHolder(geom), pose);
    const PxVec3 centre = bounds.getCenter();
    // Inflation is a factor on the half size, not a margin. An axis from 0 to 2 has centre 1 and
    // extent 1, so 1.5 gives -0.5 to 2.5, 1 changes nothing and 0 shrinks the box to its centre.
    const PxVec3 extents = bounds.getExtents() * inflation;
    return PxBounds3(centre - extents, centre + extents);
}
} // namespace physicskit
