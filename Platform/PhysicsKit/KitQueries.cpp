/*
 * Answers ray, sweep, overlap, point-distance and bounds questions about one shape at a given
 * pose. Rays are moved into the shape's local frame and solved there, analytically for boxes,
 * spheres, capsules and hulls, and through Bullet's tree or terrain walk for triangle meshes and
 * height fields; the result is then turned back to world space. Sweeps and overlaps first ask
 * Bullet's closest-point algorithms for the deepest contact, and a sweep casts only if the shapes
 * start apart. Those algorithms come from the context's dispatcher, which its mutex guards; the
 * remaining queries keep no shared state. Argument checks stand apart from the queries, which
 * don't repeat them.
 */
#include "Platform/PhysicsKit/KitQueries.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxHeightField.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include <algorithm>
#include <cmath>

namespace physicskit
{
namespace
{
// How far a direction's length may be from 1: a length of 1.0005 passes, 1.002 is refused.
constexpr PxReal kUnitTolerance = 1e-3f;

// Takes points and directions into a mesh's unscaled frame. The same division carries a plane
// normal the other way, from unscaled to scaled, since normals transform by the inverse of the
// scale. No component of b may be zero.
PxVec3 Divide(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(a.x / b.x, a.y / b.y, a.z / b.z);
}

// Ray entry and exit of a box [lo, hi]; false when it misses.
bool RayBox(const PxVec3& o, const PxVec3& d, const PxVec3& lo, const PxVec3& hi, PxReal& enter, PxReal& exit,
            int& axis, PxReal& side)
{
    // Slab test: the interval of t inside the box starts as the whole line and each axis narrows
    // it. For the box -1..1 with o = (-3, 0, 0) and d = (1, 0, 0), x gives t1 = 2 and t2 = 4, so
    // enter = 2, exit = 4, axis = 0 and side = -1.
    enter = -PX_MAX_F32;
    exit = PX_MAX_F32;
    axis = -1;
    side = 0.0f;
    const PxReal oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z};
    const PxReal la[3] = {lo.x, lo.y, lo.z}, ha[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to this slab never crosses its faces. Dividing would give 0 / 0, a NaN,
        // for an origin lying exactly on a face, so only the origin's position is tested.
        if (da[i] == 0.0f)
        {
            if (oa[i] < la[i] || oa[i] > ha[i])
                return false;
            continue;
        }
        PxReal t1 = (la[i] - oa[i]) / da[i], t2 = (ha[i] - oa[i]) / da[i];
        PxReal s = -1.0f;
        if (t1 > t2)
        {
            // The ray runs towards negative values on this axis, so it enters through the high
            // face, whose outward normal is positive.
            std::swap(t1, t2);
            s = 1.0f;
        }
        // The last slab to be entered is the face that is hit. On an exact tie, as at an edge, the
        // earlier axis keeps the normal.
        if (t1 > enter)
        {
            enter = t1;
            axis = i;
            side = s;
        }
        exit = std::min(exit, t2);
        if (enter > exit)
            return false;
    }
    // True holds for the whole line: a box behind the origin has a negative exit, which callers
    // test themselves, and an origin inside gives a negative enter.
    return true;
}

// Solves t * t + 2 * b * t + c = 0, which has no factor on t * t because d must be a unit vector.
// With r = 1 at the origin, o = (-3, 0, 0) and d = (1, 0, 0): b = -3, c = 8, disc = 1, t = 2.
bool RaySphere(const PxVec3& o, const PxVec3& d, const PxVec3& centre, PxReal r, PxReal& t)
{
    const PxVec3 m = o - centre;
    const PxReal b = m.dot(d);
    const PxReal c = m.dot(m) - r * r;
    const PxReal disc = b * b - c;
    if (disc < 0.0f)
        return false;
    // Only the nearer root is taken, so an origin inside the sphere yields a negative t and false.
    // Callers deal with a start inside before they come here.
    t = -b - std::sqrt(disc);
    return t >= 0.0f;
}

// A capsule's axis runs along local x, from -halfHeight to halfHeight. Also returns the axis point
// nearest to p, from which the capsule's surface normal points outwards.
PxReal SegmentDistanceSquared(const PxVec3& p, PxReal halfHeight, PxVec3& nearest)
{
    nearest = PxVec3(std::clamp(p.x, -halfHeight, halfHeight), 0.0f, 0.0f);
    return (p - nearest).magnitudeSquared();
}

// Ray against a triangle mesh's tree, in the mesh's own (unscaled) frame.
struct MeshRay : btTriangleCallback
{
    // In a scaled mesh's frame the direction is usually not of unit length. It is left so, because
    // t then remains the distance along the original ray.
    btVector3 origin, direction;
    bool bothSides;
    // Both the limit and the result: it starts at the longest distance allowed and shrinks with
    // each accepted triangle, so the order in which triangles arrive doesn't matter.
    btScalar best;
    int triangle = -1;
    // Weights of the triangle's second and third corners at the hit; the first corner has 1 - u -
    // v.
    btScalar u = 0, v = 0;
    btVector3 normal;

