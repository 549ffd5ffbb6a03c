/*
 * Holds a game object's component list and keeps in step what depends on it: each component's
 * pointer back to its owner, the cached activity, the mask of supported messages and the place in
 * the tagged or untagged active list. Adding a component puts it in the list first and then
 * attaches it, which sets the back pointer, refreshes the mask and runs the component's AfterLoad.
 * SetActive walks the Transform tree, deactivating components during the walk but queuing those to
 * awake until it has ended. After a load, AfterLoad and CheckConsistency repair lists and back
 * pointers that disagree and merge surplus Transforms. Changes to the list or to an owner pointer
 * raise a shared version number, by which a record made earlier can be recognised as stale.
 */
#include "Runtime/Core/GameObject.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>

CORVA_IMPLEMENT_OBJECT_CLASS(GameObject);
CORVA_IMPLEMENT_OBJECT_CLASS(Corva::Component);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(GameObject)
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Corva::Component)

namespace
{
// An active game object is linked into one of these two through its own node: the first when its
// tag is not 0, the second when it is 0. Both are null until the runtime initialization callback
// has run and again after clean-up.
List<GameObject>* s_ActiveTaggedGameObjects = nullptr;
List<GameObject>* s_ActiveUntaggedGameObjects = nullptr;
// Never 0, so that a record of it made before anything was read is stale.
std::atomic<uint64_t> s_ComponentListVersion{1};

// To be called after a change to a component list or to a component's owner pointer.
void ComponentListChanged()
{
    // Relaxed order makes the count itself exact but orders no other memory, so a new version
    // number does not publish the changed list to another thread.
    s_ComponentListVersion.fetch_add(1, std::memory_order_relaxed);
}

void CreateActiveGameObjectLists(void*)
{
    s_ActiveTaggedGameObjects = CORVA_NEW(List<GameObject>, kMemBaseObject)();
    s_ActiveUntaggedGameObjects = CORVA_NEW(List<GameObject>, kMemBaseObject)();
}

void DestroyActiveGameObjectLists(void*)
{
    CORVA_DELETE(s_ActiveTaggedGameObjects, kMemBaseObject);
    CORVA_DELETE(s_ActiveUntaggedGameObjects, kMemBaseObject);
    s_ActiveTaggedGameObjects = nullptr;
    s_ActiveUntaggedGameObjects = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ActiveGameObjectListsRegistration(&CreateActiveGameObjectLists,
                                                                        &DestroyActiveGameObjectLists);

// A message being sent to a game object on this thread. A handler may
// destroy the game object whose components are being walked: its clean-up
// before destruction marks the sends to it, which then stop.
struct MessageSend
{
    // Only compared by address, so it does no harm when the object behind it has gone.
    const GameObject* target;
    // The send that was running on this thread when this one began, or null. The records live on
    // the stack and form a chain from the innermost send outwards.
    MessageSend* outer;
    // Set by GameObject::CleanupBeforeDestroy and read after each handler returns.
    bool destroyed;
};
constinit thread_local MessageSend* t_MessageSends = nullptr;

// Links a record into the thread's chain for the length of one SendMessage. If a send to A leads
// to one to B and that to another to A, the chain holds three records, and destroying A marks the
// first and the third. The chain keeps the address of the member, so a scope must stay where it
// was made and scopes must end in reverse order.
struct MessageSendScope
{
    MessageSend send;
    explicit MessageSendScope(const GameObject* target) : send{target, t_MessageSends, false}
    {
        t_MessageSends = &send;
    }
    ~MessageSendScope() { t_MessageSends = send.outer; }
};

bool IsTransformIndex(int32_t typeIndex)
{
    const TypeRecord& transform = TypeRecords::Transform;
    // One unsigned comparison tests both ends of the range. With a first index of 40 and a count
    // of 2, 40 and 41 give 0 and 1 and pass, 42 gives 2 and fails, and 39 wraps to 4294967295 and
    // fails. The count therefore has to include the class itself.
    return static_cast<uint32_t>(typeIndex) - transform.runtimeTypeIndex < transform.descendantCount;
}

int32_t TypeIndexOf(const Object& object)
{
    return static_cast<int32_t>(object.GetType()->runtimeTypeIndex);
}

const char* ClassNameOf(const Object* object)
{
    return object != nullptr ? object->GetType()->className : "";
}

// One entry of the stored component list.
struct ComponentReference
{
    // Only the reference is stored. The type index that the list in memory keeps beside it is
    // worked out again from the object on reading.
    PPtr<Corva::Component> component;

    static const char* GetTypeString() { return "ComponentPair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(component, "component");
    }
};

// Gives every kind of transfer a result. Only a converting reader reports whether the field was
// there; for the others true just means that the call was made, so a caller that acts on data read
// must also test IsReading().
template <class TransferFunction, class T>
bool TransferField(TransferFunction& transfer, T& data, const char* name, TransferMetaFlags metaFlags = 0)
{
    if constexpr (TransferFunction::IsConvertingReader())
        return transfer.Transfer(data, name, metaFlags);
    else
    {
        transfer.Transfer(data, name, metaFlags);
        return true;
    }
}
} // namespace

// Callable only while the lists exist, between the runtime's initialization and clean-up
// callbacks; the same holds for the untagged list.
List<GameObject>& GetActiveTaggedGameObjects()
{
    return *s_ActiveTaggedGameObjects;
}

List<GameObject>& GetActiveUntaggedGameObjects()
{
    return *s_ActiveUntaggedGameObjects;
}

uint64_t GetComponentListVersion()
{
    return s_ComponentListVersion.load(std::memory_order_relaxed);
}

GameObject* CreateGameObjectFromScript(const char* name)
{
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

// ---------------------------------------------------------------------------
// Corva::Component

namespace Corva
{
// A component starts without an owner; attaching it to a game object or reading its stored data
// sets the pointer.
Component::Component(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr) {}

Component::~Component() {}

void Component::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Damaged data can name a game object that does not list this component;
    // that object would not detach it when it goes, so it is detached now.
    if (m_GameObject != nullptr && m_GameObject->GetComponentIndex(this) == -1)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "Component (%s) is not listed by its GameObject. Detaching it.",
                        GetType()->className);
        m_GameObject = nullptr;
        ComponentListChanged();
    }
}

