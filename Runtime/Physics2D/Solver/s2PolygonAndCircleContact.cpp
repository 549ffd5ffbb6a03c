/*
 * Collides a polygon with a circle by passing both shapes and their transforms straight to the
 * collision routine, which fills the manifold.
 */
#include "Runtime/Physics2D/Solver/s2PolygonAndCircleContact.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2PolygonAndCircleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                             s2BlockAllocator* allocator)
{
    return CreateOf<s2PolygonAndCircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2PolygonAndCircleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2PolygonAndCircleContact>(contact, allocator);
}

s2PolygonAndCircleContact::s2PolygonAndCircleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB,
                                                     int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2PolygonAndCircleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // The casts are unchecked, so fixture A has to hold the polygon and fixture B the circle.
    // Unlike s2PolygonContact, nothing here chooses by IsRounded: plain and rounded polygons take
    // the same call.
    s2CollidePolygonAndCircle(manifold, static_cast<const s2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                              static_cast<const s2CircleShape*>(m_fixtureB->GetShape()), xfB);
}
