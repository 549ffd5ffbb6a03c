/*
 * Builds the single circle shape of a 2D circle collider and keeps its radius within the allowed
 * range. The base class calls CreateShapes whenever fixtures are built; SetRadius starts such a
 * rebuild when fixtures exist, while loading and the reset methods write the fields directly.
 */
#include "Runtime/Physics2D/CircleCollider2D.h"

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DClamp.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Services/Geometry/RendererBounds.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kRadiusChangeTolerance = 1e-6f;

float ClampRadius(float radius)
{
    return physics2d::ClampOrDefault(radius, Collider2D::kMinSize, Collider2D::kMaxSize, Collider2D::kMinSize);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(CircleCollider2D);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)

CircleCollider2D::CircleCollider2D(MemLabel label, ObjectCreationMode mode) : Collider2D(label, mode), m_Radius(0.5f) {}

CircleCollider2D::~CircleCollider2D() {}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

bool CircleCollider2D::HoldsNonFiniteValues() const
{
    return Super::HoldsNonFiniteValues() || !std::isfinite(m_Radius);
}

void CircleCollider2D::CheckConsistency()
{
    // Runs first, so that its check for non-finite values sees the radius before ClampRadius
    // replaces it.
    Super::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
}

void CircleCollider2D::ResetFromContext()
{
    Super::ResetFromContext();
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !CalculateLocalMeshBounds(GetGameObject(), bounds))
        return;
    // The depth of the mesh is ignored: extents (1, 2, 5) give radius 2.
    m_Radius = ClampRadius(std::max(bounds.GetExtent().x, bounds.GetExtent().y));
    m_Offset = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
}

void CircleCollider2D::SetRadius(float radius)
{
    if (std::fabs(m_Radius - radius) <= kRadiusChangeTolerance)
        return;
    m_Radius = ClampRadius(radius);
    // Without fixtures the value is just stored, and the next build reads it.
    if (!GetFixtures().empty())
        RecreateFixtures(nullptr);
}

bool CircleCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = GetTransformPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || transform == nullptr)
        return false;
    const Vector2f center = MapShapePoint(shapeMatrix, m_Offset);
    const Vector3f scale = transform->GetWorldScaleLossy();
    // A circle stays round under uneven scale: radius 0.5 with scale (2, -3) becomes 1.5. The
    // centre goes through the matrix, the radius does not.
    const float scaled = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
    // A NaN scale fails the comparison and gives the minimum.
    const float radius = ClampRadius(scaled > kMinSize ? scaled : kMinSize);
    s2CircleShape* circle = NewGeneratedShape<s2CircleShape>();
    if (circle == nullptr)
        return false;
    circle->m_p = s2Vec2(center.x, center.y);
    circle->m_radius = radius;
    shapes.push_back(circle);
    return true;
}
