/*
 * Keeps a scene tree in two forms that must agree: the father and child pointers of the objects,
 * and a packed TransformHierarchy block in which a transform is an index into parallel arrays.
 * Loading fills the serialized fields and pointers, AfterLoad builds the block from them, and from
 * then on the block holds the live local values until they are copied back. Structural changes
 * edit the pointers first and then the block's chain, which lists the elements depth first.
 * Changes are announced twice, by messages to game objects and through the dispatch singletons.
 * Messages run scripts that may destroy or move objects, so code after them looks its objects up
 * again.
 */
#include "Runtime/Core/Transform/Transform.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// -1 stands for "not registered"; GetChangedFlagSystemMask then yields an empty mask.
TransformChangeSystemID s_ChangedFlagSystem = -1;

void InitializeTransformClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        s_ChangedFlagSystem =
            dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
        dispatch->ExcludeSystem(s_ChangedFlagSystem);
    }
}

void CleanupTransformClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(s_ChangedFlagSystem);
    // Back to the unregistered state, so that the mask no longer names a system that is gone.
    s_ChangedFlagSystem = -1;
}

// Without a dispatch the change goes unqueued, which lets transforms work before it exists and
// after it is gone.
void QueueInDispatch(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(hierarchy);
}

void DispatchSubtree(const TransformHierarchy& hierarchy, int32_t index, uint32_t kind)
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->DispatchSubtree(hierarchy, index, kind);
}

void DispatchAncestors(const TransformHierarchy& hierarchy, int32_t index, uint32_t kind)
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->DispatchAncestors(hierarchy, index, kind);
}

// Loading and reparenting can alter position, rotation and scale at once, so their callers mark
// the subtree for the systems interested in at least one of the three.
uint32_t AllInterest(const TransformHierarchy& hierarchy)
{
    return hierarchy.systemsInterestedInPosition | hierarchy.systemsInterestedInRotation |
           hierarchy.systemsInterestedInScale;
}

// The message's bit in a supported-messages mask: ID 5 gives 0x20. An ID outside 0 to 31 gives 0,
// because it has no bit in 32 and such a shift would be undefined.
uint32_t TransformChangedMessageBit()
{
    const int32_t id = kOnTransformChanged.messageID;
    return id >= 0 && id < 32 ? 1u << id : 0;
}

// The object while it still lives under its ID: scripts that hear of a
// change may destroy objects that the change still has to use.
template <class T> T* IfAlive(int32_t instanceID, T* object)
{
    // The pointer is compared with the table's entry and not dereferenced, so it may already
    // dangle. For the same reason the ID has to be read while the object is known to be alive.
    // Without a table the object counts as alive.
    if (object == nullptr)
        return nullptr;
    const ObjectTable* table = GetObjectTable();
    return table == nullptr || table->Find(instanceID) == object ? object : nullptr;
}

void SendNoDataMessage(GameObject* gameObject, const MessageId& message)
{
    if (gameObject == nullptr)
        return;
    MessageData data;
    gameObject->SendMessage(message, data);
}

// Fills the elements of the tree below transform in depth-first order. The
// old hierarchies that the tree's transforms own (they are element 0 of them)
// are collected for the caller to destroy once the values are copied.
void FillHierarchy(Transform& transform, int32_t parentIndex, TransformHierarchy& hierarchy, int32_t& position,
                   dynamic_array<TransformHierarchy*>& owned)
{
    // Taking the index before the recursion gives the parent a lower index than its descendants;
    // the root gets the starting position, 0.
    const int32_t index = position++;
    TransformHierarchy* old = transform.GetHierarchy();
    const int32_t oldIndex = transform.GetHierarchyIndex();
    // An old block is entered once even if it is met again, since the caller destroys each entry.
    if (old != nullptr && oldIndex == 0 && std::find(owned.begin(), owned.end(), old) == owned.end())
        owned.push_back(old);

    hierarchy.parentIndices[index] = parentIndex;
    hierarchy.transforms[index] = &transform;
    hierarchy.pendingChangeFlags[index] = 0;
    // Values in an old block are newer than the serialized fields, so they win, and the marks and
    // interests of the systems move along with them.
    if (old != nullptr)
    {
        hierarchy.localTransforms[index] = old->localTransforms[oldIndex];
        hierarchy.transformTypes[index] = old->transformTypes[oldIndex];
        hierarchy.SetChangedMessageReceiver(index, old->IsChangedMessageReceiver(oldIndex));
        hierarchy.changedSystems[index] = old->changedSystems[oldIndex];
        hierarchy.interestedSystems[index] = old->interestedSystems[oldIndex];
        hierarchy.hierarchyChangeInterest[index] = old->hierarchyChangeInterest[oldIndex];
    }
    else
    {
        // Without a block the serialized fields are the source, and the type and the receiver flag
        // have to be worked out afresh.
        TransformTRS& trs = hierarchy.localTransforms[index];
        trs.t = transform.GetSerializedLocalPosition();
        trs.tPadding = 0.0f;
        trs.q = transform.GetSerializedLocalRotation();
        trs.s = transform.GetSerializedLocalScale();
        trs.sPadding = 0.0f;
        ComputeTransformType(hierarchy, index);
        GameObject* gameObject = transform.GetGameObjectPtr();
        hierarchy.SetChangedMessageReceiver(index, gameObject != nullptr &&
                                                       gameObject->WillHandleMessage(kOnTransformChanged));
        // A new element is interested in the changed-flag system alone and starts out marked as
        // changed for it.
        const uint32_t changedFlag = GetChangedFlagSystemMask();
        hierarchy.changedSystems[index] = changedFlag;
        hierarchy.interestedSystems[index] = changedFlag;
        hierarchy.hierarchyChangeInterest[index] = 0;
    }
    transform.SetHierarchyInternal(&hierarchy, index);

    // Loaded data may hold children whose references did not resolve.
    for (Transform* child : transform.GetChildrenInternal())
        if (child != nullptr)
            FillHierarchy(*child, index, hierarchy, position, owned);
    // By now position is past the last descendant, so the difference counts the element itself
    // too: a root at 0 with two leaf children ends at position 3 and stores 3, each leaf stores 1.
    hierarchy.deepChildCount[index] = static_cast<uint32_t>(position - index);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Transform, &InitializeTransformClass, nullptr, &CleanupTransformClass);

