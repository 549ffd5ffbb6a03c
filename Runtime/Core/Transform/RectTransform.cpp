/*
 * Lays out a rectangle from anchors, anchored position, size delta and pivot, relative to the
 * parent's rectangle, and writes the result to the transform's local position and to m_Rect.
 * Setters store a value and call UpdateRect, which applies the layout, descends into child rect
 * transforms if the rectangle changed, and sends messages. In the other direction,
 * OnTransformChanged turns a direct move of the local position back into an anchored position.
 * Message handlers may destroy the transform, so code that goes on after an announcement checks
 * IsAlive with an ID read beforehand. The end of the file compares floats by bit pattern and lets
 * animation curves drive the local z.
 */
#include "Runtime/Core/Transform/RectTransform.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>

namespace UI
{
namespace
{
const Vector2f kDefaultAnchor(0.5f, 0.5f);
const Vector2f kDefaultSizeDelta(100.0f, 100.0f);
const Vector2f kDefaultPivot(0.5f, 0.5f);

// Load modes that leave the announcement to a later step: awakening from a
// file, a new object, an activation.
constexpr int32_t kSilentLoadModes = 1 | 4 | 8;

// Marks a move whose anchored position is only stored, without a layout pass or messages.
constexpr uint32_t kDrivenChange = 0x20;
// A position change carrying this bit leaves the anchored position as it is.
constexpr uint32_t kIgnoredPositionChange = 0x200;

// Null until SetReapplyDrivenPropertiesFunction is called; until then the requests do nothing.
ReapplyDrivenPropertiesFunction s_ReapplyDrivenProperties = nullptr;

// The canvas module's shader property names. The module is not part of this
// build, but its names take their places in the property-name table.
struct CanvasPropertyNames
{
    FastPropertyName mainTex;
    FastPropertyName alphaTex;
    FastPropertyName mainTexTexelSize;
    FastPropertyName textureSampleAdd;
    FastPropertyName useClipRect;
    FastPropertyName clipRect;

