/*
 * Turns overlapping broad-phase proxies into contacts, keeps those contacts current and takes them
 * down again. Moved proxies are queried against the tree, the pairs found are sorted so that
 * repeats fall together, and a pair that passes the body and filter tests becomes a contact. A new
 * contact is linked into three lists, the world's and one per body, and counted; removal undoes
 * exactly those links and counts, so the two paths must change together. The per-step pass walks
 * the world list and either removes, skips or updates a contact.
 */
#include "Runtime/Physics2D/Solver/s2ContactManager.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"

#include <algorithm>

namespace
{
// The edge's own links are left as they were, so the edge must not be followed afterwards.
// Removing the sole edge leaves the body's list null.
void Unlink(s2ContactEdge* edge, s2Body* body)
{
    if (edge->prev != nullptr)
        edge->prev->next = edge->next;
    if (edge->next != nullptr)
        edge->next->prev = edge->prev;
    if (edge == body->m_contactList)
        body->m_contactList = edge->next;
}

void LinkAtHead(s2ContactEdge* edge, s2Contact* contact, s2Body* body, s2Body* other)
{
    edge->contact = contact;
    edge->other = other;
    edge->prev = nullptr;
    // The old head is read here and patched below, so the body's head may only be replaced last.
    edge->next = body->m_contactList;
    if (body->m_contactList != nullptr)
        body->m_contactList->prev = edge;
    body->m_contactList = edge;
}

bool IsActiveForContacts(const s2Body* body)
{
    return body->IsAwake() && body->GetType() != s2_staticBody;
}

// Orders by the first id, then the second: (2,9) comes before (3,1), and (3,1) before (3,4). Equal
// pairs compare false both ways, as std::sort requires.
bool s2PairLessThan(const s2Pair& a, const s2Pair& b)
{
    if (a.proxyIdA != b.proxyIdA)
        return a.proxyIdA < b.proxyIdA;
    return a.proxyIdB < b.proxyIdB;
}
} // namespace

// The allocator starts null and has to be set before a pair can become a contact.
s2ContactManager::s2ContactManager()
    : m_contactList(nullptr), m_contactCount(0), m_sensorContactCount(0), m_contactFilter(&s2_defaultFilter),
      m_contactListener(&s2_defaultListener), m_allocator(nullptr)
{
}

