#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
template <class T> class Array;
}

namespace System
{
class String;
}

namespace System::Reflection
{
enum class BindingFlags : int32_t;
class ConstructorInfo;
class MethodInfo;
class PropertyInfo;
} // namespace System::Reflection

namespace System
{
// The System.Type of one class: made once per class (ClassInfo::GetSystemType)
// in memory the collector never frees.
class Type : public Object
{
    NAKRI_CLASS(Type, Object)

public:
    // The class this type stands for.
    const Nakri::ClassInfo* GetRepresentedClass() const { return m_RepresentedClass; }

    // Reflection (the class library): a type name, as TypeName::Find takes
    // it, gives the type or null, never a raise.
    static Type* GetType(String* typeName);
    static bool op_Equality(Type* a, Type* b) { return a == b; }
    static bool op_Inequality(Type* a, Type* b) { return a != b; }
    String* get_Name() const;
    // Null in the global namespace; a nested class has its outer's.
    String* get_Namespace() const;
    String* get_FullName() const;
    // Null above System.Object and for interfaces.
    Type* get_BaseType() const;
    bool get_IsPrimitive() const;
    bool get_IsValueType() const;
    // The attributes of the kind (that class or one derived from it) on
    // this type in declaration order; with inherit also those of the parent
    // classes that their usage lets derived classes inherit. Never null.
    Nakri::Array<Object*>* GetCustomAttributes(Type* attributeType, bool inherit) const;
    Reflection::MethodInfo* GetMethodByName(String* name) const;
    Reflection::MethodInfo* GetMethodWithFlags(String* name, Reflection::BindingFlags flags) const;
    Reflection::MethodInfo* GetMethodWithTypes(String* name, Nakri::Array<Type*>* types) const;
    // binder and modifiers are not consulted: the default binding applies.
    Reflection::MethodInfo* GetMethodBound(String* name, Reflection::BindingFlags flags, Object* binder,
                                           Nakri::Array<Type*>* types, Object* modifiers) const;
    Reflection::PropertyInfo* GetPropertyByName(String* name) const;
    Reflection::PropertyInfo* GetPropertyWithFlags(String* name, Reflection::BindingFlags flags) const;
    Reflection::ConstructorInfo* GetConstructor(Nakri::Array<Type*>* types) const;
    Type* MakeGenericType(Nakri::Array<Type*>* typeArguments) const;
    Object* InvokeMember(String* name, Reflection::BindingFlags flags, Object* binder, Object* target,
                         Nakri::Array<Object*>* arguments) const;

private:
    friend class Nakri::ClassInfo;

    const Nakri::ClassInfo* m_RepresentedClass = nullptr;
};
} // namespace System

namespace Nakri
{
// Null for null.
const ClassInfo* GetClassFromSystemType(const System::Type* type);
System::Type* GetSystemType(const ClassInfo* klass);
} // namespace Nakri
