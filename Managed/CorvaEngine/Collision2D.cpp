/*
 * Gives scripts the result of a 2D collision: the objects involved, the contacts and the relative
 * velocity. A Collision2D stores instance IDs instead of object references, and its getters turn
 * an ID into a wrapper through Physics2D whenever they are called. The transform and game object
 * are derived from those lookups, with the rigid body preferred over the collider. Both types also
 * register their fields and getters with the runtime, and ContactPoint2D has its layout pinned at
 * compile time.
 */
#include "Managed/CorvaEngine/Collision2D.h"

#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstddef>
#include <type_traits>

// Reference-free holds because the colliders and bodies appear as int32_t IDs, not as object
// references. A field holding a managed reference would make this flag wrong.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ContactPoint2D>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::ContactPoint2D>("CorvaEngine", "ContactPoint2D", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Collision2D::s_Class{Nakri::DescribeClass<Collision2D>("CorvaEngine", "Collision2D")};

// The vectors take bytes 0 to 23, the floats 24 to 35, the IDs 36 to 51 and the flag 52 to 55,
// which gives 56 in total with no padding. The flag is a full int32_t, so shrinking it to a bool
// would change the native layout.
static_assert(offsetof(ContactPoint2D, m_Separation) == 24 && offsetof(ContactPoint2D, m_Collider) == 36 &&
                  offsetof(ContactPoint2D, m_Enabled) == 52 && sizeof(ContactPoint2D) == 56 &&
                  std::is_trivially_copyable_v<ContactPoint2D>,
              "three vectors, three floats, four instance IDs and the enabled flag");

void ContactPoint2D::Register(Nakri::ImageBuilder& image)
{
    image.Class<ContactPoint2D>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Point", &ContactPoint2D::m_Point, Nakri::kFieldPrivate)
        .Field("m_Normal", &ContactPoint2D::m_Normal, Nakri::kFieldPrivate)
        .Field("m_RelativeVelocity", &ContactPoint2D::m_RelativeVelocity, Nakri::kFieldPrivate)
        .Field("m_Separation", &ContactPoint2D::m_Separation, Nakri::kFieldPrivate)
        .Field("m_NormalImpulse", &ContactPoint2D::m_NormalImpulse, Nakri::kFieldPrivate)
        .Field("m_TangentImpulse", &ContactPoint2D::m_TangentImpulse, Nakri::kFieldPrivate)
        .Field("m_Collider", &ContactPoint2D::m_Collider, Nakri::kFieldPrivate)
        .Field("m_OtherCollider", &ContactPoint2D::m_OtherCollider, Nakri::kFieldPrivate)
        .Field("m_Rigidbody", &ContactPoint2D::m_Rigidbody, Nakri::kFieldPrivate)
        .Field("m_OtherRigidbody", &ContactPoint2D::m_OtherRigidbody, Nakri::kFieldPrivate)
        .Field("m_Enabled", &ContactPoint2D::m_Enabled, Nakri::kFieldPrivate)
        .Method<&ContactPoint2D::get_normal>("get_normal");
}

Collider2D* Collision2D::get_collider()
{
    // Nothing is cached, so two reads of the same property can differ if the object is destroyed
    // in between.
    return Physics2D::GetColliderFromInstanceID(m_Collider);
}

Collider2D* Collision2D::get_otherCollider()
{
    return Physics2D::GetColliderFromInstanceID(m_OtherCollider);
}

Rigidbody2D* Collision2D::get_rigidbody()
{
    return Physics2D::GetRigidbodyFromInstanceID(m_Rigidbody);
}

Rigidbody2D* Collision2D::get_otherRigidbody()
{
    return Physics2D::GetRigidbodyFromInstanceID(m_OtherRigidbody);
}

Transform* Collision2D::get_transform()
{
    // The Ref is built for its truth test, which asks whether the body is alive. The body is then
    // looked up a second time for the actual call, so this path costs two lookups.
    if (Ref<Rigidbody2D>(get_rigidbody()))
        return get_rigidbody()->get_transform();
    // Going through Ref is what turns a dead collider into the managed exception; a plain arrow on
    // the raw pointer would not give that guarantee.
    return Ref<Collider2D>(get_collider())->get_transform();
}

GameObject* Collision2D::get_gameObject()
{
    // The same choice as in get_transform, so both properties describe the same object: the body's
    // if it lives, otherwise the collider's.
    if (Ref<Rigidbody2D>(get_rigidbody()))
        return get_rigidbody()->get_gameObject();
    return Ref<Collider2D>(get_collider())->get_gameObject();
}

void Collision2D::Register(Nakri::ImageBuilder& image)
{
    // The getters for enabled, contacts and relative velocity return stored data without a lookup.
    // Enabled is true only for a stored 1, so a value such as 2 reads as false.
    image.Class<Collision2D>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Collider", &Collision2D::m_Collider, Nakri::kFieldPrivate)
        .Field("m_OtherCollider", &Collision2D::m_OtherCollider, Nakri::kFieldPrivate)
        .Field("m_Rigidbody", &Collision2D::m_Rigidbody, Nakri::kFieldPrivate)
        .Field("m_OtherRigidbody", &Collision2D::m_OtherRigidbody, Nakri::kFieldPrivate)
        .Field("m_Contacts", &Collision2D::m_Contacts, Nakri::kFieldPrivate)
        .Field("m_RelativeVelocity", &Collision2D::m_RelativeVelocity, Nakri::kFieldPrivate)
        .Field("m_Enabled", &Collision2D::m_Enabled, Nakri::kFieldPrivate)
        .Method<&Collision2D::get_enabled>("get_enabled")
        .Method<&Collision2D::get_rigidbody>("get_rigidbody")
        .Method<&Collision2D::get_collider>("get_collider")
        .Method<&Collision2D::get_otherRigidbody>("get_otherRigidbody")
        .Method<&Collision2D::get_otherCollider>("get_otherCollider")
        .Method<&Collision2D::get_transform>("get_transform")
        .Method<&Collision2D::get_gameObject>("get_gameObject")
        .Method<&Collision2D::get_contacts>("get_contacts")
        .Method<&Collision2D::get_relativeVelocity>("get_relativeVelocity");
}
} // namespace CorvaEngine
