#pragma once

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace System
{
// A one-dimensional managed array: bounds pointer at +16 (null: no
// multi-dimensional arrays), the 32-bit length at +24, the array class (an
// index into the runtime's table of array classes) in the 4 bytes after it,
// and the elements from +32, value-type elements inline.
class Array : public Object
{
public:
    using BaseClass = Object;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override;

    static constexpr std::size_t kElementsOffset = 32;

    int32_t GetLength() const { return m_Length; }
    // 0 for null.
    static int32_t LengthOf(const Array* array) { return array != nullptr ? array->m_Length : 0; }
    const Nakri::ClassInfo* GetElementClass() const;

    std::byte* GetElements() { return reinterpret_cast<std::byte*>(this) + kElementsOffset; }
    const std::byte* GetElements() const { return reinterpret_cast<const std::byte*>(this) + kElementsOffset; }

    // Raises IndexOutOfRangeException unless 0 <= index < length.
    void CheckIndex(int32_t index) const
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Length))
            Nakri::RaiseIndexOutOfRangeException();
    }
    // Raises ArrayTypeMismatchException when value may not be stored in an
    // array of this element class (reference arrays are covariant).
    void CheckStore(const Object* value) const;

private:
    friend Array* Nakri::Detail::NewArrayWith(const Nakri::ClassInfo*, int32_t, Nakri::ConstructArrayFunction,
                                              const void*, int32_t);

    void* m_Bounds = nullptr;
    int32_t m_Length = 0;
    uint32_t m_ClassIndex = 0;
};

static_assert(sizeof(Array) == Array::kElementsOffset, "array elements start right after the header");
} // namespace System

namespace Nakri
{
// NewArray (declared with ClassInfo) gives a new array of the element class,
// zeroed. A negative length, or a size beyond what one object may take
// (2^31 - 1 bytes), raises OverflowException; a failed allocation gives null.
// Detail::NewArrayWith does the same with a given C++ constructor.

// Typed arrays. Array<T> holds values of T inline; Array<T*> holds references
// to the managed class T. Array<Derived*> derives from Array<Base*>, as the
// managed reference arrays are covariant.
template <class T> class Array : public System::Array
{
public:
    using BaseClass = System::Array;
    static const ClassInfo* StaticClass() { return ClassOf<T>::Get()->GetArrayClass(); }

    static Array* New(int32_t length)
    {
        return static_cast<Array*>(Detail::NewArrayWith(ClassOf<T>::Get(), length, &Construct));
    }
    // The first count elements copied from elements (0 <= count <= length;
    // not this array's memory), the rest zero: a grown copy, cleared once.
    static Array* NewCopying(int32_t length, const T* elements, int32_t count)
    {
        return static_cast<Array*>(Detail::NewArrayWith(ClassOf<T>::Get(), length, &Construct, elements, count));
    }

    T& operator[](int32_t index)
    {
        CheckIndex(index);
        return GetData()[index];
    }
    const T& operator[](int32_t index) const
    {
        CheckIndex(index);
        return GetData()[index];
    }

    T* GetData() { return reinterpret_cast<T*>(GetElements()); }
    const T* GetData() const { return reinterpret_cast<const T*>(GetElements()); }

    static System::Array* Construct(void* memory) { return ::new (memory) Array(); }
};

// An element of a reference array: reads give the reference, stores check
// the element class first.
template <class T> class ArrayElement
{
public:
    ArrayElement(System::Array* array, T** slot) : m_Array(array), m_Slot(slot) {}

    operator T*() const { return *m_Slot; }
    T* operator->() const { return *m_Slot; }

    ArrayElement& operator=(T* value)
    {
        m_Array->CheckStore(value);
        *m_Slot = value;
        return *this;
    }
    ArrayElement& operator=(const ArrayElement& other) { return *this = static_cast<T*>(other); }

private:
    System::Array* m_Array;
    T** m_Slot;
};

namespace Detail
{
template <class T> struct ReferenceArrayBase
{
    using Type = Array<typename T::BaseClass*>;
};
template <> struct ReferenceArrayBase<System::Object>
{
    using Type = System::Array;
};
} // namespace Detail

template <class T> class Array<T*> : public Detail::ReferenceArrayBase<T>::Type
{
public:
    using BaseClass = typename Detail::ReferenceArrayBase<T>::Type;
    static const ClassInfo* StaticClass() { return ClassOf<T*>::Get()->GetArrayClass(); }

    static Array* New(int32_t length)
    {
        return static_cast<Array*>(Detail::NewArrayWith(ClassOf<T*>::Get(), length, &Construct));
    }
    static Array* NewCopying(int32_t length, T* const* elements, int32_t count)
    {
        return static_cast<Array*>(Detail::NewArrayWith(ClassOf<T*>::Get(), length, &Construct, elements, count));
    }

    ArrayElement<T> operator[](int32_t index)
    {
        this->CheckIndex(index);
        return ArrayElement<T>(this, GetData() + index);
    }
    T* operator[](int32_t index) const
    {
        this->CheckIndex(index);
        return GetData()[index];
    }

    // Unchecked access: stores through it skip the element-class test.
    T** GetData() { return reinterpret_cast<T**>(this->GetElements()); }
    T* const* GetData() const { return reinterpret_cast<T* const*>(this->GetElements()); }

    static System::Array* Construct(void* memory) { return ::new (memory) Array(); }
};
} // namespace Nakri
