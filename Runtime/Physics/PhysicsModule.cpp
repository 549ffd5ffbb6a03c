/*
 * Puts the physics kit behind two engine-wide interfaces, one for ray and particle queries and one
 * for colliders, bodies, meshes and script collisions. Registered hooks create both objects at
 * module start and delete them at cleanup, so callers reach them through the global interface
 * slots. Ray and particle queries go through the shared physics query object under one lock, which
 * also guards the scratch arrays of the particle code. Particle collision runs in two stages: a
 * cheap box test picks lanes and shapes, then sphere sweeps find the hits. The forces it records
 * are applied to bodies by a separate later call.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxGeometryQuery.h"
#include "Platform/PhysicsKit/PxHeightField.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

using namespace physicskit;

static_assert(std::is_same_v<RaycastHitArray, dynamic_array<RaycastHit>>, "the interface's hit list is the query's");

namespace
{
// The managed contact point: point, normal, this collider's and the other
// collider's instance IDs, separation.
struct ScriptContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderID;
    int32_t otherColliderID;
    float separation;
};
// Two 12-byte vectors, two 4-byte IDs and one float add up to 36, so there is no padding and whole
// structs can be written straight into the managed array. CreateScriptCollision compares the
// managed class's element size with the same figure at run time.
static_assert(sizeof(ScriptContactPoint) == 36, "managed contact points are 36 bytes");

// The managed collision's fields in their order.
enum CollisionField
{
    // These values index the managed class's field list directly, so their order has to follow the
    // declaration order in the script class. The last entry is the expected field count, checked
    // before any index is used.
    kImpulseField,
    kRelativeVelocityField,
    kRigidbodyField,
    kColliderField,
    kContactsField,
    kCollisionFieldCount,
};

// A body or collider without a wrapper yet gets one, as scripts see it.
System::Object* WrapperOf(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

// Copies the raw bytes of the value to the field's offset, with no check of the field's type. T
// must therefore match the field's size exactly; for a reference field the value is the object
// pointer itself.
template <class T> void WriteField(System::Object* target, const Nakri::FieldInfo& field, const T& value)
{
    std::memcpy(reinterpret_cast<std::byte*>(target) + field.GetOffset(), &value, sizeof(T));
}

// The slot every module fills; nothing calls it.
void PhysicsModuleExtraHook() {}

// The particle batches' numbers: a collision sweep moves a sphere this
// fraction of the radius smaller and reaches that much further; boxes get a
// skin against rounding.
constexpr float kParticleSweepInset = 0.151f;
// Floor for the swept sphere, so that a particle of radius zero still gives the kit a sphere with
// a positive radius.
constexpr float kParticleMinSweepRadius = 1e-6f;
// Added around shape bounds and around the box of all particles, so that a pair that just touches
// is not rejected by the box tests before a sweep can decide.
constexpr float kParticleBoundsSkin = 1e-5f;
// Moves no longer than this have no direction to sweep along.
constexpr float kParticleMinTravel = 1e-6f;
// 4/3 pi: the sphere volume over the cubed radius.
constexpr float kParticleSphereVolume = 4.1887903f;
// The depth flag matters for sweeps that begin inside a shape: they then report a negative
// distance, which CollideParticlesWithWorld treats as its own case.
constexpr PxHitFlags kParticleSweepFlags = PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eMTD;

// The swept boxes of a packet's four particles, one column per axis; a lane
// that takes no part has an empty box (minimum above maximum).
struct ParticlePacketBoxes
{
    // Indexed by axis first and lane second, so the inner loops run over the four lanes of one
    // axis.
    float minimum[3][4];
    float maximum[3][4];
};

// A single infinite or NaN coordinate would spread into the shared box of all particles and spoil
// the candidate search, so such a lane is dropped before any arithmetic. The particle index is not
// looked at here; the world collision checks it separately.
bool ParticleLaneIsUsable(const ParticleCollisionPacket& packet, int lane)
{
    return std::isfinite(packet.startX[lane]) && std::isfinite(packet.startY[lane]) &&
           std::isfinite(packet.startZ[lane]) && std::isfinite(packet.endX[lane]) && std::isfinite(packet.endY[lane]) &&
           std::isfinite(packet.endZ[lane]) && std::isfinite(packet.radius[lane]) && packet.radius[lane] >= 0.0f;
}

// Each lane's box: centred between its start and end, half its travel plus
// its radius on each axis. Lanes outside usable get empty boxes.
void ComputeParticlePacketBoxes(const ParticleCollisionPacket& packet, uint32_t usable, ParticlePacketBoxes& boxes)
{
    const float* starts[3] = {packet.startX, packet.startY, packet.startZ};
    const float* ends[3] = {packet.endX, packet.endY, packet.endZ};
    for (int axis = 0; axis < 3; ++axis)
        for (int lane = 0; lane < 4; ++lane)
        {
            if ((usable & (1u << lane)) == 0)
            {
                // With the minimum at FLT_MAX and the maximum at -FLT_MAX, both comparisons in
                // ParticleLanesMeeting fail against ordinary bounds, so an unused lane needs no
                // separate mask there.
                boxes.minimum[axis][lane] = FLT_MAX;
                boxes.maximum[axis][lane] = -FLT_MAX;
                continue;
            }
            const float centre = 0.5f * (starts[axis][lane] + ends[axis][lane]);
            // For a start of 1, an end of 4 and a radius of 0.5, the centre is 2.5 and the extent
            // 1.5 + 0.5 = 2, giving a box from 0.5 to 4.5. The absolute value makes the direction
            // of travel irrelevant.
            const float extent = 0.5f * std::fabs(ends[axis][lane] - starts[axis][lane]) + packet.radius[lane];
            boxes.minimum[axis][lane] = centre - extent;
            boxes.maximum[axis][lane] = centre + extent;
        }
}

// The lanes whose boxes meet bounds, four at a time.
uint32_t ParticleLanesMeeting(const ParticlePacketBoxes& boxes, const PxBounds3& bounds)
{
    const float low[3] = {bounds.minimum.x, bounds.minimum.y, bounds.minimum.z};
    const float high[3] = {bounds.maximum.x, bounds.maximum.y, bounds.maximum.z};
    // Each lane starts as meeting and is knocked out by the first axis on which the boxes are
    // apart. The comparisons include equality, so boxes that share just a face still meet.
    bool meets[4] = {true, true, true, true};
    for (int axis = 0; axis < 3; ++axis)
        for (int lane = 0; lane < 4; ++lane)
            meets[lane] =
                meets[lane] && boxes.minimum[axis][lane] <= high[axis] && boxes.maximum[axis][lane] >= low[axis];
    // Bit n stands for lane n: if lanes 0 and 2 meet the bounds, the result is 1 + 4 = 5. The
    // usable masks use the same layout.
    return (meets[0] ? 1u : 0u) | (meets[1] ? 2u : 0u) | (meets[2] ? 4u : 0u) | (meets[3] ? 8u : 0u);
}

// Grows the box around every usable lane's start and end, and the largest
// radius; false when no lane is usable.
bool GrowParticlesBox(const ParticleCollisionPacket& packet, uint32_t usable, PxBounds3& box, float& largestRadius)
{
    // The box covers particle centres only; the radius is tracked apart, and callers widen the
    // finished box once by the largest one. Box and radius accumulate over calls, so the caller
    // has to initialise both.
    bool any = false;
    for (int lane = 0; lane < 4; ++lane)
    {
        if ((usable & (1u << lane)) == 0)
            continue;
        any = true;
        const PxVec3 start(packet.startX[lane], packet.startY[lane], packet.startZ[lane]);
        const PxVec3 end(packet.endX[lane], packet.endY[lane], packet.endZ[lane]);
        box.minimum = PxVec3(std::min({box.minimum.x, start.x, end.x}), std::min({box.minimum.y, start.y, end.y}),
                             std::min({box.minimum.z, start.z, end.z}));
        box.maximum = PxVec3(std::max({box.maximum.x, start.x, end.x}), std::max({box.maximum.y, start.y, end.y}),
                             std::max({box.maximum.z, start.z, end.z}));
        largestRadius = std::max(largestRadius, packet.radius[lane]);
    }
    return any;
}

// Moves every face outwards by the given amount, so each side becomes longer by twice that.
PxBounds3 GrowBounds(const PxBounds3& bounds, float by)
{
    const PxVec3 skin(by, by, by);
    return PxBounds3(bounds.minimum - skin, bounds.maximum + skin);
}

// Touching boxes count as meeting, the same rule as in ParticleLanesMeeting.
bool BoundsMeet(const PxBounds3& a, const PxBounds3& b)
{
    return a.minimum.x <= b.maximum.x && a.maximum.x >= b.minimum.x && a.minimum.y <= b.maximum.y &&
           a.maximum.y >= b.minimum.y && a.minimum.z <= b.maximum.z && a.maximum.z >= b.minimum.z;
}

// The local pose is relative to the actor, so it is applied first and the actor's pose second. For
// a shape without an actor the local pose already serves as the world pose.
PxTransform ShapeWorldPose(const PxShape& shape)
{
    const PxRigidActor* actor = shape.getActor();
    return actor != nullptr ? actor->getGlobalPose() * shape.getLocalPose() : shape.getLocalPose();
}

// Computed from the shape's current pose, so the result is out of date once the actor moves. The
// particle methods compute it afresh in each call and keep it just for that call's box tests.
PxBounds3 ShapeWorldBounds(const PxShape& shape)
{
    return GrowBounds(PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), ShapeWorldPose(shape), 1.0f),
                      kParticleBoundsSkin);
}

PxVec3 ParticleStart(const ParticleCollisionPacket& packet, int lane)
{
    return PxVec3(packet.startX[lane], packet.startY[lane], packet.startZ[lane]);
}

PxVec3 ParticleEnd(const ParticleCollisionPacket& packet, int lane)
{
    return PxVec3(packet.endX[lane], packet.endY[lane], packet.endZ[lane]);
}

Vector3f FromKit(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Each slot is filled only if it is empty, so a second call keeps the existing objects. The two
// checks are independent: an existing physics interface does not stop the raycast interface from
// being created, because that one is handled first.
void InitializePhysicsModule()
{
    if (GetIRaycast() == nullptr)
        SetIRaycast(CORVA_NEW(PhysicsRaycast, kMemPhysics)());
    if (GetIPhysics() != nullptr)
        return;
    SetIPhysics(CORVA_NEW(PhysicsModule, kMemPhysics)());
}

void CleanupPhysicsModule()
{
    if (IRaycast* raycast = GetIRaycast())
    {
        // The slot is emptied before the object is deleted, so the global getter does not hand out
        // a pointer to freed memory. The same order is used for the physics interface below.
        SetIRaycast(nullptr);
        // Cast back to the concrete type and freed under the label it was allocated with. This
        // relies on the slot holding an object made by InitializePhysicsModule.
        CORVA_DELETE(static_cast<PhysicsRaycast*>(raycast), kMemPhysics);
    }
    IPhysics* module = GetIPhysics();
    if (module == nullptr)
        return;
    SetIPhysics(nullptr);
    CORVA_DELETE(static_cast<PhysicsModule*>(module), kMemPhysics);
}
} // namespace

bool PhysicsRaycast::Raycast(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit,
                             float maxDistance)
{
    PhysicsQuery* query = GetPhysicsQueryPtr();
    if (query == nullptr)
        return false;
    // One ray or particle query at a time runs through this object, since they all share one query
    // object. The lock is not recursive, so a method holding it must not call another one that
    // takes it.
    std::lock_guard<std::mutex> lock(m_QueryLock);
    return query->RaycastClosest(ray.m_Origin, ray.m_Direction, layerMask, triggerInteraction, hit, maxDistance);
}

void PhysicsRaycast::RaycastAll(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHitArray& out,
                                float maxDistance)
{
    // Cleared before the query is looked up, so the caller gets an empty list and not old hits
    // when there is no physics query.
    out.clear();
    PhysicsQuery* query = GetPhysicsQueryPtr();
    if (query == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_QueryLock);
    // The hits are bound by reference and copied out while the lock is still held, so another call
    // through this object cannot alter them during the copy.
    const dynamic_array<RaycastHit>& hits =
        query->RaycastAllHits(ray.m_Origin, ray.m_Direction, layerMask, triggerInteraction, maxDistance);
    out.assign(hits.begin(), hits.end());
}

// Both arrays are scratch space kept between calls to save allocations. They are touched only
// while m_QueryLock is held, and their entries run parallel to the candidate list of the current
// call.
PhysicsRaycast::PhysicsRaycast() : m_CandidateBounds(kMemPhysics), m_CandidateLanes(kMemPhysics) {}

// Appends to events and forces without clearing them, so results from several calls can gather in
// the same lists. Each lane yields at most one event, for the nearest shape it hits, and at most
// one force record. Bodies are not pushed here; ApplyParticleForces does that from the records.
void PhysicsRaycast::CollideParticlesWithWorld(const dynamic_array<ParticleCollisionPacket>& packets,
                                               int32_t particleCount, const ParticleCollisionSettings& settings,
                                               dynamic_array<ParticleCollisionEvent>& events,
                                               dynamic_array<ParticleForceRecord>& forces)
{
    PhysicsQuery* query = GetPhysicsQueryPtr();
    if (query == nullptr || packets.empty() || particleCount <= 0)
        return;
    // A lane takes part when its index lies in [0, particleCount) and its numbers are usable. A
    // negative index thus switches off a lane, for instance in a packet that is not full.
    auto usableLanes = [&](const ParticleCollisionPacket& packet)
    {
        uint32_t usable = 0;
        for (int lane = 0; lane < 4; ++lane)
            if (packet.index[lane] >= 0 && packet.index[lane] < particleCount && ParticleLaneIsUsable(packet, lane))
                usable |= 1u << lane;
        return usable;
    };
    // Starts inside out, so the first usable particle sets both corners whatever its position.
    PxBounds3 box(PxVec3(FLT_MAX, FLT_MAX, FLT_MAX), PxVec3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    float largestRadius = 0.0f;
    bool any = false;
    // The call stands to the left of the || on purpose: the other way round, evaluation would stop
    // after the first packet with a usable lane, and the later packets would be left out of the
    // box.
    for (const ParticleCollisionPacket& packet : packets)
        any = GrowParticlesBox(packet, usableLanes(packet), box, largestRadius) || any;
    if (!any)
        return;

    std::lock_guard<std::mutex> lock(m_QueryLock);
    // One overlap query fetches shapes for the whole batch. The box held centres only, so it is
    // widened by the largest radius to take in every particle's full sphere.
    const dynamic_array<PxOverlapHit>& candidates =
        query->CollectCandidateShapes(GrowBounds(box, largestRadius + kParticleBoundsSkin), settings.layerMask,
                                      settings.collideWithDynamicBodies, settings.maxCandidates);
    if (candidates.empty())
        return;
    m_CandidateBounds.clear();
    // Bounds are computed once per candidate here and reused for every packet. Entry c of
    // m_CandidateBounds and m_CandidateLanes belongs to candidates[c].
    for (const PxOverlapHit& candidate : candidates)
        m_CandidateBounds.push_back(ShapeWorldBounds(*candidate.shape));
    m_CandidateLanes.resize(candidates.size());

    // Outside play mode, or with a force of zero or less, collisions still produce events but no
    // force records.
    const bool applyForces = settings.collisionForce > 0.0f && IsGamePlaying();
    for (const ParticleCollisionPacket& packet : packets)
    {
        const uint32_t usable = usableLanes(packet);
        if (usable == 0)
            continue;
        ParticlePacketBoxes boxes;
        ComputeParticlePacketBoxes(packet, usable, boxes);
        uint32_t packetLanes = 0;
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            // Remembers which of the four lanes come near this shape. The union in packetLanes
            // lets lanes that met no box skip the sweep work altogether.
            m_CandidateLanes[c] = static_cast<uint8_t>(ParticleLanesMeeting(boxes, m_CandidateBounds[c]));
            packetLanes |= m_CandidateLanes[c];
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            if ((packetLanes & (1u << lane)) == 0)
                continue;
            const float radius = packet.radius[lane];
            // With radius 0.5 the inset is 0.0755: the sphere shrinks to 0.4245 and the sweep
            // grows by 0.0755, so over a travel of 2 its front still ends at 2.5, as for the full
            // sphere. The gap at the start keeps a particle that merely touches a surface from
            // counting as inside it.
            const float inset = kParticleSweepInset * radius;
            const PxVec3 start = ParticleStart(packet, lane);
            const PxVec3 travel = ParticleEnd(packet, lane) - start;
            const float travelLength = travel.magnitude();
            // Guards the division below. Written as a negated comparison, it also skips the lane
            // if the length is NaN.
            if (!(travelLength > kParticleMinTravel))
                continue;
            const PxVec3 direction = travel * (1.0f / travelLength);
            const PxSphereGeometry sphere(std::max(radius - inset, kParticleMinSweepRadius));
            const PxTransform pose(start);

            bool found = false;
            PxSweepHit nearest;
            const PxShape* nearestShape = nullptr;
            for (size_t c = 0; c < candidates.size(); ++c)
            {
                // Trigger shapes are passed over, so particles fly through them without an event.
                const PxShape* shape = candidates[c].shape;
                if ((m_CandidateLanes[c] & (1u << lane)) == 0 || (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
                    continue;
                PxSweepHit hit;
                if (!PxGeometryQuery::sweep(direction, travelLength + inset, sphere, pose, shape->getGeometry().any(),
                                            ShapeWorldPose(*shape), hit, kParticleSweepFlags))
                    continue;
                // An exact zero also throws away any hit found so far in this loop, so the outcome
                // for the lane is no event at all, whatever the other candidates would give.
                if (hit.distance == 0.0f)
                {
                    // Resting against the shape: no collision for this move.
                    found = false;
                    break;
                }
                if (!found || hit.distance < nearest.distance)
                {
                    found = true;
                    nearest = hit;
                    nearestShape = shape;
                }
                // A negative distance means the sweep began inside this shape. It is below any
                // positive distance, so it has just become the nearest hit, and the remaining
                // candidates are not compared with it.
                if (hit.distance < 0.0f)
                    break;
            }
            // The shape's user data is read as its Collider. A shape without one gives no event,
            // even if another candidate further along was hit as well.
            Collider* collider = found ? static_cast<Collider*>(nearestShape->userData) : nullptr;
            if (collider == nullptr)
                continue;

            // Takes the inset off again. For radius 1 and a wall 5 ahead, the small sphere of
            // 0.849 stops at 4.151, and 4.151 - 0.151 = 4 is where the full sphere's centre would
            // be. The event's point is therefore the particle's centre at contact, not the spot on
            // the surface. For a hit nearer than the inset, the result is negative and the point
            // lies behind the start.
            const float distance = nearest.distance - inset;
            Vector3f normal = FromKit(nearest.normal);
            Vector3f point = FromKit(start + direction * distance);
            if (nearest.distance < 0.0f)
            {
                // Started inside: the kit's normal frees the particle; the
                // event's points into the collider, and the point moves
                // back out by the depth.
                normal = -normal;
                // Both factors are reversed, so the shift goes outwards: a kit normal of (0, 1, 0)
                // with distance -0.2 gives an event normal of (0, -1, 0) and moves the point by
                // (0, 0.2, 0).
                point += normal * nearest.distance;
            }
            Rigidbody* body = collider->GetAttachedRigidbody();
            ParticleCollisionEvent& event = events.emplace_back();
            event.particleIndex = packet.index[lane];
            event.point = point;
            event.normal = normal;
            event.colliderInstanceID = collider->GetInstanceID();
            // Without a body the collider's own ID is stored, so a receiver must not assume that
            // this ID names a Rigidbody.
            event.rigidbodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();

            if (!applyForces || body == nullptr || body->GetIsKinematic())
                continue;
            const bool validStep = settings.timeStep > 0.0f && std::isfinite(settings.timeStep);
            // A zero, negative or non-finite time step gives zero velocity, hence a zero unit
            // vector and a zero force. The record is still appended, and ApplyParticleForces drops
            // it later.
            const Vector3f velocity = validStep ? FromKit(travel) / settings.timeStep : Vector3f::zero;
            const float speed = Magnitude(velocity);
            const Vector3f unitVelocity = speed > 0.0f ? velocity / speed : Vector3f::zero;
            // The factors multiply. With a collision force of 2, an impact at 60 degrees from the
            // normal (factor 0.5) and a speed of 3, the magnitude is 3; with the size option and
            // radius 0.5 it is multiplied by about 0.524 more. The radius here is the particle's
            // own, without the inset.
            float magnitude = settings.collisionForce;
            if (settings.multiplyForceByAngle)
                magnitude *= std::max(0.0f, -Dot(unitVelocity, normal));
            if (settings.multiplyForceBySpeed)
                magnitude *= speed;
            if (settings.multiplyForceBySize)
                magnitude *= kParticleSphereVolume * radius * radius * radius;
            ParticleForceRecord& record = forces.emplace_back();
            record.force = unitVelocity * magnitude;
            record.point = point;
            record.rigidbodyInstanceID = body->GetInstanceID();
        }
    }
}

// Records carry instance IDs and not pointers, so a body destroyed since the collision pass is
// simply not found and its force is skipped. The type check covers an ID that names some other
// kind of object.
void PhysicsRaycast::ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces)
{
    for (const ParticleForceRecord& record : forces)
    {
        Object* object = GetObjectTable()->Find(record.rigidbodyInstanceID);
        if (object == nullptr || !object->Is<Rigidbody>())
            continue;
        Rigidbody& body = static_cast<Rigidbody&>(*object);
        PxRigidDynamic* actor = body.GetActor();
        // The kinematic state is tested again because it may have changed since the record was
        // made. The body must also have an actor that is currently in a scene.
        if (actor == nullptr || actor->getScene() == nullptr || body.GetIsKinematic() || record.force == Vector3f::zero)
            continue;
        // A non-finite force would poison the body for good.
        const PxVec3 force(record.force.x, record.force.y, record.force.z);
        const PxVec3 point(record.point.x, record.point.y, record.point.z);
        if (!force.isFinite() || !point.isFinite())
            continue;
        PxRigidBodyExt::addForceAtPos(*actor, force, point, PxForceMode::eFORCE, true);
    }
}

// Answers per lane whether the particle touches any of the given colliders, writing 1 or 0 to the
// packet's result. Unlike the world collision it sweeps the full radius, does not check particle
// indices and does not skip trigger shapes.
void PhysicsRaycast::TestParticlesAgainstColliders(dynamic_array<ParticleCollisionPacket>& packets,
                                                   const dynamic_array<Corva::Component*>& colliders)
{
    PxBounds3 box(PxVec3(FLT_MAX, FLT_MAX, FLT_MAX), PxVec3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    float largestRadius = 0.0f;
    bool any = false;
    for (ParticleCollisionPacket& packet : packets)
    {
        // Results are reset in this first pass, before any early return, so that a caller never
        // reads answers left from a previous test.
        std::fill(std::begin(packet.result), std::end(packet.result), 0);
        uint32_t usable = 0;
        for (int lane = 0; lane < 4; ++lane)
            if (ParticleLaneIsUsable(packet, lane))
                usable |= 1u << lane;
        any = GrowParticlesBox(packet, usable, box, largestRadius) || any;
    }
    PhysicsQuery* query = GetPhysicsQueryPtr();
    if (!any || query == nullptr)
        return;
    box = GrowBounds(box, largestRadius + kParticleBoundsSkin);

    std::lock_guard<std::mutex> lock(m_QueryLock);
    // The list is borrowed from the query object to avoid an allocation, which is why it is used
    // under the lock and cleared first.
    dynamic_array<Collider*>& kept = query->GetColliderBuffer();
    kept.clear();
    m_CandidateBounds.clear();
    for (Corva::Component* component : colliders)
    {
        if (component == nullptr || !component->IsDerivedFrom(&TypeRecords::Collider))
            continue;
        Collider& collider = static_cast<Collider&>(*component);
        const GameObject* gameObject = collider.GetGameObjectPtr();
        // Colliders on inactive objects and colliders without a kit shape cannot be swept against
        // and are left out.
        if (gameObject == nullptr || !gameObject->IsActive() || collider.GetShape() == nullptr)
            continue;
        const PxBounds3 bounds = ShapeWorldBounds(*collider.GetShape());
        if (!BoundsMeet(bounds, box))
            continue;
        // Pushed as a pair, so that index c means the same collider in kept, its bounds and its
        // lane mask.
        kept.push_back(&collider);
        m_CandidateBounds.push_back(bounds);
    }
    if (kept.empty())
        return;
    m_CandidateLanes.resize(kept.size());

    for (ParticleCollisionPacket& packet : packets)
    {
        uint32_t usable = 0;
        for (int lane = 0; lane < 4; ++lane)
            if (ParticleLaneIsUsable(packet, lane))
                usable |= 1u << lane;
        if (usable == 0)
            continue;
        ParticlePacketBoxes boxes;
        ComputeParticlePacketBoxes(packet, usable, boxes);
        uint32_t packetLanes = 0;
        for (size_t c = 0; c < kept.size(); ++c)
        {
            m_CandidateLanes[c] = static_cast<uint8_t>(ParticleLanesMeeting(boxes, m_CandidateBounds[c]));
            packetLanes |= m_CandidateLanes[c];
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            if ((packetLanes & (1u << lane)) == 0)
                continue;
            const PxVec3 start = ParticleStart(packet, lane);
            const PxVec3 travel = ParticleEnd(packet, lane) - start;
            const float travelLength = travel.magnitude();
            // A particle that did not move only tests where it is.
            const bool moved = travelLength > kParticleMinTravel;
            // The sweep needs a unit direction even for a length of zero. For an unmoved particle
            // any unit vector would do, since the sphere stays in place and the sweep acts as an
            // overlap test.
            const PxVec3 direction = moved ? travel * (1.0f / travelLength) : PxVec3(0.0f, 1.0f, 0.0f);
            const PxSphereGeometry sphere(std::max(packet.radius[lane], kParticleMinSweepRadius));
            const PxTransform pose(start);
            for (size_t c = 0; c < kept.size(); ++c)
            {
                if ((m_CandidateLanes[c] & (1u << lane)) == 0)
                    continue;
                const PxShape& shape = *kept[c]->GetShape();
                PxSweepHit hit;
                // No hit flags are requested because only the yes or no matters, and the first
                // collider touched settles the lane.
                if (PxGeometryQuery::sweep(direction, moved ? travelLength : 0.0f, sphere, pose,
                                           shape.getGeometry().any(), ShapeWorldPose(shape), hit, 0))
                {
                    packet.result[lane] = 1;
                    break;
                }
            }
        }
    }
}

// The attached body's object wins over the collider's own, so a hit on a child collider of a
// compound body reports the object that carries the Rigidbody.
GameObject* PhysicsRaycast::GetHitGameObject(const RaycastHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    if (Rigidbody* body = hit.collider->GetAttachedRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

bool PhysicsModule::OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents,
                                           const Quaternionf& rotation, int32_t layerMask, int32_t triggerInteraction,
                                           PhysicsOverlapCallback callback, void* userData)
{
    // With no physics query the result is false and the callback is not called.
    PhysicsQuery* query = GetPhysicsQueryPtr();
    return query != nullptr && query->OverlapBoxWithCallback(center, halfExtents, rotation, layerMask,
                                                             triggerInteraction, callback, userData);
}

// Fills the record with a collider's world placement and size. Some fields are written before the
// kind is known, so after a false return the record may be partly filled and must not be used.
bool PhysicsModule::GetColliderShape(Corva::Component* component, PhysicsColliderShape& shape)
{
    if (component == nullptr || !component->IsDerivedFrom(&TypeRecords::Collider))
        return false;
    Collider& collider = static_cast<Collider&>(*component);
    Transform* transform = collider.GetTransformPtr();
    if (transform == nullptr)
        return false;
    shape.collider = &collider;
    shape.mesh = nullptr;
    shape.rotation = transform->GetRotation();
    if (collider.IsDerivedFrom(&TypeRecords::BoxCollider))
    {
        BoxCollider& box = static_cast<BoxCollider&>(collider);
        shape.kind = PhysicsColliderShape::kBox;
        shape.position = transform->TransformPoint(box.GetCenter());
        shape.size = box.ComputeHalfExtents() * 2.0f;
        return true;
    }
    if (collider.IsDerivedFrom(&TypeRecords::SphereCollider))
    {
        const SphereCollider& sphere = static_cast<const SphereCollider&>(collider);
        const Vector3f scale = transform->GetWorldScaleLossy();
        // A sphere cannot be stretched, so the largest absolute axis scale applies to all of it:
        // radius 0.5 under scale (1, -3, 2) gives a diameter of 3.
        const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
        const float diameter = 2.0f * std::fabs(sphere.GetRadius()) * largest;
        shape.kind = PhysicsColliderShape::kSphere;
        shape.position = transform->TransformPoint(sphere.GetCenter());
        shape.size = Vector3f(diameter, diameter, diameter);
        return true;
    }
    if (collider.IsDerivedFrom(&TypeRecords::CapsuleCollider))
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(collider);
        float radius = 0.0f;
        float halfHeight = 0.0f;
        capsule.ComputeDimensions(radius, halfHeight);
        // The record's capsules stand along Y.
        constexpr float kHalfSqrt2 = 0.70710678f;
        // Direction 0 turns by -90 degrees about Z, which takes Y to X; direction 2 turns by +90
        // degrees about X, which takes Y to Z. Multiplying on the right applies the turn in the
        // collider's own frame, before its world rotation.
        if (capsule.GetDirection() == 0)
            shape.rotation = shape.rotation * Quaternionf(0.0f, 0.0f, -kHalfSqrt2, kHalfSqrt2);
        else if (capsule.GetDirection() == 2)
            shape.rotation = shape.rotation * Quaternionf(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2);
        shape.kind = PhysicsColliderShape::kCapsule;
        shape.position = transform->TransformPoint(capsule.GetCenter());
        // The half height covers the cylinder without its caps, so the full height adds one radius
        // at each end: radius 0.5 and half height 0.5 give (1, 2, 1).
        shape.size = Vector3f(2.0f * radius, 2.0f * halfHeight + 2.0f * radius, 2.0f * radius);
        return true;
    }
    if (collider.IsDerivedFrom(&TypeRecords::MeshCollider))
    {
        Mesh* mesh = PPtr<Mesh>(static_cast<const MeshCollider&>(collider).GetSharedMeshID()).Resolve();
        if (mesh == nullptr)
            return false;
        const Matrix3x3f basis = transform->GetWorldRotationAndScale();
        shape.kind = PhysicsColliderShape::kMesh;
        shape.position = transform->GetPosition();
        shape.size = Vector3f(basis.Get(0, 0), basis.Get(1, 1), basis.Get(2, 2));
        shape.mesh = mesh;
        return true;
    }
    return false;
}

void PhysicsModule::GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                           dynamic_array<Corva::Component*>& out)
{
    out.clear();
    GetComponentsInChildren(gameObject, includeInactive, &TypeRecords::Collider, out);
    if (includeDisabled)
        return;
    // Enabled colliders move to the front in their original order and the leftover tail is cut
    // off. Being disabled is a matter of the component, separate from the inactive objects that
    // the search above handles.
    out.erase(std::remove_if(out.begin(), out.end(), [](Corva::Component* c) { return !c->GetEnabled(); }), out.end());
}

void PhysicsModule::SetBodyState(Corva::Component& rigidbody, const PhysicsBodyState& state)
{
    // The cast is unchecked, so the caller must pass a real Rigidbody. The other methods here that
    // take a component by reference rely on the matching type in the same way.
    Rigidbody& body = static_cast<Rigidbody&>(rigidbody);
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetBodyState(Corva::Component& rigidbody, PhysicsBodyState& state)
{
    const Rigidbody& body = static_cast<Rigidbody&>(rigidbody);
    // Defaults go in first, so a body without an actor reads as at rest at the origin with no
    // rotation.
    state = PhysicsBodyState{Vector3f::zero, Quaternionf::identity, Vector3f::zero, Vector3f::zero};
    const PxRigidDynamic* actor = body.GetActor();
    if (actor == nullptr)
        return;
    // The pose comes from the kit's actor and not from the Transform, so it is the simulation's
    // own position.
    const PxTransform pose = actor->getGlobalPose();
    state.position = Vector3f(pose.p.x, pose.p.y, pose.p.z);
    state.rotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    state.velocity = body.GetVelocity();
    state.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetBodyVelocity(Corva::Component& rigidbody)
{
    return static_cast<Rigidbody&>(rigidbody).GetVelocity();
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->m_Gravity : Vector3f::zero;
}

bool PhysicsModule::GetBodyIsKinematic(Corva::Component& rigidbody)
{
    return static_cast<Rigidbody&>(rigidbody).GetIsKinematic();
}

void PhysicsModule::SetCapsuleHeight(Corva::Component& capsuleCollider, float height)
{
    static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
}

int32_t PhysicsModule::GetColliderMaterialID(Corva::Component& collider)
{
    return static_cast<Collider&>(collider).GetMaterialID();
}

int32_t PhysicsModule::GetMeshColliderMeshID(Corva::Component& meshCollider)
{
    return static_cast<MeshCollider&>(meshCollider).GetSharedMeshID();
}

// Returns a PxConvexMesh or a PxTriangleMesh as an untyped pointer, depending on convex. The
// caller has to cast it back to that same type before passing it to the matching ReleaseKitObject.
// Null means there is no physics object or the kit made no mesh.
void* PhysicsModule::CreateMeshFromCookedBytes(bool convex, const void* bytes, size_t length)
{
    PxPhysics* physics = GetPhysicsObject();
    if (physics == nullptr)
        return nullptr;
    // Without bytes the kit reads a zeroed block of that length, which its
    // reader refuses.
    void* block = nullptr;
    if (bytes == nullptr && length > 0)
    {
        block = CORVA_MALLOC_ALIGNED(kMemPhysics, length, 16);
        std::memset(block, 0, length);
    }
    void* made = nullptr;
    {
        // The inner scope ends the stream's life before the block it reads from is freed.
        MemoryStream input(bytes != nullptr ? bytes : block, length);
        if (convex)
            made = physics->createConvexMesh(input);
        else
            made = physics->createTriangleMesh(input);
    }
    // The block stays null when the caller supplied bytes, so the caller's own buffer is left
    // alone and remains the caller's to free.
    CORVA_FREE(kMemPhysics, block);
    return made;
}

// The block must have been allocated under the same physics memory label.
void PhysicsModule::FreeBlock(void* block)
{
    CORVA_FREE(kMemPhysics, block);
}

void* PhysicsModule::CookCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                       int32_t transformType, float skinWidth)
{
    // The leading :: picks the free function of the same name. Without it the name would resolve
    // to this method, which would call itself without end.
    return ::CookCollisionMesh(mesh, convex, inflate, transform, static_cast<uint32_t>(transformType), skinWidth);
}

bool PhysicsModule::BakeCollisionMeshData(Mesh& mesh, bool convex, bool inflate, bool bigEndian,
                                          dynamic_array<uint8_t>& out)
{
    return ::BakeCollisionMeshData(mesh, convex, inflate, bigEndian, out);
}

void PhysicsModule::ReleaseKitObject(PxTriangleMesh* triangleMesh)
{
    if (triangleMesh != nullptr)
        triangleMesh->release();
}

// Gives null when there is no physics object; the overload of ReleaseKitObject for height fields
// accepts that null.
PxHeightField* PhysicsModule::CreateHeightField(const PxHeightFieldDesc& description)
{
    PxPhysics* physics = GetPhysicsObject();
    return physics != nullptr ? physics->createHeightField(description) : nullptr;
}

void PhysicsModule::ReleaseKitObject(PxHeightField* heightField)
{
    if (heightField != nullptr)
        heightField->release();
}

void PhysicsModule::ReleaseKitObject(PxConvexMesh* convexMesh)
{
    if (convexMesh != nullptr)
        convexMesh->release();
}

// Builds the managed collision by writing raw bytes at field offsets, so the class layout is
// verified before anything is allocated. It returns null if the script class is missing or its
// layout differs, and the second case is also logged.
ScriptingObject* PhysicsModule::CreateScriptCollision(const Collision& collision)
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    const Nakri::ClassInfo* klass = classes.collision;
    if (klass == nullptr)
        return nullptr;
    const std::vector<const Nakri::FieldInfo*>& fields = klass->GetFields();
    // The field count is compared before the contacts field is indexed, so a class with fewer
    // fields ends in the error below and not in a read past the list.
    const Nakri::ClassInfo* arrayClass =
        fields.size() == kCollisionFieldCount ? fields[kContactsField]->GetType() : nullptr;
    const Nakri::ClassInfo* pointClass = classes.contactPoint;
    // The contacts field must be an array of exactly the contact point class, with elements as
    // large as the native struct. Otherwise the loop below would write with the wrong stride.
    if (pointClass == nullptr || arrayClass == nullptr || arrayClass->GetElementClass() != pointClass ||
        pointClass->GetElementSize() != sizeof(ScriptContactPoint))
    {
        LogReport(kLogModeError, "CorvaEngine.Collision does not have the layout of a collision");
        return nullptr;
    }

    // The collision is stored once and shown from either side. Perspective 1 is body B's view, in
    // which the other body and collider are A's; any other value is A's view.
    const bool fromB = collision.perspective == 1;
    System::Object* result = klass->New();
    WriteField(result, *fields[kImpulseField], collision.impulse);
    // The stored velocity has the sign that suits B's view, so it is negated for A.
    WriteField(result, *fields[kRelativeVelocityField],
               fromB ? collision.relativeVelocity : -collision.relativeVelocity);
    WriteField(result, *fields[kRigidbodyField], WrapperOf(fromB ? collision.bodyA : collision.bodyB));
    WriteField(result, *fields[kColliderField], WrapperOf(fromB ? collision.colliderA : collision.colliderB));

    const int32_t count = static_cast<int32_t>(collision.contacts.size());
    // With no contacts scripts get an array of length zero, not null.
    System::Array* contacts = Nakri::NewArray(pointClass, count);
    ScriptContactPoint* points = reinterpret_cast<ScriptContactPoint*>(contacts->GetElements());
    for (int32_t i = 0; i < count; ++i)
    {
        const ContactPoint& contact = collision.contacts[static_cast<size_t>(i)];
        const int32_t first = contact.thisCollider != nullptr ? contact.thisCollider->GetInstanceID() : 0;
        const int32_t second = contact.otherCollider != nullptr ? contact.otherCollider->GetInstanceID() : 0;
        // From B's side the two IDs trade places and the normal is reversed: stored colliders 12
        // and 34 with normal (0, 1, 0) become 34 and 12 with (0, -1, 0). A missing collider
        // appears as ID 0.
        points[i] = ScriptContactPoint{contact.point, fromB ? -contact.normal : contact.normal, fromB ? second : first,
                                       fromB ? first : second, contact.separation};
    }
    WriteField(result, *fields[kContactsField], contacts);
    return reinterpret_cast<ScriptingObject*>(result);
}

// Only hooks are registered here. The interfaces come into being when the initialize hooks run, so
// their getters should not be relied on before that.
void RegisterPhysicsModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&PhysicsModuleExtraHook);
    callbacks.moduleInitializeHooks.Register(&InitializePhysicsModule);
    callbacks.moduleCleanupHooks.Register(&CleanupPhysicsModule);
}
