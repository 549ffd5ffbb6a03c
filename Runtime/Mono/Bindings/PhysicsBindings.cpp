/*
 * Connects managed scripts to 3D physics: scene raycasts, and the properties of colliders and
 * rigidbodies. Raycast arguments are screened before any query runs, and unusable ones give a miss
 * or an empty array, not an error. A hit is found as a native record and its collider pointer is
 * then replaced by the managed wrapper, once per record. Property calls fetch the native object
 * behind the wrapper, which throws if there is none, and forward to it. Assets such as meshes and
 * materials are assigned by instance ID.
 */
#include "Runtime/Mono/Bindings/PhysicsBindings.h"

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

// The offsets add up with no gap at the end: the collider starts at 40 and 40 + 8 = 48, so this
// holds only with 8-byte pointers. Reordering or widening a field stops the build here.
static_assert(sizeof(RaycastHit) == 48 && offsetof(RaycastHit, faceID) == 24 && offsetof(RaycastHit, distance) == 28 &&
                  offsetof(RaycastHit, barycentric) == 32 && offsetof(RaycastHit, collider) == 40,
              "the managed hit record's layout: 48 bytes, the collider last");
// Only the size and the collider's offset are compared with the managed type, the collider being
// the field that is rewritten in place.
static_assert(sizeof(RaycastHit) == sizeof(CorvaEngine::RaycastHit) &&
                  offsetof(RaycastHit, collider) == offsetof(CorvaEngine::RaycastHit, m_Collider),
              "one layout on both sides");
// These compare sizes only, so a change in the order of the members on one side would not be
// caught here.
static_assert(sizeof(Ray) == sizeof(CorvaEngine::Ray) && sizeof(AABB) == sizeof(CorvaEngine::Bounds),
              "rays and bounds cross by address");

namespace
{
// Not greater, so that a direction whose length is not a number queries nothing.
constexpr float kMinimumDirectionLength = 0.00001f;

// One infinite or not-a-number component is enough to reject the whole vector.
bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A distance of +infinity reaches everything; one that is not a number or
// is -infinity reaches nothing.
bool IsUsableDistance(float distance)
{
    // Finite values pass whatever their sign; judging a negative distance is left to the query.
    return !std::isnan(distance) && distance != -std::numeric_limits<float>::infinity();
}

// The ray with a unit direction, when the arguments make one that a query
// may take.
bool MakeQueryRay(const Vector3f& origin, const Vector3f& direction, float maxDistance, Ray& ray)
{
    // Tested before the length is taken, so the division below works on finite components. The ray
    // is written only on success; after false the caller must not use it.
    if (!IsFinite(origin) || !IsFinite(direction) || !IsUsableDistance(maxDistance))
        return false;
    // A direction of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero direction has length
    // 0 and is turned away by the next test.
    const float length = Magnitude(direction);
    if (!(length > kMinimumDirectionLength))
        return false;
    ray = Ray(origin, direction / length);
    return true;
}

// Gives the native collider behind the wrapper, as the base class unless the caller names a shape.
// The lookup throws when there is none, so the result needs no test.
template <class T = Collider> T& Receiver(CorvaEngine::Collider* self)
{
    return *GetNativeObjectOrThrow<T>(self);
}

// The cast is not checked at run time, so the caller must name the managed class that matches the
// native object.
template <class Managed> Managed* Wrapper(Object* object)
{
    return static_cast<Managed*>(GetOrCreateScriptingWrapper(object));
}

// Falls back to the statically known class when the cached lookup is null, so a hit array can
// still be created.
const Nakri::ClassInfo* HitClass()
{
    const Nakri::ClassInfo* klass = GetPhysicsScriptingClasses().raycastHit;
    return klass != nullptr ? klass : &Nakri::ValueTypeClass<CorvaEngine::RaycastHit>::s_Class;
}

// Zeroes only the collider field, as bytes, because the managed side reads that field as an object
// reference. The other fields keep what the script had in them.
void ClearCollider(RaycastHit& hit)
{
    std::memset(static_cast<void*>(&hit.collider), 0, sizeof(hit.collider));
}
} // namespace

// Reads the field as a native collider and overwrites it with the wrapper. Converting the same
// record again would treat the wrapper as a collider.
void RaycastHitToScripting(RaycastHit& hit)
{
    System::Object* wrapper = GetOrCreateScriptingWrapper(hit.collider);
    static_assert(sizeof(wrapper) == sizeof(hit.collider));
    std::memcpy(static_cast<void*>(&hit.collider), &wrapper, sizeof(wrapper));
}

