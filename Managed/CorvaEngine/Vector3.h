#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// Three floats, laid out as the engine's Vector3f.
struct Vector3
{
    float x;
    float y;
    float z;

    Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    friend Vector3 operator+(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
    friend Vector3 operator-(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
    friend Vector3 operator*(const Vector3& v, float d) { return Vector3(v.x * d, v.y * d, v.z * d); }

    static Vector3 Min(Vector3 a, Vector3 b);
    static Vector3 Max(Vector3 a, Vector3 b);

    int32_t GetHashCode() const;
    // Only a boxed Vector3, each component equal as floats are (NaN equals NaN).
    bool Equals(System::Object* other) const;
    bool ComponentsEqual(const Vector3& other) const;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Vector3);