// When the game object is itself being destroyed its list is left alone, since the whole list goes
// with it.
void Component::CleanupBeforeDestroy()
{
    // Destroyed on its own while its game object lives on: leave no pointer to it behind.
    if (m_GameObject != nullptr && !m_GameObject->IsDestroying())
    {
        // Damaged data can list a component twice: every entry goes.
        GameObject::Container& components = m_GameObject->m_Component;
        // The index moves on only when nothing was erased, because the next entry slides into the
        // gap. Removing A from [T, A, A, B] erases twice at index 1 and leaves [T, B].
        for (size_t i = 0; i < components.size();)
            if (components[i].component == this)
                components.erase(components.begin() + i);
            else
                ++i;
        m_GameObject = nullptr;
        ComponentListChanged();
    }
    Super::CleanupBeforeDestroy();
}

// A component has no name of its own: it shows its game object's name, or its class name while it
// is detached.
const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetType()->className;
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SetEnabled(bool)
{
    LogReportFormat(kLogModeWarning, GetInstanceID(),
                    "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
                    GetType()->className);
}

Transform* Component::GetTransformPtr() const
{
    return m_GameObject != nullptr ? m_GameObject->GetTransformPtr() : nullptr;
}

// Repairs the opposite way from AfterLoad: a component missing from its owner's list is added to
// that list instead of being detached.
void Component::CheckConsistency()
{
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return;
    LogReportFormat(kLogModeError, m_GameObject->GetInstanceID(),
                    "CheckConsistency: GameObject does not reference component %s. Fixing.", GetType()->className);
    m_GameObject->AddComponentInternal(this);
}

void Component::SendMessage(const MessageId& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessage(message, data);
}

// Reaches this component alone, not its siblings, and works without a game object. A message the
// class does not support is dropped silently.
void Component::SendMessageToSelf(const MessageId& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    const uint32_t typeIndex = GetType()->runtimeTypeIndex;
    if (handler.IsMessageSupported(typeIndex, message.messageID))
        handler.HandleMessage(typeIndex, this, message, &data);
}

template <class TransferFunction> void Component::Transfer(TransferFunction& transfer)
{
    // A clone must not take over the owner of its source, so the pointer is neither written nor
    // read while cloning.
    if ((transfer.GetFlags() & kTransferCloning) != 0)
        return;
    // Kept so that a changed owner can be noticed after the transfer; an unchanged one leaves the
    // version number alone.
    GameObject* former = m_GameObject;
    TransferObjectPointer(transfer, m_GameObject, "m_GameObject", kHideInEditorMask | kStrongPPtrMask);
    if (m_GameObject != former)
        ComponentListChanged();
    // Read again from damaged data that names another game object: the one
    // that lists this component lets it go, or destroying this component
    // would leave that list pointing at freed memory.
    if constexpr (TransferFunction::IsReading())
        if (former != nullptr && former != m_GameObject && !former->IsDestroying())
        {
            GameObject::Container& components = former->m_Component;
            for (size_t i = 0; i < components.size();)
                if (components[i].component == this)
                    components.erase(components.begin() + i);
                else
                    ++i;
        }
}