System::Array* RaycastHitArrayToScripting(const RaycastHit* hits, int32_t count)
{
    System::Array* array = NewScriptingArray(HitClass(), sizeof(RaycastHit), count);
    // Raise is relied on not to return: the array is used below without a test.
    if (array == nullptr)
        Nakri::Raise(nullptr);
    // Leaves before element 0 is addressed, which also lets callers pass null for hits with a
    // count of 0.
    if (count == 0)
        return array;
    RaycastHit* elements = static_cast<RaycastHit*>(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit)));
    // The records are copied first and converted in the copy, so the caller's const records keep
    // their native pointers.
    std::copy(hits, hits + count, elements);
    for (int32_t i = 0; i < count; ++i)
        RaycastHitToScripting(elements[i]);
    return array;
}

// ---------------------------------------------------------------------------
// Physics

System::Array* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance,
                                                int32_t layerMask, int32_t queryTriggerInteraction)
{
    Ray ray;
    PhysicsQuery* query = GetPhysicsQueryPtr();
    // No query object and unusable arguments look the same to the script: an empty array, never
    // null.
    if (query == nullptr || !MakeQueryRay(*origin, *direction, maxDistance, ray))
        return RaycastHitArrayToScripting(nullptr, 0);
    // The result is held by reference and copied into the managed array before returning, so the
    // script keeps nothing that belongs to the query.
    const dynamic_array<RaycastHit>& hits =
        query->RaycastAllHits(ray.m_Origin, ray.m_Direction, layerMask, queryTriggerInteraction, maxDistance);
    return RaycastHitArrayToScripting(hits.data(), static_cast<int32_t>(hits.size()));
}

ScriptingBool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit,
                                                     float maxDistance, int32_t layerMask,
                                                     int32_t queryTriggerInteraction)
{
    // Comes before the early returns, so each false result leaves the script's record with a null
    // collider and not one from an earlier call.
    ClearCollider(*RequireNonNullArgument(hit));
    Ray ray;
    PhysicsQuery* query = GetPhysicsQueryPtr();
    if (query == nullptr || !MakeQueryRay(*origin, *direction, maxDistance, ray))
        return false;
    // The query fills a local record, and the script's record is overwritten only after a hit. The
    // wrapper then replaces the native pointer before control goes back to the script.
    RaycastHit found;
    if (!query->RaycastClosest(ray.m_Origin, ray.m_Direction, layerMask, queryTriggerInteraction, found, maxDistance))
        return false;
    *hit = found;
    RaycastHitToScripting(*hit);
    return true;
}

// Only asks whether something is hit, so there is no record to clear or convert. Arguments that
// make no usable ray count as a miss.
ScriptingBool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction,
                                                         float maxDistance, int32_t layerMask,
                                                         int32_t queryTriggerInteraction)
{
    Ray ray;
    PhysicsQuery* query = GetPhysicsQueryPtr();
    if (query == nullptr || !MakeQueryRay(*origin, *direction, maxDistance, ray))
        return false;
    return query->RaycastAny(ray.m_Origin, ray.m_Direction, layerMask, queryTriggerInteraction, maxDistance);
}

// ---------------------------------------------------------------------------
// Rigidbody

void Rigidbody_INTERNAL_set_centerOfMass(CorvaEngine::Rigidbody* self, const Vector3f* value)
{
    // Fetched first, so a receiver without a native object throws before the value is read.
    Rigidbody& body = *GetNativeObjectOrThrow<Rigidbody>(self);
    body.SetCenterOfMass(*value);
}

// ---------------------------------------------------------------------------
// Collider

ScriptingBool Collider_get_enabled(CorvaEngine::Collider* self)
{
    return Receiver(self).GetEnabled();
}

void Collider_set_enabled(CorvaEngine::Collider* self, ScriptingBool value)
{
    // The managed boolean has its own type and is turned into a native one with IsTrue; the other
    // boolean setters do likewise.
    Receiver(self).SetEnabled(value.IsTrue());
}

CorvaEngine::Rigidbody* Collider_get_attachedRigidbody(CorvaEngine::Collider* self)
{
    // The wrapper is typed as a rigidbody without a check, which fits because the native getter
    // supplies one.
    return Wrapper<CorvaEngine::Rigidbody>(Receiver(self).GetAttachedRigidbody());
}

ScriptingBool Collider_get_isTrigger(CorvaEngine::Collider* self)
{
    return Receiver(self).GetIsTrigger();
}

void Collider_set_isTrigger(CorvaEngine::Collider* self, ScriptingBool value)
{
    Receiver(self).SetIsTrigger(value.IsTrue());
}

