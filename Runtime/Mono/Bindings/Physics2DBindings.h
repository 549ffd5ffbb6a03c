#pragma once

// The internal calls of the 2D physics classes (their registered names are in
// the internal-calls list) and the module's cache of managed classes. Hit
// records and contact filters cross by address in the native layouts; the
// query calls replace each returned hit's collider pointer, in place, by its
// wrapper.

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Services/Geometry/Intersection.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

struct alignas(16) Physics2DScriptingClasses
{
    const Nakri::ClassInfo* collision2D;
    const Nakri::ClassInfo* contactPoint2D;
    // Null: not looked up.
    const Nakri::MethodInfo* raycast;
    const Nakri::MethodInfo* getRayIntersectionAll;
    const Nakri::ClassInfo* raycastHit2D;
};

// Built on first use; rebuilt with the other module caches.
const Physics2DScriptingClasses& GetPhysics2DScriptingClasses();

// The collider pointer of each record becomes its managed wrapper.
void RaycastHit2DToScripting(RaycastHit2D& hit);
// A new RaycastHit2D array of the records, converted; empty for none.
System::Array* RaycastHit2DArrayToScripting(const RaycastHit2D* hits, int32_t count);

ScriptingBool Physics2D_get_queriesHitTriggers();
int32_t Physics2D_INTERNAL_CALL_Internal_LinecastNonAlloc(const Vector2f* start, const Vector2f* end,
                                                          const ContactFilter2D* filter, System::Array* results);
int32_t Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                 const ContactFilter2D* filter, RaycastHit2D* hit);
int32_t Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction,
                                                         float distance, const ContactFilter2D* filter,
                                                         System::Array* results);
System::Array* Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance, int32_t layerMask);
System::Object* Physics2D_INTERNAL_CALL_Internal_OverlapPoint(const Vector2f* point, const ContactFilter2D* filter);
System::Object* Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID);
System::Object* Physics2D_GetColliderFromInstanceID(int32_t instanceID);

void Rigidbody2D_INTERNAL_CALL_MovePosition(CorvaEngine::Component* self, const Vector2f* position);
void Rigidbody2D_INTERNAL_get_velocity(CorvaEngine::Component* self, Vector2f* value);
void Rigidbody2D_INTERNAL_set_velocity(CorvaEngine::Component* self, const Vector2f* value);
void Rigidbody2D_set_mass(CorvaEngine::Component* self, float value);
void Rigidbody2D_set_drag(CorvaEngine::Component* self, float value);
void Rigidbody2D_set_gravityScale(CorvaEngine::Component* self, float value);
void Rigidbody2D_set_bodyType(CorvaEngine::Component* self, int32_t value);
void Rigidbody2D_set_constraints(CorvaEngine::Component* self, int32_t value);
void Rigidbody2D_INTERNAL_CALL_AddForce(CorvaEngine::Component* self, const Vector2f* force, int32_t mode);

void Collider2D_INTERNAL_set_offset(CorvaEngine::Behaviour* self, const Vector2f* value);
void Collider2D_set_sharedMaterial(CorvaEngine::Behaviour* self, CorvaEngine::Object* material);
void CircleCollider2D_set_radius(CorvaEngine::Behaviour* self, float value);
void BoxCollider2D_INTERNAL_set_size(CorvaEngine::Behaviour* self, const Vector2f* value);
void EdgeCollider2D_set_points(CorvaEngine::Behaviour* self, System::Array* points);
void PolygonCollider2D_set_points(CorvaEngine::Behaviour* self, System::Array* points);

System::Object* Joint2D_get_connectedBody(CorvaEngine::Behaviour* self);
void Joint2D_set_connectedBody(CorvaEngine::Behaviour* self, CorvaEngine::Object* body);
void AnchoredJoint2D_INTERNAL_set_connectedAnchor(CorvaEngine::Behaviour* self, const Vector2f* anchor);
