// System.Type's reflection members.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/ClassLibrary/CorlibAttributes.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericInstance.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/TypeName.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Nakri
{
namespace
{
using System::Reflection::BindingFlags;

// The lookup used when the caller gives no flags: public members, both instance and static.
constexpr int32_t kDefaultLookup = int32_t(BindingFlags::Public | BindingFlags::Instance | BindingFlags::Static);

std::string NameText(System::String* name)
{
    if (name == nullptr)
        RaiseArgumentNullException("name");
    return name->ToUtf8();
}

// The classes of a type array; a null array or element raises.
std::vector<const ClassInfo*> ClassesOf(Array<System::Type*>* types, const char* parameterName)
{
    if (types == nullptr)
        RaiseArgumentNullException(parameterName);
    std::vector<const ClassInfo*> classes;
    // Order and duplicates are kept, since the position in the list is the position of the
    // parameter or type argument.
    for (int32_t i = 0; i < types->GetLength(); ++i)
    {
        const System::Type* type = types->GetData()[i];
        if (type == nullptr)
            RaiseArgumentNullException(parameterName);
        classes.push_back(type->GetRepresentedClass());
    }
    return classes;
}

// Wraps a lookup result for managed callers. A method that was not found stays null, so the
// GetMethod family reports a miss by its result and not by raising.
System::Reflection::MethodInfo* MethodObject(const MethodInfo* method)
{
    return method != nullptr ? System::Reflection::MethodInfo::Of(method) : nullptr;
}

// How an attribute class may be applied. The defaults hold when neither the class nor a parent
// declares a usage.
struct AttributeUsage
{
    bool allowMultiple = false;
    bool inherited = true;
};

// The usage the attribute class (or the nearest parent) declares.
AttributeUsage UsageOf(const ClassInfo* attributeClass)
{
    // The walk starts at the attribute class itself and returns at the first declaration, so a
    // usage on a derived attribute class replaces its parent's as a whole.
    for (const ClassInfo* klass = attributeClass; klass != nullptr; klass = klass->GetParent())
    {
        for (const AttributeInfo& attribute : klass->GetAttributes())
        {
            if (attribute.attributeClass != &System::AttributeUsageAttribute::s_Class)
                continue;
            // The declared values are read from a constructed attribute object, so this lookup
            // allocates and can raise.
            const auto* usage = static_cast<const System::AttributeUsageAttribute*>(NewAttributeObject(attribute));
            if (usage == nullptr)
                Raise(nullptr);
            return AttributeUsage{usage->allowMultiple, usage->inherited};
        }
    }
    return AttributeUsage{};
}

// The accessor of a property at one class level: the getter takes nothing,
// the setter one value and gives nothing.
const MethodInfo* FindAccessor(const ClassInfo* level, const std::string& name, bool getter, int32_t flags)
{
    for (const MethodInfo* method : level->GetMethods())
    {
        // Just the instance and static bits are tested here. Whether the accessor is public enough
        // is left to Admits, so the caller can still record an accessor that would not make the
        // property visible by itself.
        if (name != method->GetName() || method->IsGenericDefinition() ||
            (flags & (method->IsStatic() ? int32_t(BindingFlags::Static) : int32_t(BindingFlags::Instance))) == 0)
            continue;
        // The shape keeps ordinary methods and indexers out: a "get_Item" that takes an index has
        // a parameter and is passed over, as is a "set_" method that returns something.
        const bool shape =
            getter
                ? method->GetParameterCount() == 0 && method->GetReturnType() != &ValueTypeClass<System::Void>::s_Class
                : method->GetParameterCount() == 1 && method->GetReturnType() == &ValueTypeClass<System::Void>::s_Class;
        if (shape)
            return method;
    }
    return nullptr;
}

// The arity a generic definition's name carries ("List`1").
// Whether the accessor makes its property visible under the flags; a
// parent's private and static accessors do not.
bool Admits(int32_t flags, const MethodInfo* accessor, bool inherited)
{
    // The access level is a value inside a masked field, not a bit of its own, so it is compared
    // as a whole.
    return accessor != nullptr && BindingFlagsAdmit(flags, accessor) &&
           !(inherited && (accessor->IsStatic() || (accessor->GetFlags() & kMethodAccessMask) == kMethodPrivate));
}

int32_t ArityOf(const ClassInfo* definition)
{
    // The digits after the last backtick are the arity: "Map`2" gives 2, and a name without a
    // backtick gives 0.
    const char* tick = std::strrchr(definition->GetName(), '`');
    return tick != nullptr ? int32_t(std::strtol(tick + 1, nullptr, 10)) : 0;
}
} // namespace
} // namespace Nakri

