#pragma once

#include "Runtime/Physics2D/Solver/s2Shape.h"

// A convex polygon of up to eight counter-clockwise vertices with its skin.
// Normal i is the outward unit normal of the edge from vertex i to vertex
// i + 1 (wrapping).
class s2PolygonShape : public s2Shape
{
public:
    s2PolygonShape() : s2Shape(e_polygon, s2_solverSettings.polygonRadius) {}

    s2Shape* Clone(s2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const s2Transform& xf, const s2Vec2& p) const override;
    // A ray that starts inside a plain polygon does not see it; one that
    // starts in a rounded polygon's core hits the far side from within.
    bool RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(s2MassData* massData, float density) const override;
    float GetBoundsRadius() const override;

    // The convex hull of the first eight points after welding points closer
    // than 0.0025. Input that leaves no hull of positive area (too few
    // points, all on one line, non-finite values) gives the 2 × 2 box about
    // the origin. m_radius is left as it is.
    void Set(const s2Vec2* points, int32_t count);
    // Two vertices, a to b; the caller sets m_radius.
    void SetAsSegment(const s2Vec2& a, const s2Vec2& b);

    s2Vec2 m_centroid;
    s2Vec2 m_vertices[s2_maxPolygonVertices];
    s2Vec2 m_normals[s2_maxPolygonVertices];
    int32_t m_count = 0;

private:
    void SetAsDefaultBox();
};