    // Solves origin + t * direction = tri[0] + u * e1 + v * e2 by cross products. For the corners
    // (0, 0, 0), (1, 0, 0), (0, 1, 0) and a ray from (0.25, 0.25, 1) along (0, 0, -1): det = 1, u
    // = 0.25, v = 0.25, t = 1.
    void processTriangle(btVector3* tri, int, int triangleIndex) override
    {
        const btVector3 e1 = tri[1] - tri[0];
        const btVector3 e2 = tri[2] - tri[0];
        const btVector3 p = direction.cross(e2);
        const btScalar det = e1.dot(p);
        // det > 0: the ray meets the front (counter-clockwise) side.
        if (det == 0.0f || (!bothSides && det < 0.0f))
            return;
        // Written so that a NaN (from a sliver whose det is denormal)
        // fails every test.
        const btScalar inv = 1.0f / det;
        const btVector3 s = origin - tri[0];
        const btScalar bu = s.dot(p) * inv;
        if (!(bu >= 0.0f && bu <= 1.0f))
            return;
        const btVector3 q = s.cross(e1);
        const btScalar bv = direction.dot(q) * inv;
        if (!(bv >= 0.0f && bu + bv <= 1.0f))
            return;
        const btScalar t = e2.dot(q) * inv;
        if (!(t >= 0.0f && t <= best))
            return;
        best = t;
        triangle = triangleIndex;
        u = bu;
        v = bv;
        // Facing the ray, also for a back face.
        normal = det > 0.0f ? e1.cross(e2) : e2.cross(e1);
    }
};

// Expects o and d in the shape's frame, with d of unit length. Writes to hit only when it returns
// true, and leaves position to the caller. An origin inside a box, sphere, capsule or hull is a
// hit at distance 0 against the ray; triangle meshes and height fields have no such test. Only the
// height field reads the Bullet shape, the others work from the geometry.
bool RaycastLocal(const PxGeometryHolder& geometry, const btCollisionShape* shape, const PxVec3& o, const PxVec3& d,
                  PxReal maxDistance, PxHitFlags flags, KitQueryHit& hit, PxVec3& normal)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& e = geometry.box().halfExtents;
        PxReal enter, exit, side;
        int axis;
        if (!RayBox(o, d, -e, e, enter, exit, axis, side) || exit < 0.0f)
            return false;
        // RayBox succeeded and exit isn't negative, so an entry at or before 0 means that the
        // origin is in the box or on its surface.
        if (enter <= 0.0f)
        {
            hit.distance = 0.0f;
            normal = -d;
            return true;
        }
        if (enter > maxDistance)
            return false;
        hit.distance = enter;
        normal = PxVec3(axis == 0 ? side : 0.0f, axis == 1 ? side : 0.0f, axis == 2 ? side : 0.0f);
        return true;
    }
    case PxGeometryType::eSPHERE:
    {
        const PxReal r = geometry.sphere().radius;
        if (o.magnitudeSquared() <= r * r)
        {
            hit.distance = 0.0f;
            normal = -d;
            return true;
        }
        PxReal t;
        if (!RaySphere(o, d, PxVec3(), r, t) || t > maxDistance)
            return false;
        hit.distance = t;
        normal = (o + d * t) * (1.0f / r);
        return true;
    }
    case PxGeometryType::eCAPSULE:
    {
        const PxReal r = geometry.capsule().radius;
        const PxReal h = geometry.capsule().halfHeight;
        PxVec3 nearest;
        // This must come before the end spheres: they lie within the capsule, so an origin inside
        // one has been answered by the time RaySphere is asked.
        if (SegmentDistanceSquared(o, h, nearest) <= r * r)
        {
            hit.distance = 0.0f;
            normal = -d;
            return true;
        }
        PxReal best = PX_MAX_F32;
        for (const PxReal end : {-h, h})
        {
            PxReal t;
            if (RaySphere(o, d, PxVec3(end, 0.0f, 0.0f), r, t) && t < best)
                best = t;
        }
        // The side is an infinite cylinder about x, so only y and z enter the quadratic, and a is
        // below 1 for a slanted ray. When a is 0 the ray runs along the axis and can only meet the
        // end spheres.
        const PxReal a = d.y * d.y + d.z * d.z;
        if (a > 0.0f)
        {
            const PxReal b = o.y * d.y + o.z * d.z;
            const PxReal c = o.y * o.y + o.z * o.z - r * r;
            const PxReal disc = b * b - a * c;
            if (disc >= 0.0f)
            {
                const PxReal t = (-b - std::sqrt(disc)) / a;
                // A cylinder hit beyond the segment's ends is not on the capsule; the end spheres
                // cover that part. With r = 1, h = 2, o = (0, 3, 0) and d = (0, -1, 0): a = 1, b =
                // -3, c = 8, t = 2 at x = 0, which counts.
                if (t >= 0.0f && std::fabs(o.x + d.x * t) <= h && t < best)
                    best = t;
            }
        }
        if (best > maxDistance)
            return false;
        hit.distance = best;
        const PxVec3 p = o + d * best;
        SegmentDistanceSquared(p, h, nearest);
        normal = (p - nearest).getNormalized();
        return true;
    }
    case PxGeometryType::eCONVEXMESH:
    {
        // In the mesh's frame the ray keeps its parameter: x' = x / s.
        const PxConvexMesh& mesh = *geometry.convexMesh().convexMesh;
        const PxVec3& s = geometry.convexMesh().scale.scale;
        const PxVec3 mo = Divide(o, s), md = Divide(d, s);
        // The hull is the space behind all its planes, so each plane cuts the interval
        // enter..exit. Starting exit at maxDistance makes a hull that begins too far away fail the
        // same enter > exit test as a miss.
        PxReal enter = 0.0f, exit = maxDistance;
        PxVec3 enterNormal;
        bool inside = true;
        for (PxU32 i = 0; i < mesh.getNbPolygons(); ++i)
        {
            PxHullPolygon polygon;
            mesh.getPolygonData(i, polygon);
            const PxVec3 n(polygon.mPlane[0], polygon.mPlane[1], polygon.mPlane[2]);
            const PxReal distance = n.dot(mo) + polygon.mPlane[3];
            const PxReal rate = n.dot(md);
            inside = inside && distance <= 0.0f;
            if (rate == 0.0f)
            {
                if (distance > 0.0f)
                    return false;
                continue;
            }
            // For the plane x = 1 at scale 2, a ray from x = 5 along -x has mo.x = 2.5 and md.x =
            // -0.5. Then distance = 1.5, rate = -0.5 and t = 3, which is x = 2 on the scaled hull.
            // A negative rate enters the plane's half-space, a positive one leaves it.
            const PxReal t = -distance / rate;
            if (rate < 0.0f)
            {
                if (t > enter)
                {
                    enter = t;
                    enterNormal = n;
                }
            }
            else
                exit = std::min(exit, t);
            if (enter > exit)
                return false;
        }
        // Behind every plane, the entering planes have t at or below 0 and the leaving ones t at
        // or above 0, so the loop can't have rejected such an origin.
        if (inside)
        {
            hit.distance = 0.0f;
            normal = -d;
            return true;
        }
        hit.distance = enter;
        // A plane's normal divides by the scale: (1, 1, 0) under the scale (2, 1, 1) becomes (0.5,
        // 1, 0) before it is normalised.
        normal = Divide(enterNormal, s).getNormalized();
        return true;
    }
    case PxGeometryType::eTRIANGLEMESH:
    {
        const PxTriangleMesh& mesh = *geometry.triangleMesh().triangleMesh;
        const PxVec3& s = geometry.triangleMesh().scale.scale;
        const PxVec3 mo = Divide(o, s), md = Divide(d, s);
        // The tree takes a segment: clip the ray to the mesh's bounds first.
        const PxBounds3 bounds = mesh.getLocalBounds();
        // A flat mesh has bounds without thickness, and the clipped segment could shrink to a
        // point. A side 10 long grows by 0.0101 at each end.
        const PxVec3 pad = (bounds.maximum - bounds.minimum) * 1e-3f + PxVec3(1e-4f);
        PxReal enter, exit, side;
        int axis;
        if (!RayBox(mo, md, bounds.minimum - pad, bounds.maximum + pad, enter, exit, axis, side) || exit < 0.0f ||
            enter > maxDistance)
            return false;
        // An origin within the bounds has a negative entry, and the segment must not begin behind
        // it.
        enter = std::max(enter, 0.0f);
        exit = std::min(exit, maxDistance);
        MeshRay ray;
        // The triangle test uses the full ray's origin, not the clipped start, so best is already
        // measured from the origin and enter must not be added to it.
        ray.origin = ToBt(mo);
        ray.direction = ToBt(md);
        ray.bothSides = (flags & PxHitFlag::eMESH_BOTH_SIDES) != 0;
        ray.best = maxDistance;
        mesh.bulletTree()->performRaycast(&ray, ToBt(mo + md * enter), ToBt(mo + md * exit));
        if (ray.triangle < 0)
            return false;
        hit.distance = ray.best;
        hit.faceIndex = static_cast<PxU32>(ray.triangle);
        hit.u = ray.u;
        hit.v = ray.v;
        normal = Divide(ToPx(ray.normal), s).getNormalized();
        return true;
    }
    case PxGeometryType::eHEIGHTFIELD:
    {
        // Bullet's field, centred on its bounds, scaled in place; hit from
        // either side.
        if (shape == nullptr)
            return false;
        // The cast is unchecked: the shape passed with a height field geometry has to be Bullet's
        // terrain shape.
        const btHeightfieldTerrainShape& terrain = *static_cast<const btHeightfieldTerrainShape*>(shape);
        const PxVec3 bo = o - BulletShapeOffset(geometry).p;
        // Bullet walks the field's cells up to the segment's end, inside the
        // field or not: clip the ray to the field's bounds first.
        btVector3 lo, hi;
        terrain.getAabb(btTransform::getIdentity(), lo, hi);
        PxReal enter, exit, side;
        int axis;
        if (!RayBox(bo, d, ToPx(lo), ToPx(hi), enter, exit, axis, side) || exit < 0.0f || enter > maxDistance)
            return false;
        enter = std::max(enter, 0.0f);
        exit = std::min(exit, maxDistance);
        MeshRay ray;
        ray.origin = ToBt(bo);
        ray.direction = ToBt(d);
        ray.bothSides = true;
        ray.best = maxDistance;
        terrain.performRaycast(&ray, ToBt(bo + d * enter), ToBt(bo + d * exit));
        if (ray.triangle < 0)
            return false;
        hit.distance = ray.best;
        normal = ToPx(ray.normal).getNormalized();
        return true;
    }
    default:
        return false;
    }
}

