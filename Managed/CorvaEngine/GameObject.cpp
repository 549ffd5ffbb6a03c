/*
 * Gives scripts their view of an engine game object: creation, component lookup, layer, tag,
 * active state and messages. Nearly every method is a thin call to a native function found by its
 * full name, with bools converted to and from ScriptingBool at the border. The three plural
 * lookups share one native search, GetComponentsInternal, and differ only in the flags they pass;
 * their result is then cast to a component array. Register lists the methods for the runtime,
 * choosing among overloads by signature.
 */
#include "Managed/CorvaEngine/GameObject.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

// The specialization belongs to a Nakri template, so it cannot be written inside the CorvaEngine
// namespace below.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::PrimitiveType>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::PrimitiveType>("CorvaEngine", "PrimitiveType")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo GameObject::s_Class{Nakri::DescribeClass<GameObject>("CorvaEngine", "GameObject")};

namespace
{
// Null stays null; an array of another class raises InvalidCastException.
Nakri::Array<Component*>* AsComponents(System::Array* array)
{
    // The native search returns a plain System::Array, so the element type is checked here, once
    // for all three plural lookups.
    return Nakri::Cast<Nakri::Array<Component*>>(array);
}
} // namespace

void GameObject::Internal_CreateGameObject(GameObject* self, System::String* name)
{
    // A static local declared constinit is set up at compile time, so the call needs no first-use
    // guard. The name and the signature in the template argument must both agree with the engine's
    // function; the compiler can check neither against it.
    static constinit InternalCall<void(GameObject*, System::String*)> call(
        "CorvaEngine.GameObject::Internal_CreateGameObject");
    // This method is static, so the wrapper being bound is an explicit argument, unlike in the
    // instance methods below, which pass this.
    call(self, name);
}

GameObject* GameObject::CreatePrimitive(PrimitiveType type)
{
    static constinit InternalCall<GameObject*(PrimitiveType)> call("CorvaEngine.GameObject::CreatePrimitive");
    return call(type);
}

Component* GameObject::GetComponent(System::Type* type)
{
    static constinit InternalMethodCall<Component*(GameObject*, System::Type*)> call(
        "CorvaEngine.GameObject::GetComponent");
    return call(this, type);
}

Component* GameObject::GetComponentInChildren(System::Type* type, bool includeInactive)
{
    static constinit InternalMethodCall<Component*(GameObject*, System::Type*, ScriptingBool)> call(
        "CorvaEngine.GameObject::GetComponentInChildren");
    // The native signature takes a ScriptingBool and not a C++ bool, hence the explicit
    // conversion.
    return call(this, type, ScriptingBool(includeInactive));
}

Component* GameObject::GetComponentInParent(System::Type* type)
{
    static constinit InternalMethodCall<Component*(GameObject*, System::Type*)> call(
        "CorvaEngine.GameObject::GetComponentInParent");
    return call(this, type);
}

System::Array* GameObject::GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType,
                                                 bool recursive, bool includeInactive, bool reverse,
                                                 System::Object* resultList)
{
    // Four ScriptingBool parameters stand side by side, so two swapped flags would still compile.
    // Their order is: search type as array type, recursive, include inactive, reverse.
    static constinit InternalMethodCall<System::Array*(GameObject*, System::Type*, ScriptingBool, ScriptingBool,
                                                       ScriptingBool, ScriptingBool, System::Object*)>
        call("CorvaEngine.GameObject::GetComponentsInternal");
    return call(this, type, ScriptingBool(useSearchTypeAsArrayReturnType), ScriptingBool(recursive),
                ScriptingBool(includeInactive), ScriptingBool(reverse), resultList);
}

Nakri::Array<Component*>* GameObject::GetComponents(System::Type* type)
{
    // Not recursive, so the search stays on this object; inactive ones are included. The first
    // flag is false in all three lookups because the cast expects an array of Component, not one
    // of the searched type. The null list means that the result comes back as the return value.
    return AsComponents(GetComponentsInternal(type, false, false, true, false, nullptr));
}

