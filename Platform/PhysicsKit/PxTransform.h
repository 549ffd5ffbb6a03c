/*
 * Supplies the small value types that poses are computed with. A pose moves a vector by rotating
 * it with the quaternion and then adding the position; the inverse functions undo those steps in
 * reverse order. They take the conjugate as the inverse, which holds for unit quaternions, so a
 * pose should pass isValid first. Products are not renormalised, so a long chain of them can drift
 * from unit length.
 */
#pragma once

#include <cmath>
#include <cstdint>

// Value types of the physics kit: vectors, rotations and poses.
namespace physicskit
{
using PxU8 = std::uint8_t;
using PxU16 = std::uint16_t;
using PxU32 = std::uint32_t;
using PxI16 = std::int16_t;
using PxI32 = std::int32_t;
using PxReal = float;
using PxF32 = float;

constexpr PxReal PX_MAX_F32 = 3.402823466e+38f;

inline bool PxIsFinite(PxReal f)
{
    return std::isfinite(f);
}

struct PxVec3
{
    // Three packed floats: the 48-byte check on contact points and the vertex stride handed to
    // Bullet both depend on this layout.
    PxReal x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr PxVec3() = default;
    constexpr PxVec3(PxReal ax, PxReal ay, PxReal az) : x(ax), y(ay), z(az) {}
    // Sets the three components to one value; explicit, so a plain float never turns into a vector
    // unnoticed.
    explicit constexpr PxVec3(PxReal a) : x(a), y(a), z(a) {}

    PxVec3 operator+(const PxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    PxVec3 operator-(const PxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    PxVec3 operator-() const { return {-x, -y, -z}; }
    PxVec3 operator*(PxReal f) const { return {x * f, y * f, z * f}; }
    PxVec3& operator+=(const PxVec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    PxVec3& operator-=(const PxVec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    PxVec3& operator*=(PxReal f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    // Exact comparison without tolerance; a vector holding a NaN is unequal even to itself.
    bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const PxVec3& v) const { return !(*this == v); }

    PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    PxVec3 cross(const PxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    PxVec3 multiply(const PxVec3& v) const { return {x * v.x, y * v.y, z * v.z}; }
    PxReal magnitudeSquared() const { return dot(*this); }
    PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    bool isFinite() const { return PxIsFinite(x) && PxIsFinite(y) && PxIsFinite(z); }
    PxVec3 getNormalized() const
    {
        const PxReal m = magnitude();
        // A zero vector comes back as zero instead of dividing by zero, so the result is not
        // guaranteed to have unit length.
        return m > 0.0f ? *this * (1.0f / m) : PxVec3();
    }
};

inline PxVec3 operator*(PxReal f, const PxVec3& v)
{
    return v * f;
}

// Unit quaternion (x, y, z, w), Hamilton product.
struct PxQuat
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr PxQuat() = default;
    constexpr PxQuat(PxReal ax, PxReal ay, PxReal az, PxReal aw) : x(ax), y(ay), z(az), w(aw) {}
    // Rotation of angle radians about a unit axis.
    PxQuat(PxReal angle, const PxVec3& axis)
    {
        // Half the angle, because rotating a vector applies the quaternion twice: a quarter turn
        // about z gives (0, 0, 0.707, 0.707).
        const PxReal s = std::sin(angle * 0.5f);
        x = axis.x * s;
        y = axis.y * s;
        z = axis.z * s;
        w = std::cos(angle * 0.5f);
    }

    // The right-hand rotation is applied first, so swapping the operands changes the result.
    PxQuat operator*(const PxQuat& q) const
    {
        return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Compares components, not rotations: q and its negation turn vectors alike but are unequal
    // here.
    bool operator==(const PxQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const PxQuat& q) const { return !(*this == q); }

    // isUnit tests this squared length, so its 1e-3 tolerance allows lengths within about 0.0005
    // of one.
    PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    bool isFinite() const { return PxIsFinite(x) && PxIsFinite(y) && PxIsFinite(z) && PxIsFinite(w); }
    // Within the kit's tolerance of unit length.
    bool isUnit() const { return isFinite() && std::fabs(magnitudeSquared() - 1.0f) < 1e-3f; }
    PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    PxQuat getNormalized() const
    {
        const PxReal m = std::sqrt(magnitudeSquared());
        return m > 0.0f ? PxQuat(x / m, y / m, z / m, w / m) : PxQuat();
    }
    PxVec3 rotate(const PxVec3& v) const
    {
        const PxVec3 u(x, y, z);
        // Two cross products replace the full product q * v * conjugate. For a quarter turn about
        // z and v = (1, 0, 0), t is (0, 1.414, 0); v + t * w is (1, 1, 0), and u.cross(t) adds
        // (-1, 0, 0), giving (0, 1, 0).
        const PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
};

struct PxTransform
{
    PxVec3 p;
    PxQuat q;

    constexpr PxTransform() = default;
    explicit constexpr PxTransform(const PxVec3& position) : p(position) {}
    explicit constexpr PxTransform(const PxQuat& rotation) : q(rotation) {}
    constexpr PxTransform(const PxVec3& position, const PxQuat& rotation) : p(position), q(rotation) {}
    constexpr PxTransform(PxReal x, PxReal y, PxReal z) : p(x, y, z) {}

    // Applies t first, then this pose, as for a child's local pose under its parent.
    PxTransform operator*(const PxTransform& t) const { return {q.rotate(t.p) + p, q * t.q}; }
    bool operator==(const PxTransform& t) const { return p == t.p && q == t.q; }
    bool operator!=(const PxTransform& t) const { return !(*this == t); }

    PxTransform getInverse() const
    {
        const PxQuat qi = q.getConjugate();
        return {qi.rotate(-p), qi};
    }
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    // The position comes off before the rotation is undone, the reverse of transform.
    PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    bool isFinite() const { return p.isFinite() && q.isFinite(); }
    // A usable pose: finite with a unit rotation.
    bool isValid() const { return p.isFinite() && q.isUnit(); }
};
} // namespace physicskit

namespace physicskit
{
// Axis-aligned box.
struct PxBounds3
{
    PxVec3 minimum;
    PxVec3 maximum;

    constexpr PxBounds3() = default;
    constexpr PxBounds3(const PxVec3& mn, const PxVec3& mx) : minimum(mn), maximum(mx) {}
    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    // Half the size, not the full size: from -1 to 3 the centre is 1 and the extent 2.
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
};
} // namespace physicskit
