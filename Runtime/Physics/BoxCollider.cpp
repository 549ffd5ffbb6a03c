/*
 * Keeps a kit box shape in step with a size, a center and the Transform's world scale. Changes of
 * size or scale end in ApplyHalfExtents, which rewrites the geometry of the existing shape, while
 * the center travels through the base class as a pose change. ComputeHalfExtents is the one place
 * where size becomes kit dimensions, and it also decides whether the negative-size warning is
 * pending. Both warnings are withdrawn when the shape goes away.
 */
#include "Runtime/Physics/BoxCollider.h"

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Services/Geometry/RendererBounds.h"

#include <cmath>

using namespace physicskit;

CORVA_IMPLEMENT_OBJECT_CLASS(BoxCollider);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

const char* const BoxCollider::kNegativeSizeWarning =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is "
    "likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the "
    "convex MeshCollider.";
const char* const BoxCollider::kCombinedMeshWarning =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes "
    "cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor "
    "or avoid setting the GameObject to Static.";

BoxCollider::BoxCollider(MemLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Size(1.0f, 1.0f, 1.0f)
{
}

BoxCollider::~BoxCollider()
{
    // A queued message is linked into a shared list and points back at this collider, so it must
    // be out of the list before the memory goes.
    m_NegativeSizeMessage.Withdraw();
    m_CombinedMeshMessage.Withdraw();
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

void BoxCollider::ResetFromContext()
{
    Super::ResetFromContext();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalMeshBounds(GetGameObject(), bounds))
    {
        // The bounds hold half sizes: an extent of (1, 2, 0.5) becomes a size of (2, 4, 1).
        SetSize(bounds.GetExtent() * 2.0f);
        SetCenter(bounds.GetCenter());
        m_CombinedMeshMessage.Withdraw();
        Renderer* renderer = GetGameObject().QueryComponent<Renderer>();
        if (renderer != nullptr && renderer->IsStaticBatched() && GetShape() != nullptr)
            m_CombinedMeshMessage.Queue(kCombinedMeshWarning, *this, true);
        return;
    }
    SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void BoxCollider::AfterLoad(int32_t mode)
{
    // Loading writes the fields directly, past the setters, so a shape that already exists has to
    // be given the new size and pose here.
    if (GetShape() != nullptr)
    {
        ApplyHalfExtents();
        OnTransformChanged(kOwnGeometryChanged | kPositionChanged | kRotationChanged);
    }
    Super::AfterLoad(mode);
}

void BoxCollider::CleanupBeforeDestroy()
{
    m_NegativeSizeMessage.Withdraw();
    m_CombinedMeshMessage.Withdraw();
    Super::CleanupBeforeDestroy();
}

Vector3f BoxCollider::ComputeHalfExtents()
{
    // Withdrawing first lets the warning vanish once the size is positive again. A size of 2 at
    // scale -3 gives -6 on that axis: the warning is queued if there is a shape, and the half
    // extent becomes 3.
    m_NegativeSizeMessage.Withdraw();
    const Vector3f scale = GetLossyScale();
    const Vector3f scaled(m_Size.x * scale.x, m_Size.y * scale.y, m_Size.z * scale.z);
    if (GetShape() != nullptr && (scaled.x < 0.0f || scaled.y < 0.0f || scaled.z < 0.0f))
        m_NegativeSizeMessage.Queue(kNegativeSizeWarning, *this, true);
    // A flat or zero axis gets the smallest half extent instead of 0, so the kit box keeps some
    // thickness on it.
    return Vector3f(ClampDimension(std::fabs(scaled.x) * 0.5f, kMinimumHalfExtent),
                    ClampDimension(std::fabs(scaled.y) * 0.5f, kMinimumHalfExtent),
                    ClampDimension(std::fabs(scaled.z) * 0.5f, kMinimumHalfExtent));
}

void BoxCollider::CreateShape(Rigidbody* ignore)
{
    DestroyShape();
    const Vector3f half = ComputeHalfExtents();
    CreateActorAndShape(PxBoxGeometry(half.x, half.y, half.z), ignore);
    // The warning needs a shape; the first evaluation ran before there was one.
    if (GetShape() != nullptr)
        ComputeHalfExtents();
}

void BoxCollider::ApplyHalfExtents()
{
    PxShape* shape = GetShape();
    PxBoxGeometry box;
    // The kit fills the geometry only if the shape really is a box; otherwise the shape is left
    // alone.
    if (shape == nullptr || !shape->getBoxGeometry(box))
        return;
    const Vector3f half = ComputeHalfExtents();
    box.halfExtents = PxVec3(half.x, half.y, half.z);
    shape->setGeometry(box);
}

void BoxCollider::UpdateShapeScale()
{
    ApplyHalfExtents();
}

void BoxCollider::DestroyShape()
{
    m_NegativeSizeMessage.Withdraw();
    m_CombinedMeshMessage.Withdraw();
    Super::DestroyShape();
}

void BoxCollider::GetColliderFrame(Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    position = transform.TransformPoint(m_Center);
    // The kit box lies along its own axes, so it needs no turn beyond the Transform's rotation.
    rotation = transform.GetRotation() * Quaternionf::identity;
}

void BoxCollider::SetSize(const Vector3f& size)
{
    // An unchanged size skips both the geometry update and the mass computation of the attached
    // body.
    if (size == m_Size)
        return;
    m_Size = size;
    if (GetShape() == nullptr)
        return;
    ApplyHalfExtents();
    UpdateAttachedBodyMass();
}
