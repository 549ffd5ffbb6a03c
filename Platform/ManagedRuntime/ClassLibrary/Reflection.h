#pragma once

// The reflection objects of System.Reflection over the runtime's method
// records, and the member search and call that Type's members use.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class FieldInfo;
class MethodInfo;
} // namespace Nakri

namespace System
{
class MulticastDelegate;
class String;
class Type;
} // namespace System

namespace System::Reflection
{
enum class BindingFlags : int32_t
{
    Default = 0,
    Instance = 4,
    Static = 8,
    Public = 16,
    NonPublic = 32,
    InvokeMethod = 256,
    GetField = 1024,
    SetField = 2048,
    GetProperty = 4096,
    SetProperty = 8192,
};

constexpr BindingFlags operator|(BindingFlags a, BindingFlags b)
{
    return BindingFlags(int32_t(a) | int32_t(b));
}

class ParameterInfo : public Object
{
    NAKRI_CLASS(ParameterInfo, Object)

public:
    Type* get_ParameterType() const { return m_ParameterType; }
    int32_t get_Position() const { return m_Position; }
    // ref and out parameters.
    bool get_IsByRef() const { return m_ByRef; }

private:
    friend class MethodBase;

    Type* m_ParameterType = nullptr;
    int32_t m_Position = 0;
    bool m_ByRef = false;
};

class MemberInfo : public Object
{
    NAKRI_CLASS(MemberInfo, Object)
};

// A method or constructor. One object per method record, made on first
// request and never collected, so that two lookups give the same object.
class MethodBase : public MemberInfo
{
    NAKRI_CLASS(MethodBase, MemberInfo)

public:
    // A MethodInfo, or a ConstructorInfo for ".ctor"; null for null.
    static MethodBase* Of(const Nakri::MethodInfo* method);

    const Nakri::MethodInfo* GetMethodRecord() const { return m_Method; }

    String* get_Name() const;
    Type* get_DeclaringType() const;
    bool get_IsStatic() const;
    bool get_IsPublic() const;
    // A new array each time, in declaration order.
    Nakri::Array<ParameterInfo*>* GetParameters() const;

    // Calls the method on target (ignored for a static one) with the
    // arguments converted as the default binding does. The callee's exception
    // is raised again wrapped in TargetInvocationException; arguments that do
    // not fit, a wrong count or a missing target raise ArgumentException.
    // By-reference arguments are written back into the array.
    Object* Invoke(Object* target, Nakri::Array<Object*>* arguments) const;

protected:
    const Nakri::MethodInfo* m_Method = nullptr;
};

class MethodInfo : public MethodBase
{
    NAKRI_CLASS(MethodInfo, MethodBase)

public:
    static MethodInfo* Of(const Nakri::MethodInfo* method) { return static_cast<MethodInfo*>(MethodBase::Of(method)); }

    Type* get_ReturnType() const;
};

class ConstructorInfo : public MethodBase
{
    NAKRI_CLASS(ConstructorInfo, MethodBase)

public:
    // A new instance of the declaring class with this constructor run on it.
    Object* Construct(Nakri::Array<Object*>* arguments) const;
};

// A property: its accessor methods ("get_Name" without parameters,
// "set_Name" with one).
class PropertyInfo : public MemberInfo
{
    NAKRI_CLASS(PropertyInfo, MemberInfo)

public:
    String* get_Name() const { return m_Name; }
    Type* get_DeclaringType() const { return m_DeclaringType; }
    Type* get_PropertyType() const;
    bool get_CanRead() const { return m_Getter != nullptr; }
    bool get_CanWrite() const { return m_Setter != nullptr; }
    // The public accessors only; null when the property has none.
    MethodInfo* GetGetMethod() const;
    MethodInfo* GetSetMethod() const;

private:
    friend class System::Type;

    String* m_Name = nullptr;
    Type* m_DeclaringType = nullptr;
    const Nakri::MethodInfo* m_Getter = nullptr;
    const Nakri::MethodInfo* m_Setter = nullptr;
};
} // namespace System::Reflection

NAKRI_DECLARE_VALUE_TYPE(System::Reflection::BindingFlags);

namespace Nakri
{
class ClassInfo;
class ImageBuilder;
template <class T> class ClassBuilder;

// The member search of reflection. flags as BindingFlags: static or
// instance, public or non-public. The class itself is searched first, then
// its parents, whose private and static members are not inherited.
// With types (count >= 0) only methods whose parameters take those types
// under the default binding are candidates, an exact match first;
// otherwise (count -1) the first method of the name.
const MethodInfo* FindMethodByFlags(const ClassInfo* klass, const char* name, int32_t flags,
                                    const ClassInfo* const* types, int32_t count);

// The first method of the name whose parameters take the argument objects
// under the default binding.
const MethodInfo* FindMethodForArguments(const ClassInfo* klass, const char* name, int32_t flags,
                                         Array<System::Object*>* arguments);

// Whether a flags word admits the method.
bool BindingFlagsAdmit(int32_t flags, const MethodInfo* method);

// The field of the name that the flags admit, searched as methods are.
const FieldInfo* FindFieldByFlags(const ClassInfo* klass, const char* name, int32_t flags);
// A field's value, boxed for a value type. target is ignored for a static
// field; a missing or unfit target raises ArgumentException.
System::Object* GetFieldValue(const FieldInfo* field, System::Object* target);
// Stores value, converted as Invoke converts arguments (null: the default
// value); a value that does not fit or a constant raises ArgumentException.
void SetFieldValue(const FieldInfo* field, System::Object* target, System::Object* value);

// Delegate.CreateDelegate (type, target, method): MulticastDelegate's
// CreateDelegate over the reflection objects.
System::MulticastDelegate* CreateDelegateByReflection(System::Type* type, System::Object* target,
                                                      System::Reflection::MethodInfo* method);

namespace Detail
{
void RegisterReflection(ImageBuilder& image);
// Type's members, registered with Type itself.
void RegisterTypeMembers(ClassBuilder<System::Type>& type);
} // namespace Detail
} // namespace Nakri
