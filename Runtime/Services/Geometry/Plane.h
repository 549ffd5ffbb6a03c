#pragma once

#include "Runtime/Core/Math/Vector3f.h"

// Normal (a, b, c) and offset d. A point is inside (on the kept side) when its
// signed distance is not negative.
struct Plane
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(float inA, float inB, float inC, float inD) : a(inA), b(inB), c(inC), d(inD) {}

    Vector3f GetNormal() const { return Vector3f(a, b, c); }
    float GetDistanceToPoint(const Vector3f& p) const { return a * p.x + b * p.y + c * p.z + d; }
};
