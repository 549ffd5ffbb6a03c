#pragma once

// Double-precision quaternion and transform arithmetic written out from the
// definitions (rotation through the matrix R(q), not the runtime's expanded
// form), against which the single-precision Kinova operations are checked.
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/MotionOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>

namespace kinova
{
namespace math
{
inline void PrintTo(const float4& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
} // namespace math
} // namespace kinova

namespace kinova_test
{
struct dvec
{
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

struct dxform
{
    dvec t;
    dvec q{0.0, 0.0, 0.0, 1.0};
    dvec s{1.0, 1.0, 1.0, 1.0};
};

inline dvec D(const kinova::math::float4& v)
{
    return dvec{v.x, v.y, v.z, v.w};
}
inline dxform D(const kinova::math::xform& x)
{
    return dxform{D(x.t), D(x.q), D(x.s)};
}
inline kinova::math::float4 F(const dvec& v)
{
    return kinova::math::float4(float(v.x), float(v.y), float(v.z), float(v.w));
}

inline dvec operator+(const dvec& a, const dvec& b)
{
    return dvec{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline dvec operator-(const dvec& a, const dvec& b)
{
    return dvec{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline dvec operator*(const dvec& a, const dvec& b)
{
    return dvec{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline dvec operator*(const dvec& a, double s)
{
    return dvec{a.x * s, a.y * s, a.z * s, a.w * s};
}
inline double Dot3(const dvec& a, const dvec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Dot4(const dvec& a, const dvec& b)
{
    return Dot3(a, b) + a.w * b.w;
}
inline dvec Cross(const dvec& a, const dvec& b)
{
    return dvec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0};
}
inline double Length3(const dvec& a)
{
    return std::sqrt(Dot3(a, a));
}
inline dvec Mul(const dvec& a, const dvec& b)
{
    return dvec{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline dvec Conj(const dvec& q)
{
    return dvec{-q.x, -q.y, -q.z, q.w};
}
inline dvec Normalized(const dvec& q)
{
    return q * (1.0 / std::sqrt(Dot4(q, q)));
}
// The matrix R(q) applied to v; w of the result is v's.
inline dvec Rotate(const dvec& q, const dvec& v)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    return dvec{(1 - 2 * (y * y + z * z)) * v.x + 2 * (x * y - w * z) * v.y + 2 * (x * z + w * y) * v.z,
                2 * (x * y + w * z) * v.x + (1 - 2 * (x * x + z * z)) * v.y + 2 * (y * z - w * x) * v.z,
                2 * (x * z - w * y) * v.x + 2 * (y * z + w * x) * v.y + (1 - 2 * (x * x + y * y)) * v.z, v.w};
}
inline double InvScale(double s)
{
    return std::fabs(s) < double(1e-9f) ? 0.0 : 1.0 / s;
}
inline dvec InvScale(const dvec& s)
{
    return dvec{InvScale(s.x), InvScale(s.y), InvScale(s.z), InvScale(s.w)};
}
inline dxform Compose(const dxform& p, const dxform& l)
{
    return dxform{p.t + Rotate(p.q, p.s * l.t), Mul(p.q, l.q), p.s * l.s};
}
inline dxform Decompose(const dxform& p, const dxform& g)
{
    const dvec is = InvScale(p.s);
    return dxform{is * Rotate(Conj(p.q), g.t - p.t), Mul(Conj(p.q), g.q), is * g.s};
}
// A unit quaternion turning by angle about the (unit) axis.
inline dvec AxisAngle(double x, double y, double z, double angle)
{
    const double s = std::sin(angle / 2);
    return dvec{x * s, y * s, z * s, std::cos(angle / 2)};
}

// Whether each component lies within tolerance × max(1, the largest
// expected component), so that a component cancelling to near 0 is measured
// against the vector's size.
inline ::testing::AssertionResult Near(const kinova::math::float4& actual, const dvec& expected, double tolerance)
{
    const double a[4] = {actual.x, actual.y, actual.z, actual.w};
    const double e[4] = {expected.x, expected.y, expected.z, expected.w};
    double scale = 1.0;
    for (double component : e)
        scale = std::max(scale, std::fabs(component));
    for (int i = 0; i < 4; ++i)
    {
        if (!(std::fabs(a[i] - e[i]) <= tolerance * scale))
            return ::testing::AssertionFailure()
                   << "component " << i << ": (" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3]
                   << ") against (" << e[0] << ", " << e[1] << ", " << e[2] << ", " << e[3] << ")";
    }
    return ::testing::AssertionSuccess();
}
// The same rotation: q or -q.
inline ::testing::AssertionResult SameRotation(const kinova::math::float4& actual, const dvec& expected,
                                               double tolerance)
{
    return Near(actual, Dot4(D(actual), expected) < 0.0 ? expected * -1.0 : expected, tolerance);
}
inline ::testing::AssertionResult Near(const kinova::math::xform& actual, const dxform& expected, double tolerance)
{
    if (::testing::AssertionResult r = Near(actual.t, expected.t, tolerance); !r)
        return r << " (t)";
    if (::testing::AssertionResult r = Near(actual.q, expected.q, tolerance); !r)
        return r << " (q)";
    if (::testing::AssertionResult r = Near(actual.s, expected.s, tolerance); !r)
        return r << " (s)";
    return ::testing::AssertionSuccess();
}

// k units in the last place of single precision, relative.
constexpr double Ulps(double k)
{
    return k * double(FLT_EPSILON);
}

// AxesToRotation written out from its definition: the limit projection, the
// wrap and clamp of the half angle, the three tangent forms, the Euler
// product of axis rotations, then the joint frame.
inline double ProjectFromLimit(double v, double limitMin, double limitMax)
{
    if (v < 0)
        return limitMin < 0 ? v * std::fabs(limitMin) : (limitMin > 0 ? v : 0.0);
    return limitMax > 0 ? v * limitMax : (limitMax < 0 ? v : 0.0);
}

inline double ReferenceHalfTangent(double v, double limitMin, double limitMax, double sign)
{
    const double a = ProjectFromLimit(v, limitMin, limitMax);
    const double pi = double(kinova::math::kPi);
    const double m = std::fabs(a) + pi;
    double wrapped = (m - 2 * pi * std::trunc(m / (2 * pi))) - pi;
    if (a < 0)
        wrapped = -wrapped;
    const double half = std::clamp(wrapped / 2, -double(1.5707954f), double(1.5707954f));
    return sign < 0 ? -std::tan(half) : std::tan(half);
}

inline dvec ReferenceAxesToRotation(const dvec& v, const kinova::JointAxes& axes)
{
    dvec t;
    if (axes.m_Type == kinova::kAxesEuler)
    {
        const double cx = std::cos(v.x / 2), sx = std::sin(v.x / 2);
        const double cy = std::cos(v.y / 2), sy = std::sin(v.y / 2);
        const double cz = std::cos(v.z / 2), sz = std::sin(v.z / 2);
        // Rz ⊗ Ry ⊗ Rx as a product of the three axis rotations.
        t = Mul(Mul(dvec{0, 0, sz, cz}, dvec{0, sy, 0, cy}), dvec{sx, 0, 0, cx});
    }
    else
    {
        const double hx = ReferenceHalfTangent(v.x, axes.m_LimitMin.x, axes.m_LimitMax.x, axes.m_Sign.x);
        const double hy = ReferenceHalfTangent(v.y, axes.m_LimitMin.y, axes.m_LimitMax.y, axes.m_Sign.y);
        const double hz = ReferenceHalfTangent(v.z, axes.m_LimitMin.z, axes.m_LimitMax.z, axes.m_Sign.z);
        if (axes.m_Type == kinova::kAxesTwistFirst)
            t = Normalized(dvec{hx, hy + hx * hz, hz - hx * hy, 1});
        else if (axes.m_Type == kinova::kAxesSwingFirst)
            t = Normalized(dvec{hx, hy - hx * hz, hz + hx * hy, 1});
        else
            t = Normalized(dvec{hx, hy, hz, 1});
    }
    return Normalized(Mul(Mul(D(axes.m_PreRotation), t), Conj(D(axes.m_PostRotation))));
}

inline kinova::math::float4 RandomUnitQuaternion(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    const dvec q{normal(random), normal(random), normal(random), normal(random)};
    return F(Normalized(q));
}
inline kinova::math::float4 RandomVector(std::mt19937& random, float range, float w = 0.0f)
{
    std::uniform_real_distribution<float> uniform(-range, range);
    return kinova::math::float4(uniform(random), uniform(random), uniform(random), w);
}

// The bits of every field of two motion records. Not of the whole record:
// it has padding (after the delta time and after the factors) that no
// assignment need copy, and its bytes are whatever the stack held.
inline bool SameMotionBits(const kinova::MotionOutput& a, const kinova::MotionOutput& b)
{
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof(x)) == 0; };
    return same(a.m_DeltaTime, b.m_DeltaTime) && same(a.m_Velocity, b.m_Velocity) &&
           same(a.m_AngularVelocity, b.m_AngularVelocity) && same(a.m_RootX, b.m_RootX) &&
           same(a.m_MotionX, b.m_MotionX) && same(a.m_MotionStartX, b.m_MotionStartX) &&
           same(a.m_MotionStopX, b.m_MotionStopX) && same(a.m_LeftFootX, b.m_LeftFootX) &&
           same(a.m_RightFootX, b.m_RightFootX) && same(a.m_LeftFootDeltaX, b.m_LeftFootDeltaX) &&
           same(a.m_RightFootDeltaX, b.m_RightFootDeltaX) && same(a.m_LeftFootSpeedT, b.m_LeftFootSpeedT) &&
           same(a.m_LeftFootSpeedR, b.m_LeftFootSpeedR) && same(a.m_RightFootSpeedT, b.m_RightFootSpeedT) &&
           same(a.m_RightFootSpeedR, b.m_RightFootSpeedR) && same(a.m_GravityWeight, b.m_GravityWeight) &&
           same(a.m_HorizontalFactor, b.m_HorizontalFactor) && same(a.m_RootDeltaX, b.m_RootDeltaX);
}
} // namespace kinova_test
