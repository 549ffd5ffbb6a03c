#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <new>
#include <type_traits>

namespace Nakri
{
// What a class record is made from. The Describe functions fill it from the
// C++ type, so that records can be constant-initialised:
//
//     constinit Nakri::ClassInfo Game::Door::s_Class{Nakri::DescribeClass<Game::Door>("Game", "Door")};
struct ClassDescription
{
    const char* nameSpace = "";
    const char* name = "";
    const ClassInfo* parent = nullptr;
    uint32_t instanceSize = 0;
    uint32_t flags = kClassNoFlags;
    // Null for classes without instances of their own (abstract classes).
    ConstructFunction construct = nullptr;
    // Constructs the header of an array of this class.
    ConstructArrayFunction constructArray = nullptr;
    FinalizerFunction finalizer = nullptr;
    // Array classes only.
    const ClassInfo* elementClass = nullptr;
    uint32_t arrayIndex = 0;
    // Value types: a primitive's own code, else the value-type code. Other
    // classes' codes follow from what they are.
    TypeCode typeCode = kTypeCodeClass;
    // Non-zero for a class that shares its C++ body with others: New stores
    // the record in the pointer word at this offset of each instance.
    uint32_t classWordOffset = 0;
};

constexpr ClassInfo::ClassInfo(const ClassDescription& description)
    : m_Namespace(description.nameSpace), m_Name(description.name), m_Parent(description.parent),
      m_InstanceSize(description.instanceSize), m_Flags(description.flags), m_Construct(description.construct),
      m_ConstructArray(description.constructArray), m_Finalizer(description.finalizer),
      m_ElementClass(description.elementClass), m_ArrayIndex(description.arrayIndex), m_ArrayClass(nullptr),
      m_TypeCode(description.typeCode), m_ClassWordOffset(description.classWordOffset)
{
}

// A reference class: T derives from System::Object through NAKRI_CLASS, and
// its parent record is that of its C++ base.
template <class T>
constexpr ClassDescription DescribeClass(const char* nameSpace, const char* name, uint32_t flags = kClassNoFlags,
                                         FinalizerFunction finalizer = nullptr)
{
    static_assert(std::is_base_of_v<System::Object, T>, "managed classes derive from System::Object");
    static_assert(alignof(T) <= 16, "the collector aligns objects to 16 bytes");
    ClassDescription description;
    description.nameSpace = nameSpace;
    description.name = name;
    if constexpr (!std::is_same_v<T, System::Object>)
    {
        static_assert(std::is_base_of_v<typename T::BaseClass, T>, "BaseClass names the C++ base");
        description.parent = &T::BaseClass::s_Class;
    }
    description.instanceSize = uint32_t(sizeof(T));
    description.flags = flags & ~uint32_t(kClassValueType);
    if constexpr (!std::is_abstract_v<T>)
        description.construct = [](void* memory) -> System::Object* { return ::new (memory) T(); };
    description.constructArray = &Array<T*>::Construct;
    description.finalizer = finalizer;
    return description;
}

// The element-type code of a value type T.
template <class T> constexpr TypeCode ValueTypeCode()
{
    if constexpr (std::is_same_v<T, bool>)
        return kTypeCodeBoolean;
    else if constexpr (std::is_same_v<T, char16_t>)
        return kTypeCodeChar;
    else if constexpr (std::is_same_v<T, int8_t>)
        return kTypeCodeI1;
    else if constexpr (std::is_same_v<T, uint8_t>)
        return kTypeCodeU1;
    else if constexpr (std::is_same_v<T, int16_t>)
        return kTypeCodeI2;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return kTypeCodeU2;
    else if constexpr (std::is_same_v<T, int32_t>)
        return kTypeCodeI4;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return kTypeCodeU4;
    else if constexpr (std::is_same_v<T, int64_t>)
        return kTypeCodeI8;
    else if constexpr (std::is_same_v<T, uint64_t>)
        return kTypeCodeU8;
    else if constexpr (std::is_same_v<T, float>)
        return kTypeCodeR4;
    else if constexpr (std::is_same_v<T, double>)
        return kTypeCodeR8;
    else if constexpr (std::is_same_v<T, System::IntPtr>)
        return kTypeCodeIntPtr;
    else if constexpr (std::is_same_v<T, System::Void>)
        return kTypeCodeVoid;
    else
        return kTypeCodeValueType;
}

// A value type: its boxes are Box<T>, its arrays hold the values inline.
template <class T>
constexpr ClassDescription DescribeValueType(const char* nameSpace, const char* name, uint32_t flags = kClassNoFlags,
                                             const ClassInfo* parent = &System::ValueType::s_Class)
{
    static_assert(std::is_trivially_copyable_v<T>, "values are copied bytewise");
    static_assert(alignof(T) <= 16, "the collector aligns objects to 16 bytes");
    ClassDescription description;
    description.nameSpace = nameSpace;
    description.name = name;
    description.parent = parent;
    description.instanceSize = uint32_t(System::Object::kHeaderSize + sizeof(T));
    description.flags = flags | kClassValueType;
    description.construct = &Box<T>::Construct;
    description.constructArray = &Array<T>::Construct;
    description.typeCode = ValueTypeCode<T>();
    return description;
}

// An enum: a value type of namespace's choosing whose parent is System.Enum.
template <class T> constexpr ClassDescription DescribeEnum(const char* nameSpace, const char* name)
{
    static_assert(std::is_enum_v<T>, "DescribeEnum takes an enum");
    return DescribeValueType<T>(nameSpace, name, kClassReferenceFree, &System::Enum::s_Class);
}

// An interface: no instances, no parent; arrays of it hold references.
constexpr ClassDescription DescribeInterface(const char* nameSpace, const char* name)
{
    ClassDescription description;
    description.nameSpace = nameSpace;
    description.name = name;
    description.instanceSize = uint32_t(System::Object::kHeaderSize);
    description.flags = kClassInterface | kClassReferenceFree;
    description.constructArray = &Array<System::Object*>::Construct;
    return description;
}

// A class that has no instances and no C++ type of its own (System.ValueType)
// or whose instances are made otherwise (System.Array).
constexpr ClassDescription DescribeAbstractClass(const char* nameSpace, const char* name, const ClassInfo* parent,
                                                 uint32_t instanceSize, ConstructArrayFunction constructArray)
{
    ClassDescription description;
    description.nameSpace = nameSpace;
    description.name = name;
    description.parent = parent;
    description.instanceSize = instanceSize;
    description.constructArray = constructArray;
    return description;
}
} // namespace Nakri