    CanvasPropertyNames()
    {
        mainTex.Init("_MainTex");
        alphaTex.Init("_AlphaTex");
        mainTexTexelSize.Init("_MainTex_TexelSize");
        textureSampleAdd.Init("_TextureSampleAdd");
        useClipRect.Init("_UseClipRect");
        clipRect.Init("_ClipRect");
    }
};
CanvasPropertyNames s_CanvasPropertyNames;

void OnTransformChangedCallback(Object* receiver, int32_t, MessageData* data)
{
    static_cast<RectTransform*>(receiver)->OnTransformChanged(data->GetData<int32_t>());
}

// The animation module's custom binding type of rect transforms.
constexpr int32_t kRectTransformBindingType = 28;

// Created on the first registration with an animation module and deleted in the class cleanup.
RectTransformPropertyBinding* s_PropertyBinding = nullptr;

} // namespace

void RegisterRectTransformAnimationBinding()
{
    // Without the animation module nothing is created, and the function can be called again later.
    // Repeated calls register the same binding object.
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    if (s_PropertyBinding == nullptr)
        s_PropertyBinding = CORVA_NEW(RectTransformPropertyBinding, kMemAnimation)();
    animation->RegisterCustomBinding(RectTransform::GetTypeStatic(), kRectTransformBindingType, s_PropertyBinding);
}

namespace
{
void InitializeRectTransformClass()
{
    // Older data stored the anchored position as "m_Position".
    RegisterRenamedField(RectTransform::GetTypeStatic()->className, "m_Position", "m_AnchoredPosition");
    // The callback casts its receiver to RectTransform unchecked; that relies on being registered
    // for this type.
    GetMessageHandler().RegisterCallback(RectTransform::GetTypeStatic(), kOnTransformChanged,
                                         &OnTransformChangedCallback, &TypeRecords::Int);
    RegisterRectTransformAnimationBinding();
}

void CleanupRectTransformClass()
{
    // Unregistered before it is deleted, or the registry would keep a dangling pointer. A binding
    // that someone else has put under the same number is left alone.
    if (s_PropertyBinding != nullptr && GetCustomAnimationBinding(kRectTransformBindingType) == s_PropertyBinding)
        UnregisterCustomAnimationBinding(kRectTransformBindingType);
    CORVA_DELETE(s_PropertyBinding, kMemAnimation);
    s_PropertyBinding = nullptr;
}

// Still this object under its ID, after handlers had their say.
bool IsAlive(int32_t instanceID, const Object* object)
{
    // Only compares addresses and never reads through the object, so it can be asked about one
    // that is already destroyed. Without an object table the answer is yes.
    const ObjectTable* table = GetObjectTable();
    return table == nullptr || table->Find(instanceID) == object;
}

Vector2f LayoutPosition(const Rectf& rect, const Vector2f& pivot)
{
    // The pivot is a fraction of the size: in a rectangle at (10, 20) of size 100 by 50, pivot
    // (0.5, 0.5) lies at (60, 45).
    return Vector2f(rect.x + rect.width * pivot.x, rect.y + rect.height * pivot.y);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(RectTransform, &InitializeRectTransformClass, nullptr, &CleanupRectTransformClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(RectTransform);

// Starts dirty, so the first GetRect computes the rectangle instead of returning the zero one.
RectTransform::RectTransform(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Rect(0.0f, 0.0f, 0.0f, 0.0f), m_AnchorMin(kDefaultAnchor), m_AnchorMax(kDefaultAnchor),
      m_AnchoredPosition(0.0f, 0.0f), m_SizeDelta(kDefaultSizeDelta), m_Pivot(kDefaultPivot),
      m_DrivenPositionPending(false), m_RectDirty(true)
{
}

RectTransform::~RectTransform() {}

void RectTransform::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    const bool notify = (mode & kSilentLoadModes) == 0;
    // Read now, because after UpdateRect the object may no longer be there to ask.
    const int32_t selfID = GetInstanceID();
    UpdateRect(notify);
    if (notify && !IsAlive(selfID, this))
        return;
    m_DrivenPositionPending = false;
    if (notify)
        SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Super::Reset();
    m_AnchorMin = kDefaultAnchor;
    m_AnchorMax = kDefaultAnchor;
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = kDefaultSizeDelta;
    m_Pivot = kDefaultPivot;
    // No layout runs here; the next GetRect does it on demand.
    m_RectDirty = true;
}

void RectTransform::ResetFromContext()
{
    Super::ResetFromContext();
    GameObject* gameObject = GetGameObjectPtr();
    // Without a sprite renderer on the game object the layout stays as it is. A renderer without a
    // sprite gives a size of 1 by 1.
    SpriteRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SpriteRenderer>() : nullptr;
    if (renderer == nullptr)
        return;
    Sprite* sprite = renderer->GetSprite();
    if (sprite == nullptr)
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    const float pixelsToUnits = sprite->GetPixelsToUnits();
    // Pixels become units: a sprite of 200 by 100 pixels at 100 pixels per unit is 2 by 1.
    const Vector2f size(sprite->GetRect().width / pixelsToUnits, sprite->GetRect().height / pixelsToUnits);
    // Read before the setter's handlers run: they may destroy the sprite.
    const Vector3f min = sprite->GetBounds(Vector2f(0.0f, 0.0f), false, false).GetMin();
    const int32_t selfID = GetInstanceID();
    SetSizeDelta(size);
    // A zero size would be a division by zero below, and the size setter's handlers may have
    // destroyed this transform.
    if (size.x == 0.0f || size.y == 0.0f || !IsAlive(selfID, this))
        return;
    // The pivot goes where the sprite's own origin lies. With size (2, 1) and minimum (-1, -0.5)
    // that is (0.5, 0.5), the middle.
    SetPivot(Vector2f(-min.x / size.x, -min.y / size.y));
}

void RectTransform::Deactivate(int32_t operation)
{
    Super::Deactivate(operation);
    // The removal message is sent only when this component alone is about to be destroyed; driven
    // properties are reapplied for other deactivations as well.
    if (operation == kWillDestroySingleComponentDeactivate)
    {
        MessageData data;
        SendMessageToHierarchy(*this, kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::ResetLayout()
{
    // Unlike Reset, this keeps the anchored position and does not touch the base class's values.
    m_AnchorMin = kDefaultAnchor;
    m_AnchorMax = kDefaultAnchor;
    m_SizeDelta = kDefaultSizeDelta;
    m_Pivot = kDefaultPivot;
    m_RectDirty = true;
    ResetFromContext();
}

// ---------------------------------------------------------------------------
// Layout

Rectf RectTransform::GetRectInParentSpace()
{
    // A parent that is no rect transform counts as an empty rectangle at the origin: the anchors
    // then add nothing and the size is just the size delta.
    Rectf parent(0.0f, 0.0f, 0.0f, 0.0f);
    Transform* father = GetParent();
    if (father != nullptr && father->Is<RectTransform>())
        parent = static_cast<RectTransform*>(father)->GetRect();

    const Vector2f position = parent.GetPosition();
    const Vector2f size = parent.GetSize();
    const Vector2f anchorMin = position + Scale(size, m_AnchorMin);
    const Vector2f anchorMax = position + Scale(size, m_AnchorMax);
    // The size delta is added to the distance between the anchors. In a parent at (-200, -100) of
    // size 400 by 200, with anchors (0, 0) and (1, 1), size delta (-20, -20), a centred pivot and
    // no anchored position, the size is 380 by 180 and the corner (-190, -90): a margin of 10 on
    // each side.
    const Vector2f rectSize = anchorMax - anchorMin + m_SizeDelta;
    const Vector2f corner = anchorMin + m_AnchoredPosition - Scale(m_SizeDelta, m_Pivot);
    return Rectf(corner.x, corner.y, rectSize.x, rectSize.y);
}

const Rectf& RectTransform::GetRect()
{
    // Computing on demand sends no messages, but it can move this transform and its child rect
    // transforms.
    if (m_RectDirty)
        UpdateRect(false);
    return m_Rect;
}

bool RectTransform::ApplyLayout(bool& rectChanged)
{
    const Rectf parentSpace = GetRectInParentSpace();
    // The local position is where the pivot lies in the parent's space. The layout decides x and y
    // only; z is kept.
    const Vector2f layout = LayoutPosition(parentSpace, m_Pivot);
    const Vector3f local = GetLocalPosition();
    const bool positionChanged = layout.x != local.x || layout.y != local.y;
    if (positionChanged)
        SetLocalPosition(Vector3f(layout.x, layout.y, local.z));

    // The same rectangle in the transform's own space, where the pivot is the origin: 380 by 180
    // with a centred pivot starts at (-190, -90).
    const Rectf rect(-parentSpace.width * m_Pivot.x, -parentSpace.height * m_Pivot.y, parentSpace.width,
                     parentSpace.height);
    rectChanged = rect != m_Rect;
    if (rectChanged)
        m_Rect = rect;
    // Cleared before UpdateRect visits the children, since they call GetRect on this transform and
    // would start its layout again.
    m_RectDirty = false;
    return positionChanged;
}

void RectTransform::UpdateRect(bool notify)
{
    bool rectChanged = false;
    const bool positionChanged = ApplyLayout(rectChanged);

    // Announcements reach handlers that may destroy this transform.
    const int32_t selfID = GetInstanceID();
    // 0x100 marks the move as the layout's own, so that the change handler
    // does not turn it back into an anchored position.
    if (positionChanged && notify)
    {
        NotifyChanged(kPositionChanged | kAfterLoadChange);
        if (!IsAlive(selfID, this))
            return;
    }
    // Children depend on this rectangle only, so a mere move ends here and the subtree is not
    // visited.
    if (!rectChanged)
        return;

    // The count is read again on each pass, as a child's handlers may add or remove children.
    for (size_t i = 0; i < GetChildrenCount(); ++i)
    {
        Transform& child = GetChild(i);
        if (!child.Is<RectTransform>())
            continue;
        static_cast<RectTransform&>(child).UpdateRect(notify);
        if (notify && !IsAlive(selfID, this))
            return;
    }
    if (notify)
    {
        // Sent after the children are done, so handlers find the subtree laid out. Nothing follows
        // that uses the transform, so no check is needed.
        MessageData data;
        SendMessage(kOnRectTransformDimensionsChange, data);
    }
}

void RectTransform::SetSizeDelta(const Vector2f& sizeDelta)
{
    // Nearly equal values are dropped, which saves a layout pass and its messages. After a real
    // change handlers have run, so callers have to check that the transform still exists.
    if (CompareApproximatelyULP(sizeDelta, m_SizeDelta))
        return;
    m_SizeDelta = sizeDelta;
    UpdateRect(true);
}

void RectTransform::SetPivot(const Vector2f& pivot)
{
    if (CompareApproximatelyULP(pivot, m_Pivot))
        return;
    // With both anchors at one point the local position stays and the rectangle shifts around it:
    // at width 100, going from pivot x 0.5 to 0 changes the left edge from -50 to 0.
    m_Pivot = pivot;
    UpdateRect(true);
}

void RectTransform::SetAnchoredPosition(const Vector2f& anchoredPosition)
{
    if (CompareApproximatelyULP(anchoredPosition, m_AnchoredPosition))
        return;
    // This moves the pivot point but does not enter into m_Rect, so with an up-to-date rectangle
    // UpdateRect does not descend into the children.
    m_AnchoredPosition = anchoredPosition;
    UpdateRect(true);
}

void RectTransform::TakeAnchoredPositionFromLocalPosition()
{
    // Without a hierarchy the serialized position is used. x and y are taken as they are, without
    // anchors or parent, and no layout follows.
    const Vector3f position = GetHierarchy() != nullptr ? GetLocalPosition() : GetSerializedLocalPosition();
    m_AnchoredPosition = Vector2f(position.x, position.y);
}

void RectTransform::OnTransformChanged(int32_t flags)
{
    m_DrivenPositionPending = false;
    const uint32_t bits = static_cast<uint32_t>(flags);
    if ((bits & kParentChanged) != 0)
    {
        // Under a new parent the anchored values are kept and the local position follows from
        // them, not the other way round.
        UpdateRect(true);
        return;
    }
    // A direct move of the local position: the layout's own moves carry 0x100.
    if ((bits & (kPositionChanged | kAfterLoadChange | kIgnoredPositionChange)) != kPositionChanged)
        return;

    const Vector2f layout = LayoutPosition(GetRectInParentSpace(), m_Pivot);
    const Vector3f local = GetLocalPosition();
    // Adds the distance between the actual position and the one the layout would give. If the
    // layout says (60, 45) and the transform was moved to (70, 45), the anchored x grows by 10.
    const Vector2f anchoredPosition = m_AnchoredPosition + Vector2f(local.x, local.y) - layout;
    if ((bits & kDrivenChange) != 0)
        m_AnchoredPosition = anchoredPosition;
    else
        SetAnchoredPosition(anchoredPosition);
}

void RectTransform::GetWorldPositionAndRectSize(Vector3f& worldPosition, Vector2f& rectSize)
{
    // The layout may move the transform, so it has to be current before the world position is
    // read.
    if (m_RectDirty)
        UpdateRect(false);
    worldPosition = GetPosition();
    rectSize = m_Rect.GetSize();
}

void RectTransform::RestoreWorldPositionAndRectSize(const Vector3f& worldPosition, const Vector2f& rectSize)
{
    // The size is the anchor distance plus the size delta, so the missing difference goes into the
    // delta unchanged: for 300 instead of 380, a delta of -20 becomes -100.
    m_SizeDelta += rectSize - GetRectInParentSpace().GetSize();
    bool rectChanged = false;
    // Puts the transform where the present anchors and pivot want it, so that the offset below
    // measures what the anchored position still lacks.
    ApplyLayout(rectChanged);

    Transform* father = GetParent();
    const Matrix4x4f worldToLocal = (father != nullptr ? father : this)->GetWorldToLocalMatrix();
    const Vector3f offset = worldToLocal.MultiplyVector3(worldPosition - GetPosition());
    m_AnchoredPosition += Vector2f(offset.x, offset.y);
    UpdateRect(true);
}

void RectTransform::SendReapplyDrivenProperties()
{
    // Does nothing unless both the script manager and a registered function exist.
    if (!GetGameManagerIfExists(kManagerMonoManager) || s_ReapplyDrivenProperties == nullptr)
        return;
    s_ReapplyDrivenProperties(*this);
}

void SetReapplyDrivenPropertiesFunction(ReapplyDrivenPropertiesFunction function)
{
    s_ReapplyDrivenProperties = function;
}

// ---------------------------------------------------------------------------
// Float comparison

bool CompareApproximatelyULP(float a, float b, int32_t maxUlps)
{
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    // Across the signs only +0 and -0 count as equal; two tiny values on either side of zero do
    // not.
    if ((ia < 0) != (ib < 0))
        return a == b;
    // Negative patterns are mirrored, so that the integers order like the floats.
    const int64_t oa = ia < 0 ? int64_t(INT32_MIN) - ia : ia;
    // The smallest negative pattern, -0, becomes 0 and the next one -1. The difference is then the
    // number of float steps: 1.0f and the next larger float are 1 apart.
    const int64_t ob = ib < 0 ? int64_t(INT32_MIN) - ib : ib;
    const int64_t difference = oa > ob ? oa - ob : ob - oa;
    return difference <= maxUlps;
}

bool CompareApproximatelyULP(const Vector2f& a, const Vector2f& b, int32_t maxUlps)
{
    return CompareApproximatelyULP(a.x, b.x, maxUlps) && CompareApproximatelyULP(a.y, b.y, maxUlps);
}

// ---------------------------------------------------------------------------
// Animation binding

const char* const RectTransformPropertyBinding::kLocalPositionZ = "m_LocalPosition.z";

uint32_t RectTransformPropertyBinding::GetLocalPositionZHash()
{
    // Computed on the first call only. The hash is what bindings store instead of the name.
    static const uint32_t hash = ComputeCRC32(kLocalPositionZ, std::strlen(kLocalPositionZ));
    return hash;
}

float RectTransformPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    if (bound.target == nullptr || !bound.target->Is<RectTransform>())
        return 0.0f;
    return static_cast<RectTransform*>(bound.target)->GetLocalPosition().z;
}

void RectTransformPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (bound.target == nullptr || !bound.target->Is<RectTransform>())
        return;
    RectTransform& transform = *static_cast<RectTransform*>(bound.target);
    Vector3f position = transform.GetLocalPosition();
    // An unchanged value must not cause a layout pass, as curves may write the same z again and
    // again.
    if (position.z == value)
        return;
    position.z = value;
    transform.SetLocalPosition(position);
    // 16 is none of the silent load modes, so the layout runs with messages. It keeps the z just
    // written, while x and y come from the anchors again.
    transform.AfterLoad(16);
}

void RectTransformPropertyBinding::SetPPtrValue(const BoundCurve&, int32_t) const {}

int32_t RectTransformPropertyBinding::GetPPtrValue(const BoundCurve&) const
{
    return 0;
}

bool RectTransformPropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve,
                                                   GenericBinding& binding) const
{
    // Only the exact name of the local z is accepted, and never for object reference curves. On
    // false the binding is left untouched.
    if (isPPtrCurve || attribute == nullptr || std::strcmp(attribute, kLocalPositionZ) != 0)
        return false;
    binding.attribute = GetLocalPositionZHash();
    return true;
}

const void* RectTransformPropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                    BoundCurve& bound) const
{
    // Another attribute or object type gives null and leaves the bound curve unfilled. Otherwise
    // the curve keeps a plain pointer to the target, and the result tells the caller that the
    // value is a float.
    if (binding.attribute != GetLocalPositionZHash() || !target.Is<RectTransform>())
        return nullptr;
    bound.index = 0;
    bound.attribute = binding.attribute;
    bound.target = &target;
    return &TypeRecords::Float;
}

const char* RectTransformPropertyBinding::GetAttributeName(uint32_t attributeHash) const
{
    // An unknown hash gives an empty string rather than null.
    return attributeHash == GetLocalPositionZHash() ? kLocalPositionZ : "";
}

void RectTransformPropertyBinding::GetAnimatableAttributes(dynamic_array<const char*>& attributes) const
{
    attributes.push_back(kLocalPositionZ);
}
} // namespace UI
