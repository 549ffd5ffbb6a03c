/*
 * Collides one chain segment with a polygon along one of two paths: as an edge with ghost vertices
 * when both shapes are plain, or as a two-vertex rounded polygon when either is rounded.
 */
#include "Runtime/Physics2D/Solver/s2ChainAndPolygonContact.h"

#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2ChainAndPolygonContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                            s2BlockAllocator* allocator)
{
    return CreateOf<s2ChainAndPolygonContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2ChainAndPolygonContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2ChainAndPolygonContact>(contact, allocator);
}

s2ChainAndPolygonContact::s2ChainAndPolygonContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB,
                                                   int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2ChainAndPolygonContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    const s2ChainShape* chain = static_cast<const s2ChainShape*>(m_fixtureA->GetShape());
    const s2PolygonShape* polygon = static_cast<const s2PolygonShape*>(m_fixtureB->GetShape());
    // One rounded shape is enough to leave the edge path, so a plain chain against a rounded
    // polygon is handled below.
    if (!chain->IsRounded() && !polygon->IsRounded())
    {
        s2EdgeShape edge;
        chain->GetChildEdge(&edge, m_indexA);
        s2CollideEdgeAndPolygon(manifold, &edge, xfA, polygon, xfB);
        return;
    }
    s2PolygonShape segment;
    // This path passes only the segment's own two vertices and the chain's radius; the neighbours
    // that GetChildEdge would supply play no part in it.
    MakeSegmentPolygon(&segment, chain->m_vertices[m_indexA], chain->m_vertices[m_indexA + 1], chain->m_radius);
    s2CollideRoundedPolygons(manifold, &segment, xfA, polygon, xfB);
}
