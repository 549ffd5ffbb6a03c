#pragma once

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/Type.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace System
{
class String;
class Type;
} // namespace System

namespace System::Collections
{
class IEnumerator;
}

namespace System::Collections::Generic
{
template <class T> class List;
}

namespace CorvaEngine
{
struct Quaternion;
struct Vector3;
class Transform;

// Seven bits of the engine object's flag word, passed through as they are.
enum class HideFlags : int32_t
{
    None = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,
    HideAndDontSave = 61,
};

void RegisterHideFlags(Nakri::ImageBuilder& image);

class Object;

namespace Detail
{
// Null for null; otherwise a new array of T, each element cast.
template <class T, class Source> Nakri::Array<T*>* CastObjectArray(Nakri::Array<Source*>* objects)
{
    if (objects == nullptr)
        return nullptr;
    Nakri::Array<T*>* cast = Nakri::Array<T*>::New(objects->GetLength());
    for (int32_t i = 0; i < objects->GetLength(); ++i)
        (*cast)[i] = Nakri::Cast<T>((*objects)[i]);
    return cast;
}
} // namespace Detail

// The managed wrapper of an engine object: its only field is the cached
// address of the native object, cleared when the native object goes away.
class Object : public System::Object
{
    NAKRI_CLASS(Object, System::Object)

public:
    static void Register(Nakri::ClassBuilder<Object> c);

    // The managed constructor: the engine binds the native object before or
    // after it runs, never in it.
    void Construct() {}

    // Engine-null: a reference counts as null when it is null or its engine
    // object is gone (never bound, or destroyed). Decided from the cached
    // pointer alone, with no call.
    static bool IsAlive(const Object* object) { return object != nullptr && object->m_CachedPtr.value != nullptr; }
    // Two wrappers are equal only when they are the same wrapper; a null
    // reference equals every wrapper whose engine object is gone.
    static bool CompareBaseObjects(const Object* lhs, const Object* rhs)
    {
        if (lhs == nullptr || rhs == nullptr)
            return lhs == rhs || !IsAlive(lhs != nullptr ? lhs : rhs);
        return lhs == rhs;
    }
    static bool op_Implicit(Object* exists) { return IsAlive(exists); }
    static bool op_Equality(Object* a, Object* b) { return CompareBaseObjects(a, b); }
    static bool op_Inequality(Object* a, Object* b) { return !CompareBaseObjects(a, b); }

    // Another kind of object is never equal, even to a dead wrapper; null
    // and engine objects follow the equality rule.
    bool Equals(System::Object* other);
    // The wrapper's identity, not the instance ID.
    int32_t GetHashCode();
    // 0 once the engine object is gone. The field's place in the engine
    // object is asked for once; afterwards the ID is read without a call.
    int32_t GetInstanceID()
    {
        const void* native = m_CachedPtr.value;
        if (native == nullptr)
            return 0;
        int32_t offset = s_OffsetOfInstanceIDInCPlusPlusObject.load(std::memory_order_relaxed);
        if (offset == -1) [[unlikely]]
            offset = AskOffsetOfInstanceID();
        int32_t instanceID;
        std::memcpy(&instanceID, static_cast<const std::byte*>(native) + offset, sizeof(instanceID));
        return instanceID;
    }
    // "name (type)", "null" for a wrapper whose engine object is gone.
    System::String* ToString();

    // A null reference raises NullReferenceException.
    static bool IsNativeObjectAlive(Object* object);
    System::IntPtr GetCachedPtr() const { return m_CachedPtr; }
    // ArgumentException with the message when the reference is null (a dead
    // wrapper passes).
    static void CheckNullArgument(System::Object* argument, System::String* message);

    System::String* get_name();
    void set_name(System::String* value);
    HideFlags get_hideFlags();
    void set_hideFlags(HideFlags value);

    static void Destroy(Object* object, float delay);
    static void Destroy(Object* object) { Destroy(object, 0.0f); }
    static void DestroyObject(Object* object, float delay);
    static void DestroyObject(Object* object) { DestroyObject(object, 0.0f); }
    static void DestroyImmediate(Object* object, bool allowDestroyingAssets);
    static void DestroyImmediate(Object* object) { DestroyImmediate(object, false); }
    static void DontDestroyOnLoad(Object* object);
    static Nakri::Array<Object*>* FindObjectsOfType(System::Type* type);
    static Nakri::Array<Object*>* FindSceneObjectsOfType(System::Type* type);
    static Nakri::Array<Object*>* FindObjectsOfTypeIncludingAssets(System::Type* type);
    // Element 0, or null for none; no array at all raises
    // NullReferenceException.
    static Object* FindObjectOfType(System::Type* type);
    static bool DoesObjectWithInstanceIDExist(int32_t instanceID);
    static void EnsureRunningOnMainThread();

