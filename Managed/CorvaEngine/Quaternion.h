#pragma once

#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace CorvaEngine
{
// A rotation as four floats, laid out as the engine's Quaternionf. Nothing
// normalises a quaternion built by hand.
struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static const Quaternion identityQuaternion;
    static Quaternion get_identity();

    // The Hamilton product: rhs is applied first.
    constexpr Quaternion operator*(const Quaternion& rhs) const
    {
        return Quaternion(w * rhs.x + x * rhs.w + y * rhs.z - z * rhs.y, w * rhs.y + y * rhs.w + z * rhs.x - x * rhs.z,
                          w * rhs.z + z * rhs.w + x * rhs.y - y * rhs.x, w * rhs.w - x * rhs.x - y * rhs.y - z * rhs.z);
    }
    // The point turned by this rotation.
    constexpr Vector3 operator*(const Vector3& point) const
    {
        const float x2 = x * 2.0f, y2 = y * 2.0f, z2 = z * 2.0f;
        const float xx = x * x2, yy = y * y2, zz = z * z2;
        const float xy = x * y2, xz = x * z2, yz = y * z2;
        const float wx = w * x2, wy = w * y2, wz = w * z2;
        return Vector3((1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                       (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z,
                       (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z);
    }

    // Degrees; an axis of length 1e-6 or less gives the identity.
    static Quaternion AngleAxis(float angle, Vector3 axis);
    // Looking along forward with the world's up; a zero forward gives the
    // identity, logged.
    static Quaternion LookRotation(Vector3 forward);
    // t clamped to [0, 1]; the shorter way round.
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    // Degrees in about [-0.0057, 359.9943]: a tiny negative angle stays
    // negative instead of turning into 360.
    Vector3 get_eulerAngles() const;
    // Degrees; z is applied first, then x, then y.
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 euler);

    static void INTERNAL_CALL_AngleAxis(float angle, Vector3* axis, Quaternion* value);
    static void INTERNAL_CALL_LookRotation(Vector3* forward, Vector3* upwards, Quaternion* value);
    static void INTERNAL_CALL_Slerp(Quaternion* a, Quaternion* b, float t, Quaternion* value);
    static void INTERNAL_CALL_Lerp(Quaternion* a, Quaternion* b, float t, Quaternion* value);
    static void INTERNAL_CALL_Internal_FromEulerRad(Vector3* euler, Quaternion* value);
    static void INTERNAL_CALL_Internal_ToEulerRad(Quaternion* rotation, Vector3* value);

    // True only for a box of exactly Quaternion whose fields are equal (NaN
    // equal to NaN).
    bool Equals(const System::Object* other) const;
    int32_t GetHashCode() const
    {
        return ValueRules::CombineHashes(ValueRules::Hash(x), ValueRules::Hash(y), ValueRules::Hash(z),
                                         ValueRules::Hash(w));
    }
    System::String* ToString() const;

    static void Register(Nakri::ImageBuilder& image);
};

inline constexpr Quaternion Quaternion::identityQuaternion{0.0f, 0.0f, 0.0f, 1.0f};

inline Quaternion Quaternion::get_identity()
{
    return identityQuaternion;
}
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Quaternion);
