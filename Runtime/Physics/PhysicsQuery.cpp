/*
 * Runs raycasts, box overlaps and closest-point tests on the physics kit and turns the results
 * into engine types. A scene query checks its input, builds a filter on the stack and hands it to
 * the scene, which calls back into it while the query runs; some filters do the collecting
 * themselves and reject every shape. Colliders are recovered from the userData of kit shapes,
 * bodies from that of kit actors. RaycastAllHits and CollectCandidateShapes return references to
 * member lists that they clear first, so the next call to the same method replaces the earlier
 * result.
 */
#include "Runtime/Physics/PhysicsQuery.h"

#include "Platform/PhysicsKit/PxGeometryQuery.h"
#include "Platform/PhysicsKit/PxQueryFiltering.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

using namespace physicskit;

namespace
{
// Not owned: nothing here deletes it, so the caller must clear it before the query it points to is
// destroyed.
constinit PhysicsQuery* s_Override = nullptr;

// The size of one batch, not a limit on the hits of a ray. RaycastCallback promises the kit this
// much room, so m_RaycastTouches must hold at least as many elements.
constexpr uint32_t kHitBufferSize = 128;
constexpr PxHitFlags kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
// The kit calls preFilter and postFilter only when their flags are set. Without ePOSTFILTER a ray
// would also report shapes it starts in.
constexpr PxQueryFlags kQueryFlags =
    PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;

const char* const kClosestPointUnsupported = "Physics.ClosestPoint can only be used with a BoxCollider, "
                                             "SphereCollider, CapsuleCollider and a convex MeshCollider.";

PxVec3 ToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

PxQuat ToPx(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}

// Hands each hit's collider to the user callback and keeps none.
class PostFilteredUserCollector : public CastFilter
{
public:
    PostFilteredUserCollector(int32_t layerMask, bool hitTriggers, PhysicsOverlapCallback callback, void* userData)
        : CastFilter(PxQueryHitType::eTOUCH, layerMask, hitTriggers), m_Callback(callback), m_UserData(userData)
    {
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        Collider* collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
        if (collider != nullptr)
        {
            // The callback runs inside the kit's overlap call, before that call returns.
            ++m_Reported;
            m_Callback(*collider, m_UserData);
        }
        // Rejecting the hit once it is reported keeps the search going to the next shape and lets
        // the query work without a touch buffer.
        return PxQueryHitType::eNONE;
    }
    int32_t GetReported() const { return m_Reported; }

private:
    PhysicsOverlapCallback m_Callback;
    void* m_UserData;
    int32_t m_Reported = 0;
};

bool HitsTriggers(int32_t triggerInteraction)
{
    if (triggerInteraction == kQueryTriggerIgnore)
        return false;
    if (triggerInteraction == kQueryTriggerCollide)
        return true;
    // Reached for kQueryTriggerUseGlobal and for any value outside the enum. Without a manager,
    // triggers count as hit.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager == nullptr || manager->m_QueriesHitTriggers;
}

PxHitFlags HitFlags()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->m_QueriesHitBackfaces ? PxHitFlags(kHitFlags | PxHitFlag::eMESH_BOTH_SIDES)
                                                                : kHitFlags;
}

PxReal KitDistance(float maxDistance)
{
    // Only +infinity is replaced. Negative distances and NaN do not get here, because the ray
    // queries call IsQueryable first.
    return maxDistance == std::numeric_limits<float>::infinity() ? FLT_MAX : maxDistance;
}

bool IsFiniteFloat(float value)
{
    return std::isfinite(value);
}

// Rays the kit would refuse give no hits.
bool IsQueryable(const Vector3f& origin, const Vector3f& direction, float maxDistance)
{
    // The comparison is false for NaN, so it turns away NaN as well as negative distances, while
    // zero and +infinity pass. The scene test lets the ray queries use GetPhysicsScene() without
    // another null check.
    return GetPhysicsScene() != nullptr && std::isfinite(origin.x) && std::isfinite(origin.y) &&
           std::isfinite(origin.z) && std::isfinite(direction.x) && std::isfinite(direction.y) &&
           std::isfinite(direction.z) && maxDistance >= 0.0f;
}

