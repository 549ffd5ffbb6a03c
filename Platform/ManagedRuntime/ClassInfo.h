#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

namespace System
{
class Array;
class Type;
} // namespace System

namespace Nakri
{
enum ClassFlags : uint32_t
{
    kClassNoFlags = 0,
    // Instances hold no managed references: the collector does not scan them.
    kClassReferenceFree = 1u << 0,
    kClassValueType = 1u << 1,
    kClassInterface = 1u << 2,
};

using ConstructFunction = System::Object* (*)(void* memory);
using ConstructArrayFunction = System::Array* (*)(void* memory);
using FinalizerFunction = void (*)(System::Object* object);

struct ClassDescription;
class ClassInfo;
class FieldInfo;
class MethodInfo;
class Image;
struct ClassMetadata;
struct AttributeInfo;

// ECMA-335 element-type codes.
enum TypeCode : uint8_t
{
    kTypeCodeEnd = 0x00,
    kTypeCodeVoid = 0x01,
    kTypeCodeBoolean = 0x02,
    kTypeCodeChar = 0x03,
    kTypeCodeI1 = 0x04,
    kTypeCodeU1 = 0x05,
    kTypeCodeI2 = 0x06,
    kTypeCodeU2 = 0x07,
    kTypeCodeI4 = 0x08,
    kTypeCodeU4 = 0x09,
    kTypeCodeI8 = 0x0a,
    kTypeCodeU8 = 0x0b,
    kTypeCodeR4 = 0x0c,
    kTypeCodeR8 = 0x0d,
    kTypeCodeString = 0x0e,
    kTypeCodeValueType = 0x11,
    kTypeCodeClass = 0x12,
    kTypeCodeGenericInstance = 0x15,
    kTypeCodeIntPtr = 0x18,
    kTypeCodeObject = 0x1c,
    kTypeCodeSZArray = 0x1d,
};

// ECMA-335 type attributes, as the class records keep them.
enum TypeAttributes : uint32_t
{
    kTypeNotPublic = 0x0,
    kTypePublic = 0x1,
    kTypeNestedPublic = 0x2,
    kTypeVisibilityMask = 0x7,
    kTypeInterface = 0x20,
    kTypeAbstract = 0x80,
    kTypeSealed = 0x100,
    kTypeSerializable = 0x2000,
};

namespace Detail
{
// The first prefixLength elements are copied from prefix (memory outside the
// new array), the rest zeroed.
System::Array* NewArrayWith(const ClassInfo* elementClass, int32_t length, ConstructArrayFunction construct,
                            const void* prefix = nullptr, int32_t prefixLength = 0);
}

// The record of a managed class. Records are constant-initialised statics
// (see ClassDescription.h), except array classes, which the runtime makes on
// first use.
class ClassInfo
{
public:
    constexpr explicit ClassInfo(const ClassDescription& description);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const char* GetNamespace() const { return m_Namespace; }
    const char* GetName() const { return m_Name; }
    // "Namespace.Name", or the name alone in the global namespace.
    std::string GetFullName() const;
    const ClassInfo* GetParent() const { return m_Parent; }

    // What the class's registration in an image records; a class that no
    // image registered has none of it (null image, no members, attributes 0).
    const Image* GetImage() const;
    // The enclosing class of a nested class, else null.
    const ClassInfo* GetDeclaringClass() const;
    // Declaration order; instance and static fields alike.
    const std::vector<const FieldInfo*>& GetFields() const;
    const std::vector<const MethodInfo*>& GetMethods() const;
    const std::vector<const ClassInfo*>& GetNestedClasses() const;
    // The interfaces this class itself declares (not those of its parents).
    const std::vector<const ClassInfo*>& GetInterfaces() const;
    const std::vector<AttributeInfo>& GetAttributes() const;
    // The first field of this class (not its parents) with the name; null
    // for none or a null name.
    const FieldInfo* FindField(const char* name) const;
    uint32_t GetTypeAttributes() const;
    bool IsInterface() const { return (m_Flags & kClassInterface) != 0; }
    bool IsAbstract() const { return (GetTypeAttributes() & kTypeAbstract) != 0; }
    bool IsSealed() const { return (GetTypeAttributes() & kTypeSealed) != 0; }
    bool IsEnum() const;
    // The integral class an enum stands for; null for other classes.
    const ClassInfo* GetEnumUnderlyingClass() const;
    // A generic type definition ("List`1" itself).
    bool IsGenericDefinition() const;
    // An instance of a generic type ("List`1" of Int32).
    bool IsInflated() const;
    // The definition of an inflated class, else null.
    const ClassInfo* GetGenericDefinition() const;
    const std::vector<const ClassInfo*>& GetGenericArguments() const;
    // Whether the class carries an attribute of the attribute class (or of a
    // class derived from it).
    bool HasAttribute(const ClassInfo* attributeClass) const;

