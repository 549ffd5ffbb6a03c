/*
 * Builds, combines, inverts and applies 4x4 matrices stored by columns, for column vectors. The
 * setters overwrite the whole matrix, while scaling, translating and multiplying work on the
 * right, so the newest operation reaches a vector first. General products go through the vector
 * kernels; inversion has a general elimination and a shorter path for matrices whose bottom row is
 * 0, 0, 0, 1. Projections look down negative z and map near and far to -1 and 1.
 */
#include "Runtime/Core/Math/Matrix4x4f.h"

#include "Runtime/Core/Math/MathKernels.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    m_Data[15] = 1.0f;
}

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

// Only the translation is written after the conversion, so the bottom row is whatever
// QuaternionToMatrix leaves there.
Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

// Scaling the columns of the rotation means a point is scaled first, then rotated, then moved. The
// translation is written after the scaling loop and is not scaled.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    m_Data[3] = m_Data[7] = m_Data[11] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndAxes(Vector3f::zero, x, y, z);
}

// The vectors become rows, so the result maps a point to its dot products with a, b and c. For
// perpendicular unit vectors this is the inverse of SetAxes.
Matrix4x4f& Matrix4x4f::SetAxesTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        Get(0, i) = a[i];
        Get(1, i) = b[i];
        Get(2, i) = c[i];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[4] = {&x, &y, &z, &p};
    for (int c = 0; c < 4; ++c)
    {
        Get(0, c) = columns[c]->x;
        Get(1, c) = columns[c]->y;
        Get(2, c) = columns[c]->z;
        Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Multiply(const Matrix4x4f& b)
{
    // The product goes through a temporary before it replaces this matrix, so b may be this matrix
    // itself.
    float product[16];
    MatrixProduct4x4(m_Data, b.m_Data, product);
    CopyMatrix4x4(product, m_Data);
    return *this;
}

// Equals this * scale. All four rows are multiplied, so it also holds for projections.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= s[c];
    return *this;
}

// Equals this * translation: the offset is taken in the matrix's own axes. With a scale of 2,
// moving by (3, 0, 0) adds 6 to element (0, 3). Column 3 alone changes and the sums read the other
// columns, so row order does not matter.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    // Permutation expansion over all 24 orderings of the columns, in double precision.
    static const int kPermutations[24][4] = {
        {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1}, {1, 0, 2, 3}, {1, 0, 3, 2},
        {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0}, {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0},
        {2, 3, 0, 1}, {2, 3, 1, 0}, {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};
    double det = 0.0;
    for (const auto& p : kPermutations)
    {
        // An odd number of inversions makes the term negative. The identity with its first two
        // rows exchanged has one nonzero term, {1, 0, 2, 3}, with one inversion, so its
        // determinant is -1.
        int inversions = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                inversions += p[i] > p[j];
        double product = 1.0;
        for (int r = 0; r < 4; ++r)
            product *= double(Get(r, p[r]));
        det += (inversions & 1) ? -product : product;
    }
    return float(det);
}

// The input is copied into rows before anything is written, so in and out may be the same matrix.
// A false return leaves out all zeros.
bool Matrix4x4f::Invert(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Gauss-Jordan elimination with partial pivoting on [M | I]; rows are swapped by pointer.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    auto fail = [&out]()
    {
        out.SetZero();
        return false;
    };

    // Column 0.
    if (std::fabs(r3[0]) > std::fabs(r2[0]))
        std::swap(r3, r2);
    // With the comparison before it and the one after it, this carries the row with the largest
    // first element up to r0. A larger pivot keeps the multipliers at or below 1 and limits
    // rounding error. The pointer swap moves the right half along with the left.
    if (std::fabs(r2[0]) > std::fabs(r1[0]))
        std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0]))
        std::swap(r1, r0);
    // The largest candidate being zero means the whole column is zero and the matrix is singular.
    // The test is exact, so a nearly singular matrix still passes and can give very large values.
    if (r0[0] == 0.0f)
        return fail();
    {
        const float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        // Starts at column 1: the entries eliminated in column 0 are not set to zero, because
        // nothing reads them again.
        for (int c = 1; c < 4; ++c)
        {
            const float s = r0[c];
            r1[c] -= m1 * s;
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
        for (int c = 4; c < 8; ++c)
        {
            const float s = r0[c];
            // The right half starts as the identity, so many of its entries are still zero and
            // need no subtraction.
            if (s != 0.0f)
            {
                r1[c] -= m1 * s;
                r2[c] -= m2 * s;
                r3[c] -= m3 * s;
            }
        }
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1]))
        std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1]))
        std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return fail();
    {
        const float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        for (int c = 2; c < 4; ++c)
        {
            r2[c] -= m2 * r1[c];
            r3[c] -= m3 * r1[c];
        }
        for (int c = 4; c < 8; ++c)
        {
            const float s = r1[c];
            if (s != 0.0f)
            {
                r2[c] -= m2 * s;
                r3[c] -= m3 * s;
            }
        }
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2]))
        std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return fail();
    {
        const float m3 = r3[2] / r2[2];
        for (int c = 3; c < 8; ++c)
            r3[c] -= m3 * r2[c];
    }

    // The last pivot has no other row to be exchanged with, so it is only tested.
    if (r3[3] == 0.0f)
        return fail();

    // Back substitution on the right half.
    {
        // Works upwards from the last column. Each row has the already solved rows below it
        // subtracted, and is divided by its own pivot once only that pivot is left. The left half
        // is read but never changed here, so the multipliers stay valid.
        float s = 1.0f / r3[3];
        for (int c = 4; c < 8; ++c)
            r3[c] *= s;

        float m2 = r2[3];
        s = 1.0f / r2[2];
        for (int c = 4; c < 8; ++c)
            r2[c] = s * (r2[c] - r3[c] * m2);
        float m1 = r1[3];
        for (int c = 4; c < 8; ++c)
            r1[c] -= r3[c] * m1;
        float m0 = r0[3];
        for (int c = 4; c < 8; ++c)
            r0[c] -= r3[c] * m0;

        m1 = r1[2];
        s = 1.0f / r1[1];
        for (int c = 4; c < 8; ++c)
            r1[c] = s * (r1[c] - r2[c] * m1);
        m0 = r0[2];
        for (int c = 4; c < 8; ++c)
            r0[c] -= r2[c] * m0;

        m0 = r0[1];
        s = 1.0f / r0[0];
        for (int c = 4; c < 8; ++c)
            r0[c] = s * (r0[c] - r1[c] * m0);
    }

    // The pointers, not the storage order in rows, give the order of the result: r0 holds the row
    // solved for column 0, whichever input row it came from.
    const float* finalRows[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = finalRows[r][4 + c];
    return true;
}

