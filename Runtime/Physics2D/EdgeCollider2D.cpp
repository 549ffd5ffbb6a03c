/*
 * Keeps a polyline of local points and turns it into one solver chain shape. Points come from the
 * defaults, loaded data, mesh bounds, a polygon path or SetPoints, which stores finite copies and
 * rebuilds the fixtures. CreateShapes then offsets and maps them, skips near-duplicates and adds
 * the chain to the caller's list. Welding works on the mapped copy at each build, so the stored
 * points keep their number and positions.
 */
#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/Physics2D/Physics2DScratch.h"
#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Services/Geometry/Polygon2D.h"
#include "Runtime/Services/Geometry/RendererBounds.h"

#include <algorithm>
#include <cmath>

namespace
{
// Points closer than this (squared) are one point of the chain.
constexpr float kChainWeldDistanceSquared = 5.0249997e-5f;

Vector2f FiniteOrZero(const Vector2f& point)
{
    // One bad coordinate discards both: (3, NaN) becomes (0, 0), not (3, 0).
    return std::isfinite(point.x) && std::isfinite(point.y) ? point : Vector2f(0.0f, 0.0f);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(EdgeCollider2D);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)

EdgeCollider2D::EdgeCollider2D(MemLabel label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_EdgeRadius(0.0f), m_Points(kMemPhysics2D)
{
    SetDefaultPoints();
}

EdgeCollider2D::~EdgeCollider2D() {}

void EdgeCollider2D::SetDefaultPoints()
{
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_EdgeRadius = 0.0f;
    SetDefaultPoints();
}

bool EdgeCollider2D::HoldsNonFiniteValues() const
{
    if (Super::HoldsNonFiniteValues() || !std::isfinite(m_EdgeRadius))
        return true;
    for (const Vector2f& point : m_Points)
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return true;
    return false;
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Tested before the clamp because clamping a NaN gives the NaN back. An infinite radius also
    // becomes 0 rather than kMaxSize.
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? std::clamp(m_EdgeRadius, 0.0f, kMaxSize) : 0.0f;
    for (Vector2f& point : m_Points)
        point = FiniteOrZero(point);
}

void EdgeCollider2D::ResetFromContext()
{
    Super::ResetFromContext();
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !CalculateLocalMeshBounds(GetGameObject(), bounds))
        return;
    const Vector3f& center = bounds.GetCenter();
    const Vector3f& extent = bounds.GetExtent();
    // A mesh this narrow would put both ends almost on one spot, so the unit-long default line is
    // used.
    if (extent.x < 5.0249997e-5f)
    {
        SetDefaultPoints();
        return;
    }
    // With center (2, 1) and extent.x 3 the line runs from (-1, 1) to (5, 1).
    const Vector2f points[2] = {Vector2f(center.x - extent.x, center.y), Vector2f(center.x + extent.x, center.y)};
    SetPoints(points, 2);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count < 2)
        return false;
    // Copied first: the points may lie in the array being replaced.
    dynamic_array<Vector2f> fresh(kMemPhysics2D);
    fresh.reserve(count);
    for (size_t i = 0; i < count; ++i)
        fresh.push_back(FiniteOrZero(points[i]));
    m_Points = std::move(fresh);
    RecreateFixtures(nullptr);
    return true;
}

void EdgeCollider2D::SetShapeFromPaths(const Polygon2D& paths)
{
    if (paths.GetPathCount() == 0)
    {
        SetPoints(nullptr, 0);
        return;
    }
    const Polygon2D::TPath& path = paths.GetPath(0);
    SetPoints(path.data(), path.size());
}

bool EdgeCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || m_Points.size() < 2)
        return false;
    // Welding only drops points, so room for all of them is enough.
    ScratchArray<s2Vec2> kept(m_Points.size());
    int32_t count = 0;
    for (const Vector2f& point : m_Points)
    {
        const Vector2f mapped = MapShapePoint(shapeMatrix, point + m_Offset);
        const s2Vec2 vertex(mapped.x, mapped.y);
        // Compared with the last vertex kept, not the last one seen, so a run of tiny steps still
        // advances. For x = 0, 0.005, 0.01 the second is dropped (0.000025 squared) and the third
        // kept (0.0001).
        if (count == 0 || s2DistanceSquared(vertex, kept[count - 1]) > kChainWeldDistanceSquared)
            kept[count++] = vertex;
    }
    // Distinct points can still weld into one here, for instance when the matrix shrinks them.
    if (count < 2)
        return false;
    s2ChainShape* chain = NewGeneratedShape<s2ChainShape>();
    if (chain == nullptr)
        return false;
    // With an edge radius of 0 the chain still has the solver's own radius, which
    // Physics2DSettings sets from the default contact offset.
    chain->m_radius = m_EdgeRadius + s2_solverSettings.polygonRadius;
    chain->CreateChain(kept.data(), count);
    shapes.push_back(chain);
    return true;
}