    // For the heap scan: offsets of the instance's pointer-aligned words that
    // no registered field covers (empty for classes no image registered).
    const std::vector<uint32_t>& GetUnregisteredWords() const;

    // The element-type code of the class's type.
    TypeCode GetTypeCode() const;
    // "Namespace.Name", nested classes as "Outer+Inner", inflated classes
    // with their arguments in brackets ("List`1[System.Int32]").
    std::string GetTypeName() const;

    // The class's System.Type: one object per class, made on first request
    // and never collected.
    System::Type* GetSystemType() const;

    // The managed instance size: for a value type, the header plus the value.
    uint32_t GetInstanceSize() const { return m_InstanceSize; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsValueType() const { return (m_Flags & kClassValueType) != 0; }
    bool IsReferenceFree() const { return (m_Flags & kClassReferenceFree) != 0; }
    bool IsArray() const { return m_ElementClass != nullptr; }
    // Null unless this is an array class.
    const ClassInfo* GetElementClass() const { return m_ElementClass; }
    // The size of one element in an array of this class: the value itself for
    // a value type, a reference otherwise.
    uint32_t GetElementSize() const
    {
        return IsValueType() ? m_InstanceSize - uint32_t(System::Object::kHeaderSize) : uint32_t(sizeof(void*));
    }

    // The class's own finalizer, or the nearest inherited one.
    FinalizerFunction GetFinalizer() const;

    // A class is a subclass of itself and of everything up its parent chain;
    // with includeInterfaces, also of the interfaces that any class of the
    // chain declares, and of their interfaces.
    bool IsSubclassOf(const ClassInfo* other) const;
    bool IsSubclassOf(const ClassInfo* other, bool includeInterfaces) const;
    // Whether a reference to an instance of this class may be stored where
    // target is expected: subclasses, and arrays of references covariantly.
    bool IsAssignableTo(const ClassInfo* target) const;

    // The class of one-dimensional arrays of this class, made on first use.
    const ClassInfo* GetArrayClass() const;

    // A new instance: zeroed fields, then the default member initialisers;
    // the managed constructor does not run. Null when the allocation fails,
    // and (reported) for an abstract or array class or before the runtime
    // starts.
    System::Object* New() const;

    // A record made at run time for more instances of this class's C++ body
    // (a generic instance made for an argument no image registers): the same
    // name, size, constructor and finalizer, under parent. New stores the
    // record in the pointer word at classWordOffset of each instance, where
    // the body's GetClass reads it. No registration until one is attached
    // (Detail::RegisterRuntimeClass); never freed.
    ClassInfo* CreateSharedBodyClass(const ClassInfo* parent, uint32_t classWordOffset) const;

    // Managed instance fields start right after the 16-byte header: false,
    // reported, when the first field is elsewhere.
    bool CheckLayout(std::size_t firstFieldOffset) const;

private:
    friend class ImageRegistry;
    friend System::Array* Detail::NewArrayWith(const ClassInfo*, int32_t, ConstructArrayFunction, const void*, int32_t);
    friend System::Array* NewArray(const ClassInfo*, int32_t);

    const ClassInfo* CreateArrayClass() const;

    const char* m_Namespace;
    const char* m_Name;
    const ClassInfo* m_Parent;
    uint32_t m_InstanceSize;
    uint32_t m_Flags;
    ConstructFunction m_Construct;
    ConstructArrayFunction m_ConstructArray;
    FinalizerFunction m_Finalizer;
    const ClassInfo* m_ElementClass;
    uint32_t m_ArrayIndex;
    mutable std::atomic<const ClassInfo*> m_ArrayClass;
    TypeCode m_TypeCode;
    // Set once, when the image that registers the class loads.
    const ClassMetadata* m_Metadata = nullptr;
    mutable std::atomic<System::Type*> m_SystemType{nullptr};
    uint32_t m_ClassWordOffset = 0;
};

System::Array* NewArray(const ClassInfo* elementClass, int32_t length);

// The offset of a data member from the start of its object, from the member
// pointer (which, in the Itanium ABI, holds exactly that offset).
template <class T, class F> std::size_t FieldOffset(F T::*field)
{
    static_assert(sizeof(field) == sizeof(std::ptrdiff_t), "data member pointers are offsets");
    return static_cast<std::size_t>(std::bit_cast<std::ptrdiff_t>(field));
}
} // namespace Nakri
