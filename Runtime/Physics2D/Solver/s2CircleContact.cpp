/*
 * Collides two circles by passing both shapes and their transforms straight to the circle routine,
 * with no intermediate shape.
 */
#include "Runtime/Physics2D/Solver/s2CircleContact.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"

s2Contact* s2CircleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                   s2BlockAllocator* allocator)
{
    return CreateOf<s2CircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2CircleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2CircleContact>(contact, allocator);
}

s2CircleContact::s2CircleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2CircleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // The casts hold because the class is registered for the circle and circle pair alone. Child
    // indices are not needed, as a circle has one child.
    s2CollideCircles(manifold, static_cast<const s2CircleShape*>(m_fixtureA->GetShape()), xfA,
                     static_cast<const s2CircleShape*>(m_fixtureB->GetShape()), xfB);
}
