/*
 * Implements a line segment shape with an optional radius. Point tests, and ray casts when the
 * edge is rounded, are passed to a temporary capsule over the same two vertices; a plain edge is
 * cast against as a bare segment.
 */
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"

#include <new>

s2Shape* s2EdgeShape::Clone(s2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(s2EdgeShape));
    // Built in the allocator's memory, so it must be returned there and not deleted.
    return new (mem) s2EdgeShape(*this);
}

bool s2EdgeShape::TestPoint(const s2Transform& xf, const s2Vec2& p) const
{
    s2CapsuleShape capsule;
    capsule.Set(m_vertex1, m_vertex2, m_radius);
    return capsule.TestPoint(xf, p);
}

bool s2EdgeShape::RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& xf, int32_t) const
{
    if (IsRounded())
    {
        s2CapsuleShape capsule;
        capsule.Set(m_vertex1, m_vertex2, GetRoundingRadius());
        return capsule.RayCast(output, input, xf, 0);
    }

    // The ray moves into the edge's frame. A rigid transform keeps the fraction, so only the
    // normal is rotated back.
    const s2Vec2 p1 = s2MulT(xf, input.p1);
    const s2Vec2 p2 = s2MulT(xf, input.p2);
    s2RayCastOutput local;
    if (!s2IntersectRaySegment(&local, p1, p2, m_vertex1, m_vertex2))
        return false;
    // Hits beyond the caller's limit are not hits: world ray casts shrink the
    // limit to keep only closer ones.
    if (local.fraction > input.maxFraction)
        return false;
    output->fraction = local.fraction;
    output->normal = s2Mul(xf.q, local.normal);
    return true;
}

void s2EdgeShape::ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t, bool includeRadius) const
{
    const s2Vec2 v1 = s2Mul(xf, m_vertex1);
    const s2Vec2 v2 = s2Mul(xf, m_vertex2);
    const float radius = includeRadius ? GetBoundsRadius() : 0.0f;
    const s2Vec2 r(radius, radius);
    // Vertices at (0, 0) and (2, 1) with radius 0.5 give a box from (-0.5, -0.5) to (2.5, 1.5).
    aabb->lowerBound = s2Min(v1, v2) - r;
    aabb->upperBound = s2Max(v1, v2) + r;
}

void s2EdgeShape::ComputeMass(s2MassData* massData, float) const
{
    // An edge adds no mass whatever the density; its centre is still set to the midpoint.
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}

float s2EdgeShape::GetBoundsRadius() const
{
    return IsRounded() ? GetRoundingRadius() : m_radius;
}
