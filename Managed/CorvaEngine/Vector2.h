/*
 * Defines a two-float vector whose operators are inline and return new values, leaving their
 * operands alone. Equality comes in two forms: operator== accepts a small distance, while Equals
 * goes through ComponentsEqual and compares field by field. Angle builds on get_normalized, which
 * builds on Normalize and its length threshold.
 */
#pragma once

#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cmath>
#include <cstdint>

namespace CorvaEngine
{
// Two floats, laid out as the engine's Vector2f.
struct Vector2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}
    void Set(float newX, float newY)
    {
        x = newX;
        y = newY;
    }

    static const Vector2 zeroVector;
    static const Vector2 oneVector;
    static const Vector2 upVector;
    static const Vector2 downVector;
    static const Vector2 leftVector;
    static const Vector2 rightVector;
    static const Vector2 positiveInfinityVector;
    static const Vector2 negativeInfinityVector;

    static Vector2 get_zero();
    static Vector2 get_one();
    static Vector2 get_up();
    static Vector2 get_right();

    constexpr Vector2 operator+(const Vector2& b) const { return Vector2(x + b.x, y + b.y); }
    constexpr Vector2 operator-(const Vector2& b) const { return Vector2(x - b.x, y - b.y); }
    constexpr Vector2 operator-() const { return Vector2(-x, -y); }
    constexpr Vector2 operator*(float d) const { return Vector2(x * d, y * d); }
    // A zero d is not checked for: the components become infinite or NaN.
    constexpr Vector2 operator/(float d) const { return Vector2(x / d, y / d); }
    friend constexpr Vector2 operator*(float d, const Vector2& v) { return Vector2(v.x * d, v.y * d); }
    // Within the equality tolerance; a NaN component never compares equal.
    constexpr bool operator==(const Vector2& b) const
    {
        // Comparing squares saves the root; the limit amounts to a distance of about 1e-5. A gap
        // of 0.000001 squares to 1e-12 and counts as equal, while 0.001 squares to 1e-6 and does
        // not.
        return (*this - b).get_sqrMagnitude() < ValueRules::kVectorEqualityTolerance;
    }
    constexpr bool operator!=(const Vector2& b) const { return !(*this == b); }

    float get_magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float get_sqrMagnitude() const { return x * x + y * y; }
    Vector2 get_normalized() const
    {
        // Works on a copy, so the vector asked keeps its length.
        Vector2 v = *this;
        v.Normalize();
        return v;
    }
    // Never divides by a length at or below the normalisation threshold.
    void Normalize()
    {
        // Divided first and chosen after, which compiles without a branch.
        const float m = get_magnitude();
        // For (3, 4), m is 5 and unit is (0.6, 0.8). For a zero vector this divides by zero, but
        // the test below then discards the result; a NaN length fails that test too and gives
        // zero.
        const Vector2 unit = *this / m;
        *this = m > ValueRules::kNormalizeThreshold ? unit : zeroVector;
    }

    // True only for a box of exactly Vector2 whose fields are equal (NaN
    // equal to NaN).
    bool Equals(const System::Object* other) const;
    // No tolerance here: vectors a millionth apart can be equal under operator== and still differ
    // here.
    bool ComponentsEqual(const Vector2& other) const
    {
        return ValueRules::FieldEquals(x, other.x) && ValueRules::FieldEquals(y, other.y);
    }
    // The two zeros add nothing, leaving Hash(x) ^ Hash(y) << 2. The shift makes order count: (1,
    // 0) gives 0x3F800000 and (0, 1) gives 0xFE000000.
    int32_t GetHashCode() const { return ValueRules::CombineHashes(ValueRules::Hash(x), ValueRules::Hash(y), 0, 0); }
    System::String* ToString() const;

    static Vector2 Lerp(const Vector2& a, const Vector2& b, float t)
    {
        // Keeps the result between a and b: from (0, 0) to (10, 20), t = 0.25 gives (2.5, 5) and t
        // = 1.5 gives (10, 20).
        t = Mathf::Clamp01(t);
        return Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return Vector2(a.x * b.x, a.y * b.y); }
    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    // Degrees in [0, 180]; 90 against a zero vector.
    static float Angle(const Vector2& from, const Vector2& to)
    {
        // Rounding can push the dot product of two unit vectors slightly past 1, where the arc
        // cosine is NaN, hence the clamp. A zero vector stays zero when normalised, so the cosine
        // is 0 and the angle 90.
        const float cosine = Mathf::Clamp(Dot(from.get_normalized(), to.get_normalized()), -1.0f, 1.0f);
        return Mathf::Acos(cosine) * Mathf::Rad2Deg;
    }
    static float Distance(const Vector2& a, const Vector2& b) { return (a - b).get_magnitude(); }
    static constexpr float SqrMagnitude(const Vector2& v) { return v.x * v.x + v.y * v.y; }

    static void Register(Nakri::ImageBuilder& image);
};

// Defined after the struct because a type is incomplete inside its own body and cannot have
// constexpr members of itself there.
inline constexpr Vector2 Vector2::zeroVector{0.0f, 0.0f};
inline constexpr Vector2 Vector2::oneVector{1.0f, 1.0f};
inline constexpr Vector2 Vector2::upVector{0.0f, 1.0f};
inline constexpr Vector2 Vector2::downVector{0.0f, -1.0f};
inline constexpr Vector2 Vector2::leftVector{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::rightVector{1.0f, 0.0f};
// Infinity minus infinity is NaN, so operator== is false for this vector even against itself,
// while ComponentsEqual is true.
inline constexpr Vector2 Vector2::positiveInfinityVector{Mathf::Infinity, Mathf::Infinity};
inline constexpr Vector2 Vector2::negativeInfinityVector{Mathf::NegativeInfinity, Mathf::NegativeInfinity};

inline Vector2 Vector2::get_zero()
{
    return zeroVector;
}
inline Vector2 Vector2::get_one()
{
    return oneVector;
}
inline Vector2 Vector2::get_up()
{
    return upVector;
}
inline Vector2 Vector2::get_right()
{
    return rightVector;
}
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Vector2);
