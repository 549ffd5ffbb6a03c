#pragma once

// The 2D solver's value types and their arithmetic. Every scalar is a 32-bit
// float; the folder is compiled without contraction into fused multiply-adds,
// so that each expression rounds as written and results repeat bit for bit.

#include <cmath>
#include <cstdint>

constexpr float s2_epsilon = 1.1920929e-7f;
constexpr float s2_maxFloat = 3.4028235e38f;
constexpr float s2_pi = 3.1415927f;

struct s2Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr s2Vec2() = default;
    constexpr s2Vec2(float inX, float inY) : x(inX), y(inY) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
    }
    void Set(float inX, float inY)
    {
        x = inX;
        y = inY;
    }

    constexpr s2Vec2 operator-() const { return s2Vec2(-x, -y); }
    void operator+=(const s2Vec2& v)
    {
        x += v.x;
        y += v.y;
    }
    void operator-=(const s2Vec2& v)
    {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(float s)
    {
        x *= s;
        y *= s;
    }

    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }

    // Divides by the length and returns it; a vector shorter than s2_epsilon
    // is left as it is and 0 returned.
    float Normalize()
    {
        const float length = Length();
        if (length < s2_epsilon)
            return 0.0f;
        x /= length;
        y /= length;
        return length;
    }
};

constexpr bool operator==(const s2Vec2& a, const s2Vec2& b)
{
    return a.x == b.x && a.y == b.y;
}
constexpr s2Vec2 operator+(const s2Vec2& a, const s2Vec2& b)
{
    return s2Vec2(a.x + b.x, a.y + b.y);
}
constexpr s2Vec2 operator-(const s2Vec2& a, const s2Vec2& b)
{
    return s2Vec2(a.x - b.x, a.y - b.y);
}
constexpr s2Vec2 operator*(float s, const s2Vec2& v)
{
    return s2Vec2(s * v.x, s * v.y);
}

constexpr float s2Dot(const s2Vec2& a, const s2Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}
constexpr float s2Cross(const s2Vec2& a, const s2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}
// v × s: the right-hand perpendicular scaled by s.
constexpr s2Vec2 s2Cross(const s2Vec2& v, float s)
{
    return s2Vec2(s * v.y, -s * v.x);
}
// s × v: the left-hand perpendicular scaled by s.
constexpr s2Vec2 s2Cross(float s, const s2Vec2& v)
{
    return s2Vec2(-s * v.y, s * v.x);
}
inline float s2Distance(const s2Vec2& a, const s2Vec2& b)
{
    return (a - b).Length();
}
constexpr float s2DistanceSquared(const s2Vec2& a, const s2Vec2& b)
{
    return s2Dot(a - b, a - b);
}
inline s2Vec2 s2Abs(const s2Vec2& v)
{
    return s2Vec2(std::fabs(v.x), std::fabs(v.y));
}
inline s2Vec2 s2Min(const s2Vec2& a, const s2Vec2& b)
{
    return s2Vec2(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y);
}
inline s2Vec2 s2Max(const s2Vec2& a, const s2Vec2& b)
{
    return s2Vec2(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
}
template <class T> constexpr T s2Min(T a, T b)
{
    return a < b ? a : b;
}
template <class T> constexpr T s2Max(T a, T b)
{
    return a > b ? a : b;
}

struct s2Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr s2Vec3() = default;
    constexpr s2Vec3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
};

