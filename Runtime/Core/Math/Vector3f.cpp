/*
 * Builds perpendicular directions and interpolates between two vectors by rotating the direction
 * and blending the length separately.
 */
#include "Runtime/Core/Math/Vector3f.h"

#include "Runtime/Core/Math/Matrix3x3f.h"

#include <numbers>

Vector3f PerpendicularUnitVector(const Vector3f& n)
{
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f SlerpVector3(const Vector3f& from, const Vector3f& to, float t)
{
    const float la = Magnitude(from);
    const float lb = Magnitude(to);
    auto linear = [&]() { return from * (1.0f - t) + to * t; };
    // The lengths are divisors below, so near-zero input is blended linearly.
    if (la < 1e-5f || lb < 1e-5f)
        return linear();
    const float c = Dot(from, to) / (la * lb);
    // For almost parallel vectors the cross product nears zero and gives no usable axis.
    if (c > 0.99999f)
        return linear();

    const Vector3f unitFrom = from / la;
    Matrix3x3f rotation;
    // Opposite vectors have no unique rotation plane, so one perpendicular axis is picked for the
    // half turn.
    if (c < -0.99999f)
        rotation.SetAxisAngle(PerpendicularUnitVector(unitFrom), t * std::numbers::pi_v<float>);
    else
        rotation.SetAxisAngle(Normalize(Cross(from, to)), std::acos(c) * t);
    // Lengths 2 and 4 at t = 0.5 give length 3.
    return rotation.MultiplyVector3(unitFrom) * ((1.0f - t) * la + t * lb);
}
