/*
 * Two-component float vector with componentwise arithmetic, exact comparison and a serialization
 * hook, plus free functions for products, lengths and blending. The compound operators assign the
 * result of the matching binary operator, and Magnitude goes through SqrMagnitude to Dot, so a
 * change to a basic operation carries into the ones built on it.
 */
#pragma once

#include "Runtime/Serialization/TransferHelpers.h"

#include <cmath>

struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    /* Treats x and y as a two-element array, so y must stay directly after x. The index is not
       checked and must be 0 or 1. */
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    /* Exact comparison with no tolerance; a NaN component makes a vector unequal even to itself. */
    constexpr bool operator==(const Vector2f& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2f& o) const { return !(*this == o); }

    constexpr Vector2f operator+(const Vector2f& o) const { return Vector2f(x + o.x, y + o.y); }
    constexpr Vector2f operator-(const Vector2f& o) const { return Vector2f(x - o.x, y - o.y); }
    constexpr Vector2f operator-() const { return Vector2f(-x, -y); }
    constexpr Vector2f operator*(float s) const { return Vector2f(x * s, y * s); }
    constexpr Vector2f operator/(float s) const { return Vector2f(x / s, y / s); }
    Vector2f& operator+=(const Vector2f& o) { return *this = *this + o; }
    Vector2f& operator-=(const Vector2f& o) { return *this = *this - o; }
    Vector2f& operator*=(float s) { return *this = *this * s; }
    Vector2f& operator/=(float s) { return *this = *this / s; }

    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

inline constexpr Vector2f operator*(float s, const Vector2f& v)
{
    return v * s;
}
inline constexpr float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
inline constexpr float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
inline constexpr Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}
/* t is not clamped: from (0, 0) to (10, 20), t = 1.5 extrapolates to (15, 30). */
inline constexpr Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t)
{
    return a + (b - a) * t;
}
