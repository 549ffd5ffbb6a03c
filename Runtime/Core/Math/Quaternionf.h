/*
 * Provides the quaternion value type for rotations, its inline algebra and the declarations of its
 * matrix, axis-angle and Euler conversions. Dot underlies Magnitude, Normalize and Inverse, and
 * the blending functions finish on the same operators. The type does not enforce unit length, so
 * sums and scaled values need Normalize before they serve as rotations.
 */
#pragma once

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/TransferHelpers.h"

#include <cmath>

// Declared only, because Matrix4x4f.h includes this header and including it back would be
// circular.
struct Matrix3x3f;
struct Matrix4x4f;

// A rotation; w is the scalar part. Products are Hamilton products: in a*b, b is applied first.
struct Quaternionf
{
    // The order of the four fields matters: operator[] and GetPtr index from x, so 0 to 3 mean x,
    // y, z, w. The defaults form the identity.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    // Exact comparison: q and -q differ here although they turn vectors alike.
    constexpr bool operator==(const Quaternionf& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    constexpr bool operator!=(const Quaternionf& o) const { return !(*this == o); }

    constexpr Quaternionf operator+(const Quaternionf& o) const
    {
        return Quaternionf(x + o.x, y + o.y, z + o.z, w + o.w);
    }
    constexpr Quaternionf operator-(const Quaternionf& o) const
    {
        return Quaternionf(x - o.x, y - o.y, z - o.z, w - o.w);
    }
    constexpr Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    constexpr Quaternionf operator*(float s) const { return Quaternionf(x * s, y * s, z * s, w * s); }
    constexpr Quaternionf operator/(float s) const { return Quaternionf(x / s, y / s, z / s, w / s); }

    static const char* GetTypeString() { return "Quaternionf"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    constexpr Quaternionf operator*(const Quaternionf& q) const
    {
        return Quaternionf(w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                           w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z);
    }

    static const Quaternionf identity;
};

// Defined outside the struct because a constexpr member of the struct's own type needs the type to
// be complete.
inline constexpr Quaternionf Quaternionf::identity{0.0f, 0.0f, 0.0f, 1.0f};

inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    // The length must not be zero; 0 / 0 would fill the result with NaNs.
    return q / Magnitude(q);
}
inline constexpr Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
inline Quaternionf Inverse(const Quaternionf& q)
{
    // Valid for any non-zero length: (0, 0, 0, 2) gives (0, 0, 0, 2) / 4 = (0, 0, 0, 0.5). For
    // unit q, Conjugate alone is enough.
    return Conjugate(q) / Dot(q, q);
}

// Turns v by the unit quaternion q (q * v * q^-1).
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);

// The orders in which the three Euler angles are applied, first axis first.
enum RotationOrder
{
    // Names list the axes as applied, while the product is written in reverse: kOrderXYZ is qz *
    // qy * qx.
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    // The order of the scripting API's Euler conversions.
    kOrderScripting = kOrderZXY
};

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);

Quaternionf QuaternionFromAxisAngle(const Vector3f& axis, float angle);
Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t);
Quaternionf Lerp(const Quaternionf& q1, const Quaternionf& q2, float t);
Quaternionf MultiplyQuaternions(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c);

// Euler angles in radians. Orders outside 0..5 give the identity and zero angles.
Quaternionf EulerToQuaternion(const Vector3f& euler, int order = kOrderXYZ);
// The default is not kOrderScripting, so pass that order explicitly to match scripting angles. The
// middle angle comes back within +-90 degrees, so a round trip keeps the rotation but not
// necessarily the angles.
Vector3f QuaternionToEuler(const Quaternionf& q, int order = kOrderXYZ);

Quaternionf QuaternionBetween(const Vector3f& from, const Vector3f& to);
bool LookRotationQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& q);