float Collider_get_contactOffset(CorvaEngine::Collider* self)
{
    return Receiver(self).GetContactOffset();
}

void Collider_set_contactOffset(CorvaEngine::Collider* self, float value)
{
    // Passed on as given; no range is enforced at this level.
    Receiver(self).SetContactOffset(value);
}

CorvaEngine::PhysicMaterial* Collider_get_material(CorvaEngine::Collider* self)
{
    // Reads through GetMaterial, whereas the shared getter uses GetSharedMaterial; the two native
    // calls are not interchangeable.
    return Wrapper<CorvaEngine::PhysicMaterial>(Receiver(self).GetMaterial());
}

void Collider_set_material(CorvaEngine::Collider* self, CorvaEngine::PhysicMaterial* material)
{
    Receiver(self).SetMaterial(ScriptingObjectToInstanceID(material));
}

CorvaEngine::PhysicMaterial* Collider_get_sharedMaterial(CorvaEngine::Collider* self)
{
    return Wrapper<CorvaEngine::PhysicMaterial>(Receiver(self).GetSharedMaterial());
}

// Makes the same native call as Collider_set_material, so on assignment the two properties behave
// alike; only their getters differ.
void Collider_set_sharedMaterial(CorvaEngine::Collider* self, CorvaEngine::PhysicMaterial* material)
{
    Receiver(self).SetMaterial(ScriptingObjectToInstanceID(material));
}

void Collider_INTERNAL_CALL_ClosestPointOnBounds(CorvaEngine::Collider* self, const Vector3f* position, Vector3f* value)
{
    const Collider& collider = Receiver(self);
    // Starts at infinity, which any finite squared distance undercuts. It serves the native call
    // only and is not returned to the script.
    float sqrDistance = std::numeric_limits<float>::infinity();
    Vector3f point;
    collider.ClosestPointOnBounds(*position, point, sqrDistance);
    *value = point;
}

void Collider_INTERNAL_CALL_ClosestPoint(CorvaEngine::Collider* self, const Vector3f* position, Vector3f* value)
{
    const Collider& collider = Receiver(self);
    // Copied before anything is written, so the call also works when position and value are the
    // same address.
    const Vector3f point = *position;
    PhysicsQuery* query = GetPhysicsQueryPtr();
    Transform* transform = collider.GetTransformPtr();
    // Without a query object or a transform the answer is the given point itself, so the script
    // gets a defined value.
    if (query == nullptr || transform == nullptr)
    {
        *value = point;
        return;
    }
    *value = query->ClosestPointOnCollider(collider, transform->GetPosition(), transform->GetRotation(), point);
}

// Writes the whole world-space box to the script's value, relying on the two bounds types having
// the same size as asserted at the top.
void Collider_INTERNAL_get_bounds(CorvaEngine::Collider* self, AABB* value)
{
    *value = Receiver(self).GetWorldBounds();
}

ScriptingBool Collider_INTERNAL_CALL_Internal_Raycast(CorvaEngine::Collider* self, const Ray* ray, RaycastHit* hit,
                                                      float maxDistance)
{
    const Collider& collider = Receiver(self);
    // Done after the receiver lookup and before the argument tests: a receiver that throws leaves
    // the record alone, while each false result leaves its collider null.
    ClearCollider(*RequireNonNullArgument(hit));
    // The components and the distance are screened as for scene raycasts, but no unit direction is
    // made: the ray goes to the collider as the script gave it. This path does not use the query
    // object.
    if (!IsFinite(ray->m_Origin) || !IsFinite(ray->m_Direction) || !IsUsableDistance(maxDistance))
        return false;
    // Kept local so that a miss does not alter the script's record beyond the cleared collider.
    RaycastHit found;
    if (!collider.RaycastCollider(*ray, found, maxDistance))
        return false;
    *hit = found;
    RaycastHitToScripting(*hit);
    return true;
}

// ---------------------------------------------------------------------------
// The primitive colliders

void BoxCollider_INTERNAL_get_center(CorvaEngine::BoxCollider* self, Vector3f* value)
{
    *value = Receiver<BoxCollider>(self).GetCenter();
}

void BoxCollider_INTERNAL_set_center(CorvaEngine::BoxCollider* self, const Vector3f* value)
{
    // The receiver is resolved before the value is read; the other vector setters for the shapes
    // follow the same order.
    BoxCollider& box = Receiver<BoxCollider>(self);
    box.SetCenter(*value);
}

void BoxCollider_INTERNAL_get_size(CorvaEngine::BoxCollider* self, Vector3f* value)
{
    *value = Receiver<BoxCollider>(self).GetSize();
}

