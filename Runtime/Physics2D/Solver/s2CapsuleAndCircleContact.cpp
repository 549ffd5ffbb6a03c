/*
 * Collides a capsule, as fixture A, with a circle, as fixture B, by turning the capsule into a
 * two-vertex polygon with the capsule's radius and running the polygon and circle routine.
 */
#include "Runtime/Physics2D/Solver/s2CapsuleAndCircleContact.h"

#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2CapsuleAndCircleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                             s2BlockAllocator* allocator)
{
    return CreateOf<s2CapsuleAndCircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2CapsuleAndCircleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2CapsuleAndCircleContact>(contact, allocator);
}

s2CapsuleAndCircleContact::s2CapsuleAndCircleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB,
                                                     int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2CapsuleAndCircleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // The casts are unchecked and rely on s2Contact::Create, which swaps the fixtures where needed
    // so that the capsule comes first.
    const s2CapsuleShape* capsule = static_cast<const s2CapsuleShape*>(m_fixtureA->GetShape());
    s2PolygonShape segment;
    // The vertices stay in the capsule's local frame, so xfA applies to the polygon unchanged.
    MakeSegmentPolygon(&segment, capsule->m_vertex1, capsule->m_vertex2, capsule->m_radius);
    s2CollidePolygonAndCircle(manifold, &segment, xfA, static_cast<const s2CircleShape*>(m_fixtureB->GetShape()), xfB);
}