void s2ContactManager::Collide()
{
    s2Contact* contact = m_contactList;
    if (contact != nullptr)
        s2PrefetchContact(contact);
    while (contact != nullptr)
    {
        // Destroying the contact frees it: take the next link first.
        s2Contact* next = contact->GetNext();
        // The list is scattered over the block allocator: fetch the next
        // contact and what it points to while this one is worked on.
        if (next != nullptr)
        {
            s2PrefetchContact(next);
            __builtin_prefetch(next->GetFixtureA());
            __builtin_prefetch(next->GetFixtureB());
            __builtin_prefetch(next->GetBodyA());
            __builtin_prefetch(next->GetBodyB());
        }
        // Stands ahead of the early exits below, so contacts of sleeping bodies are cleared too.
        contact->m_flags &= ~s2Contact::e_islandFlag;
        s2Fixture* fixtureA = contact->GetFixtureA();
        s2Fixture* fixtureB = contact->GetFixtureB();
        s2Body* bodyA = contact->GetBodyA();
        s2Body* bodyB = contact->GetBodyB();

        if (contact->m_flags & s2Contact::e_filterFlag)
        {
            // Either refusal ends the contact; the filter is asked only if the bodies agree, and a
            // null filter accepts the pair.
            if (!bodyB->ShouldCollide(bodyA) ||
                (m_contactFilter != nullptr && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                Destroy(contact);
                contact = next;
                continue;
            }
            contact->m_flags &= ~s2Contact::e_filterFlag;
        }

        // One awake, non-static body is enough to go on. Otherwise the contact keeps its manifold
        // and flags, and is not tested for parted boxes; a pending refilter has already been
        // handled above.
        if (!IsActiveForContacts(bodyA) && !IsActiveForContacts(bodyB))
        {
            contact = next;
            continue;
        }

        const int32_t proxyIdA = fixtureA->m_proxies[contact->GetChildIndexA()].proxyId;
        const int32_t proxyIdB = fixtureB->m_proxies[contact->GetChildIndexB()].proxyId;
        if (!s2TestOverlap(m_broadPhase.GetFatAABB(proxyIdA), m_broadPhase.GetFatAABB(proxyIdB)))
        {
            Destroy(contact);
            contact = next;
            continue;
        }

        contact->Update(m_contactListener);
        contact = next;
    }
}

void s2ContactManager::FindNewContacts()
{
    m_broadPhase.m_pairCount = 0;
    for (int32_t i = 0; i < m_broadPhase.m_moveCount; ++i)
    {
        const int32_t proxyId = m_broadPhase.m_moveBuffer[i];
        if (proxyId == s2_nullProxy)
            continue;
        m_broadPhase.m_queryProxyId = proxyId;
        // The query may grow the pair buffer but never the move buffer.
        const s2AABB fatAABB = m_broadPhase.GetFatAABB(proxyId);
        m_broadPhase.m_tree.Query(&m_broadPhase, fatAABB);
    }
    m_broadPhase.m_moveCount = 0;

    // Read only after the queries, since they may have grown the buffer.
    s2Pair* pairs = m_broadPhase.m_pairBuffer;
    const int32_t pairCount = m_broadPhase.m_pairCount;
    std::sort(pairs, pairs + pairCount, s2PairLessThan);

    for (int32_t i = 0; i < pairCount; ++i)
    {
        // Sorted pairs (1,4), (1,4), (2,3) give two AddPair calls.
        if (i > 0 && pairs[i].proxyIdA == pairs[i - 1].proxyIdA && pairs[i].proxyIdB == pairs[i - 1].proxyIdB)
            continue;
        AddPair(m_broadPhase.GetUserData(pairs[i].proxyIdA), m_broadPhase.GetUserData(pairs[i].proxyIdB));
    }
}

void s2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    s2FixtureProxy* proxyA = static_cast<s2FixtureProxy*>(proxyUserDataA);
    s2FixtureProxy* proxyB = static_cast<s2FixtureProxy*>(proxyUserDataB);
    s2Fixture* fixtureA = proxyA->fixture;
    s2Fixture* fixtureB = proxyB->fixture;
    const int32_t indexA = proxyA->childIndex;
    const int32_t indexB = proxyB->childIndex;
    s2Body* bodyA = fixtureA->GetBody();
    s2Body* bodyB = fixtureB->GetBody();

    if (bodyA == bodyB)
        return;

    // A pair whose boxes still overlap is found again when a proxy moves, so an existing contact
    // must stop it here. Both orders are compared because creation may exchange the fixtures: a
    // pair (F, child 0, G, child 3) may be stored as (G, 3, F, 0).
    for (s2ContactEdge* edge = bodyB->GetContactList(); edge != nullptr; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        const s2Contact* existing = edge->contact;
        const s2Fixture* fA = existing->GetFixtureA();
        const s2Fixture* fB = existing->GetFixtureB();
        const int32_t iA = existing->GetChildIndexA();
        const int32_t iB = existing->GetChildIndexB();
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter != nullptr && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;

    s2Contact* contact = s2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (contact == nullptr)
        return;

    // The contact may have exchanged the fixtures; use its own order.
    fixtureA = contact->GetFixtureA();
    fixtureB = contact->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    contact->m_prev = nullptr;
    contact->m_next = m_contactList;
    if (m_contactList != nullptr)
        m_contactList->m_prev = contact;
    m_contactList = contact;

    // Node A sits in body A's list but names body B, which is why GetBodyA reads node B.
    LinkAtHead(&contact->m_nodeA, contact, bodyA, bodyB);
    LinkAtHead(&contact->m_nodeB, contact, bodyB, bodyA);
    if (contact->m_sensor)
        ++m_sensorContactCount;

    // A static trigger zone wakes what enters it; a moving sensor wakes
    // nothing.
    const bool sensorA = fixtureA->IsSensor();
    const bool sensorB = fixtureB->IsSensor();
    // A static sensor meeting a sleeping dynamic body wakes it; a dynamic sensor meeting a solid
    // static body gives false and wakes nothing.
    const bool staticSensor =
        (sensorA && bodyA->GetType() == s2_staticBody) || (sensorB && bodyB->GetType() == s2_staticBody);
    if ((!sensorA && !sensorB) || staticSensor)
    {
        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
    }

    ++m_contactCount;
}

void s2ContactManager::Destroy(s2Contact* contact)
{
    // Reported first, while the contact is still linked and its fixtures can be read.
    if (m_contactListener != nullptr && contact->IsTouching())
        m_contactListener->EndContact(contact);

    if (contact->m_prev != nullptr)
        contact->m_prev->m_next = contact->m_next;
    if (contact->m_next != nullptr)
        contact->m_next->m_prev = contact->m_prev;
    if (contact == m_contactList)
        m_contactList = contact->m_next;

    // Each edge must be paired with the body whose list holds it, or a removed head would stay in
    // that list.
    Unlink(&contact->m_nodeA, contact->GetFixtureA()->GetBody());
    Unlink(&contact->m_nodeB, contact->GetFixtureB()->GetBody());

    // Read before the contact is freed below.
    if (contact->m_sensor)
        --m_sensorContactCount;
    s2Contact::Destroy(contact, m_allocator);
    --m_contactCount;
}

void s2ContactManager::DestroyAllContacts()
{
    m_broadPhase.m_moveCount = 0;
    // Destroy moves the head on to the next contact, which is what ends the loop.
    while (m_contactList != nullptr)
        Destroy(m_contactList);
}
