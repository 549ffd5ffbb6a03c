#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"

#include <cstdint>

struct SceneRecord;

// Places a game object in its tree. The Transform objects hold the
// structure (father and children); the values live in the tree's
// TransformHierarchy once it is built, before that in the serialized copies.
class Transform : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(Transform, Corva::Component)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    typedef dynamic_array<Transform*> TransformComList;

    Transform(MemLabel label, ObjectCreationMode mode);
    ~Transform() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    // Rect transforms lay themselves out again.
    virtual void ResetLayout() {}

    // Structure.
    TransformAccess GetTransformAccess() const
    {
        return TransformAccess{m_Hierarchy, static_cast<uint32_t>(m_HierarchyIndex)};
    }
    TransformHierarchy* GetHierarchy() const { return m_Hierarchy; }
    int32_t GetHierarchyIndex() const { return m_HierarchyIndex; }
    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform& GetChild(size_t index) const { return *m_Children[index]; }
    Transform& GetRoot();
    int GetDepth() const;
    // True when other is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    TransformComList::iterator FindChild(const Transform* child);
    SceneRecord* GetScene() const;
    int CountSubtree() const;
    int32_t GetLastDescendantIndex() const;

    void EnsureHierarchy()
    {
        if (m_Hierarchy == nullptr)
            RebuildHierarchyFromTree();
    }
    void RebuildHierarchyFromTree();
    void ResizeHierarchy(uint32_t capacity);
    void ReserveHierarchyElements(uint32_t count);
    // False when refused; nothing has changed then.
    bool SetParent(Transform* newParent, bool keepWorldPosition = true);
    // Mode 1: the game-object destroy path.
    void RemoveFromParent(int32_t mode);
    // Back to the hierarchy-less state, current values in the serialized copies.
    void ReleaseHierarchy();
    // For transforms just read from a file, before any of them builds a
    // hierarchy: makes the father and children links agree. A listed child
    // that is null, has another father (or none) or is listed again leaves
    // the list; a transform its father does not list is appended to that
    // list, or becomes a root when the father's tree is already built; a
    // transform that is its own ancestor becomes a root. batchSize bounds the
    // walk up the fathers (the transforms read with this one). True when
    // anything changed.
    bool MendLoadedLinks(size_t batchSize);
    void CopyTRSToSerializedFields();

    // For systems that wrote values through the setters that only mark.
    void NotifyChanged(uint32_t flags);
    void FlushPendingChanges(uint32_t extraFlags);

    // Local and world values.
    Vector3f GetLocalPosition();
    Quaternionf GetLocalRotation();
    Vector3f GetLocalScale();
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    Matrix3x3f GetWorldRotationAndScale();
    Vector3f GetWorldScaleLossy();
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    Vector3f TransformPoint(const Vector3f& point);
    Vector3f TransformDirection(const Vector3f& direction);
    Vector3f InverseTransformPoint(const Vector3f& point);
    Vector3f InverseTransformVector(const Vector3f& vector);
    uint32_t GetWorldTransformType();

    // Setters that announce the change.
    void SetLocalPositionAndNotify(const Vector3f& position);
    void SetLocalRotationAndNotify(const Quaternionf& rotation);
    void SetLocalScaleAndNotify(const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Setters that only mark; the caller announces later.
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);

    // Slash-separated game-object names below this transform; ".." is the father.
    Transform* FindRelativeTransformWithPath(const char* path, bool activeOnly);

    // The serialized copies: the only values while there is no hierarchy.
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    void SetSerializedLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // The raw structure, for the readers, cloning and repairs; the caller
    // keeps the hierarchy in step (or has none).
    TransformComList& GetChildrenInternal() { return m_Children; }
    void SetFatherInternal(Transform* father) { m_Father = father; }
    void SetHierarchyInternal(TransformHierarchy* hierarchy, int32_t index)
    {
        m_Hierarchy = hierarchy;
        m_HierarchyIndex = index;
    }

    // The scene-root list.
    ListNode<Transform>& GetSceneRootNode() { return m_SceneRootNode; }

    // Bit 0x1000 marks a transform that legacy animation writes.
    static constexpr uint32_t kAnimatedFlag = 0x1000;
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    SceneRecord* GetSceneField() const { return m_Scene; }
    void SetSceneField(SceneRecord* scene) { m_Scene = scene; }

    // Takes over old's place under its father, its children and its element.
    void TakeOverPlaceOf(Transform& old);
    // The local position, rotation and scale of other.
    void TakeLocalTRSOf(Transform& other);

private:
    void RemoveChild(Transform* child);
    TransformHierarchy& EnsuredHierarchy();
    void ApplyLocalPosition(const Vector3f& position, uint32_t announce, uint32_t pending);
    void ApplyLocalRotation(const Quaternionf& rotation, uint32_t announce, uint32_t pending);
    void ApplyLocalScale(const Vector3f& scale, uint32_t announce, uint32_t pending);
    void ApplyPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, bool announce);

    TransformHierarchy* m_Hierarchy;
    int32_t m_HierarchyIndex;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    TransformComList m_Children;
    Transform* m_Father;
    ListNode<Transform> m_SceneRootNode;
    SceneRecord* m_Scene;
    uint32_t m_Flags = 0;
};

// The transform of an active game object found by path; a leading '/'
// asks for roots only.
Transform* FindActiveTransformWithPath(const char* path);
// To the transform's game object, then to every child's subtree in order.
void SendMessageToHierarchy(Transform& transform, const MessageId& message, MessageData& data);
// Gives the cloned transforms of the subtree at element first their element,
// father and children. sources holds the source transform of each cloned
// element in chain order; indexMap maps source element indices to clone
// element indices.
void AttachClonedTransforms(TransformHierarchy& hierarchy, const Transform* const* sources, const int32_t* indexMap,
                            int32_t first);
