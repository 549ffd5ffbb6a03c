#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Transform.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <cstddef>
#include <cstring>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::HideFlags>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::HideFlags>("CorvaEngine", "HideFlags")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Object::s_Class{Nakri::DescribeClass<Object>("CorvaEngine", "Object")};
constinit Nakri::ClassInfo Component::s_Class{Nakri::DescribeClass<Component>("CorvaEngine", "Component")};
constinit Nakri::ClassInfo Behaviour::s_Class{Nakri::DescribeClass<Behaviour>("CorvaEngine", "Behaviour")};
constinit Nakri::ClassInfo MonoBehaviour::s_Class{Nakri::DescribeClass<MonoBehaviour>("CorvaEngine", "MonoBehaviour")};
constinit Nakri::ClassInfo ScriptableObject::s_Class{
    Nakri::DescribeClass<ScriptableObject>("CorvaEngine", "ScriptableObject")};

constinit std::atomic<int32_t> Object::s_OffsetOfInstanceIDInCPlusPlusObject{-1};

namespace
{
const char kNullSourceMessage[] = "The object to instantiate is null.";
const char kRefusedSourceMessage[] = "A ScriptableObject cannot be instantiated at a position and rotation.";

System::String* Text(const char* text)
{
    System::String* string = System::String::New(text);
    if (string == nullptr)
        Nakri::Raise(nullptr);
    return string;
}
} // namespace

bool Object::Equals(System::Object* other)
{
    Object* converted =
        other != nullptr && other->GetClass()->IsSubclassOf(&s_Class) ? static_cast<Object*>(other) : nullptr;
    if (other != nullptr && converted == nullptr)
        return false;
    return CompareBaseObjects(this, converted);
}

int32_t Object::GetHashCode()
{
    return Nakri::ObjectHashCode(this);
}

int32_t Object::AskOffsetOfInstanceID()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject");
    const int32_t offset = call();
    s_OffsetOfInstanceIDInCPlusPlusObject.store(offset, std::memory_order_relaxed);
    return offset;
}

System::String* Object::ToString()
{
    static constinit InternalMethodCall<System::String*(Object*)> call("CorvaEngine.Object::ToString");
    return call(this);
}

bool Object::IsNativeObjectAlive(Object* object)
{
    if (object == nullptr)
        Nakri::RaiseNullReferenceException();
    return IsAlive(object);
}

void Object::CheckNullArgument(System::Object* argument, System::String* message)
{
    if (argument == nullptr)
        Nakri::RaiseArgumentException(System::String::ToUtf8(message).c_str());
}

System::String* Object::get_name()
{
    static constinit InternalMethodCall<System::String*(Object*)> call("CorvaEngine.Object::get_name");
    return call(this);
}

void Object::set_name(System::String* value)
{
    static constinit InternalMethodCall<void(Object*, System::String*)> call("CorvaEngine.Object::set_name");
    call(this, value);
}

HideFlags Object::get_hideFlags()
{
    static constinit InternalMethodCall<HideFlags(Object*)> call("CorvaEngine.Object::get_hideFlags");
    return call(this);
}

void Object::set_hideFlags(HideFlags value)
{
    static constinit InternalMethodCall<void(Object*, HideFlags)> call("CorvaEngine.Object::set_hideFlags");
    call(this, value);
}

void Object::Destroy(Object* object, float delay)
{
    static constinit InternalCall<void(Object*, float)> call("CorvaEngine.Object::Destroy");
    call(object, delay);
}

void Object::DestroyObject(Object* object, float delay)
{
    static constinit InternalCall<void(Object*, float)> call("CorvaEngine.Object::DestroyObject");
    call(object, delay);
}

void Object::DestroyImmediate(Object* object, bool allowDestroyingAssets)
{
    static constinit InternalCall<void(Object*, ScriptingBool)> call("CorvaEngine.Object::DestroyImmediate");
    call(object, ScriptingBool(allowDestroyingAssets));
}

void Object::DontDestroyOnLoad(Object* object)
{
    static constinit InternalCall<void(Object*)> call("CorvaEngine.Object::DontDestroyOnLoad");
    call(object);
}

Nakri::Array<Object*>* Object::FindObjectsOfType(System::Type* type)
{
    static constinit InternalCall<Nakri::Array<Object*>*(System::Type*)> call("CorvaEngine.Object::FindObjectsOfType");
    return call(type);
}

Nakri::Array<Object*>* Object::FindSceneObjectsOfType(System::Type* type)
{
    static constinit InternalCall<Nakri::Array<Object*>*(System::Type*)> call(
        "CorvaEngine.Object::FindSceneObjectsOfType");
    return call(type);
}

Nakri::Array<Object*>* Object::FindObjectsOfTypeIncludingAssets(System::Type* type)
{
    static constinit InternalCall<Nakri::Array<Object*>*(System::Type*)> call(
        "CorvaEngine.Object::FindObjectsOfTypeIncludingAssets");
    return call(type);
}

