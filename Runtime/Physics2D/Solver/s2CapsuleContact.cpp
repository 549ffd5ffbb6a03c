/*
 * Collides two capsules by turning each into a two-vertex polygon that keeps the capsule's radius,
 * then letting the rounded polygon routine fill the manifold.
 */
#include "Runtime/Physics2D/Solver/s2CapsuleContact.h"

#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2CapsuleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                    s2BlockAllocator* allocator)
{
    return CreateOf<s2CapsuleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2CapsuleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2CapsuleContact>(contact, allocator);
}

s2CapsuleContact::s2CapsuleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2CapsuleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // Both casts hold because this class is registered for the capsule and capsule pair alone.
    const s2CapsuleShape* capsuleA = static_cast<const s2CapsuleShape*>(m_fixtureA->GetShape());
    const s2CapsuleShape* capsuleB = static_cast<const s2CapsuleShape*>(m_fixtureB->GetShape());
    s2PolygonShape segmentA;
    // Each segment stays in its own shape's local frame and is placed by its own transform below.
    // The two radii travel with the polygons, so capsules of different thickness need no special
    // case.
    MakeSegmentPolygon(&segmentA, capsuleA->m_vertex1, capsuleA->m_vertex2, capsuleA->m_radius);
    s2PolygonShape segmentB;
    MakeSegmentPolygon(&segmentB, capsuleB->m_vertex1, capsuleB->m_vertex2, capsuleB->m_radius);
    s2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}
