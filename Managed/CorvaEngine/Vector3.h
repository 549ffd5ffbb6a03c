/*
 * Defines the three-float vector value that scripts and engine code share, with its operators and
 * geometric helpers. Most of it is inline arithmetic that returns new values, and the longer
 * helpers build on Dot, Magnitude and SqrMagnitude. Lengths that are only compared stay squared,
 * which saves the square root. There are two notions of equality: the operators work with a
 * tolerance, while Equals and the hash work field by field. The constants are declared inside the
 * class and defined after it, once the type is complete.
 */
#pragma once

#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cmath>
#include <cstdint>

namespace CorvaEngine
{
// Three floats, laid out as the engine's Vector3f.
struct Vector3
{
    // The order and size of these fields are checked against Vector3f in the source file, so
    // adding or moving one stops the build.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    constexpr Vector3(float inX, float inY) : x(inX), y(inY), z(0.0f) {}
    // Both conversions are implicit, as in scripts.
    constexpr Vector3(const Vector2& v) : x(v.x), y(v.y), z(0.0f) {}
    // Drops z without a cast, so (1, 2, 3) passed where a Vector2 is expected arrives as (1, 2).
    constexpr operator Vector2() const { return Vector2(x, y); }
    void Set(float newX, float newY, float newZ)
    {
        x = newX;
        y = newY;
        z = newZ;
    }

    // A class cannot hold a constexpr member of its own, still incomplete type, so these are plain
    // const here and become constexpr at their definitions below.
    static const Vector3 zeroVector;
    static const Vector3 oneVector;
    static const Vector3 upVector;
    static const Vector3 downVector;
    static const Vector3 leftVector;
    static const Vector3 rightVector;
    static const Vector3 forwardVector;
    static const Vector3 backVector;
    static const Vector3 positiveInfinityVector;
    static const Vector3 negativeInfinityVector;

    static Vector3 get_zero();
    static Vector3 get_one();
    static Vector3 get_forward();
    static Vector3 get_up();

    constexpr Vector3 operator+(const Vector3& b) const { return Vector3(x + b.x, y + b.y, z + b.z); }
    constexpr Vector3 operator-(const Vector3& b) const { return Vector3(x - b.x, y - b.y, z - b.z); }
    constexpr Vector3 operator-() const { return Vector3(-x, -y, -z); }
    constexpr Vector3 operator*(float d) const { return Vector3(x * d, y * d, z * d); }
    constexpr Vector3 operator/(float d) const { return Vector3(x / d, y / d, z / d); }
    friend constexpr Vector3 operator*(float d, const Vector3& v) { return Vector3(v.x * d, v.y * d, v.z * d); }
    // Within the equality tolerance; a NaN component never compares equal.
    constexpr bool operator==(const Vector3& b) const
    {
        // The tolerance bounds the squared distance of the whole vector, not each component.
        // Equality is therefore not transitive: a may equal b and b equal c while a and c differ.
        // Infinite components subtract to NaN, so positiveInfinityVector does not compare equal to
        // itself.
        return SqrMagnitude(*this - b) < ValueRules::kVectorEqualityTolerance;
    }
    // Being the plain negation, this is true whenever a component is NaN.
    constexpr bool operator!=(const Vector3& b) const { return !(*this == b); }

    float get_magnitude() const { return Magnitude(*this); }
    constexpr float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    Vector3 get_normalized() const { return Normalize(*this); }

    // True only for a box of exactly Vector3 whose fields are equal (NaN
    // equal to NaN).
    bool Equals(const System::Object* other) const;
    // Can disagree with operator==, which rejects NaN where this accepts a matching pair. Use this
    // one where the answer has to agree with GetHashCode.
    bool ComponentsEqual(const Vector3& other) const
    {
        return ValueRules::FieldEquals(x, other.x) && ValueRules::FieldEquals(y, other.y) &&
               ValueRules::FieldEquals(z, other.z);
    }
    int32_t GetHashCode() const
    {
        // CombineHashes takes four hashes; the constant 0 fills the place that Vector4 gives to w.
        return ValueRules::CombineHashes(ValueRules::Hash(x), ValueRules::Hash(y), ValueRules::Hash(z), 0);
    }
    System::String* ToString() const;

