#include "Managed/CorvaEngine/GameObject.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo GameObject::s_Class{Nakri::DescribeClass<GameObject>("CorvaEngine", "GameObject")};

namespace
{
// Null stays null; an array of another class raises InvalidCastException.
Nakri::Array<Component*>* AsComponents(System::Array* array)
{
    return Nakri::Cast<Nakri::Array<Component*>>(array);
}
} // namespace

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
    static constinit InternalMethodCall<System::Array*(GameObject*, System::Type*, ScriptingBool, ScriptingBool,
                                                       ScriptingBool, ScriptingBool, System::Object*)>
        call("CorvaEngine.GameObject::GetComponentsInternal");
    return call(this, type, ScriptingBool(useSearchTypeAsArrayReturnType), ScriptingBool(recursive),
                ScriptingBool(includeInactive), ScriptingBool(reverse), resultList);
}

Nakri::Array<Component*>* GameObject::GetComponents(System::Type* type)
{
    return AsComponents(GetComponentsInternal(type, false, false, true, false, nullptr));
}

Nakri::Array<Component*>* GameObject::GetComponentsInChildren(System::Type* type, bool includeInactive)
{
    return AsComponents(GetComponentsInternal(type, false, true, includeInactive, false, nullptr));
}

Nakri::Array<Component*>* GameObject::GetComponentsInParent(System::Type* type, bool includeInactive)
{
    return AsComponents(GetComponentsInternal(type, false, true, includeInactive, true, nullptr));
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
    return call(this, tag).IsTrue();
}

void GameObject::Register(Nakri::ClassBuilder<GameObject> c)
{
    using ChildLookup = Component* (GameObject::*)(System::Type*, bool);
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&GameObject::GetComponent>("GetComponent")
        .Method<static_cast<ChildLookup>(&GameObject::GetComponentInChildren)>("GetComponentInChildren")
        .Method<&GameObject::GetComponentInParent>("GetComponentInParent")
        .Method<&GameObject::GetComponents>("GetComponents")
        .Method<&GameObject::GetComponentsInChildren>("GetComponentsInChildren")
        .Method<&GameObject::GetComponentsInParent>("GetComponentsInParent")
        .Method<&GameObject::GetComponentsInternal>("GetComponentsInternal", Nakri::kMethodPrivate)
        .Method<&GameObject::get_tag>("get_tag")
        .Method<&GameObject::set_tag>("set_tag")
        .Method<&GameObject::CompareTag>("CompareTag");
}
} // namespace CorvaEngine
