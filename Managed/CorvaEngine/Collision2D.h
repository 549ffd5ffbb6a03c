#pragma once

#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
class GameObject;
class Transform;

// One contact of a 2D collision, in the layout the 2D physics fills: the
// instance IDs are those of the receiver's collision ("collider" is the
// other side's).
struct ContactPoint2D
{
    Vector2 m_Point;
    Vector2 m_Normal;
    Vector2 m_RelativeVelocity;
    float m_Separation = 0.0f;
    float m_NormalImpulse = 0.0f;
    float m_TangentImpulse = 0.0f;
    int32_t m_Collider = 0;
    int32_t m_OtherCollider = 0;
    int32_t m_Rigidbody = 0;
    int32_t m_OtherRigidbody = 0;
    int32_t m_Enabled = 0;

    Vector2 get_normal() { return m_Normal; }

    static void Register(Nakri::ImageBuilder& image);
};

// What a 2D collision message hands a script. The objects are kept by
// instance ID and looked up at each read, so a destroyed one reads as null.
class Collision2D : public System::Object
{
    NAKRI_CLASS(Collision2D, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    Collider2D* get_collider();
    Collider2D* get_otherCollider();
    Rigidbody2D* get_rigidbody();
    Rigidbody2D* get_otherRigidbody();
    // The rigid body's when it is alive, else the collider's; a dead
    // collider raises NullReferenceException.
    Transform* get_transform();
    GameObject* get_gameObject();
    Nakri::Array<ContactPoint2D>* get_contacts() { return m_Contacts; }
    Vector2 get_relativeVelocity() { return m_RelativeVelocity; }
    bool get_enabled() { return m_Enabled == 1; }

    int32_t m_Collider = 0;
    int32_t m_OtherCollider = 0;
    int32_t m_Rigidbody = 0;
    int32_t m_OtherRigidbody = 0;
    Nakri::Array<ContactPoint2D>* m_Contacts = nullptr;
    Vector2 m_RelativeVelocity;
    int32_t m_Enabled = 0;
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ContactPoint2D);