RaycastHit ConvertHit(const PxRaycastHit& kitHit)
{
    RaycastHit hit;
    hit.point = FromPx(kitHit.position);
    hit.normal = FromPx(kitHit.normal);
    hit.distance = kitHit.distance;
    hit.barycentric = Vector2f(kitHit.u, kitHit.v);
    hit.collider = kitHit.shape != nullptr ? static_cast<Collider*>(kitHit.shape->userData) : nullptr;
    // Stays -1 unless the hit is on a triangle mesh and names a face, so convex meshes and
    // primitives give no face index.
    hit.faceID = -1;
    if (kitHit.shape != nullptr && kitHit.shape->getGeometryType() == PxGeometryType::eTRIANGLEMESH &&
        kitHit.faceIndex != 0xFFFFFFFFu)
    {
        const PxTriangleMesh* mesh = kitHit.shape->getGeometry().triangleMesh().triangleMesh;
        // Cooking may reorder triangles, and the remap table leads back to the source order: with
        // remap[2] == 7, a hit on kit face 2 gives faceID 7. A mesh without a table keeps the
        // kit's index.
        const PxU32* remap = mesh != nullptr ? mesh->getTrianglesRemap() : nullptr;
        hit.faceID = static_cast<int32_t>(remap != nullptr ? remap[kitHit.faceIndex] : kitHit.faceIndex);
    }
    return hit;
}

// Appends every batch of touches the kit delivers.
class RaycastCallback : public PxRaycastCallback
{
public:
    RaycastCallback(PxRaycastHit* buffer, dynamic_array<RaycastHit>& out)
        : PxRaycastCallback(buffer, kHitBufferSize), m_Out(out)
    {
    }
    PxAgain processTouches(const PxRaycastHit* hits, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            m_Out.push_back(ConvertHit(hits[i]));
        // True asks the kit for the next batch; false would end the query early. For example, 300
        // touches can arrive as 128, 128 and 44.
        return true;
    }

private:
    dynamic_array<RaycastHit>& m_Out;
};

// Gathers the shapes the filter lets through as broad-phase candidates,
// height fields apart, while each list has room; the kit tests none.
class CollectBroadphaseTerrain : public CastFilter
{
public:
    CollectBroadphaseTerrain(int32_t layerMask, bool hitTriggers, dynamic_array<PxOverlapHit>& others,
                             dynamic_array<PxOverlapHit>& heightFields, size_t room)
        : CastFilter(PxQueryHitType::eTOUCH, layerMask, hitTriggers), m_Others(others), m_HeightFields(heightFields),
          m_Room(room)
    {
    }
    PxQueryHitType::Enum preFilter(const PxFilterData& queryData, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& queryFlags) override
    {
        if (CastFilter::preFilter(queryData, shape, actor, queryFlags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        // Height fields get their own list so that CollectCandidateShapes can put them behind the
        // other shapes, whatever order the kit visits them in.
        dynamic_array<PxOverlapHit>& list =
            shape->getGeometryType() == PxGeometryType::eHEIGHTFIELD ? m_HeightFields : m_Others;
        // The limit holds for each list separately, so together they can hold twice the room until
        // they are merged. Shapes that find their list full are dropped.
        if (list.size() < m_Room)
        {
            PxOverlapHit& candidate = list.emplace_back();
            candidate.actor = const_cast<PxRigidActor*>(actor);
            candidate.shape = const_cast<PxShape*>(shape);
            candidate.faceIndex = 0xFFFFFFFFu;
        }
        // Returning eNONE even for accepted shapes stops the kit from running its exact overlap
        // test, so the lists hold shapes whose bounds meet the box, not proven overlaps.
        return PxQueryHitType::eNONE;
    }

private:
    dynamic_array<PxOverlapHit>& m_Others;
    dynamic_array<PxOverlapHit>& m_HeightFields;
    size_t m_Room;
};
} // namespace

// The mask becomes unsigned so that bit 31 is an ordinary layer bit; a mask of -1 turns into all
// 32 layers.
CastFilter::CastFilter(PxQueryHitType::Enum hitType, int32_t layerMask, bool hitTriggers,
                       const PxRigidActor* ignoredActor)
    : m_HitType(hitType), m_IgnoredActor(ignoredActor), m_LayerMask(static_cast<uint32_t>(layerMask)),
      m_HitTriggers(hitTriggers)
{
}

PxQueryHitType::Enum CastFilter::preFilter(const PxFilterData& queryData, const PxShape* shape,
                                           const PxRigidActor* actor, PxHitFlags&)
{
    if (actor != nullptr && actor == m_IgnoredActor)
        return PxQueryHitType::eNONE;
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitTriggers)
        return PxQueryHitType::eNONE;
    // An actor with null userData has no Rigidbody behind it and skips the collision-detection
    // test.
    const Rigidbody* body = actor != nullptr ? static_cast<const Rigidbody*>(actor->userData) : nullptr;
    if (body != nullptr && !body->GetDetectCollisions())
        return PxQueryHitType::eNONE;
    const PxFilterData data = shape->getQueryFilterData();
    if (Collider::NamesIgnoredPair(queryData, data))
        return PxQueryHitType::eNONE;
    // The low five bits of word0 hold the layer: layer 8 tests bit 1u << 8, which is 256. Masking
    // with 31 keeps the shift below 32, beyond which it would be undefined.
    if ((m_LayerMask & (1u << (data.word0 & 31u))) == 0)
        return PxQueryHitType::eNONE;
    // The caller's choice decides how the query goes on: eBLOCK ends the ray at the hit, eTOUCH
    // records it and continues.
    return m_HitType;
}

