/*
 * Four-component float vector with componentwise operators, exact comparison and a serialization
 * hook, plus free functions for scaling from the left, dot product and blending. All four
 * components are treated alike: w gets no special meaning in the arithmetic, and nothing here
 * divides by it. A Vector3f can be widened by supplying w.
 */
#pragma once

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/TransferHelpers.h"

struct Vector4f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    /* Keeps the three components of v and appends inW: (1, 2, 3) with 1 becomes (1, 2, 3, 1). */
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    /* Relies on the four floats being adjacent in declaration order; i must be 0 to 3 and is not
       checked. */
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    constexpr bool operator==(const Vector4f& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    constexpr bool operator!=(const Vector4f& o) const { return !(*this == o); }

    constexpr Vector4f operator+(const Vector4f& o) const { return Vector4f(x + o.x, y + o.y, z + o.z, w + o.w); }
    constexpr Vector4f operator-(const Vector4f& o) const { return Vector4f(x - o.x, y - o.y, z - o.z, w - o.w); }
    constexpr Vector4f operator-() const { return Vector4f(-x, -y, -z, -w); }
    constexpr Vector4f operator*(float s) const { return Vector4f(x * s, y * s, z * s, w * s); }
    constexpr Vector4f operator/(float s) const { return Vector4f(x / s, y / s, z / s, w / s); }

    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

inline constexpr Vector4f operator*(float s, const Vector4f& v)
{
    return v * s;
}
/* Includes the w product, so it differs from the three-component Dot unless one w is zero. */
inline constexpr float Dot(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline constexpr Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t)
{
    return a + (b - a) * t;
}
