#pragma once

#include "Runtime/Physics/Collider.h"

// A capsule of m_Radius and total m_Height around m_Center, along the
// Transform's X, Y or Z axis (m_Direction 0, 1 or 2; anything else counts
// as X).
class CapsuleCollider : public Collider
{
    CORVA_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kMinimumDimension = 1e-5f;

    CapsuleCollider(MemLabel label, ObjectCreationMode mode);
    ~CapsuleCollider() override;

    void Reset() override;
    void ResetFromContext() override;
    void AfterLoad(int32_t mode) override;

    void CreateShape(Rigidbody* ignore) override;
    void UpdateShapeScale() override;
    void GetColliderFrame(Transform& transform, Vector3f& position, Quaternionf& rotation) const override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetDirection(int32_t direction);
    int32_t GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& center) { ChangeCenter(m_Center, center); }
    const Vector3f& GetCenter() const { return m_Center; }

    // The kit capsule lies along its local X axis.
    static Quaternionf AxisRotation(int32_t direction);
    // The kit radius and half height for the current values and scale.
    void ComputeDimensions(float& radius, float& halfHeight) const;

private:
    void ApplyDimensions();

    float m_Radius;
    float m_Height;
    int32_t m_Direction;
    Vector3f m_Center;
};

template <class TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
    if constexpr (TransferFunction::IsReading())
        RepairLoadedCenter(m_Center);
}