// A ray that starts inside a shape does not report it.
PxQueryHitType::Enum CastFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    // The cast holds for raycast and sweep hits, which carry a distance. Overlap hits have none,
    // so an overlap that runs the post-filter must override this method, as
    // PostFilteredUserCollector does.
    return static_cast<const PxLocationHit&>(hit).distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

PhysicsQuery::PhysicsQuery()
    : m_Hits(kMemPhysics), m_RaycastTouches(kMemPhysics), m_Candidates(kMemPhysics),
      m_HeightFieldCandidates(kMemPhysics), m_Colliders(kMemPhysics)
{
    m_Hits.reserve(kHitBufferSize);
    // Resized rather than reserved, because the kit writes straight into these elements. The other
    // lists grow by appending and only need capacity.
    m_RaycastTouches.resize(kHitBufferSize);
    m_Candidates.reserve(kHitBufferSize);
    m_HeightFieldCandidates.reserve(kHitBufferSize);
    m_Colliders.reserve(kHitBufferSize);
}

PhysicsQuery::~PhysicsQuery() {}

bool PhysicsQuery::RaycastClosest(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                                  int32_t triggerInteraction, RaycastHit& hit, float maxDistance)
{
    if (!IsQueryable(origin, direction, maxDistance))
        return false;
    // With blocking hits the kit keeps just the nearest one, so the buffer needs no room for
    // touches.
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, HitsTriggers(triggerInteraction));
    PxRaycastBuffer buffer;
    GetPhysicsScene()->raycast(ToPx(origin), ToPx(direction), KitDistance(maxDistance), buffer, HitFlags(),
                               PxQueryFilterData(kQueryFlags), &filter);
    // On a miss the caller's hit is left untouched.
    if (!buffer.hasBlock || buffer.block.shape == nullptr)
        return false;
    hit = ConvertHit(buffer.block);
    return true;
}

bool PhysicsQuery::RaycastAny(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                              int32_t triggerInteraction, float maxDistance)
{
    if (!IsQueryable(origin, direction, maxDistance))
        return false;
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, HitsTriggers(triggerInteraction));
    PxRaycastBuffer buffer;
    // eANY_HIT lets the kit stop at the first blocking hit it finds, which need not be the
    // nearest. No hit details are requested, since only yes or no is returned.
    GetPhysicsScene()->raycast(ToPx(origin), ToPx(direction), KitDistance(maxDistance), buffer, 0,
                               PxQueryFilterData(PxQueryFlags(kQueryFlags | PxQueryFlag::eANY_HIT)), &filter);
    return buffer.hasBlock;
}

const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAllHits(const Vector3f& origin, const Vector3f& direction,
                                                              int32_t layerMask, int32_t triggerInteraction,
                                                              float maxDistance)
{
    // Cleared before the input check, so a refused ray returns an empty list and not the previous
    // ray's hits.
    m_Hits.clear();
    if (!IsQueryable(origin, direction, maxDistance))
        return m_Hits;
    CastFilter filter(PxQueryHitType::eTOUCH, layerMask, HitsTriggers(triggerInteraction));
    RaycastCallback callback(m_RaycastTouches.data(), m_Hits);
    // The kit hands over every batch, the last one too.
    GetPhysicsScene()->raycast(ToPx(origin), ToPx(direction), KitDistance(maxDistance), callback, HitFlags(),
                               PxQueryFilterData(kQueryFlags), &filter);
    return m_Hits;
}