// Derived classes transfer the component's fields first.
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Component);
} // namespace Corva

// ---------------------------------------------------------------------------
// GameObject: construction and the Object operations

GameObject::GameObject(MemLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label), m_CullSceneMask(kDefaultCullSceneMask), m_Layer(0), m_Tag(0),
      m_IsActive(false), m_IsActiveCached(kActiveNotComputed), m_ActivationState(kNotActivating),
      m_SupportedMessages(0), m_ActiveGONode(this)
{
}

GameObject::~GameObject() {}

void GameObject::CleanupBeforeDestroy()
{
    // Marked here, on the destroying thread: the memory may be freed later on
    // the deletion thread.
    for (MessageSend* send = t_MessageSends; send != nullptr; send = send->outer)
        if (send->target == this)
            send->destroyed = true;
    // Destroyed on its own, not with its components: they are left detached.
    if (!IsDestroying())
    {
        // Only components that name this object are cleared. One that damaged data lists here but
        // that belongs to another object keeps its real owner.
        for (const ComponentPair& pair : m_Component)
            if (pair.component != nullptr && pair.component->m_GameObject == this)
                pair.component->m_GameObject = nullptr;
        m_Component.clear();
        ComponentListChanged();
    }
    Super::CleanupBeforeDestroy();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
    m_CullSceneMask = kDefaultCullSceneMask;
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
}

// Components carry the same hide flags as their game object. Those added later get them in
// AttachComponent.
void GameObject::SetHideFlags(uint32_t flags)
{
    Super::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Corva::Component* component = m_Component[i].component)
            component->SetHideFlags(flags);
}

// The order matters: the cached activity is dropped before UpdateActiveList asks for it, and the
// list is repaired before the message mask is built from it. Mode 3 has the low bit set, so a load
// from a file gets both the reset and the repair, while modes 0 and 8 get neither.
void GameObject::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Mode 3: loaded from a file, the cached activity may be stale.
    if (mode == 3)
        m_IsActiveCached = kActiveNotComputed;
    // Every listed component must name this object, or destroying one of
    // the two would leave the other pointing at freed memory.
    if ((mode & 1) != 0)
        RepairComponentBackReferences();
    UpdateSupportedMessages();
    UpdateActiveList();
}

