/*
 * Geometry helpers for the shapes: the nearest point on a segment and three ray tests that write
 * their output only on a hit. Comparisons are made on undivided values, so a division happens only
 * once a hit is certain.
 */
#include "Runtime/Physics2D/Solver/s2Collision.h"

s2Vec2 s2ClosestPointOnSegment(const s2Vec2& p, const s2Vec2& a, const s2Vec2& b)
{
    const s2Vec2 e = b - a;
    const float lengthSquared = s2Dot(e, e);
    if (lengthSquared < s2_epsilon * s2_epsilon)
        return a;
    float t = s2Dot(p - a, e) / lengthSquared;
    // Clamping t keeps the result between the ends, so a point beyond b yields b.
    t = s2Max(0.0f, s2Min(t, 1.0f));
    return a + t * e;
}

bool s2RayCastCircle(s2RayCastOutput* output, const s2RayCastInput& input, const s2Vec2& center, float radius)
{
    const s2Vec2 s = input.p1 - center;
    const float b = s2Dot(s, s) - radius * radius;

    const s2Vec2 d = input.p2 - input.p1;
    const float c = s2Dot(s, d);
    const float rr = s2Dot(d, d);
    if (rr < s2_epsilon)
        return false;
    const float sigma = c * c - rr * b;
    if (sigma < 0.0f)
        return false;

    // The smaller root is the entry point; from inside the circle it is negative and gets
    // rejected. For radius 1 at the origin and a ray from (-3, 0) to (1, 0), c is -12, rr 16 and
    // sigma 16, so a is 8 and the fraction 0.5.
    float a = -(c + std::sqrt(sigma));
    if (0.0f <= a && a <= input.maxFraction * rr)
    {
        a /= rr;
        output->fraction = a;
        output->normal = s + a * d;
        output->normal.Normalize();
        return true;
    }
    return false;
}

bool s2RayCastOneSidedSegment(s2RayCastOutput* output, const s2RayCastInput& input, const s2Vec2& a, const s2Vec2& b)
{
    constexpr float slop = 100.0f * s2_epsilon;
    const s2Vec2 d = input.p2 - input.p1;
    const s2Vec2 e = b - a;
    s2Vec2 normal(e.y, -e.x);

    const float denominator = -s2Dot(d, normal);
    // Only a ray running against the normal passes. The negated comparison also turns away NaN.
    if (!(denominator > slop))
        return false;

    const s2Vec2 r = input.p1 - a;
    const float t = s2Cross(r, e);
    if (!(0.0f <= t && t <= input.maxFraction * denominator))
        return false;

    const float mu = s2Cross(r, d);
    // mu is the position along the segment times the denominator; the slop accepts hits slightly
    // beyond either end.
    if (!(-slop * denominator <= mu && mu <= (1.0f + slop) * denominator))
        return false;

    normal.Normalize();
    output->fraction = t / denominator;
    output->normal = normal;
    return true;
}

bool s2IntersectRaySegment(s2RayCastOutput* output, const s2Vec2& p1, const s2Vec2& p2, const s2Vec2& a,
                           const s2Vec2& b)
{
    // The ray's ends lie strictly on opposite sides of the segment's line...
    const float area1 = s2Cross(a - p1, b - p1);
    const float area2 = s2Cross(a - p2, b - p2);
    if (!(area1 * area2 < 0.0f))
        return false;
    // ...and the segment's ends not strictly on one side of the ray's line.
    if (!(s2Cross(p1 - b, p2 - b) * s2Cross(p1 - a, p2 - a) <= 0.0f))
        return false;

    const s2Vec2 e = b - a;
    s2Vec2 normal(e.y, -e.x);
    normal.Normalize();
    if (s2Dot(normal, a - p1) > 0.0f)
        normal = -normal;
    // The signs differ, so the divisor cannot be 0: areas 6 and -2 give 6 / 8 = 0.75.
    output->fraction = area1 / (area1 - area2);
    output->normal = normal;
    return true;
}
