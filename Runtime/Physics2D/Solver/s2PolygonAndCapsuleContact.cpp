/*
 * Collides a polygon with a capsule by treating the capsule as a rounded polygon of two vertices,
 * so that the rounded polygon routine serves both.
 */
#include "Runtime/Physics2D/Solver/s2PolygonAndCapsuleContact.h"

#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2PolygonAndCapsuleContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                              s2BlockAllocator* allocator)
{
    return CreateOf<s2PolygonAndCapsuleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2PolygonAndCapsuleContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    DestroyOf<s2PolygonAndCapsuleContact>(contact, allocator);
}

s2PolygonAndCapsuleContact::s2PolygonAndCapsuleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB,
                                                       int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2PolygonAndCapsuleContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    // The casts are unchecked: fixture A has to hold the polygon and fixture B the capsule.
    const s2CapsuleShape* capsule = static_cast<const s2CapsuleShape*>(m_fixtureB->GetShape());
    // A temporary on the stack, rebuilt for each evaluation. It starts with no vertices and the
    // global polygon radius, so the capsule's own radius is passed along with its end points.
    s2PolygonShape segment;
    MakeSegmentPolygon(&segment, capsule->m_vertex1, capsule->m_vertex2, capsule->m_radius);
    s2CollideRoundedPolygons(manifold, static_cast<const s2PolygonShape*>(m_fixtureA->GetShape()), xfA, &segment, xfB);
}
