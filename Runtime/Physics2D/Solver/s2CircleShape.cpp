/*
 * Answers point, ray, bounds and mass queries for a disc by moving its centre into the world and
 * working with the radius from there.
 */
#include "Runtime/Physics2D/Solver/s2CircleShape.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"

#include <new>

s2Shape* s2CircleShape::Clone(s2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(s2CircleShape));
    return new (mem) s2CircleShape(*this);
}

bool s2CircleShape::TestPoint(const s2Transform& xf, const s2Vec2& p) const
{
    const s2Vec2 center = s2Mul(xf, m_p);
    const s2Vec2 d = p - center;
    return s2Dot(d, d) <= m_radius * m_radius;
}

bool s2CircleShape::RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& transform,
                            int32_t) const
{
    return s2RayCastCircle(output, input, s2Mul(transform, m_p), m_radius);
}

// The radius always counts, so the unnamed flag changes nothing.
void s2CircleShape::ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t, bool) const
{
    const s2Vec2 p = s2Mul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void s2CircleShape::ComputeMass(s2MassData* massData, float density) const
{
    const float rr = m_radius * m_radius;
    massData->area = s2_pi * rr;
    massData->mass = density * massData->area;
    massData->center = m_p;
    // The second term shifts the inertia from the centre to the shape's origin: with radius 2 and
    // centre (3, 0) the factor is 2 + 9 = 11 times the mass.
    massData->I = massData->mass * (rr / 2.0f + s2Dot(m_p, m_p));
}
