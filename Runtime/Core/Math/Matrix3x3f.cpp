/*
 * Implements 3x3 matrices for rotations, scales and normals. Inversion is handed to the 4x4 code
 * and copied back, while the rotation builders write their elements directly. Products apply the
 * left matrix to each column of the right one, so the vector multiply defines the convention for
 * all of them: column vectors, with the right-hand matrix applied first.
 */
#include "Runtime/Core/Math/Matrix3x3f.h"

#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cmath>
#include <utility>

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    // Skips elements 3, 7 and 11, the bottom row of the first three 4x4 columns.
    static const int kSource[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        m_Data[i] = m.m_Data[kSource[i]];
}

void Matrix3x3f::SetColumn(int c, const Vector3f& v)
{
    m_Data[3 * c] = v.x;
    m_Data[3 * c + 1] = v.y;
    m_Data[3 * c + 2] = v.z;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[4] = m_Data[8] = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m(*this);
    // Input and output may be the same matrix, because the 4x4 inversion copies its input before
    // it writes.
    const bool ok = Matrix4x4f::Invert(m, m);
    *this = Matrix3x3f(m); // all zeros on failure
    return ok;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool ok = Invert();
    Transpose();
    return ok;
}

// The angle is in radians. A quarter turn about z has c = 0, s = 1, t = 1, so column 0 is (0, 1,
// 0): x turns towards y. An axis that is not of unit length does not give a rotation.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    SetColumn(0, Vector3f(c + t * x * x, t * x * y + s * z, t * x * z - s * y));
    SetColumn(1, Vector3f(t * x * y - s * z, c + t * y * y, t * y * z + s * x));
    SetColumn(2, Vector3f(t * x * z + s * y, t * y * z - s * x, c + t * z * z));
    return *this;
}

Matrix3x3f& Matrix3x3f::SetRotationBetween(const Vector3f& from, const Vector3f& to)
{
    const double kParallel = 0.9999990000000025;
    const double e = Dot(from, to);
    // Handled apart because the cross product shrinks towards zero here and the division by its
    // squared length below would lose its meaning.
    if (e > kParallel)
        return SetIdentity();

    if (e < -kParallel)
    {
        // Opposite vectors: a half turn about an axis perpendicular to from.
        Vector3f u =
            from.y * from.y + from.z * from.z < 1e-6f ? Cross(from, Vector3f::yAxis) : Cross(from, Vector3f::xAxis);
        u = Normalize(u);
        const Vector3f w = Cross(u, from);
        const Vector3f f = from;
        // from, u and w are perpendicular unit vectors. The sum keeps w and negates the other two,
        // which is a half turn about w. For from = (1, 0, 0), u is z and w is y, giving the
        // diagonal -1, 1, -1.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Get(r, c) = w[r] * w[c] - f[r] * f[c] - u[r] * u[c];
        return *this;
    }

    const Vector3f v = Cross(from, to);
    // For unit vectors this equals 1 / (1 + e). From x to y, e = 0, v = (0, 0, 1) and h = 1, so
    // element (1, 0) is 1 and (0, 1) is -1.
    const double h = (1.0 - e) / double(Dot(v, v));
    const double vx = v.x, vy = v.y, vz = v.z;
    Get(0, 0) = float(e + h * vx * vx);
    Get(1, 1) = float(e + h * vy * vy);
    Get(2, 2) = float(e + h * vz * vz);
    Get(0, 1) = float(h * vx * vy - vz);
    Get(1, 0) = float(h * vx * vy + vz);
    Get(0, 2) = float(h * vx * vz + vy);
    Get(2, 0) = float(h * vx * vz - vy);
    Get(1, 2) = float(h * vy * vz - vx);
    Get(2, 1) = float(h * vy * vz + vx);
    return *this;
}

Vector3f Matrix3x3f::MultiplyVector3(const Vector3f& v) const
{
    return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                    m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                    m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
}

Vector3f Matrix3x3f::MultiplyVector3Transpose(const Vector3f& v) const
{
    // Dotting with the columns applies the transpose without building it; for a pure rotation that
    // is the inverse.
    return Vector3f(Dot(GetColumn(0), v), Dot(GetColumn(1), v), Dot(GetColumn(2), v));
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
        r.SetColumn(c, a.MultiplyVector3(b.GetColumn(c)));
    return r;
}

bool LookRotationMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& m)
{
    const float viewLength = Magnitude(view);
    if (viewLength < 1e-5f)
    {
        m.SetIdentity();
        return false;
    }
    const Vector3f z = view / viewLength;
    // view = (0, 0, 2) with up = (0, 1, 0) gives z = (0, 0, 1), x = (1, 0, 0) and y = (0, 1, 0),
    // the identity. The length of x also scales with up, so a very short up fails the next test
    // too.
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    if (xLength < 1e-5f)
    {
        m.SetIdentity();
        return false;
    }
    x /= xLength;
    const Vector3f y = Cross(z, x);
    if (std::fabs(Dot(y, y) - 1.0f) > 1e-6f)
        return false;
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, z);
    return true;
}
