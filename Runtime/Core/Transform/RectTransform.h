#pragma once

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

namespace UI
{
// A transform that is also a rectangle laid out inside its parent's
// rectangle: two anchors (fractions of the parent rectangle), an anchored
// position, a size delta and a pivot. It derives its own rectangle and the x
// and y of its local position from them, and turns a direct move of its
// local position back into a new anchored position.
class RectTransform : public Transform
{
    CORVA_DECLARE_OBJECT_CLASS(UI_RectTransform, Transform)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    RectTransform(MemLabel label, ObjectCreationMode mode);
    ~RectTransform() override;

    void AfterLoad(int32_t mode) override;
    // The cached rectangle and the driven-position flag stay as they are.
    void Reset() override;
    // Sized after the game object's sprite renderer, when it has one.
    void ResetFromContext() override;
    void Deactivate(int32_t operation) override;
    // The anchored position stays as it is.
    void ResetLayout() override;

    // Recomputes the rectangle and the local x and y; children that are rect
    // transforms follow when the rectangle changed. With notify the changes
    // are announced.
    void UpdateRect(bool notify);
    // (x, y, width, height) of the rectangle in the parent's space; a parent
    // that is not a rect transform counts as an empty rectangle at the origin.
    Rectf GetRectInParentSpace();
    // The cached rectangle, relative to the pivot; recomputed first (without
    // notification) when dirty.
    const Rectf& GetRect();
    bool IsRectDirty() const { return m_RectDirty; }

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }

    // A value within 10 units in the last place of the stored one per
    // component changes nothing; otherwise it is stored and the rectangle
    // updated with notification.
    void SetSizeDelta(const Vector2f& sizeDelta);
    void SetPivot(const Vector2f& pivot);
    void SetAnchoredPosition(const Vector2f& anchoredPosition);
    // Stores the value without the tolerance and without an update.
    void SetAnchoredPositionDirect(const Vector2f& anchoredPosition) { m_AnchoredPosition = anchoredPosition; }
    // After taking over the place or the values of another transform: the x
    // and y of the local position taken over become the anchored position.
    void TakeAnchoredPositionFromLocalPosition();

    // The handler of "OnTransformChanged".
    void OnTransformChanged(int32_t flags);

    // Keep the rectangle in place while the transform is reparented with its
    // world position kept: save before the move, restore after it.
    void GetWorldPositionAndRectSize(Vector3f& worldPosition, Vector2f& rectSize);
    void RestoreWorldPositionAndRectSize(const Vector3f& worldPosition, const Vector2f& rectSize);

    // Asks the scripting side to re-apply the properties that layout
    // components drive; nothing while no script manager exists.
    void SendReapplyDrivenProperties();

private:
    // Puts the local x and y and the rectangle where the layout wants them;
    // true when the local position changed.
    bool ApplyLayout(bool& rectChanged);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    // Reserved for driven layouts: cleared on load and by the change
    // handler; nothing sets it yet.
    bool m_DrivenPositionPending;
    bool m_RectDirty;
};

template <class TransferFunction> void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kFlowMappingStyleMetaFlag);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kFlowMappingStyleMetaFlag);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kFlowMappingStyleMetaFlag);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kFlowMappingStyleMetaFlag);
    transfer.Transfer(m_Pivot, "m_Pivot", kFlowMappingStyleMetaFlag);
    if constexpr (TransferFunction::IsReading())
        m_RectDirty = true;
}

// Two floats are equal within maxUlps units in the last place; of different
// signs only when they compare equal (zero and negative zero).
bool CompareApproximatelyULP(float a, float b, int32_t maxUlps = 10);
bool CompareApproximatelyULP(const Vector2f& a, const Vector2f& b, int32_t maxUlps = 10);

// The scripting layer's call of the managed static
// RectTransform.SendReapplyDrivenProperties with the transform's wrapper. The
// scripting runtime installs it when it starts; none is installed before.
typedef void (*ReapplyDrivenPropertiesFunction)(RectTransform& transform);
void SetReapplyDrivenPropertiesFunction(ReapplyDrivenPropertiesFunction function);

// Exposes the local position z of rect transforms to animation curves, as the
// generic binding of the class under the attribute "m_LocalPosition.z".
class RectTransformPropertyBinding : public IAnimationBinding
{
public:
    // The local position z; 0 when the bound object is not a rect transform.
    float GetFloatValue(const BoundCurve& bound) const override;
    // A new z is set without notification, then the object runs its
    // after-load operation with mode 16.
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    // No object-reference curves.
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
    // Succeeds for "m_LocalPosition.z" on a float curve, storing its hash as
    // the binding's attribute.
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    // The "float" record for that hash on a rect transform, null otherwise.
    const void* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    // "m_LocalPosition.z" for its hash, empty otherwise.
    virtual const char* GetAttributeName(uint32_t attributeHash) const;
    virtual void GetAnimatableAttributes(dynamic_array<const char*>& attributes) const;

    static const char* const kLocalPositionZ;
    // The CRC-32 of "m_LocalPosition.z".
    static uint32_t GetLocalPositionZHash();
};

// Registers the binding with the animation module; nothing while there is none.
void RegisterRectTransformAnimationBinding();
} // namespace UI
