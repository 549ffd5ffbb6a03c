#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Checked.h"

#include <cstdint>

namespace CorvaEngine
{
// Handed unchanged to the engine's primitive factory.
enum class PrimitiveType : int32_t
{
    Sphere = 0,
    Capsule = 1,
    Cylinder = 2,
    Cube = 3,
    Plane = 4,
    Quad = 5,
};

void RegisterPrimitiveType(Nakri::ImageBuilder& image);

// The scripts' handle on a scene entity. It keeps no state of its own: each
// member is its internal call or a mapping onto one.
class GameObject : public Object
{
    NAKRI_CLASS(GameObject, Object)

public:
    static void Register(Nakri::ClassBuilder<GameObject> c);

    // The engine names an object made without a name "New Game Object".
    void Construct() { Internal_CreateGameObject(this, nullptr); }
    void Construct(System::String* name) { Internal_CreateGameObject(this, name); }
    static void Internal_CreateGameObject(GameObject* self, System::String* name);
    static GameObject* CreatePrimitive(PrimitiveType type);

    Component* GetComponent(System::Type* type);
    // The engine writes the result into the pointer-sized field just before
    // the address it is given.
    void GetComponentFastPath(System::Type* type, System::IntPtr slotEnd)
    {
        static constinit InternalMethodCall<Component*(GameObject*, System::Type*, System::IntPtr)> call(
            "CorvaEngine.GameObject::GetComponentFastPath");
        call(this, type, slotEnd);
    }
    // The cast record stays on the caller's stack; the type test is native.
    template <class T> T* GetComponent()
    {
        struct
        {
            System::Object* result;
            void* end;
        } holder{nullptr, nullptr};
        static System::Type* const type = T::StaticClass()->GetSystemType();
        GetComponentFastPath(type, System::IntPtr{&holder.end});
        return static_cast<T*>(holder.result);
    }
    Component* GetComponentInChildren(System::Type* type, bool includeInactive);
    Component* GetComponentInParent(System::Type* type);
    Nakri::Array<Component*>* GetComponents(System::Type* type);
    Nakri::Array<Component*>* GetComponentsInChildren(System::Type* type, bool includeInactive);
    Nakri::Array<Component*>* GetComponentsInParent(System::Type* type, bool includeInactive);
    // The flags: element class of the searched type, recursive, inactive
    // included, towards the parents; a list to fill instead of an array.
    System::Array* GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                         bool includeInactive, bool reverse, System::Object* resultList);
    template <class T> Nakri::Array<T*>* GetComponents()
    {
        return Nakri::Cast<Nakri::Array<T*>>(GetComponentsInternal(TypeOf<T>(), true, false, true, false, nullptr));
    }
    template <class T> Nakri::Array<T*>* GetComponentsInChildren(bool includeInactive)
    {
        return Nakri::Cast<Nakri::Array<T*>>(
            GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, nullptr));
    }
    template <class T> Nakri::Array<T*>* GetComponentsInParent(bool includeInactive)
    {
        return Nakri::Cast<Nakri::Array<T*>>(
            GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true, nullptr));
    }
    template <class T, class List> void GetComponentsInChildren(bool includeInactive, List* results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, results);
    }
    template <class T, class List> void GetComponentsInParent(bool includeInactive, List* results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true, results);
    }

    Transform* get_transform();
    int32_t get_layer();
    // Outside 0..31 the engine refuses.
    void set_layer(int32_t value);
    void SetActive(bool value);
    bool get_activeSelf();
    bool get_activeInHierarchy();

    System::String* get_tag();
    void set_tag(System::String* value);
    bool CompareTag(System::String* tag);

    // The option reaches the engine, which does not act on it.
    void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessage(System::String* methodName) { SendMessage(methodName, nullptr, SendMessageOptions{}); }
    void SendMessage(System::String* methodName, SendMessageOptions options)
    {
        SendMessage(methodName, nullptr, options);
    }

    Component* AddComponent(System::Type* componentType) { return Internal_AddComponentWithType(componentType); }
    Component* Internal_AddComponentWithType(System::Type* componentType);
    // A type test, not a cast: a component of another class gives null.
    template <class T> T* AddComponent() { return Nakri::TryCast<T>(AddComponent(TypeOf<T>())); }

private:
    template <class T> static System::Type* TypeOf() { return T::StaticClass()->GetSystemType(); }
};

template <class T> Nakri::Array<T*>* Component::GetComponents()
{
    return ForwardingTarget()->GetComponents<T>();
}
template <class T> Nakri::Array<T*>* Component::GetComponentsInChildren(bool includeInactive)
{
    return ForwardingTarget()->GetComponentsInChildren<T>(includeInactive);
}
template <class T, class List> void Component::GetComponentsInChildren(bool includeInactive, List* results)
{
    ForwardingTarget()->GetComponentsInChildren<T>(includeInactive, results);
}
template <class T> Nakri::Array<T*>* Component::GetComponentsInParent(bool includeInactive)
{
    return ForwardingTarget()->GetComponentsInParent<T>(includeInactive);
}
template <class T, class List> void Component::GetComponentsInParent(bool includeInactive, List* results)
{
    ForwardingTarget()->GetComponentsInParent<T>(includeInactive, results);
}
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::PrimitiveType);