uint32_t GetChangedFlagSystemMask()
{
    // System 3 gives the mask 0x8.
    return s_ChangedFlagSystem >= 0 ? 1u << s_ChangedFlagSystem : 0;
}

// A new transform has no block: the null hierarchy and the index -1 go together until AfterLoad or
// EnsureHierarchy supplies one.
Transform::Transform(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Hierarchy(nullptr), m_HierarchyIndex(-1), m_LocalRotation(Quaternionf::identity),
      m_LocalPosition(Vector3f::zero), m_LocalScale(Vector3f::one), m_Children(label), m_Father(nullptr),
      m_SceneRootNode(this), m_Scene(nullptr)
{
}

Transform::~Transform() {}

// Resets the serialized fields alone. A live block keeps its values until AfterLoad with mode 0
// copies the fields into it.
void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
}

void Transform::CleanupBeforeDestroy()
{
    if (m_Father == nullptr)
        RuntimeSceneManager::RemoveRootFromScene(*this);
    // Element 0 owns the block and takes it down; another element merely drops its pointer.
    if (m_Hierarchy != nullptr && m_HierarchyIndex == 0)
        DestroyTransformHierarchy(m_Hierarchy);
    m_Hierarchy = nullptr;
    m_HierarchyIndex = -1;
    Super::CleanupBeforeDestroy();
}

// Mode 0 makes the serialized fields the live values; other modes leave an existing block's values
// untouched.
void Transform::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // The build starts at the root and covers the whole tree, so the tree's other transforms find
    // their block already set when their own turn comes.
    if (m_Hierarchy == nullptr)
        RebuildHierarchyFromTree();
    if (m_Hierarchy != nullptr && mode == 0)
    {
        TransformHierarchy& hierarchy = *m_Hierarchy;
        TransformTRS& trs = hierarchy.localTransforms[m_HierarchyIndex];
        trs.t = m_LocalPosition;
        trs.tPadding = 0.0f;
        trs.q = m_LocalRotation;
        trs.s = m_LocalScale;
        trs.sPadding = 0.0f;
        ComputeTransformType(hierarchy, m_HierarchyIndex);
        // World values of the descendants depend on this element, so the whole subtree is marked
        // and not just the element.
        MarkSubtreeChanged(hierarchy, m_HierarchyIndex, AllInterest(hierarchy));
        SendTransformChangedMessages(hierarchy, m_HierarchyIndex,
                                     kPositionChanged | kRotationChanged | kScaleChanged | kAfterLoadChange);
        QueueInDispatch(hierarchy);
    }

    // The scene lists roots only: a transform with a father, a persistent one or one already
    // listed is not added.
    if (!m_SceneRootNode.IsInList() && m_Father == nullptr && !IsPersistent())
    {
        if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        {
            // A scene that is being activated takes precedence over the active one, so its roots
            // land in it and not in the scene that is still active.
            SceneRecord* scene = manager->GetActivatingScene();
            if (scene == nullptr)
                scene = manager->GetActiveScene();
            if (scene != nullptr)
                RuntimeSceneManager::AddRootToScene(*scene, *this);
        }
    }
}

uint32_t Transform::GetSupportedMessages()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged))
        return TransformChangedMessageBit();
    return 0;
}

// Keeps the receiver flag in the block in step with the game object's message support;
// FillHierarchy sets the same flag when the element is first made. A message without a bit counts
// as not received.
void Transform::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Hierarchy != nullptr)
    {
        const uint32_t bit = TransformChangedMessageBit();
        m_Hierarchy->SetChangedMessageReceiver(m_HierarchyIndex, bit != 0 && (mask & bit) != 0);
    }
}

// ---------------------------------------------------------------------------
// Structure

Transform& Transform::GetRoot()
{
    Transform* transform = this;
    while (transform->m_Father != nullptr)
        transform = transform->m_Father;
    return *transform;
}

