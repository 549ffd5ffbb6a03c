/*
 * Collides an edge with a capsule by turning each into a segment polygon with its radius and
 * handing both to the rounded polygon routine. Create and Destroy go through shared templates that
 * take the allocator.
 */
#include "Runtime/Physics2D/Solver/s2EdgeAndCapsuleContact.h"

#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2EdgeAndCapsuleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                           s2BlockAllocator* allocator)
{
    return CreateOf<s2EdgeAndCapsuleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2EdgeAndCapsuleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    // The type named here must match the one in Create.
    DestroyOf<s2EdgeAndCapsuleContact>(contact, allocator);
}

s2EdgeAndCapsuleContact::s2EdgeAndCapsuleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB,
                                                 int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2EdgeAndCapsuleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // The casts are unchecked: fixture A must hold the edge and fixture B the capsule, or the
    // members read below belong to another type.
    const s2EdgeShape* edge = static_cast<const s2EdgeShape*>(m_fixtureA->GetShape());
    const s2CapsuleShape* capsule = static_cast<const s2CapsuleShape*>(m_fixtureB->GetShape());
    // Both polygons are locals rebuilt on each call, so changes to the shapes' vertices or radii
    // are picked up.
    s2PolygonShape segmentA;
    MakeSegmentPolygon(&segmentA, edge->m_vertex1, edge->m_vertex2, edge->m_radius);
    s2PolygonShape segmentB;
    MakeSegmentPolygon(&segmentB, capsule->m_vertex1, capsule->m_vertex2, capsule->m_radius);
    s2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}
