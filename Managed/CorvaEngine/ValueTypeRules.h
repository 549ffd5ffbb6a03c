#pragma once

// What the engine's value types share: the float rule of Equals, the hash of
// their float fields, the boxed-argument test, and the vectors' equality
// tolerance and normalisation threshold.

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"

#include <bit>
#include <cstdint>

// What the value types' declarations name.
namespace System
{
class String;
}
namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine::ValueRules
{
// Two vectors are equal when their squared distance is below this: the
// largest float below 1e-10.
inline constexpr float kVectorEqualityTolerance = 9.99999944e-11f;
// A vector at most this long normalises to zero.
inline constexpr float kNormalizeThreshold = 1e-05f;

// The storage of an enum's named constant, registered as its static field.
template <auto kValue> inline constexpr decltype(kValue) kEnumConstant = kValue;

// A field's part of a hash: its bit pattern, so 0 and -0 hash differently.
inline int32_t Hash(float value)
{
    return std::bit_cast<int32_t>(value);
}

// h(a) ^ h(b) << 2 ^ h(c) >> 2 ^ h(d) >> 1, the right shifts arithmetic.
inline int32_t CombineHashes(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return a ^ int32_t(uint32_t(b) << 2) ^ (c >> 2) ^ (d >> 1);
}

// Equals of two fields: equal values, or both NaN.
inline bool FieldEquals(float a, float b)
{
    return Nakri::ValueEquals(a, b);
}

// The value inside other when it is a box of exactly T, else null.
template <class T> const T* BoxedValue(const System::Object* other)
{
    if (other == nullptr || other->GetClass() != &Nakri::ValueTypeClass<T>::s_Class)
        return nullptr;
    return &static_cast<const Nakri::Box<T>*>(other)->GetValue();
}
} // namespace CorvaEngine::ValueRules
