/*
 * Keeps a rigid body's fixtures, proxies, contacts and mass in step with its type, pose and active
 * flag. The sweep tracks the centre of mass from the start to the end of a step, while m_xf places
 * the body origin; localCenter converts between the two. Changes to the type, the fixed-rotation
 * flag and, on request, the fixtures run through ResetMassData, which asks the owner for the mass
 * and then calls it back to apply its constraints. Contacts are only destroyed here; new ones are
 * left to a later pair update.
 */
#include "Runtime/Physics2D/Solver/s2Body.h"

#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <new>

namespace
{
// The range of an automatic mass; the lower end is the float 9.9999997e-5.
constexpr float kMinAutoMass = 0.0001f;
constexpr float kMaxAutoMass = 1000000.0f;
} // namespace

s2Body::s2Body(const s2BodyDef* def, s2World* world)
{
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    if (def->awake)
        m_flags |= e_awakeFlag;
    if (def->active)
        m_flags |= e_activeFlag;

    m_world = world;
    m_islandIndex = 0;

    m_xf.p = def->position;
    m_xf.q.Set(def->angle);

    // With no fixtures yet the centre of mass is the body origin; ResetMassData moves it later.
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;

    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;

    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;

    m_type = def->type;
    // A zero inverse mass keeps impulses from moving static and kinematic bodies. A dynamic body
    // starts at 1, so its inverse is usable before any fixture gives it mass.
    if (m_type == s2_dynamicBody)
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    else
    {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    m_I = 0.0f;
    m_invI = 0.0f;

    m_userData = def->userData;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
}

bool s2Body::IsLocked() const
{
    return m_world->IsLocked();
}

s2Fixture* s2Body::CreateFixture(const s2FixtureDef* def, bool resetMass)
{
    if (IsLocked())
        return nullptr;

    s2BlockAllocator* allocator = &m_world->m_blockAllocator;
    void* mem = allocator->Allocate(sizeof(s2Fixture));
    // Built in place in allocator memory, which is why DestroyFixture runs the destructor by hand
    // and gives the block back with the same size.
    s2Fixture* fixture = new (mem) s2Fixture;
    fixture->Create(allocator, this, def);

    // An inactive body gets no proxies now; SetActive creates them for all its fixtures.
    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;

    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();

    // The new fixture's contacts are found at the start of the next step.
    m_world->m_flags |= s2World::e_newFixture;
    return fixture;
}

void s2Body::DestroyFixture(s2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || IsLocked())
        return;
    // Unlinking another body's fixture from this list would corrupt both.
    if (fixture->m_body != this)
        CORVA_REPORT_RETURN(, kLogModeError, "s2Body::DestroyFixture: the fixture belongs to another body");

    // Walks the links rather than the fixtures, so removing the head needs no special case.
    for (s2Fixture** node = &m_fixtureList; *node != nullptr; node = &(*node)->m_next)
    {
        if (*node == fixture)
        {
            *node = fixture->m_next;
            break;
        }
    }

    s2ContactEdge* edge = m_contactList;
    while (edge != nullptr)
    {
        s2Contact* contact = edge->contact;
        // Read before the contact is destroyed, because its edge cannot be followed afterwards.
        edge = edge->next;
        if (contact->GetFixtureA() == fixture || contact->GetFixtureB() == fixture)
            m_world->m_contactManager.Destroy(contact);
    }

    s2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);

    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    fixture->Destroy(allocator);
    fixture->~s2Fixture();
    allocator->Free(fixture, sizeof(s2Fixture));
    --m_fixtureCount;

    if (resetMass)
        ResetMassData();
}

