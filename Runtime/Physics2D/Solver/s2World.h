#pragma once

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2ContactManager.h"
#include "Runtime/Physics2D/Solver/s2StackAllocator.h"
#include "Runtime/Physics2D/Solver/s2TimeStep.h"

#include <cstddef>
#include <cstdint>

class s2ContactFilter;
class s2ContactListener;
class s2Joint;
struct s2JointDef;
class s2QueryCallback;
class s2QueryProxyCallback;
class s2RayCastCallback;

// The root of the 2D solver: it owns every body, fixture, joint and contact
// and the memory they live in, and runs the step. Its own memory comes from s2Alloc, under the solver's
// memory label, however it is created.
class s2World
{
public:
    enum Flags : int32_t
    {
        // A fixture was added since the last pair update.
        e_newFixture = 0x0001,
        // A step is running: creation and destruction are refused.
        e_locked = 0x0002,
        e_clearForces = 0x0004
    };

    explicit s2World(const s2Vec2& gravity);
    // Frees everything at once; no listener is told.
    ~s2World();
    s2World(const s2World&) = delete;
    s2World& operator=(const s2World&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* mem);

    void SetContactFilter(s2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(s2ContactListener* listener) { m_contactManager.m_contactListener = listener; }

    // Null while locked. The body gets contacts once fixtures are added.
    s2Body* CreateBody(const s2BodyDef* def);
    // Nothing while locked. Ends the body's contacts (EndContact for touching
    // ones) and frees its fixtures and the body.
    void DestroyBody(s2Body* body);

    // Null while locked, and for a definition whose type has no joint class;
    // such a definition links nothing. Wakes neither body; with
    // collideConnected false the two bodies' contacts are filtered again.
    s2Joint* CreateJoint(const s2JointDef* def);
    // Links a constructed joint into the world's and its bodies' joint lists:
    // the second half of CreateJoint, for joints made outside s2Joint::Create
    // (which DestroyJoint then leaves to their owner to free). Null while
    // locked.
    s2Joint* LinkJoint(s2Joint* joint);
    // Nothing while locked. Wakes both bodies (a static one is settled).
    void DestroyJoint(s2Joint* joint);

    // One step: new contacts, the contact update, the island solve and the
    // continuous-collision sub-steps (when dt > 0), cleared forces, and the
    // refresh of moving trigger contacts at the end-of-step positions.
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);

    // Every fixture whose proxy's fat box overlaps the box, once per shape
    // child, until the callback returns false.
    void QueryAABB(s2QueryCallback* callback, const s2AABB& aabb) const;
    // The same, by proxy, which names the shape child.
    void QueryAABBProxies(s2QueryProxyCallback* callback, const s2AABB& aabb) const;
    // The fixtures the segment from point1 to point2 hits, each shape child
    // separately, clipped by the callback's results.
    void RayCast(s2RayCastCallback* callback, const s2Vec2& point1, const s2Vec2& point2) const;

    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    s2Body* GetBodyList() { return m_bodyList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    s2Contact* GetContactList() { return m_contactManager.m_contactList; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    const s2Vec2& GetGravity() const { return m_gravity; }
    s2Joint* GetJointList() { return m_jointList; }
    int32_t GetJointCount() const { return m_jointCount; }
    const s2Profile& GetProfile() const { return m_profile; }

    s2BlockAllocator m_blockAllocator;
    s2StackAllocator m_stackAllocator;
    int32_t m_flags;
    s2ContactManager m_contactManager;
    // Newest first.
    s2Body* m_bodyList;
    s2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    s2Vec2 m_gravity;
    // 1 / dt of the last step with a positive dt; 0 before the first.
    float m_inv_dt0;
    s2Profile m_profile;

private:
    // Islands of awake bodies through touching solid contacts and joints.
    void Solve(const s2TimeStep& step);
    // Time-of-impact sub-steps for the bullet pairs.
    void SolveTOI(const s2TimeStep& step);
    // Every contact between the joint's two bodies is filtered again.
    void FlagJointContacts(s2Body* bodyA, s2Body* bodyB);
};