template <class TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    // Two older forms are still read: up to version 4 the component list was stored as pairs, and
    // up to version 3 the active flag of persistent objects is overridden below.
    transfer.SetVersion(5);
    const bool cloning = (transfer.GetFlags() & kTransferCloning) != 0;

    if constexpr (TransferFunction::IsConvertingReader())
    {
        if (transfer.IsVersionAtMost(4))
        {
            // The old form: pairs of a stored class number (not used) and the reference.
            dynamic_array<std::pair<int32_t, PPtr<Corva::Component>>> old(kMemTempAlloc);
            // When the field is missing the present list is kept.
            if (transfer.Transfer(old, "m_Component", kHideInEditorMask | kStrongPPtrMask))
            {
                m_Component.clear();
                ComponentListChanged();
                for (size_t i = 0; i < old.size(); ++i)
                {
                    Corva::Component* component = ResolveReferenceForTransfer<Corva::Component>(
                        old[i].second.GetInstanceID(), transfer.GetFlags());
                    // In this old form a reference that does not resolve is dropped, whereas the
                    // current form below keeps an empty entry for it.
                    if (component != nullptr)
                        m_Component.push_back(ComponentPair{TypeIndexOf(*component), component});
                }
            }
        }
    }

    // Only a converting reader can meet the old form. Version 4 data was handled above and is
    // skipped here; version 5 data, and every other kind of transfer, uses the list of references.
    const bool storedAsList = !TransferFunction::IsConvertingReader() || !transfer.IsVersionAtMost(4);
    if (!cloning && storedAsList)
    {
        // The list in memory holds plain pointers but the stored one holds references, so every
        // transfer goes through this temporary copy.
        dynamic_array<ComponentReference> references(kMemTempAlloc);
        if constexpr (!TransferFunction::IsReading())
        {
            references.resize(m_Component.size(), true);
            for (size_t i = 0; i < m_Component.size(); ++i)
                references[i].component = PPtr<Corva::Component>(m_Component[i].component);
        }
        const bool read = TransferField(transfer, references, "m_Component", kHideInEditorMask | kStrongPPtrMask);
        transfer.Align();
        // There are three cases. A reader rebuilds the list when the field was found, a remapping
        // pass does so when it writes its changed IDs back, and a plain writer leaves the list
        // untouched.
        const bool resolve = TransferFunction::IsReading() ? read : TransferFunction::IsRemapPPtrTransfer();
        bool writeBack = resolve;
        if constexpr (TransferFunction::IsRemapPPtrTransfer())
            writeBack = transfer.IsWritingBack();
        if (writeBack)
        {
            // A reference that is not a component stays as an empty entry for the consistency check.
            m_Component.clear();
            ComponentListChanged();
            for (size_t i = 0; i < references.size(); ++i)
            {
                Corva::Component* component = ResolveReferenceForTransfer<Corva::Component>(
                    references[i].component.GetInstanceID(), transfer.GetFlags());
                m_Component.push_back(ComponentPair{component != nullptr ? TypeIndexOf(*component) : 0, component});
            }
        }
    }

    TransferField(transfer, m_Layer, "m_Layer");

    core::string name(kMemString);
    if constexpr (!TransferFunction::IsReading())
        name = m_Name.c_str();
    // The test for reading keeps writers from assigning the name back to itself, since
    // TransferField returns true for them too.
    if (TransferField(transfer, name, "m_Name") && TransferFunction::IsReading())
        m_Name.Assign(name.c_str(), kMemString);

    TransferField(transfer, m_Tag, "m_Tag");
    TransferField(transfer, m_IsActive, "m_IsActive");

    if constexpr (TransferFunction::IsConvertingReader())
    {
        // A persistent object from version 3 that was stored as inactive becomes active here,
        // while one that is not persistent keeps its stored flag. IsActive() stays false for
        // persistent objects, but CopyPropertiesForClone hands the flag on to copies.
        if (transfer.IsVersionAtMost(3) && IsPersistent())
            m_IsActive = true;
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(GameObject);

// ---------------------------------------------------------------------------
// Queries

Corva::Component* GameObject::QueryComponent(const TypeRecord* type) const
{
    // Matches the class and those derived from it by the index range also used in
    // IsTransformIndex, and the first match in list order wins. It reads the index stored in the
    // entry, not the object, so whoever changes an entry's component must set its index too.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (static_cast<uint32_t>(m_Component[i].typeIndex) - type->runtimeTypeIndex < type->descendantCount)
            return m_Component[i].component;
    return nullptr;
}

Corva::Component* GameObject::QueryComponentExactType(const TypeRecord* type) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (static_cast<uint32_t>(m_Component[i].typeIndex) == type->runtimeTypeIndex)
            return m_Component[i].component;
    return nullptr;
}

Transform* GameObject::GetTransformPtr() const
{
    // Finds a RectTransform as well, because its index lies within Transform's range. The cast
    // relies on the stored type index being right.
    return static_cast<Transform*>(QueryComponent(&TypeRecords::Transform));
}

// Passing null finds the first empty entry, so a caller that may hold null has to test for it
// separately.
int GameObject::GetComponentIndex(const Corva::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    return -1;
}

// Gives -1 both without a Transform and for a Transform that is in no scene.
int32_t GameObject::GetSceneHandle() const
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return -1;
    SceneRecord* scene = transform->GetScene();
    return scene != nullptr ? scene->handle : -1;
}

// ---------------------------------------------------------------------------
// Activity

