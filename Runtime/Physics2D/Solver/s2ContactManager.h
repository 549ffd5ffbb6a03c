#pragma once

#include "Runtime/Physics2D/Solver/s2BroadPhase.h"

#include <cstdint>

class s2BlockAllocator;
class s2Contact;
class s2ContactFilter;
class s2ContactListener;

// Keeps the world's contacts: the broad phase of the fixtures' proxies, the
// contact list (newest first), and the filter and listener hooks, which start
// as the process-wide defaults.
class s2ContactManager
{
public:
    s2ContactManager();
    s2ContactManager(const s2ContactManager&) = delete;
    s2ContactManager& operator=(const s2ContactManager&) = delete;

    // The per-step contact update: refilters flagged contacts, destroys those
    // whose fat boxes parted and updates the rest, except contacts between
    // two bodies that are asleep or static. Clears every contact's island
    // flag on the way, for the island pass that follows in the step.
    void Collide();
    // Turns the pairs of the proxies that moved since the last call into
    // contacts; each pair is looked at once however often it was found.
    void FindNewContacts();
    // The pair callback; both arguments are s2FixtureProxy records.
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    // Reports EndContact for a touching contact, unlinks it from the world's
    // and both bodies' lists and frees it.
    void Destroy(s2Contact* contact);
    // Drops the buffered moves and destroys every contact from the head.
    void DestroyAllContacts();

    s2BroadPhase m_broadPhase;
    s2Contact* m_contactList;
    int32_t m_contactCount;
    // Contacts with a sensor fixture: without any, the step has no triggers
    // to refresh.
    int32_t m_sensorContactCount;
    s2ContactFilter* m_contactFilter;
    s2ContactListener* m_contactListener;
    s2BlockAllocator* m_allocator;
};
