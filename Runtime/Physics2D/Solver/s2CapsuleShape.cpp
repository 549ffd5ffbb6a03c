/*
 * Answers point, ray, bounds and mass queries for a segment thickened by a radius. Point tests
 * work in the shape's local frame, while ray casts move the segment into the ray's frame and try
 * the flat side before the round ends. The chain shape borrows the point test and the box for its
 * own segments.
 */
#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"

#include <new>

s2Shape* s2CapsuleShape::Clone(s2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(s2CapsuleShape));
    return new (mem) s2CapsuleShape(*this);
}

bool s2CapsuleShape::TestPoint(const s2Transform& xf, const s2Vec2& p) const
{
    const s2Vec2 pLocal = s2MulT(xf, p);
    const s2Vec2 closest = s2ClosestPointOnSegment(pLocal, m_vertex1, m_vertex2);
    // Squared lengths avoid a root, and a point exactly on the outline counts as inside.
    return s2DistanceSquared(pLocal, closest) <= m_radius * m_radius;
}

bool s2CapsuleShape::RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& transform,
                             int32_t) const
{
    if (TestPoint(transform, input.p1))
        return false;

    const s2Vec2 w1 = s2Mul(transform, m_vertex1);
    const s2Vec2 w2 = s2Mul(transform, m_vertex2);
    const float radius = m_radius;

    // Farther than the radius from the axis line: the flat side facing p1.
    const s2Vec2 axis = w2 - w1;
    const float c = s2Cross(axis, w1 - input.p1);
    const float d = s2Dot(axis, axis);
    // The distance from p1 to the axis line is |c| / sqrt(d), compared here in squared form. For a
    // capsule of zero length c and d are both 0, so the test fails and the division below is never
    // reached.
    if (c * c > d * (radius * radius))
    {
        const s2Vec2 k = (radius / std::sqrt(d)) * s2Vec2(axis.y, -axis.x);
        // The sign of c tells the side of p1, and the vertex order turns the segment's visible
        // face towards it. With w1 (0, 0), w2 (4, 0), radius 1 and p1 (2, 3), c is -12 and k is
        // (0, -1), so the ray meets the segment from (4, 1) to (0, 1).
        const bool hit = c < 0.0f ? s2RayCastOneSidedSegment(output, input, w2 - k, w1 - k)
                                  : s2RayCastOneSidedSegment(output, input, w1 + k, w2 + k);
        if (hit)
            return true;
    }

    const s2Vec2 ray = input.p2 - input.p1;
    if (s2Dot(ray, ray) < s2_epsilon)
        return false;

    // The end circle nearer to p1 first.
    const bool w2First = s2DistanceSquared(w2, input.p1) < s2DistanceSquared(w1, input.p1);
    const s2Vec2& first = w2First ? w2 : w1;
    const s2Vec2& second = w2First ? w1 : w2;
    return s2RayCastCircle(output, input, first, radius) || s2RayCastCircle(output, input, second, radius);
}

void s2CapsuleShape::ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t, bool) const
{
    const s2Vec2 v1 = s2Mul(xf, m_vertex1);
    const s2Vec2 v2 = s2Mul(xf, m_vertex2);
    const s2Vec2 r(m_radius, m_radius);
    // The radius is added whatever the last argument says; s2ChainShape::ComputeAABB relies on
    // this and passes a zero radius to get the bare segment.
    aabb->lowerBound = s2Min(v1, v2) - r;
    aabb->upperBound = s2Max(v1, v2) + r;
}

void s2CapsuleShape::ComputeMass(s2MassData* massData, float density) const
{
    const float r = m_radius;
    const float rr = r * r;
    const float length = s2Distance(m_vertex2, m_vertex1);
    const float ll = length * length;
    const float boxArea = 2.0f * r * length;
    const float circleArea = s2_pi * rr;

    // The two half discs at the ends make one full circle beside the rectangle between them.
    massData->area = boxArea + circleArea;
    massData->mass = density * massData->area;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = density * boxArea * (ll + rr) / 12.0f + density * circleArea * (ll / 4.0f + rr / 2.0f) +
                  massData->mass * s2Dot(massData->center, massData->center);
}
