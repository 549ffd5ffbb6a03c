/*
 * Declares the managed-side physics types: components whose accessors call into the engine, and
 * plain records that carry the results of ray queries and collisions. Components keep no data
 * here, so a read reflects the engine's current state. RaycastHit and ContactPoint are the
 * opposite, fixed layouts that native code writes directly, which ties their field order to the
 * engine. Collision and ControllerColliderHit are managed objects that hold references to the
 * components involved and answer most questions from their fields.
 */
#pragma once

#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ray.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace CorvaEngine
{
// RaycastHit holds a Ref<Collider> before Collider is defined, so the name has to be known here.
// Mesh and Transform appear only as pointers, which need no full definition.
class Collider;
class Mesh;
class Transform;

// Friction and bounciness of colliders; everything lives in the engine.
class PhysicMaterial : public Object
{
    NAKRI_CLASS(PhysicMaterial, Object)

public:
    static void Register(Nakri::ClassBuilder<PhysicMaterial> c);
};

// The body that moves a game object's colliders.
class Rigidbody : public Component
{
    NAKRI_CLASS(Rigidbody, Component)

public:
    static void Register(Nakri::ClassBuilder<Rigidbody> c);

    // Fixes the centre of mass: the shapes no longer place it.
    void set_centerOfMass(Vector3 value);
    // Pointer form that set_centerOfMass goes through; value must point to a live vector for the
    // length of the call.
    void INTERNAL_set_centerOfMass(Vector3* value);
};

// One ray hit, in the layout the native queries fill; the native collider
// pointer is replaced in place by its wrapper before a script sees it.
struct RaycastHit
{
    // Field order and types are part of the native contract. Add, remove or reorder nothing
    // without changing the native side and the static_assert in Collider.cpp.
    Vector3 m_Point;
    Vector3 m_Normal;
    uint32_t m_FaceID = 0;
    float m_Distance = 0.0f;
    Vector2 m_UV;
    // Holds a raw native pointer for a short time after a query, so get_collider is meaningful
    // only once the replacement has been done. Both forms take the same 8 bytes, which is what
    // makes the swap in place possible.
    Ref<Collider> m_Collider;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    // Scripts see a signed index, so the unsigned value is reinterpreted: 7 stays 7, while
    // 0xFFFFFFFF comes out as -1.
    int32_t get_triangleIndex() const { return static_cast<int32_t>(m_FaceID); }
    Vector2 get_barycentricCoordinate() const { return m_UV; }
    Collider* get_collider() const { return m_Collider.Get(); }

    static void Register(Nakri::ImageBuilder& image);
};

// The collision shape of a game object; its members are internal calls.
class Collider : public Component
{
    NAKRI_CLASS(Collider, Component)

public:
    static void Register(Nakri::ClassBuilder<Collider> c);

    bool get_enabled();
    void set_enabled(bool value);
    Rigidbody* get_attachedRigidbody();
    bool get_isTrigger();
    void set_isTrigger(bool value);
    float get_contactOffset();
    void set_contactOffset(float value);
    // The collider's own copy of its material, made on the first read.
    PhysicMaterial* get_material();
    void set_material(PhysicMaterial* value);
    PhysicMaterial* get_sharedMaterial();
    void set_sharedMaterial(PhysicMaterial* value);
    Vector3 ClosestPointOnBounds(Vector3 position);
    // Takes the collider as an explicit argument because it is static; value receives the result
    // and position is the input.
    static void INTERNAL_CALL_ClosestPointOnBounds(Collider* self, Vector3* position, Vector3* value);
    Vector3 ClosestPoint(Vector3 position);
    static void INTERNAL_CALL_ClosestPoint(Collider* self, Vector3* position, Vector3* value);
    Bounds get_bounds();
    void INTERNAL_get_bounds(Bounds* value);
    // This collider alone.
    bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance);
    // hitInfo is an output that the engine writes through, while ray is copied and its address
    // passed on.
    static bool Internal_Raycast(Collider* collider, Ray ray, RaycastHit* hitInfo, float maxDistance);
    static bool INTERNAL_CALL_Internal_Raycast(Collider* self, Ray* ray, RaycastHit* hitInfo, float maxDistance);
};

