#pragma once

#include "Runtime/Physics2D/Solver/s2Contact.h"

// A chain child, as a rounded segment with the chain's radius and without ghosts, against a
// capsule.
class s2ChainAndCapsuleContact : public s2Contact
{
public:
    static s2Contact* Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                             s2BlockAllocator* allocator);
    static void Destroy(s2Contact* contact, s2BlockAllocator* allocator);

    s2ChainAndCapsuleContact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB);

    void Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB) override;
};