// The deepest contact Bullet's closest-point algorithms find between two
// objects, as the direction that frees the first and the depth (negative
// inside).
struct Deepest : btManifoldResult
{
    // Remembers which object the caller put first, as the algorithm may hand its manifold the two
    // objects in the other order.
    Deepest(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b)
        : btManifoldResult(a, b), first(a->getCollisionObject())
    {
    }
    void addContactPoint(const btVector3& normalOnB, const btVector3& pointOnB, btScalar depth) override
    {
        // Keeps the smallest depth, which is the deepest one: -0.3 replaces -0.1. The base method
        // isn't called, so contacts are only looked at here and not added to the manifold.
        if (found && depth >= this->depth)
            return;
        // The normal lies on the manifold's second object.
        const bool swapped = m_manifoldPtr != nullptr && m_manifoldPtr->getBody0() != first;
        found = true;
        this->depth = depth;
        // normalOnB points from the second object to the first, the way that frees the first. If
        // the order was swapped it would free the other one, so it is negated.
        freeing = swapped ? -normalOnB : normalOnB;
        point = pointOnB;
    }
    const btCollisionObject* first;
    bool found = false;
    btScalar depth = 0;
    btVector3 freeing{0, 0, 0};
    btVector3 point{0, 0, 0};
};

// Returns true for any point the algorithm reports, including one with a positive depth, where the
// shapes are still apart. Callers must test depth <= 0 to learn of contact. False also covers
// pairs of shapes that have no algorithm.
bool Penetration(KitQueryContext& context, const KitQueries::Target& a, const KitQueries::Target& b, btScalar& depth,
                 btVector3& freeing, btVector3& point)
{
    btCollisionObject objectA, objectB;
    objectA.setCollisionShape(const_cast<btCollisionShape*>(a.shape));
    objectB.setCollisionShape(const_cast<btCollisionShape*>(b.shape));
    // Bullet's shape may be centred differently from the geometry, so the offset is applied before
    // the pose.
    const btTransform ta = ToBt(a.pose * BulletShapeOffset(a.geometry));
    const btTransform tb = ToBt(b.pose * BulletShapeOffset(b.geometry));
    objectA.setWorldTransform(ta);
    objectB.setWorldTransform(tb);
    btCollisionObjectWrapper wa(nullptr, a.shape, &objectA, ta, -1, -1);
    btCollisionObjectWrapper wb(nullptr, b.shape, &objectB, tb, -1, -1);
    // The dispatcher's algorithm and manifold storage is shared by the queries of this context, so
    // the lock is held from finding the algorithm until it has been freed.
    std::lock_guard<std::mutex> lock(context.mutex());
    btCollisionDispatcher* dispatcher = context.dispatcher();
    btCollisionAlgorithm* algorithm = dispatcher->findAlgorithm(&wa, &wb, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (algorithm == nullptr)
        return false;
    Deepest result(&wa, &wb);
    btDispatcherInfo info;
    algorithm->processCollision(&wa, &wb, info, &result);
    // The algorithm lies in memory the dispatcher handed out, so it is destroyed by hand and the
    // memory given back, not deleted. The destructor must run first, while that memory is still
    // the algorithm's.
    algorithm->~btCollisionAlgorithm();
    dispatcher->freeCollisionAlgorithm(algorithm);
    if (!result.found)
        return false;
    depth = result.depth;
    freeing = result.freeing;
    point = result.point;
    return true;
}

// The closest convex cast hit, with the triangle of a mesh.
struct SweepResult : btCollisionWorld::ConvexResultCallback
{
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        (void)normalInWorldSpace;
        // Bullet reports a hit only if it is nearer than this fraction, so lowering it leaves the
        // nearest hit in the fields at the end.
        m_closestHitFraction = result.m_hitFraction;
        normal = result.m_hitNormalLocal;
        point = result.m_hitPointLocal;
        // Bullet gives shape info for the parts of a mesh; a plain convex target has none and
        // keeps -1.
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return result.m_hitFraction;
    }
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
    int triangle = -1;
};
} // namespace

