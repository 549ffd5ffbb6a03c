/*
 * Lets managed scripts drive 2D physics by turning wrappers, arrays and addresses into native
 * objects, running the native operation and handing back a value, a wrapper or hit records.
 * Queries go through the physics manager's query object and report nothing found when there is no
 * manager. Their hits arrive in the native layout, in some calls straight in the script's own
 * array, and are then converted in place, which must happen once per record. Component calls first
 * fetch the native object behind the wrapper and then forward to it.
 */
#include "Runtime/Mono/Bindings/Physics2DBindings.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Ray.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// Runs when the class cache builds itself: it is handed to ScriptingClassCache as a template
// argument and is not called directly here.
void FillPhysics2DScriptingClasses(Physics2DScriptingClasses& classes)
{
    classes.collision2D = FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine", "Collision2D");
    classes.contactPoint2D = FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "ContactPoint2D");
    classes.raycast = FindScriptingMethodOrLog(kCorvaEngineImageName, "CorvaEngine", "Physics2D", "Raycast");
    classes.getRayIntersectionAll =
        FindScriptingMethodOrLog(kCorvaEngineImageName, "CorvaEngine", "Physics2D", "GetRayIntersectionAll");
    classes.raycastHit2D = FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "RaycastHit2D");
}

using Physics2DScriptingCache = ScriptingClassCache<Physics2DScriptingClasses, &FillPhysics2DScriptingClasses>;

// Gives null when there is no physics manager; the query calls below test for that and answer with
// no hits.
const PhysicsQuery2D* Query()
{
    const PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? &manager->GetPhysicsQuery() : nullptr;
}

// Treats the managed array's storage as native hit records, so a query can write into it without a
// copy. The address is that of element 0, so callers leave early for an empty array.
RaycastHit2D* HitBuffer(System::Array* results)
{
    return results != nullptr ? static_cast<RaycastHit2D*>(ScriptingArrayElementPtr(results, 0, sizeof(RaycastHit2D)))
                              : nullptr;
}

// Each hit's collider by its wrapper, in place.
void ConvertHits(RaycastHit2D* hits, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // The field is read as a native collider and then overwritten with the wrapper's address,
        // so a second pass over the same record would take a wrapper for a collider. With 3 hits
        // in an array of 10, only elements 0 to 2 are touched.
        System::Object* wrapper = GetOrCreateScriptingWrapper(hits[i].collider);
        static_assert(sizeof(wrapper) == sizeof(hits[i].collider));
        // The field is declared as a native collider pointer, so the wrapper's address is copied
        // in as bytes; the equal sizes asserted above keep the copy inside the field.
        std::memcpy(&hits[i].collider, &wrapper, sizeof(wrapper));
    }
}

// The wrapper of the object the ID names, only when it is of the class.
System::Object* WrapperOfClass(int32_t instanceID, const TypeRecord* type)
{
    // Zero stands for no object and does not reach the lookup.
    if (instanceID == 0)
        return nullptr;
    Object* object = PPtr<Object>(instanceID).Resolve();
    // Tested before a wrapper is made, so an ID that names an object of another class gives null
    // and not a wrapper of an unexpected type.
    if (object == nullptr || !object->IsDerivedFrom(type))
        return nullptr;
    return GetOrCreateScriptingWrapper(object);
}

// Dereferences without a test because the lookup throws when there is no native object.
Rigidbody2D& Body(CorvaEngine::Component* self)
{
    return *GetNativeObjectOrThrow<Rigidbody2D>(self);
}

// Without a template argument this gives the base collider, which is enough for offset and
// material; calls for one shape name that shape.
template <class T = Collider2D> T& Collider(CorvaEngine::Behaviour* self)
{
    return *GetNativeObjectOrThrow<T>(self);
}

// The points of a managed Vector2 array; null and 0 for a null array.
const Vector2f* Points(System::Array* points, size_t& count)
{
    // Set before the test, so the caller gets a count on both paths, and element 0 is asked for
    // only when it exists.
    count = static_cast<size_t>(ScriptingArrayLength(points));
    return count > 0 ? static_cast<const Vector2f*>(ScriptingArrayElementPtr(points, 0, sizeof(Vector2f))) : nullptr;
}
} // namespace

const Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    return *Physics2DScriptingCache::Get();
}

// A batch of one through the same conversion as the arrays, so a record must not be passed twice.
void RaycastHit2DToScripting(RaycastHit2D& hit)
{
    ConvertHits(&hit, 1);
}

