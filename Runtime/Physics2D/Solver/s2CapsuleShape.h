#pragma once

#include "Runtime/Physics2D/Solver/s2Shape.h"

// The points within m_radius of the segment m_vertex1 to m_vertex2. Its
// radius is the full radius; the contact offset does not apply.
class s2CapsuleShape : public s2Shape
{
public:
    s2CapsuleShape() : s2Shape(e_capsule, s2_solverSettings.polygonRadius) {}

    s2Shape* Clone(s2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const s2Transform& xf, const s2Vec2& p) const override;
    // A ray that starts inside does not see the capsule.
    bool RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(s2MassData* massData, float density) const override;
    float GetBoundsRadius() const override { return m_radius; }

    void Set(const s2Vec2& v1, const s2Vec2& v2, float radius)
    {
        m_vertex1 = v1;
        m_vertex2 = v2;
        m_radius = radius;
    }

    s2Vec2 m_vertex1;
    s2Vec2 m_vertex2;
};
