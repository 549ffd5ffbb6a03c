#pragma once

#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialization/SerializeTraits.h"

// The mesh as files name it ("PPtr<Mesh>"), held by its instance ID.
struct MeshReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return PPtrTypeString("Mesh"); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TransferPPtr(instanceID, transfer); }
};

// A collider with the shape of a mesh: its convex hull, or its triangles on
// static and kinematic bodies. The mesh reference, the convex and inflate
// choices and the skin width are kept and serialized; the shape is cooked
// from the mesh's collision data.
class MeshCollider : public Collider
{
    CORVA_DECLARE_OBJECT_CLASS(MeshCollider, Collider)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kMinimumSkinWidth = 1.00000005e-20f;
    static constexpr float kMaximumSkinWidth = 3.4028233e38f;
    static constexpr float kDefaultSkinWidth = 0.01f;
    static const char* const kConcaveTriggerError;

    MeshCollider(MemLabel label, ObjectCreationMode mode);
    ~MeshCollider() override;

    void Reset() override;
    void CheckConsistency() override;

    void CreateShape(Rigidbody* ignore) override;
    void UpdateShapeScale() override;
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

private:
    static float ClampSkinWidth(float width);
    void RecreateIfActiveAndEnabled();

    bool m_Convex;
    MeshReference m_Mesh;
    // What the current shape was made with.
    int32_t m_ShapeMeshID;
    bool m_ShapeInflateMesh;
    float m_ShapeSkinWidth;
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
