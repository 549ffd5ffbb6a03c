/*
 * Gives engine code null-tolerant access to the runtime's reflection data. Most functions test
 * their pointer and forward to one member of the runtime's class, field or method description, so
 * that callers can chain them, as in the name of the parent of a field, without a test at each
 * step. Nothing is cached here, and apart from the vectors that callers pass in for lists nothing
 * is changed.
 */
#pragma once

// Thin queries over managed classes, methods, fields and types, each one
// operation of the runtime; null in, null (or 0, false, empty) out.

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Type.h"

#include <cstdint>
#include <string>
#include <vector>

inline const char* GetScriptingClassName(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetName() : "";
}
inline const char* GetScriptingClassNamespace(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetNamespace() : "";
}
inline const Nakri::ClassInfo* GetScriptingClassParent(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetParent() : nullptr;
}
inline const Nakri::ClassInfo* GetScriptingClassDeclaringType(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetDeclaringClass() : nullptr;
}
inline const Nakri::Image* GetScriptingClassImage(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetImage() : nullptr;
}
// The image's file name ("CorvaEngine.dll"); empty without one.
inline const char* GetScriptingClassAssemblyName(const Nakri::ClassInfo* klass)
{
    const Nakri::Image* image = GetScriptingClassImage(klass);
    // Two steps can fail here, a null class and a class without an image, and both end in the
    // empty string.
    return image != nullptr ? image->GetName().c_str() : "";
}
inline bool IsScriptingValueType(const Nakri::ClassInfo* klass)
{
    // False covers the null class as well, so a false answer alone does not prove that the class
    // is a reference type. The same holds for the other yes-or-no queries below.
    return klass != nullptr && klass->IsValueType();
}
inline bool IsScriptingClassEnum(const Nakri::ClassInfo* klass)
{
    return klass != nullptr && klass->IsEnum();
}
inline bool IsScriptingClassInterface(const Nakri::ClassInfo* klass)
{
    return klass != nullptr && klass->IsInterface();
}
inline bool IsScriptingClassAbstract(const Nakri::ClassInfo* klass)
{
    return klass != nullptr && klass->IsAbstract();
}
// A generic type definition.
inline bool IsScriptingClassGeneric(const Nakri::ClassInfo* klass)
{
    return klass != nullptr && klass->IsGenericDefinition();
}
// An instance of a generic type.
inline bool IsScriptingClassInflated(const Nakri::ClassInfo* klass)
{
    return klass != nullptr && klass->IsInflated();
}
inline uint32_t GetScriptingClassFlags(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetTypeAttributes() : 0;
}
inline uint32_t GetScriptingClassInstanceSize(const Nakri::ClassInfo* klass)
{
    // Zero stands for a null class, so test for it before using the result as an allocation size
    // or a divisor.
    return klass != nullptr ? klass->GetInstanceSize() : 0;
}
// Bytes per element of an array of the class: a reference, or the value.
inline uint32_t GetScriptingArrayElementSize(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetElementSize() : 0;
}
// Derives from, implements or is the base.
inline bool IsScriptingSubclassOf(const Nakri::ClassInfo* klass, const Nakri::ClassInfo* base)
{
    // The second argument makes interfaces count, which is how a class is matched against a
    // callback interface. A null base gives false, so a base class that was not found matches
    // nothing.
    return klass != nullptr && base != nullptr && klass->IsSubclassOf(base, true);
}
// The parent is in the base chain; interfaces do not count.
inline bool ScriptingClassHasParent(const Nakri::ClassInfo* klass, const Nakri::ClassInfo* parent)
{
    return klass != nullptr && parent != nullptr && klass->IsSubclassOf(parent, false);
}
inline bool ScriptingClassHasAttribute(const Nakri::ClassInfo* klass, const Nakri::ClassInfo* attribute)
{
    // A null attribute class gives false: when the lookup of an optional attribute failed, nothing
    // counts as marked. Field analysis for serialization relies on this instead of testing each
    // attribute class first.
    return klass != nullptr && attribute != nullptr && klass->HasAttribute(attribute);
}
inline bool ScriptingFieldHasAttribute(const Nakri::FieldInfo* field, const Nakri::ClassInfo* attribute)
{
    return field != nullptr && attribute != nullptr && field->HasAttribute(attribute);
}
inline bool ScriptingMethodHasAttribute(const Nakri::MethodInfo* method, const Nakri::ClassInfo* attribute)
{
    return method != nullptr && attribute != nullptr && method->HasAttribute(attribute);
}
// Appended in declaration order.
inline void GetScriptingClassMethods(const Nakri::ClassInfo* klass, std::vector<const Nakri::MethodInfo*>& out)
{
    // The vector is not cleared, so one vector can collect the methods of several classes in turn;
    // a caller that reuses it for a new query clears it first.
    if (klass != nullptr)
        out.insert(out.end(), klass->GetMethods().begin(), klass->GetMethods().end());
}
inline void GetScriptingClassFields(const Nakri::ClassInfo* klass, std::vector<const Nakri::FieldInfo*>& out)
{
    // The serializer relies on a class giving just its own fields here, because it walks the
    // parent classes itself and would otherwise meet inherited fields twice.
    if (klass != nullptr)
        out.insert(out.end(), klass->GetFields().begin(), klass->GetFields().end());
}
inline void GetScriptingClassNestedTypes(const Nakri::ClassInfo* klass, std::vector<const Nakri::ClassInfo*>& out)
{
    if (klass != nullptr)
        out.insert(out.end(), klass->GetNestedClasses().begin(), klass->GetNestedClasses().end());
}
inline const Nakri::FieldInfo* GetScriptingClassField(const Nakri::ClassInfo* klass, const char* name)
{
    // Null means either that the class was null or that it has no field of that name; the result
    // does not tell the two apart.
    return klass != nullptr ? klass->FindField(name) : nullptr;
}
inline const Nakri::ClassInfo* GetScriptingEnumUnderlyingType(const Nakri::ClassInfo* klass)
{
    // For an enum declared over byte this is the class of byte, whose type code then says how the
    // value is stored.
    return klass != nullptr ? klass->GetEnumUnderlyingClass() : nullptr;
}
inline System::Type* GetScriptingSystemType(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetSystemType() : nullptr;
}
inline const Nakri::ClassInfo* GetScriptingClassFromSystemType(const System::Type* type)
{
    // The pointer goes to the runtime untested, unlike in the functions around it, so the answer
    // for null is the runtime's own.
    return Nakri::GetClassFromSystemType(type);
}
// The class of a type: for an array class, its element class.
inline const Nakri::ClassInfo* GetScriptingClassFromType(const Nakri::ClassInfo* klass)
{
    // One level is removed, not all of them: int[] gives int, int[][] gives int[], and int itself
    // comes back unchanged.
    return klass != nullptr && klass->IsArray() ? klass->GetElementClass() : klass;
}
inline Nakri::TypeCode GetScriptingTypeEnum(const Nakri::ClassInfo* klass)
{
    // The end marker stands for null, so a switch or comparison over real type codes does not
    // match it.
    return klass != nullptr ? klass->GetTypeCode() : Nakri::kTypeCodeEnd;
}
inline std::string GetScriptingTypeName(const Nakri::ClassInfo* klass)
{
    // Returned by value, unlike the plain names above, so the caller owns the text.
    return klass != nullptr ? klass->GetTypeName() : std::string();
}
inline const char* GetScriptingFieldName(const Nakri::FieldInfo* field)
{
    return field != nullptr ? field->GetName() : "";
}
inline const Nakri::ClassInfo* GetScriptingFieldParent(const Nakri::FieldInfo* field)
{
    return field != nullptr ? field->GetParent() : nullptr;
}
inline int32_t GetScriptingFieldOffset(const Nakri::FieldInfo* field)
{
    // Instance offsets count from the start of the object and include its 16-byte header, so the
    // first instance field is at 16. Code that addresses a field inside an unboxed value has to
    // take the header off again.
    return field != nullptr ? field->GetOffset() : 0;
}
inline const Nakri::ClassInfo* GetScriptingFieldType(const Nakri::FieldInfo* field)
{
    return field != nullptr ? field->GetType() : nullptr;
}
inline uint32_t GetScriptingFieldFlags(const Nakri::FieldInfo* field)
{
    return field != nullptr ? field->GetFlags() : 0;
}
inline const char* GetScriptingMethodName(const Nakri::MethodInfo* method)
{
    return method != nullptr ? method->GetName() : "";
}
inline int32_t GetScriptingMethodParamCount(const Nakri::MethodInfo* method)
{
    return method != nullptr ? method->GetParameterCount() : 0;
}
inline const Nakri::ClassInfo* GetScriptingMethodParamType(const Nakri::MethodInfo* method, int32_t index)
{
    // Only the method is tested; the index is passed on as given and has to lie below
    // GetScriptingMethodParamCount.
    return method != nullptr ? method->GetParameter(index).type : nullptr;
}
inline const Nakri::ClassInfo* GetScriptingMethodClass(const Nakri::MethodInfo* method)
{
    return method != nullptr ? method->GetClass() : nullptr;
}
inline const Nakri::ClassInfo* GetScriptingMethodReturnType(const Nakri::MethodInfo* method)
{
    return method != nullptr ? method->GetReturnType() : nullptr;
}
inline bool IsScriptingMethodInstance(const Nakri::MethodInfo* method)
{
    // For a null method this is false too, so the negation must not be read as static.
    return method != nullptr && !method->IsStatic();
}
inline const Nakri::ClassInfo* GetScriptingObjectClass(const System::Object* object)
{
    // This is the class the object was created as, which may derive from the type of the field or
    // parameter that holds it.
    return object != nullptr ? object->GetClass() : nullptr;
}
inline const Nakri::MethodInfo* GetScriptingVirtualMethod(const System::Object* object, const Nakri::MethodInfo* method)
{
    // Finds the implementation that a virtual or interface call on this object would reach. The
    // serializer compares the result with the method it passed in to see whether there is an
    // implementation at all.
    return Nakri::GetVirtualMethod(object, method);
}
inline const Nakri::Image* GetCorlibImage()
{
    return Nakri::GetCorlibImage();
}
inline Nakri::Domain* GetScriptingRootDomain()
{
    return Nakri::GetRootDomain();
}
