#pragma once

#include "Runtime/Physics2D/Solver/s2Math.h"

// An axis-aligned box.
struct s2AABB
{
    s2Vec2 lowerBound;
    s2Vec2 upperBound;

    s2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    // Half the size on each axis.
    s2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    // 2 × (width + height), the tree's insertion cost.
    float GetPerimeter() const
    {
        const float wx = upperBound.x - lowerBound.x;
        const float wy = upperBound.y - lowerBound.y;
        return 2.0f * (wx + wy);
    }
    void Combine(const s2AABB& a, const s2AABB& b)
    {
        lowerBound = s2Min(a.lowerBound, b.lowerBound);
        upperBound = s2Max(a.upperBound, b.upperBound);
    }
    // This box holds the other one (shared edges included).
    bool Contains(const s2AABB& other) const
    {
        return lowerBound.x <= other.lowerBound.x && lowerBound.y <= other.lowerBound.y &&
               other.upperBound.x <= upperBound.x && other.upperBound.y <= upperBound.y;
    }
};

// Boxes overlap unless one lies beyond the other on an axis; touching boxes
// overlap.
inline bool s2TestOverlap(const s2AABB& a, const s2AABB& b)
{
    const s2Vec2 d1 = b.lowerBound - a.upperBound;
    const s2Vec2 d2 = a.lowerBound - b.upperBound;
    if (d1.x > 0.0f || d1.y > 0.0f)
        return false;
    if (d2.x > 0.0f || d2.y > 0.0f)
        return false;
    return true;
}

// The segment p1 + t (p2 - p1) for t in [0, maxFraction].
struct s2RayCastInput
{
    s2Vec2 p1;
    s2Vec2 p2;
    float maxFraction = 0.0f;
};

// The hit point is p1 + fraction × (p2 - p1).
struct s2RayCastOutput
{
    s2Vec2 normal;
    float fraction = 0.0f;
};

// The point of segment [a, b] nearest to p; a itself for a degenerate segment.
s2Vec2 s2ClosestPointOnSegment(const s2Vec2& p, const s2Vec2& a, const s2Vec2& b);

// A ray against a circle; a ray that starts inside it hits nothing.
bool s2RayCastCircle(s2RayCastOutput* output, const s2RayCastInput& input, const s2Vec2& center, float radius);

// A ray against segment a to b, seen only from the side its right-hand normal
// (e.y, -e.x) points to.
bool s2RayCastOneSidedSegment(s2RayCastOutput* output, const s2RayCastInput& input, const s2Vec2& a, const s2Vec2& b);

// A ray from p1 to p2 crossing segment a to b (all in one frame): the fraction
// along the ray and the segment's unit normal facing p1.
bool s2IntersectRaySegment(s2RayCastOutput* output, const s2Vec2& p1, const s2Vec2& p2, const s2Vec2& a,
                           const s2Vec2& b);
