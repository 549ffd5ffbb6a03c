/*
 * Keeps the world's intrusive lists of bodies and joints, answers box and ray queries through the
 * broad phase tree, and advances the simulation. Step drives the rest: it pairs new fixtures, sets
 * the lock flag, updates contacts, then runs Solve over whole islands and SolveTOI over bullet
 * pairs, and finally clears forces and refreshes triggers. Both solvers mark bodies and contacts
 * with the same island flags, so each has to start from cleared flags. Creation and destruction
 * test the lock and do nothing during a step, which lets the solvers walk the lists without
 * elements vanishing under them.
 */
#include "Runtime/Physics2D/Solver/s2World.h"

#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2Island.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "Runtime/Physics2D/Solver/s2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/s2Timer.h"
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

    // Both pointers are borrowed: the wrapper is a local of one query call and owns nothing.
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
    // The returned fraction tells the tree how to go on with the segment. Handing back
    // input.maxFraction on a miss keeps the current clip, while on a hit the user's callback
    // decides.
    float RayCastCallback(const s2RayCastInput& input, int32_t proxyId)
    {
        s2FixtureProxy* proxy = static_cast<s2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        s2Fixture* fixture = proxy->fixture;
        s2RayCastOutput output;
        if (!fixture->GetShape()->RayCast(&output, input, fixture->GetBody()->GetTransform(), proxy->childIndex))
            return input.maxFraction;

        const float fraction = output.fraction;
        // The hit point is interpolated along the full segment. With p1 = (0, 0), p2 = (10, 0) and
        // fraction 0.25 it is 0.75 * p1 + 0.25 * p2 = (2.5, 0).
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

// The world starts unlocked with force clearing on. m_inv_dt0 = 0 marks that no step has run yet
// and makes the first step's dtRatio 0.
s2World::s2World(const s2Vec2& gravity)
    : m_flags(e_clearForces), m_bodyList(nullptr), m_jointList(nullptr), m_bodyCount(0), m_jointCount(0),
      m_gravity(gravity), m_inv_dt0(0.0f)
{
    // Contacts share the world's block allocator. It is declared ahead of the contact manager, so
    // it is constructed before it and outlives it in destruction.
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

    // Block memory carries no size of its own here: DestroyBody has to run the destructor by hand
    // and pass the same sizeof(s2Body) to Free.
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

// The order matters. Joints go first because DestroyJoint wakes both bodies and walks bodyB's
// contact list, which must still be intact. Contacts go next because they refer to fixtures, and
// the fixtures go before the body that lists them.
void s2World::DestroyBody(s2Body* body)
{
    if (IsLocked())
        return;

    s2JointEdge* jointEdge = body->m_jointList;
    while (jointEdge != nullptr)
    {
        // The edge is embedded in the joint, so its next pointer has to be read before
        // DestroyJoint frees that joint. The contact loop below does the same, as contact edges
        // live in their contacts.
        s2JointEdge* next = jointEdge->next;
        DestroyJoint(jointEdge->joint);
        jointEdge = next;
    }
    body->m_jointList = nullptr;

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
        // The tree's user data points at the fixture's proxy records, which queries dereference.
        // The proxies therefore leave the broad phase before the fixture's memory is released.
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
    // Fraction 1 is point2, so the cast covers exactly the given segment and not the line beyond
    // it.
    input.maxFraction = 1.0f;
    m_contactManager.m_broadPhase.m_tree.RayCast(&wrapper, input);
}

namespace
{
// Takes the edge out of the body's doubly linked list, moving the head when the edge was first.
// The edge's own pointers stay as they were, which is enough because its joint is about to be
// destroyed.
void UnlinkJointEdge(s2JointEdge* edge, s2Body* body)
{
    if (edge->prev != nullptr)
        edge->prev->next = edge->next;
    if (edge->next != nullptr)
        edge->next->prev = edge->prev;
    if (edge == body->m_jointList)
        body->m_jointList = edge->next;
}

// Pushes the edge at the head of the body's list. The old values of prev and next are overwritten,
// so the edge must not be in a list already.
void LinkJointEdge(s2JointEdge* edge, s2Joint* joint, s2Body* body, s2Body* other)
{
    edge->joint = joint;
    edge->other = other;
    edge->prev = nullptr;
    edge->next = body->m_jointList;
    if (body->m_jointList != nullptr)
        body->m_jointList->prev = edge;
    body->m_jointList = edge;
}

// Kinematic bodies count as moving when awake; a static body never does, whatever its awake state.
bool IsMoving(const s2Body* body)
{
    return body->IsAwake() && body->GetType() != s2_staticBody;
}

// Tests the centre and the angle at both ends of the sweep, since a bad value at either end spoils
// the interpolation between them.
bool IsFiniteSweep(const s2Sweep& sweep)
{
    return s2IsValid(sweep.c0) && s2IsValid(sweep.c) && s2IsValid(sweep.a0) && s2IsValid(sweep.a);
}

// A contact takes part in at most this many plus one sub-steps per step.
constexpr int32_t kMaxSubSteps = 8;
// Size limits of a sub-step island. The bullet pair and its contact take two bodies and one
// contact, which leaves room for 62 more bodies and 31 more contacts; gathering stops when either
// limit is reached.
constexpr int32_t kMaxTOIBodies = 64;
constexpr int32_t kMaxTOIContacts = 32;
// Replaces the caller's position iteration count in sub-steps; the velocity count is taken over
// from the step.
constexpr int32_t kTOIPositionIterations = 20;
} // namespace

// Walking bodyB's list is enough, because a contact has an edge at each of its two bodies.
// Contacts are only marked here, not destroyed.
void s2World::FlagJointContacts(s2Body* bodyA, s2Body* bodyB)
{
    for (s2ContactEdge* edge = bodyB->GetContactList(); edge != nullptr; edge = edge->next)
    {
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
    }
}

s2Joint* s2World::CreateJoint(const s2JointDef* def)
{
    if (IsLocked())
        return nullptr;

    s2Joint* joint = s2Joint::Create(def, &m_blockAllocator);
    if (joint == nullptr)
        return nullptr;
    return LinkJoint(joint);
}

s2Joint* s2World::LinkJoint(s2Joint* joint)
{
    if (IsLocked())
        return nullptr;

    joint->m_prev = nullptr;
    joint->m_next = m_jointList;
    if (m_jointList != nullptr)
        m_jointList->m_prev = joint;
    m_jointList = joint;
    ++m_jointCount;

    // Each body gets its own edge naming the body at the far end, so Solve can cross the joint
    // from either side.
    LinkJointEdge(&joint->m_edgeA, joint, joint->m_bodyA, joint->m_bodyB);
    LinkJointEdge(&joint->m_edgeB, joint, joint->m_bodyB, joint->m_bodyA);

    if (!joint->m_collideConnected)
        FlagJointContacts(joint->m_bodyA, joint->m_bodyB);
    return joint;
}

void s2World::DestroyJoint(s2Joint* joint)
{
    if (IsLocked())
        return;

    // Copied now because the joint may be gone after s2Joint::Destroy, while the flag is still
    // needed at the end. The two body pointers are saved for the same reason.
    const bool collideConnected = joint->m_collideConnected;

    if (joint->m_prev != nullptr)
        joint->m_prev->m_next = joint->m_next;
    if (joint->m_next != nullptr)
        joint->m_next->m_prev = joint->m_prev;
    if (joint == m_jointList)
        m_jointList = joint->m_next;

    s2Body* bodyA = joint->m_bodyA;
    s2Body* bodyB = joint->m_bodyB;
    // Solve starts islands only from awake bodies, so sleeping bodies that the joint held in place
    // would otherwise hang there after it is gone.
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    UnlinkJointEdge(&joint->m_edgeA, bodyA);
    UnlinkJointEdge(&joint->m_edgeB, bodyB);

    s2Joint::Destroy(joint, &m_blockAllocator);
    --m_jointCount;

    // Comes after the unlinking, so that filtering again no longer finds this joint between the
    // bodies.
    if (!collideConnected)
        FlagJointContacts(bodyA, bodyB);
}

// With dt = 0 the contacts and triggers are still updated and forces still cleared, but nothing is
// solved and m_inv_dt0 keeps its value.
void s2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    s2Timer stepTimer;

    if (m_flags & e_newFixture)
    {
        // Fixtures added between steps have no contacts yet. Pairing them before Collide lets them
        // take part in this very step.
        m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }

    m_flags |= e_locked;

    s2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // This step's length relative to the last one with a positive dt. After a step of 1/60 s, a
    // step of 1/30 s gives 60 * 1/30 = 2; the very first step gives 0.
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = true;

    // Reset first because Solve adds each island's times to the solve fields.
    m_profile = s2Profile();

    {
        s2Timer timer;
        m_contactManager.Collide();
        m_profile.collide = timer.GetMilliseconds();
    }

    if (step.dt > 0.0f)
    {
        s2Timer timer;
        Solve(step);
        m_profile.solve = timer.GetMilliseconds();
    }

    if (step.dt > 0.0f)
    {
        s2Timer timer;
        SolveTOI(step);
        m_profile.solveTOI = timer.GetMilliseconds();
    }

    if (step.dt > 0.0f)
        m_inv_dt0 = step.inv_dt;

    if (m_flags & e_clearForces)
    {
        for (s2Body* body = m_bodyList; body != nullptr; body = body->m_next)
        {
            body->m_force.SetZero();
            body->m_torque = 0.0f;
        }
    }

    // Triggers report against the positions the step ended at. Update does
    // not destroy contacts, so the list may be walked directly; a world
    // without sensor contacts has nothing to refresh.
    s2ContactListener* listener = m_contactManager.m_contactListener;
    s2Contact* triggers = m_contactManager.m_sensorContactCount > 0 ? m_contactManager.m_contactList : nullptr;
    for (s2Contact* contact = triggers; contact != nullptr; contact = contact->GetNext())
    {
        if (!contact->IsEnabled() || !contact->m_sensor)
            continue;
        if (!IsMoving(contact->GetBodyA()) && !IsMoving(contact->GetBodyB()))
            continue;
        contact->Update(listener);
    }

    m_profile.step = stepTimer.GetMilliseconds();
    // The lock is dropped last, so listeners called from the trigger refresh above still cannot
    // create or destroy anything while the list is being walked.
    m_flags &= ~e_locked;
}

// Finds each island by a depth-first search from an awake, active, non-static seed, solves it at
// once and reuses the same island object for the next. Proxies and new pairs are brought up to
// date after all islands are done.
void s2World::Solve(const s2TimeStep& step)
{
    // Sized for the whole world, so even a single island holding everything fits and the Add calls
    // below need no capacity test.
    s2Island island(m_bodyCount, m_contactManager.m_contactCount, m_jointCount, &m_stackAllocator,
                    m_contactManager.m_contactListener);

    // The contacts' island flags were cleared by Collide, earlier in the
    // step, which walks every contact anyway.
    for (s2Body* body = m_bodyList; body != nullptr; body = body->m_next)
        body->m_flags &= ~s2Body::e_islandFlag;
    for (s2Joint* joint = m_jointList; joint != nullptr; joint = joint->m_next)
        joint->m_islandFlag = false;

    // A body is flagged when it is pushed, not when it is popped, so it enters the stack at most
    // once per island and one slot per body suffices.
    const int32_t stackSize = m_bodyCount;
    s2Body** stack =
        static_cast<s2Body**>(m_stackAllocator.Allocate(stackSize * static_cast<int32_t>(sizeof(s2Body*))));

    for (s2Body* seed = m_bodyList; seed != nullptr; seed = seed->m_next)
    {
        // Already solved as part of an earlier seed's island.
        if (seed->m_flags & s2Body::e_islandFlag)
            continue;
        if (!seed->IsAwake() || !seed->IsActive())
            continue;
        if (seed->GetType() == s2_staticBody)
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= s2Body::e_islandFlag;

        while (stackCount > 0)
        {
            s2Body* body = stack[--stackCount];
            island.Add(body);

            // Settles a static body, wakes any other.
            body->SetAwake(true);
            // Islands do not grow through static bodies.
            if (body->GetType() == s2_staticBody)
                continue;

            for (s2ContactEdge* edge = body->m_contactList; edge != nullptr; edge = edge->next)
            {
                // Each edge lives in another contact: fetch the next one.
                if (edge->next != nullptr)
                    __builtin_prefetch(edge->next);
                s2Contact* contact = edge->contact;
                // The contact is reached from both of its bodies; the flag keeps it from being
                // added twice.
                if (contact->m_flags & s2Contact::e_islandFlag)
                    continue;
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (contact->m_sensor)
                    continue;
                // Contacts without a dynamic body exist but are never solved.
                s2Body* other = edge->other;
                // This is what keeps, for example, a kinematic body resting against a static one
                // out of the island.
                if (body->GetType() != s2_dynamicBody && other->GetType() != s2_dynamicBody)
                    continue;

                island.Add(contact);
                contact->m_flags |= s2Contact::e_islandFlag;

                if (other->m_flags & s2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= s2Body::e_islandFlag;
            }

            for (s2JointEdge* edge = body->m_jointList; edge != nullptr; edge = edge->next)
            {
                if (edge->joint->m_islandFlag)
                    continue;
                s2Body* other = edge->other;
                // A joint to an inactive body is left out of the island altogether, and the search
                // does not pass through it.
                if (!other->IsActive())
                    continue;

                island.Add(edge->joint);
                edge->joint->m_islandFlag = true;

                if (other->m_flags & s2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= s2Body::e_islandFlag;
            }
        }

        s2Profile profile;
        island.Solve(&profile, step, m_gravity);
        m_profile.solveInit += profile.solveInit;
        m_profile.solveVelocity += profile.solveVelocity;
        m_profile.solvePosition += profile.solvePosition;

        // Static bodies may join further islands.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            s2Body* body = island.m_bodies[i];
            // Two separate boxes on one static ground form two islands, and each needs the ground
            // in it. Were the flag left set, the second box's island would get the contact but not
            // the ground body.
            if (body->GetType() == s2_staticBody)
                body->m_flags &= ~s2Body::e_islandFlag;
        }
    }

    m_stackAllocator.Free(stack);

    s2Timer timer;
    for (s2Body* body = m_bodyList; body != nullptr; body = body->m_next)
    {
        // A body without the flag was in no island and did not move, so its proxies are still
        // right.
        if ((body->m_flags & s2Body::e_islandFlag) == 0 || body->GetType() == s2_staticBody)
            continue;
        body->SynchronizeFixtures();
    }
    // Runs once all proxies have moved, so SolveTOI already sees the pairs created by this motion.
    m_contactManager.FindNewContacts();
    m_profile.broadphase = timer.GetMilliseconds();
}

// Repeatedly picks the earliest impact, moves that pair to it, solves a small island for the rest
// of the step and searches again. Computed times are cached in the contacts and dropped when a
// dynamic body of the island moves. The loop ends when no event is left before the end of the
// step; the sub-step count per contact bounds it.
void s2World::SolveTOI(const s2TimeStep& step)
{
    bool anyBullet = false;
    for (s2Body* body = m_bodyList; body != nullptr; body = body->m_next)
    {
        body->m_flags &= ~s2Body::e_islandFlag;
        // alpha0 is the fraction of the step at which a body's sweep now starts. It goes back to 0
        // for each new step, and sub-steps push it forward.
        body->m_sweep.alpha0 = 0.0f;
        anyBullet = anyBullet || body->IsBullet();
    }
    // Only pairs with a bullet have events: without one the search below
    // would find nothing.
    if (!anyBullet)
        return;

    s2ContactListener* listener = m_contactManager.m_contactListener;
    // Room for zero joints: sub-steps handle contacts only.
    s2Island island(kMaxTOIBodies, kMaxTOIContacts, 0, &m_stackAllocator, listener);

    for (s2Contact* contact = m_contactManager.m_contactList; contact != nullptr; contact = contact->m_next)
    {
        contact->m_flags &= ~(s2Contact::e_toiFlag | s2Contact::e_islandFlag);
        contact->m_toiCount = 0;
        contact->m_toi = 1.0f;
    }

    for (;;)
    {
        // The earliest event; among equal times the first in list order.
        s2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        for (s2Contact* contact = m_contactManager.m_contactList; contact != nullptr; contact = contact->m_next)
        {
            if (!contact->IsEnabled())
                continue;
            if (contact->m_toiCount > kMaxSubSteps)
                continue;

            float alpha = 1.0f;
            if (contact->m_flags & s2Contact::e_toiFlag)
            {
                // Still valid from an earlier pass, since neither body has been moved by a
                // sub-step in the meantime.
                alpha = contact->m_toi;
            }
            else
            {
                if (contact->m_sensor)
                    continue;
                s2Fixture* fixtureA = contact->GetFixtureA();
                s2Fixture* fixtureB = contact->GetFixtureB();

                s2Body* bodyA = fixtureA->GetBody();
                s2Body* bodyB = fixtureB->GetBody();
                if (!IsMoving(bodyA) && !IsMoving(bodyB))
                    continue;
                // Only bullet pairs get continuous collision.
                if (!bodyA->IsBullet() && !bodyB->IsBullet())
                    continue;

                // Both sweeps from the same start time.
                float alpha0 = bodyA->m_sweep.alpha0;
                // If A's sweep starts at 0.5 and B's at 0, B is advanced to 0.5 and alpha0 becomes
                // 0.5. The time of impact is measured over one shared interval, so unequal starts
                // would compare positions from different moments.
                if (bodyA->m_sweep.alpha0 < bodyB->m_sweep.alpha0)
                {
                    alpha0 = bodyB->m_sweep.alpha0;
                    bodyA->m_sweep.Advance(alpha0);
                }
                else if (bodyB->m_sweep.alpha0 < bodyA->m_sweep.alpha0)
                {
                    alpha0 = bodyA->m_sweep.alpha0;
                    bodyB->m_sweep.Advance(alpha0);
                }

                // A body that flew off to infinity or NaN has no time of
                // impact; the search would only spend its iteration limits.
                if (!IsFiniteSweep(bodyA->m_sweep) || !IsFiniteSweep(bodyB->m_sweep))
                {
                    contact->m_toi = 1.0f;
                    // Caching 1 keeps the pair from being examined again on each pass of the
                    // search.
                    contact->m_flags |= s2Contact::e_toiFlag;
                    continue;
                }

                s2TOIInput input;
                input.proxyA.Set(fixtureA->GetShape(), contact->GetChildIndexA());
                // The contact's own radii are used in place of those Set takes from the shapes.
                input.proxyA.m_radius = contact->m_radiusA;
                input.proxyB.Set(fixtureB->GetShape(), contact->GetChildIndexB());
                input.proxyB.m_radius = contact->m_radiusB;
                input.sweepA = bodyA->m_sweep;
                input.sweepB = bodyB->m_sweep;
                input.tMax = 1.0f;

                s2TOIOutput output;
                s2TimeOfImpact(&output, input);

                // output.t is a fraction of the remaining interval and is mapped back to the whole
                // step: alpha0 = 0.5 and t = 0.4 give 0.5 + 0.5 * 0.4 = 0.7. Any state but
                // touching counts as no event.
                if (output.state == s2TOIOutput::e_touching)
                    alpha = s2Min(alpha0 + (1.0f - alpha0) * output.t, 1.0f);
                else
                    alpha = 1.0f;

                contact->m_toi = alpha;
                contact->m_flags |= s2Contact::e_toiFlag;
            }

            if (alpha < minAlpha)
            {
                minContact = contact;
                minAlpha = alpha;
            }
        }

        // Events this close to the end of the step are dropped. This also keeps 1 - minAlpha above
        // zero for the division that forms subStep.inv_dt.
        if (minContact == nullptr || minAlpha > 1.0f - 10.0f * s2_epsilon)
            break;

        s2Body* bodyA = minContact->GetFixtureA()->GetBody();
        s2Body* bodyB = minContact->GetFixtureB()->GetBody();
        // Saved because Update may find no touch at the advanced pose, or the listener may disable
        // the contact; the bodies then have to return to where they were.
        const s2Sweep backupA = bodyA->m_sweep;
        const s2Sweep backupB = bodyB->m_sweep;
        bodyA->Advance(minAlpha);
        bodyB->Advance(minAlpha);

        minContact->Update(listener);
        // The cached time has been used up. Counting the attempt here also covers the ones that
        // turn out to be a miss.
        minContact->m_flags &= ~s2Contact::e_toiFlag;
        ++minContact->m_toiCount;

        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // A miss at the time of impact: out for the rest of the step.
            minContact->SetEnabled(false);
            bodyA->m_sweep = backupA;
            bodyB->m_sweep = backupB;
            bodyA->SynchronizeTransform();
            bodyB->SynchronizeTransform();
            continue;
        }

        bodyA->SetAwake(true);
        bodyB->SetAwake(true);

        island.Clear();
        // Adding the pair assigns the island indices that SolveTOI is given below to tell these
        // two bodies from the others.
        island.Add(bodyA);
        island.Add(bodyB);
        island.Add(minContact);
        bodyA->m_flags |= s2Body::e_islandFlag;
        bodyB->m_flags |= s2Body::e_islandFlag;
        minContact->m_flags |= s2Contact::e_islandFlag;

        s2Body* const pair[2] = {bodyA, bodyB};
        for (s2Body* body : pair)
        {
            // Only contacts of a dynamic body of the pair are gathered, and only one level deep:
            // neighbours added here are not searched in turn.
            if (body->GetType() != s2_dynamicBody)
                continue;
            for (s2ContactEdge* edge = body->m_contactList; edge != nullptr; edge = edge->next)
            {
                if (island.m_bodyCount == island.m_bodyCapacity || island.m_contactCount == island.m_contactCapacity)
                    break;

                s2Contact* contact = edge->contact;
                if (contact->m_flags & s2Contact::e_islandFlag)
                    continue;
                s2Body* other = edge->other;
                // Two dynamic bodies are joined only if one of them is a bullet. Static and
                // kinematic neighbours are always considered, so the pair is not pushed through
                // the ground.
                if (other->GetType() == s2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (contact->m_sensor)
                    continue;

                const s2Sweep backup = other->m_sweep;
                // A body already in the island stands at minAlpha, so it must not be advanced
                // again. For such a body the backup equals its current sweep, and restoring it
                // below changes nothing.
                if ((other->m_flags & s2Body::e_islandFlag) == 0)
                    other->Advance(minAlpha);

                contact->Update(listener);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }

                contact->m_flags |= s2Contact::e_islandFlag;
                island.Add(contact);

                // The contact is wanted even when its other body is already in the island, so this
                // test comes after adding the contact.
                if (other->m_flags & s2Body::e_islandFlag)
                    continue;
                other->m_flags |= s2Body::e_islandFlag;
                if (other->GetType() != s2_staticBody)
                    other->SetAwake(true);
                island.Add(other);
            }
        }

        s2TimeStep subStep;
        // The island is solved over what is left of the step: minAlpha = 0.75 with a step of 0.02
        // s leaves 0.005 s.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = kTOIPositionIterations;
        subStep.velocityIterations = step.velocityIterations;
        // Sub-steps start without the impulses stored for the full step, which belong to a
        // different interval.
        subStep.warmStarting = false;
        island.SolveTOI(subStep, bodyA->m_islandIndex, bodyB->m_islandIndex);

        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            s2Body* body = island.m_bodies[i];
            body->m_flags &= ~s2Body::e_islandFlag;
            // Static and kinematic bodies only need their flag cleared, so that a later event can
            // add them again.
            if (body->GetType() != s2_dynamicBody)
                continue;
            body->SynchronizeFixtures();
            // Their times of impact are stale now.
            for (s2ContactEdge* edge = body->m_contactList; edge != nullptr; edge = edge->next)
                edge->contact->m_flags &= ~(s2Contact::e_toiFlag | s2Contact::e_islandFlag);
        }

        // Contacts of the moved proxies exist before the next search.
        m_contactManager.FindNewContacts();
    }
}
