/*
 * Collides one chain segment with a circle by copying the segment into a temporary edge and
 * running the edge and circle routine on it.
 */
#include "Runtime/Physics2D/Solver/s2ChainAndCircleContact.h"

#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"

s2Contact* s2ChainAndCircleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                           s2BlockAllocator* allocator)
{
    return CreateOf<s2ChainAndCircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2ChainAndCircleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2ChainAndCircleContact>(contact, allocator);
}

s2ChainAndCircleContact::s2ChainAndCircleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB,
                                                 int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2ChainAndCircleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    s2EdgeShape edge;
    // The edge lives on the stack for this one call. GetChildEdge also copies in the neighbouring
    // vertices as ghosts, which the bare segment polygons used against capsules do not carry.
    static_cast<const s2ChainShape*>(m_fixtureA->GetShape())->GetChildEdge(&edge, m_indexA);
    s2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<const s2CircleShape*>(m_fixtureB->GetShape()), xfB);
}