    static Object* Internal_CloneSingle(Object* data);
    static Object* Internal_CloneSingleWithParent(Object* data, Transform* parent, bool worldPositionStays);
    static Object* Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation);
    static Object* Internal_InstantiateSingleWithParent(Object* data, Transform* parent, Vector3 position,
                                                        Quaternion rotation);

    // The forms with a parent skip the source checks when the parent is
    // engine-null; the clone itself then refuses a dead source.
    static Object* Instantiate(Object* original);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation, Transform* parent);
    static Object* Instantiate(Object* original, Transform* parent);
    static Object* Instantiate(Object* original, Transform* parent, bool instantiateInWorldSpace);

    // The generic forms: the non-generic call, then the checked cast naming
    // both classes. A null source raises before any native work.
    template <class T> static T* Instantiate(T* original) { return Nakri::Cast<T>(Instantiate(AsObject(original))); }
    template <class T> static T* Instantiate(T* original, const Vector3& position, const Quaternion& rotation)
    {
        return Nakri::Cast<T>(Instantiate(AsObject(original), position, rotation));
    }
    template <class T>
    static T* Instantiate(T* original, const Vector3& position, const Quaternion& rotation, Transform* parent)
    {
        return Nakri::Cast<T>(Instantiate(AsObject(original), position, rotation, parent));
    }
    template <class T> static T* Instantiate(T* original, Transform* parent)
    {
        return Instantiate<T>(original, parent, false);
    }
    template <class T> static T* Instantiate(T* original, Transform* parent, bool worldPositionStays)
    {
        return Nakri::Cast<T>(Instantiate(AsObject(original), parent, worldPositionStays));
    }
    template <class T> static T* FindObjectOfType()
    {
        return Nakri::Cast<T>(FindObjectOfType(T::StaticClass()->GetSystemType()));
    }
    template <class T> static Nakri::Array<T*>* FindObjectsOfType()
    {
        return Detail::CastObjectArray<T>(FindObjectsOfType(T::StaticClass()->GetSystemType()));
    }

    System::IntPtr m_CachedPtr = {};

    // Not asked yet while -1. Every thread that asks stores the same answer.
    static constinit std::atomic<int32_t> s_OffsetOfInstanceIDInCPlusPlusObject;

private:
    [[gnu::noinline]] static int32_t AskOffsetOfInstanceID();
    // A T that is not yet complete here still converts.
    template <class T> static Object* AsObject(T* object) { return object; }
};

// Passed through to the engine, which does not act on it.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    ReceiverOptional = 1,
};

// SendMessageOptions and the List of Component that GetComponents fills.
void RegisterComponentSupport(Nakri::ImageBuilder& image);

class GameObject;

// Every engine component scripts see. Queries and tags go to the game
// object; the component's own calls go to the engine.
class Component : public Object
{
    NAKRI_CLASS(Component, Object)

public:
    static void Register(Nakri::ClassBuilder<Component> c);

    Transform* get_transform();
    GameObject* get_gameObject();

    // A holder of two pointer-sized fields, the result first: the engine
    // writes the result into the field before the address it is given.
    void GetComponentFastPath(System::Type* type, System::IntPtr slotEnd)
    {
        static constinit InternalMethodCall<Component*(Component*, System::Type*, System::IntPtr)> call(
            "CorvaEngine.Component::GetComponentFastPath");
        call(this, type, slotEnd);
    }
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
    Component* GetComponent(System::Type* type);
    Component* GetComponent(System::String* type);
    Component* GetComponentInChildren(System::Type* type, bool includeInactive);
    Component* GetComponentInChildren(System::Type* type) { return GetComponentInChildren(type, false); }
    Nakri::Array<Component*>* GetComponentsInChildren(System::Type* type, bool includeInactive);
    Nakri::Array<Component*>* GetComponentsInChildren(System::Type* type)
    {
        return GetComponentsInChildren(type, false);
    }
    Component* GetComponentInParent(System::Type* type);
    Nakri::Array<Component*>* GetComponentsInParent(System::Type* type, bool includeInactive);
    Nakri::Array<Component*>* GetComponentsInParent(System::Type* type) { return GetComponentsInParent(type, false); }
    Nakri::Array<Component*>* GetComponents(System::Type* type);
    void GetComponents(System::Type* type, System::Collections::Generic::List<Component*>* results);
    void GetComponentsForListInternal(System::Type* searchType, System::Object* resultList);