// Takes the bottom row to be 0, 0, 0, 1 without checking it. Everything is computed into locals
// before the writes at the end, so in and out may be the same matrix.
bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    auto a = [&in](int r, int c) { return in.Get(r, c); };

    // Positive and negative contributions are summed apart, which keeps cancellation to one step.
    float positive = 0.0f;
    float negative = 0.0f;
    auto accumulate = [&](float t)
    {
        if (t >= 0.0f)
            positive += t;
        else
            negative += t;
    };
    accumulate(a(0, 0) * a(1, 1) * a(2, 2));
    accumulate(a(1, 0) * a(2, 1) * a(0, 2));
    accumulate(a(2, 0) * a(0, 1) * a(1, 2));
    accumulate(-a(2, 0) * a(1, 1) * a(0, 2));
    accumulate(-a(1, 0) * a(0, 1) * a(2, 2));
    accumulate(-a(0, 0) * a(2, 1) * a(1, 2));
    const float det = positive + negative;

    // Squaring removes the sign; the limit is a determinant of about 3.2e-13 in size. A uniform
    // scale of 1e-4 gives 1e-12 and passes, while 1e-5 gives 1e-15 and fails, although the matrix
    // does have an inverse.
    const float detSquared = det * det;
    if (double(detSquared) < 1e-25)
    {
        out.SetZero();
        return false;
    }

    const float invDet = 1.0f / det;
    float inv[3][3];
    // Each element is a cofactor of the transposed position divided by the determinant, which is
    // why inv[0][1] is built without row 1's elements a(1, x) and column 0.
    inv[0][0] = (a(1, 1) * a(2, 2) - a(2, 1) * a(1, 2)) * invDet;
    inv[0][1] = -(a(0, 1) * a(2, 2) - a(2, 1) * a(0, 2)) * invDet;
    inv[0][2] = (a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2)) * invDet;
    inv[1][0] = -(a(1, 0) * a(2, 2) - a(2, 0) * a(1, 2)) * invDet;
    inv[1][1] = (a(0, 0) * a(2, 2) - a(2, 0) * a(0, 2)) * invDet;
    inv[1][2] = -(a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2)) * invDet;
    inv[2][0] = (a(1, 0) * a(2, 1) - a(2, 0) * a(1, 1)) * invDet;
    inv[2][1] = -(a(0, 0) * a(2, 1) - a(2, 0) * a(0, 1)) * invDet;
    inv[2][2] = (a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1)) * invDet;

    const float tx = a(0, 3), ty = a(1, 3), tz = a(2, 3);
    float translation[3];
    // Undoes the move after the inverse rotation and scale. A scale of 2 with an x translation of
    // 6 gives 0.5 and -(0.5 * 6) = -3.
    for (int r = 0; r < 3; ++r)
        translation[r] = -(inv[r][0] * tx + inv[r][1] * ty + inv[r][2] * tz);

    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = inv[r][c];
        out.Get(r, 3) = translation[r];
        out.Get(3, r) = 0.0f;
    }
    out.Get(3, 3) = 1.0f;
    return true;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians: 90 degrees gives 0.25 * pi and a cotangent of 1.
    const float halfAngle = ((fovYDegrees * 0.5f) / 360.0f * 2.0f) * std::numbers::pi_v<float>;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow the call above, which clears the matrix and puts the plain cotangent here. An
    // aspect of 2 halves the x scale.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

