/*
 * Stores a polyline in an array of its own and answers queries one segment at a time. Each query
 * builds a temporary capsule or edge from vertices i and i + 1 and lets that shape do the work.
 * CreateChain must come before the ghost vertices are set, because it clears them.
 */
#include "Runtime/Physics2D/Solver/s2ChainShape.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"

#include <cstring>
#include <new>

s2ChainShape::~s2ChainShape()
{
    s2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void s2ChainShape::CreateChain(const s2Vec2* points, int32_t count)
{
    // The old array goes before the new points are read, so points must not lie inside this
    // shape's own array.
    s2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
    if (count > 0)
    {
        m_vertices = static_cast<s2Vec2*>(s2Alloc(count * static_cast<int32_t>(sizeof(s2Vec2))));
        std::memcpy(m_vertices, points, count * sizeof(s2Vec2));
        m_count = count;
    }
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

void s2ChainShape::GetChildEdge(s2EdgeShape* edge, int32_t index) const
{
    // Every field of the edge that matters to the child is written, ghosts included, so one edge
    // can be reused for several children.
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    edge->m_vertex1 = m_vertices[index];
    edge->m_vertex2 = m_vertices[index + 1];

    // With 4 vertices the children are 0 to 2. Child 1 takes vertices 0 and 3 as its ghosts, child
    // 0 takes m_prevVertex in front, and child 2 takes m_nextVertex behind.
    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }

    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

s2Shape* s2ChainShape::Clone(s2BlockAllocator* allocator) const
{
    // Only the object itself comes from the block allocator; its vertices come from s2Alloc
    // through CreateChain. The destructor must therefore run before the block is given back.
    void* mem = allocator->Allocate(sizeof(s2ChainShape));
    s2ChainShape* clone = new (mem) s2ChainShape;
    clone->m_radius = m_radius;
    clone->CreateChain(m_vertices, m_count);
    // The ghosts are copied after CreateChain, which would otherwise reset them.
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

bool s2ChainShape::TestPoint(const s2Transform& xf, const s2Vec2& p) const
{
    // The skin is left out; a chain whose radius is below the contact offset
    // (the offset was raised after it was built) is plain, not rounded by a
    // negative amount.
    s2CapsuleShape capsule;
    const float radius = IsRounded() ? GetRoundingRadius() : 0.0f;
    // With no vertices or just one the loop does not run and no point is inside.
    for (int32_t i = 0; i < m_count - 1; ++i)
    {
        capsule.Set(m_vertices[i], m_vertices[i + 1], radius);
        if (capsule.TestPoint(xf, p))
            return true;
    }
    return false;
}

bool s2ChainShape::RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& xf,
                           int32_t childIndex) const
{
    s2EdgeShape edge;
    edge.m_radius = m_radius;
    edge.m_vertex1 = m_vertices[childIndex];
    edge.m_vertex2 = m_vertices[childIndex + 1];
    // The edge already holds the chosen segment, so its own child index is 0.
    return edge.RayCast(output, input, xf, 0);
}

void s2ChainShape::ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    s2CapsuleShape capsule;
    // Without the radius the box is that of the bare segment, flat when the segment is parallel to
    // an axis.
    capsule.Set(m_vertices[childIndex], m_vertices[childIndex + 1], includeRadius ? GetBoundsRadius() : 0.0f);
    capsule.ComputeAABB(aabb, xf, 0, true);
}

void s2ChainShape::ComputeMass(s2MassData* massData, float) const
{
    // A chain is a line without area, so it adds no mass and the density goes unused.
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}

float s2ChainShape::GetBoundsRadius() const
{
    // A rounded chain is bounded by its rounding alone, without the skin, while a plain one is
    // bounded by its whole radius.
    return IsRounded() ? GetRoundingRadius() : m_radius;
}
