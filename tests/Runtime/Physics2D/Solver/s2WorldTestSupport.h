#pragma once

#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"
#include "tests/TestSupport/s2Scenes.h"

#include <memory>
#include <string>
#include <vector>

namespace s2test
{
// Stands in for the body component's mass settings.
class FakeOwner : public s2BodyOwner
{
public:
    bool GetUseAutoMass() const override { return useAutoMass; }
    float GetMass() const override { return mass; }
    void StoreAutoMass(float value) override
    {
        mass = value;
        ++stores;
    }
    void ApplyConstraints() override { ++constraintRuns; }

    bool useAutoMass = false;
    float mass = 1.0f;
    int stores = 0;
    int constraintRuns = 0;
};

// Records the listener's notifications in order.
class RecordingListener : public s2ContactListener
{
public:
    void BeginContact(s2Contact* contact) override { Record("begin", contact); }
    void EndContact(s2Contact* contact) override { Record("end", contact); }
    void PreSolve(s2Contact* contact, const s2Manifold* oldManifold) override
    {
        Record("presolve", contact);
        oldPointCounts.push_back(oldManifold->pointCount);
    }

    std::vector<std::string> events;
    std::vector<s2Contact*> contacts;
    std::vector<int32_t> oldPointCounts;

private:
    void Record(const char* name, s2Contact* contact)
    {
        events.push_back(name);
        contacts.push_back(contact);
    }
};

// A joint that constrains nothing and records the solver's calls to it, as
// "<name>:<operation>", in a log it may share with other joints. Its
// accumulated impulse is a fixed value, for the reaction force.
class RecordingJoint : public s2Joint
{
public:
    RecordingJoint(const s2JointDef* def, std::vector<std::string>* log = nullptr, std::string name = "joint")
        : s2Joint(def), log(log), name(std::move(name))
    {
    }

    s2Vec2 GetAnchorA() const override { return m_bodyA->GetPosition(); }
    s2Vec2 GetAnchorB() const override { return m_bodyB->GetPosition(); }
    s2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * impulse; }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * impulse.x; }
    void Dump() override {}

    void InitVelocityConstraints(const s2SolverData& data) override
    {
        Record("init");
        lastStep = data.step;
        indexA = m_bodyA->m_islandIndex;
        indexB = m_bodyB->m_islandIndex;
    }
    void SolveVelocityConstraints(const s2SolverData&) override { Record("velocity"); }
    bool SolvePositionConstraints(const s2SolverData&) override
    {
        Record("position");
        return positionResult;
    }

    std::vector<std::string>* log;
    std::string name;
    s2Vec2 impulse = s2Vec2(3.0f, 4.0f);
    bool positionResult = true;
    s2TimeStep lastStep;
    int32_t indexA = -1;
    int32_t indexB = -1;

private:
    void Record(const char* operation)
    {
        if (log != nullptr)
            log->push_back(name + ":" + operation);
    }
};

inline std::unique_ptr<s2World> MakeWorld()
{
    return std::make_unique<s2World>(s2Vec2(0.0f, -10.0f));
}

// Creates the contact of two fixture children and links it into the world's
// and both bodies' lists, as the pair update does for a new pair.
inline s2Contact* LinkContact(s2World* world, s2Fixture* fixtureA, s2Fixture* fixtureB, int32_t indexA = 0,
                              int32_t indexB = 0)
{
    s2ContactManager& manager = world->m_contactManager;
    s2Contact* contact = s2Contact::Create(fixtureA, indexA, fixtureB, indexB, manager.m_allocator);
    if (contact == nullptr)
        return nullptr;

    contact->m_prev = nullptr;
    contact->m_next = manager.m_contactList;
    if (manager.m_contactList != nullptr)
        manager.m_contactList->m_prev = contact;
    manager.m_contactList = contact;

    s2Body* bodyA = contact->GetFixtureA()->GetBody();
    s2Body* bodyB = contact->GetFixtureB()->GetBody();
    auto link = [contact](s2ContactEdge* edge, s2Body* body, s2Body* other)
    {
        edge->contact = contact;
        edge->other = other;
        edge->prev = nullptr;
        edge->next = body->m_contactList;
        if (body->m_contactList != nullptr)
            body->m_contactList->prev = edge;
        body->m_contactList = edge;
    };
    link(&contact->m_nodeA, bodyA, bodyB);
    link(&contact->m_nodeB, bodyB, bodyA);
    ++manager.m_contactCount;
    return contact;
}

inline int ContactEdgeCount(s2Body* body)
{
    int count = 0;
    for (s2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
        ++count;
    return count;
}

// The proxy ids waiting in the broad phase's move buffer.
inline std::vector<int32_t> BufferedMoves(s2World* world)
{
    const s2BroadPhase& broadPhase = world->m_contactManager.m_broadPhase;
    std::vector<int32_t> moves;
    for (int32_t i = 0; i < broadPhase.m_moveCount; ++i)
    {
        if (broadPhase.m_moveBuffer[i] != s2_nullProxy)
            moves.push_back(broadPhase.m_moveBuffer[i]);
    }
    return moves;
}

// Empties the move buffer, as a pair update would.
inline void ClearMoves(s2World* world)
{
    world->m_contactManager.m_broadPhase.m_moveCount = 0;
}
} // namespace s2test