// zNear and zFar must differ. With 1 and 3, the depth terms are -2 and -3: z = -1 gives -1 / 1 =
// -1 and z = -3 gives 3 / 3 = 1 after the division by w = -z.
Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotan, float zNear, float zFar)
{
    SetZero();
    const float deltaZ = zNear - zFar;
    Get(0, 0) = cotan;
    Get(1, 1) = cotan;
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    Get(3, 3) = 0.0f;
    return *this;
}

// Opposite planes must differ, since their distances are divisors. With near 1 and far 3 the depth
// terms are -1 and -2, so z = -1 maps to -1 and z = -3 to 1; w stays 1.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

// top comes before bottom here, while SetOrtho takes bottom first. All arguments are floats, so
// the compiler does not catch an exchange.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zNear + zFar) / (zFar - zNear);
    Get(2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    Get(3, 2) = -1.0f;
    Get(3, 3) = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float oldNear, float newNear, float newFar)
{
    // A bottom row of 0, 0, 0, 1 marks a projection without perspective. Its x and y terms do not
    // depend on depth, so only row 2 is replaced.
    const bool orthographic = Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f;
    if (orthographic)
    {
        Get(2, 2) = -2.0f / (newFar - newNear);
        Get(2, 3) = -(newNear + newFar) / (newFar - newNear);
        return *this;
    }
    const float width = 2.0f * oldNear / Get(0, 0);
    const float height = 2.0f * oldNear / Get(1, 1);
    // The right edge as a share of the width. Edges -1 and 3 give element (0, 2) = 0.5 and fx =
    // 0.75, so with width 4 the edges come back as 4 * -0.25 = -1 and 4 * 0.75 = 3.
    const float fx = (Get(0, 2) + 1.0f) * 0.5f;
    const float fy = (Get(1, 2) + 1.0f) * 0.5f;
    // Scaling the window with the near distance keeps the view angles. oldNear cancels out of the
    // x and y terms apart from rounding, but it must not be zero.
    const float k = newNear / oldNear;
    return SetFrustum(k * width * (fx - 1.0f), k * width * fx, k * height * fy, k * height * (fy - 1.0f), newNear,
                      newFar);
}

// Ignores the bottom row and does not divide by w, so it suits affine matrices; a projection needs
// MultiplyVector4 and a division by the caller.
Vector3f Matrix4x4f::MultiplyPoint3(const Vector3f& p) const
{
    return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                    m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                    m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
}

Vector3f Matrix4x4f::MultiplyVector3(const Vector3f& v) const
{
    return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                    m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                    m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
}

Vector4f Matrix4x4f::MultiplyVector4(const Vector4f& v) const
{
    Vector4f r;
    for (int i = 0; i < 4; ++i)
        r[i] = m_Data[i] * v.x + m_Data[4 + i] * v.y + m_Data[8 + i] * v.z + m_Data[12 + i] * v.w;
    return r;
}

// The comparison is per element and absolute, with epsilon included. Equal infinities count as
// different, because their difference is NaN.
bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
    {
        // Written so that a NaN difference fails.
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    }
    return true;
}

int ClassifyAxisScale(const Matrix4x4f& m, float epsilon)
{
    const float lx = SqrMagnitude(m.GetAxisX());
    const float ly = SqrMagnitude(m.GetAxisY());
    const float lz = SqrMagnitude(m.GetAxisZ());
    const float mn = std::min(lx, std::min(ly, lz));
    const float mx = std::max(lx, std::max(ly, lz));
    // Compares squared lengths, so the tolerance on the length itself is about half of epsilon.
    if (mn >= 1.0f - epsilon && mx <= 1.0f + epsilon)
        return kNoScale;
    // Compares the longest axis with the shortest: lengths 2, 2, 2 give a ratio of 1, and 1, 2, 3
    // give 3. epsilon must be above zero for an exact ratio of 1 to pass. The zero test avoids a
    // division by zero and sends a collapsed axis to kNonUniformScale.
    if (mn != 0.0f && 1.0f + epsilon > std::sqrt(mx) / std::sqrt(mn))
        return kUniformScale;
    return kNonUniformScale;
}

// Strides are in bytes, and bytes between the vectors are left alone. Copying through a local
// removes any alignment need and lets out equal in when the strides match.
void TransformDirectionArray(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                             int count)
{
    const uint8_t* src = static_cast<const uint8_t*>(in);
    uint8_t* dst = static_cast<uint8_t*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        v = m.MultiplyVector3(v);
        std::memcpy(dst, &v, sizeof(v));
    }
}

// Same walk as for directions, but the translation is added. A count of zero or less writes
// nothing.
void TransformPointArray(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count)
{
    const uint8_t* src = static_cast<const uint8_t*>(in);
    uint8_t* dst = static_cast<uint8_t*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        v = m.MultiplyPoint3(v);
        std::memcpy(dst, &v, sizeof(v));
    }
}
