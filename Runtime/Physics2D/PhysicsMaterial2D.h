/*
 * Declares a serialized object that holds a friction and a bounciness value; the setters store
 * what they are given, and CheckConsistency is where the range is enforced.
 */
#pragma once

#include "Runtime/Core/NamedObject.h"
#include "Runtime/Serialization/TransferObject.h"

// Friction and bounciness for colliders and bodies.
class PhysicsMaterial2D : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject)

public:
    PhysicsMaterial2D(MemLabel label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override;

    // Data from a file is checked first.
    void AfterLoad(int32_t mode) override;
    // Both within [0, 100000]; a NaN takes the default.
    void CheckConsistency() override;
    void Reset() override;

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    // No clamp here: a NaN or a value out of range stays until CheckConsistency runs.
    void SetFriction(float friction) { m_Friction = friction; }
    void SetBounciness(float bounciness) { m_Bounciness = bounciness; }

    // Used by the constructor, by Reset and as the replacement for NaN.
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kDefaultBounciness = 0.0f;

    CORVA_DECLARE_OBJECT_SERIALIZE()

private:
    float m_Friction;
    float m_Bounciness;
};

template <class TransferFunction> void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}