KitQueryContext::KitQueryContext()
{
    m_configuration = new btDefaultCollisionConfiguration();
    m_dispatcher = new btCollisionDispatcher(m_configuration);
}

KitQueryContext::~KitQueryContext()
{
    // The dispatcher uses the configuration, so it goes first.
    delete m_dispatcher;
    delete m_configuration;
}

// Each vector is tested for being finite before its length is compared, because a NaN would pass
// the tolerance test: comparisons with NaN are false.
bool KitQueries::ValidRay(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, const char* call)
{
    if (!origin.isFinite())
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the origin is not finite", call);
    if (!unitDir.isFinite() || std::fabs(unitDir.magnitude() - 1.0f) > kUnitTolerance)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the direction is not a unit vector", call);
    if (!PxIsFinite(distance) || distance < 0.0f)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the distance must be finite and at least 0", call);
    return true;
}

// Sweep casts the swept shape to btConvexShape without a check, so these types are the only ones
// it may be given as the moving shape. The target isn't bound by this.
bool KitQueries::Sweepable(PxGeometryType::Enum type)
{
    return type == PxGeometryType::eBOX || type == PxGeometryType::eSPHERE || type == PxGeometryType::eCAPSULE ||
           type == PxGeometryType::eCONVEXMESH;
}

// The pose only rotates and moves, so d stays a unit vector and the local distance is also the
// world distance. On a miss, hit is left in its cleared state.
bool KitQueries::Raycast(const Target& target, const PxVec3& origin, const PxVec3& unitDir, PxReal maxDistance,
                         PxHitFlags flags, KitQueryHit& hit)
{
    const PxVec3 o = target.pose.transformInv(origin);
    const PxVec3 d = target.pose.q.rotateInv(unitDir);
    PxVec3 normal;
    hit = KitQueryHit();
    if (!RaycastLocal(target.geometry, target.shape, o, d, maxDistance, flags, hit, normal))
        return false;
    hit.position = origin + unitDir * hit.distance;
    // A hit at distance 0 gets the reversed direction whatever the shape, including a mesh
    // triangle touched right at the origin.
    hit.normal = hit.distance == 0.0f ? -unitDir : target.pose.q.rotate(normal);
    return true;
}