bool GameObject::ComputeIsActive() const
{
    // Objects inside asset files never count as active.
    const bool value = m_IsActive && !IsPersistent();
    // The object's own flag is cached first and then replaced by the parent's activity if there is
    // a parent with a game object. An active child under an inactive parent thus goes from 1 to 0,
    // while an inactive object never asks its parent.
    m_IsActiveCached = value;
    if (value)
    {
        Transform* transform = GetTransformPtr();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        if (parent != nullptr && parent->GetGameObjectPtr() != nullptr)
            m_IsActiveCached = parent->GetGameObjectPtr()->IsActive();
    }
    return m_IsActiveCached != 0;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::Activate()
{
    // Tests the activity in the hierarchy, not the object's own flag. An object whose flag is set
    // under an inactive parent passes on and stays inactive until the parent is activated.
    if (IsActive())
        return;
    if (IsDestroying())
    {
        LogReport(kLogModeError, "GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    m_IsActive = true;
    ActivateAwakeRecursively(kNormalDeactivate);
}

// For an object that is already inactive only its own flag changes. No component is told, but a
// later activation of the parent will leave this object inactive.
void GameObject::Deactivate(int32_t operation)
{
    if (IsActive())
    {
        m_IsActive = false;
        ActivateAwakeRecursively(operation);
    }
    else
        m_IsActive = false;
}

void GameObject::ActivateRecursively(int32_t operation, LoadedObjectQueue& queue)
{
    // Components are deactivated during the walk, and their code may try to switch an object that
    // is still being processed; such a nested call is refused here.
    if (IsActivating())
    {
        LogReport(kLogModeError, "GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }

    bool changed;
    bool active;
    if (m_IsActiveCached == kActiveNotComputed)
    {
        // Nothing was known before, so the state counts as changed even when it turns out
        // inactive, and the components are told either way.
        active = IsActive();
        changed = true;
    }
    else
    {
        const bool old = m_IsActiveCached != 0;
        // The new state is computed before the children are walked, because each child's
        // IsActive() depends on its parent's. When a root goes from 1 to 0, an active child also
        // goes from 1 to 0 and reports a change; a child switched off by itself stays 0 and does
        // not.
        m_IsActiveCached = kActiveNotComputed;
        active = IsActive();
        changed = old != active;
    }

    m_ActivationState = active ? kActivatingChildren : kDeactivatingChildren;

    // Children first, so the deepest components are queued first.
    if (Transform* transform = GetTransformPtr())
    {
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->ActivateRecursively(operation, queue);
    }

    if (changed)
    {
        m_ActivationState = active ? kActivatingComponents : kDeactivatingComponents;
        // Handlers may add or remove components: the count is read each time.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Corva::Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                if (component->m_GameObject != this)
                {
                    component->m_GameObject = this;
                    ComponentListChanged();
                }
                // Awaking waits until the whole tree has its new state, whereas the Deactivate
                // call below runs at once, children before parents.
                queue.Add(component);
            }
            else
                component->Deactivate(operation);
        }
        if (active)
            UpdateActiveList();
        else
            m_ActiveGONode.RemoveFromList();
    }

    // The early return above comes before the state is set, so this line is reached whenever the
    // walk has changed it.
    m_ActivationState = kNotActivating;
}

void GameObject::ActivateAwakeRecursively(int32_t operation)
{
    LoadedObjectQueue queue(kMemTempAlloc);
    ActivateRecursively(operation, queue);
    // By now the walk has returned and every object in it is out of its activating state, so
    // awaking components may switch these objects again. Mode 8 is also what AttachComponent
    // passes for an active object.
    queue.AwakeAll(8, false);
}

// An object whose activity was never computed has nothing out of date: the first call that needs
// the value works it out.
void GameObject::ReevaluateActivation()
{
    if (m_IsActiveCached != kActiveNotComputed)
        ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::MarkForDestroy()
{
    // Set before the components are told, so that they already find the object marked.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Corva::Component* component = m_Component[i].component)
            component->WillDestroyGameObject();
}

// Always unlinks first, so the node is never in both lists. Changing the tag of an active object
// from 0 to 5 moves it from the untagged to the tagged list; an inactive object ends up in
// neither.
void GameObject::UpdateActiveList()
{
    m_ActiveGONode.RemoveFromList();
    if (!IsActive() || s_ActiveTaggedGameObjects == nullptr)
        return;
    if (m_Tag != 0)
        s_ActiveTaggedGameObjects->push_back(m_ActiveGONode);
    else
        s_ActiveUntaggedGameObjects->push_back(m_ActiveGONode);
}

// A layer outside the range is reported and the old one stays, with no message sent.
void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= 32)
    {
        LogReport(kLogModeError, "A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessage(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // Done before the message goes out, so handlers find the object in the right list.
    UpdateActiveList();
    MessageData data;
    SendMessage(kOnLayersChanged, data);
}

void GameObject::CopyPropertiesForClone(const GameObject& source, GameObject& target)
{
    target.m_Layer = source.m_Layer;
    target.m_Tag = source.m_Tag;
    target.m_IsActive = source.m_IsActive;
    // Not copied from the source, because the copy may get another parent and its activity has to
    // be computed anew.
    target.m_IsActiveCached = kActiveNotComputed;
    target.m_Name = source.m_Name;
}

// ---------------------------------------------------------------------------
// The component list

void GameObject::AttachComponent(Corva::Component* component)
{
    // The component must already be in the list: UpdateSupportedMessages builds the mask from the
    // list, and Component::AfterLoad detaches a component that its owner does not list.
    component->m_GameObject = this;
    ComponentListChanged();
    component->SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    component->AfterLoad(IsActive() ? 8 : 0);
}

void GameObject::AddComponentInternal(Corva::Component* component)
{
    m_Component.push_back(ComponentPair{TypeIndexOf(*component), component});
    AttachComponent(component);
}

void GameObject::AddComponentAtFront(Corva::Component* component)
{
    m_Component.insert(m_Component.begin(), ComponentPair{TypeIndexOf(*component), component});
    AttachComponent(component);
}

// Only links the two. Hide flags, message mask and the component's AfterLoad are left out, unlike
// in AddComponentInternal.
void GameObject::AddComponentNoAttach(Corva::Component* component)
{
    m_Component.push_back(ComponentPair{TypeIndexOf(*component), component});
    component->m_GameObject = this;
    ComponentListChanged();
}

void GameObject::RemoveComponentAtIndex(int index)
{
    // Taken before the entry is erased, as it is still needed for the back pointer and the
    // message. The component is not destroyed here; that is up to the caller.
    Corva::Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->m_GameObject = nullptr;
    ComponentListChanged();

    MessageData data;
    data.SetData(component, &TypeRecords::Corva_Component);
    // Sent after the removal, so the remaining components receive it and the removed one does not.
    SendMessage(kOnDidRemoveComponent, data);
    UpdateSupportedMessages();
}

void GameObject::ReplaceTransform(Transform& newTransform)
{
    Transform* old = GetTransformPtr();
    const int index = GetComponentIndex(old);
    // The null test is needed because looking up null could return the index of an empty entry.
    if (old == nullptr || index == -1)
    {
        AddComponentAtFront(&newTransform);
        return;
    }
    // Must run while the old Transform is still in place, since its position in the tree is what
    // is taken over.
    newTransform.TakeOverPlaceOf(*old);
    if (newTransform.Is<UI::RectTransform>())
        static_cast<UI::RectTransform&>(newTransform).TakeAnchoredPositionFromLocalPosition();
    // Overwriting the entry keeps the Transform's place in the list.
    m_Component[index] = ComponentPair{TypeIndexOf(newTransform), &newTransform};
    // With its owner cleared, the old Transform's clean-up does not search this list when it is
    // destroyed below.
    old->m_GameObject = nullptr;
    AttachComponent(&newTransform);
    DestroySingleObject(old);
}

// The mask is the union over all components, which are told only when it changes. Masks 1 and 4
// give 5; once the second component has gone the result is 1 and the rest are told. An object
// being destroyed keeps 0 and tells nobody.
void GameObject::UpdateSupportedMessages()
{
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (IsDestroying())
        return;
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Corva::Component* component = m_Component[i].component)
            mask |= component->GetSupportedMessages();
    m_SupportedMessages = mask;
    if (mask == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Corva::Component* component = m_Component[i].component)
            component->SupportedMessagesDidChange(mask);
}

// ---------------------------------------------------------------------------
// Messages

void GameObject::SendMessage(const MessageId& message, MessageData& data)
{
    // Only a warning: the message is still sent.
    if ((GetCallbackRestrictionFlags() & 4) != 0)
        LogReport(kLogModeWarning, "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate");

    const MessageHandler& handler = GetMessageHandler();
    MessageSendScope scope(this);
    // Handlers may add or remove components: the count is read each time.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // Copied, because a handler that changes the list can move or erase the entry.
        const ComponentPair pair = m_Component[i];
        if (pair.component != nullptr && handler.IsMessageSupported(pair.typeIndex, message.messageID))
        {
            handler.HandleMessage(pair.typeIndex, pair.component, message, &data);
            // Has to come before the loop condition, which would read the list of an object that
            // no longer exists.
            if (scope.send.destroyed)
                return;
        }
    }
}

bool GameObject::WillHandleMessage(const MessageId& message)
{
    const MessageHandler& handler = GetMessageHandler();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair pair = m_Component[i];
        if (pair.component == nullptr || !handler.IsMessageSupported(pair.typeIndex, message.messageID))
            continue;
        // Support by the class is not enough: the component itself is asked as well, and the first
        // that agrees ends the search.
        const MessageCallbackRow* row = handler.GetRow(pair.typeIndex);
        if (row != nullptr && handler.WillHandleMessage(*row, pair.component, message))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Consistency

void GameObject::RepairComponentBackReferences()
{
    const int32_t id = GetInstanceID();
    for (size_t i = 0; i < m_Component.size();)
    {
        Corva::Component* component = m_Component[i].component;
        if (component != nullptr && component->m_GameObject == this)
        {
            ++i;
            continue;
        }
        // A component without an owner is claimed. An empty entry, or a component that names
        // another game object, is removed from the list instead, and the other owner keeps its
        // component.
        if (component != nullptr && component->m_GameObject == nullptr)
        {
            component->m_GameObject = this;
            ComponentListChanged();
            LogReportFormat(kLogModeError, id, "Component (%s) has a broken GameObject reference. Fixing!",
                            ClassNameOf(component));
            ++i;
            continue;
        }
        LogReportFormat(kLogModeError, id, "Failed to load component (%s)! Removing it!", ClassNameOf(component));
        if (component != nullptr)
            component->SetHideFlags(61);
        m_Component.erase(m_Component.begin() + i);
        ComponentListChanged();
    }
}

// The steps build on each other. Duplicates and unavailable entries go first, then the type
// indexes are set again, then back pointers are repaired, and the Transform check comes last
// because it finds Transforms by those indexes.
void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const int32_t id = GetInstanceID();

    // Null entries are left to the next step, which reports them itself.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Corva::Component* component = m_Component[i].component;
        if (component == nullptr)
            continue;
        // The first entry stays and later ones with the same ID go, so [T, A, T, A] becomes [T,
        // A].
        for (size_t j = i + 1; j < m_Component.size();)
        {
            Corva::Component* other = m_Component[j].component;
            if (other != nullptr && other->GetInstanceID() == component->GetInstanceID())
            {
                LogReportFormat(kLogModeError, id,
                                "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                GetType()->className, GetName(), ClassNameOf(component));
                m_Component.erase(m_Component.begin() + j);
            }
            else
                ++j;
        }
    }

    for (size_t i = 0; i < m_Component.size();)
    {
        Corva::Component* component = m_Component[i].component;
        // An empty entry is looked up as ID 0.
        if (!IsObjectAvailable(component != nullptr ? component->GetInstanceID() : 0))
        {
            LogReport(kLogModeError, "Component could not be loaded when loading game object. Cleaning up!", id);
            m_Component.erase(m_Component.begin() + i);
        }
        else
            ++i;
    }

    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Corva::Component* component = m_Component[i].component;
        m_Component[i].typeIndex = component != nullptr ? TypeIndexOf(*component) : -1;
    }
    // Once for the entries removed above and the type indexes set again.
    ComponentListChanged();

    RepairComponentBackReferences();

    if (!CheckTransformComponent(false, false))
    {
        if (IsPersistent())
            LogReport(kLogModeError,
                      "Prefab has multiple Transform components! Removing them automatically would not be safe.", id);
        else
            LogReport(kLogModeError, "GameObject has multiple Transform components! Merged into single one.", id);
    }
}

// Leaves one Transform at the front of the list, except on a persistent object with several when
// mergePersistent is false, which is left as it is. Returns true when exactly one was found or one
// had to be added, and false when there were several, even if they have been merged.
bool GameObject::CheckTransformComponent(bool keepLater, bool mergePersistent)
{
    Transform* kept = nullptr;
    int found = 0;
    bool mergedDifferentClasses = false;

    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Corva::Component* component = m_Component[i].component;
        if (component == nullptr || !IsTransformIndex(m_Component[i].typeIndex))
            continue;
        ++found;
        Transform* later = static_cast<Transform*>(component);
        if (kept == nullptr)
        {
            kept = later;
            continue;
        }
        // Reached at the second Transform, before anything has been merged.
        if (!mergePersistent && IsPersistent())
            return false;

        Transform* survivor = kept;
        Transform* merged = later;
        if (kept->GetType() != later->GetType() && !mergedDifferentClasses)
        {
            mergedDifferentClasses = true;
            // Of two different classes the first survives only if it is a RectTransform and
            // keepLater is false. For [Transform, RectTransform] the second survives and takes the
            // first's local values; for [RectTransform, Transform] keepLater decides. This choice
            // is made once, and two of the same class keep the earlier one with its own values.
            const bool keepFirst = kept->IsDerivedFrom(&TypeRecords::UI_RectTransform) && !keepLater;
            if (!keepFirst)
            {
                survivor = later;
                merged = kept;
            }
            survivor->TakeLocalTRSOf(*merged);
            if (survivor->Is<UI::RectTransform>())
                static_cast<UI::RectTransform*>(survivor)->TakeAnchoredPositionFromLocalPosition();
        }
        // Also takes the merged entry out of the list, which the step back below relies on. With
        // [A, B, C], merging at index 1 leaves two entries, and stepping back makes the loop go on
        // with C at index 1. The index is at least 1 here, so it cannot wrap.
        MergeTransform(*merged, *survivor);
        kept = survivor;
        // One entry before or at i has gone.
        --i;
    }

    if (kept != nullptr)
    {
        const int index = GetComponentIndex(kept);
        if (index > 0)
        {
            // Copied out first, since erasing shifts the entries.
            const ComponentPair pair = m_Component[index];
            m_Component.erase(m_Component.begin() + index);
            m_Component.insert(m_Component.begin(), pair);
            ComponentListChanged();
        }
        return found == 1;
    }

    LogReport(kLogModeError, "Transform component could not be found on game object. Adding one!", GetInstanceID());
    Corva::Component* added = AddComponentUnchecked(*this, &TypeRecords::Transform);
    const int index = GetComponentIndex(added);
    if (index > 0)
    {
        const ComponentPair pair = m_Component[index];
        m_Component.erase(m_Component.begin() + index);
        m_Component.insert(m_Component.begin(), pair);
        ComponentListChanged();
    }
    // True although the Transform was missing, because the caller reports only the case of
    // several.
    return true;
}