    // The generic forms: checked casts of the lookups above; the engine
    // fills a list itself.
    template <class T> T* GetComponentInChildren(bool includeInactive)
    {
        return Nakri::Cast<T>(GetComponentInChildren(T::StaticClass()->GetSystemType(), includeInactive));
    }
    template <class T> T* GetComponentInParent()
    {
        return Nakri::Cast<T>(GetComponentInParent(T::StaticClass()->GetSystemType()));
    }
    template <class T, class List> void GetComponents(List* results)
    {
        GetComponentsForListInternal(T::StaticClass()->GetSystemType(), results);
    }
    // The game object's generic plural lookups; defined in GameObject.h.
    template <class T> Nakri::Array<T*>* GetComponents();
    template <class T> Nakri::Array<T*>* GetComponentsInChildren(bool includeInactive);
    template <class T> Nakri::Array<T*>* GetComponentsInChildren() { return GetComponentsInChildren<T>(false); }
    template <class T, class List> void GetComponentsInChildren(bool includeInactive, List* results);
    template <class T> Nakri::Array<T*>* GetComponentsInParent(bool includeInactive);
    template <class T> Nakri::Array<T*>* GetComponentsInParent() { return GetComponentsInParent<T>(false); }
    template <class T, class List> void GetComponentsInParent(bool includeInactive, List* results);

    System::String* get_tag();
    void set_tag(System::String* value);
    bool CompareTag(System::String* tag);

    void SendMessageUpwards(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessageUpwards(System::String* methodName, System::Object* value);
    void SendMessageUpwards(System::String* methodName);
    void SendMessageUpwards(System::String* methodName, SendMessageOptions options);
    void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessage(System::String* methodName, System::Object* value);
    void SendMessage(System::String* methodName);
    void SendMessage(System::String* methodName, SendMessageOptions options);
    void BroadcastMessage(System::String* methodName, System::Object* parameter, SendMessageOptions options);
    void BroadcastMessage(System::String* methodName, System::Object* parameter);
    void BroadcastMessage(System::String* methodName);
    void BroadcastMessage(System::String* methodName, SendMessageOptions options);

private:
    // The game object of a forwarding operation; null raises.
    GameObject* ForwardingTarget();
};

// A component that can be switched on and off.
class Behaviour : public Component
{
    NAKRI_CLASS(Behaviour, Component)

public:
    static void Register(Nakri::ClassBuilder<Behaviour> c);

    bool get_enabled();
    void set_enabled(bool value);
};

class Coroutine;

// The base of every script component class. Invokes, coroutines and the
// layout flag live in the engine's script component.
class MonoBehaviour : public Behaviour
{
    NAKRI_CLASS(MonoBehaviour, Behaviour)

public:
    static void Register(Nakri::ClassBuilder<MonoBehaviour> c);

    // A repeating invoke with rate 0.
    void Invoke(System::String* methodName, float time);
    // A rate that is neither 0 nor above 0.00001 raises; nothing is scheduled.
    void InvokeRepeating(System::String* methodName, float time, float repeatRate);
    void CancelInvoke();
    void CancelInvoke(System::String* methodName);
    void Internal_CancelInvokeAll();
    bool IsInvoking();
    bool IsInvoking(System::String* methodName);
    bool Internal_IsInvokingAll();

    Coroutine* StartCoroutine(System::Collections::IEnumerator* routine)
    {
        return StartCoroutine_Auto_Internal(routine);
    }
    Coroutine* StartCoroutine_Auto(System::Collections::IEnumerator* routine)
    {
        return StartCoroutine_Auto_Internal(routine);
    }
    Coroutine* StartCoroutine_Auto_Internal(System::Collections::IEnumerator* routine);
    Coroutine* StartCoroutine(System::String* methodName) { return StartCoroutine(methodName, nullptr); }
    Coroutine* StartCoroutine(System::String* methodName, System::Object* value);
    void StopCoroutine(System::String* methodName);
    void StopCoroutine(System::Collections::IEnumerator* routine) { StopCoroutineViaEnumerator_Auto(routine); }
    void StopCoroutine(Coroutine* routine) { StopCoroutine_Auto(routine); }
    void StopCoroutineViaEnumerator_Auto(System::Collections::IEnumerator* routine);
    void StopCoroutine_Auto(Coroutine* routine);
    void StopAllCoroutines();

    bool get_useGUILayout();
    void set_useGUILayout(bool value);
    System::String* GetScriptClassName();
    static void print(System::Object* message);
};

// The base of script classes whose instances live without a game object.
class ScriptableObject : public Object
{
    NAKRI_CLASS(ScriptableObject, Object)

public:
    static void Register(Nakri::ClassBuilder<ScriptableObject> c);

    // A script's own "new": the engine makes the object behind it (with a
    // warning). An instance the engine made is already bound.
    void Construct() { Internal_CreateScriptableObject(this); }
    static void Internal_CreateScriptableObject(ScriptableObject* self);
    static ScriptableObject* CreateInstance(System::String* className);
    static ScriptableObject* CreateInstance(System::Type* type) { return CreateInstanceFromType(type); }
    static ScriptableObject* CreateInstanceFromType(System::Type* type);
    template <class T> static T* CreateInstance()
    {
        return Nakri::Cast<T>(CreateInstance(T::StaticClass()->GetSystemType()));
    }
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::HideFlags);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SendMessageOptions);