constexpr s2Vec3 operator*(float s, const s2Vec3& v)
{
    return s2Vec3(s * v.x, s * v.y, s * v.z);
}
constexpr s2Vec3 operator+(const s2Vec3& a, const s2Vec3& b)
{
    return s2Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
constexpr s2Vec3 operator-(const s2Vec3& a, const s2Vec3& b)
{
    return s2Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
constexpr s2Vec3 operator-(const s2Vec3& v)
{
    return s2Vec3(-v.x, -v.y, -v.z);
}
constexpr float s2Dot(const s2Vec3& a, const s2Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr s2Vec3 s2Cross(const s2Vec3& a, const s2Vec3& b)
{
    return s2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Columns ex and ey.
struct s2Mat22
{
    s2Vec2 ex;
    s2Vec2 ey;

    constexpr s2Mat22() = default;
    constexpr s2Mat22(const s2Vec2& c1, const s2Vec2& c2) : ex(c1), ey(c2) {}
};

// Columns ex, ey and ez; the joints' small linear systems.
struct s2Mat33
{
    s2Vec3 ex;
    s2Vec3 ey;
    s2Vec3 ez;

    constexpr s2Mat33() = default;
    constexpr s2Mat33(const s2Vec3& c1, const s2Vec3& c2, const s2Vec3& c3) : ex(c1), ey(c2), ez(c3) {}

    // Cramer's rule; a singular matrix gives the zero vector or matrix.
    s2Vec3 Solve33(const s2Vec3& b) const;
    // Uses the upper-left 2 × 2 block only.
    s2Vec2 Solve22(const s2Vec2& b) const;
    // The inverse of the upper-left 2 × 2 block; every other element 0.
    void GetInverse22(s2Mat33* out) const;
    // The inverse of the symmetric matrix formed from the upper triangle.
    void GetSymInverse33(s2Mat33* out) const;
};

constexpr s2Vec3 s2Mul(const s2Mat33& a, const s2Vec3& v)
{
    return s2Vec3(v.x * a.ex.x + v.y * a.ey.x + v.z * a.ez.x, v.x * a.ex.y + v.y * a.ey.y + v.z * a.ez.y,
                  v.x * a.ex.z + v.y * a.ey.z + v.z * a.ez.z);
}
// The upper-left 2 x 2 block times v.
constexpr s2Vec2 s2Mul22(const s2Mat33& a, const s2Vec2& v)
{
    return s2Vec2(a.ex.x * v.x + a.ey.x * v.y, a.ex.y * v.x + a.ey.y * v.y);
}

// A rotation as its sine and cosine.
struct s2Rot
{
    float s = 0.0f;
    float c = 1.0f;

    constexpr s2Rot() = default;
    explicit s2Rot(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}

    void Set(float angle)
    {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
};

constexpr s2Vec2 s2Mul(const s2Rot& q, const s2Vec2& v)
{
    return s2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}
// The transpose (inverse) rotation.
constexpr s2Vec2 s2MulT(const s2Rot& q, const s2Vec2& v)
{
    return s2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}

struct s2Transform
{
    s2Vec2 p;
    s2Rot q;

    constexpr s2Transform() = default;
    constexpr s2Transform(const s2Vec2& position, const s2Rot& rotation) : p(position), q(rotation) {}

    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    void Set(const s2Vec2& position, float angle)
    {
        p = position;
        q.Set(angle);
    }
};

constexpr s2Vec2 s2Mul(const s2Transform& t, const s2Vec2& v)
{
    return s2Vec2((t.q.c * v.x - t.q.s * v.y) + t.p.x, (t.q.s * v.x + t.q.c * v.y) + t.p.y);
}
// A world point into the transform's frame: transpose(q) × (v - p).
constexpr s2Vec2 s2MulT(const s2Transform& t, const s2Vec2& v)
{
    return s2MulT(t.q, v - t.p);
}

// q × r: rotate by r, then by q.
inline s2Rot s2Mul(const s2Rot& q, const s2Rot& r)
{
    s2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
// transpose(q) × r: the rotation from q's frame to r's.
inline s2Rot s2MulT(const s2Rot& q, const s2Rot& r)
{
    s2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}
// A × B: B's frame expressed in A's parent frame.
inline s2Transform s2Mul(const s2Transform& a, const s2Transform& b)
{
    return s2Transform(s2Mul(a.q, b.p) + a.p, s2Mul(a.q, b.q));
}
// transpose(A) × B: B's frame expressed in A's frame.
inline s2Transform s2MulT(const s2Transform& a, const s2Transform& b)
{
    return s2Transform(s2MulT(a.q, b.p - a.p), s2MulT(a.q, b.q));
}

// Neither NaN nor infinite.
inline bool s2IsValid(float x)
{
    return std::isfinite(x);
}
inline bool s2IsValid(const s2Vec2& v)
{
    return s2IsValid(v.x) && s2IsValid(v.y);
}
inline bool s2IsValid(const s2Transform& xf)
{
    return s2IsValid(xf.p) && s2IsValid(xf.q.s) && s2IsValid(xf.q.c);
}

// A body's motion over one step: the centre of mass moves from c0 to c and
// the angle from a0 to a; c0 and a0 hold at the fraction alpha0 of the step.
struct s2Sweep
{
    s2Vec2 localCenter;
    s2Vec2 c0;
    s2Vec2 c;
    float a0 = 0.0f;
    float a = 0.0f;
    float alpha0 = 0.0f;

    // The transform at time beta in [0, 1] of the step.
    void GetTransform(s2Transform* xf, float beta) const;
    // Moves the start to the fraction alpha (alpha0 <= alpha < 1).
    void Advance(float alpha);
    // Brings a0 into [0, 2 pi), shifting a by the same amount.
    void Normalize();
};