int Transform::GetDepth() const
{
    // A root has depth 0, its children 1.
    int depth = 0;
    for (const Transform* father = m_Father; father != nullptr; father = father->m_Father)
        ++depth;
    return depth;
}

bool Transform::IsChildOf(const Transform& other) const
{
    // The walk starts at this transform, so a transform counts as a child of itself.
    for (const Transform* transform = this; transform != nullptr; transform = transform->m_Father)
        if (transform == &other)
            return true;
    return false;
}

Transform::TransformComList::iterator Transform::FindChild(const Transform* child)
{
    for (TransformComList::iterator it = m_Children.begin(); it != m_Children.end(); ++it)
        if (*it == child)
            return it;
    return m_Children.end();
}

SceneRecord* Transform::GetScene() const
{
    // The scene is stored at the root. A listed transform is a root and can answer at once;
    // otherwise the climb finds the root, whose scene may be null.
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    const Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root->m_Scene;
}

int Transform::CountSubtree() const
{
    // Null children are skipped exactly as in FillHierarchy, because the count becomes the
    // capacity that FillHierarchy fills.
    int count = 1;
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] != nullptr)
            count += m_Children[i]->CountSubtree();
    return count;
}

int32_t Transform::GetLastDescendantIndex() const
{
    // In depth-first order a subtree ends with the last child of its last child, and so on down.
    // For A with children B and C, and D below C, that is D; a leaf answers with its own index.
    // The child lists must match the chain for this to hold.
    const Transform* transform = this;
    while (!transform->m_Children.empty())
        transform = transform->m_Children.back();
    return transform->m_HierarchyIndex;
}

void Transform::RemoveChild(Transform* child)
{
    // The last child is tried first, which spares the search. Erasing keeps the order of the
    // remaining siblings, on which the chain order rests. The child's father pointer and the block
    // are left to the caller.
    if (!m_Children.empty() && m_Children.back() == child)
    {
        m_Children.pop_back();
        return;
    }
    TransformComList::iterator it = FindChild(child);
    if (it != m_Children.end())
        m_Children.erase(it);
}

void Transform::RebuildHierarchyFromTree()
{
    Transform& root = GetRoot();
    const uint32_t count = static_cast<uint32_t>(root.CountSubtree());
    TransformHierarchy* hierarchy = CreateTransformHierarchy(count, root.GetMemoryLabel());
    // Nothing has been touched yet, so a failed allocation leaves the tree as it was.
    if (hierarchy == nullptr)
        return;
    // All slots are taken: the used chain is 0..count-1 in index order.
    hierarchy->firstFree = -1;
    int32_t position = 0;
    // Besides the root's, a tree put together while loading may hold
    // transforms that were roots of hierarchies of their own: those go too.
    dynamic_array<TransformHierarchy*> owned(kMemTempAlloc);
    FillHierarchy(root, -1, *hierarchy, position, owned);
    // The old blocks go after the fill, which reads its values from them.
    for (TransformHierarchy* old : owned)
        DestroyTransformHierarchy(old);
    DispatchSubtree(*hierarchy, 0, kHierarchyStorageChanged);
}

// Replaces the block of the whole tree. Hierarchy pointers and indices taken before the call are
// stale after it and must be read again from the transforms.
void Transform::ResizeHierarchy(uint32_t capacity)
{
    EnsureHierarchy();
    TransformHierarchy* old = m_Hierarchy;
    if (old == nullptr || capacity == old->capacity)
        return;
    // A hierarchy never holds fewer slots than elements.
    if (capacity < old->GetElementCount())
        capacity = old->GetElementCount();
    Transform* root = old->transforms[0];
    TransformHierarchy* hierarchy = CreateTransformHierarchy(capacity, root->GetMemoryLabel());
    if (hierarchy == nullptr)
        return;
    // Copy, relink, destroy, in this order: the old block is the source of the copy, and the
    // transforms point into it until they are relinked.
    CopySubtreeToHierarchy(*old, 0, *hierarchy, 0, false);
    RelinkTransforms(*hierarchy, 0);
    DestroyTransformHierarchy(old);
    QueueInDispatch(*hierarchy);
    DispatchSubtree(*hierarchy, 0, kHierarchyStorageChanged);
}

void Transform::ReserveHierarchyElements(uint32_t count)
{
    EnsureHierarchy();
    if (m_Hierarchy == nullptr)
        return;
    // Doubling what is needed leaves room for later additions: with 10 elements, a count of 6 and
    // a capacity of 12, 16 are needed and the block grows to 32.
    const uint32_t needed = count + m_Hierarchy->GetElementCount();
    if (m_Hierarchy->capacity < needed)
        ResizeHierarchy(2 * needed);
}