// A start in contact is settled before the cast, which therefore only sees shapes that begin
// apart. The caller must pass a unit direction and a swept shape that Sweepable accepts.
bool KitQueries::Sweep(KitQueryContext& context, const Target& swept, const PxVec3& unitDir, PxReal distance,
                       const Target& target, PxHitFlags flags, KitQueryHit& hit)
{
    hit = KitQueryHit();
    btScalar depth;
    btVector3 freeing, point;
    if (Penetration(context, swept, target, depth, freeing, point) && depth <= 0.0f)
    {
        // Starts in contact: distance 0, or with eMTD the depth as a
        // negative distance along the direction that frees the swept one.
        if ((flags & PxHitFlag::eMTD) && depth < 0.0f)
        {
            // A depth of -0.2 gives distance -0.2: moving the swept shape 0.2 along the normal
            // frees it. Shapes that merely touch, at depth 0, take the other branch even with
            // eMTD.
            hit.distance = depth;
            hit.normal = ToPx(freeing).getNormalized();
            hit.position = ToPx(point);
        }
        else
        {
            hit.distance = 0.0f;
            hit.normal = -unitDir;
            hit.position = swept.pose.p;
        }
        return true;
    }
    // A sweep of no length can only report the contact it starts in.
    if (distance <= 0.0f)
        return false;
    const btTransform from = ToBt(swept.pose);
    btTransform to = from;
    to.setOrigin(from.getOrigin() + ToBt(unitDir * distance));
    btCollisionObject object;
    object.setCollisionShape(const_cast<btCollisionShape*>(target.shape));
    const btTransform targetPose = ToBt(target.pose * BulletShapeOffset(target.geometry));
    object.setWorldTransform(targetPose);
    SweepResult result;
    btCollisionWorld::objectQuerySingle(static_cast<const btConvexShape*>(swept.shape), from, to, &object, target.shape,
                                        targetPose, result, 0.0f);
    // Bullet counts a hit only when its fraction is below 1, so one exactly at the end of the
    // sweep is a miss.
    if (!result.hasHit())
        return false;
    // The fraction is of the whole path: 0.25 of a sweep of 8 is a distance of 2.
    hit.distance = result.m_closestHitFraction * distance;
    PxVec3 normal = ToPx(result.normal).getNormalized();
    // The reported normal must oppose the motion: for a sweep along +x, (1, 0, 0) is turned into
    // (-1, 0, 0).
    if (normal.dot(unitDir) > 0.0f)
        normal = -normal;
    hit.normal = normal;
    hit.position = ToPx(result.point);
    if (target.geometry.getType() == PxGeometryType::eTRIANGLEMESH && result.triangle >= 0)
        hit.faceIndex = static_cast<PxU32>(result.triangle);
    return true;
}

