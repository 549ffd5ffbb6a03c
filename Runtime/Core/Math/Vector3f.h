/*
 * Three-component float vector with componentwise operators, a serialization hook and named
 * constants, plus free functions for products, lengths, blending and per-component limits. Lengths
 * are layered: Normalize divides by Magnitude, which is the root of SqrMagnitude, which is Dot of
 * the vector with itself. The two functions declared at the end are the only ones not defined
 * inline here.
 */
#pragma once

#include "Runtime/Serialization/TransferHelpers.h"

#include <cmath>

struct Vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads three consecutive floats, so v must point to at least that many.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    // Indexing and GetPtr both rely on x, y and z lying next to each other in this order. The
    // index is not checked and must be 0 to 2.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    constexpr bool operator==(const Vector3f& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector3f& o) const { return !(*this == o); }

    constexpr Vector3f operator+(const Vector3f& o) const { return Vector3f(x + o.x, y + o.y, z + o.z); }
    constexpr Vector3f operator-(const Vector3f& o) const { return Vector3f(x - o.x, y - o.y, z - o.z); }
    constexpr Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    constexpr Vector3f operator*(float s) const { return Vector3f(x * s, y * s, z * s); }
    constexpr Vector3f operator/(float s) const { return Vector3f(x / s, y / s, z / s); }
    Vector3f& operator+=(const Vector3f& o) { return *this = *this + o; }
    Vector3f& operator-=(const Vector3f& o) { return *this = *this - o; }
    Vector3f& operator*=(float s) { return *this = *this * s; }
    Vector3f& operator/=(float s) { return *this = *this / s; }

    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }

    // Only declared here, because Vector3f is still incomplete inside its own body; the
    // definitions follow the struct.
    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
};

// Being constexpr, these constants are ready before any dynamic initialiser runs, and inline
// allows the header in several source files.
inline constexpr Vector3f Vector3f::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3f Vector3f::xAxis{1.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::yAxis{0.0f, 1.0f, 0.0f};
inline constexpr Vector3f Vector3f::zAxis{0.0f, 0.0f, 1.0f};

inline constexpr Vector3f operator*(float s, const Vector3f& v)
{
    return v * s;
}
inline constexpr float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Order matters: xAxis with yAxis gives zAxis, and swapping the operands negates the result.
inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline constexpr float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
// v must have a non-zero length, since each component is divided by it.
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
inline constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
// t is not clamped, so values outside 0 to 1 extrapolate beyond a or b.
inline constexpr Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}
inline Vector3f Abs(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
// Works per component, so the result may equal neither input: (1, 5, 3) and (4, 2, 6) give (1, 2,
// 3). std::fmin ignores a NaN when the other value is a number.
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}

// A unit vector perpendicular to n (n need not be normalised, only non-zero).
Vector3f PerpendicularUnitVector(const Vector3f& n);

// Spherical interpolation of directions that also blends the two lengths.
Vector3f SlerpVector3(const Vector3f& from, const Vector3f& to, float t);
