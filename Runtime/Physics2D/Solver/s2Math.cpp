/*
 * Solves the small linear systems and inverts the matrices for the solver, and interpolates a
 * body's motion over a step. The matrix methods share one reciprocal determinant helper, so a
 * singular matrix yields zeros instead of a division by zero. The sweep methods work on the same
 * start and end pose: advancing or normalizing rewrites the start that later interpolation reads.
 */
#include "Runtime/Physics2D/Solver/s2Math.h"

namespace
{
// The inverse of a determinant, 0 for a singular matrix.
float InverseDeterminant(float det)
{
    // The test is for exactly zero, so a nearly singular matrix still gives a very large factor.
    return det != 0.0f ? 1.0f / det : 0.0f;
}
} // namespace

s2Vec3 s2Mat33::Solve33(const s2Vec3& b) const
{
    const float det = InverseDeterminant(s2Dot(ex, s2Cross(ey, ez)));
    // Each component is the determinant with b in place of that column, over the full determinant.
    return s2Vec3(det * s2Dot(b, s2Cross(ey, ez)), det * s2Dot(ex, s2Cross(b, ez)), det * s2Dot(ex, s2Cross(ey, b)));
}

s2Vec2 s2Mat33::Solve22(const s2Vec2& b) const
{
    const float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    const float det = InverseDeterminant(a11 * a22 - a12 * a21);
    return s2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}

void s2Mat33::GetInverse22(s2Mat33* out) const
{
    // All elements are copied before the first write, so out may be this matrix itself.
    const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
    const float det = InverseDeterminant(a * d - b * c);
    out->ex = s2Vec3(det * d, -det * c, 0.0f);
    out->ey = s2Vec3(-det * b, det * a, 0.0f);
    out->ez = s2Vec3(0.0f, 0.0f, 0.0f);
}

void s2Mat33::GetSymInverse33(s2Mat33* out) const
{
    // The determinant reads all nine elements, so the lower triangle must mirror the upper one.
    const float det = InverseDeterminant(s2Dot(ex, s2Cross(ey, ez)));
    const float a11 = ex.x, a12 = ey.x, a13 = ez.x;
    const float a22 = ey.y, a23 = ez.y;
    const float a33 = ez.z;

    out->ex.x = det * (a22 * a33 - a23 * a23);
    out->ex.y = det * (a13 * a23 - a12 * a33);
    out->ex.z = det * (a12 * a23 - a13 * a22);

    out->ey.x = out->ex.y;
    out->ey.y = det * (a11 * a33 - a13 * a13);
    out->ey.z = det * (a13 * a12 - a11 * a23);

    out->ez.x = out->ex.z;
    out->ez.y = out->ey.z;
    out->ez.z = det * (a11 * a22 - a12 * a12);
}

void s2Sweep::GetTransform(s2Transform* xf, float beta) const
{
    xf->p = (1.0f - beta) * c0 + beta * c;
    const float angle = (1.0f - beta) * a0 + beta * a;
    xf->q.Set(angle);
    // p held the centre of mass until here; subtracting the rotated local centre gives the body's
    // origin, so the rotation must be set first.
    xf->p -= s2Mul(xf->q, localCenter);
}

void s2Sweep::Advance(float alpha)
{
    // The fraction of the remaining motion: from alpha0 0.5 to alpha 0.75 it is 0.5. An alpha0 of
    // 1 would divide by zero.
    const float beta = (alpha - alpha0) / (1.0f - alpha0);
    c0 += beta * (c - c0);
    a0 += beta * (a - a0);
    alpha0 = alpha;
}

void s2Sweep::Normalize()
{
    constexpr float twoPi = 6.2831855f;
    constexpr float inverseTwoPi = 0.15915494f;
    // Floor also handles negative angles: a0 = -1 gives d = -2 pi, so a0 becomes about 5.28.
    // Shifting both angles by d keeps the rotation between them.
    const float d = twoPi * std::floor(a0 * inverseTwoPi);
    a0 -= d;
    a -= d;
}
