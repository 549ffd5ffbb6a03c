#pragma once

#include "Runtime/Physics2D/Collider2D.h"

// An open polyline, one solver chain, thickened by m_EdgeRadius.
class EdgeCollider2D : public Collider2D
{
    CORVA_DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    EdgeCollider2D(MemLabel label, ObjectCreationMode mode);
    ~EdgeCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    // A line across the rendered mesh's bounds.
    void ResetFromContext() override;

    int32_t GetCompositeKind() const override { return kCompositeNone; }
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix) override;
    // The first path's points (none without a path, which is refused).
    void SetShapeFromPaths(const Polygon2D& paths) override;

    // False, with nothing changed, for fewer than 2 points; a point that is
    // not finite is stored as (0, 0).
    bool SetPoints(const Vector2f* points, size_t count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    float GetEdgeRadius() const { return m_EdgeRadius; }

protected:
    bool HoldsNonFiniteValues() const override;

private:
    void SetDefaultPoints();

    float m_EdgeRadius;
    dynamic_array<Vector2f> m_Points;
};

template <class TransferFunction> void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_EdgeRadius);
    TRANSFER(m_Points);
}
