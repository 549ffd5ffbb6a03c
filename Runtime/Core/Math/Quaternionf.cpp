/*
 * Converts rotations between quaternions, matrices, axis-angle and Euler angles, and blends and
 * applies them. One column formula serves both quaternion-to-matrix overloads and one extraction
 * routine does the way back; the vector-to-vector and look rotations build a matrix first and then
 * run that extraction. The two Euler functions must stay matched, since each case of
 * QuaternionToEuler inverts the product EulerToQuaternion forms for the same order. The
 * conversions out of a quaternion do not normalise, so they expect unit input.
 */
#include "Runtime/Core/Math/Quaternionf.h"

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

#include <algorithm>
#include <cmath>

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    // The vector travels as a quaternion with w = 0. The conjugate equals the inverse only for
    // unit q; a q of length 2 would scale the result by 4.
    const Quaternionf p = q * Quaternionf(v.x, v.y, v.z, 0.0f) * Conjugate(q);
    return Vector3f(p.x, p.y, p.z);
}

namespace
{
// Column c of the rotation matrix of q.
void RotationColumns(const Quaternionf& q, Vector3f columns[3])
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Each column is the image of one axis. For a quarter turn about z, z = w = 0.7071, so column
    // 0 is (1 - 1, 2 * 0.5, 0) = (0, 1, 0): x lands on y.
    columns[0] = Vector3f(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y));
    columns[1] = Vector3f(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x));
    columns[2] = Vector3f(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y));
}
} // namespace

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    Vector3f columns[3];
    RotationColumns(q, columns);
    for (int c = 0; c < 3; ++c)
        m.SetColumn(c, columns[c]);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    Vector3f columns[3];
    RotationColumns(q, columns);
    m.SetAxes(columns[0], columns[1], columns[2]);
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation matrix the trace is 4w^2 - 1, so s is first 2w and then 1 / (4w). The
        // off-diagonal differences below are 4w times x, y and z. A positive trace keeps s above
        // 1, so the division is well conditioned.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Here w can be zero, so the division uses the largest of x, y and z, found from the
        // largest diagonal element. A half turn about x has diagonal (1, -1, -1): i = 0, s =
        // sqrt(4) = 2, giving x = 1 and w = 0.
        static const int kNext[3] = {1, 2, 0};
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // i, j, k must stay in cyclic order; swapping j and k would flip the sign of w.
        const int j = kNext[i];
        const int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Takes out the length error left by rounding or a slightly non-orthogonal matrix.
    q = Normalize(q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    MatrixToQuaternion(Matrix3x3f(m), q);
}

Quaternionf QuaternionFromAxisAngle(const Vector3f& axis, float angle)
{
    const float length = Magnitude(axis);
    // Written as a negation so that a NaN length also returns the identity.
    if (!(length > 1e-6f))
        return Quaternionf::identity;
    // The angle is in radians and is halved because q acts twice in q * v * q^-1. Dividing by the
    // length lets the axis have any size above the threshold.
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s / length, axis.y * s / length, axis.z * s / length, std::cos(angle * 0.5f));
}

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2In, float t)
{
    Quaternionf q2 = q2In;
    float d = Dot(q1, q2);
    // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
    if (d < 0.0f)
    {
        q2 = -q2;
        d = -d;
    }
    if (d < 0.95f)
    {
        // d lies in [0, 0.95) here, so acos is in its domain and the sine stays above 0.31. With d
        // = 0 and t = 0.5 both weights are sin(45 degrees) / 1 = 0.7071.
        const float angle = std::acos(d);
        const float sinAngle = std::sin(angle);
        return (q1 * std::sin((1.0f - t) * angle) + q2 * std::sin(t * angle)) / sinAngle;
    }
    // Nearly parallel: blend linearly, which also avoids dividing by a tiny sine.
    return Normalize(q1 + (q2 - q1) * t);
}

Quaternionf Lerp(const Quaternionf& q1, const Quaternionf& q2In, float t)
{
    // After the flip the dot product is not negative, so for unit inputs and t in [0, 1] the sum
    // cannot vanish before Normalize. The path is Slerp's arc, but the speed along it varies.
    const Quaternionf q2 = Dot(q1, q2In) < 0.0f ? -q2In : q2In;
    return Normalize(q1 + (q2 - q1) * t);
}

Quaternionf MultiplyQuaternions(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c)
{
    return (a * b) * c;
}

Quaternionf EulerToQuaternion(const Vector3f& e, int order)
{
    const Quaternionf qx(std::sin(e.x * 0.5f), 0.0f, 0.0f, std::cos(e.x * 0.5f));
    const Quaternionf qy(0.0f, std::sin(e.y * 0.5f), 0.0f, std::cos(e.y * 0.5f));
    const Quaternionf qz(0.0f, 0.0f, std::sin(e.z * 0.5f), std::cos(e.z * 0.5f));
    // The last factor is applied first.
    switch (order)
    {
    case kOrderXYZ:
        return MultiplyQuaternions(qz, qy, qx);
    case kOrderXZY:
        return MultiplyQuaternions(qy, qz, qx);
    case kOrderYZX:
        return MultiplyQuaternions(qx, qz, qy);
    case kOrderYXZ:
        return MultiplyQuaternions(qz, qx, qy);
    case kOrderZXY:
        return MultiplyQuaternions(qy, qx, qz);
    case kOrderZYX:
        return MultiplyQuaternions(qx, qy, qz);
    default:
        return Quaternionf::identity;
    }
}

