#pragma once

#include "Runtime/Physics2D/Solver/s2Shape.h"

class s2EdgeShape;

// A polyline with its skin; child i is the segment from vertex i to vertex
// i + 1. The ghost vertices continue the line beyond its ends. The vertex
// array is the shape's own (from s2Alloc).
class s2ChainShape : public s2Shape
{
public:
    s2ChainShape() : s2Shape(e_chain, s2_solverSettings.polygonRadius) {}
    ~s2ChainShape() override;
    s2ChainShape(const s2ChainShape&) = delete;
    s2ChainShape& operator=(const s2ChainShape&) = delete;

    // Copies the points; no validation and no closing of loops. A count
    // below 1 leaves no vertices.
    void CreateChain(const s2Vec2* points, int32_t count);
    // Child i as an edge with the chain's radius and its neighbours as ghosts.
    void GetChildEdge(s2EdgeShape* edge, int32_t index) const;

    // The clone has a vertex array of its own.
    s2Shape* Clone(s2BlockAllocator* allocator) const override;
    // Below 1 for fewer than two vertices: no children.
    int32_t GetChildCount() const override { return m_count - 1; }
    // A segment holds points within the rounding only, so a plain chain
    // holds the points on its segments.
    bool TestPoint(const s2Transform& xf, const s2Vec2& p) const override;
    bool RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(s2MassData* massData, float density) const override;
    float GetBoundsRadius() const override;

    s2Vec2* m_vertices = nullptr;
    int32_t m_count = 0;
    s2Vec2 m_prevVertex;
    s2Vec2 m_nextVertex;
    bool m_hasPrevVertex = false;
    bool m_hasNextVertex = false;
};
