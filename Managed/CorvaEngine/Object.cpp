#include "Managed/CorvaEngine/Object.h"

#include "Platform/ManagedRuntime/ClassDescription.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Object::s_Class{Nakri::DescribeClass<Object>("CorvaEngine", "Object")};
constinit Nakri::ClassInfo Component::s_Class{Nakri::DescribeClass<Component>("CorvaEngine", "Component")};
constinit Nakri::ClassInfo Behaviour::s_Class{Nakri::DescribeClass<Behaviour>("CorvaEngine", "Behaviour")};
constinit Nakri::ClassInfo MonoBehaviour::s_Class{Nakri::DescribeClass<MonoBehaviour>("CorvaEngine", "MonoBehaviour")};
constinit Nakri::ClassInfo ScriptableObject::s_Class{
    Nakri::DescribeClass<ScriptableObject>("CorvaEngine", "ScriptableObject")};

bool Object::op_Equality(Object* a, Object* b)
{
    if (a == b)
        return true;
    if (a == nullptr)
        return !IsAlive(b);
    if (b == nullptr)
        return !IsAlive(a);
    return false;
}

void Object::Register(Nakri::ClassBuilder<Object> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_CachedPtr", &Object::m_CachedPtr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&Object::Construct>()
        .Method<&Object::op_Equality>("op_Equality")
        .Method<&Object::op_Inequality>("op_Inequality");
}

void Component::Register(Nakri::ClassBuilder<Component> c)
{
    c.TypeAttributes(Nakri::kTypePublic);
}

void Behaviour::Register(Nakri::ClassBuilder<Behaviour> c)
{
    c.TypeAttributes(Nakri::kTypePublic);
}

void MonoBehaviour::Register(Nakri::ClassBuilder<MonoBehaviour> c)
{
    c.TypeAttributes(Nakri::kTypePublic);
}

void ScriptableObject::Register(Nakri::ClassBuilder<ScriptableObject> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable);
}
} // namespace CorvaEngine
