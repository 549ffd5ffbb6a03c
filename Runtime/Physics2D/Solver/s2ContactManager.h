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

    // Reports EndContact for a touching contact, unlinks it from the world's
    // and both bodies' lists and frees it.
    void Destroy(s2Contact* contact);

    s2BroadPhase m_broadPhase;
    s2Contact* m_contactList;
    int32_t m_contactCount;
    s2ContactFilter* m_contactFilter;
    s2ContactListener* m_contactListener;
    s2BlockAllocator* m_allocator;
};