Nakri::Array<Component*>* GameObject::GetComponentsInChildren(System::Type* type, bool includeInactive)
{
    // Recursive and not reversed: the search goes down through the children, and the caller
    // decides whether inactive objects count.
    return AsComponents(GetComponentsInternal(type, false, true, includeInactive, false, nullptr));
}

Nakri::Array<Component*>* GameObject::GetComponentsInParent(System::Type* type, bool includeInactive)
{
    // Differs from GetComponentsInChildren only in the reverse flag, which turns the recursive
    // search up towards the parents. For includeInactive = false the flags are false, true, false,
    // true.
    return AsComponents(GetComponentsInternal(type, false, true, includeInactive, true, nullptr));
}

Transform* GameObject::get_transform()
{
    static constinit InternalMethodCall<Transform*(GameObject*)> call("CorvaEngine.GameObject::get_transform");
    return call(this);
}

int32_t GameObject::get_layer()
{
    static constinit InternalMethodCall<int32_t(GameObject*)> call("CorvaEngine.GameObject::get_layer");
    // The layer is read from the engine on each call; no copy is kept here that could go stale
    // after set_layer.
    return call(this);
}

void GameObject::set_layer(int32_t value)
{
    static constinit InternalMethodCall<void(GameObject*, int32_t)> call("CorvaEngine.GameObject::set_layer");
    call(this, value);
}

void GameObject::SetActive(bool value)
{
    static constinit InternalMethodCall<void(GameObject*, ScriptingBool)> call("CorvaEngine.GameObject::SetActive");
    // Sets the object's own flag, the one get_activeSelf reads; get_activeInHierarchy asks the
    // engine a separate question that also depends on the parents.
    call(this, ScriptingBool(value));
}

bool GameObject::get_activeSelf()
{
    static constinit InternalMethodCall<ScriptingBool(GameObject*)> call("CorvaEngine.GameObject::get_activeSelf");
    // The native result is a ScriptingBool, so IsTrue turns it into a C++ bool.
    return call(this).IsTrue();
}

bool GameObject::get_activeInHierarchy()
{
    static constinit InternalMethodCall<ScriptingBool(GameObject*)> call(
        "CorvaEngine.GameObject::get_activeInHierarchy");
    return call(this).IsTrue();
}

System::String* GameObject::get_tag()
{
    static constinit InternalMethodCall<System::String*(GameObject*)> call("CorvaEngine.GameObject::get_tag");
    return call(this);
}

void GameObject::set_tag(System::String* value)
{
    static constinit InternalMethodCall<void(GameObject*, System::String*)> call("CorvaEngine.GameObject::set_tag");
    call(this, value);
}

bool GameObject::CompareTag(System::String* tag)
{
    static constinit InternalMethodCall<ScriptingBool(GameObject*, System::String*)> call(
        "CorvaEngine.GameObject::CompareTag");
    // The comparison is done by the engine, so no managed string for the object's tag has to be
    // fetched through get_tag first.
    return call(this, tag).IsTrue();
}

void GameObject::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    static constinit InternalMethodCall<void(GameObject*, System::String*, System::Object*, SendMessageOptions)> call(
        "CorvaEngine.GameObject::SendMessage");
    // The value is passed as an object reference, so a number or other value type has to be boxed
    // by the caller.
    call(this, methodName, value, options);
}

Component* GameObject::Internal_AddComponentWithType(System::Type* componentType)
{
    static constinit InternalMethodCall<Component*(GameObject*, System::Type*)> call(
        "CorvaEngine.GameObject::Internal_AddComponentWithType");
    // The type is chosen at run time, so the result is only a Component*; a caller that wants the
    // concrete class has to cast it.
    return call(this, componentType);
}

