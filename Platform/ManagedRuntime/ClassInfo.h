#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace System
{
class Array;
}

namespace Nakri
{
enum ClassFlags : uint32_t
{
    kClassNoFlags = 0,
    // Instances hold no managed references: the collector does not scan them.
    kClassReferenceFree = 1u << 0,
    kClassValueType = 1u << 1,
};

using ConstructFunction = System::Object* (*)(void* memory);
using ConstructArrayFunction = System::Array* (*)(void* memory);
using FinalizerFunction = void (*)(System::Object* object);

struct ClassDescription;
class ClassInfo;

namespace Detail
{
System::Array* NewArrayWith(const ClassInfo* elementClass, int32_t length, ConstructArrayFunction construct);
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

    // A class is a subclass of itself and of everything up its parent chain.
    bool IsSubclassOf(const ClassInfo* other) const;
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

    // Managed instance fields start right after the 16-byte header: false,
    // reported, when the first field is elsewhere.
    bool CheckLayout(std::size_t firstFieldOffset) const;

private:
    friend System::Array* Detail::NewArrayWith(const ClassInfo*, int32_t, ConstructArrayFunction);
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