    static Vector3 Lerp(const Vector3& a, const Vector3& b, float t)
    {
        // Without the clamp the blend would run past its ends: a t of 1.5 gives the same result as
        // 1.
        t = Mathf::Clamp01(t);
        return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    }
    // Returns target itself once it is within reach; a negative step moves
    // away from it.
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta)
    {
        const Vector3 delta = target - current;
        const float m = delta.get_magnitude();
        // The second test matters when the points coincide and the step is negative: 0 <= -1 is
        // false, and the division below would then be 0 / 0.
        if (m <= maxDistanceDelta || m < MathfLimits::MinDenormal)
            return target;
        // From (0, 0, 0) to (10, 0, 0) a step of 3 gives (3, 0, 0) and a step of -3 gives (-3, 0,
        // 0).
        return current + delta / m * maxDistanceDelta;
    }
    // One step of a critically damped spring towards target; never passes
    // it. A step of deltaTime 0 leaves a finite velocity finite.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                              float maxSpeed, float deltaTime);
    // No speed limit, over this frame's delta time.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime);
    // t clamped to [0, 1]: the direction turns and the length blends.
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    // Takes addresses because the engine reads and writes the vectors in place; value receives the
    // result, so it must point to storage that outlives the call.
    static void INTERNAL_CALL_Slerp(Vector3* a, Vector3* b, float t, Vector3* value);
    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b)
    {
        return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
    }
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b)
    {
        // The order of the operands sets the sign: rightVector with upVector gives forwardVector,
        // and swapping them gives backVector.
        return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
    static constexpr Vector3 Reflect(const Vector3& inDirection, const Vector3& inNormal)
    {
        // Expects a normal of length 1, which is not enforced here. Direction (1, -1, 0) on normal
        // (0, 1, 0) has a dot product of -1, so twice the normal is added, giving (1, 1, 0).
        return inDirection + inNormal * (-2.0f * Dot(inNormal, inDirection));
    }
    // Never divides by a length at or below the normalisation threshold.
    static Vector3 Normalize(const Vector3& v)
    {
        // Divided first and chosen after, which compiles without a branch.
        const float m = Magnitude(v);
        const Vector3 unit = v / m;
        // For a zero vector the quotients above are NaN and are discarded here. A NaN length fails
        // the comparison as well, so it also yields zeroVector.
        return m > ValueRules::kNormalizeThreshold ? unit : zeroVector;
    }
    static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static float Distance(const Vector3& a, const Vector3& b) { return Magnitude(a - b); }
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength)
    {
        // Comparing squares leaves the square root to vectors that are really shortened. With a
        // limit of 1, (3, 4, 0) has 25 > 1 and becomes (0.6, 0.8, 0); with a limit of 10 it comes
        // back unchanged.
        return SqrMagnitude(v) > maxLength * maxLength ? v.get_normalized() * maxLength : v;
    }
    static float Magnitude(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
    static constexpr float SqrMagnitude(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
    static Vector3 Min(const Vector3& a, const Vector3& b)
    {
        // Works per component, so the result may be neither input: (1, 5, 0) and (2, 3, 0) give
        // (1, 3, 0).
        return Vector3(Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z));
    }
    static Vector3 Max(const Vector3& a, const Vector3& b)
    {
        return Vector3(Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z));
    }

    static void Register(Nakri::ImageBuilder& image);
};

// Being inline, these definitions can sit in a header that many sources include and still name one
// object each.
inline constexpr Vector3 Vector3::zeroVector{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::oneVector{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::upVector{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::downVector{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::leftVector{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::rightVector{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::forwardVector{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::backVector{0.0f, 0.0f, -1.0f};
inline constexpr Vector3 Vector3::positiveInfinityVector{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
inline constexpr Vector3 Vector3::negativeInfinityVector{Mathf::NegativeInfinity, Mathf::NegativeInfinity,
                                                         Mathf::NegativeInfinity};

// The getters return copies, so a caller that changes the result leaves the shared constant alone.
inline Vector3 Vector3::get_zero()
{
    return zeroVector;
}
inline Vector3 Vector3::get_one()
{
    return oneVector;
}
inline Vector3 Vector3::get_forward()
{
    return forwardVector;
}
inline Vector3 Vector3::get_up()
{
    return upVector;
}
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Vector3);