void s2Body::ResetMassData()
{
    if (IsLocked())
        return;

    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    // These bodies keep zero mass and inertia, and the owner is neither asked for a mass nor
    // called back. The centre of mass returns to the body origin.
    if (m_type == s2_staticBody || m_type == s2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    // The fixtures' mass, centre of mass and inertia about the body origin.
    s2Vec2 localCenter;
    for (s2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
    {
        if (f->m_density == 0.0f || f->m_isSensor)
            continue;
        s2MassData massData;
        f->m_shape->ComputeMass(&massData, f->m_density);
        f->m_massData = massData;
        m_mass += massData.mass;
        // A sum weighted by mass, divided by the total below: masses 2 at x = 0 and 6 at x = 4 add
        // up to 24, and 24 / 8 puts the centre at x = 3.
        localCenter += massData.mass * massData.center;
        m_I += massData.I;
    }

    if (m_mass > 0.0f)
    {
        m_invMass = 1.0f / m_mass;
        localCenter *= m_invMass;
    }
    else
    {
        // A dynamic body whose fixtures add no mass counts as 1, which also keeps the mass ratio
        // below from dividing by zero.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }

    s2BodyOwner* owner = m_userData;
    // The clamped mass is stored before GetMass is read, so an owner that returns the stored value
    // gets a ratio of 1.
    if (owner != nullptr && owner->GetUseAutoMass())
    {
        m_mass = s2Min(s2Max(m_mass, kMinAutoMass), kMaxAutoMass);
        owner->StoreAutoMass(m_mass);
    }

    // The owner's mass wins; the inertia scales with it. Without an owner the
    // ratio is 1.
    const float fixtureMass = m_mass;
    const float bodyMass = owner != nullptr ? owner->GetMass() : fixtureMass;
    if (m_flags & e_fixedRotationFlag)
    {
        m_mass = bodyMass;
        m_invMass = 1.0f / m_mass;
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else
    {
        // Stays 1 when no fixture adds inertia, so the inverse is finite. Otherwise the parallel
        // axis theorem applies: inertia 40 about the origin, mass 8 and a centre 1 away give 40 -
        // 8 = 32, and an owner's mass of 4 halves that to 16.
        float inertia = 1.0f;
        if (m_I > 0.0f)
        {
            // About the centre of mass.
            const float centroidal = s2Max(m_I - fixtureMass * s2Dot(localCenter, localCenter), s2_epsilon);
            inertia = centroidal * (bodyMass / fixtureMass);
        }
        m_I = inertia;
        m_mass = bodyMass;
        m_invI = 1.0f / m_I;
        m_invMass = 1.0f / m_mass;
    }

    // Move the centre of mass and keep the velocity of the body's points.
    const s2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c = s2Mul(m_xf, m_sweep.localCenter);
    m_sweep.c0 = m_sweep.c;
    // A point's velocity depends on its offset from the centre, so the spin's share over the shift
    // is added: at 2 rad/s, a shift of (1, 0) adds (0, 2).
    m_linearVelocity += s2Cross(m_angularVelocity, m_sweep.c - oldCenter);

    if (owner != nullptr)
        owner->ApplyConstraints();
}

void s2Body::DestroyContacts()
{
    s2ContactEdge* edge = m_contactList;
    while (edge != nullptr)
    {
        s2ContactEdge* next = edge->next;
        m_world->m_contactManager.Destroy(edge->contact);
        edge = next;
    }
    m_contactList = nullptr;
}

void s2Body::SetType(s2BodyType type)
{
    if (IsLocked() || m_type == type)
        return;

    // Set first, because ResetMassData and SetAwake both branch on the type.
    m_type = type;
    ResetMassData();

    if (m_type == s2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        // The sweep's start is pulled to its end, so no leftover motion stretches the proxies of a
        // body that now stands still.
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
    }

    SetAwake(true);
    m_force.SetZero();
    m_torque = 0.0f;

    DestroyContacts();

    // The pairs are looked up again with the new type.
    s2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (s2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
    {
        for (int32_t i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
    }
}

// Places the body origin, not the centre of mass, and leaves velocity and contacts alone. Start
// and end of the sweep become equal, so the jump does not count as motion within a step.
void s2Body::SetTransform(const s2Vec2& position, float angle)
{
    if (IsLocked())
        return;

    m_xf.q.Set(angle);
    m_xf.p = position;

    m_sweep.c = s2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;

    s2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (s2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

void s2Body::SetActive(bool flag)
{
    // Proxies are created and destroyed on the change of the flag alone; a repeated call must not
    // create a second set.
    if (flag == IsActive())
        return;

    s2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        // Contacts follow at the next pair update.
        m_flags |= e_activeFlag;
        for (s2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
    }
    else
    {
        m_flags &= ~e_activeFlag;
        for (s2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
            f->DestroyProxies(broadPhase);
        DestroyContacts();
    }
}

void s2Body::SetFixedRotation(bool flag)
{
    // The flag changes before ResetMassData runs, so an owner that sets the same value again from
    // ApplyConstraints returns here instead of recursing.
    if (IsLocked() || flag == IsFixedRotation())
        return;

    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= ~e_fixedRotationFlag;
    m_angularVelocity = 0.0f;
    ResetMassData();
}

void s2Body::SetAwake(bool flag)
{
    if (flag && m_type != s2_staticBody)
    {
        // The sleep timer restarts only on the change from asleep to awake; waking an awake body
        // leaves it running.
        if ((m_flags & e_awakeFlag) == 0)
        {
            m_flags |= e_awakeFlag;
            m_sleepTime = 0.0f;
        }
        return;
    }

    // Asleep, or static (which is never awake): at rest.
    m_flags &= ~e_awakeFlag;
    m_sleepTime = 0.0f;
    m_linearVelocity.SetZero();
    m_angularVelocity = 0.0f;
    m_force.SetZero();
    m_torque = 0.0f;
}

void s2Body::SynchronizeFixtures()
{
    s2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    // Recovers the origin from the centre at the sweep's start: with localCenter (1, 0), c0 (5, 0)
    // and a quarter turn, the origin is (5, -1).
    xf1.p = m_sweep.c0 - s2Mul(xf1.q, m_sweep.localCenter);

    s2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (s2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

void s2Body::SynchronizeTransform()
{
    // The rotation comes first, since the position is found by turning localCenter with it. Needed
    // whenever the sweep's end has changed.
    m_xf.q.Set(m_sweep.a);
    m_xf.p = m_sweep.c - s2Mul(m_xf.q, m_sweep.localCenter);
}

void s2Body::Advance(float alpha)
{
    m_sweep.Advance(alpha);
    // The end is pulled back to the advanced start, which drops the rest of the step's motion. The
    // proxies are not moved here.
    m_sweep.c = m_sweep.c0;
    m_sweep.a = m_sweep.a0;
    SynchronizeTransform();
}

bool s2Body::ShouldCollide(const s2Body* other) const
{
    if (m_type == s2_staticBody && other->m_type == s2_staticBody)
        return false;

    // One joint that forbids collision is enough, even if another between the same bodies allows
    // it.
    for (const s2JointEdge* edge = m_jointList; edge != nullptr; edge = edge->next)
    {
        if (edge->other == other && !edge->joint->m_collideConnected)
            return false;
    }
    return true;
}