class BoxCollider : public Collider
{
    NAKRI_CLASS(BoxCollider, Collider)

public:
    static void Register(Nakri::ClassBuilder<BoxCollider> c);

    Vector3 get_center();
    void set_center(Vector3 value);
    void INTERNAL_get_center(Vector3* value);
    void INTERNAL_set_center(Vector3* value);
    Vector3 get_size();
    void set_size(Vector3 value);
    void INTERNAL_get_size(Vector3* value);
    void INTERNAL_set_size(Vector3* value);
    // Extents are half the size along each axis and are computed on every read, not stored. A size
    // of (2, 4, 6) gives (1, 2, 3).
    [[deprecated("use BoxCollider.size instead.")]] Vector3 get_extents() { return get_size() * 0.5f; }
    // Inverse of get_extents: (1, 2, 3) is stored as a size of (2, 4, 6), so both properties
    // describe the same box.
    [[deprecated("use BoxCollider.size instead.")]] void set_extents(Vector3 value) { set_size(value * 2.0f); }
};

class SphereCollider : public Collider
{
    NAKRI_CLASS(SphereCollider, Collider)

public:
    static void Register(Nakri::ClassBuilder<SphereCollider> c);

    Vector3 get_center();
    void set_center(Vector3 value);
    void INTERNAL_get_center(Vector3* value);
    void INTERNAL_set_center(Vector3* value);
    float get_radius();
    void set_radius(float value);
};

class MeshCollider : public Collider
{
    NAKRI_CLASS(MeshCollider, Collider)

public:
    static void Register(Nakri::ClassBuilder<MeshCollider> c);

    Mesh* get_sharedMesh();
    void set_sharedMesh(Mesh* value);
    bool get_convex();
    void set_convex(bool value);
    bool get_inflateMesh();
    void set_inflateMesh(bool value);
    float get_skinWidth();
    void set_skinWidth(float value);
    // Always on; writes are ignored.
    [[deprecated("Configure smooth sphere collisions and welding through the physics settings instead.")]] bool
    get_smoothSphereCollisions()
    {
        // A constant with no engine call behind it, kept so that scripts using the old property
        // still work.
        return true;
    }
    [[deprecated("Configure smooth sphere collisions and welding through the physics settings instead.")]] void
    set_smoothSphereCollisions(bool)
    {
    }
};

class CapsuleCollider : public Collider
{
    NAKRI_CLASS(CapsuleCollider, Collider)

public:
    static void Register(Nakri::ClassBuilder<CapsuleCollider> c);

    Vector3 get_center();
    void set_center(Vector3 value);
    void INTERNAL_get_center(Vector3* value);
    void INTERNAL_set_center(Vector3* value);
    float get_radius();
    void set_radius(float value);
    float get_height();
    void set_height(float value);
    // 0 x, 1 y, 2 z.
    int32_t get_direction();
    // The value is handed to the engine as it is; no range check is made here.
    void set_direction(int32_t value);
};

// One contact of a collision, as the physics module fills it.
struct ContactPoint
{
    Vector3 m_Point;
    Vector3 m_Normal;
    // Instance IDs, not references: the contact stays plain data without pointers, and an ID by
    // itself does not keep a collider alive.
    int32_t m_ThisColliderInstanceID = 0;
    int32_t m_OtherColliderInstanceID = 0;
    float m_Separation = 0.0f;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    float get_separation() const { return m_Separation; }

    static void Register(Nakri::ImageBuilder& image);
};

// What a 3D collision message receives; the physics module fills the fields.
class Collision : public System::Object
{
    NAKRI_CLASS(Collision, System::Object)

public:
    // Declared here and defined after Collision, because GetEnumerator needs the name while the
    // enumerator needs its enclosing class.
    class Enumerator;

