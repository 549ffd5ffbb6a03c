#pragma once

#include "Runtime/Physics2D/Solver/s2Shape.h"

// A segment with its skin; the ghost vertices before and after let contacts
// with a chain's child edges pass smoothly from one edge to the next.
class s2EdgeShape : public s2Shape
{
public:
    s2EdgeShape() : s2Shape(e_edge, s2_solverSettings.polygonRadius) {}

    s2Shape* Clone(s2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    // Holds points up to its full radius, the contact offset included.
    bool TestPoint(const s2Transform& xf, const s2Vec2& p) const override;
    bool RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(s2MassData* massData, float density) const override;
    float GetBoundsRadius() const override;

    s2Vec2 m_vertex1;
    s2Vec2 m_vertex2;
    s2Vec2 m_vertex0;
    s2Vec2 m_vertex3;
    bool m_hasVertex0 = false;
    bool m_hasVertex3 = false;
};
