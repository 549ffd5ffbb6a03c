#pragma once

#include "Runtime/Physics2D/Collider2D.h"

// A disc of m_Radius about the offset, scaled by the larger part of the
// Transform's world scale.
class CircleCollider2D : public Collider2D
{
    CORVA_DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    CircleCollider2D(MemLabel label, ObjectCreationMode mode);
    ~CircleCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    // The larger half extent of the rendered mesh.
    void ResetFromContext() override;

    int32_t GetCompositeKind() const override { return kCompositeNone; }
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix) override;

    // Kept within [1e-4, 1e6] (a NaN becomes 1e-4); changes of 1e-6 or less
    // are ignored.
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }

protected:
    bool HoldsNonFiniteValues() const override;

private:
    float m_Radius;
};

template <class TransferFunction> void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Radius);
    TransferOldCenter(transfer);
}
