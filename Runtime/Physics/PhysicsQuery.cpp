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
constinit PhysicsQuery* s_Override = nullptr;

constexpr uint32_t kHitBufferSize = 128;
constexpr PxHitFlags kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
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
            ++m_Reported;
            m_Callback(*collider, m_UserData);
        }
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
    return maxDistance == std::numeric_limits<float>::infinity() ? FLT_MAX : maxDistance;
}

bool IsFiniteFloat(float value)
{
    return std::isfinite(value);
}

// Rays the kit would refuse give no hits.
bool IsQueryable(const Ray& ray, float maxDistance)
{
    return GetPhysicsScene() != nullptr && std::isfinite(ray.m_Origin.x) && std::isfinite(ray.m_Origin.y) &&
           std::isfinite(ray.m_Origin.z) && std::isfinite(ray.m_Direction.x) && std::isfinite(ray.m_Direction.y) &&
           std::isfinite(ray.m_Direction.z) && maxDistance >= 0.0f;
}

RaycastHit ConvertHit(const PxRaycastHit& kitHit)
{
    RaycastHit hit;
    hit.point = FromPx(kitHit.position);
    hit.normal = FromPx(kitHit.normal);
    hit.distance = kitHit.distance;
    hit.barycentric = Vector2f(kitHit.u, kitHit.v);
    hit.collider = kitHit.shape != nullptr ? static_cast<Collider*>(kitHit.shape->userData) : nullptr;
    hit.faceID = -1;
    if (kitHit.shape != nullptr && kitHit.shape->getGeometryType() == PxGeometryType::eTRIANGLEMESH &&
        kitHit.faceIndex != 0xFFFFFFFFu)
    {
        const PxTriangleMesh* mesh = kitHit.shape->getGeometry().triangleMesh().triangleMesh;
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
        return true;
    }

private:
    dynamic_array<RaycastHit>& m_Out;
};
} // namespace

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
    const Rigidbody* body = actor != nullptr ? static_cast<const Rigidbody*>(actor->userData) : nullptr;
    if (body != nullptr && !body->GetDetectCollisions())
        return PxQueryHitType::eNONE;
    const PxFilterData data = shape->getQueryFilterData();
    if (Collider::NamesIgnoredPair(queryData, data))
        return PxQueryHitType::eNONE;
    if ((m_LayerMask & (1u << (data.word0 & 31u))) == 0)
        return PxQueryHitType::eNONE;
    return m_HitType;
}

// A ray that starts inside a shape does not report it.
PxQueryHitType::Enum CastFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    return static_cast<const PxLocationHit&>(hit).distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

PhysicsQuery::PhysicsQuery() : m_Hits(kMemPhysics)
{
    m_Hits.reserve(kHitBufferSize);
}

PhysicsQuery::~PhysicsQuery() {}

bool PhysicsQuery::Raycast(const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction,
                           RaycastHit& hit)
{
    if (!IsQueryable(ray, maxDistance))
        return false;
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, HitsTriggers(triggerInteraction));
    PxRaycastBuffer buffer;
    GetPhysicsScene()->raycast(ToPx(ray.m_Origin), ToPx(ray.m_Direction), KitDistance(maxDistance), buffer, HitFlags(),
                               PxQueryFilterData(kQueryFlags), &filter);
    if (!buffer.hasBlock || buffer.block.shape == nullptr)
        return false;
    hit = ConvertHit(buffer.block);
    return true;
}

bool PhysicsQuery::RaycastTest(const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    if (!IsQueryable(ray, maxDistance))
        return false;
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, HitsTriggers(triggerInteraction));
    PxRaycastBuffer buffer;
    GetPhysicsScene()->raycast(ToPx(ray.m_Origin), ToPx(ray.m_Direction), KitDistance(maxDistance), buffer, 0,
                               PxQueryFilterData(PxQueryFlags(kQueryFlags | PxQueryFlag::eANY_HIT)), &filter);
    return buffer.hasBlock;
}

const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask,
                                                          int32_t triggerInteraction)
{
    m_Hits.clear();
    if (!IsQueryable(ray, maxDistance))
        return m_Hits;
    CastFilter filter(PxQueryHitType::eTOUCH, layerMask, HitsTriggers(triggerInteraction));
    PxRaycastHit touches[kHitBufferSize];
    RaycastCallback callback(touches, m_Hits);
    // The kit hands over every batch, the last one too.
    GetPhysicsScene()->raycast(ToPx(ray.m_Origin), ToPx(ray.m_Direction), KitDistance(maxDistance), callback,
                               HitFlags(), PxQueryFilterData(kQueryFlags), &filter);
    return m_Hits;
}

bool PhysicsQuery::OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents,
                                          const Quaternionf& rotation, int32_t layerMask, int32_t triggerInteraction,
                                          PhysicsOverlapCallback callback, void* userData)
{
    PxScene* scene = GetPhysicsScene();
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
    return collector.GetReported() > 0;
}

Vector3f PhysicsQuery::ClosestPoint(const Collider& collider, const Vector3f& position, const Quaternionf& rotation,
                                    const Vector3f& point)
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
    const PxTransform pose(ToPx(position + RotateVectorByQuat(rotation, center)), ToPx(shapeRotation));
    PxVec3 closest;
    const PxReal distance = PxGeometryQuery::pointDistance(ToPx(point), shape->getGeometry().any(), pose, &closest);
    return distance > 0.0f ? FromPx(closest) : point;
}

PhysicsQuery* GetPhysicsQueryPtr()
{
    if (s_Override != nullptr)
        return s_Override;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? &manager->GetPhysicsQuery() : nullptr;
}

void SetPhysicsQueryOverride(PhysicsQuery* query)
{
    s_Override = query;
}
