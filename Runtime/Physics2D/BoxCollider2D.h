#pragma once

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ColliderTilingExtension.h"

// A rectangle of m_Size about the offset, its corners rounded by
// m_EdgeRadius; with auto tiling, the tiled pieces of the sprite drawn on
// the same game object instead.
class BoxCollider2D : public Collider2D, public ColliderTilingExtension
{
    CORVA_DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    BoxCollider2D(MemLabel label, ObjectCreationMode mode);
    ~BoxCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    // The bounds of the sprite drawn here, else of the rendered mesh.
    void ResetFromContext() override;

    int32_t GetCompositeKind() const override { return kCompositeShapes; }
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix) override;
    // The bounding box of every point becomes the offset and size.
    void SetShapeFromPaths(const Polygon2D& paths) override;
    void OnTilingChanged() override { RecreateFixtures(nullptr); }

    // Each part at least 1e-4 (a NaN becomes 1e-4); the fixtures are rebuilt.
    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }
    float GetEdgeRadius() const { return m_EdgeRadius; }

protected:
    bool HoldsNonFiniteValues() const override;

private:
    Vector2f m_Size;
    float m_EdgeRadius;
};

template <class TransferFunction> void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferTiling(transfer);
    TRANSFER(m_Size);
    TRANSFER(m_EdgeRadius);
    TransferOldCenter(transfer);
}