void BoxCollider_INTERNAL_set_size(CorvaEngine::BoxCollider* self, const Vector3f* value)
{
    BoxCollider& box = Receiver<BoxCollider>(self);
    box.SetSize(*value);
}

void SphereCollider_INTERNAL_get_center(CorvaEngine::SphereCollider* self, Vector3f* value)
{
    *value = Receiver<SphereCollider>(self).GetCenter();
}

void SphereCollider_INTERNAL_set_center(CorvaEngine::SphereCollider* self, const Vector3f* value)
{
    SphereCollider& sphere = Receiver<SphereCollider>(self);
    sphere.SetCenter(*value);
}

float SphereCollider_get_radius(CorvaEngine::SphereCollider* self)
{
    return Receiver<SphereCollider>(self).GetRadius();
}

void SphereCollider_set_radius(CorvaEngine::SphereCollider* self, float value)
{
    // The radius is forwarded unchecked, so limits on it are up to the native setter.
    Receiver<SphereCollider>(self).SetRadius(value);
}

CorvaEngine::Object* MeshCollider_get_sharedMesh(CorvaEngine::MeshCollider* self)
{
    // The collider gives an instance ID and not a mesh pointer, so the wrapper is looked up by
    // that ID.
    const int32_t meshID = Receiver<MeshCollider>(self).GetSharedMeshID();
    return static_cast<CorvaEngine::Object*>(ScriptingWrapperForInstanceID(meshID));
}

void MeshCollider_set_sharedMesh(CorvaEngine::MeshCollider* self, CorvaEngine::Object* mesh)
{
    MeshCollider& collider = Receiver<MeshCollider>(self);
    // The counterpart of the getter: the mesh goes in as an instance ID too.
    collider.SetSharedMesh(ScriptingObjectToInstanceID(mesh));
}

ScriptingBool MeshCollider_get_convex(CorvaEngine::MeshCollider* self)
{
    return Receiver<MeshCollider>(self).GetConvex();
}

void MeshCollider_set_convex(CorvaEngine::MeshCollider* self, ScriptingBool value)
{
    Receiver<MeshCollider>(self).SetConvex(value.IsTrue());
}

ScriptingBool MeshCollider_get_inflateMesh(CorvaEngine::MeshCollider* self)
{
    return Receiver<MeshCollider>(self).GetInflateMesh();
}

void MeshCollider_set_inflateMesh(CorvaEngine::MeshCollider* self, ScriptingBool value)
{
    Receiver<MeshCollider>(self).SetInflateMesh(value.IsTrue());
}

float MeshCollider_get_skinWidth(CorvaEngine::MeshCollider* self)
{
    return Receiver<MeshCollider>(self).GetSkinWidth();
}

void MeshCollider_set_skinWidth(CorvaEngine::MeshCollider* self, float value)
{
    Receiver<MeshCollider>(self).SetSkinWidth(value);
}

void CapsuleCollider_INTERNAL_get_center(CorvaEngine::CapsuleCollider* self, Vector3f* value)
{
    *value = Receiver<CapsuleCollider>(self).GetCenter();
}

void CapsuleCollider_INTERNAL_set_center(CorvaEngine::CapsuleCollider* self, const Vector3f* value)
{
    CapsuleCollider& capsule = Receiver<CapsuleCollider>(self);
    capsule.SetCenter(*value);
}

float CapsuleCollider_get_radius(CorvaEngine::CapsuleCollider* self)
{
    return Receiver<CapsuleCollider>(self).GetRadius();
}

void CapsuleCollider_set_radius(CorvaEngine::CapsuleCollider* self, float value)
{
    Receiver<CapsuleCollider>(self).SetRadius(value);
}

float CapsuleCollider_get_height(CorvaEngine::CapsuleCollider* self)
{
    return Receiver<CapsuleCollider>(self).GetHeight();
}

void CapsuleCollider_set_height(CorvaEngine::CapsuleCollider* self, float value)
{
    // Height is forwarded on its own; it is not compared with the radius here.
    Receiver<CapsuleCollider>(self).SetHeight(value);
}

int32_t CapsuleCollider_get_direction(CorvaEngine::CapsuleCollider* self)
{
    return Receiver<CapsuleCollider>(self).GetDirection();
}

void CapsuleCollider_set_direction(CorvaEngine::CapsuleCollider* self, int32_t value)
{
    // The direction crosses as a plain integer in both calls and is not checked against a range
    // here.
    Receiver<CapsuleCollider>(self).SetDirection(value);
}