// Checks the move, lets scripts hear of it beforehand, records the world placement, changes the
// pointers, moves the elements in one of four ways, and then announces the result. False means
// that the move was refused or could not be made; true also covers a parent that was already in
// place.
bool Transform::SetParent(Transform* newParent, bool keepWorldPosition)
{
    if (newParent == m_Father)
        return true;

    GameObject* gameObject = GetGameObjectPtr();
    GameObject* newParentObject = newParent != nullptr ? newParent->GetGameObjectPtr() : nullptr;
    if ((gameObject != nullptr && gameObject->IsDestroying()) ||
        (newParentObject != nullptr && newParentObject->IsDestroying()))
        return false;

    Transform* oldFather = m_Father;
    GameObject* oldFatherObject = oldFather != nullptr ? oldFather->GetGameObjectPtr() : nullptr;
    if ((oldFatherObject != nullptr && oldFatherObject->IsActivating()) ||
        (newParentObject != nullptr && newParentObject->IsActivating()))
    {
        LogReport(kLogModeError, "Cannot change GameObject hierarchy while activating or deactivating the parent.",
                  GetInstanceID());
        return false;
    }

    // Moving a transform below itself or one of its descendants would close a loop, and climbing
    // to the root would no longer end.
    for (const Transform* transform = newParent; transform != nullptr; transform = transform->m_Father)
        if (transform == this)
            return false;

    EnsureHierarchy();
    if (newParent != nullptr)
        newParent->EnsureHierarchy();
    if (m_Hierarchy == nullptr || (newParent != nullptr && newParent->m_Hierarchy == nullptr))
        return false;

    // The IDs are read before scripts run, because a destroyed object can no longer be asked for
    // its own. A null parent uses ID 0 and passes the check below as null.
    const int32_t selfID = GetInstanceID();
    const int32_t newParentID = newParent != nullptr ? newParent->GetInstanceID() : 0;
    {
        MessageData data;
        SendMessageToHierarchy(*this, kOnBeforeTransformParentChanged, data);
    }
    // The scripts that heard it may have destroyed or moved either end.
    if (IfAlive(selfID, this) == nullptr || IfAlive(newParentID, newParent) != newParent)
        return false;
    // A script moved this transform in the meantime. That nested move did its own announcing, so
    // it counts as success if it led to the wanted parent.
    if (m_Father != oldFather)
        return m_Father == newParent;
    // The loop check is repeated because a script may have put the new parent below this
    // transform.
    for (const Transform* transform = newParent; transform != nullptr; transform = transform->m_Father)
        if (transform == this)
            return false;
    const int32_t oldFatherID = oldFather != nullptr ? oldFather->GetInstanceID() : 0;
    const int32_t oldFatherObjectID = oldFatherObject != nullptr ? oldFatherObject->GetInstanceID() : 0;
    const int32_t newParentObjectID = newParentObject != nullptr ? newParentObject->GetInstanceID() : 0;

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorldPosition)
    {
        // The world values follow from the old chain of fathers, so they must be taken before a
        // link changes.
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }
    // A rect transform keeps its rectangle in place through its layout.
    UI::RectTransform* rect =
        keepWorldPosition && Is<UI::RectTransform>() ? static_cast<UI::RectTransform*>(this) : nullptr;
    Vector3f rectPosition;
    Vector2f rectSize;
    if (rect != nullptr)
        rect->GetWorldPositionAndRectSize(rectPosition, rectSize);

    // Removal comes before GetLastDescendantIndex is asked of the new parent; otherwise the moved
    // subtree could itself be reported as the place to insert after.
    if (oldFather != nullptr)
        oldFather->RemoveChild(this);

    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        // A move within one block reuses its slots; from another block the whole subtree needs
        // room. A subtree of 3 joining 6 elements needs 9, so a capacity of 8 grows to 18.
        if (oldFather == nullptr || oldFather->m_Hierarchy != newParent->m_Hierarchy)
        {
            const uint32_t needed =
                m_Hierarchy->deepChildCount[m_HierarchyIndex] + newParent->m_Hierarchy->GetElementCount();
            if (newParent->m_Hierarchy->capacity < needed)
                newParent->ResizeHierarchy(2 * needed);
        }
        // Taken after the possible resize, which may renumber the elements, and before the child
        // is appended, which would make the moved subtree the last descendant.
        insertAfter = newParent->GetLastDescendantIndex();
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;

    TransformHierarchy* oldHierarchy = m_Hierarchy;
    const int32_t index = m_HierarchyIndex;
    const uint32_t count = oldHierarchy->deepChildCount[index];
    // The elements from index to last along the chain are exactly the subtree, so it can be cut
    // out and linked in as one range.
    const int32_t last = GetLastDescendantIndex();
    const int32_t delta = static_cast<int32_t>(count);
    uint32_t kind = kHierarchyParentChanged | kHierarchyStorageChanged;

    if (oldFather != nullptr && newParent != nullptr && oldFather->m_Hierarchy == newParent->m_Hierarchy)
    {
        // Same block: the slots stay and the chain is rewired. With root 0, children 1 and 3, and
        // 2 below 1, the chain is 0, 1, 2, 3. Moving 1 below 3 first joins 0 to 3, then links 1 to
        // 2 after 3, giving 0, 3, 1, 2.
        TransformHierarchy& hierarchy = *oldHierarchy;
        // There is a predecessor in any case, because an element with a father in the same block
        // is not the chain's first.
        const int32_t before = hierarchy.prevIndices[index];
        const int32_t after = hierarchy.nextIndices[last];
        hierarchy.nextIndices[before] = after;
        if (after != -1)
            hierarchy.prevIndices[after] = before;
        AdjustSubtreeSizes(hierarchy, oldFather->m_HierarchyIndex, -delta);
        LinkElementRange(hierarchy, insertAfter, index, last);
        AdjustSubtreeSizes(hierarchy, newParent->m_HierarchyIndex, delta);
        RelinkTransforms(hierarchy, index);
        // No element changed its storage, so the storage flag is dropped.
        kind = kHierarchyParentChanged;
    }
    else if (oldFather != nullptr && newParent != nullptr)
    {
        // Different blocks: the subtree is copied into the target before its old slots are freed,
        // and the sizes are corrected on both sides.
        TransformHierarchy& target = *newParent->m_Hierarchy;
        int32_t first = -1;
        int32_t newLast = -1;
        MoveSubtreeToHierarchy(*oldHierarchy, index, target, 0, false, first, newLast);
        FreeElementRange(*oldHierarchy, index, last);
        AdjustSubtreeSizes(*oldHierarchy, oldFather->m_HierarchyIndex, -delta);
        LinkElementRange(target, insertAfter, first, newLast);
        AdjustSubtreeSizes(target, newParent->m_HierarchyIndex, delta);
        RelinkTransforms(target, first);
    }
    else if (oldFather != nullptr)
    {
        // The subtree becomes a root and gets a block of exactly its own size, in which it is
        // element 0.
        TransformHierarchy* hierarchy = CreateTransformHierarchy(count, GetMemoryLabel());
        if (hierarchy == nullptr)
        {
            // Without memory for a block of its own the subtree stays where it was.
            m_Father = oldFather;
            oldFather->m_Children.push_back(this);
            return false;
        }
        CopySubtreeToHierarchy(*oldHierarchy, index, *hierarchy, 0, false);
        FreeElementRange(*oldHierarchy, index, last);
        AdjustSubtreeSizes(*oldHierarchy, oldFather->m_HierarchyIndex, -delta);
        RelinkTransforms(*hierarchy, 0);
    }
    else
    {
        // A root brings its whole block along. Once the elements are moved and the transforms
        // relinked, nothing of the tree uses the old block and it is destroyed.
        TransformHierarchy& target = *newParent->m_Hierarchy;
        int32_t first = -1;
        int32_t newLast = -1;
        MoveSubtreeToHierarchy(*oldHierarchy, 0, target, 0, false, first, newLast);
        LinkElementRange(target, insertAfter, first, newLast);
        AdjustSubtreeSizes(target, newParent->m_HierarchyIndex, delta);
        RelinkTransforms(target, first);
        DestroyTransformHierarchy(oldHierarchy);
    }

    // Read anew, since the relinking may have put the transform into another block under another
    // index.
    TransformHierarchy& hierarchy = *m_Hierarchy;
    // Even with unchanged local values the world values may differ under the new parent, so the
    // whole subtree is marked.
    MarkSubtreeChanged(hierarchy, m_HierarchyIndex, AllInterest(hierarchy));
    if (keepWorldPosition)
        TransformHierarchy::SetWorldPositionRotationAndScaleMatrix(hierarchy, m_HierarchyIndex, worldPosition,
                                                                   worldRotation, worldRotationAndScale);
    if (rect != nullptr)
    {
        rect->RestoreWorldPositionAndRectSize(rectPosition, rectSize);
        // Its layout reaches scripts, which may destroy either side of the
        // move or move it again (that move tells of itself).
        if (IfAlive(selfID, this) == nullptr || m_Father != newParent || m_Hierarchy != &hierarchy)
            return true;
        oldFather = IfAlive(oldFatherID, oldFather);
    }

    // The dispatches are served before the messages below, while the references to the block and
    // to both fathers still hold.
    QueueInDispatch(hierarchy);
    DispatchSubtree(hierarchy, m_HierarchyIndex, kind);
    if (oldFather != nullptr && oldFather->m_Hierarchy != nullptr)
        DispatchAncestors(*oldFather->m_Hierarchy, oldFather->m_HierarchyIndex, kHierarchyChildrenChanged);
    if (newParent != nullptr)
        DispatchAncestors(hierarchy, newParent->m_HierarchyIndex, kHierarchyChildrenChanged);

    SendTransformChangedMessages(hierarchy, m_HierarchyIndex,
                                 kPositionChanged | kRotationChanged | kScaleChanged | kParentChanged);
    // From here scripts run (Awake, the parent messages) and may destroy any
    // object of the move: each is looked up again before it is used.
    if (gameObject != nullptr && IfAlive(selfID, this) != nullptr)
        gameObject->ReevaluateActivation();
    if (IfAlive(selfID, this) != nullptr)
    {
        MessageData data;
        SendMessageToHierarchy(*this, kOnTransformParentChanged, data);
    }

    SendNoDataMessage(IfAlive(oldFatherObjectID, oldFatherObject), kOnTransformChildrenChanged);
    SendNoDataMessage(IfAlive(newParentObjectID, newParentObject), kOnTransformChildrenChanged);

    // The scene lists are left to the later move if a script has moved the transform again.
    if (IfAlive(selfID, this) == nullptr || m_Father != newParent)
        return true;
    if (oldFather == nullptr)
        RuntimeSceneManager::RemoveRootFromScene(*this);
    if (newParent == nullptr)
    {
        oldFather = IfAlive(oldFatherID, oldFather);
        // A new root stays in the scene it came from; the active scene is the fallback when the
        // old father is gone or has no scene.
        SceneRecord* scene = oldFather != nullptr ? oldFather->GetScene() : nullptr;
        if (scene == nullptr)
            if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
                scene = manager->GetActiveScene();
        if (m_Father == nullptr && scene != nullptr && !IsPersistent())
            RuntimeSceneManager::AddRootToScene(*scene, *this);
    }
    return true;
}

