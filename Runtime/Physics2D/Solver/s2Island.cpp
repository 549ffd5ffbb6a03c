/*
 * Advances a group of connected bodies together, using position and velocity arrays that the
 * contact solver and joints share. The caller adds bodies, contacts and joints, then runs Solve
 * for a full step or SolveTOI for a sub-step around one impact. Both load body state into the
 * arrays, iterate on them, integrate, write the result back and report impulses to the listener.
 * Solve also applies forces and damping and decides whether the whole island may sleep.
 */
#include "Runtime/Physics2D/Solver/s2Island.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2ContactSolver.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "Runtime/Physics2D/Solver/s2StackAllocator.h"
#include "Runtime/Physics2D/Solver/s2Timer.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"

#include <cmath>

namespace
{
// Raw storage: no constructors run, so an element must be written before it is read.
template <typename T> T* TakeArray(s2StackAllocator* allocator, int32_t count)
{
    return static_cast<T*>(allocator->Allocate(count * static_cast<int32_t>(sizeof(T))));
}
} // namespace

// The capacities must cover everything added later, because the Add methods append without growing
// the arrays.
s2Island::s2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, s2StackAllocator* allocator,
                   s2ContactListener* listener)
    : m_allocator(allocator), m_listener(listener), m_bodyCount(0), m_jointCount(0), m_contactCount(0),
      m_bodyCapacity(bodyCapacity), m_contactCapacity(contactCapacity), m_jointCapacity(jointCapacity)
{
    // Released in the reverse order by the destructor.
    m_bodies = TakeArray<s2Body*>(allocator, bodyCapacity);
    m_contacts = TakeArray<s2Contact*>(allocator, contactCapacity);
    m_joints = TakeArray<s2Joint*>(allocator, jointCapacity);
    m_velocities = TakeArray<s2Velocity>(allocator, bodyCapacity);
    m_positions = TakeArray<s2Position>(allocator, bodyCapacity);
}

s2Island::~s2Island()
{
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void s2Island::Add(s2Body* body)
{
    // Solvers find a body's state through this index, so it must equal the body's place in the
    // arrays. Adding the body to another island overwrites it.
    body->m_islandIndex = m_bodyCount;
    m_bodies[m_bodyCount++] = body;
}

void s2Island::Add(s2Contact* contact)
{
    m_contacts[m_contactCount++] = contact;
}

void s2Island::Add(s2Joint* joint)
{
    m_joints[m_jointCount++] = joint;
}

void s2Island::IntegratePositions(float h)
{
    const float maxTranslation = s2_solverSettings.maxTranslation;
    const float maxTranslationSquared = s2_solverSettings.maxTranslationSquared;
    const float maxRotation = s2_solverSettings.maxRotation;
    const float maxRotationSquared = s2_solverSettings.maxRotationSquared;
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        s2Vec2 c = m_positions[i].c;
        float a = m_positions[i].a;
        s2Vec2 v = m_velocities[i].v;
        float w = m_velocities[i].w;

        const s2Vec2 translation = h * v;
        const float translationSquared = s2Dot(translation, translation);
        // The velocity itself is cut, not just this move, so the body keeps the lower speed
        // afterwards. With a limit of 2, an h of 0.1 and a speed of 40, the move would be 4; the
        // speed drops to 20 and the move to 2.
        if (translationSquared > maxTranslationSquared)
            v *= maxTranslation / std::sqrt(translationSquared);

        const float rotation = h * w;
        // Dividing by the absolute value keeps the direction of spin.
        if (rotation * rotation > maxRotationSquared)
            w *= maxRotation / std::fabs(rotation);

        c += h * v;
        a += h * w;

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }
}

s2ContactSolverDef s2Island::ContactSolverDef(const s2TimeStep& step)
{
    s2ContactSolverDef def;
    def.step = step;
    def.contacts = m_contacts;
    def.count = m_contactCount;
    def.positions = m_positions;
    def.velocities = m_velocities;
    def.bodyCount = m_bodyCount;
    def.allocator = m_allocator;
    return def;
}

void s2Island::StoreBodies(bool includeStatic)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        s2Body* body = m_bodies[i];
        // Solve leaves static bodies untouched, while SolveTOI writes every body back.
        if (!includeStatic && body->m_type == s2_staticBody)
            continue;
        body->m_sweep.c = m_positions[i].c;
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        // Needed after the sweep changes, or the body's transform would still show the old pose.
        body->SynchronizeTransform();
    }
}