bool KitQueries::Overlap(KitQueryContext& context, const Target& a, const Target& b)
{
    btScalar depth;
    btVector3 freeing, point;
    // Shapes that just touch overlap as well, the same rule by which a sweep starts in contact.
    return Penetration(context, a, b, depth, freeing, point) && depth <= 0.0f;
}

PxReal KitQueries::PointDistance(const PxVec3& point, const Target& target, PxVec3* closest)
{
    const PxVec3 p = target.pose.transformInv(point);
    // Cases that find the point inside leave this as it is, so the distance comes out as exactly
    // 0.
    PxVec3 nearest = p;
    switch (target.geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& e = target.geometry.box().halfExtents;
        nearest = PxVec3(std::clamp(p.x, -e.x, e.x), std::clamp(p.y, -e.y, e.y), std::clamp(p.z, -e.z, e.z));
        break;
    }
    case PxGeometryType::eSPHERE:
    {
        const PxReal r = target.geometry.sphere().radius;
        if (p.magnitude() > r)
            nearest = p.getNormalized() * r;
        break;
    }
    case PxGeometryType::eCAPSULE:
    {
        const PxReal r = target.geometry.capsule().radius;
        PxVec3 axis;
        if (SegmentDistanceSquared(p, target.geometry.capsule().halfHeight, axis) > r * r)
            nearest = axis + (p - axis).getNormalized() * r;
        break;
    }
    case PxGeometryType::eCONVEXMESH:
    {
        // The hull's closest point: the nearest of the point's projections
        // on each polygon, found by clipping to the polygon's edges.
        const PxConvexMesh& mesh = *target.geometry.convexMesh().convexMesh;
        const PxVec3& s = target.geometry.convexMesh().scale.scale;
        bool inside = true;
        PxReal best = PX_MAX_F32;
        for (PxU32 i = 0; i < mesh.getNbPolygons(); ++i)
        {
            PxHullPolygon polygon;
            mesh.getPolygonData(i, polygon);
            const PxU8* loop = mesh.getIndexBuffer() + polygon.mIndexBase;
            // Left without normalising, as only the sign of the dot product is used. Polygons the
            // point lies behind are skipped, since a hull's closest point to an outside point is
            // on a polygon facing it.
            const PxVec3 n = Divide(PxVec3(polygon.mPlane[0], polygon.mPlane[1], polygon.mPlane[2]), s);
            const PxVec3 a0 = mesh.getVertices()[loop[0]].multiply(s);
            if (n.dot(p - a0) <= 0.0f)
                continue;
            inside = false;
            // Fan triangles of the scaled polygon: closest point on each.
            for (PxU32 k = 1; k + 1 < polygon.mNbVerts; ++k)
            {
                const PxVec3 b0 = mesh.getVertices()[loop[k]].multiply(s);
                const PxVec3 c0 = mesh.getVertices()[loop[k + 1]].multiply(s);
                btVector3 q;
                const btVector3 bp = ToBt(p), ba = ToBt(a0), bb = ToBt(b0), bc = ToBt(c0);
                // Ericson's closest point on a triangle.
                const btVector3 ab = bb - ba, ac = bc - ba, ap = bp - ba;
                // Each pair holds the offset from one corner projected on the edges ab and ac. The
                // chain of tests below uses their signs to tell whether a corner, an edge or the
                // inside is nearest.
                const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
                const btVector3 bpv = bp - bb;
                const btScalar d3 = ab.dot(bpv), d4 = ac.dot(bpv);
                const btVector3 cp = bp - bc;
                const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
                // Unscaled weights of the corners c, b and a. With a = (0, 0, 0), b = (1, 0, 0), c
                // = (0, 1, 0) and the point (0.25, 0.25, 1), vc = 0.25, vb = 0.25 and va = 0.5, so
                // the inner case gives q = (0.25, 0.25, 0).
                const btScalar vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
                if (d1 <= 0 && d2 <= 0)
                    q = ba;
                else if (d3 >= 0 && d4 <= d3)
                    q = bb;
                else if (vc <= 0 && d1 >= 0 && d3 <= 0)
                    q = ba + ab * (d1 / (d1 - d3));
                else if (d6 >= 0 && d5 <= d6)
                    q = bc;
                else if (vb <= 0 && d2 >= 0 && d6 <= 0)
                    q = ba + ac * (d2 / (d2 - d6));
                else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
                    q = bb + (bc - bb) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
                else
                {
                    const btScalar denom = 1.0f / (va + vb + vc);
                    q = ba + ab * (vb * denom) + ac * (vc * denom);
                }
                const PxReal distance = (ToPx(q) - p).magnitudeSquared();
                if (distance < best)
                {
                    best = distance;
                    nearest = ToPx(q);
                }
            }
        }
        if (inside)
            nearest = p;
        break;
    }
    default:
        PX_KIT_REFUSE(-1.0f, PxErrorCode::eINVALID_PARAMETER,
                      "PxGeometryQuery::pointDistance: only boxes, spheres, capsules and convex meshes");
    }
    const PxReal distance = (p - nearest).magnitude();
    // At distance 0 the caller's own point is returned, free of the rounding of a trip to local
    // space and back.
    if (closest != nullptr)
        *closest = distance > 0.0f ? target.pose.transform(nearest) : point;
    return distance;
}