namespace
{
float SignedAsin(float s, float value)
{
    // Rounding can push the doubled product just past 1, where asin would return NaN.
    return float(s * std::asin(std::clamp(double(value), -1.0, 1.0)));
}
} // namespace

Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w, yz = y * z, yw = y * w, zw = z * w;

    // Gimbal lock: the first-applied angle becomes 0 and the last-applied one takes the rest.
    auto locked = [](float v) { return !(std::fabs(v) < 0.499999f); };

    Vector3f e;
    switch (order)
    {
    case kOrderXYZ:
    {
        // The matrix is Rz * Ry * Rx, whose element (2, 0) is -sin(y) = 2 * (xz - yw), hence the
        // sign -1. A turn of 30 degrees about y gives v = -0.25 and asin(0.5) = 30 degrees.
        const float v = xz - yw;
        e.y = SignedAsin(-1.0f, 2.0f * v);
        if (locked(v))
        {
            e.x = 0.0f;
            e.z = std::atan2((xz - yw) * (xw - yz) + (yz + xw) * (xz + yw),
                             (yz + xw) * (xw - yz) - (xz - yw) * (xz + yw));
        }
        else
        {
            // Both arguments carry the factor cos(y), which is positive away from the lock and so
            // cancels in atan2.
            e.x = std::atan2(2.0f * (yz + xw), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (xy + zw), ww + xx - yy - zz);
        }
        break;
    }
    case kOrderXZY:
    {
        // For Ry * Rz * Rx the middle angle sits in element (1, 0) as +sin(z), so the sign is +1.
        const float v = xy + zw;
        e.z = SignedAsin(1.0f, 2.0f * v);
        if (locked(v))
        {
            e.x = 0.0f;
            e.y = std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw),
                             (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
        }
        else
        {
            e.x = std::atan2(2.0f * (xw - yz), ww - xx + yy - zz);
            e.y = std::atan2(2.0f * (yw - xz), ww + xx - yy - zz);
        }
        break;
    }
    case kOrderYZX:
    {
        const float v = xy - zw;
        e.z = SignedAsin(-1.0f, 2.0f * v);
        if (locked(v))
        {
            e.y = 0.0f;
            e.x = std::atan2((xy - zw) * (yw - xz) + (xz + yw) * (xy + zw),
                             (xz + yw) * (yw - xz) - (xy - zw) * (xy + zw));
        }
        else
        {
            e.x = std::atan2(2.0f * (yz + xw), ww - xx + yy - zz);
            e.y = std::atan2(2.0f * (xz + yw), ww + xx - yy - zz);
        }
        break;
    }
    case kOrderYXZ:
    {
        const float v = yz + xw;
        e.x = SignedAsin(1.0f, 2.0f * v);
        if (locked(v))
        {
            e.y = 0.0f;
            e.z = std::atan2((yz + xw) * (xz + yw) + (yw - xz) * (yz - xw),
                             (yw - xz) * (xz + yw) - (yz + xw) * (yz - xw));
        }
        else
        {
            e.y = std::atan2(2.0f * (yw - xz), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (zw - xy), ww - xx + yy - zz);
        }
        break;
    }
    case kOrderZXY:
    {
        // For Ry * Rx * Rz, element (1, 2) is -sin(x) = 2 * (yz - xw).
        const float v = yz - xw;
        e.x = SignedAsin(-1.0f, 2.0f * v);
        if (locked(v))
        {
            // Within about 0.11 degrees of +-90 the y and z turns share an axis, so only their
            // combination is known. The products below keep a common factor whose sign picks the
            // right quadrant at either end.
            e.z = 0.0f;
            e.y = std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw),
                             (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
        }
        else
        {
            e.y = std::atan2(2.0f * (xz + yw), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (xy + zw), ww - xx + yy - zz);
        }
        break;
    }
    case kOrderZYX:
    {
        const float v = xz + yw;
        e.y = SignedAsin(1.0f, 2.0f * v);
        if (locked(v))
        {
            e.z = 0.0f;
            e.x = std::atan2((xz + yw) * (xy + zw) + (zw - xy) * (xz - yw),
                             (zw - xy) * (xy + zw) - (xz + yw) * (xz - yw));
        }
        else
        {
            e.x = std::atan2(2.0f * (xw - yz), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (zw - xy), ww + xx - yy - zz);
        }
        break;
    }
    default:
        break;
    }
    return e;
}

Quaternionf QuaternionBetween(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetRotationBetween(from, to);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

bool LookRotationQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& q)
{
    Matrix3x3f m;
    // On failure q keeps its old value, so callers must test the result.
    if (!LookRotationMatrix(view, up, m))
        return false;
    MatrixToQuaternion(m, q);
    return true;
}
