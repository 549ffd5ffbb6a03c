/*
 * Passes 2D collider settings from scripts to the engine and describes the collider classes, the
 * material and the ray hit record to the managed runtime. Each setter holds a static
 * InternalMethodCall that ties a C++ signature to an engine method name, and hands over the
 * wrapper itself as the first argument. The collider classes declare no fields of their own, so a
 * set value goes straight through. The class records are constant-initialised, and the Register
 * methods supply attributes, fields and methods through a builder.
 */
#include "Managed/CorvaEngine/Collider2D.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstddef>
#include <type_traits>

// The flags are 0, where ContactPoint2D and Color pass kClassReferenceFree, because m_Collider
// holds a reference to a managed object. Marking this type reference-free would misdescribe it.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::RaycastHit2D>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::RaycastHit2D>("CorvaEngine", "RaycastHit2D", 0)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Collider2D::s_Class{Nakri::DescribeClass<Collider2D>("CorvaEngine", "Collider2D")};
constinit Nakri::ClassInfo PhysicsMaterial2D::s_Class{
    Nakri::DescribeClass<PhysicsMaterial2D>("CorvaEngine", "PhysicsMaterial2D")};
constinit Nakri::ClassInfo BoxCollider2D::s_Class{Nakri::DescribeClass<BoxCollider2D>("CorvaEngine", "BoxCollider2D")};
constinit Nakri::ClassInfo CircleCollider2D::s_Class{
    Nakri::DescribeClass<CircleCollider2D>("CorvaEngine", "CircleCollider2D")};
constinit Nakri::ClassInfo EdgeCollider2D::s_Class{
    Nakri::DescribeClass<EdgeCollider2D>("CorvaEngine", "EdgeCollider2D")};
constinit Nakri::ClassInfo PolygonCollider2D::s_Class{
    Nakri::DescribeClass<PolygonCollider2D>("CorvaEngine", "PolygonCollider2D")};

// Three 8-byte vectors fill bytes 0 to 23 and two floats 24 to 31, so the 8-byte reference starts
// at 32 and the record ends at 40. Adding or reordering a field breaks the build here rather than
// the match with the native queries.
static_assert(offsetof(RaycastHit2D, m_Collider) == 32 && sizeof(RaycastHit2D) == 40 &&
                  std::is_trivially_copyable_v<RaycastHit2D>,
              "the native hit record's layout");

void PhysicsMaterial2D::Register(Nakri::ClassBuilder<PhysicsMaterial2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}

void Collider2D::set_offset(Vector2 value)
{
    // The vector travels by address, so the signature has Vector2* and the bound name carries the
    // INTERNAL_ prefix that the script-facing name lacks. The pointer refers to this method's own
    // parameter and is valid only until the call returns.
    static constinit InternalMethodCall<void(Collider2D*, Vector2*)> call(
        "CorvaEngine.Collider2D::INTERNAL_set_offset");
    call(this, &value);
}

void Collider2D::set_sharedMaterial(PhysicsMaterial2D* value)
{
    static constinit InternalMethodCall<void(Collider2D*, PhysicsMaterial2D*)> call(
        "CorvaEngine.Collider2D::set_sharedMaterial");
    call(this, value);
}

void Collider2D::Register(Nakri::ClassBuilder<Collider2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&Collider2D::set_offset>("set_offset")
        .Method<&Collider2D::set_sharedMaterial>("set_sharedMaterial");
}

void BoxCollider2D::set_size(Vector2 value)
{
    static constinit InternalMethodCall<void(BoxCollider2D*, Vector2*)> call(
        "CorvaEngine.BoxCollider2D::INTERNAL_set_size");
    call(this, &value);
}

void BoxCollider2D::Register(Nakri::ClassBuilder<BoxCollider2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed).Method<&BoxCollider2D::set_size>("set_size");
}

void CircleCollider2D::set_radius(float value)
{
    static constinit InternalMethodCall<void(CircleCollider2D*, float)> call(
        "CorvaEngine.CircleCollider2D::set_radius");
    call(this, value);
}

void CircleCollider2D::Register(Nakri::ClassBuilder<CircleCollider2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed).Method<&CircleCollider2D::set_radius>("set_radius");
}

void EdgeCollider2D::set_points(Nakri::Array<Vector2>* value)
{
    // The array pointer is handed over unchanged, with no look at its length or at null on this
    // side.
    static constinit InternalMethodCall<void(EdgeCollider2D*, Nakri::Array<Vector2>*)> call(
        "CorvaEngine.EdgeCollider2D::set_points");
    call(this, value);
}

void EdgeCollider2D::Register(Nakri::ClassBuilder<EdgeCollider2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed).Method<&EdgeCollider2D::set_points>("set_points");
}

void PolygonCollider2D::Register(Nakri::ClassBuilder<PolygonCollider2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}

void RaycastHit2D::Register(Nakri::ImageBuilder& image)
{
    // The six fields are private to scripts, which read the point, normal and collider through
    // getters; centroid, distance and fraction have no getter registered here.
    image.Class<RaycastHit2D>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Centroid", &RaycastHit2D::m_Centroid, Nakri::kFieldPrivate)
        .Field("m_Point", &RaycastHit2D::m_Point, Nakri::kFieldPrivate)
        .Field("m_Normal", &RaycastHit2D::m_Normal, Nakri::kFieldPrivate)
        .Field("m_Distance", &RaycastHit2D::m_Distance, Nakri::kFieldPrivate)
        .Field("m_Fraction", &RaycastHit2D::m_Fraction, Nakri::kFieldPrivate)
        .Field("m_Collider", &RaycastHit2D::m_Collider, Nakri::kFieldPrivate)
        .Method<&RaycastHit2D::get_point>("get_point")
        .Method<&RaycastHit2D::get_normal>("get_normal")
        .Method<&RaycastHit2D::get_collider>("get_collider");
}
} // namespace CorvaEngine
