/*
 * Forwards the scripting-side collider, material and body members to the physics engine and
 * describes their types to the managed runtime. A property access goes through a function-local
 * call object that carries the engine function's full name; vectors, bounds and rays cross by
 * pointer, bools as ScriptingBool. Hit and contact records are filled in place by native code, so
 * their layout is asserted at compile time. Collision and its enumerator hold the logic that runs
 * here: choosing between body and collider, and walking the contact array. The Register functions
 * attach the names and access flags under which the runtime sees methods and fields.
 */
#include "Managed/CorvaEngine/Collider.h"

#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstddef>
#include <type_traits>

// The two value types keep their ClassInfo in a specialised static member of a Nakri template
// instead of a member of their own, so the structs stay plain data. An explicit specialisation has
// to be defined in a scope that encloses Nakri, which is why these two stand before namespace
// CorvaEngine opens.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::RaycastHit>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::RaycastHit>("CorvaEngine", "RaycastHit", 0)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ContactPoint>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::ContactPoint>("CorvaEngine", "ContactPoint", 0)};

namespace CorvaEngine
{
// constinit makes the compiler reject a description that would need code at startup. The ClassInfo
// objects are therefore ready before any dynamic initialiser runs, whatever the order of the
// translation units.
constinit Nakri::ClassInfo PhysicMaterial::s_Class{
    Nakri::DescribeClass<PhysicMaterial>("CorvaEngine", "PhysicMaterial")};
constinit Nakri::ClassInfo Rigidbody::s_Class{Nakri::DescribeClass<Rigidbody>("CorvaEngine", "Rigidbody")};
constinit Nakri::ClassInfo Collider::s_Class{Nakri::DescribeClass<Collider>("CorvaEngine", "Collider")};
constinit Nakri::ClassInfo BoxCollider::s_Class{Nakri::DescribeClass<BoxCollider>("CorvaEngine", "BoxCollider")};
constinit Nakri::ClassInfo SphereCollider::s_Class{
    Nakri::DescribeClass<SphereCollider>("CorvaEngine", "SphereCollider")};
constinit Nakri::ClassInfo MeshCollider::s_Class{Nakri::DescribeClass<MeshCollider>("CorvaEngine", "MeshCollider")};
constinit Nakri::ClassInfo CapsuleCollider::s_Class{
    Nakri::DescribeClass<CapsuleCollider>("CorvaEngine", "CapsuleCollider")};
constinit Nakri::ClassInfo Collision::s_Class{Nakri::DescribeClass<Collision>("CorvaEngine", "Collision")};
// Described by its simple name only; the link to Collision is made later, by NestedIn in
// Enumerator::Register.
constinit Nakri::ClassInfo Collision::Enumerator::s_Class{
    Nakri::DescribeClass<Collision::Enumerator>("CorvaEngine", "Enumerator")};
constinit Nakri::ClassInfo ControllerColliderHit::s_Class{
    Nakri::DescribeClass<ControllerColliderHit>("CorvaEngine", "ControllerColliderHit")};

// Native code writes this record by offset, so a moved or resized field would silently land in its
// neighbour. Two 12-byte vectors put m_FaceID at 24, the distance follows at 28, the 8-byte m_UV
// at 32 and the 8-byte reference at 40, giving 48. Trivial copyability lets the record be handled
// as raw bytes.
static_assert(offsetof(RaycastHit, m_FaceID) == 24 && offsetof(RaycastHit, m_Distance) == 28 &&
                  offsetof(RaycastHit, m_UV) == 32 && offsetof(RaycastHit, m_Collider) == 40 &&
                  sizeof(RaycastHit) == 48 && std::is_trivially_copyable_v<RaycastHit>,
              "the native hit record's layout: 48 bytes, the collider last");
// Contacts lie back to back in an array, so the size matters as much as the offsets: element 2
// starts at byte 72. The two 4-byte instance IDs sit at 24 and 28, the separation at 32, and with
// nothing wider than 4 bytes there is no tail padding after 36.
static_assert(offsetof(ContactPoint, m_ThisColliderInstanceID) == 24 && offsetof(ContactPoint, m_Separation) == 32 &&
                  sizeof(ContactPoint) == 36 && std::is_trivially_copyable_v<ContactPoint>,
              "the contact layout the physics module fills");

namespace
{
// Despite the name it serves both directions: a getter and a setter that pass a value by pointer
// share the signature void(Self*, V*). Only the bound function decides whether the pointee is
// written or read.
template <class Self, class V> using Getter = InternalMethodCall<void(Self*, V*)>;
// The engine's bool crosses as ScriptingBool, not as C++ bool, so results go through IsTrue() and
// arguments are wrapped explicitly.
template <class Self> using BoolGetter = InternalMethodCall<ScriptingBool(Self*)>;
template <class Self> using BoolSetter = InternalMethodCall<void(Self*, ScriptingBool)>;
template <class Self> using FloatGetter = InternalMethodCall<float(Self*)>;
template <class Self> using FloatSetter = InternalMethodCall<void(Self*, float)>;
using PointQuery = InternalCall<void(Collider*, Vector3*, Vector3*)>;

// Turns the out-pointer form of an engine getter into a return value. The call object is taken by
// non-const reference, so the caller's static one is used and not a copy.
template <class Self, class V> V Get(Getter<Self, V>& call, Self* self)
{
    // Value-initialised, so the result is defined even if the engine function leaves the pointee
    // untouched.
    V value{};
    call(self, &value);
    return value;
}
} // namespace

// ---------------------------------------------------------------------------

void PhysicMaterial::Register(Nakri::ClassBuilder<PhysicMaterial> c)
{
    // Only the type itself is described: no method or field is registered for it.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}

// Takes the vector by value so that the parameter is a private copy whose address can be handed
// on.
void Rigidbody::set_centerOfMass(Vector3 value)
{
    // The pointer refers to this call's own parameter and is valid only until the call returns.
    INTERNAL_set_centerOfMass(&value);
}

void Rigidbody::INTERNAL_set_centerOfMass(Vector3* value)
{
    // One call object serves all bodies, since the instance is passed as an argument. constinit
    // rules out lazy initialisation, so entering the function needs no guard check. The string has
    // to name the engine function exactly; the compiler can't check it.
    static constinit Getter<Rigidbody, Vector3> call("CorvaEngine.Rigidbody::INTERNAL_set_centerOfMass");
    call(this, value);
}

void Rigidbody::Register(Nakri::ClassBuilder<Rigidbody> c)
{
    // The by-value setter is the visible member; its pointer twin is registered too, but as
    // private. A method renamed in C++ keeps its old registered name until the string is changed
    // as well.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Rigidbody::set_centerOfMass>("set_centerOfMass")
        .Method<&Rigidbody::INTERNAL_set_centerOfMass>("INTERNAL_set_centerOfMass", Nakri::kMethodPrivate);
}

void RaycastHit::Register(Nakri::ImageBuilder& image)
{
    // A value type is registered through the image, not through a ClassBuilder handed in as for
    // the classes. The fields are private and read through the getters. get_triangleIndex and
    // get_barycentricCoordinate are the two whose names differ from the fields behind them,
    // m_FaceID and m_UV.
    image.Class<RaycastHit>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Point", &RaycastHit::m_Point, Nakri::kFieldPrivate)
        .Field("m_Normal", &RaycastHit::m_Normal, Nakri::kFieldPrivate)
        .Field("m_FaceID", &RaycastHit::m_FaceID, Nakri::kFieldPrivate)
        .Field("m_Distance", &RaycastHit::m_Distance, Nakri::kFieldPrivate)
        .Field("m_UV", &RaycastHit::m_UV, Nakri::kFieldPrivate)
        .Field("m_Collider", &RaycastHit::m_Collider, Nakri::kFieldPrivate)
        .Method<&RaycastHit::get_point>("get_point")
        .Method<&RaycastHit::get_normal>("get_normal")
        .Method<&RaycastHit::get_distance>("get_distance")
        .Method<&RaycastHit::get_triangleIndex>("get_triangleIndex")
        .Method<&RaycastHit::get_barycentricCoordinate>("get_barycentricCoordinate")
        .Method<&RaycastHit::get_collider>("get_collider");
}

// ---------------------------------------------------------------------------

bool Collider::get_enabled()
{
    // The name includes the declaring class, so a BoxCollider or MeshCollider that inherits this
    // member still calls the function bound for Collider.
    static constinit BoolGetter<Collider> call("CorvaEngine.Collider::get_enabled");
    return call(this).IsTrue();
}

void Collider::set_enabled(bool value)
{
    static constinit BoolSetter<Collider> call("CorvaEngine.Collider::set_enabled");
    // The explicit conversion matches the argument type in BoolSetter's signature; the engine sees
    // a ScriptingBool, never a raw C++ bool.
    call(this, ScriptingBool(value));
}

Rigidbody* Collider::get_attachedRigidbody()
{
    static constinit InternalMethodCall<Rigidbody*(Collider*)> call("CorvaEngine.Collider::get_attachedRigidbody");
    // The engine's pointer is passed on untested, so a caller has to allow for a collider that has
    // no body.
    return call(this);
}

bool Collider::get_isTrigger()
{
    static constinit BoolGetter<Collider> call("CorvaEngine.Collider::get_isTrigger");
    return call(this).IsTrue();
}

void Collider::set_isTrigger(bool value)
{
    static constinit BoolSetter<Collider> call("CorvaEngine.Collider::set_isTrigger");
    call(this, ScriptingBool(value));
}

float Collider::get_contactOffset()
{
    static constinit FloatGetter<Collider> call("CorvaEngine.Collider::get_contactOffset");
    return call(this);
}

void Collider::set_contactOffset(float value)
{
    static constinit FloatSetter<Collider> call("CorvaEngine.Collider::set_contactOffset");
    call(this, value);
}

// Nothing is cached on this side: every read goes to the engine, and the copy made on the first
// read is the work of the function behind the call. Reading just to inspect a material can
// therefore create one; get_sharedMaterial is a separate engine function.
PhysicMaterial* Collider::get_material()
{
    static constinit InternalMethodCall<PhysicMaterial*(Collider*)> call("CorvaEngine.Collider::get_material");
    return call(this);
}

void Collider::set_material(PhysicMaterial* value)
{
    static constinit InternalMethodCall<void(Collider*, PhysicMaterial*)> call("CorvaEngine.Collider::set_material");
    call(this, value);
}

// Same signature as get_material, and only the bound name tells them apart. A mixed-up string
// would still compile and would change which material a script edits, so check the four material
// names with care.
PhysicMaterial* Collider::get_sharedMaterial()
{
    static constinit InternalMethodCall<PhysicMaterial*(Collider*)> call("CorvaEngine.Collider::get_sharedMaterial");
    return call(this);
}

void Collider::set_sharedMaterial(PhysicMaterial* value)
{
    static constinit InternalMethodCall<void(Collider*, PhysicMaterial*)> call(
        "CorvaEngine.Collider::set_sharedMaterial");
    call(this, value);
}

// Wraps the pointer-based query: position is this call's own copy, and the answer is written into
// a local before being returned by value. Both pointers stay valid for the whole engine call
// because it finishes before this frame ends.
Vector3 Collider::ClosestPointOnBounds(Vector3 position)
{
    Vector3 value{};
    INTERNAL_CALL_ClosestPointOnBounds(this, &position, &value);
    return value;
}

// Static with an explicit self, unlike the INTERNAL_get_ and INTERNAL_set_ members, which is why
// PointQuery is built on InternalCall and not on InternalMethodCall.
void Collider::INTERNAL_CALL_ClosestPointOnBounds(Collider* self, Vector3* position, Vector3* value)
{
    static constinit PointQuery call("CorvaEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds");
    call(self, position, value);
}

// Follows the same path as ClosestPointOnBounds but reaches a different engine function. The two
// share PointQuery, so the string in the INTERNAL_CALL_ method is the only thing that separates
// them.
Vector3 Collider::ClosestPoint(Vector3 position)
{
    Vector3 value{};
    INTERNAL_CALL_ClosestPoint(this, &position, &value);
    return value;
}

void Collider::INTERNAL_CALL_ClosestPoint(Collider* self, Vector3* position, Vector3* value)
{
    static constinit PointQuery call("CorvaEngine.Collider::INTERNAL_CALL_ClosestPoint");
    call(self, position, value);
}

Bounds Collider::get_bounds()
{
    // Starts from a value-initialised Bounds, which INTERNAL_get_bounds hands to the engine to
    // fill.
    Bounds value{};
    INTERNAL_get_bounds(&value);
    return value;
}

void Collider::INTERNAL_get_bounds(Bounds* value)
{
    static constinit Getter<Collider, Bounds> call("CorvaEngine.Collider::INTERNAL_get_bounds");
    call(this, value);
}

bool Collider::Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance)
{
    // Skips Internal_Raycast and goes straight to the shared INTERNAL_CALL_ method. The ray is
    // passed as the address of the local copy, while hitInfo is the caller's own pointer, so the
    // engine writes the hit directly into the caller's record.
    return INTERNAL_CALL_Internal_Raycast(this, &ray, hitInfo, maxDistance);
}

// The static form of Raycast: the collider comes as an argument and the rest is the same. Both end
// in the one method that holds the binding, so a change to the engine's signature is made there
// only.
bool Collider::Internal_Raycast(Collider* collider, Ray ray, RaycastHit* hitInfo, float maxDistance)
{
    return INTERNAL_CALL_Internal_Raycast(collider, &ray, hitInfo, maxDistance);
}

bool Collider::INTERNAL_CALL_Internal_Raycast(Collider* self, Ray* ray, RaycastHit* hitInfo, float maxDistance)
{
    static constinit InternalCall<ScriptingBool(Collider*, Ray*, RaycastHit*, float)> call(
        "CorvaEngine.Collider::INTERNAL_CALL_Internal_Raycast");
    // The return value tells whether the ray hit; hitInfo is not examined or reset here, so what
    // it holds after a miss is up to the engine function.
    return call(self, ray, hitInfo, maxDistance).IsTrue();
}

void Collider::Register(Nakri::ClassBuilder<Collider> c)
{
    // Not sealed, because the box, sphere, mesh and capsule colliders derive from it. The
    // pointer-passing helpers and Internal_Raycast are marked private; the other methods give no
    // flag and take the builder's default.
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&Collider::get_enabled>("get_enabled")
        .Method<&Collider::set_enabled>("set_enabled")
        .Method<&Collider::get_attachedRigidbody>("get_attachedRigidbody")
        .Method<&Collider::get_isTrigger>("get_isTrigger")
        .Method<&Collider::set_isTrigger>("set_isTrigger")
        .Method<&Collider::get_contactOffset>("get_contactOffset")
        .Method<&Collider::set_contactOffset>("set_contactOffset")
        .Method<&Collider::get_material>("get_material")
        .Method<&Collider::set_material>("set_material")
        .Method<&Collider::get_sharedMaterial>("get_sharedMaterial")
        .Method<&Collider::set_sharedMaterial>("set_sharedMaterial")
        .Method<&Collider::ClosestPointOnBounds>("ClosestPointOnBounds")
        .Method<&Collider::INTERNAL_CALL_ClosestPointOnBounds>("INTERNAL_CALL_ClosestPointOnBounds",
                                                               Nakri::kMethodPrivate)
        .Method<&Collider::ClosestPoint>("ClosestPoint")
        .Method<&Collider::INTERNAL_CALL_ClosestPoint>("INTERNAL_CALL_ClosestPoint", Nakri::kMethodPrivate)
        .Method<&Collider::get_bounds>("get_bounds")
        .Method<&Collider::INTERNAL_get_bounds>("INTERNAL_get_bounds", Nakri::kMethodPrivate)
        .Method<&Collider::Raycast>("Raycast")
        .Method<&Collider::Internal_Raycast>("Internal_Raycast", Nakri::kMethodPrivate)
        .Method<&Collider::INTERNAL_CALL_Internal_Raycast>("INTERNAL_CALL_Internal_Raycast", Nakri::kMethodPrivate);
}

// ---------------------------------------------------------------------------

#define CORVA_VECTOR_PROPERTY(Class, name)                                                                             \
    Vector3 Class::get_##name()                                                                                        \
    {                                                                                                                  \
        Vector3 value{};                                                                                               \
        INTERNAL_get_##name(&value);                                                                                   \
        return value;                                                                                                  \
    }                                                                                                                  \
    void Class::set_##name(Vector3 value)                                                                              \
    {                                                                                                                  \
        INTERNAL_set_##name(&value);                                                                                   \
    }                                                                                                                  \
    void Class::INTERNAL_get_##name(Vector3* value)                                                                    \
    {                                                                                                                  \
        static constinit Getter<Class, Vector3> call("CorvaEngine." #Class "::INTERNAL_get_" #name);                   \
        call(this, value);                                                                                             \
    }                                                                                                                  \
    void Class::INTERNAL_set_##name(Vector3* value)                                                                    \
    {                                                                                                                  \
        static constinit Getter<Class, Vector3> call("CorvaEngine." #Class "::INTERNAL_set_" #name);                   \
        call(this, value);                                                                                             \
    }

// For types that cross the boundary as they are: float, int32_t and Mesh*. The value goes directly
// in the call, so no INTERNAL_ pair is needed. Don't use it for bool, which would then cross as a
// C++ bool and not as ScriptingBool.
#define CORVA_SCALAR_PROPERTY(Class, Type, name)                                                                       \
    Type Class::get_##name()                                                                                           \
    {                                                                                                                  \
        static constinit InternalMethodCall<Type(Class*)> call("CorvaEngine." #Class "::get_" #name);                  \
        return call(this);                                                                                             \
    }                                                                                                                  \
    void Class::set_##name(Type value)                                                                                 \
    {                                                                                                                  \
        static constinit InternalMethodCall<void(Class*, Type)> call("CorvaEngine." #Class "::set_" #name);            \
        call(this, value);                                                                                             \
    }

// Differs from the scalar form only in the conversion at each end: IsTrue() on the way back,
// ScriptingBool(value) on the way in.
#define CORVA_BOOL_PROPERTY(Class, name)                                                                               \
    bool Class::get_##name()                                                                                           \
    {                                                                                                                  \
        static constinit BoolGetter<Class> call("CorvaEngine." #Class "::get_" #name);                                 \
        return call(this).IsTrue();                                                                                    \
    }                                                                                                                  \
    void Class::set_##name(bool value)                                                                                 \
    {                                                                                                                  \
        static constinit BoolSetter<Class> call("CorvaEngine." #Class "::set_" #name);                                 \
        call(this, ScriptingBool(value));                                                                              \
    }

// The macros supply only definitions; the declarations are written by hand in the header and have
// to match. #Class and #name build the bound string, so (BoxCollider, size) yields
// "CorvaEngine.BoxCollider::INTERNAL_get_size" and (SphereCollider, float, radius) yields
// "CorvaEngine.SphereCollider::get_radius". Renaming a class or property here thus changes the
// engine function that is looked up.
CORVA_VECTOR_PROPERTY(BoxCollider, center)
CORVA_VECTOR_PROPERTY(BoxCollider, size)
CORVA_VECTOR_PROPERTY(SphereCollider, center)
CORVA_SCALAR_PROPERTY(SphereCollider, float, radius)
CORVA_SCALAR_PROPERTY(MeshCollider, Mesh*, sharedMesh)
CORVA_BOOL_PROPERTY(MeshCollider, convex)
CORVA_BOOL_PROPERTY(MeshCollider, inflateMesh)
CORVA_SCALAR_PROPERTY(MeshCollider, float, skinWidth)
CORVA_VECTOR_PROPERTY(CapsuleCollider, center)
CORVA_SCALAR_PROPERTY(CapsuleCollider, float, radius)
CORVA_SCALAR_PROPERTY(CapsuleCollider, float, height)
CORVA_SCALAR_PROPERTY(CapsuleCollider, int32_t, direction)

#undef CORVA_VECTOR_PROPERTY
#undef CORVA_SCALAR_PROPERTY
#undef CORVA_BOOL_PROPERTY

// The obsolete members are registered like the others.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BoxCollider::Register(Nakri::ClassBuilder<BoxCollider> c)
{
    // The extents accessors have no engine function of their own: they are inline in the header
    // and work through the size property.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&BoxCollider::get_center>("get_center")
        .Method<&BoxCollider::set_center>("set_center")
        .Method<&BoxCollider::INTERNAL_get_center>("INTERNAL_get_center", Nakri::kMethodPrivate)
        .Method<&BoxCollider::INTERNAL_set_center>("INTERNAL_set_center", Nakri::kMethodPrivate)
        .Method<&BoxCollider::get_size>("get_size")
        .Method<&BoxCollider::set_size>("set_size")
        .Method<&BoxCollider::INTERNAL_get_size>("INTERNAL_get_size", Nakri::kMethodPrivate)
        .Method<&BoxCollider::INTERNAL_set_size>("INTERNAL_set_size", Nakri::kMethodPrivate)
        .Method<&BoxCollider::get_extents>("get_extents")
        .Method<&BoxCollider::set_extents>("set_extents");
}
#pragma GCC diagnostic pop

void SphereCollider::Register(Nakri::ClassBuilder<SphereCollider> c)
{
    // The centre is a vector and brings an INTERNAL_ pair along, while the radius crosses by value
    // and needs only its getter and setter.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&SphereCollider::get_center>("get_center")
        .Method<&SphereCollider::set_center>("set_center")
        .Method<&SphereCollider::INTERNAL_get_center>("INTERNAL_get_center", Nakri::kMethodPrivate)
        .Method<&SphereCollider::INTERNAL_set_center>("INTERNAL_set_center", Nakri::kMethodPrivate)
        .Method<&SphereCollider::get_radius>("get_radius")
        .Method<&SphereCollider::set_radius>("set_radius");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void MeshCollider::Register(Nakri::ClassBuilder<MeshCollider> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&MeshCollider::get_sharedMesh>("get_sharedMesh")
        .Method<&MeshCollider::set_sharedMesh>("set_sharedMesh")
        .Method<&MeshCollider::get_convex>("get_convex")
        .Method<&MeshCollider::set_convex>("set_convex")
        .Method<&MeshCollider::get_inflateMesh>("get_inflateMesh")
        .Method<&MeshCollider::set_inflateMesh>("set_inflateMesh")
        .Method<&MeshCollider::get_skinWidth>("get_skinWidth")
        .Method<&MeshCollider::set_skinWidth>("set_skinWidth")
        .Method<&MeshCollider::get_smoothSphereCollisions>("get_smoothSphereCollisions")
        .Method<&MeshCollider::set_smoothSphereCollisions>("set_smoothSphereCollisions");
}
#pragma GCC diagnostic pop

void CapsuleCollider::Register(Nakri::ClassBuilder<CapsuleCollider> c)
{
    // These strings are separate from the ones the macros build. The macro string selects the
    // engine function, this one is the member name in the managed type, so a new property needs
    // its macro line, its header declaration and its entries here.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&CapsuleCollider::get_center>("get_center")
        .Method<&CapsuleCollider::set_center>("set_center")
        .Method<&CapsuleCollider::INTERNAL_get_center>("INTERNAL_get_center", Nakri::kMethodPrivate)
        .Method<&CapsuleCollider::INTERNAL_set_center>("INTERNAL_set_center", Nakri::kMethodPrivate)
        .Method<&CapsuleCollider::get_radius>("get_radius")
        .Method<&CapsuleCollider::set_radius>("set_radius")
        .Method<&CapsuleCollider::get_height>("get_height")
        .Method<&CapsuleCollider::set_height>("set_height")
        .Method<&CapsuleCollider::get_direction>("get_direction")
        .Method<&CapsuleCollider::set_direction>("set_direction");
}

// ---------------------------------------------------------------------------

void ContactPoint::Register(Nakri::ImageBuilder& image)
{
    // The two instance IDs are registered as fields but get no accessor, unlike the point, normal
    // and separation. Their place in the struct still counts, since m_Separation lies behind them.
    image.Class<ContactPoint>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Point", &ContactPoint::m_Point, Nakri::kFieldPrivate)
        .Field("m_Normal", &ContactPoint::m_Normal, Nakri::kFieldPrivate)
        .Field("m_ThisColliderInstanceID", &ContactPoint::m_ThisColliderInstanceID, Nakri::kFieldPrivate)
        .Field("m_OtherColliderInstanceID", &ContactPoint::m_OtherColliderInstanceID, Nakri::kFieldPrivate)
        .Field("m_Separation", &ContactPoint::m_Separation, Nakri::kFieldPrivate)
        .Method<&ContactPoint::get_point>("get_point")
        .Method<&ContactPoint::get_normal>("get_normal")
        .Method<&ContactPoint::get_separation>("get_separation");
}

// Prefers the body because several colliders can belong to one body, and the object that moves is
// the body's. In that case the transform may be that of a parent of the collider that was touched.
Transform* Collision::get_transform()
{
    if (m_Rigidbody)
        return m_Rigidbody->get_transform();
    // Reached only without a body, for example against static geometry. m_Collider is dereferenced
    // without a test of its own, so it has to be set whenever the body is absent.
    return m_Collider->get_transform();
}

// Makes the same choice as get_transform, so the game object and the transform belong to the same
// component. Change the rule in both, or a script gets a mismatched pair.
GameObject* Collision::get_gameObject()
{
    if (m_Rigidbody)
        return m_Rigidbody->get_gameObject();
    return m_Collider->get_gameObject();
}

// Returns the component itself where get_transform and get_gameObject return something reached
// through it. Component is the common base of Rigidbody and Collider, hence the return type; a
// caller has to test which of them it got.
Component* Collision::get_otherBody()
{
    if (m_Rigidbody)
        return m_Rigidbody.Get();
    return m_Collider.Get();
}

Collision::Enumerator* Collision::GetEnumerator()
{
    // Tested here so that the error surfaces when the loop starts and not at the first element. An
    // array of length zero passes the test and gives an enumerator whose first MoveNext returns
    // false.
    if (m_Contacts == nullptr)
        Nakri::RaiseNullReferenceException();
    return Enumerator::New(m_Contacts);
}

// Creates the enumerator as a managed object through its class, not with C++ new, so that the
// runtime owns it. The cast is needed because the class's New is not specific to Enumerator.
Collision::Enumerator* Collision::Enumerator::New(Nakri::Array<ContactPoint>* contacts)
{
    auto* enumerator = static_cast<Enumerator*>(StaticClass()->New());
    // A failed creation has to stop here, since the next line writes through the pointer.
    if (enumerator == nullptr)
        Nakri::Raise(nullptr);
    // Only the reference is stored. Enumerators over the same collision share one array, each with
    // its own index, and a contact changed during the loop is seen by them.
    enumerator->contacts = contacts;
    return enumerator;
}

// Advances first and tests afterwards, so it has to be called before the first get_Current. With
// two contacts, index runs from -1 to 0 and 1, both true, then to 2, which returns false and
// leaves index just past the end. With no contacts the first step is 0 < 0, false.
bool Collision::Enumerator::MoveNext()
{
    return ++index < System::Array::LengthOf(contacts);
}

// Reads the element at index without moving, so repeated calls between two MoveNext calls give the
// same contact.
System::Object* Collision::Enumerator::get_Current()
{
    // GetEnumerator has already turned away a null array, but New can be called with one directly,
    // so the test is repeated before the dereference.
    if (contacts == nullptr)
        Nakri::RaiseNullReferenceException();
    // The return type is an object reference while ContactPoint is a value type, so the element is
    // copied into a box. A change made to the boxed copy does not reach the array.
    return Nakri::Box<ContactPoint>::New((*contacts)[index]);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void Collision::Register(Nakri::ClassBuilder<Collision> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_Impulse", &Collision::m_Impulse, Nakri::kFieldPrivate)
        .Field("m_RelativeVelocity", &Collision::m_RelativeVelocity, Nakri::kFieldPrivate)
        .Field("m_Rigidbody", &Collision::m_Rigidbody, Nakri::kFieldPrivate)
        .Field("m_Collider", &Collision::m_Collider, Nakri::kFieldPrivate)
        .Field("m_Contacts", &Collision::m_Contacts, Nakri::kFieldPrivate)
        .Method<&Collision::get_relativeVelocity>("get_relativeVelocity")
        .Method<&Collision::get_rigidbody>("get_rigidbody")
        .Method<&Collision::get_collider>("get_collider")
        .Method<&Collision::get_transform>("get_transform")
        .Method<&Collision::get_gameObject>("get_gameObject")
        .Method<&Collision::get_contacts>("get_contacts")
        .Method<&Collision::GetEnumerator>("GetEnumerator")
        .Method<&Collision::get_impulse>("get_impulse")
        .Method<&Collision::get_velocityAlias>("get_velocityAlias")
        .Method<&Collision::get_zeroForce>("get_zeroForce")
        .Method<&Collision::get_otherBody>("get_otherBody");
}
#pragma GCC diagnostic pop

void Collision::Enumerator::Register(Nakri::ClassBuilder<Enumerator> c)
{
    // NestedIn supplies what the bare name "Enumerator" leaves out, the enclosing type. The
    // methods are flagged virtual because callers reach them through the IEnumerator interface
    // type, not through this class.
    c.TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(Collision::StaticClass())
        .Field("contacts", &Enumerator::contacts, Nakri::kFieldPrivate)
        .Field("index", &Enumerator::index, Nakri::kFieldPrivate)
        .Method<&Enumerator::get_Current>("get_Current", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Enumerator::MoveNext>("MoveNext", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Enumerator::Reset>("Reset", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

void ControllerColliderHit::Register(Nakri::ClassBuilder<ControllerColliderHit> c)
{
    // Left unsealed, unlike Collision. The body, game object and transform have getters but no
    // fields, as they are fetched through m_Collider. m_Push is registered with its integer type,
    // while get_push and set_push present it as a bool.
    c.TypeAttributes(Nakri::kTypePublic)
        .Field("m_Controller", &ControllerColliderHit::m_Controller, Nakri::kFieldPrivate)
        .Field("m_Collider", &ControllerColliderHit::m_Collider, Nakri::kFieldPrivate)
        .Field("m_Point", &ControllerColliderHit::m_Point, Nakri::kFieldPrivate)
        .Field("m_Normal", &ControllerColliderHit::m_Normal, Nakri::kFieldPrivate)
        .Field("m_MoveDirection", &ControllerColliderHit::m_MoveDirection, Nakri::kFieldPrivate)
        .Field("m_MoveLength", &ControllerColliderHit::m_MoveLength, Nakri::kFieldPrivate)
        .Field("m_Push", &ControllerColliderHit::m_Push, Nakri::kFieldPrivate)
        .Method<&ControllerColliderHit::get_controller>("get_controller")
        .Method<&ControllerColliderHit::get_collider>("get_collider")
        .Method<&ControllerColliderHit::get_rigidbody>("get_rigidbody")
        .Method<&ControllerColliderHit::get_gameObject>("get_gameObject")
        .Method<&ControllerColliderHit::get_transform>("get_transform")
        .Method<&ControllerColliderHit::get_point>("get_point")
        .Method<&ControllerColliderHit::get_normal>("get_normal")
        .Method<&ControllerColliderHit::get_moveDirection>("get_moveDirection")
        .Method<&ControllerColliderHit::get_moveLength>("get_moveLength")
        .Method<&ControllerColliderHit::get_push>("get_push")
        .Method<&ControllerColliderHit::set_push>("set_push");
}
} // namespace CorvaEngine
