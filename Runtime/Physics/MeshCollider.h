#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialization/SerializeTraits.h"

class Mesh;

// The mesh as files name it ("PPtr<Mesh>"), held by its instance ID.
struct MeshReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return PPtrTypeString("Mesh"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TransferPPtr(instanceID, transfer); }
};

// A collider with the shape of a mesh: its convex hull, or its triangles on
// static and kinematic bodies. A pure non-negative scale shares the mesh's
// own cooked kit mesh, scaled; inflating, a skewing or mirroring scale, or a
// mesh that asks for it cook a copy of the collider's own with the transform
// baked in. The collider is on its mesh's users list (it hears of changes)
// and, when concave, on its body's list of non-convex mesh colliders.
class MeshCollider : public Collider
{
    CORVA_DECLARE_OBJECT_CLASS(MeshCollider, Collider)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kMinimumSkinWidth = 1.00000005e-20f;
    static constexpr float kMaximumSkinWidth = 3.4028233e38f;
    static constexpr float kDefaultSkinWidth = 0.01f;
    static const char* const kConcaveTriggerError;
    static const char* const kNonKinematicRefusal;
    static const char* const kTriggerRefusal;
    static const char* const kReadableMeshError;
    static const char* const kScaleFailedWarning;

    static void InitializeClass();

    MeshCollider(MemLabel label, ObjectCreationMode mode);
    ~MeshCollider() override;

    void Reset() override;
    void CheckConsistency() override;
    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    void CreateShape(Rigidbody* ignore) override;
    void UpdateShapeScale() override;
    void DestroyShape() override;
    void OnTransformChanged(uint32_t mask) override;
    // A concave collider refuses to become a trigger.
    void SetIsTrigger(bool trigger) override;

    void SetSharedMesh(int32_t meshInstanceID);
    int32_t GetSharedMeshID() const { return m_Mesh.instanceID; }
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetInflateMesh(bool inflate);
    bool GetInflateMesh() const { return m_InflateMesh; }
    // Clamped to [kMinimumSkinWidth, kMaximumSkinWidth].
    void SetSkinWidth(float width);
    float GetSkinWidth() const { return m_SkinWidth; }

    // True while the shape uses the mesh's shared kit mesh.
    bool UsesSharedMesh() const { return m_SharedMesh; }
    // "OnDidModifyMesh": the next SetSharedMesh cooks again, even for the same mesh.
    void MarkMeshDirty() { m_Dirty = true; }
    bool IsMeshDirty() const { return m_Dirty; }
    ListNode<Collider>& GetNonConvexBodyNode() { return m_BodyNode; }

protected:
    uint32_t GetMassChangeMask() const override;

private:
    static float ClampSkinWidth(float width);
    void RecreateIfActiveAndEnabled();
    // The kit mesh (PxConvexMesh or PxTriangleMesh, by m_Convex) for the
    // current transform and its scale; null when none can be had.
    void* ObtainKitMesh(Mesh*& mesh, Vector3f& scale, bool& shared);
    // The kit mesh the shape holds; null without a shape.
    void* GetShapeKitMesh() const;
    bool ShapeIsConvex() const;
    static void ReleaseKitMesh(void* kitMesh, bool convex);

    bool m_Convex;
    bool m_SharedMesh;
    MeshReference m_Mesh;
    // What the current shape was made with.
    int32_t m_ShapeMeshID;
    bool m_ShapeInflateMesh;
    float m_ShapeSkinWidth;
    ListNode<Object> m_MeshUserNode;
    ListNode<Collider> m_BodyNode;
    DeferredColliderMessage m_Refusal;
    // Set until the next creation: the same mesh is cooked again.
    bool m_Dirty;
    bool m_InflateMesh;
    float m_SkinWidth;
};

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Transfer(m_InflateMesh, "m_InflateMesh");
    transfer.Align();
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_Mesh, "m_Mesh");
    if constexpr (TransferFunction::IsReading())
        m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}
