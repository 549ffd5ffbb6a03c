#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// Four floats, laid out as the engine's Vector4f.
struct Vector4
{
    float x;
    float y;
    float z;
    float w;

    Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Equal when the squared distance is below 9.99999944e-11, so a NaN
    // component never equals anything.
    static bool op_Equality(Vector4 a, Vector4 b);
    friend bool operator==(const Vector4& a, const Vector4& b) { return op_Equality(a, b); }

    int32_t GetHashCode() const;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Vector4);