const dynamic_array<PxOverlapHit>& PhysicsQuery::CollectCandidateShapes(const PxBounds3& box, int32_t layerMask,
                                                                        bool withDynamicBodies, int32_t maxCount)
{
    m_Candidates.clear();
    m_HeightFieldCandidates.clear();
    PxScene* scene = GetPhysicsScene();
    // Turning away counts of zero or less also protects the cast to size_t below, where -1 would
    // become a huge limit.
    if (scene == nullptr || maxCount <= 0 || !box.minimum.isFinite() || !box.maximum.isFinite())
        return m_Candidates;
    const size_t room = static_cast<size_t>(maxCount);
    CollectBroadphaseTerrain collector(layerMask, HitsTriggers(kQueryTriggerUseGlobal), m_Candidates,
                                       m_HeightFieldCandidates, room);
    const PxQueryFlags flags =
        withDynamicBodies ? PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)
                          : PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER);
    PxOverlapBuffer buffer;
    // The kit takes a centre and half sizes: a box from (0,0,0) to (4,2,2) becomes centre (2,1,1)
    // with extents (2,1,1).
    scene->overlap(PxBoxGeometry(box.getExtents()), PxTransform(box.getCenter()), buffer, PxQueryFilterData(flags),
                   &collector);
    // Height fields only fill the room that is left: with room for 4, three other shapes and two
    // height fields, just the first height field is added.
    for (const PxOverlapHit& heightField : m_HeightFieldCandidates)
    {
        if (m_Candidates.size() >= room)
            break;
        m_Candidates.push_back(heightField);
    }
    return m_Candidates;
}

bool PhysicsQuery::OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents,
                                          const Quaternionf& rotation, int32_t layerMask, int32_t triggerInteraction,
                                          PhysicsOverlapCallback callback, void* userData)
{
    PxScene* scene = GetPhysicsScene();
    // All ten numbers are gathered so that one check rejects any NaN or infinity before the kit
    // sees it.
    const float values[] = {center.x,      center.y,   center.z,   halfExtents.x, halfExtents.y,
                            halfExtents.z, rotation.x, rotation.y, rotation.z,    rotation.w};
    if (scene == nullptr || callback == nullptr || !std::all_of(std::begin(values), std::end(values), IsFiniteFloat))
        return false;
    PostFilteredUserCollector collector(layerMask, HitsTriggers(triggerInteraction), callback, userData);
    PxOverlapBuffer buffer;
    // No pre-filter: every overlapping shape reaches the post-filter.
    scene->overlap(
        PxBoxGeometry(ToPx(halfExtents)), PxTransform(ToPx(center), ToPx(rotation)), buffer,
        PxQueryFilterData(PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePOSTFILTER)),
        &collector);
    // The kit's buffer stays empty because the collector rejects every hit, so its own count gives
    // the answer.
    return collector.GetReported() > 0;
}

// The pose comes from the arguments, not from the collider's current place in the scene; only the
// geometry is read from its shape.
Vector3f PhysicsQuery::ClosestPointOnCollider(const Collider& collider, const Vector3f& position,
                                              const Quaternionf& rotation, const Vector3f& point)
{
    Vector3f center(0.0f, 0.0f, 0.0f);
    Quaternionf shapeRotation = rotation;
    if (collider.IsDerivedFrom(&TypeRecords::BoxCollider))
        center = static_cast<const BoxCollider&>(collider).GetCenter();
    else if (collider.IsDerivedFrom(&TypeRecords::SphereCollider))
        center = static_cast<const SphereCollider&>(collider).GetCenter();
    else if (collider.IsDerivedFrom(&TypeRecords::CapsuleCollider))
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(collider);
        center = capsule.GetCenter();
        // Kit capsules lie along their local X axis, so the turn to the collider's chosen axis is
        // applied first and the given rotation after it.
        shapeRotation = rotation * CapsuleCollider::AxisRotation(capsule.GetDirection());
    }
    else if (!collider.IsDerivedFrom(&TypeRecords::MeshCollider) ||
             !static_cast<const MeshCollider&>(collider).GetConvex())
    {
        LogReport(kLogModeWarning, kClosestPointUnsupported, collider.GetInstanceID());
        return point;
    }
    const PxShape* shape = collider.GetShape();
    if (shape == nullptr)
        return point;
    // The centre is turned by the plain rotation, without the capsule's axis turn. With position
    // (1,0,0), centre (0,2,0) and 90 degrees about Z, the offset becomes (-2,0,0) and the pose
    // sits at (-1,0,0).
    const PxTransform pose(ToPx(position + RotateVectorByQuat(rotation, center)), ToPx(shapeRotation));
    PxVec3 closest;
    const PxReal distance = PxGeometryQuery::pointDistance(ToPx(point), shape->getGeometry().any(), pose, &closest);
    // pointDistance returns the squared distance, 0 for a point inside and a negative value for
    // geometry it does not support. Closest is meaningful only when the result is positive, so the
    // other cases return the input point.
    return distance > 0.0f ? FromPx(closest) : point;
}

PhysicsQuery* GetPhysicsQueryPtr()
{
    // The override wins even when there is no physics manager.
    if (s_Override != nullptr)
        return s_Override;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? &manager->GetPhysicsQuery() : nullptr;
}

void SetPhysicsQueryOverride(PhysicsQuery* query)
{
    s_Override = query;
}
