#include "Runtime/Graphics/TriangleBarycentricCoordinates.h"

#include <cmath>

namespace
{
// Twice the signed area of the triangle projected onto the kept coordinates.
inline float ProjectedArea(float ps, float pt, float qs, float qt, float rs, float rt)
{
    return (ps - qs) * (qt - rt) - (qs - rs) * (pt - qt);
}
} // namespace

Vector3f TriangleBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    const Vector3f m = Cross(b - a, c - a);
    const float ax = std::fabs(m.x), ay = std::fabs(m.y), az = std::fabs(m.z);
    int s = 0, t = 1;
    float d = m.z;
    if (ax >= ay && ax >= az)
    {
        s = 1;
        t = 2;
        d = m.x;
    }
    else if (ay >= ax && ay >= az)
    {
        s = 0;
        t = 2;
        d = -m.y;
    }
    // A triangle without area has no weights; the probe lookup falls back
    // to its first corner instead of spreading NaNs.
    if (d == 0.0f || !std::isfinite(d))
        return Vector3f(1.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / d;
    const float u = ProjectedArea(p[s], p[t], b[s], b[t], c[s], c[t]) * inverse;
    const float v = ProjectedArea(p[s], p[t], c[s], c[t], a[s], a[t]) * inverse;
    return Vector3f(u, v, 1.0f - u - v);
}
