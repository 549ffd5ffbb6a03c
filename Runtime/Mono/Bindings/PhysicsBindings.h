/*
 * Declares the native functions behind script calls for ray queries, a rigidbody's centre of mass
 * and the settings of colliders. The functions that act on an object take its managed wrapper as
 * self; the Physics queries take none and work from the origin and direction they are given.
 * Vectors, rays, bounds and hit records cross by address while numbers and flags cross by value,
 * so a getter for a vector returns void and writes through its last parameter. The two converters
 * sit between the native hit records and the script.
 */
#pragma once

// The internal calls of the 3D physics classes (their registered names are in
// the internal-calls list). Hit records cross by address in the native
// layout; before a record reaches a script its collider pointer is replaced,
// in place, by the collider's wrapper.

#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Services/Geometry/Intersection.h"

#include <cstdint>

// The collider pointer becomes its managed wrapper.
void RaycastHitToScripting(RaycastHit& hit);
// A new RaycastHit array of the records, converted; empty for none.
System::Array* RaycastHitArrayToScripting(const RaycastHit* hits, int32_t count);

// The hits come back as the return value in a managed array, so the caller supplies neither a
// buffer nor a count. RaycastHitArrayToScripting takes its records as const, so the in-place
// collider replacement has to happen on the array's own copies.
System::Array* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance,
                                                int32_t layerMask, int32_t queryTriggerInteraction);
// Gives two results: the return value, and the record written through hit. That record must go
// through RaycastHitToScripting exactly once before a script reads it, since a second pass would
// take the wrapper for a native collider pointer.
ScriptingBool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit,
                                                     float maxDistance, int32_t layerMask,
                                                     int32_t queryTriggerInteraction);
// Takes the same query arguments as Internal_Raycast but no hit parameter, so the answer is a
// plain yes or no and there is no record to convert.
ScriptingBool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction,
                                                         float maxDistance, int32_t layerMask,
                                                         int32_t queryTriggerInteraction);

void Rigidbody_INTERNAL_set_centerOfMass(CorvaEngine::Rigidbody* self, const Vector3f* value);

ScriptingBool Collider_get_enabled(CorvaEngine::Collider* self);
void Collider_set_enabled(CorvaEngine::Collider* self, ScriptingBool value);
CorvaEngine::Rigidbody* Collider_get_attachedRigidbody(CorvaEngine::Collider* self);
ScriptingBool Collider_get_isTrigger(CorvaEngine::Collider* self);
void Collider_set_isTrigger(CorvaEngine::Collider* self, ScriptingBool value);
float Collider_get_contactOffset(CorvaEngine::Collider* self);
void Collider_set_contactOffset(CorvaEngine::Collider* self, float value);
CorvaEngine::PhysicMaterial* Collider_get_material(CorvaEngine::Collider* self);
void Collider_set_material(CorvaEngine::Collider* self, CorvaEngine::PhysicMaterial* material);
CorvaEngine::PhysicMaterial* Collider_get_sharedMaterial(CorvaEngine::Collider* self);
void Collider_set_sharedMaterial(CorvaEngine::Collider* self, CorvaEngine::PhysicMaterial* material);
// position is the input and value the output. Both are Vector3f addresses, so their order here has
// to match the managed declaration.
void Collider_INTERNAL_CALL_ClosestPointOnBounds(CorvaEngine::Collider* self, const Vector3f* position,
                                                 Vector3f* value);
void Collider_INTERNAL_CALL_ClosestPoint(CorvaEngine::Collider* self, const Vector3f* position, Vector3f* value);
void Collider_INTERNAL_get_bounds(CorvaEngine::Collider* self, AABB* value);
// Queries the one collider in self, which is why there is no layer mask or trigger parameter.
// Origin and direction arrive together in a Ray, unlike in the Physics calls.
ScriptingBool Collider_INTERNAL_CALL_Internal_Raycast(CorvaEngine::Collider* self, const Ray* ray, RaycastHit* hit,
                                                      float maxDistance);

void BoxCollider_INTERNAL_get_center(CorvaEngine::BoxCollider* self, Vector3f* value);
void BoxCollider_INTERNAL_set_center(CorvaEngine::BoxCollider* self, const Vector3f* value);
void BoxCollider_INTERNAL_get_size(CorvaEngine::BoxCollider* self, Vector3f* value);
void BoxCollider_INTERNAL_set_size(CorvaEngine::BoxCollider* self, const Vector3f* value);

void SphereCollider_INTERNAL_get_center(CorvaEngine::SphereCollider* self, Vector3f* value);
void SphereCollider_INTERNAL_set_center(CorvaEngine::SphereCollider* self, const Vector3f* value);
float SphereCollider_get_radius(CorvaEngine::SphereCollider* self);
void SphereCollider_set_radius(CorvaEngine::SphereCollider* self, float value);

// The mesh is typed as the base Object in the getter and the setter alike, so the signature does
// not tell a mesh from another kind of object.
CorvaEngine::Object* MeshCollider_get_sharedMesh(CorvaEngine::MeshCollider* self);
void MeshCollider_set_sharedMesh(CorvaEngine::MeshCollider* self, CorvaEngine::Object* mesh);
ScriptingBool MeshCollider_get_convex(CorvaEngine::MeshCollider* self);
void MeshCollider_set_convex(CorvaEngine::MeshCollider* self, ScriptingBool value);
ScriptingBool MeshCollider_get_inflateMesh(CorvaEngine::MeshCollider* self);
void MeshCollider_set_inflateMesh(CorvaEngine::MeshCollider* self, ScriptingBool value);
float MeshCollider_get_skinWidth(CorvaEngine::MeshCollider* self);
void MeshCollider_set_skinWidth(CorvaEngine::MeshCollider* self, float value);

void CapsuleCollider_INTERNAL_get_center(CorvaEngine::CapsuleCollider* self, Vector3f* value);
void CapsuleCollider_INTERNAL_set_center(CorvaEngine::CapsuleCollider* self, const Vector3f* value);
float CapsuleCollider_get_radius(CorvaEngine::CapsuleCollider* self);
void CapsuleCollider_set_radius(CorvaEngine::CapsuleCollider* self, float value);
float CapsuleCollider_get_height(CorvaEngine::CapsuleCollider* self);
void CapsuleCollider_set_height(CorvaEngine::CapsuleCollider* self, float value);
// The direction crosses as a plain int32_t, so the signature sets no range for it.
int32_t CapsuleCollider_get_direction(CorvaEngine::CapsuleCollider* self);
void CapsuleCollider_set_direction(CorvaEngine::CapsuleCollider* self, int32_t value);