void GameObject::Register(Nakri::ClassBuilder<GameObject> c)
{
    using Unnamed = void (GameObject::*)();
    using Named = void (GameObject::*)(System::String*);
    using ChildLookup = Component* (GameObject::*)(System::Type*, bool);
    using ByType = Component* (GameObject::*)(System::Type*);
    using Plural = Nakri::Array<Component*>* (GameObject::*)(System::Type*);
    using PluralWithFlag = Nakri::Array<Component*>* (GameObject::*)(System::Type*, bool);
    using Full = void (GameObject::*)(System::String*, System::Object*, SendMessageOptions);
    using NameOnly = void (GameObject::*)(System::String*);
    using WithOptions = void (GameObject::*)(System::String*, SendMessageOptions);
    using Add = Component* (GameObject::*)(System::Type*);
    // Overloaded names need a cast to one exact signature, since a bare member pointer would be
    // ambiguous. SendMessage is registered three times under one name: with name, value and
    // options, with the name alone, and with name and options. Helpers such as
    // GetComponentsInternal are marked private, which leaves the methods built on them as the ones
    // scripts use.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Constructor<static_cast<Named>(&GameObject::Construct)>()
        .Constructor<static_cast<Unnamed>(&GameObject::Construct)>()
        .Method<&GameObject::Internal_CreateGameObject>("Internal_CreateGameObject", Nakri::kMethodPrivate)
        .Method<&GameObject::CreatePrimitive>("CreatePrimitive")
        .Method<static_cast<Add>(&GameObject::AddComponent)>("AddComponent")
        .Method<&GameObject::Internal_AddComponentWithType>("Internal_AddComponentWithType", Nakri::kMethodPrivate)
        .Method<static_cast<ByType>(&GameObject::GetComponent)>("GetComponent")
        .Method<&GameObject::GetComponentFastPath>("GetComponentFastPath", Nakri::kMethodPrivate)
        .Method<static_cast<ChildLookup>(&GameObject::GetComponentInChildren)>("GetComponentInChildren")
        .Method<&GameObject::GetComponentInParent>("GetComponentInParent")
        .Method<static_cast<Plural>(&GameObject::GetComponents)>("GetComponents")
        .Method<static_cast<PluralWithFlag>(&GameObject::GetComponentsInChildren)>("GetComponentsInChildren")
        .Method<static_cast<PluralWithFlag>(&GameObject::GetComponentsInParent)>("GetComponentsInParent")
        .Method<&GameObject::GetComponentsInternal>("GetComponentsInternal", Nakri::kMethodPrivate)
        .Method<&GameObject::get_transform>("get_transform")
        .Method<&GameObject::get_layer>("get_layer")
        .Method<&GameObject::set_layer>("set_layer")
        .Method<&GameObject::SetActive>("SetActive")
        .Method<&GameObject::get_activeSelf>("get_activeSelf")
        .Method<&GameObject::get_activeInHierarchy>("get_activeInHierarchy")
        .Method<&GameObject::get_tag>("get_tag")
        .Method<&GameObject::set_tag>("set_tag")
        .Method<&GameObject::CompareTag>("CompareTag")
        .Method<static_cast<Full>(&GameObject::SendMessage)>("SendMessage")
        .Method<static_cast<NameOnly>(&GameObject::SendMessage)>("SendMessage")
        .Method<static_cast<WithOptions>(&GameObject::SendMessage)>("SendMessage");
}

void RegisterPrimitiveType(Nakri::ImageBuilder& image)
{
    // An enum cannot have a Register member, so a free function does the work. Each name is paired
    // with the address of a constant holding its value; a new PrimitiveType value needs its own
    // line here to be visible by name.
    image.Class<PrimitiveType>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Sphere", &ValueRules::kEnumConstant<PrimitiveType::Sphere>)
        .StaticField("Capsule", &ValueRules::kEnumConstant<PrimitiveType::Capsule>)
        .StaticField("Cylinder", &ValueRules::kEnumConstant<PrimitiveType::Cylinder>)
        .StaticField("Cube", &ValueRules::kEnumConstant<PrimitiveType::Cube>)
        .StaticField("Plane", &ValueRules::kEnumConstant<PrimitiveType::Plane>)
        .StaticField("Quad", &ValueRules::kEnumConstant<PrimitiveType::Quad>);
}
} // namespace CorvaEngine
