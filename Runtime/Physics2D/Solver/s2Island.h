#pragma once

#include "Runtime/Physics2D/Solver/s2Math.h"
#include "Runtime/Physics2D/Solver/s2TimeStep.h"

#include <cstdint>

class s2Body;
class s2Contact;
class s2ContactListener;
class s2Joint;
class s2StackAllocator;
struct s2ContactSolverDef;
struct s2ContactVelocityConstraint;

// A group of bodies connected by touching solid contacts and joints, solved
// together on compact position and velocity arrays. Built on the world's
// stack allocator for one step and reused for each island of it.
class s2Island
{
public:
    s2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, s2StackAllocator* allocator,
             s2ContactListener* listener);
    ~s2Island();
    s2Island(const s2Island&) = delete;
    s2Island& operator=(const s2Island&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }

    // Integrates, solves joints and contacts, writes the bodies back, reports
    // PostSolve and puts the island to sleep once it has rested long enough.
    void Solve(s2Profile* profile, const s2TimeStep& step, const s2Vec2& gravity);
    // One time-of-impact sub-step: only the bodies at toiIndexA and
    // toiIndexB are moved back out of penetration.
    void SolveTOI(const s2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB);

    // Stores the body's island index in it.
    void Add(s2Body* body);
    void Add(s2Contact* contact);
    void Add(s2Joint* joint);

    // PostSolve for each island contact, in island order.
    void Report(const s2ContactVelocityConstraint* constraints);

    s2StackAllocator* m_allocator;
    s2ContactListener* m_listener;

    s2Body** m_bodies;
    s2Contact** m_contacts;
    s2Joint** m_joints;
    s2Position* m_positions;
    s2Velocity* m_velocities;

    int32_t m_bodyCount;
    int32_t m_jointCount;
    int32_t m_contactCount;

    int32_t m_bodyCapacity;
    int32_t m_contactCapacity;
    int32_t m_jointCapacity;

private:
    // h × v and h × w, clamped to the per-step travel limits; the clamped
    // velocities are the ones kept.
    void IntegratePositions(float h);
    // The contact solver over this island's contacts and arrays.
    s2ContactSolverDef ContactSolverDef(const s2TimeStep& step);
    // The solved centres, angles and velocities back into the bodies.
    void StoreBodies(bool includeStatic);
};