System::Array* RaycastHit2DArrayToScripting(const RaycastHit2D* hits, int32_t count)
{
    System::Array* array = NewScriptingArray(GetPhysics2DScriptingClasses().raycastHit2D, sizeof(RaycastHit2D), count);
    // Raise is relied on not to return, since the lines below use the array without a test.
    if (array == nullptr)
        Nakri::Raise(nullptr);
    // With no records there is no element 0 to address, and hits may be null.
    if (count == 0)
        return array;
    RaycastHit2D* elements = HitBuffer(array);
    // Copying first leaves the caller's records native; only the copies in the managed array get
    // wrappers.
    std::copy(hits, hits + count, elements);
    ConvertHits(elements, count);
    return array;
}

// Answers false when there is no settings object.
ScriptingBool Physics2D_get_queriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetQueriesHitTriggers();
}

int32_t Physics2D_INTERNAL_CALL_Internal_LinecastNonAlloc(const Vector2f* start, const Vector2f* end,
                                                          const ContactFilter2D* filter, System::Array* results)
{
    const PhysicsQuery2D* query = Query();
    // The array's length is the query's capacity: for a script array of 4 the query is told it may
    // write 4 records. The conversion then relies on the count staying within that.
    const int32_t capacity = ScriptingArrayLength(results);
    if (query == nullptr || capacity == 0)
        return 0;
    RaycastHit2D* buffer = HitBuffer(results);
    const int32_t count = query->Linecast(*start, *end, *filter, nullptr, false, buffer, capacity);
    ConvertHits(buffer, count);
    return count;
}

int32_t Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                 const ContactFilter2D* filter, RaycastHit2D* hit)
{
    const PhysicsQuery2D* query = Query();
    if (query == nullptr)
        return 0;
    // The script's single record serves as a buffer of capacity 1. On a miss the count is 0, so
    // the conversion loop does not run.
    const int32_t count = query->Raycast(*origin, *direction, *filter, nullptr, false, hit, 1, distance);
    ConvertHits(hit, count);
    return count;
}

// Takes the same path as the linecast. The direction is passed on as given; it is not brought to
// unit length here.
int32_t Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction,
                                                         float distance, const ContactFilter2D* filter,
                                                         System::Array* results)
{
    const PhysicsQuery2D* query = Query();
    const int32_t capacity = ScriptingArrayLength(results);
    if (query == nullptr || capacity == 0)
        return 0;
    RaycastHit2D* buffer = HitBuffer(results);
    const int32_t count = query->Raycast(*origin, *direction, *filter, nullptr, false, buffer, capacity, distance);
    ConvertHits(buffer, count);
    return count;
}

// Scripts pass their Ray by address.
static_assert(sizeof(CorvaEngine::Ray) == sizeof(Ray) &&
              offsetof(CorvaEngine::Ray, m_Direction) == offsetof(Ray, m_Direction));

System::Array* Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance, int32_t layerMask)
{
    // The list lives only until this function returns, so its records are copied into a managed
    // array. With no query the count is 0 and the script gets an empty array, not null.
    RaycastHit2DList hits(kMemTempAlloc);
    const PhysicsQuery2D* query = Query();
    const int32_t count = query != nullptr ? query->GetRayIntersection(*ray, layerMask, nullptr, hits, distance) : 0;
    return RaycastHit2DArrayToScripting(hits.data(), count);
}

System::Object* Physics2D_INTERNAL_CALL_Internal_OverlapPoint(const Vector2f* point, const ContactFilter2D* filter)
{
    const PhysicsQuery2D* query = Query();
    return query != nullptr ? GetOrCreateScriptingWrapper(query->OverlapPoint(*point, *filter, nullptr)) : nullptr;
}

// Null for ID 0, for an ID that resolves to nothing and for an object that is no Rigidbody2D.
System::Object* Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID)
{
    return WrapperOfClass(instanceID, &TypeRecords::Rigidbody2D);
}

System::Object* Physics2D_GetColliderFromInstanceID(int32_t instanceID)
{
    return WrapperOfClass(instanceID, &TypeRecords::Collider2D);
}

// The body is fetched in a statement of its own, so a receiver without a native object throws
// before the position is read. The other setters that take a vector by address do the same.
void Rigidbody2D_INTERNAL_CALL_MovePosition(CorvaEngine::Component* self, const Vector2f* position)
{
    Rigidbody2D& body = Body(self);
    body.MovePosition(Vector2f(*position));
}