// Takes the transform out of its father's child list. Mode 1 also frees its elements in the shared
// block and tells the father's side; other modes stop after the list. The father pointer stays
// set, so CleanupBeforeDestroy does not take the transform for a scene root.
void Transform::RemoveFromParent(int32_t mode)
{
    if (mode == 1 && m_Hierarchy != nullptr)
        DispatchSubtree(*m_Hierarchy, m_HierarchyIndex, kHierarchyWillDestroy);
    if (m_Father == nullptr)
        return;
    Transform* father = m_Father;
    father->RemoveChild(this);
    // Slots can be given back only to a block shared with the father; a subtree with a block of
    // its own has none there.
    if (mode != 1 || m_Hierarchy == nullptr || father->m_Hierarchy != m_Hierarchy)
        return;

    TransformHierarchy& hierarchy = *m_Hierarchy;
    const int32_t count = static_cast<int32_t>(hierarchy.deepChildCount[m_HierarchyIndex]);
    // The whole subtree's range is freed, so the ancestors' sizes shrink by the same count that
    // was read before.
    FreeElementRange(hierarchy, m_HierarchyIndex, GetLastDescendantIndex());
    AdjustSubtreeSizes(hierarchy, father->m_HierarchyIndex, -count);
    DispatchAncestors(hierarchy, father->m_HierarchyIndex, kHierarchyChildrenChanged);
    SendNoDataMessage(father->GetGameObjectPtr(), kOnTransformChildrenChanged);
}

