#include "Runtime/Physics/MeshCollider.h"

#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

using namespace physicskit;

CORVA_IMPLEMENT_OBJECT_CLASS(MeshCollider, &MeshCollider::InitializeClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

const char* const MeshCollider::kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";
const char* const MeshCollider::kNonKinematicRefusal =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Corva 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char* const MeshCollider::kTriggerRefusal =
    "Non-convex MeshCollider cannot be used as a trigger in Corva 5.\nIf you want to use this mesh as a trigger you "
    "have to make the MeshCollider convex.";
const char* const MeshCollider::kReadableMeshError =
    "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.";
const char* const MeshCollider::kScaleFailedWarning =
    "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";

namespace
{
// Off-diagonal entries of a scale matrix at most this large still share.
constexpr float kSkewTolerance = 0.01f;

void OnDidModifyMeshCallback(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshCollider*>(receiver)->MarkMeshDirty();
}

void OnDidModifyMeshDeleteCallback(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshCollider*>(receiver)->DestroyShape();
}
} // namespace

void MeshCollider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterCallback(GetTypeStatic(), kOnDidModifyMesh, &OnDidModifyMeshCallback, nullptr);
    handler.RegisterCallback(GetTypeStatic(), kOnDidModifyMeshDelete, &OnDidModifyMeshDeleteCallback, nullptr);
}

MeshCollider::MeshCollider(MemLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Convex(false), m_SharedMesh(true), m_ShapeMeshID(0), m_ShapeInflateMesh(false),
      m_ShapeSkinWidth(0.0f), m_MeshUserNode(this), m_BodyNode(this), m_Dirty(true), m_InflateMesh(false),
      m_SkinWidth(kDefaultSkinWidth)
{
}

MeshCollider::~MeshCollider() {}

void MeshCollider::Reset()
{
    Super::Reset();
    if (m_Mesh.instanceID == 0 && GetGameObjectPtr() != nullptr)
        if (MeshFilter* filter = GetGameObject().QueryComponent<MeshFilter>())
        {
            m_Mesh.instanceID = filter->GetSharedMeshID();
            if (m_Mesh.instanceID != 0 && GetGameObject().IsActive())
                CreateShape(nullptr);
        }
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

void MeshCollider::AfterLoad(int32_t mode)
{
    if (PxShape* shape = GetShape())
    {
        if (m_Convex != (shape->getGeometryType() == PxGeometryType::eCONVEXMESH))
            SetConvex(m_Convex);
        if (GetShape() != nullptr)
        {
            SetSharedMesh(m_Mesh.instanceID);
            SetSkinWidth(m_SkinWidth);
        }
    }
    Super::AfterLoad(mode);
}

void MeshCollider::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    m_MeshUserNode.RemoveFromList();
    m_BodyNode.RemoveFromList();
    m_Refusal.Withdraw();
}

float MeshCollider::ClampSkinWidth(float width)
{
    // A width that is not a number gets the smallest one.
    if (!(width >= kMinimumSkinWidth))
        return kMinimumSkinWidth;
    return width > kMaximumSkinWidth ? kMaximumSkinWidth : width;
}

void* MeshCollider::GetShapeKitMesh() const
{
    const PxShape* shape = GetShape();
    if (shape == nullptr)
        return nullptr;
    PxConvexMeshGeometry convex;
    if (shape->getConvexMeshGeometry(convex))
        return convex.convexMesh;
    PxTriangleMeshGeometry triangles;
    if (shape->getTriangleMeshGeometry(triangles))
        return triangles.triangleMesh;
    return nullptr;
}

bool MeshCollider::ShapeIsConvex() const
{
    return GetShape() != nullptr ? GetShape()->getGeometryType() == PxGeometryType::eCONVEXMESH : m_Convex;
}

void MeshCollider::ReleaseKitMesh(void* kitMesh, bool convex)
{
    if (kitMesh == nullptr)
        return;
    if (convex)
        static_cast<PxConvexMesh*>(kitMesh)->release();
    else
        static_cast<PxTriangleMesh*>(kitMesh)->release();
}

void* MeshCollider::ObtainKitMesh(Mesh*& mesh, Vector3f& scale, bool& shared)
{
    mesh = PPtr<Mesh>(m_Mesh.instanceID).Resolve();
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Transform* transform = GetTransformPtr();
    Matrix3x3f matrix;
    matrix.SetIdentity();
    uint32_t transformType = kNoScaleTransform;
    if (transform != nullptr)
    {
        // The world rotation taken off the rotation-and-scale leaves the scale,
        // skewed when a rotated child sits under a non-uniform parent.
        Matrix3x3f rotation;
        QuaternionToMatrix(transform->GetRotation(), rotation);
        rotation.Transpose();
        matrix = rotation * transform->GetWorldRotationAndScale();
        transformType = transform->GetWorldTransformType();
    }
    if (m_InflateMesh)
        m_ShapeSkinWidth = m_SkinWidth;

    bool ownCopy = m_InflateMesh || mesh->GetCollidersCookOwnCopies();
    for (int row = 0; row < 3 && !ownCopy; ++row)
        for (int column = 0; column < 3 && !ownCopy; ++column)
        {
            const float value = matrix.Get(row, column);
            if (row == column)
                ownCopy = value < 0.0f;
            else
                ownCopy = (transformType & kNonUniformScaleTransform) != 0 && std::fabs(value) > kSkewTolerance;
        }

    void* kitMesh = nullptr;
    if (ownCopy)
    {
        if (!mesh->IsReadable())
        {
            LogReport(kLogModeError, kReadableMeshError, GetInstanceID());
            return nullptr;
        }
        kitMesh = CookCollisionMesh(*mesh, m_Convex, m_InflateMesh, Matrix4x4f(matrix), transformType, m_SkinWidth);
        scale = Vector3f(1.0f, 1.0f, 1.0f);
        shared = false;
    }
    else
    {
        scale = Vector3f(matrix.Get(0, 0), matrix.Get(1, 1), matrix.Get(2, 2));
        kitMesh = m_Convex ? mesh->GetSharedConvexCollisionMesh() : mesh->GetSharedTriangleCollisionMesh();
        shared = true;
    }
    if (kitMesh != nullptr && !m_SharedMesh)
    {
        // Our old copy: the shape keeps it until its geometry is replaced.
        ReleaseKitMesh(GetShapeKitMesh(), ShapeIsConvex());
        m_SharedMesh = true;
    }
    return kitMesh;
}

void MeshCollider::CreateShape(Rigidbody* ignore)
{
    DestroyShape();
    m_ShapeMeshID = m_Mesh.instanceID;
    m_ShapeInflateMesh = m_InflateMesh;

    Mesh* mesh = nullptr;
    Vector3f scale;
    bool shared = true;
    void* kitMesh = ObtainKitMesh(mesh, scale, shared);
    if (kitMesh == nullptr)
        return;
    if (!m_MeshUserNode.IsInList())
        mesh->AddUser(m_MeshUserNode);
    m_Refusal.Withdraw();

    const PxMeshScale meshScale(PxVec3(scale.x, scale.y, scale.z), PxQuat());
    if (m_Convex)
    {
        m_SharedMesh = shared;
        CreateActorAndShape(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(kitMesh), meshScale), ignore);
    }
    else
    {
        Rigidbody* body = FindAttachedRigidbody(ignore);
        if (body != nullptr)
            body->AttachMeshCollider(m_BodyNode);
        const char* refusal = nullptr;
        if (body != nullptr && !body->GetIsKinematic())
            refusal = kNonKinematicRefusal;
        else if (GetIsTrigger())
            refusal = kTriggerRefusal;
        if (refusal != nullptr)
        {
            m_Refusal.Queue(refusal, *this, false);
            if (!shared)
                ReleaseKitMesh(kitMesh, false);
            m_Dirty = false;
            return;
        }
        m_SharedMesh = shared;
        CreateActorAndShape(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(kitMesh), meshScale), ignore);
    }
    // A copy that no shape took is ours alone.
    if (!shared && GetShape() == nullptr)
    {
        ReleaseKitMesh(kitMesh, m_Convex);
        m_SharedMesh = true;
    }
    m_Dirty = false;
}