// Moves parent, children and scene of one Transform over to the other, then destroys the first.
// Both must be listed components.
void GameObject::MergeTransform(Transform& merged, Transform& survivor)
{
    // The tree is switched off while its links are changed. If it was already inactive the pointer
    // becomes null, which later means that nothing is to be activated again.
    GameObject* deactivatedRoot = merged.GetRoot().GetGameObjectPtr();
    if (deactivatedRoot != nullptr && deactivatedRoot->IsActive())
        deactivatedRoot->Deactivate(kNormalDeactivate);
    else
        deactivatedRoot = nullptr;

    // The Transform objects are moved below; their hierarchies are set aside
    // (values kept in the serialized copies) and built again afterwards.
    bool hadHierarchy = false;
    for (Transform* root : {&merged.GetRoot(), &survivor.GetRoot()})
    {
        if (root->GetHierarchy() != nullptr)
        {
            root->ReleaseHierarchy();
            hadHierarchy = true;
        }
    }

    SceneRecord* mergedScene = merged.GetScene();
    // Read before the links change. It is set only when the merged Transform is in a scene and the
    // survivor is not in that same one.
    SceneRecord* sceneForSurvivor =
        mergedScene != nullptr && survivor.GetScene() != mergedScene ? mergedScene : nullptr;

    Transform* mergedFather = merged.GetParent();
    if (mergedFather != nullptr)
    {
        Transform::TransformComList& siblings = mergedFather->GetChildrenInternal();
        Transform::TransformComList::iterator place = mergedFather->FindChild(&merged);
        if (place != siblings.end())
        {
            // A survivor without a parent takes over the exact place among the siblings, so their
            // order stays the same. One that has a parent keeps it, and the merged entry is just
            // erased.
            if (survivor.GetParent() == nullptr)
            {
                *place = &survivor;
                survivor.SetFatherInternal(mergedFather);
                // It now has a parent and may no longer be listed among the scene's roots.
                RuntimeSceneManager::RemoveRootFromScene(survivor);
            }
            else
                siblings.erase(place);
        }
        merged.SetFatherInternal(nullptr);
    }

    Transform::TransformComList& survivorChildren = survivor.GetChildrenInternal();
    Transform::TransformComList& mergedChildren = merged.GetChildrenInternal();
    for (size_t i = 0; i < mergedChildren.size(); ++i)
    {
        Transform* child = mergedChildren[i];
        // Empty entries are dropped, the survivor must not become its own child, and a child it
        // already lists must not be added twice.
        if (child == nullptr || child == &survivor || survivor.FindChild(child) != survivorChildren.end())
            continue;
        survivorChildren.push_back(child);
        child->SetFatherInternal(&survivor);
    }
    // The children now name the survivor as their father, so the merged Transform must not go on
    // listing them when it is destroyed.
    mergedChildren.clear();

    // Only a root is listed by its scene directly, so a survivor with a parent needs no move here.
    // It leaves the old scene before it joins the new one.
    if (sceneForSurvivor != nullptr && survivor.GetParent() == nullptr)
    {
        RuntimeSceneManager::RemoveRootFromScene(survivor);
        RuntimeSceneManager::AddRootToScene(*sceneForSurvivor, survivor);
    }

    if (hadHierarchy)
    {
        survivor.EnsureHierarchy();
        if (mergedFather != nullptr)
            mergedFather->EnsureHierarchy();
    }

    // Taken off the list before it is destroyed, which clears its owner and tells the other
    // components.
    const int index = GetComponentIndex(&merged);
    if (index != -1)
        RemoveComponentAtIndex(index);
    DestroySingleObject(&merged);

    if (deactivatedRoot != nullptr)
    {
        // Looked up again instead of using the object deactivated above, because the merge may
        // have given the tree another root.
        if (GameObject* root = survivor.GetRoot().GetGameObjectPtr())
            root->Activate();
    }
}