// The opposite of AfterLoad with mode 0. Without a block the serialized fields already are the
// values, so there is nothing to copy.
void Transform::CopyTRSToSerializedFields()
{
    if (m_Hierarchy == nullptr)
        return;
    const TransformTRS& trs = m_Hierarchy->localTransforms[m_HierarchyIndex];
    m_LocalPosition = trs.t;
    m_LocalRotation = trs.q;
    m_LocalScale = trs.s;
}

void Transform::SetSerializedLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // Writes the fields alone; a live block is not updated from here.
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

// Turns the whole tree back to serialized values, whichever of its transforms is asked.
void Transform::ReleaseHierarchy()
{
    TransformHierarchy* hierarchy = m_Hierarchy;
    if (hierarchy == nullptr)
        return;
    int32_t element = 0;
    for (uint32_t n = hierarchy->GetElementCount(); n > 0; --n)
    {
        Transform* transform = hierarchy->transforms[element];
        // The values are saved before the link is cut, because the copy does nothing without a
        // block.
        transform->CopyTRSToSerializedFields();
        transform->SetHierarchyInternal(nullptr, -1);
        element = hierarchy->nextIndices[element];
    }
    DestroyTransformHierarchy(hierarchy);
}

// Makes fathers and child lists agree after loading, before a block is built from them. True when
// something was changed.
bool Transform::MendLoadedLinks(size_t batchSize)
{
    bool mended = false;
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        // Drops null entries, children that name another father, and repeats of an earlier entry.
        // The index stays put after an erase: A, null, A, B becomes A, B.
        if (child == nullptr || child->m_Father != this ||
            std::find(m_Children.begin(), m_Children.begin() + i, child) != m_Children.begin() + i)
        {
            m_Children.erase(m_Children.begin() + i);
            mended = true;
            continue;
        }
        ++i;
    }

    if (m_Father != nullptr && m_Father->FindChild(this) == m_Father->m_Children.end())
    {
        // A tree that is already built is not changed by a later file's claim.
        if (m_Father->m_Hierarchy == nullptr)
            m_Father->m_Children.push_back(this);
        else
            m_Father = nullptr;
        mended = true;
    }

    // Fathers that lead back here would never reach a root. Fathers read
    // earlier lead to a root, so a walk longer than the batch is a loop that
    // another transform of the batch breaks.
    const Transform* ancestor = m_Father;
    // With A and B each naming the other as father, the walk from A meets B and then A itself. A
    // is cut from B and becomes the root, and the later walk from B ends at A.
    for (size_t steps = 0; ancestor != nullptr && steps <= batchSize; ++steps, ancestor = ancestor->m_Father)
    {
        if (ancestor != this)
            continue;
        m_Father->RemoveChild(this);
        m_Father = nullptr;
        mended = true;
        break;
    }
    return mended;
}