namespace System
{
using Nakri::ClassInfo;

Type* Type::GetType(String* typeName)
{
    if (typeName == nullptr)
        Nakri::RaiseArgumentNullException("typeName");
    return Nakri::GetSystemType(Nakri::TypeName::Find(typeName->ToUtf8()));
}

String* Type::get_Name() const
{
    return String::New(m_RepresentedClass->GetName());
}

String* Type::get_Namespace() const
{
    // Climbs to the outermost class, so a nested class reports the namespace of the class around
    // it.
    const ClassInfo* outermost = m_RepresentedClass;
    while (outermost->GetDeclaringClass() != nullptr)
        outermost = outermost->GetDeclaringClass();
    if (outermost->IsArray())
        outermost = outermost->GetElementClass();
    const char* nameSpace = outermost->GetNamespace();
    // A class outside any namespace gives null, not an empty string.
    return nameSpace[0] != '\0' ? String::New(nameSpace) : nullptr;
}

String* Type::get_FullName() const
{
    return String::New(m_RepresentedClass->GetTypeName().c_str());
}

Type* Type::get_BaseType() const
{
    // Interfaces have no base type in reflection, whatever GetParent would give.
    if (m_RepresentedClass->IsInterface())
        return nullptr;
    return Nakri::GetSystemType(m_RepresentedClass->GetParent());
}

bool Type::get_IsPrimitive() const
{
    const ClassInfo* klass = m_RepresentedClass;
    // Enums are value types as well, so they must be turned away before the type code is looked
    // at.
    if (klass->IsEnum() || !klass->IsValueType())
        return false;
    const Nakri::TypeCode code = klass->GetTypeCode();
    // Relies on the order of the type codes: whatever lies from Boolean to R8 counts as primitive.
    // IntPtr is tested separately, so a code added inside that range would become primitive too.
    return (code >= Nakri::kTypeCodeBoolean && code <= Nakri::kTypeCodeR8) || code == Nakri::kTypeCodeIntPtr;
}

bool Type::get_IsValueType() const
{
    return m_RepresentedClass->IsValueType();
}

Nakri::Array<Object*>* Type::GetCustomAttributes(Type* attributeType, bool inherit) const
{
    if (attributeType == nullptr)
        Nakri::RaiseArgumentNullException("attributeType");
    const ClassInfo* kind = attributeType->GetRepresentedClass();
    // An interface is accepted as the kind, which lets a caller ask for the attributes that
    // implement it. Another class must be Attribute or derive from it.
    if (!kind->IsInterface() && !kind->IsSubclassOf(&Attribute::s_Class))
        Nakri::RaiseArgumentException(
            "Type passed in must be derived from System.Attribute or System.Attribute itself.");

    std::vector<const Nakri::AttributeInfo*> found;
    // The class's own attributes come first, then those of each parent, nearest first. Without
    // inherit the step yields null and the loop ends after one pass.
    for (const ClassInfo* klass = m_RepresentedClass; klass != nullptr; klass = inherit ? klass->GetParent() : nullptr)
    {
        const bool inherited = klass != m_RepresentedClass;
        for (const Nakri::AttributeInfo& attribute : klass->GetAttributes())
        {
            if (!attribute.attributeClass->IsSubclassOf(kind, true))
                continue;
            if (inherited)
            {
                // Usage matters just for attributes found on a parent; those on the class itself
                // are taken without asking.
                const Nakri::AttributeUsage usage = Nakri::UsageOf(attribute.attributeClass);
                if (!usage.inherited)
                    continue;
                // A single-use attribute on a derived class hides the parent's.
                bool hidden = false;
                // With a single-use attribute on both Derived and Base, Derived's is already in
                // the list and Base's is dropped; if multiple use is allowed, both stay. The
                // classes must be identical, so an attribute of a derived kind does not hide its
                // parent kind.
                for (const Nakri::AttributeInfo* earlier : found)
                    hidden = hidden || (!usage.allowMultiple && earlier->attributeClass == attribute.attributeClass);
                if (hidden)
                    continue;
            }
            found.push_back(&attribute);
        }
    }

    // An array of the kind asked for, as callers cast it.
    System::Array* array = Nakri::NewArray(kind, int32_t(found.size()));
    // The array is made even when nothing was found, so callers get an empty array and not null.
    if (array == nullptr)
        Nakri::Raise(nullptr);
    auto* result = static_cast<Nakri::Array<Object*>*>(array);
    for (size_t i = 0; i < found.size(); ++i)
    {
        // Objects for the result are built after the filtering, in the order of the list, so the
        // result keeps own attributes before inherited ones.
        Attribute* attribute = Nakri::NewAttributeObject(*found[i]);
        if (attribute == nullptr)
            Nakri::Raise(nullptr);
        result->GetData()[i] = attribute;
    }
    return result;
}

Reflection::MethodInfo* Type::GetMethodByName(String* name) const
{
    return GetMethodWithFlags(name, Reflection::BindingFlags(Nakri::kDefaultLookup));
}

Reflection::MethodInfo* Type::GetMethodWithFlags(String* name, Reflection::BindingFlags flags) const
{
    const std::string text = Nakri::NameText(name);
    // Null types with a count of -1 mean that no signature was given. That differs from the empty
    // list with count 0 that GetMethodBound can pass, which asks for a method without parameters.
    return Nakri::MethodObject(Nakri::FindMethodByFlags(m_RepresentedClass, text.c_str(), int32_t(flags), nullptr, -1));
}

Reflection::MethodInfo* Type::GetMethodWithTypes(String* name, Nakri::Array<Type*>* types) const
{
    // The two null arguments fill unnamed parameters that GetMethodBound does not use.
    return GetMethodBound(name, Reflection::BindingFlags(Nakri::kDefaultLookup), nullptr, types, nullptr);
}

Reflection::MethodInfo* Type::GetMethodBound(String* name, Reflection::BindingFlags flags, Object*,
                                             Nakri::Array<Type*>* types, Object*) const
{
    // The name is checked before the types, so when both are null the exception names "name".
    const std::string text = Nakri::NameText(name);
    const std::vector<const ClassInfo*> classes = Nakri::ClassesOf(types, "types");
    // The vector's data may be null when it is empty; the count of 0 is what still says that a
    // signature was given.
    return Nakri::MethodObject(Nakri::FindMethodByFlags(m_RepresentedClass, text.c_str(), int32_t(flags),
                                                        classes.data(), int32_t(classes.size())));
}

Reflection::PropertyInfo* Type::GetPropertyByName(String* name) const
{
    return GetPropertyWithFlags(name, Reflection::BindingFlags::Public | Reflection::BindingFlags::Instance |
                                          Reflection::BindingFlags::Static);
}

Reflection::PropertyInfo* Type::GetPropertyWithFlags(String* name, Reflection::BindingFlags flags) const
{
    const std::string text = Nakri::NameText(name);
    const std::string getterName = "get_" + text;
    const std::string setterName = "set_" + text;
    // Searches from the represented class upwards and stops at the first level with a visible
    // accessor, so a property redeclared on a derived class wins over the parent's.
    for (const ClassInfo* level = m_RepresentedClass; level != nullptr; level = level->GetParent())
    {
        const bool inherited = level != m_RepresentedClass;
        const Nakri::MethodInfo* getter = Nakri::FindAccessor(level, getterName, true, int32_t(flags));
        const Nakri::MethodInfo* setter = Nakri::FindAccessor(level, setterName, false, int32_t(flags));
        // One admitted accessor is enough. When neither is admitted the search goes on to the
        // parent, so a private property on a derived class does not block a public one above it.
        if (!Nakri::Admits(int32_t(flags), getter, inherited) && !Nakri::Admits(int32_t(flags), setter, inherited))
            continue;
        auto* property = static_cast<Reflection::PropertyInfo*>(Reflection::PropertyInfo::s_Class.New());
        if (property == nullptr)
            Nakri::Raise(nullptr);
        property->m_Name = String::New(text.c_str());
        // The declaring type is the level where the accessors were found, which for an inherited
        // property is a parent of this type.
        property->m_DeclaringType = Nakri::GetSystemType(level);
        // Both accessors are recorded, even when just one passed the visibility test: a public
        // getter with a private setter keeps its setter here. Either may be null.
        property->m_Getter = getter;
        property->m_Setter = setter;
        return property;
    }
    return nullptr;
}

Reflection::ConstructorInfo* Type::GetConstructor(Nakri::Array<Type*>* types) const
{
    const std::vector<const ClassInfo*> classes = Nakri::ClassesOf(types, "types");
    // NonPublic is not among the flags, so this asks for public constructors. An empty types array
    // asks for the one without parameters.
    const Nakri::MethodInfo* constructor = Nakri::FindMethodByFlags(
        m_RepresentedClass, ".ctor", int32_t(Reflection::BindingFlags::Public | Reflection::BindingFlags::Instance),
        classes.data(), int32_t(classes.size()));
    return static_cast<Reflection::ConstructorInfo*>(Reflection::MethodBase::Of(constructor));
}

Type* Type::MakeGenericType(Nakri::Array<Type*>* typeArguments) const
{
    const std::vector<const ClassInfo*> arguments = Nakri::ClassesOf(typeArguments, "typeArguments");
    const ClassInfo* definition = m_RepresentedClass;
    // The checks go from the type to the argument count to the instance itself, so each failure
    // gets its own message. Null arguments have already raised in ClassesOf.
    if (!definition->IsGenericDefinition())
    {
        const std::string message = definition->GetTypeName() +
                                    " is not a GenericTypeDefinition. MakeGenericType may only be called on a type "
                                    "for which Type.IsGenericTypeDefinition is true.";
        Nakri::RaiseInvalidOperationException(message.c_str());
    }
    // For "Map`2" exactly two type arguments are needed; one or three raise here, before any
    // instance is looked for.
    if (int32_t(arguments.size()) != Nakri::ArityOf(definition))
        Nakri::RaiseArgumentException(
            "The number of generic arguments provided doesn't equal the arity of the generic type definition.");
    // Null means there is no instance for these arguments, even though their count is right. The
    // message built below then lists them, as in "[A,B]".
    if (const ClassInfo* instance = Nakri::InstantiateGeneric(definition, arguments))
        return instance->GetSystemType();
    std::string message = "No instance of " + definition->GetTypeName() + " is registered for [";
    for (size_t i = 0; i < arguments.size(); ++i)
        message += (i > 0 ? "," : "") + arguments[i]->GetTypeName();
    message += "].";
    Nakri::RaiseArgumentException(message.c_str());
}

// Finds a member by name and uses it, as the flags direct. Fields are tried first, then property
// accessors, then methods, and the first match ends the call. A miss moves on to the next kind
// asked for, and the raise at the end is reached when no kind matched.
Object* Type::InvokeMember(String* name, Reflection::BindingFlags flags, Object*, Object* target,
                           Nakri::Array<Object*>* arguments) const
{
    using Reflection::BindingFlags;
    const std::string text = Nakri::NameText(name);
    // Without any lookup bits, public members of either kind.
    constexpr int32_t kLookupBits =
        int32_t(BindingFlags::Instance | BindingFlags::Static | BindingFlags::Public | BindingFlags::NonPublic);
    // InvokeMethod alone becomes InvokeMethod with Public, Instance and Static. As soon as the
    // caller sets one lookup bit, the flags are used as given, so Instance without Public or
    // NonPublic gets no Public added.
    const int32_t bits = (int32_t(flags) & kLookupBits) != 0 ? int32_t(flags) : int32_t(flags) | Nakri::kDefaultLookup;
    auto has = [bits](BindingFlags flag) { return (bits & int32_t(flag)) != 0; };
    const bool fieldAccess = has(BindingFlags::GetField) || has(BindingFlags::SetField);
    const bool propertyAccess = has(BindingFlags::GetProperty) || has(BindingFlags::SetProperty);
    if (!fieldAccess && !propertyAccess && !has(BindingFlags::InvokeMethod))
        Nakri::RaiseArgumentException("Must specify binding flags describing the invoke operation required "
                                      "(BindingFlags.InvokeMethod, GetField, SetField, GetProperty or SetProperty).");
    // These combinations are refused because one call could not tell which of the two operations
    // to do. GetField with InvokeMethod is allowed: the field is read if there is one, else the
    // method is called.
    if (has(BindingFlags::GetField) && has(BindingFlags::SetField))
        Nakri::RaiseArgumentException("Cannot specify both Get and Set on a field.");
    if (has(BindingFlags::GetProperty) && has(BindingFlags::SetProperty))
        Nakri::RaiseArgumentException("Cannot specify both Get and Set on a property.");
    if (has(BindingFlags::SetField) && has(BindingFlags::InvokeMethod))
        Nakri::RaiseArgumentException("Cannot specify Set on a field and Invoke on a method.");
    const int32_t count = Nakri::Array<Object*>::LengthOf(arguments);

    if (fieldAccess)
    {
        if (const Nakri::FieldInfo* field = Nakri::FindFieldByFlags(m_RepresentedClass, text.c_str(), bits))
        {
            if (has(BindingFlags::GetField))
            {
                if (count != 0)
                    Nakri::RaiseArgumentException("No arguments can be provided to Get a field value.");
                return Nakri::GetFieldValue(field, target);
            }
            // Past the get branch this must be a set, which needs exactly one argument; that also
            // makes reading element 0 below valid.
            if (count != 1)
                Nakri::RaiseArgumentException("Only the field value can be specified to set a field value.");
            Nakri::SetFieldValue(field, target, arguments->GetData()[0]);
            return nullptr;
        }
        // A missing field is final only when nothing else was asked for; otherwise the property or
        // method lookup still gets its turn.
        if (!propertyAccess && !has(BindingFlags::InvokeMethod))
        {
            const std::string message = "Field '" + m_RepresentedClass->GetTypeName() + "." + text + "' not found.";
            Nakri::RaiseMissingMethodException(message.c_str());
        }
    }
    // Properties are their accessors: an indexer's take the index arguments.
    if (propertyAccess)
    {
        // Get and set cannot both be present, as checked above, so the prefix is settled by one
        // test. For "Size" the lookup is for "get_Size" or "set_Size", and a setter receives the
        // new value among the arguments.
        const std::string accessor = (has(BindingFlags::GetProperty) ? "get_" : "set_") + text;
        if (const Nakri::MethodInfo* method =
                Nakri::FindMethodForArguments(m_RepresentedClass, accessor.c_str(), bits, arguments))
            return Reflection::MethodBase::Of(method)->Invoke(target, arguments);
    }
    // Also reached after a property miss; the name is now looked up without a prefix.
    if (has(BindingFlags::InvokeMethod))
    {
        if (const Nakri::MethodInfo* method =
                Nakri::FindMethodForArguments(m_RepresentedClass, text.c_str(), bits, arguments))
            return Reflection::MethodBase::Of(method)->Invoke(target, arguments);
    }
    // A call that asked for both a property and a method is reported as a missing method. The
    // message shows the name as the caller gave it, without "get_" or "set_".
    const char* kind = has(BindingFlags::InvokeMethod) || !propertyAccess ? "Method" : "Property";
    const std::string message =
        std::string(kind) + " '" + m_RepresentedClass->GetTypeName() + "." + text + "' not found.";
    Nakri::RaiseMissingMethodException(message.c_str());
}
} // namespace System

