/*
 * Keeps a sphere shape of the 3D physics library in step with a stored radius, a stored centre and
 * the Transform's scale. The radius is stored as it was given; ComputeRadius turns it into the
 * world radius that CreateShape, ApplyRadius and GetWorldBounds share. SetRadius also updates a
 * live shape, while Reset writes just the fields.
 */
#include "Runtime/Physics/SphereCollider.h"

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Services/Geometry/RendererBounds.h"

#include <algorithm>
#include <cmath>

using namespace physicskit;

CORVA_IMPLEMENT_OBJECT_CLASS(SphereCollider);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

namespace
{
constexpr float kDefaultRadius = 0.5f;
}

SphereCollider::SphereCollider(MemLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(kDefaultRadius), m_Center(0.0f, 0.0f, 0.0f)
{
}

SphereCollider::~SphereCollider() {}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = kDefaultRadius;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::ResetFromContext()
{
    Super::ResetFromContext();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalMeshBounds(GetGameObject(), bounds))
    {
        const Vector3f& extent = bounds.GetExtent();
        // Half the longest side of the mesh bounds becomes the radius: extents (1, 2, 0.5) give 2.
        SetRadius(std::max(extent.x, std::max(extent.y, extent.z)));
        SetCenter(bounds.GetCenter());
        return;
    }
    SetRadius(kDefaultRadius);
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void SphereCollider::AfterLoad(int32_t mode)
{
    // Loading over a live collider changes the fields beneath its shape, so size and placement are
    // pushed into it again.
    if (GetShape() != nullptr)
    {
        ApplyRadius();
        OnTransformChanged(kOwnGeometryChanged | kPositionChanged | kRotationChanged);
    }
    Super::AfterLoad(mode);
}

float SphereCollider::ComputeRadius() const
{
    const Vector3f s = GetLossyScale();
    // Radius 0.5 under scale (1, -3, 2) takes the magnitude 3 and gives 1.5. The outer fabs below
    // covers a negative stored radius.
    const float largest = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
    return ClampDimension(std::fabs(m_Radius * largest), kMinimumRadius);
}

void SphereCollider::CreateShape(Rigidbody* ignore)
{
    DestroyShape();
    CreateActorAndShape(PxSphereGeometry(ComputeRadius()), ignore);
}

void SphereCollider::ApplyRadius()
{
    PxShape* shape = GetShape();
    PxSphereGeometry sphere;
    // Leaves too when the shape holds a geometry other than a sphere.
    if (shape == nullptr || !shape->getSphereGeometry(sphere))
        return;
    sphere.radius = ComputeRadius();
    shape->setGeometry(sphere);
}

void SphereCollider::UpdateShapeScale()
{
    ApplyRadius();
}

void SphereCollider::GetColliderFrame(Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    position = transform.TransformPoint(m_Center);
    rotation = transform.GetRotation() * Quaternionf::identity;
}

AABB SphereCollider::GetWorldBounds() const
{
    Transform* transform = GetTransformPtr();
    if (GetShape() == nullptr || transform == nullptr)
        return Super::GetWorldBounds();
    const float radius = ComputeRadius();
    // The radius already includes the scale, so it serves directly as the half size.
    return AABB(transform->TransformPoint(m_Center), Vector3f(radius, radius, radius));
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (GetShape() == nullptr)
        return;
    // Resized first, so that the mass update meets the new radius.
    ApplyRadius();
    UpdateAttachedBodyMass();
}
