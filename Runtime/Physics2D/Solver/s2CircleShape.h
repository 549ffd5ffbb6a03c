/*
 * Declares the disc shape, the simplest of the solver's shapes, with one child and a radius that
 * is its real size.
 */
#pragma once

#include "Runtime/Physics2D/Solver/s2Shape.h"

// A disc of m_radius about m_p.
class s2CircleShape : public s2Shape
{
public:
    // Starts with radius 0, where capsules and chains start with the polygon radius.
    s2CircleShape() : s2Shape(e_circle, 0.0f) {}

    s2Shape* Clone(s2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const s2Transform& xf, const s2Vec2& p) const override;
    bool RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(s2MassData* massData, float density) const override;
    float GetBoundsRadius() const override { return m_radius; }

    // The centre in the shape's local frame; queries apply the transform to it.
    s2Vec2 m_p;
};