namespace Nakri::Detail
{
void RegisterTypeMembers(ClassBuilder<System::Type>& type)
{
    using System::Type;
    // C++ methods with different names share one managed name here: four register as "GetMethod"
    // and two as "GetProperty", so managed code sees them as overloads told apart by their
    // parameters.
    type.Method<&Type::GetType>("GetType")
        .Method<&Type::op_Equality>("op_Equality")
        .Method<&Type::op_Inequality>("op_Inequality")
        .Method<&Type::get_Name>("get_Name")
        .Method<&Type::get_Namespace>("get_Namespace")
        .Method<&Type::get_FullName>("get_FullName")
        .Method<&Type::get_BaseType>("get_BaseType")
        .Method<&Type::get_IsPrimitive>("get_IsPrimitive")
        .Method<&Type::get_IsValueType>("get_IsValueType")
        .Method<&Type::GetCustomAttributes>("GetCustomAttributes")
        .Method<&Type::GetMethodByName>("GetMethod")
        .Method<&Type::GetMethodWithFlags>("GetMethod")
        .Method<&Type::GetMethodWithTypes>("GetMethod")
        .Method<&Type::GetMethodBound>("GetMethod")
        .Method<&Type::GetPropertyByName>("GetProperty")
        .Method<&Type::GetPropertyWithFlags>("GetProperty")
        .Method<&Type::GetConstructor>("GetConstructor")
        .Method<&Type::MakeGenericType>("MakeGenericType")
        .Method<&Type::InvokeMember>("InvokeMember");
}
} // namespace Nakri::Detail
