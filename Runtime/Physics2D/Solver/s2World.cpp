#include "Runtime/Physics2D/Solver/s2World.h"

#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"

#include <new>

// The world's side of one box query: tree leaves become fixtures.
struct s2WorldQueryWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        s2FixtureProxy* proxy = static_cast<s2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }

    const s2BroadPhase* broadPhase;
    s2QueryCallback* callback;
};

// The same, handing over the proxy records.
struct s2WorldProxyQueryWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        return callback->ReportFixtureProxy(static_cast<s2FixtureProxy*>(broadPhase->GetUserData(proxyId)));
    }

    const s2BroadPhase* broadPhase;
    s2QueryProxyCallback* callback;
};

// The world's side of one ray cast: each leaf's shape child casts the ray at
// its body's transform; a miss leaves the segment as it is.
struct s2WorldRayCastWrapper
{
    float RayCastCallback(const s2RayCastInput& input, int32_t proxyId)
    {
        s2FixtureProxy* proxy = static_cast<s2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        s2Fixture* fixture = proxy->fixture;
        s2RayCastOutput output;
        if (!fixture->GetShape()->RayCast(&output, input, fixture->GetBody()->GetTransform(), proxy->childIndex))
            return input.maxFraction;

        const float fraction = output.fraction;
        const s2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }

    const s2BroadPhase* broadPhase;
    s2RayCastCallback* callback;
};

void* s2World::operator new(size_t size)
{
    return s2Alloc(static_cast<int32_t>(size));
}

void s2World::operator delete(void* mem)
{
    s2Free(mem);
}

s2World::s2World(const s2Vec2& gravity)
    : m_flags(e_clearForces), m_bodyList(nullptr), m_bodyCount(0), m_gravity(gravity)
{
    m_contactManager.m_allocator = &m_blockAllocator;
}

s2World::~s2World()
{
    // The block allocator releases every block at once; only what a fixture
    // owns beyond its blocks (a chain's vertices) needs its destructor. The
    // broad phase goes as a whole, so its proxies are left alone.
    for (s2Body* body = m_bodyList; body != nullptr; body = body->m_next)
    {
        for (s2Fixture* fixture = body->m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
        {
            fixture->m_proxyCount = 0;
            fixture->Destroy(&m_blockAllocator);
        }
    }
}

s2Body* s2World::CreateBody(const s2BodyDef* def)
{
    if (IsLocked())
        return nullptr;

    void* mem = m_blockAllocator.Allocate(sizeof(s2Body));
    s2Body* body = new (mem) s2Body(def, this);

    body->m_prev = nullptr;
    body->m_next = m_bodyList;
    if (m_bodyList != nullptr)
        m_bodyList->m_prev = body;
    m_bodyList = body;
    ++m_bodyCount;
    return body;
}

void s2World::DestroyBody(s2Body* body)
{
    if (IsLocked())
        return;

    s2ContactEdge* edge = body->m_contactList;
    while (edge != nullptr)
    {
        s2ContactEdge* next = edge->next;
        m_contactManager.Destroy(edge->contact);
        edge = next;
    }
    body->m_contactList = nullptr;

    s2Fixture* fixture = body->m_fixtureList;
    while (fixture != nullptr)
    {
        s2Fixture* next = fixture->m_next;
        fixture->DestroyProxies(&m_contactManager.m_broadPhase);
        fixture->Destroy(&m_blockAllocator);
        fixture->~s2Fixture();
        m_blockAllocator.Free(fixture, sizeof(s2Fixture));
        fixture = next;
    }
    body->m_fixtureList = nullptr;
    body->m_fixtureCount = 0;

    if (body->m_prev != nullptr)
        body->m_prev->m_next = body->m_next;
    if (body->m_next != nullptr)
        body->m_next->m_prev = body->m_prev;
    if (body == m_bodyList)
        m_bodyList = body->m_next;
    --m_bodyCount;

    body->~s2Body();
    m_blockAllocator.Free(body, sizeof(s2Body));
}

void s2World::QueryAABB(s2QueryCallback* callback, const s2AABB& aabb) const
{
    s2WorldQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.m_tree.Query(&wrapper, aabb);
}

void s2World::QueryAABBProxies(s2QueryProxyCallback* callback, const s2AABB& aabb) const
{
    s2WorldProxyQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.m_tree.Query(&wrapper, aabb);
}

void s2World::RayCast(s2RayCastCallback* callback, const s2Vec2& point1, const s2Vec2& point2) const
{
    s2WorldRayCastWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    s2RayCastInput input;
    input.p1 = point1;
    input.p2 = point2;
    input.maxFraction = 1.0f;
    m_contactManager.m_broadPhase.m_tree.RayCast(&wrapper, input);
}
