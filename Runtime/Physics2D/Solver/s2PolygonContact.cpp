/*
 * Collides two polygons, choosing between the plain and the rounded routine on each evaluation.
 */
#include "Runtime/Physics2D/Solver/s2PolygonContact.h"

#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

s2Contact* s2PolygonContact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                    s2BlockAllocator* allocator)
{
    return CreateOf<s2PolygonContact>(fixtureA, indexA, fixtureB, indexB, allocator);
}

void s2PolygonContact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    // Names the same type as Create, so a contact goes back through the class that made it.
    DestroyOf<s2PolygonContact>(contact, allocator);
}

s2PolygonContact::s2PolygonContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB)
    : s2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void s2PolygonContact::Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB)
{
    const s2PolygonShape* polygonA = static_cast<const s2PolygonShape*>(m_fixtureA->GetShape());
    const s2PolygonShape* polygonB = static_cast<const s2PolygonShape*>(m_fixtureB->GetShape());
    // One rounded polygon is enough to need the rounded routine; the plain one is used only when
    // both have no rounding.
    if (!polygonA->IsRounded() && !polygonB->IsRounded())
        s2CollidePolygons(manifold, polygonA, xfA, polygonB, xfB);
    else
        s2CollideRoundedPolygons(manifold, polygonA, xfA, polygonB, xfB);
}