void s2Island::Solve(s2Profile* profile, const s2TimeStep& step, const s2Vec2& gravity)
{
    const float h = step.dt;

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        s2Body* body = m_bodies[i];
        const s2Vec2 c = body->m_sweep.c;
        const float a = body->m_sweep.a;
        s2Vec2 v = body->m_linearVelocity;
        float w = body->m_angularVelocity;

        // Saved before anything moves, so that the sweep spans this whole step.
        body->m_sweep.c0 = body->m_sweep.c;
        body->m_sweep.a0 = body->m_sweep.a;

        // Static and kinematic bodies ignore forces, gravity and damping and enter with the
        // velocity they have.
        if (body->m_type == s2_dynamicBody)
        {
            // Velocities are updated before positions, so the move later in this step already
            // includes these forces and the constraint impulses.
            v += h * (body->m_gravityScale * gravity + body->m_invMass * body->m_force);
            w += h * body->m_invI * body->m_torque;
            // For damping of zero or more this factor stays above 0 and at most 1, so damping
            // cannot reverse the motion. With an h of 0.1 and a damping of 5 it is 1 / 1.5, about
            // 0.67; a plain 1 - h * damping would turn negative once the product passed 1.
            v *= 1.0f / (1.0f + h * body->m_linearDamping);
            w *= 1.0f / (1.0f + h * body->m_angularDamping);
        }

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }

    s2Timer timer;

    s2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    // Built only now because the solver works on the arrays filled above.
    const s2ContactSolverDef contactSolverDef = ContactSolverDef(step);
    s2ContactSolver contactSolver(&contactSolverDef);
    if (step.warmStarting)
        contactSolver.WarmStart();
    for (int32_t i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);
    profile->solveInit = timer.Lap();

    for (int32_t iteration = 0; iteration < step.velocityIterations; ++iteration)
    {
        for (int32_t j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);
        // Contacts come after joints in each iteration, so where the two disagree the contacts
        // have the last word.
        contactSolver.SolveVelocityConstraints();
    }
    // Taken after the last velocity iteration, so that the next step's warm start begins from the
    // final totals.
    contactSolver.StoreImpulses();
    profile->solveVelocity = timer.Lap();

    // The position time includes the integration.
    IntegratePositions(h);

    bool positionSolved = false;
    for (int32_t iteration = 0; iteration < step.positionIterations; ++iteration)
    {
        const bool contactsOkay = contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32_t j = 0; j < m_jointCount; ++j)
        {
            // Called on its own line so that every joint gets its correction. Placed after the &&
            // it would be skipped once an earlier joint had failed.
            const bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            // Stays false when the iterations run out first, which also keeps the island awake
            // below.
            positionSolved = true;
            break;
        }
    }

    StoreBodies(false);
    profile->solvePosition = timer.GetMilliseconds();

    Report(contactSolver.GetVelocityConstraints());

    // The island sleeps as a whole, so the body that has rested for the shortest time decides.
    // Rest times of 0.6 and 0.2 give 0.2.
    float minSleepTime = s2_maxFloat;
    const float linearToleranceSquared =
        s2_solverSettings.linearSleepTolerance * s2_solverSettings.linearSleepTolerance;
    const float angularToleranceSquared =
        s2_solverSettings.angularSleepTolerance * s2_solverSettings.angularSleepTolerance;
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        s2Body* body = m_bodies[i];
        if (body->m_type == s2_staticBody)
            continue;
        // One body that moves too fast or may not sleep sets the minimum to 0 and so keeps all the
        // others awake.
        if ((body->m_flags & s2Body::e_autoSleepFlag) == 0 ||
            body->m_angularVelocity * body->m_angularVelocity > angularToleranceSquared ||
            s2Dot(body->m_linearVelocity, body->m_linearVelocity) > linearToleranceSquared)
        {
            body->m_sleepTime = 0.0f;
            minSleepTime = 0.0f;
        }
        else
        {
            body->m_sleepTime += h;
            minSleepTime = s2Min(minSleepTime, body->m_sleepTime);
        }
    }

    // Unsolved position errors block sleep, since a sleeping island would freeze with its overlap
    // or joint error in place.
    if (minSleepTime >= s2_solverSettings.timeToSleep && positionSolved)
    {
        for (int32_t i = 0; i < m_bodyCount; ++i)
            m_bodies[i]->SetAwake(false);
    }
}

void s2Island::SolveTOI(const s2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    // Velocities are taken as they are: forces and damping belong to Solve and would count twice
    // here.
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        const s2Body* body = m_bodies[i];
        m_positions[i].c = body->m_sweep.c;
        m_positions[i].a = body->m_sweep.a;
        m_velocities[i].v = body->m_linearVelocity;
        m_velocities[i].w = body->m_angularVelocity;
    }

    const s2ContactSolverDef contactSolverDef = ContactSolverDef(subStep);
    s2ContactSolver contactSolver(&contactSolverDef);

    for (int32_t i = 0; i < subStep.positionIterations; ++i)
    {
        // The indices are places in this island, so both impact bodies must have been added before
        // the call.
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;
    }

    // The safe state becomes the sweeps' start.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // No warm start, and the impulses are not kept.
    contactSolver.InitializeVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    // Runs after the sweep starts were set, so the two impact bodies' sweeps reach from the
    // corrected pose to the end of the sub-step.
    IntegratePositions(subStep.dt);
    StoreBodies(true);

    Report(contactSolver.GetVelocityConstraints());
}

void s2Island::Report(const s2ContactVelocityConstraint* constraints)
{
    if (m_listener == nullptr)
        return;

    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        // The constraints were built from m_contacts in the same order, so one index serves both
        // arrays.
        const s2ContactVelocityConstraint* vc = constraints + i;
        s2ContactImpulse impulse;
        impulse.count = vc->pointCount;
        for (int32_t j = 0; j < s2_maxManifoldPoints; ++j)
        {
            // Entries past the contact's point count are zeroed so the listener never reads
            // leftovers: with one point, entry 0 holds the solved values and the rest are 0.
            impulse.normalImpulses[j] = j < vc->pointCount ? vc->points[j].normalImpulse : 0.0f;
            impulse.tangentImpulses[j] = j < vc->pointCount ? vc->points[j].tangentImpulse : 0.0f;
        }
        m_listener->PostSolve(m_contacts[i], &impulse);
    }
}