// Puts this transform where old stood, without moving an element. It expects to have no block of
// its own, as the pointer is overwritten and not released. Old is left without father, children
// and block, so its cleanup cannot take the block down.
void Transform::TakeOverPlaceOf(Transform& old)
{
    m_Father = old.m_Father;
    old.m_Father = nullptr;
    if (m_Father != nullptr)
    {
        // The entry is replaced in place, which keeps the sibling order and with it the match to
        // the chain.
        TransformComList::iterator place = m_Father->FindChild(&old);
        if (place != m_Father->m_Children.end())
            *place = this;
    }

    m_Children.clear();
    m_Children.assign(old.m_Children.begin(), old.m_Children.end());
    old.m_Children.clear();
    for (Transform* child : m_Children)
        if (child != nullptr)
            child->m_Father = this;

    // The slot and its index are taken over, so links, sizes and marks in the block stay valid;
    // just the slot's back pointer has to change.
    m_Hierarchy = old.m_Hierarchy;
    m_HierarchyIndex = old.m_HierarchyIndex;
    old.m_Hierarchy = nullptr;
    old.m_HierarchyIndex = -1;
    if (m_Hierarchy != nullptr)
    {
        m_Hierarchy->transforms[m_HierarchyIndex] = this;
        // The attach that follows must not bring back stale serialized values.
        CopyTRSToSerializedFields();
    }
    else
        SetSerializedLocalTRS(old.m_LocalPosition, old.m_LocalRotation, old.m_LocalScale);

    if (old.m_SceneRootNode.IsInList())
    {
        // Taking over the list node keeps the root's position among the scene's roots.
        m_SceneRootNode.ReplaceInList(old.m_SceneRootNode);
        m_Scene = old.m_Scene;
    }
    old.m_Scene = nullptr;
}

void Transform::TakeLocalTRSOf(Transform& other)
{
    // Brings the other's fields up to its live values first, so that they can be read whether it
    // has a block or not.
    other.CopyTRSToSerializedFields();
    if (m_Hierarchy == nullptr)
    {
        SetSerializedLocalTRS(other.m_LocalPosition, other.m_LocalRotation, other.m_LocalScale);
        return;
    }
    SetLocalTRS(other.m_LocalPosition, other.m_LocalRotation, other.m_LocalScale);
    // Keeps the fields equal to the live values, so that a later AfterLoad with mode 0 does not
    // bring old ones back.
    CopyTRSToSerializedFields();
}

// ---------------------------------------------------------------------------
// Change announcement

void Transform::NotifyChanged(uint32_t flags)
{
    if (m_Hierarchy == nullptr)
        return;
    SendTransformChangedMessages(*m_Hierarchy, m_HierarchyIndex, flags);
    QueueInDispatch(*m_Hierarchy);
}

// Sends the messages for changes that were recorded but not yet announced in this subtree, walking
// the chain for as many elements as the subtree holds.
void Transform::FlushPendingChanges(uint32_t extraFlags)
{
    if (m_Hierarchy == nullptr)
        return;
    TransformHierarchy& hierarchy = *m_Hierarchy;
    QueueInDispatch(hierarchy);
    int32_t element = m_HierarchyIndex;
    uint32_t remaining = hierarchy.deepChildCount[element];
    while (remaining > 0 && element != -1)
    {
        const uint8_t pending = hierarchy.pendingChangeFlags[element];
        // A clean element is passed singly, since one of its descendants may still have pending
        // changes.
        if (pending == 0)
        {
            element = hierarchy.nextIndices[element];
            --remaining;
            continue;
        }
        // One call covers the element's whole subtree.
        const uint32_t size = hierarchy.deepChildCount[element];
        // The walk jumps over the subtree that the call covers. In a subtree of 5 whose second
        // element is pending with a size of 3, the remaining count goes 5, 4, 1.
        const int32_t next = SkipElements(hierarchy, element, size);
        // Of the caller's flags only bits 6 to 9 get through; they are joined with what was
        // pending on the element.
        SendTransformChangedMessages(hierarchy, element, (extraFlags & 0x3C0) | pending);
        element = next;
        remaining = remaining > size ? remaining - size : 0;
    }
}

void SendMessageToHierarchy(Transform& transform, const MessageId& message, MessageData& data)
{
    // A script may destroy the subtree it hears in: the walk stops there.
    const int32_t id = transform.GetInstanceID();
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        gameObject->SendMessage(message, data);
        if (IfAlive(id, &transform) == nullptr)
            return;
    }
    // Parents hear before their children. The child count is read again on each pass because a
    // script may add or remove children while it runs.
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
    {
        SendMessageToHierarchy(transform.GetChild(i), message, data);
        if (IfAlive(id, &transform) == nullptr)
            return;
    }
}

