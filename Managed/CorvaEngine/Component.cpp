/*
 * Implements the script-side Component and Behaviour methods and registers them, along with
 * SendMessageOptions and the List of Component, with the runtime. Calls take one of two routes:
 * some go directly to an engine method bound by name, others first fetch the game object and call
 * its method of the same name. The second route passes through ForwardingTarget, which raises the
 * managed null exception if there is no game object. The shorter message overloads fill in
 * defaults and end in the full overload, which makes the engine call.
 */
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::SendMessageOptions>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::SendMessageOptions>("CorvaEngine", "SendMessageOptions")};

namespace CorvaEngine
{
namespace
{
using ComponentList = System::Collections::Generic::List<Component*>;
using MessageCall = InternalMethodCall<void(Component*, System::String*, System::Object*, SendMessageOptions)>;
} // namespace

Transform* Component::get_transform()
{
    // The call object is static, so it is shared by all components and the instance is passed as
    // an argument. The constinit keyword demands constant initialisation, so the object needs no
    // set-up at run time; the signature must match what the engine binds to this name.
    static constinit InternalMethodCall<Transform*(Component*)> call("CorvaEngine.Component::get_transform");
    return call(this);
}

GameObject* Component::get_gameObject()
{
    static constinit InternalMethodCall<GameObject*(Component*)> call("CorvaEngine.Component::get_gameObject");
    return call(this);
}

// The common entry for methods that the game object answers. It returns a non-null object or
// raises, which is why its callers use the result without a check.
GameObject* Component::ForwardingTarget()
{
    // The game object is fetched anew for each forwarded call and not stored in the component.
    GameObject* gameObject = get_gameObject();
    if (gameObject == nullptr)
        Nakri::RaiseNullReferenceException();
    return gameObject;
}

Component* Component::GetComponent(System::Type* type)
{
    // The search covers the whole game object, so the result may be this component itself or a
    // sibling.
    return ForwardingTarget()->GetComponent(type);
}

Component* Component::GetComponent(System::String* type)
{
    // Unlike the overload that takes a Type, the lookup by name goes straight to the engine with
    // this component and does not pass through ForwardingTarget.
    static constinit InternalMethodCall<Component*(Component*, System::String*)> call(
        "CorvaEngine.Component::GetComponent");
    return call(this, type);
}

Component* Component::GetComponentInChildren(System::Type* type, bool includeInactive)
{
    return ForwardingTarget()->GetComponentInChildren(type, includeInactive);
}

Nakri::Array<Component*>* Component::GetComponentsInChildren(System::Type* type, bool includeInactive)
{
    // The includeInactive flag is passed on unchanged; the walk through the children belongs to
    // the game object.
    return ForwardingTarget()->GetComponentsInChildren(type, includeInactive);
}

Component* Component::GetComponentInParent(System::Type* type)
{
    return ForwardingTarget()->GetComponentInParent(type);
}

Nakri::Array<Component*>* Component::GetComponentsInParent(System::Type* type, bool includeInactive)
{
    return ForwardingTarget()->GetComponentsInParent(type, includeInactive);
}

Nakri::Array<Component*>* Component::GetComponents(System::Type* type)
{
    return ForwardingTarget()->GetComponents(type);
}

void Component::GetComponents(System::Type* type, ComponentList* results)
{
    // Fills a list supplied by the caller instead of returning a new array. It skips
    // ForwardingTarget and makes the engine call on the component directly.
    GetComponentsForListInternal(type, results);
}

// The list parameter is typed as a plain object, so the compiler no longer checks its element type
// here. The overload above narrows it by accepting only a ComponentList.
void Component::GetComponentsForListInternal(System::Type* searchType, System::Object* resultList)
{
    static constinit InternalMethodCall<void(Component*, System::Type*, System::Object*)> call(
        "CorvaEngine.Component::GetComponentsForListInternal");
    call(this, searchType, resultList);
}

System::String* Component::get_tag()
{
    // The tag belongs to the game object, so components on the same object read and change the
    // same one.
    return ForwardingTarget()->get_tag();
}

void Component::set_tag(System::String* value)
{
    ForwardingTarget()->set_tag(value);
}

bool Component::CompareTag(System::String* tag)
{
    return ForwardingTarget()->CompareTag(tag);
}

void Component::SendMessageUpwards(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    // Each of the three message kinds has its own call object of the shared MessageCall type, and
    // the bound name alone decides how far the message travels. The component is the first
    // argument, with no game object lookup on this side.
    static constinit MessageCall call("CorvaEngine.Component::SendMessageUpwards");
    call(this, methodName, value, options);
}

void Component::SendMessageUpwards(System::String* methodName, System::Object* value)
{
    // RequireReceiver is the default in every overload without an options argument; callers that
    // accept a missing receiver must pass ReceiverOptional.
    SendMessageUpwards(methodName, value, SendMessageOptions::RequireReceiver);
}

void Component::SendMessageUpwards(System::String* methodName)
{
    SendMessageUpwards(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void Component::SendMessageUpwards(System::String* methodName, SendMessageOptions options)
{
    // The options value fills the third parameter and the message value stays null. Code that
    // wants to send an option as the message value has to box it and use the object overload.
    SendMessageUpwards(methodName, nullptr, options);
}

void Component::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    static constinit MessageCall call("CorvaEngine.Component::SendMessage");
    call(this, methodName, value, options);
}

void Component::SendMessage(System::String* methodName, System::Object* value)
{
    SendMessage(methodName, value, SendMessageOptions::RequireReceiver);
}

void Component::SendMessage(System::String* methodName)
{
    // Names all three arguments, so overload resolution lands on the full version and cannot come
    // back to a shorter one.
    SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void Component::SendMessage(System::String* methodName, SendMessageOptions options)
{
    SendMessage(methodName, nullptr, options);
}

void Component::BroadcastMessage(System::String* methodName, System::Object* parameter, SendMessageOptions options)
{
    static constinit MessageCall call("CorvaEngine.Component::BroadcastMessage");
    // The value is called parameter here but takes the same position as value in the other message
    // kinds.
    call(this, methodName, parameter, options);
}

void Component::BroadcastMessage(System::String* methodName, System::Object* parameter)
{
    BroadcastMessage(methodName, parameter, SendMessageOptions::RequireReceiver);
}

void Component::BroadcastMessage(System::String* methodName)
{
    BroadcastMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void Component::BroadcastMessage(System::String* methodName, SendMessageOptions options)
{
    BroadcastMessage(methodName, nullptr, options);
}

void Component::Register(Nakri::ClassBuilder<Component> c)
{
    using ByType = Component* (Component::*)(System::Type*);
    using ByName = Component* (Component::*)(System::String*);
    using ChildLookup = Component* (Component::*)(System::Type*, bool);
    using ChildLookupActive = Component* (Component::*)(System::Type*);
    using Many = Nakri::Array<Component*>* (Component::*)(System::Type*, bool);
    using ManyActive = Nakri::Array<Component*>* (Component::*)(System::Type*);
    using IntoList = void (Component::*)(System::Type*, ComponentList*);
    using Full = void (Component::*)(System::String*, System::Object*, SendMessageOptions);
    using WithValue = void (Component::*)(System::String*, System::Object*);
    using NameOnly = void (Component::*)(System::String*);
    using WithOptions = void (Component::*)(System::String*, SendMessageOptions);
    // Overloaded names need a cast to one exact member pointer type, since the bare name would be
    // ambiguous as a template argument. ByType and ChildLookupActive are the same type, as
    // one-argument lookups share a shape, and ManyActive also picks the GetComponents overload
    // that returns an array. A changed signature makes its cast fail to compile, so the alias and
    // the entry must be updated together.
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&Component::get_transform>("get_transform")
        .Method<&Component::get_gameObject>("get_gameObject")
        .Method<&Component::GetComponentFastPath>("GetComponentFastPath", Nakri::kMethodPrivate)
        .Method<static_cast<ByType>(&Component::GetComponent)>("GetComponent")
        .Method<static_cast<ByName>(&Component::GetComponent)>("GetComponent")
        .Method<static_cast<ChildLookup>(&Component::GetComponentInChildren)>("GetComponentInChildren")
        .Method<static_cast<ChildLookupActive>(&Component::GetComponentInChildren)>("GetComponentInChildren")
        .Method<static_cast<Many>(&Component::GetComponentsInChildren)>("GetComponentsInChildren")
        .Method<static_cast<ManyActive>(&Component::GetComponentsInChildren)>("GetComponentsInChildren")
        .Method<static_cast<ByType>(&Component::GetComponentInParent)>("GetComponentInParent")
        .Method<static_cast<Many>(&Component::GetComponentsInParent)>("GetComponentsInParent")
        .Method<static_cast<ManyActive>(&Component::GetComponentsInParent)>("GetComponentsInParent")
        .Method<static_cast<ManyActive>(&Component::GetComponents)>("GetComponents")
        .Method<static_cast<IntoList>(&Component::GetComponents)>("GetComponents")
        .Method<&Component::GetComponentsForListInternal>("GetComponentsForListInternal", Nakri::kMethodPrivate)
        .Method<&Component::get_tag>("get_tag")
        .Method<&Component::set_tag>("set_tag")
        .Method<&Component::CompareTag>("CompareTag")
        .Method<static_cast<Full>(&Component::SendMessageUpwards)>("SendMessageUpwards")
        .Method<static_cast<WithValue>(&Component::SendMessageUpwards)>("SendMessageUpwards")
        .Method<static_cast<NameOnly>(&Component::SendMessageUpwards)>("SendMessageUpwards")
        .Method<static_cast<WithOptions>(&Component::SendMessageUpwards)>("SendMessageUpwards")
        .Method<static_cast<Full>(&Component::SendMessage)>("SendMessage")
        .Method<static_cast<WithValue>(&Component::SendMessage)>("SendMessage")
        .Method<static_cast<NameOnly>(&Component::SendMessage)>("SendMessage")
        .Method<static_cast<WithOptions>(&Component::SendMessage)>("SendMessage")
        .Method<static_cast<Full>(&Component::BroadcastMessage)>("BroadcastMessage")
        .Method<static_cast<WithValue>(&Component::BroadcastMessage)>("BroadcastMessage")
        .Method<static_cast<NameOnly>(&Component::BroadcastMessage)>("BroadcastMessage")
        .Method<static_cast<WithOptions>(&Component::BroadcastMessage)>("BroadcastMessage");
}

bool Behaviour::get_enabled()
{
    // The engine call returns a ScriptingBool, not a C++ bool, so the result is converted with
    // IsTrue on this side of the boundary.
    static constinit InternalMethodCall<ScriptingBool(Behaviour*)> call("CorvaEngine.Behaviour::get_enabled");
    return call(this).IsTrue();
}

void Behaviour::set_enabled(bool value)
{
    static constinit InternalMethodCall<void(Behaviour*, ScriptingBool)> call("CorvaEngine.Behaviour::set_enabled");
    // The bool is wrapped explicitly to match the bound signature, the reverse of the conversion
    // in get_enabled.
    call(this, ScriptingBool(value));
}

void Behaviour::Register(Nakri::ClassBuilder<Behaviour> c)
{
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&Behaviour::get_enabled>("get_enabled")
        .Method<&Behaviour::set_enabled>("set_enabled");
}

// Registers the types that have no Register method in this code's classes: the message options
// enum and the closed List of Component used by the list overload of GetComponents.
void RegisterComponentSupport(Nakri::ImageBuilder& image)
{
    // Enum values are published as static fields that point at constants, so scripts can find them
    // by name.
    image.Class<SendMessageOptions>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("RequireReceiver", &ValueRules::kEnumConstant<SendMessageOptions::RequireReceiver>)
        .StaticField("ReceiverOptional", &ValueRules::kEnumConstant<SendMessageOptions::ReceiverOptional>);
    // The backing array is the second declared field, as in every List.
    static constexpr int32_t kDefaultCapacity = ComponentList::kDefaultCapacity;
    // Ties this list to the generic List definition with Component as its one type argument. The
    // capacity is copied into a static constant because the registration receives its address,
    // which has to stay valid after this function returns. The order of the field entries matters:
    // _items comes right after DefaultCapacity.
    image.Class<ComponentList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {Component::StaticClass()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &ComponentList::_items, Nakri::kFieldPrivate)
        .Field("_size", &ComponentList::_size, Nakri::kFieldPrivate)
        .Field("_version", &ComponentList::_version, Nakri::kFieldPrivate);
}
} // namespace CorvaEngine
