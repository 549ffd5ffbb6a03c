/*
 * Keeps a kit capsule shape in step with a radius, a total height, an axis and the Transform's
 * world scale. ComputeDimensions turns these into the kit's radius and half cylinder length, for
 * new shapes and for changes to an existing one. The axis is not part of the geometry:
 * GetColliderFrame adds it as a rotation to the pose that the base class gives the shape.
 */
#include "Runtime/Physics/CapsuleCollider.h"

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Services/Geometry/RendererBounds.h"

#include <algorithm>
#include <cmath>

using namespace physicskit;

CORVA_IMPLEMENT_OBJECT_CLASS(CapsuleCollider);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

namespace
{
constexpr float kDefaultRadius = 0.5f;
constexpr float kDefaultHeight = 1.0f;
constexpr int32_t kDefaultDirection = 1;
// Sine and cosine of 45 degrees, the half angle a quaternion needs for a quarter turn.
constexpr float kHalfSqrt2 = 0.70710677f;

// A direction outside 0-2 counts as X, for the axis and the dimensions alike.
int32_t AxisIndex(int32_t direction)
{
    return direction >= 0 && direction <= 2 ? direction : 0;
}
} // namespace

CapsuleCollider::CapsuleCollider(MemLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(kDefaultRadius), m_Height(kDefaultHeight), m_Direction(kDefaultDirection),
      m_Center(0.0f, 0.0f, 0.0f)
{
}

CapsuleCollider::~CapsuleCollider() {}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = kDefaultRadius;
    m_Height = kDefaultHeight;
    m_Direction = kDefaultDirection;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::ResetFromContext()
{
    Super::ResetFromContext();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalMeshBounds(GetGameObject(), bounds))
    {
        const Vector3f& extent = bounds.GetExtent();
        // The default axis is Y, so the radius must cover the wider of X and Z. Extents are half
        // sizes: (0.5, 1, 0.3) gives a radius of 0.5 and a height of 2.
        SetRadius(std::max(extent.x, extent.z));
        SetHeight(extent.y * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(kDefaultRadius);
        SetHeight(kDefaultHeight);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    m_Direction = kDefaultDirection;
    OnTransformChanged(kOwnGeometryChanged);
}

void CapsuleCollider::AfterLoad(int32_t mode)
{
    // The loaded fields did not pass through the setters, so an existing shape still has its old
    // dimensions and pose.
    if (GetShape() != nullptr)
    {
        ApplyDimensions();
        OnTransformChanged(kOwnGeometryChanged | kPositionChanged | kRotationChanged);
    }
    Super::AfterLoad(mode);
}

Quaternionf CapsuleCollider::AxisRotation(int32_t direction)
{
    switch (direction)
    {
    case 1:
        // A quarter turn about Z lays the kit's X axis along Y, and the one below about Y lays it
        // along Z. Both end up pointing the negative way, which makes no difference to a symmetric
        // capsule.
        return Quaternionf(0.0f, 0.0f, -kHalfSqrt2, kHalfSqrt2);
    case 2:
        return Quaternionf(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2);
    default:
        return Quaternionf::identity;
    }
}

void CapsuleCollider::ComputeDimensions(float& radius, float& halfHeight) const
{
    const Vector3f scale = GetLossyScale();
    const float s[3] = {scale.x, scale.y, scale.z};
    const int32_t d = AxisIndex(m_Direction);
    // The two axes across the capsule: for direction 1 (Y) these are Z and X.
    const float a = s[(d + 1) % 3];
    const float b = s[(d + 2) % 3];
    // The larger cross scale wins, because a capsule's section stays round. With radius 0.5,
    // height 2, direction Y and scale (1, 3, 2), the radius is 1, the cylinder length 2 * 3 - 2 *
    // 1 = 4 and the half height 2.
    const float r = m_Radius * std::max(std::fabs(a), std::fabs(b));
    const float length = ClampDimension(std::fabs(m_Height * s[d]), kMinimumDimension) - 2.0f * r;
    radius = ClampDimension(r, kMinimumDimension);
    // The height includes both round caps, so a height of no more than twice the radius leaves no
    // cylinder. The clamp then keeps a tiny one, and the capsule is close to a sphere.
    halfHeight = ClampDimension(length, kMinimumDimension) * 0.5f;
}

void CapsuleCollider::CreateShape(Rigidbody* ignore)
{
    DestroyShape();
    float radius = 0.0f;
    float halfHeight = 0.0f;
    ComputeDimensions(radius, halfHeight);
    CreateActorAndShape(PxCapsuleGeometry(radius, halfHeight), ignore);
}

void CapsuleCollider::ApplyDimensions()
{
    PxShape* shape = GetShape();
    PxCapsuleGeometry capsule;
    if (shape == nullptr || !shape->getCapsuleGeometry(capsule))
        return;
    // Both results are written straight into the geometry that was read from the shape.
    ComputeDimensions(capsule.radius, capsule.halfHeight);
    shape->setGeometry(capsule);
}

void CapsuleCollider::UpdateShapeScale()
{
    ApplyDimensions();
}

void CapsuleCollider::GetColliderFrame(Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    position = transform.TransformPoint(m_Center);
    // The axis turn is on the right, so it applies first, within the Transform's own space.
    rotation = transform.GetRotation() * AxisRotation(m_Direction);
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (GetShape() == nullptr)
        return;
    // The cylinder length depends on the radius as well.
    ApplyDimensions();
    UpdateAttachedBodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    if (GetShape() == nullptr)
        return;
    PxShape* shape = GetShape();
    PxCapsuleGeometry capsule;
    if (!shape->getCapsuleGeometry(capsule))
        return;
    // The kit radius does not depend on the height, so the computed one is dropped and the shape
    // keeps its own.
    float radius = 0.0f;
    ComputeDimensions(radius, capsule.halfHeight);
    shape->setGeometry(capsule);
    UpdateAttachedBodyMass();
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    OnTransformChanged(kOwnGeometryChanged);
}