PxBounds3 KitQueries::Bounds(const PxGeometryHolder& geometry, const PxTransform& pose)
{
    // Inverted limits, so that the first corner added sets both. Spheres and capsules overwrite
    // them.
    PxVec3 lo(PX_MAX_F32), hi(-PX_MAX_F32);
    auto add = [&](const PxVec3& local)
    {
        const PxVec3 w = pose.transform(local);
        lo = PxVec3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
        hi = PxVec3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
    };
    auto addBox = [&](const PxVec3& mn, const PxVec3& mx)
    {
        // The bits of i choose the corners: i = 5 takes mx.x, mn.y and mx.z. All eight are needed
        // because a rotation can make any of them the extreme one.
        for (int i = 0; i < 8; ++i)
            add(PxVec3(i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z));
    };
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
        addBox(-geometry.box().halfExtents, geometry.box().halfExtents);
        break;
    case PxGeometryType::eSPHERE:
    {
        const PxReal r = geometry.sphere().radius;
        lo = pose.p - PxVec3(r);
        hi = pose.p + PxVec3(r);
        break;
    }
    case PxGeometryType::eCAPSULE:
    {
        const PxReal r = geometry.capsule().radius;
        const PxVec3 axis = pose.q.rotate(PxVec3(geometry.capsule().halfHeight, 0.0f, 0.0f));
        // A capsule with half height 2 and radius 0.5, turned to stand along y, has the axis (0,
        // 2, 0) and reaches (0.5, 2.5, 0.5) from its centre.
        const PxVec3 reach(std::fabs(axis.x) + r, std::fabs(axis.y) + r, std::fabs(axis.z) + r);
        lo = pose.p - reach;
        hi = pose.p + reach;
        break;
    }
    case PxGeometryType::eCONVEXMESH:
    {
        const PxConvexMesh& mesh = *geometry.convexMesh().convexMesh;
        // Going through the vertices gives tight bounds under rotation, at a cost that grows with
        // the hull.
        for (PxU32 i = 0; i < mesh.getNbVertices(); ++i)
            add(mesh.getVertices()[i].multiply(geometry.convexMesh().scale.scale));
        break;
    }
    case PxGeometryType::eTRIANGLEMESH:
    {
        const PxBounds3 local = geometry.triangleMesh().triangleMesh->getLocalBounds();
        const PxVec3& s = geometry.triangleMesh().scale.scale;
        // Rotates the mesh's local box rather than its vertices, so the bounds of a turned mesh
        // may be larger than the mesh.
        addBox(local.minimum.multiply(s), local.maximum.multiply(s));
        break;
    }
    case PxGeometryType::eHEIGHTFIELD:
    {
        const PxHeightFieldGeometry& field = geometry.heightField();
        const PxHeightField& samples = *field.heightField;
        // The field starts at its local origin, with rows along x and columns along z. Five rows
        // span four cells, so a row scale of 2 gives an extent of 8.
        addBox(PxVec3(0.0f, samples.getMinHeight() * field.heightScale, 0.0f),
               PxVec3((samples.getNbRows() - 1) * field.rowScale, samples.getMaxHeight() * field.heightScale,
                      (samples.getNbColumns() - 1) * field.columnScale));
        break;
    }
    default:
        return PxBounds3();
    }
    return PxBounds3(lo, hi);
}
} // namespace physicskit