    static void Register(Nakri::ClassBuilder<Collision> c);

    Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
    Rigidbody* get_rigidbody() { return m_Rigidbody.Get(); }
    Collider* get_collider() { return m_Collider.Get(); }
    // The body's when it is alive, else the collider's.
    Transform* get_transform();
    GameObject* get_gameObject();
    // Hands out the collision's own array, not a copy, so a script that writes to an element
    // changes what later readers and enumerators see. It may be null, which GetEnumerator turns
    // into an exception.
    Nakri::Array<ContactPoint>* get_contacts() { return m_Contacts; }
    // Over the contacts; a collision without contacts raises.
    Enumerator* GetEnumerator();
    Vector3 get_impulse() { return m_Impulse; }
    // Returns the same field as get_relativeVelocity, so the two cannot drift apart.
    [[deprecated("Use Collision.relativeVelocity instead.")]] Vector3 get_velocityAlias() { return m_RelativeVelocity; }
    [[deprecated("Will always return zero.")]] Vector3 get_zeroForce() { return Vector3(0.0f, 0.0f, 0.0f); }
    [[deprecated("Please use Collision.rigidbody, Collision.transform or Collision.collider instead")]] Component*
    get_otherBody();

    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity;
    Ref<Rigidbody> m_Rigidbody;
    Ref<Collider> m_Collider;
    // Null until it is filled. Null and empty differ: GetEnumerator raises on the first and gives
    // an enumeration without elements on the second.
    Nakri::Array<ContactPoint>* m_Contacts = nullptr;
};

class Collision::Enumerator : public System::Collections::IEnumerator
{
    NAKRI_CLASS(Enumerator, System::Collections::IEnumerator)

public:
    static void Register(Nakri::ClassBuilder<Enumerator> c);
    static Enumerator* New(Nakri::Array<ContactPoint>* contacts);

    bool MoveNext() override;
    // The current contact, boxed; outside the contacts it raises.
    System::Object* get_Current() override;
    // Goes back to before the first contact, not onto it, so MoveNext has to be called again
    // before get_Current.
    void Reset() { index = -1; }

    Nakri::Array<ContactPoint>* contacts = nullptr;
    // Position of the current contact; -1 means that MoveNext has not been called yet, and the
    // array's length that the end was passed.
    int32_t index = -1;
};

// What "OnControllerColliderHit" receives: a moving character controller
// touched a collider.
class ControllerColliderHit : public System::Object
{
    NAKRI_CLASS(ControllerColliderHit, System::Object)

public:
    static void Register(Nakri::ClassBuilder<ControllerColliderHit> c);

    // Typed as Collider, so a script that needs the controller's own members has to cast the
    // result.
    Collider* get_controller() { return m_Controller.Get(); }
    Collider* get_collider() { return m_Collider.Get(); }
    // Those of the collider; a hit without collider raises.
    Rigidbody* get_rigidbody() { return m_Collider->get_attachedRigidbody(); }
    // Always taken from the collider, even when a body is attached, whereas Collision prefers the
    // body's game object.
    GameObject* get_gameObject() { return m_Collider->get_gameObject(); }
    Transform* get_transform() { return m_Collider->get_transform(); }
    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
    Vector3 get_moveDirection() { return m_MoveDirection; }
    float get_moveLength() { return m_MoveLength; }
    bool get_push() { return m_Push != 0; }
    // Stores exactly 1 or 0, while get_push accepts any nonzero value as true, so a different
    // nonzero number written by native code still reads as set.
    void set_push(bool value) { m_Push = value ? 1 : 0; }

    Ref<Collider> m_Controller;
    Ref<Collider> m_Collider;
    Vector3 m_Point;
    Vector3 m_Normal;
    Vector3 m_MoveDirection;
    float m_MoveLength = 0.0f;
    int32_t m_Push = 0;
};
} // namespace CorvaEngine

// Used after namespace CorvaEngine has closed, hence the qualified names. A further value type
// needs a line here as well as its own s_Class definition next to the two in Collider.cpp.
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::RaycastHit);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ContactPoint);
