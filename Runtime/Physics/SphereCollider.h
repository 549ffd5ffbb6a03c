/*
 * Declares the sphere collider, whose radius and centre are stored in the Transform's local units,
 * and defines how both are serialized.
 */
#pragma once

#include "Runtime/Physics/Collider.h"

// A sphere of m_Radius around m_Center, scaled by the largest axis of the
// Transform's world scale.
class SphereCollider : public Collider
{
    CORVA_DECLARE_OBJECT_CLASS(SphereCollider, Collider)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Handed to ClampDimension as the limit for a radius that a zero scale has brought to 0.
    static constexpr float kMinimumRadius = 1e-5f;

    SphereCollider(MemLabel label, ObjectCreationMode mode);
    ~SphereCollider() override;

    void Reset() override;
    void ResetFromContext() override;
    void AfterLoad(int32_t mode) override;

    void CreateShape(Rigidbody* ignore) override;
    void UpdateShapeScale() override;
    void GetColliderFrame(Transform& transform, Vector3f& position, Quaternionf& rotation) const override;
    AABB GetWorldBounds() const override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center) { ChangeCenter(m_Center, center); }
    const Vector3f& GetCenter() const { return m_Center; }
    float ComputeRadius() const;

private:
    void ApplyRadius();

    // As set or loaded: neither sign nor size is limited here, since ComputeRadius sees to that
    // for the shape.
    float m_Radius;
    Vector3f m_Center;
};

template <class TransferFunction> void SphereCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
    // Compiled in for reading transfers only, so saving writes m_Center as it stands.
    if constexpr (TransferFunction::IsReading())
        RepairLoadedCenter(m_Center);
}
