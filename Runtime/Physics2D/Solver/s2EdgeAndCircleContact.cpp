/*
 * Ties an edge fixture and a circle fixture to the edge-circle collision routine, with creation
 * and destruction going through shared templates that take the allocator.
 */
#include "Runtime/Physics2D/Solver/s2EdgeAndCircleContact.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"

s2Contact* s2EdgeAndCircleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                          s2BlockAllocator* allocator)
{
    return CreateOf<s2EdgeAndCircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2EdgeAndCircleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2EdgeAndCircleContact>(contact, allocator);
}

s2EdgeAndCircleContact::s2EdgeAndCircleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2EdgeAndCircleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // Neither cast is checked, so the edge must be on fixture A and the circle on fixture B; each
    // shape is passed with its own body's transform.
    s2CollideEdgeAndCircle(manifold, static_cast<const s2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                           static_cast<const s2CircleShape*>(m_fixtureB->GetShape()), xfB);
}