void MeshCollider::UpdateShapeScale()
{
    PxShape* shape = GetShape();
    if (shape == nullptr)
        return;
    Mesh* mesh = nullptr;
    Vector3f scale;
    bool shared = true;
    void* kitMesh = ObtainKitMesh(mesh, scale, shared);
    if (kitMesh == nullptr)
    {
        LogReport(kLogModeWarning, kScaleFailedWarning, GetInstanceID());
        return;
    }
    m_SharedMesh = shared;
    const PxMeshScale meshScale(PxVec3(scale.x, scale.y, scale.z), PxQuat());
    PxConvexMeshGeometry convex;
    PxTriangleMeshGeometry triangles;
    if (shape->getConvexMeshGeometry(convex))
    {
        convex.convexMesh = static_cast<PxConvexMesh*>(kitMesh);
        convex.scale = meshScale;
        shape->setGeometry(convex);
    }
    else if (shape->getTriangleMeshGeometry(triangles))
    {
        triangles.triangleMesh = static_cast<PxTriangleMesh*>(kitMesh);
        triangles.scale = meshScale;
        shape->setGeometry(triangles);
    }
}

void MeshCollider::DestroyShape()
{
    m_MeshUserNode.RemoveFromList();
    m_BodyNode.RemoveFromList();
    m_Refusal.Withdraw();
    void* owned = m_SharedMesh ? nullptr : GetShapeKitMesh();
    const bool convex = ShapeIsConvex();
    Super::DestroyShape();
    ReleaseKitMesh(owned, convex);
    m_SharedMesh = true;
    m_Dirty = false;
}

void MeshCollider::OnTransformChanged(uint32_t mask)
{
    if (GetShape() == nullptr)
    {
        // A collider whose kit mesh could not be had tries again.
        if (IsActiveAndEnabled())
            CreateShape(nullptr);
        return;
    }
    Super::OnTransformChanged(mask);
}

uint32_t MeshCollider::GetMassChangeMask() const
{
    return kScaleChanged;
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
