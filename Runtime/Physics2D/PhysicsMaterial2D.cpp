#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Physics2D/Physics2DClamp.h"

CORVA_IMPLEMENT_OBJECT_CLASS(PhysicsMaterial2D);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

PhysicsMaterial2D::PhysicsMaterial2D(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Friction(kDefaultFriction), m_Bounciness(kDefaultBounciness)
{
}

PhysicsMaterial2D::~PhysicsMaterial2D() {}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = kDefaultFriction;
    m_Bounciness = kDefaultBounciness;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = physics2d::ClampOrDefault(m_Friction, 0.0f, 100000.0f, kDefaultFriction);
    m_Bounciness = physics2d::ClampOrDefault(m_Bounciness, 0.0f, 100000.0f, kDefaultBounciness);
}
