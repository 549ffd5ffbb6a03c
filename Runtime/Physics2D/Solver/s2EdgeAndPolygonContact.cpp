/*
 * Ties an edge fixture and a polygon fixture to the edge-polygon collision routine, with creation
 * and destruction going through shared templates that take the allocator.
 */
#include "Runtime/Physics2D/Solver/s2EdgeAndPolygonContact.h"

#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2EdgeAndPolygonContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                           s2BlockAllocator* allocator)
{
    return CreateOf<s2EdgeAndPolygonContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2EdgeAndPolygonContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2EdgeAndPolygonContact>(contact, allocator);
}

s2EdgeAndPolygonContact::s2EdgeAndPolygonContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB,
                                                 int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2EdgeAndPolygonContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // The order of the fixtures is a precondition: the static casts take A as the edge and B as
    // the polygon without checking, and xfA and xfB follow the same order.
    s2CollideEdgeAndPolygon(manifold, static_cast<const s2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                            static_cast<const s2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}