void AttachClonedTransforms(TransformHierarchy& hierarchy, const Transform* const* sources, const int32_t* indexMap,
                            int32_t first)
{
    // Walks the cloned subtree in chain order, in which sources[k] must be the original of the
    // k-th element. The block's parent indices must already be set, as the father pointers come
    // from them.
    int32_t element = first;
    const uint32_t count = hierarchy.deepChildCount[first];
    for (uint32_t k = 0; k < count; ++k, element = hierarchy.nextIndices[element])
    {
        Transform* clone = hierarchy.transforms[element];
        const Transform& source = *sources[k];
        clone->SetHierarchyInternal(&hierarchy, element);
        const int32_t parent = hierarchy.parentIndices[element];
        clone->SetFatherInternal(parent != -1 ? hierarchy.transforms[parent] : nullptr);
        Transform::TransformComList& children = clone->GetChildrenInternal();
        children.resize(source.GetChildrenCount(), nullptr, true);
        // Keeps the original's child order. The map leads from an element of the source block to
        // its clone: a child at source index 7 with indexMap[7] equal to 2 becomes transforms[2].
        for (size_t i = 0; i < source.GetChildrenCount(); ++i)
            children[i] = hierarchy.transforms[indexMap[source.GetChild(i).GetHierarchyIndex()]];
    }
}

// ---------------------------------------------------------------------------
// Lookup by path

namespace
{
// Guards the recursion of FindRelativeTransformWithPath; main thread only.
int s_FindTransformNesting = 0;
// Each path component that is followed costs one level, so a lookup that reaches this depth ends
// with null and does not exhaust the stack.
constexpr int kMaxFindTransformNesting = 2000;

// The destructor lowers the count on whichever return the lookup takes.
struct FindTransformNestingScope
{
    FindTransformNestingScope() { ++s_FindTransformNesting; }
    ~FindTransformNestingScope() { --s_FindTransformNesting; }
};

bool NameMatches(const char* name, const char* component, size_t length)
{
    // The component is not terminated at its end, so the lengths must agree first: "Armature" does
    // not match the component "Arm".
    return std::strlen(name) == length && std::memcmp(name, component, length) == 0;
}
} // namespace

Transform* Transform::FindRelativeTransformWithPath(const char* path, bool activeOnly)
{
    // Tested before the scope is entered, so a refused call leaves the count as it was.
    if (s_FindTransformNesting >= kMaxFindTransformNesting)
        return nullptr;
    FindTransformNestingScope scope;

    // An empty path is this transform itself. A trailing slash ends here too: "Body/" finds Body
    // and then looks up an empty rest.
    if (*path == '\0')
        return this;
    if (*path == '/')
        return FindActiveTransformWithPath(path);

    // Splits off the first component: "Body/Arm" gives the length 4 and the rest "Arm". Without a
    // separator the rest is null and the component is the last.
    const char* separator = std::strchr(path, '/');
    const size_t length = separator != nullptr ? static_cast<size_t>(separator - path) : std::strlen(path);
    const char* rest = separator != nullptr ? separator + 1 : nullptr;

    // Exactly two dots climb to the father; above a root there is nothing, so the result is null.
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        if (rest == nullptr)
            return m_Father;
        return m_Father != nullptr ? m_Father->FindRelativeTransformWithPath(rest, false) : nullptr;
    }

    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        // The filter applies to the direct children of the first call alone, because the recursion
        // passes false.
        if (activeOnly && (gameObject == nullptr || !gameObject->IsActive()))
            continue;
        if (gameObject == nullptr || !NameMatches(gameObject->GetName(), path, length))
            continue;
        if (rest == nullptr)
            return child;
        // When the rest is not found below this child, the loop goes on, so a later sibling of the
        // same name gets its chance.
        if (Transform* found = child->FindRelativeTransformWithPath(rest, false))
            return found;
    }
    return nullptr;
}

// Tries each active game object as the start of the path and follows the rest downwards. A leading
// slash restricts the start to roots. Among several matches the first in list order wins, tagged
// objects before untagged ones.
Transform* FindActiveTransformWithPath(const char* path)
{
    bool rootsOnly = false;
    if (*path == '/')
    {
        ++path;
        rootsOnly = true;
    }
    if (*path == '\0')
        return nullptr;

    for (List<GameObject>* list : {&GetActiveTaggedGameObjects(), &GetActiveUntaggedGameObjects()})
    {
        for (ListNode<GameObject>* node = list->begin(); node != list->end(); node = node->GetNext())
        {
            GameObject& gameObject = *node->GetOwner();
            const char* name = gameObject.GetName();
            const size_t length = std::strlen(name);
            // A name matches a whole path component, not a prefix of one.
            if (std::strncmp(path, name, length) != 0 || (path[length] != '/' && path[length] != '\0'))
                continue;
            Transform* transform = gameObject.GetTransformPtr();
            if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
                continue;
            const char* rest = path + length;
            if (*rest == '/')
                ++rest;
            if (*rest == '\0')
                return transform;
            // Active-only holds for the next component. A failed lookup does not end the search;
            // another object with the same name may still lead to the target.
            if (Transform* found = transform->FindRelativeTransformWithPath(rest, true))
                return found;
        }
    }
    return nullptr;
}
