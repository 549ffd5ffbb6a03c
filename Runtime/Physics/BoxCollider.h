#pragma once

#include "Runtime/Physics/Collider.h"

namespace physicskit
{
struct PxVec3;
}

// A box of m_Size around m_Center in the Transform's space, scaled by the
// Transform's world scale.
class BoxCollider : public Collider
{
    CORVA_DECLARE_OBJECT_CLASS(BoxCollider, Collider)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kMinimumHalfExtent = 1.1920929e-7f;
    static const char* const kNegativeSizeWarning;
    static const char* const kCombinedMeshWarning;

    BoxCollider(MemLabel label, ObjectCreationMode mode);
    ~BoxCollider() override;

    void Reset() override;
    // Fitted to the rendered mesh's local bounds.
    void ResetFromContext() override;
    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    void CreateShape(Rigidbody* ignore) override;
    void UpdateShapeScale() override;
    void DestroyShape() override;
    void GetColliderFrame(Transform& transform, Vector3f& position, Quaternionf& rotation) const override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center) { ChangeCenter(m_Center, center); }
    const Vector3f& GetCenter() const { return m_Center; }
    // The kit box's half extents for the current size and scale; re-evaluates
    // the negative-size warning.
    Vector3f ComputeHalfExtents();

    const DeferredColliderMessage& GetNegativeSizeMessage() const { return m_NegativeSizeMessage; }
    const DeferredColliderMessage& GetCombinedMeshMessage() const { return m_CombinedMeshMessage; }

private:
    void ApplyHalfExtents();

    Vector3f m_Center;
    Vector3f m_Size;
    DeferredColliderMessage m_NegativeSizeMessage;
    DeferredColliderMessage m_CombinedMeshMessage;
};

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    bool sizeRead = false;
    if constexpr (TransferFunction::IsConvertingReader())
    {
        if (transfer.IsVersionAtMost(1))
        {
            // Older data kept half the size.
            Vector3f extents;
            if (transfer.Transfer(extents, "m_Extents"))
                m_Size = extents * 2.0f;
            sizeRead = true;
        }
    }
    if (!sizeRead)
        transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    if constexpr (TransferFunction::IsReading())
        RepairLoadedCenter(m_Center);
}
