#pragma once

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Object.h"

#include <limits>
#include <type_traits>
#include <utility>

// Checked casts and checked arithmetic of managed code.
namespace Nakri
{
// Whether the object is an instance of the class (null is an instance of nothing).
inline bool IsInstanceOf(const System::Object* object, const ClassInfo* klass)
{
    if (object == nullptr)
        return false;
    const ClassInfo* objectClass = object->GetClass();
    return objectClass == klass || objectClass->IsAssignableTo(klass);
}

// The object as a T, or null when it is null or not a T.
template <class T> T* TryCast(System::Object* object)
{
    return IsInstanceOf(object, T::StaticClass()) ? static_cast<T*>(object) : nullptr;
}

// The object as a T: null stays null, an object of another class raises
// InvalidCastException naming both classes.
template <class T> T* Cast(System::Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (!IsInstanceOf(object, T::StaticClass()))
        RaiseInvalidCastException(object->GetClass(), T::StaticClass());
    return static_cast<T*>(object);
}

// Integer arithmetic that raises OverflowException instead of wrapping.
template <class T, class Operation> T CheckedOperation(T a, T b, Operation overflows)
{
    static_assert(std::is_integral_v<T>);
    T result;
    if (overflows(a, b, &result))
        RaiseOverflowException();
    return result;
}

template <class T> T CheckedAdd(T a, T b)
{
    return CheckedOperation(a, b, [](T x, T y, T* result) { return __builtin_add_overflow(x, y, result); });
}

template <class T> T CheckedSubtract(T a, T b)
{
    return CheckedOperation(a, b, [](T x, T y, T* result) { return __builtin_sub_overflow(x, y, result); });
}

template <class T> T CheckedMultiply(T a, T b)
{
    return CheckedOperation(a, b, [](T x, T y, T* result) { return __builtin_mul_overflow(x, y, result); });
}

// A conversion to an integer type that raises OverflowException when the
// value (truncated towards zero, for floating-point values) does not fit;
// NaN never fits.
template <class To, class From> To CheckedConvert(From value)
{
    static_assert(std::is_integral_v<To> && !std::is_same_v<To, bool>);
    if constexpr (std::is_integral_v<From>)
    {
        if (!std::in_range<To>(value))
            RaiseOverflowException();
    }
    else
    {
        static_assert(std::is_floating_point_v<From>);
        // Exact bounds: long double holds every 64-bit integer.
        const long double wide = value;
        const long double below = static_cast<long double>(std::numeric_limits<To>::min()) - 1.0L;
        const long double above = static_cast<long double>(std::numeric_limits<To>::max()) + 1.0L;
        if (!(wide > below && wide < above))
            RaiseOverflowException();
    }
    return static_cast<To>(value);
}
} // namespace Nakri
