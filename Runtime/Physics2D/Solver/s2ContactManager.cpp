#include "Runtime/Physics2D/Solver/s2ContactManager.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"

namespace
{
void Unlink(s2ContactEdge* edge, s2Body* body)
{
    if (edge->prev != nullptr)
        edge->prev->next = edge->next;
    if (edge->next != nullptr)
        edge->next->prev = edge->prev;
    if (edge == body->m_contactList)
        body->m_contactList = edge->next;
}
} // namespace

s2ContactManager::s2ContactManager()
    : m_contactList(nullptr), m_contactCount(0), m_contactFilter(&s2_defaultFilter),
      m_contactListener(&s2_defaultListener), m_allocator(nullptr)
{
}

void s2ContactManager::Destroy(s2Contact* contact)
{
    if (m_contactListener != nullptr && contact->IsTouching())
        m_contactListener->EndContact(contact);

    if (contact->m_prev != nullptr)
        contact->m_prev->m_next = contact->m_next;
    if (contact->m_next != nullptr)
        contact->m_next->m_prev = contact->m_prev;
    if (contact == m_contactList)
        m_contactList = contact->m_next;

    Unlink(&contact->m_nodeA, contact->GetFixtureA()->GetBody());
    Unlink(&contact->m_nodeB, contact->GetFixtureB()->GetBody());

    s2Contact::Destroy(contact, m_allocator);
    --m_contactCount;
}
