#pragma once

#include "Runtime/Core/Math/Vector3f.h"

// The weights (u, v, w) of a, b and c, summing to 1, of p projected onto the
// triangle along the axis in which the triangle is largest (ties go to x
// before y before z). A degenerate triangle (zero normal) answers (1, 0, 0).
Vector3f TriangleBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);