Object* Object::FindObjectOfType(System::Type* type)
{
    Nakri::Array<Object*>* objects = FindObjectsOfType(type);
    if (objects == nullptr)
        Nakri::RaiseNullReferenceException();
    return objects->GetLength() > 0 ? objects->GetData()[0] : nullptr;
}

bool Object::DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    static constinit InternalCall<ScriptingBool(int32_t)> call("CorvaEngine.Object::DoesObjectWithInstanceIDExist");
    return call(instanceID).IsTrue();
}

void Object::EnsureRunningOnMainThread()
{
    static constinit InternalCall<void()> call("CorvaEngine.Object::EnsureRunningOnMainThread");
    call();
}

Object* Object::Internal_CloneSingle(Object* data)
{
    static constinit InternalCall<Object*(Object*)> call("CorvaEngine.Object::Internal_CloneSingle");
    return call(data);
}

Object* Object::Internal_CloneSingleWithParent(Object* data, Transform* parent, bool worldPositionStays)
{
    static constinit InternalCall<Object*(Object*, Transform*, ScriptingBool)> call(
        "CorvaEngine.Object::Internal_CloneSingleWithParent");
    return call(data, parent, ScriptingBool(worldPositionStays));
}

Object* Object::Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation)
{
    static constinit InternalCall<Object*(Object*, Vector3*, Quaternion*)> call(
        "CorvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle");
    return call(data, &position, &rotation);
}

Object* Object::Internal_InstantiateSingleWithParent(Object* data, Transform* parent, Vector3 position,
                                                     Quaternion rotation)
{
    static constinit InternalCall<Object*(Object*, Transform*, Vector3*, Quaternion*)> call(
        "CorvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent");
    return call(data, parent, &position, &rotation);
}

Object* Object::Instantiate(Object* original)
{
    CheckNullArgument(original, Text(kNullSourceMessage));
    return Internal_CloneSingle(original);
}

Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    CheckNullArgument(original, Text(kNullSourceMessage));
    if (original->GetClass()->IsSubclassOf(ScriptableObject::StaticClass()))
        Nakri::RaiseArgumentException(kRefusedSourceMessage);
    return Internal_InstantiateSingle(original, position, rotation);
}

Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation, Transform* parent)
{
    if (op_Equality(parent, nullptr))
        return Internal_InstantiateSingle(original, position, rotation);
    CheckNullArgument(original, Text(kNullSourceMessage));
    return Internal_InstantiateSingleWithParent(original, parent, position, rotation);
}

Object* Object::Instantiate(Object* original, Transform* parent)
{
    return Instantiate(original, parent, false);
}

Object* Object::Instantiate(Object* original, Transform* parent, bool instantiateInWorldSpace)
{
    if (op_Equality(parent, nullptr))
        return Internal_CloneSingle(original);
    CheckNullArgument(original, Text(kNullSourceMessage));
    return Internal_CloneSingleWithParent(original, parent, instantiateInWorldSpace);
}

