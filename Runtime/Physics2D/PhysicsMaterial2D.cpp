/*
 * Gives the material its default values and keeps them usable: data loaded from a file passes
 * through CheckConsistency, which brings friction and bounciness into range.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Physics2D/Physics2DClamp.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

namespace
{
constexpr int32_t kMaterialAfterLoadFromFileBit = 0x1;
}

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

void PhysicsMaterial2D::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Not every loading path checks the objects it reads.
    if (mode & kMaterialAfterLoadFromFileBit)
        CheckConsistency();
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN has to be looked for before the clamps replace it. Values merely out of range are
    // clamped without a warning: -1 becomes 0 and 200000 becomes 100000.
    if (std::isnan(m_Friction) || std::isnan(m_Bounciness))
        LogReport(kLogModeWarning, "PhysicsMaterial2D data held invalid values; they were replaced by valid ones.",
                  GetInstanceID());
    // ClampOrDefault gives the default for NaN, here 0.4 and not the lower bound.
    m_Friction = physics2d::ClampOrDefault(m_Friction, 0.0f, 100000.0f, kDefaultFriction);
    m_Bounciness = physics2d::ClampOrDefault(m_Bounciness, 0.0f, 100000.0f, kDefaultBounciness);
}
