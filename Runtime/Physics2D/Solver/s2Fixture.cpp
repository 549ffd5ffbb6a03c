/*
 * Binds a cloned shape to a body and keeps one broad-phase entry per shape child. Create sizes the
 * proxy array and leaves it unregistered; CreateProxies registers the entries, Synchronize moves
 * them with the body, DestroyProxies takes them out, and Destroy frees the array and the shape.
 * The loops over existing proxies run to m_proxyCount, which Create and DestroyProxies set to
 * zero, so they do nothing while no proxies are registered.
 */
#include "Runtime/Physics2D/Solver/s2Fixture.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2BroadPhase.h"
#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "Runtime/Physics2D/Solver/s2World.h"

namespace
{
// Destroy hands this size back to the allocator, so it must be that of the concrete class, not of
// s2Shape. A new shape type needs its own case.
int32_t ShapeSize(s2Shape::Type type)
{
    switch (type)
    {
    case s2Shape::e_circle:
        return sizeof(s2CircleShape);
    case s2Shape::e_edge:
        return sizeof(s2EdgeShape);
    case s2Shape::e_polygon:
        return sizeof(s2PolygonShape);
    case s2Shape::e_chain:
        return sizeof(s2ChainShape);
    case s2Shape::e_capsule:
        return sizeof(s2CapsuleShape);
    case s2Shape::e_typeCount:
        break;
    }
    return 0;
}
} // namespace

s2Fixture::s2Fixture()
    : m_density(0.0f), m_next(nullptr), m_body(nullptr), m_shape(nullptr), m_friction(0.0f), m_restitution(0.0f),
      m_proxies(nullptr), m_proxyCount(0), m_isSensor(false), m_userData(nullptr)
{
}

int32_t s2Fixture::GetChildCount() const
{
    // A count below zero would become a negative byte size in Create and Destroy.
    return s2Max(m_shape->GetChildCount(), 0);
}

void s2Fixture::Create(s2BlockAllocator* allocator, s2Body* body, const s2FixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    m_shape = def->shape->Clone(allocator);

    const int32_t childCount = GetChildCount();
    m_proxies =
        static_cast<s2FixtureProxy*>(allocator->Allocate(childCount * static_cast<int32_t>(sizeof(s2FixtureProxy))));
    for (int32_t i = 0; i < childCount; ++i)
    {
        // The box and childIndex stay unset until CreateProxies fills them.
        m_proxies[i].fixture = nullptr;
        m_proxies[i].proxyId = s2_nullProxy;
    }
    m_proxyCount = 0;
    m_density = def->density;
    m_massData = s2MassData();
}

void s2Fixture::Destroy(s2BlockAllocator* allocator)
{
    // The count first: a chain's destructor clears its vertices.
    allocator->Free(m_proxies, GetChildCount() * static_cast<int32_t>(sizeof(s2FixtureProxy)));
    m_proxies = nullptr;

    // Read before the destructor runs, because GetType needs a live object.
    const int32_t size = ShapeSize(m_shape->GetType());
    m_shape->~s2Shape();
    allocator->Free(m_shape, size);
    m_shape = nullptr;
}

void s2Fixture::CreateProxies(s2BroadPhase* broadPhase, const s2Transform& xf)
{
    m_proxyCount = GetChildCount();
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        s2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        // The tree holds the address of this entry, so the array must not move while its proxies
        // are registered.
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void s2Fixture::DestroyProxies(s2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        s2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = s2_nullProxy;
    }
    m_proxyCount = 0;
}

void s2Fixture::Synchronize(s2BroadPhase* broadPhase, const s2Transform& xf1, const s2Transform& xf2)
{
    const s2Vec2 displacement = xf2.p - xf1.p;
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        s2FixtureProxy* proxy = m_proxies + i;
        s2AABB aabb1;
        s2AABB aabb2;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
        m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
        // A child spanning x from 0 to 1 that moves by 3 gets a box from 0 to 4 and a displacement
        // of 3.
        proxy->aabb.Combine(aabb1, aabb2);
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, displacement);
    }
}

void s2Fixture::Refilter()
{
    if (m_body == nullptr)
        return;

    for (s2ContactEdge* edge = m_body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        s2Contact* contact = edge->contact;
        // The body's list also holds the contacts of its other fixtures.
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }

    s2World* world = m_body->GetWorld();
    if (world == nullptr)
        return;
    s2BroadPhase* broadPhase = &world->m_contactManager.m_broadPhase;
    // Flagging reaches only existing contacts; touching the proxies lets pairs the old filter
    // rejected be found even if the body rests.
    for (int32_t i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}