void Object::Register(Nakri::ClassBuilder<Object> c)
{
    using Nakri::kMethodPrivate;
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    using FindAll = Nakri::Array<Object*>* (*)(System::Type*);
    using FindOne = Object* (*)(System::Type*);
    using DestroyWithDelay = void (*)(Object*, float);
    using DestroyNow = void (*)(Object*);
    using DestroyImmediateWithFlag = void (*)(Object*, bool);
    using Clone = Object* (*)(Object*);
    using ClonePlaced = Object* (*)(Object*, Vector3, Quaternion);
    using ClonePlacedInParent = Object* (*)(Object*, Vector3, Quaternion, Transform*);
    using CloneInParent = Object* (*)(Object*, Transform*);
    using CloneInParentWithFlag = Object* (*)(Object*, Transform*, bool);
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_CachedPtr", &Object::m_CachedPtr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&Object::Construct>()
        .Method<&Object::op_Implicit>("op_Implicit")
        .Method<&Object::op_Equality>("op_Equality")
        .Method<&Object::op_Inequality>("op_Inequality")
        .Method<&Object::Equals>("Equals", kMethodPublic | kMethodVirtual)
        .Method<&Object::GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual)
        .Method<&Object::GetInstanceID>("GetInstanceID")
        .Method<&Object::ToString>("ToString", kMethodPublic | kMethodVirtual)
        .Method<&Object::CompareBaseObjects>("CompareBaseObjects", kMethodPrivate)
        .Method<&Object::IsNativeObjectAlive>("IsNativeObjectAlive", kMethodPrivate)
        .Method<&Object::GetCachedPtr>("GetCachedPtr", kMethodPrivate)
        .Method<&Object::CheckNullArgument>("CheckNullArgument", kMethodPrivate)
        .Method<&Object::get_name>("get_name")
        .Method<&Object::set_name>("set_name")
        .Method<&Object::get_hideFlags>("get_hideFlags")
        .Method<&Object::set_hideFlags>("set_hideFlags")
        .Method<static_cast<DestroyWithDelay>(&Object::Destroy)>("Destroy")
        .Method<static_cast<DestroyNow>(&Object::Destroy)>("Destroy")
        .Method<static_cast<DestroyWithDelay>(&Object::DestroyObject)>("DestroyObject")
        .Method<static_cast<DestroyNow>(&Object::DestroyObject)>("DestroyObject")
        .Method<static_cast<DestroyImmediateWithFlag>(&Object::DestroyImmediate)>("DestroyImmediate")
        .Method<static_cast<DestroyNow>(&Object::DestroyImmediate)>("DestroyImmediate")
        .Method<&Object::DontDestroyOnLoad>("DontDestroyOnLoad")
        .Method<static_cast<FindAll>(&Object::FindObjectsOfType)>("FindObjectsOfType")
        .Method<&Object::FindSceneObjectsOfType>("FindSceneObjectsOfType")
        .Method<&Object::FindObjectsOfTypeIncludingAssets>("FindObjectsOfTypeIncludingAssets")
        .Method<static_cast<FindOne>(&Object::FindObjectOfType)>("FindObjectOfType")
        .Method<&Object::DoesObjectWithInstanceIDExist>("DoesObjectWithInstanceIDExist")
        .Method<&Object::EnsureRunningOnMainThread>("EnsureRunningOnMainThread")
        .Method<&Object::Internal_CloneSingle>("Internal_CloneSingle", kMethodPrivate)
        .Method<&Object::Internal_CloneSingleWithParent>("Internal_CloneSingleWithParent", kMethodPrivate)
        .Method<&Object::Internal_InstantiateSingle>("Internal_InstantiateSingle", kMethodPrivate)
        .Method<&Object::Internal_InstantiateSingleWithParent>("Internal_InstantiateSingleWithParent", kMethodPrivate)
        .Method<static_cast<Clone>(&Object::Instantiate)>("Instantiate")
        .Method<static_cast<ClonePlaced>(&Object::Instantiate)>("Instantiate")
        .Method<static_cast<ClonePlacedInParent>(&Object::Instantiate)>("Instantiate")
        .Method<static_cast<CloneInParent>(&Object::Instantiate)>("Instantiate")
        .Method<static_cast<CloneInParentWithFlag>(&Object::Instantiate)>("Instantiate");
}

void RegisterHideFlags(Nakri::ImageBuilder& image)
{
    image.Class<HideFlags>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("None", &ValueRules::kEnumConstant<HideFlags::None>)
        .StaticField("HideInHierarchy", &ValueRules::kEnumConstant<HideFlags::HideInHierarchy>)
        .StaticField("HideInInspector", &ValueRules::kEnumConstant<HideFlags::HideInInspector>)
        .StaticField("DontSaveInEditor", &ValueRules::kEnumConstant<HideFlags::DontSaveInEditor>)
        .StaticField("NotEditable", &ValueRules::kEnumConstant<HideFlags::NotEditable>)
        .StaticField("DontSaveInBuild", &ValueRules::kEnumConstant<HideFlags::DontSaveInBuild>)
        .StaticField("DontUnloadUnusedAsset", &ValueRules::kEnumConstant<HideFlags::DontUnloadUnusedAsset>)
        .StaticField("DontSave", &ValueRules::kEnumConstant<HideFlags::DontSave>)
        .StaticField("HideAndDontSave", &ValueRules::kEnumConstant<HideFlags::HideAndDontSave>);
}

void ScriptableObject::Internal_CreateScriptableObject(ScriptableObject* self)
{
    static constinit InternalCall<void(ScriptableObject*)> call(
        "CorvaEngine.ScriptableObject::Internal_CreateScriptableObject");
    call(self);
}

ScriptableObject* ScriptableObject::CreateInstance(System::String* className)
{
    static constinit InternalCall<ScriptableObject*(System::String*)> call(
        "CorvaEngine.ScriptableObject::CreateInstance");
    return call(className);
}

ScriptableObject* ScriptableObject::CreateInstanceFromType(System::Type* type)
{
    static constinit InternalCall<ScriptableObject*(System::Type*)> call(
        "CorvaEngine.ScriptableObject::CreateInstanceFromType");
    return call(type);
}

void ScriptableObject::Register(Nakri::ClassBuilder<ScriptableObject> c)
{
    using ByName = ScriptableObject* (*)(System::String*);
    using ByType = ScriptableObject* (*)(System::Type*);
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Constructor<&ScriptableObject::Construct>()
        .Method<&ScriptableObject::Internal_CreateScriptableObject>("Internal_CreateScriptableObject",
                                                                    Nakri::kMethodPrivate)
        .Method<static_cast<ByName>(&ScriptableObject::CreateInstance)>("CreateInstance")
        .Method<static_cast<ByType>(&ScriptableObject::CreateInstance)>("CreateInstance")
        .Method<&ScriptableObject::CreateInstanceFromType>("CreateInstanceFromType", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
