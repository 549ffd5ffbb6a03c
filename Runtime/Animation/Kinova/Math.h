#pragma once

#include "Runtime/Serialization/TransferHelpers.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// The Kinova runtime's single-precision vector layer: four-float vectors,
// quaternions (x, y, z, w; Hamilton products, a ⊗ b applies b first) and
// transforms, with the estimates and polynomials the animation code is
// defined by. Nothing here keeps state.
namespace kinova
{
namespace math
{
struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr float4() = default;
    constexpr float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static const char* GetTypeString() { return "float4"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

// A float4 whose file form holds x, y and z only: positions and scales keep
// vector arithmetic in memory, and a read leaves w as it was.
struct alignas(16) float3 : float4
{
    constexpr float3() = default;
    constexpr float3(float inX, float inY, float inZ) : float4(inX, inY, inZ, 0.0f) {}
    constexpr float3(const float4& v) : float4(v) {}

    static constexpr uint64_t kMinimumStreamSize = 12;
    static const char* GetTypeString() { return "float3"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// Translation, rotation quaternion and scale; fresh as the identity, with
// the scale's w at 1 as in every pose the runtime makes.
struct xform
{
    float3 t;
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float3 s{float4(1.0f, 1.0f, 1.0f, 1.0f)};

    static const char* GetTypeString() { return "xform"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};

// An affine matrix as four columns: the x, y and z axes (w 0) and the
// translation.
struct float4x4
{
    float4 x{1.0f, 0.0f, 0.0f, 0.0f};
    float4 y{0.0f, 1.0f, 0.0f, 0.0f};
    float4 z{0.0f, 0.0f, 1.0f, 0.0f};
    float4 t{0.0f, 0.0f, 0.0f, 0.0f};
};

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;
// The factor clips and offsets in degrees are converted by.
constexpr float kDegreesToRadians = 0.017453292f;

inline constexpr float4 quatIdentity()
{
    return float4(0.0f, 0.0f, 0.0f, 1.0f);
}

// Component-wise arithmetic.
inline constexpr float4 operator+(const float4& a, const float4& b)
{
    return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr float4 operator-(const float4& a, const float4& b)
{
    return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline constexpr float4 operator*(const float4& a, const float4& b)
{
    return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}
inline constexpr float4 operator/(const float4& a, const float4& b)
{
    return float4(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w);
}
inline constexpr float4 operator*(const float4& a, float s)
{
    return float4(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline constexpr float4 operator*(float s, const float4& a)
{
    return a * s;
}
inline constexpr float4 operator-(const float4& a)
{
    return float4(-a.x, -a.y, -a.z, -a.w);
}
inline float4& operator+=(float4& a, const float4& b)
{
    return a = a + b;
}
inline float4& operator-=(float4& a, const float4& b)
{
    return a = a - b;
}
inline float4& operator*=(float4& a, const float4& b)
{
    return a = a * b;
}
inline float4& operator*=(float4& a, float s)
{
    return a = a * s;
}
inline constexpr bool operator==(const float4& a, const float4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Dot, cross and length over x, y and z; the cross product's w is 0.
inline constexpr float dot(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Over all four components (quaternions).
inline constexpr float dot4(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline constexpr float4 cross(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
inline float length(const float4& a)
{
    return std::sqrt(dot(a, a));
}

// 1/sqrt(x) and 1/x from the hardware estimate refined by two Newton-Raphson
// steps (a few units in the last place). The steps are written as
// corrections, y + y·(residual), which round better than y·(2 - x·y): 1/1
// and 1/4 come out exact.
inline float rsqrt(float x)
{
#if defined(__SSE__)
    float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    const float half = 0.5f * x;
    y = y + y * (0.5f - half * y * y);
    return y + y * (0.5f - half * y * y);
#else
    return 1.0f / std::sqrt(x);
#endif
}
inline float rcp(float x)
{
#if defined(__SSE__)
    float y = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    y = y + y * (1.0f - x * y);
    return y + y * (1.0f - x * y);
#else
    return 1.0f / x;
#endif
}

// Inverse of a scale: per component 0 where |s| < 1e-9 (a collapsed axis
// stays collapsed instead of becoming infinite), else 1/s.
inline float inv(float s)
{
    return std::fabs(s) < 1e-9f ? 0.0f : rcp(s);
}
inline float4 inv(const float4& s)
{
    return float4(inv(s.x), inv(s.y), inv(s.z), inv(s.w));
}

// Hamilton product: a ⊗ b turns by b first, then by a.
inline constexpr float4 qmul(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline constexpr float4 conj(const float4& q)
{
    return float4(-q.x, -q.y, -q.z, q.w);
}

// v turned by the unit quaternion q, R(q)·v in expanded form (no matrix):
// v + w·t + u × t with t = 2·(u × v). The w of the result is v's.
inline constexpr float4 rotate(const float4& q, const float4& v)
{
    const float tx = 2.0f * (q.y * v.z - q.z * v.y);
    const float ty = 2.0f * (q.z * v.x - q.x * v.z);
    const float tz = 2.0f * (q.x * v.y - q.y * v.x);
    return float4(v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                  v.z + q.w * tz + (q.x * ty - q.y * tx), v.w);
}

// The bone (x) axis of a unit quaternion: the first column of R(q).
inline constexpr float4 xAxis(const float4& q)
{
    return float4(1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.w * q.z), 2.0f * (q.x * q.z - q.w * q.y),
                  0.0f);
}

// q at unit length. A quaternion too short to have a direction (squared
// length below the smallest normal float, zero included) gives the identity
// rather than infinities.
inline float4 normalize(const float4& q)
{
    const float lengthSquared = dot4(q, q);
    if (lengthSquared >= FLT_MIN)
        return q * rsqrt(lengthSquared);
    return std::isnan(lengthSquared) ? q : quatIdentity();
}

// r on q's hemisphere: r when their four-component dot product is at least
// 0, else −r, so that sums and interpolations of rotations take the short way.
inline constexpr float4 aligned(const float4& q, const float4& r)
{
    return dot4(q, r) >= 0.0f ? r : -r;
}

// The rotation q scaled towards the identity by w: x, y and z times w,
// renormalised.
inline float4 weighted(const float4& q, float w)
{
    return normalize(float4(q.x * w, q.y * w, q.z * w, q.w));
}

// The half-tangent form (x/w, y/w, z/w, 1); |w| below 1e-6 divides by +1e-6
// whatever w's sign, so rotations near half a turn stay finite.
inline float4 qtan(const float4& q)
{
    const float d = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return float4(q.x / d, q.y / d, q.z / d, 1.0f);
}

// The half-tangent form at unit length: the representative with w ≥ 0
// (w below 1e-6 counts as +1e-6), finite near half a turn.
inline float4 canon(const float4& q)
{
    return normalize(qtan(q));
}

// Composition: the global transform of a child with local transform l under
// a parent with global transform p (the rotation is not normalised).
inline xform mul(const xform& p, const xform& l)
{
    xform g;
    g.t = p.t + rotate(p.q, p.s * l.t);
    g.q = qmul(p.q, l.q);
    g.s = p.s * l.s;
    return g;
}

// Decomposition: g expressed in p's frame; collapsed scale axes give 0.
inline xform invMul(const xform& p, const xform& g)
{
    const float4 is = inv(p.s);
    xform l;
    l.t = is * rotate(conj(p.q), g.t - p.t);
    l.q = qmul(conj(p.q), g.q);
    l.s = is * g.s;
    return l;
}

// invMul with unit scales: g's position and rotation seen from p, the
// scale 1.
inline xform invMulUnscaled(const xform& p, const xform& g)
{
    xform l;
    l.t = rotate(conj(p.q), g.t - p.t);
    l.q = qmul(conj(p.q), g.q);
    return l;
}

// The transform that undoes p: invMul(p, identity).
inline xform inverse(const xform& p)
{
    return invMul(p, xform());
}

// Polynomial arc tangent. The reduction for |t| > 1 is
// sign(t)·(π/2 − atan(1/|t|)), so that negative arguments stay odd.
inline float polyAtan(float t)
{
    const float a = std::fabs(t);
    const float u = a > 1.0f ? 1.0f / a : a;
    const float u2 = u * u;
    float r = u * (0.99999946f +
                   u2 * (-0.3332646f +
                         u2 * (0.19881524f +
                               u2 * (-0.13487266f + u2 * (0.08387136f + u2 * (-0.037013143f + u2 * 0.007862508f))))));
    if (a > 1.0f)
        r = kHalfPi - r;
    return std::signbit(t) ? -r : r;
}

// atan2 from the polynomial, with the usual quadrant corrections; (0, 0)
// gives 0.
inline float polyAtan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (ax == 0.0f && ay == 0.0f)
        return 0.0f;
    float r = polyAtan(ay > ax ? ax / ay : ay / ax);
    if (ay > ax)
        r = kHalfPi - r;
    if (x < 0.0f)
        r = kPi - r;
    return y < 0.0f ? -r : r;
}

// Defined on [-1, 1]; the caller clamps.
inline float polyAcos(float c)
{
    return polyAtan2(std::sqrt((1.0f - c) * (1.0f + c)), c);
}
inline float polyAsin(float s)
{
    return polyAtan2(s, std::sqrt((1.0f - s) * (1.0f + s)));
}

// sin(2πr) for r in [-0.25, 0.25].
inline float sinQuarterTurn(float r)
{
    const float r2 = r * r;
    return r * (6.283185f + r2 * (-41.34166f + r2 * (81.60182f + r2 * (-76.56862f + r2 * 39.657032f))));
}
// Cosine and sine of an angle in turns, reduced to a quarter turn.
inline float cosTurns(float x)
{
    return sinQuarterTurn(0.25f - std::fabs(x - std::nearbyint(x)));
}
inline float sinTurns(float x)
{
    return cosTurns(x - 0.25f);
}
// The same for an angle in radians.
inline float polyCos(float radians)
{
    return cosTurns(radians * (0.5f / kPi));
}
inline float polySin(float radians)
{
    return sinTurns(radians * (0.5f / kPi));
}

// log2 of |x| = m·2^k (m in [1, 2)) from the bits: 0 gives -127; not a
// number stays one.
inline float polyLog2(float x)
{
    if (x != x)
        return x;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const int32_t k = int32_t((bits >> 23) & 0xffu) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &bits, sizeof(m));
    const float f = m - 1.0f;
    return float(k) + f * 1.4379071f + f * f * (0.19438113f * f - 0.6322882f);
}

// 2^x for x from -127 up (lower values act as -127, which gives 0); not a
// number stays one.
inline float polyExp2(float x)
{
    if (x != x)
        return x;
    x = x < -127.0f ? -127.0f : (x > 127.0f ? 127.0f : x);
    const float whole = std::floor(x);
    const float f = x - whole;
    const uint32_t bits = uint32_t(int32_t(whole) + 127) << 23;
    float power;
    std::memcpy(&power, &bits, sizeof(power));
    return power * (1.0f + f * (0.6822701f + f * 0.31772992f));
}
} // namespace math
} // namespace kinova
