#pragma once

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace System
{
// The parent of every value type's class. It has no C++ instances of its own:
// boxed values are Nakri::Box<T>.
class ValueType
{
public:
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }

    ValueType() = delete;
};

// The parent of every enum's class.
class Enum
{
public:
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }

    Enum() = delete;
};

// A native-sized integer (System.IntPtr): distinct from int64_t, which is
// System.Int64.
struct IntPtr
{
    void* value;
};

// The return type of methods without a result.
struct Void
{
};
} // namespace System

namespace Nakri
{
// A boxed value: the value copied to +16.
template <class T> class Box : public System::Object
{
public:
    static constexpr std::size_t kValueOffset = 16;

    const ClassInfo* GetClass() const override { return &ValueTypeClass<T>::s_Class; }

    // Null when the allocation failed.
    static Box* New(const T& value)
    {
        Box* box = static_cast<Box*>(ValueTypeClass<T>::s_Class.New());
        if (box != nullptr)
            box->m_Value = value;
        return box;
    }

    T& GetValue() { return m_Value; }
    const T& GetValue() const { return m_Value; }

    static System::Object* Construct(void* memory) { return ::new (memory) Box(); }

private:
    T m_Value;
};

// The value class's box holding a copy of the value at the address; null for
// a null class, a class that is not a value type, or a failed allocation.
System::Object* BoxValue(const ClassInfo* valueClass, const void* value);
// The address of a boxed value (right after the header); null for null.
void* UnboxValue(System::Object* box);

// The value of a box of T: a null object raises NullReferenceException, a
// box of another class InvalidCastException.
template <class T> T& Unbox(System::Object* box)
{
    if (box == nullptr)
        RaiseNullReferenceException();
    const ClassInfo* valueClass = &ValueTypeClass<T>::s_Class;
    if (box->GetClass() != valueClass)
        RaiseInvalidCastException(box->GetClass(), valueClass);
    return static_cast<Box<T>*>(box)->GetValue();
}
} // namespace Nakri

// The primitive types' classes, in namespace System.
NAKRI_DECLARE_VALUE_TYPE(bool);
NAKRI_DECLARE_VALUE_TYPE(char16_t);
NAKRI_DECLARE_VALUE_TYPE(int8_t);
NAKRI_DECLARE_VALUE_TYPE(uint8_t);
NAKRI_DECLARE_VALUE_TYPE(int16_t);
NAKRI_DECLARE_VALUE_TYPE(uint16_t);
NAKRI_DECLARE_VALUE_TYPE(int32_t);
NAKRI_DECLARE_VALUE_TYPE(uint32_t);
NAKRI_DECLARE_VALUE_TYPE(int64_t);
NAKRI_DECLARE_VALUE_TYPE(uint64_t);
NAKRI_DECLARE_VALUE_TYPE(float);
NAKRI_DECLARE_VALUE_TYPE(double);
NAKRI_DECLARE_VALUE_TYPE(System::IntPtr);
NAKRI_DECLARE_VALUE_TYPE(System::Void);
