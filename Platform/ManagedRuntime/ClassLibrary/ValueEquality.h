#pragma once

// Equals and GetHashCode of the primitives, with the core library's
// results: stored hashes and dictionaries built by scripts depend on them.

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace System
{
class Object;
}

namespace Nakri
{
template <class T> class ClassBuilder;

// Floating values: equal by value, and NaN equals NaN.
template <class T> bool ValueEquals(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
        return a == b || (std::isnan(a) && std::isnan(b));
    else
        return a == b;
}

template <class T> int32_t ValueHashCode(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<int32_t>(value); // the bit pattern: 0 and -0 differ
    else if constexpr (std::is_same_v<T, double>)
    {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32));
    }
    else if constexpr (std::is_same_v<T, char16_t>)
        return int32_t(uint32_t(value) | (uint32_t(value) << 16));
    else if constexpr (std::is_same_v<T, int8_t>)
        return int32_t(value) ^ (int32_t(value) << 8);
    else if constexpr (std::is_same_v<T, int16_t>)
        return int32_t(uint32_t(uint16_t(value)) | (uint32_t(value) << 16));
    else if constexpr (sizeof(T) == 8)
        return int32_t(uint32_t(uint64_t(value)) ^ uint32_t(uint64_t(value) >> 32));
    else
        return int32_t(value);
}

// Object.Equals of a boxed primitive, enum or string against another object
// (false for another class); references compare by identity otherwise.
bool ObjectEquals(const System::Object* a, const System::Object* b);
// Object.GetHashCode of a boxed primitive, enum or string; other objects
// hash by address.
int32_t ObjectHashCode(const System::Object* value);

namespace Detail
{
// Equals (object), Equals (the primitive) and GetHashCode as managed methods
// of a primitive's class, for bool, char16_t, the integers, float and double.
template <class T> void RegisterPrimitiveEquality(ClassBuilder<T>& primitive);
} // namespace Detail
} // namespace Nakri
