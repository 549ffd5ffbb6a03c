#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/EditorExtension.h"
#include "Runtime/Core/Messages/MessageId.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Strings/InternedString.h"

#include <cstdint>

class GameObject;
class LoadedObjectQueue;
class Transform;
// The operation passed to Component::Deactivate.
enum DeactivateOperation : int32_t
{
    kNormalDeactivate = 0,
    kWillDestroySingleComponentDeactivate = 1,
    kWillDestroyGameObjectDeactivate = 2,
};

namespace Corva
{
// Base of everything that can be attached to a game object.
class Component : public EditorExtension
{
    CORVA_DECLARE_OBJECT_CLASS(Corva_Component, EditorExtension)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    Component(MemLabel label, ObjectCreationMode mode);
    ~Component() override;

    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    // The game object's name, or the class name when detached.
    const char* GetName() const override;
    void SetName(const char* name) override;

    // Bits of the kSupportedMask messages the component handles.
    virtual uint32_t GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(uint32_t /*mask*/) {}
    virtual void WillDestroyGameObject() {}
    virtual void Deactivate(int32_t /*operation*/) {}
    virtual bool IsBehaviour() const { return false; }
    virtual bool GetEnabled() const { return true; }
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // The game object's transform; null when detached or when it has none.
    Transform* GetTransformPtr() const;

    // To the whole game object; nothing when detached.
    void SendMessage(const MessageId& message, MessageData& data);
    // Only to this component, when its class handles the message.
    void SendMessageToSelf(const MessageId& message, MessageData& data);

private:
    friend class ::GameObject;

    GameObject* m_GameObject;
};
} // namespace Corva

// A scene entity: its components (the transform first after a consistency
// check), layer, tag, name and own active flag.
class GameObject : public EditorExtension
{
    CORVA_DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    struct ComponentPair
    {
        int32_t typeIndex;
        Corva::Component* component;
    };
    typedef dynamic_array<ComponentPair> Container;

    enum ActivationState : uint32_t
    {
        kNotActivating = 0,
        kActivatingChildren = 1,
        kActivatingComponents = 2,
        kDeactivatingChildren = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16,
        kActivationInProgressMask = 15,
    };

    static constexpr uint64_t kDefaultCullSceneMask = uint64_t(1) << 63;
    static constexpr uint8_t kActiveNotComputed = 255;

    GameObject(MemLabel label, ObjectCreationMode mode);
    ~GameObject() override;

    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(uint32_t flags) override;

    // Components.
    const Container& GetComponentContainer() const { return m_Component; }
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    Corva::Component& GetComponentAtIndex(int index) const { return *m_Component[index].component; }
    Corva::Component* GetComponentPtrAtIndex(int index) const { return m_Component[index].component; }
    int32_t GetComponentTypeIndexAtIndex(int index) const { return m_Component[index].typeIndex; }
    // The first component of the class or a derived one; null when none.
    Corva::Component* QueryComponent(const TypeRecord* type) const;
    Corva::Component* QueryComponentExactType(const TypeRecord* type) const;
    template <class T> T* QueryComponent() const { return static_cast<T*>(QueryComponent(T::GetTypeStatic())); }
    Transform* GetTransformPtr() const;
    // -1 when absent.
    int GetComponentIndex(const Corva::Component* component) const;
    // The handle of the scene that holds the transform tree, -1 when none.
    int32_t GetSceneHandle() const;

    // Activity.
    // Inline: every update and query of a component asks.
    bool IsActive() const
    {
        if (m_IsActiveCached != kActiveNotComputed) [[likely]]
            return m_IsActiveCached != 0;
        return ComputeIsActive();
    }
    bool IsSelfActive() const { return m_IsActive; }
    void SetActive(bool active);
    void Activate();
    void Deactivate(int32_t operation = kNormalDeactivate);
    void ActivateRecursively(int32_t operation, LoadedObjectQueue& queue);
    void ActivateAwakeRecursively(int32_t operation);
    // After a transform's parent changed.
    void ReevaluateActivation();
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsActivating() const { return (m_ActivationState & kActivationInProgressMask) != 0; }
    bool IsDestroying() const { return (m_ActivationState & kBeingDestroyed) != 0; }
    void MarkForDestroy();
    void UpdateActiveList();

    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    uint64_t GetCullSceneMask() const { return m_CullSceneMask; }

    // Changing the list.
    void AddComponentInternal(Corva::Component* component);
    void AddComponentAtFront(Corva::Component* component);
    // Sets the component's game object only; the caller completes the set-up.
    void AddComponentNoAttach(Corva::Component* component);
    // Room for count entries, before a known number of components is added.
    void ReserveComponents(int count) { m_Component.reserve(static_cast<size_t>(count)); }
    void RemoveComponentAtIndex(int index);
    void ReplaceTransform(Transform& newTransform);
    // True when exactly one transform-family component was found.
    bool CheckTransformComponent(bool keepLater, bool mergePersistent);
    static void CopyPropertiesForClone(const GameObject& source, GameObject& target);

    // Messages.
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessages();
    void SendMessage(const MessageId& message, MessageData& data);
    bool WillHandleMessage(const MessageId& message);

private:
    friend class Corva::Component;

    // IsActive when not cached: computes and caches it.
    bool ComputeIsActive() const;
    void AttachComponent(Corva::Component* component);
    // Listed components that name no game object are attached here; those
    // that name another one leave the list.
    void RepairComponentBackReferences();
    void MergeTransform(Transform& merged, Transform& survivor);

    Container m_Component;
    uint64_t m_CullSceneMask;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_IsActiveCached;
    uint32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    InternedString m_Name;
    ListNode<GameObject> m_ActiveGONode;
};

// Grows whenever a game object's list of components changes or a component
// joins or leaves a game object, on whichever thread: whatever was worked
// out from the components of game objects still holds while it stands still.
uint64_t GetComponentListVersion();

// The game objects active in the hierarchy, by the order in which they were
// placed in their list: the tagged ones and the others.
List<GameObject>& GetActiveTaggedGameObjects();
List<GameObject>& GetActiveUntaggedGameObjects();

// The scripting API's game-object constructor: an active game object named
// name ("New Game Object" for null) with a Transform.
GameObject* CreateGameObjectFromScript(const char* name);

// The object of a reference read by a transfer, when it is a T.
template <class T> T* ResolveReferenceForTransfer(int32_t instanceID, TransferOptionFlags flags)
{
    Object* object = ResolveInstanceIDForTransfer(instanceID, static_cast<int32_t>(flags));
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// A pointer field stored as an object reference: written from the pointer,
// read or remapped back into it and resolved at once. A field that the
// converting reader does not find leaves the pointer as it was.
template <class T, class TransferFunction>
void TransferObjectPointer(TransferFunction& transfer, T*& pointer, const char* name, TransferMetaFlags metaFlags)
{
    PPtr<T> reference(pointer);
    if constexpr (TransferFunction::IsConvertingReader())
    {
        if (!transfer.Transfer(reference, name, metaFlags))
            return;
    }
    else
        transfer.Transfer(reference, name, metaFlags);

    if constexpr (TransferFunction::IsReading())
        pointer = ResolveReferenceForTransfer<T>(reference.GetInstanceID(), transfer.GetFlags());
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        if (transfer.IsWritingBack())
            pointer = ResolveReferenceForTransfer<T>(reference.GetInstanceID(), transfer.GetFlags());
    }
}
