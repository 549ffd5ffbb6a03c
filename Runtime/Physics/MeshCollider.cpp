#include "Runtime/Physics/MeshCollider.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

CORVA_IMPLEMENT_OBJECT_CLASS(MeshCollider);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

const char* const MeshCollider::kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";

MeshCollider::MeshCollider(MemLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Convex(false), m_ShapeMeshID(0), m_ShapeInflateMesh(false), m_ShapeSkinWidth(0.0f),
      m_Dirty(true), m_InflateMesh(false), m_SkinWidth(kDefaultSkinWidth)
{
}

MeshCollider::~MeshCollider() {}

void MeshCollider::Reset()
{
    Super::Reset();
    m_Convex = false;
    m_SkinWidth = kDefaultSkinWidth;
    m_Dirty = true;
    m_InflateMesh = false;
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

float MeshCollider::ClampSkinWidth(float width)
{
    // A width that is not a number gets the smallest one.
    if (!(width >= kMinimumSkinWidth))
        return kMinimumSkinWidth;
    return width > kMaximumSkinWidth ? kMaximumSkinWidth : width;
}

void MeshCollider::CreateShape(Rigidbody* /*ignore*/)
{
    DestroyShape();
    m_ShapeMeshID = m_Mesh.instanceID;
    m_ShapeInflateMesh = m_InflateMesh;
    m_ShapeSkinWidth = m_SkinWidth;
    // The shape comes from the mesh's cooked collision data; no mesh class in
    // this build gives them, so the collider stays without a shape.
    m_Dirty = false;
}

void MeshCollider::UpdateShapeScale()
{
    // Only a shaped collider has a scale to follow, and none gets a shape.
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        LogReport(kLogModeError, kConcaveTriggerError, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::RecreateIfActiveAndEnabled()
{
    if (IsActiveAndEnabled())
        CreateShape(nullptr);
}

void MeshCollider::SetSharedMesh(int32_t meshInstanceID)
{
    if (meshInstanceID == m_ShapeMeshID && !m_Dirty)
        return;
    m_Mesh.instanceID = meshInstanceID;
    RecreateIfActiveAndEnabled();
}

void MeshCollider::SetConvex(bool convex)
{
    if (!convex && GetIsTrigger())
    {
        LogReport(kLogModeError, kConcaveTriggerError, GetInstanceID());
        return;
    }
    m_Convex = convex;
    RecreateIfActiveAndEnabled();
}

void MeshCollider::SetInflateMesh(bool inflate)
{
    m_InflateMesh = inflate;
    if (m_Convex && m_InflateMesh != m_ShapeInflateMesh)
        RecreateIfActiveAndEnabled();
}

void MeshCollider::SetSkinWidth(float width)
{
    m_SkinWidth = ClampSkinWidth(width);
    if (m_Convex && m_InflateMesh && m_SkinWidth != m_ShapeSkinWidth)
        RecreateIfActiveAndEnabled();
}
