/*
 * Collides one chain segment, chosen by the child index, with a capsule by making a two-vertex
 * polygon of each and passing both to the rounded polygon routine.
 */
#include "Runtime/Physics2D/Solver/s2ChainAndCapsuleContact.h"

#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2ChainAndCapsuleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                            s2BlockAllocator* allocator)
{
    return CreateOf<s2ChainAndCapsuleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2ChainAndCapsuleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2ChainAndCapsuleContact>(contact, allocator);
}

s2ChainAndCapsuleContact::s2ChainAndCapsuleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB,
                                                   int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2ChainAndCapsuleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // The chain is fixture A here whatever order the caller of s2Contact::Create used, since the
    // chain and capsule pair is registered with the chain first.
    const s2ChainShape* chain = static_cast<const s2ChainShape*>(m_fixtureA->GetShape());
    const s2CapsuleShape* capsule = static_cast<const s2CapsuleShape*>(m_fixtureB->GetShape());
    s2PolygonShape segmentA;
    // Child 2 runs from vertex 2 to vertex 3, so m_indexA must stay below GetChildCount(), the
    // vertex count less one. The capsule has a single child and needs no index.
    MakeSegmentPolygon(&segmentA, chain->m_vertices[m_indexA], chain->m_vertices[m_indexA + 1], chain->m_radius);
    s2PolygonShape segmentB;
    MakeSegmentPolygon(&segmentB, capsule->m_vertex1, capsule->m_vertex2, capsule->m_radius);
    s2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}