void Rigidbody2D_INTERNAL_get_velocity(CorvaEngine::Component* self, Vector2f* value)
{
    *value = Body(self).GetVelocity();
}

void Rigidbody2D_INTERNAL_set_velocity(CorvaEngine::Component* self, const Vector2f* value)
{
    Rigidbody2D& body = Body(self);
    body.SetVelocity(Vector2f(*value));
}

// The value goes on as given, with no range check at this level; the same holds for the scalar
// setters that follow.
void Rigidbody2D_set_mass(CorvaEngine::Component* self, float value)
{
    Body(self).SetMass(value);
}

void Rigidbody2D_set_drag(CorvaEngine::Component* self, float value)
{
    Body(self).SetDrag(value);
}

void Rigidbody2D_set_gravityScale(CorvaEngine::Component* self, float value)
{
    Body(self).SetGravityScale(value);
}

void Rigidbody2D_set_bodyType(CorvaEngine::Component* self, int32_t value)
{
    Body(self).SetBodyType(value);
}

void Rigidbody2D_set_constraints(CorvaEngine::Component* self, int32_t value)
{
    Body(self).SetConstraints(value);
}

void Rigidbody2D_INTERNAL_CALL_AddForce(CorvaEngine::Component* self, const Vector2f* force, int32_t mode)
{
    Rigidbody2D& body = Body(self);
    body.AddForce(Vector2f(*force), mode);
}

void Collider2D_INTERNAL_set_offset(CorvaEngine::Behaviour* self, const Vector2f* value)
{
    Collider2D& collider = Collider(self);
    collider.SetOffset(Vector2f(*value));
}

// The material is handed over as an instance ID, not as a pointer.
void Collider2D_set_sharedMaterial(CorvaEngine::Behaviour* self, CorvaEngine::Object* material)
{
    Collider2D& collider = Collider(self);
    collider.SetSharedMaterial(ScriptingObjectToInstanceID(material));
}

void CircleCollider2D_set_radius(CorvaEngine::Behaviour* self, float value)
{
    Collider<CircleCollider2D>(self).SetRadius(value);
}

void BoxCollider2D_INTERNAL_set_size(CorvaEngine::Behaviour* self, const Vector2f* value)
{
    BoxCollider2D& box = Collider<BoxCollider2D>(self);
    box.SetSize(Vector2f(*value));
}

void EdgeCollider2D_set_points(CorvaEngine::Behaviour* self, System::Array* points)
{
    EdgeCollider2D& edge = Collider<EdgeCollider2D>(self);
    size_t count = 0;
    const Vector2f* first = Points(points, count);
    // Refused points are logged as an error and do not throw, so the script carries on. An empty
    // or null array is still passed on, as null and 0, and the collider decides.
    if (!edge.SetPoints(first, count))
        LogReport(kLogModeError, "Invalid points assigned to 2D edge collider.");
}

void PolygonCollider2D_set_points(CorvaEngine::Behaviour* self, System::Array* points)
{
    PolygonCollider2D& polygon = Collider<PolygonCollider2D>(self);
    size_t count = 0;
    const Vector2f* first = Points(points, count);
    polygon.SetPoints(first, count);
}

System::Object* Joint2D_get_connectedBody(CorvaEngine::Behaviour* self)
{
    const Joint2D& joint = *GetNativeObjectOrThrow<Joint2D>(self);
    // By ID, so a body that is not loaded yet is loaded.
    return WrapperOfClass(joint.GetConnectedBody().GetInstanceID(), &TypeRecords::Rigidbody2D);
}

// Stores the body by instance ID, which is what the getter resolves again on each read.
void Joint2D_set_connectedBody(CorvaEngine::Behaviour* self, CorvaEngine::Object* body)
{
    Joint2D& joint = *GetNativeObjectOrThrow<Joint2D>(self);
    joint.SetConnectedBody(ScriptingObjectToInstanceID(body));
}

void AnchoredJoint2D_INTERNAL_set_connectedAnchor(CorvaEngine::Behaviour* self, const Vector2f* anchor)
{
    AnchoredJoint2D& joint = *GetNativeObjectOrThrow<AnchoredJoint2D>(self);
    joint.SetConnectedAnchor(Vector2f(*anchor));
}
