#pragma once

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ColliderTilingExtension.h"
#include "Runtime/Services/Geometry/Polygon2D.h"

// Closed paths of any shape (holes and islands by the odd rule),
// tessellated into convex solver polygons; with auto tiling, the union of
// the sprite's tiled outline instead.
class PolygonCollider2D : public Collider2D, public ColliderTilingExtension
{
    CORVA_DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    PolygonCollider2D(MemLabel label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    // The sprite's outline, else a pentagon over the rendered mesh's bounds.
    void ResetFromContext() override;

    int32_t GetCompositeKind() const override { return kCompositePaths; }
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix) override;
    // The first given path becomes path 0.
    void SetShapeFromPaths(const Polygon2D& paths) override;
    void OnTilingChanged() override { RecreateFixtures(nullptr); }

    // Every path replaced by one path of the points.
    void SetPoints(const Vector2f* points, size_t count);
    // Points that are not finite become (0, 0); the fixtures are rebuilt.
    void SanitizeAndRecreate();
    const Polygon2D& GetPolygon() const { return m_Points; }
    Polygon2D& GetPolygon() { return m_Points; }

protected:
    bool HoldsNonFiniteValues() const override;

private:
    Polygon2D m_Points;
};

template <class TransferFunction> void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferTiling(transfer);
    TRANSFER(m_Points);
    transfer.Align();
}

// The paths' convex pieces through the matrix (offset added first) into
// shapes; false when none is made.
bool DecomposePolygon(Collider2DShapeList& shapes, const Polygon2D& polygon, const Matrix4x4f& matrix,
                      const Vector2f& offset, float weldDistance);
// The path's points through the matrix (offset added first), near-zero
// coordinates snapped to 0 and points closer than the weld distance to the
// last kept one dropped. 0 for a path with a point that is not finite or
// lies beyond 1e6 from the origin.
size_t TransformPolygonPath(const dynamic_array<Vector2f>& path, const Matrix4x4f& matrix, const Vector2f& offset,
                            float weldDistanceSquared, Vector2f* output);
enum UnitePathsResult
{
    kPathsUnited,
    kPathsUniteEmpty,
    // A coordinate is not finite or out of the clipping library's range.
    kPathsUniteFailed
};
// The union of the closed paths (non-zero rule), cleaned.
UnitePathsResult UnitePaths(const Polygon2D& paths, Polygon2D& united);
