/*
 * Defines the four-float vector value with componentwise arithmetic, a dot product and two forms
 * of equality. Tolerant comparison goes through a subtraction and SqrMagnitude, which is itself
 * Dot of the vector with itself; Equals and the hash go field by field instead. The constants are
 * completed after the class, where its type is whole.
 */
#pragma once

#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace CorvaEngine
{
// Four floats, laid out as the engine's Vector4f.
struct Vector4
{
    // The source file compares these offsets with Vector4f at compile time, so a field cannot be
    // moved or added here alone.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static const Vector4 zeroVector;
    static const Vector4 oneVector;
    static const Vector4 positiveInfinityVector;
    static const Vector4 negativeInfinityVector;

    constexpr Vector4 operator+(const Vector4& b) const { return Vector4(x + b.x, y + b.y, z + b.z, w + b.w); }
    constexpr Vector4 operator-(const Vector4& b) const { return Vector4(x - b.x, y - b.y, z - b.z, w - b.w); }
    constexpr Vector4 operator*(float d) const { return Vector4(x * d, y * d, z * d, w * d); }
    friend constexpr Vector4 operator*(float d, const Vector4& v)
    {
        return Vector4(v.x * d, v.y * d, v.z * d, v.w * d);
    }
    // Within the equality tolerance; a NaN component never compares equal.
    constexpr bool operator==(const Vector4& b) const
    {
        // Measures the squared distance over all four components, so small differences add up. Two
        // equal infinities subtract to NaN and compare unequal.
        return SqrMagnitude(*this - b) < ValueRules::kVectorEqualityTolerance;
    }
    constexpr bool operator!=(const Vector4& b) const { return !(*this == b); }

    // True only for a box of exactly Vector4 whose fields are equal (NaN
    // equal to NaN).
    bool Equals(const System::Object* other) const;
    bool ComponentsEqual(const Vector4& other) const
    {
        // Unlike operator==, this treats each field separately and accepts NaN against NaN.
        return ValueRules::FieldEquals(x, other.x) && ValueRules::FieldEquals(y, other.y) &&
               ValueRules::FieldEquals(z, other.z) && ValueRules::FieldEquals(w, other.w);
    }
    int32_t GetHashCode() const
    {
        // Has to cover the same four fields as ComponentsEqual, or equal values could hash
        // differently.
        return ValueRules::CombineHashes(ValueRules::Hash(x), ValueRules::Hash(y), ValueRules::Hash(z),
                                         ValueRules::Hash(w));
    }
    System::String* ToString() const;

    static constexpr float Dot(const Vector4& a, const Vector4& b)
    {
        // All four components count, w included: (1, 2, 3, 4) with itself gives 30.
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static constexpr float SqrMagnitude(const Vector4& v) { return Dot(v, v); }

    static void Register(Nakri::ImageBuilder& image);
};

// Defined outside the class because constexpr needs the complete type.
inline constexpr Vector4 Vector4::zeroVector{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::oneVector{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Vector4 Vector4::positiveInfinityVector{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity,
                                                         Mathf::Infinity};
inline constexpr Vector4 Vector4::negativeInfinityVector{Mathf::NegativeInfinity, Mathf::NegativeInfinity,
                                                         Mathf::NegativeInfinity, Mathf::NegativeInfinity};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Vector4);
