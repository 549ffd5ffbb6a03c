/*
 * Checks how bodies derive their mass, react to changes of type, activity and transform, and keep
 * fixtures, proxies and contacts in step, with further tests for the contact filter and a new
 * world. Bodies and fixtures are made through a world owned by the test fixture, and an optional
 * owner passed as user data supplies or receives the mass. Many tests write private state directly
 * to set up a situation, then compare what one call leaves behind. The touching-bodies fixture
 * links a contact by hand and then clears the recorded events and buffered moves, so each test
 * sees just the effects of its own calls.
 */
#include "Runtime/Physics2D/Solver/s2Body.h"

#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "tests/Runtime/Physics2D/Solver/s2ShapeTestSupport.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using s2scenes::AddBody;
using s2scenes::AddShape;
using s2scenes::MakeBox;
using s2test::FakeOwner;

// Used as an absolute bound for lengths and inertias, and multiplied by the expected value where
// masses range from about 1e-4 to 1e6.
constexpr float kTolerance = 1e-5f;

class s2BodyTest : public testing::Test
{
protected:
    // The owner travels as the body's user data. It must outlive the calls that compute mass,
    // because they read it and may write to it. Null means a body without a component.
    s2Body* Dynamic(const s2Vec2& position = s2Vec2(), s2BodyOwner* owner = nullptr)
    {
        s2BodyDef def;
        def.type = s2_dynamicBody;
        def.position = position;
        def.userData = owner;
        return m_world->CreateBody(&def);
    }

    // Half extents of 1 give the box a mass of 4 × density about the given local centre. With
    // resetMass false the fixture is added but the body's mass waits for a later ResetMassData.
    s2Fixture* AddBox(s2Body* body, float density, const s2Vec2& center = s2Vec2(), bool resetMass = true)
    {
        const s2PolygonShape box = MakeBox(1.0f, 1.0f, center);
        s2FixtureDef def;
        def.shape = &box;
        def.density = density;
        return body->CreateFixture(&def, resetMass);
    }

    std::unique_ptr<s2World> m_world = s2test::MakeWorld();
};

// The 2 × 2 box: area 4, centroidal inertia mass × 8 / 12.
TEST_F(s2BodyTest, MassRules)
{
    // A row describes the owner, the box and the result. Without an owner, autoMass and ownerMass
    // have no effect.
    struct Case
    {
        const char* name;
        bool owned;
        bool autoMass;
        float ownerMass;
        // A negative density marks a row without a box. It is not passed to the body.
        float density;
        float mass;
        float inertia;
        s2Vec2 center = s2Vec2();
    };
    // Auto mass clamps the result: 4 × 1e-9 is raised to about 1e-4 and 4 × 1e9 is cut to 1e6. A
    // component mass scales the inertia by its ratio to the fixtures' mass, so doubling the
    // density changes nothing: 8 × 8 / 12 × 2 / 8 equals 4 × 8 / 12 × 2 / 4.
    const Case cases[] = {
        {"no fixtures", false, false, 0.0f, -1.0f, 1.0f, 1.0f},
        {"no fixtures, owned", true, false, 3.0f, -1.0f, 3.0f, 1.0f},
        {"no fixtures, auto mass", true, true, 7.0f, -1.0f, 1.0f, 1.0f},
        {"fixture, no owner", false, false, 0.0f, 2.0f, 8.0f, 8.0f * 8.0f / 12.0f},
        {"auto mass", true, true, 7.0f, 2.0f, 8.0f, 8.0f * 8.0f / 12.0f},
        {"auto mass, tiny", true, true, 7.0f, 1e-9f, 9.9999997e-5f, 4e-9f * 8.0f / 12.0f},
        {"auto mass, huge", true, true, 7.0f, 1e9f, 1000000.0f, 4e9f * 8.0f / 12.0f},
        // The component's mass, the fixtures' inertia scaled by 2 / 4.
        {"component mass", true, false, 2.0f, 1.0f, 2.0f, 4.0f * 8.0f / 12.0f * 0.5f},
        {"component mass, double density", true, false, 2.0f, 2.0f, 2.0f, 4.0f * 8.0f / 12.0f * 0.5f},
        // Moved to the centre of mass with the fixtures' mass 4, then scaled.
        {"component mass, off centre", true, false, 2.0f, 1.0f, 2.0f, 4.0f * 8.0f / 12.0f * 0.5f, {3.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The body keeps a pointer to this local object, so the body is destroyed at the end of
        // the iteration, before the owner goes out of scope.
        FakeOwner owner;
        owner.useAutoMass = c.autoMass;
        owner.mass = c.ownerMass;
        s2Body* body = Dynamic(s2Vec2(), c.owned ? &owner : nullptr);
        // Adding the box leaves the mass alone, so the explicit ResetMassData below is the single
        // computation that the owner's counters should show.
        if (c.density >= 0.0f)
            AddBox(body, c.density, c.center, false);
        body->ResetMassData();

        EXPECT_NEAR(body->GetMass(), c.mass, c.mass * kTolerance);
        // The tolerance is divided by the mass to stay relative, since the inverse of 1e6 is
        // itself smaller than kTolerance.
        EXPECT_NEAR(body->GetInverseMass(), 1.0f / c.mass, kTolerance / c.mass);
        // Huge masses clamp the mass, not the inertia, which may be far off.
        EXPECT_NEAR(body->GetInertia(), s2Max(c.inertia, s2_epsilon), c.inertia * 1e-4f);
        EXPECT_FLOAT_EQ(body->GetInverseInertia(), 1.0f / body->GetInertia());
        // With auto mass the computed value is written back to the owner, once, even when there
        // are no fixtures and the result is the default of 1.
        if (c.autoMass)
        {
            EXPECT_EQ(owner.mass, body->GetMass());
            EXPECT_EQ(owner.stores, 1);
        }
        // The owner's constraints run once per computation, whichever side supplies the mass.
        if (c.owned)
        {
            EXPECT_EQ(owner.constraintRuns, 1);
        }
        m_world->DestroyBody(body);
    }
}

TEST_F(s2BodyTest, FixedRotationHasNoInertia)
{
    FakeOwner owner;
    owner.mass = 5.0f;
    s2Body* body = Dynamic(s2Vec2(), &owner);
    AddBox(body, 1.0f);
    body->SetFixedRotation(true);
    EXPECT_EQ(body->GetInertia(), 0.0f);
    EXPECT_EQ(body->GetInverseInertia(), 0.0f);
    // Fixing the rotation removes the inertia but leaves the mass: the owner's 5 stays, although
    // the box alone would weigh 4.
    EXPECT_EQ(body->GetMass(), 5.0f);

    body->SetFixedRotation(false);
    // The inertia is back without a call to ResetMassData, so SetFixedRotation recomputes the mass
    // data itself.
    EXPECT_GT(body->GetInertia(), 0.0f);

    s2Body* ownerless = Dynamic();
    AddBox(ownerless, 1.0f);
    ownerless->SetFixedRotation(true);
    EXPECT_EQ(ownerless->GetInverseInertia(), 0.0f);
    EXPECT_EQ(ownerless->GetMass(), 4.0f);
}

TEST_F(s2BodyTest, SensorsAndWeightlessFixturesAddNothingAndKeepTheirCachedMass)
{
    s2Body* body = Dynamic();
    s2Fixture* weighed = AddBox(body, 1.0f, s2Vec2(3.0f, 0.0f));
    // A copy, not a reference, so that a later change to the fixture's cached values would show up
    // in the comparison.
    const s2MassData cached = weighed->m_massData;
    EXPECT_EQ(cached.mass, 4.0f);

    // Written directly to the field, so nothing reacts until ResetMassData runs.
    weighed->m_isSensor = true;
    body->ResetMassData();
    // With no fixture contributing, a dynamic body falls back to mass 1 and a centre at its
    // origin, as if it had no fixtures.
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(body->GetLocalCenter(), s2Vec2());
    EXPECT_EQ(weighed->m_massData.mass, cached.mass);
    EXPECT_EQ(weighed->m_massData.center, cached.center);

    // Now the density alone makes the fixture weightless. The cached mass data must survive this
    // case too.
    weighed->m_isSensor = false;
    weighed->m_density = 0.0f;
    body->ResetMassData();
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(weighed->m_massData.I, cached.I);
}

TEST_F(s2BodyTest, TheCentreOfMassMovesWithTheFixturesAndKeepsTheVelocity)
{
    s2BodyDef def;
    def.type = s2_dynamicBody;
    def.position.Set(1.0f, 1.0f);
    // The body turns without moving, so shifting its centre of mass has to show up in the linear
    // velocity.
    def.angularVelocity = 2.0f;
    s2Body* body = m_world->CreateBody(&def);

    // The box moves the local centre from (0, 0) to (1, 0), and the body's position (1, 1) puts
    // the world centre at (2, 1).
    AddBox(body, 1.0f, s2Vec2(1.0f, 0.0f));
    EXPECT_EQ(body->GetLocalCenter(), s2Vec2(1.0f, 0.0f));
    EXPECT_EQ(body->GetWorldCenter(), s2Vec2(2.0f, 1.0f));
    // The start of the sweep moves with the centre. Left behind, it would make the shift look like
    // motion during the step.
    EXPECT_EQ(body->GetSweep().c0, body->GetWorldCenter());
    // The point that became the centre moved at w × (1, 0).
    EXPECT_EQ(body->GetLinearVelocity(), s2Vec2(0.0f, 2.0f));
    // About the centre of mass: the box's own centroidal inertia.
    EXPECT_NEAR(body->GetInertia(), 4.0f * 8.0f / 12.0f, kTolerance);
}

TEST_F(s2BodyTest, StaticAndKinematicBodiesHaveNoMass)
{
    for (s2BodyType type : {s2_staticBody, s2_kinematicBody})
    {
        FakeOwner owner;
        s2BodyDef def;
        def.type = type;
        def.position.Set(2.0f, 3.0f);
        def.userData = &owner;
        s2Body* body = m_world->CreateBody(&def);
        // The start of the sweep is set to wrong values on purpose. Adding a fixture with density
        // then triggers the mass computation that has to put it back.
        body->m_sweep.a0 = 1.0f;
        body->m_sweep.c0.Set(9.0f, 9.0f);
        AddBox(body, 1.0f, s2Vec2(1.0f, 0.0f));
        // The sweep starts where the body is.
        EXPECT_EQ(body->GetSweep().a0, body->GetAngle());
        EXPECT_EQ(body->GetSweep().c0, s2Vec2(2.0f, 3.0f));
        EXPECT_EQ(body->GetMass(), 0.0f);
        EXPECT_EQ(body->GetInverseMass(), 0.0f);
        EXPECT_EQ(body->GetInertia(), 0.0f);
        // The box is centred at (1, 0), but a body without mass keeps its centre at the origin
        // whatever its fixtures are.
        EXPECT_EQ(body->GetLocalCenter(), s2Vec2());
        EXPECT_EQ(body->GetWorldCenter(), s2Vec2(2.0f, 3.0f));
        // The component is not consulted.
        EXPECT_EQ(owner.constraintRuns, 0);
    }
}

TEST_F(s2BodyTest, OnlyAFixtureWithDensityRecomputesTheMass)
{
    FakeOwner owner;
    owner.mass = 3.0f;
    s2Body* body = Dynamic(s2Vec2(), &owner);
    AddBox(body, 0.0f);
    // A box without density skips the computation altogether, so the owner's mass of 3 is not
    // picked up yet.
    EXPECT_EQ(owner.constraintRuns, 0);
    // Still the mass of construction.
    EXPECT_EQ(body->GetMass(), 1.0f);

    AddBox(body, 1.0f);
    EXPECT_EQ(owner.constraintRuns, 1);
    // The owner's mass wins over the 4 that the second box weighs.
    EXPECT_EQ(body->GetMass(), 3.0f);
}

TEST_F(s2BodyTest, ConstructionTakesTheDefinition)
{
    s2BodyDef def;
    def.type = s2_dynamicBody;
    def.position.Set(1.0f, 2.0f);
    def.angle = 0.5f;
    def.linearVelocity.Set(3.0f, 4.0f);
    def.angularVelocity = 5.0f;
    def.linearDamping = 0.1f;
    def.angularDamping = 0.2f;
    def.allowSleep = false;
    def.awake = true;
    def.fixedRotation = true;
    def.bullet = true;
    def.active = false;
    def.gravityScale = 0.5f;
    s2Body* body = m_world->CreateBody(&def);

    // Compares the whole flag word, so the cleared allowSleep and active must leave no bit behind.
    EXPECT_EQ(body->m_flags, s2Body::e_awakeFlag | s2Body::e_fixedRotationFlag | s2Body::e_bulletFlag);
    EXPECT_EQ(body->GetPosition(), s2Vec2(1.0f, 2.0f));
    EXPECT_EQ(body->GetAngle(), 0.5f);
    EXPECT_EQ(body->GetSweep().a0, 0.5f);
    // Without fixtures the centre of mass is the body's origin, so the sweep starts at the
    // position itself.
    EXPECT_EQ(body->GetSweep().c0, s2Vec2(1.0f, 2.0f));
    EXPECT_EQ(body->GetLinearVelocity(), s2Vec2(3.0f, 4.0f));
    EXPECT_EQ(body->GetAngularVelocity(), 5.0f);
    EXPECT_EQ(body->m_linearDamping, 0.1f);
    EXPECT_EQ(body->m_angularDamping, 0.2f);
    EXPECT_EQ(body->m_gravityScale, 0.5f);
    // No mass computation yet: the dynamic default.
    EXPECT_EQ(body->GetMass(), 1.0f);
    // Differs from a computed result: ResetMassData gives a body without fixtures an inertia of 1,
    // while construction leaves it at 0.
    EXPECT_EQ(body->GetInertia(), 0.0f);
}

TEST_F(s2BodyTest, TheWakeRule)
{
    s2Body* ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
    // Motion, force and the awake flag are forced onto a static body, to show that SetAwake(true)
    // clears them instead of waking it.
    ground->m_flags |= s2Body::e_awakeFlag;
    ground->m_linearVelocity.Set(1.0f, 1.0f);
    ground->m_angularVelocity = 1.0f;
    ground->m_force.Set(1.0f, 0.0f);
    ground->m_sleepTime = 2.0f;
    ground->SetAwake(true);
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(ground->GetLinearVelocity(), s2Vec2());
    EXPECT_EQ(ground->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(ground->m_force, s2Vec2());
    EXPECT_EQ(ground->m_sleepTime, 0.0f);

    s2Body* body = Dynamic();
    // Puts the body to sleep before the velocity is set, because SetAwake(false) zeroes the
    // velocity and would wipe it out.
    body->SetAwake(false);
    body->m_linearVelocity.Set(1.0f, 0.0f);
    body->m_sleepTime = 1.0f;
    // Going from asleep to awake restarts the sleep time but keeps the velocity that was set
    // meanwhile.
    body->SetAwake(true);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->m_sleepTime, 0.0f);
    EXPECT_EQ(body->GetLinearVelocity(), s2Vec2(1.0f, 0.0f));

    // Waking an awake body keeps its sleep time.
    body->m_sleepTime = 0.25f;
    body->SetAwake(true);
    EXPECT_EQ(body->m_sleepTime, 0.25f);

    body->m_torque = 3.0f;
    body->SetAwake(false);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(body->GetLinearVelocity(), s2Vec2());
    EXPECT_EQ(body->m_torque, 0.0f);
}

TEST_F(s2BodyTest, OnlyTwoStaticBodiesNeverCollide)
{
    struct Case
    {
        s2BodyType a;
        s2BodyType b;
        bool collide;
    };
    // No dynamic body is needed for a collision: kinematic bodies collide with static ones and
    // with each other.
    const Case cases[] = {
        {s2_staticBody, s2_staticBody, false},      {s2_kinematicBody, s2_staticBody, true},
        {s2_kinematicBody, s2_kinematicBody, true}, {s2_dynamicBody, s2_staticBody, true},
        {s2_dynamicBody, s2_kinematicBody, true},   {s2_dynamicBody, s2_dynamicBody, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        s2Body* a = AddBody(m_world.get(), c.a, s2Vec2());
        s2Body* b = AddBody(m_world.get(), c.b, s2Vec2());
        EXPECT_EQ(a->ShouldCollide(b), c.collide);
        // Asked from both sides, because either body of a pair may be the one that is called.
        EXPECT_EQ(b->ShouldCollide(a), c.collide);
    }
}

TEST_F(s2BodyTest, AJointCanForbidCollisionBetweenItsBodies)
{
    for (bool collideConnected : {false, true})
    {
        SCOPED_TRACE(collideConnected);
        s2Body* a = Dynamic();
        s2Body* b = Dynamic();
        s2Body* c = Dynamic();
        s2JointDef def;
        def.type = e_distanceJoint;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collideConnected;
        // The joint lives on the stack and is linked by hand, so the world does not know of it and
        // will not destroy it.
        s2test::RecordingJoint joint(&def);
        // Each edge goes into one body's list and names the other body: the edge in a's list
        // points to b, and the one in b's list to a. ShouldCollide can then find the joint from
        // either side.
        joint.m_edgeA.joint = &joint;
        joint.m_edgeA.other = b;
        joint.m_edgeB.joint = &joint;
        joint.m_edgeB.other = a;
        a->m_jointList = &joint.m_edgeA;
        b->m_jointList = &joint.m_edgeB;

        EXPECT_EQ(a->ShouldCollide(b), collideConnected);
        EXPECT_EQ(b->ShouldCollide(a), collideConnected);
        // The joint concerns its own pair, so a third body is unaffected by it.
        EXPECT_TRUE(a->ShouldCollide(c));
        // The bodies stay in the world after this iteration while the joint does not, so the lists
        // must let go of its edges first.
        a->m_jointList = nullptr;
        b->m_jointList = nullptr;
    }
}

// A dynamic box resting on a static ground, touching.
class s2TouchingBodiesTest : public s2BodyTest
{
protected:
    // The ground's top is at 0.5 and the body's underside at 0.99 - 0.5 = 0.49, so the boxes
    // overlap by 0.01. The contact is linked directly, without a pair update, and Update makes it
    // touch.
    void SetUp() override
    {
        m_world->SetContactListener(&m_listener);
        m_ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
        m_groundFixture = AddShape(m_ground, MakeBox(5.0f, 0.5f), 0.0f);
        m_body = Dynamic(s2Vec2(0.0f, 0.99f));
        m_bodyFixture = AddShape(m_body, MakeBox(0.5f, 0.5f));
        m_contact = s2test::LinkContact(m_world.get(), m_bodyFixture, m_groundFixture);
        m_contact->Update(&m_listener);
        ASSERT_TRUE(m_contact->IsTouching());
        // Drops the events of the setup. The moves left by the new proxies are cleared next, so
        // that later comparisons can list exact contents.
        m_listener.events.clear();
        s2test::ClearMoves(m_world.get());
    }

    // Follows each proxy both ways: its id must be valid and the tree must point back to the same
    // record. A fixture without proxies gives false, so an empty loop cannot pass for success.
    bool HasProxiesInTheTree(const s2Fixture* fixture) const
    {
        const s2DynamicTree& tree = m_world->m_contactManager.m_broadPhase.m_tree;
        for (int32_t i = 0; i < fixture->GetProxyCount(); ++i)
        {
            const int32_t id = fixture->GetProxy(i)->proxyId;
            if (id == s2_nullProxy || tree.GetUserData(id) != fixture->GetProxy(i))
                return false;
        }
        return fixture->GetProxyCount() > 0;
    }

    s2test::RecordingListener m_listener;
    // The world owns the bodies, fixtures and contact behind these pointers. A pointer must not be
    // used after a test destroys its object.
    s2Body* m_ground = nullptr;
    s2Fixture* m_groundFixture = nullptr;
    s2Body* m_body = nullptr;
    s2Fixture* m_bodyFixture = nullptr;
    s2Contact* m_contact = nullptr;
};

TEST_F(s2TouchingBodiesTest, BecomingStaticStopsTheBodyAndEndsItsContacts)
{
    m_body->m_linearVelocity.Set(1.0f, 2.0f);
    m_body->m_angularVelocity = 3.0f;
    m_body->m_force.Set(4.0f, 0.0f);
    m_body->SetType(s2_staticBody);

    EXPECT_EQ(m_body->GetType(), s2_staticBody);
    EXPECT_EQ(m_body->GetLinearVelocity(), s2Vec2());
    EXPECT_EQ(m_body->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(m_body->m_force, s2Vec2());
    EXPECT_EQ(m_body->GetMass(), 0.0f);
    EXPECT_FALSE(m_body->IsAwake());
    // Exactly one event: the contact was touching, so destroying it reports the end.
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"end"});
    EXPECT_EQ(m_world->GetContactCount(), 0);
    EXPECT_EQ(m_body->GetContactList(), nullptr);
    // The contact has to leave the lists of both bodies, including the ground, whose type did not
    // change.
    EXPECT_EQ(m_ground->GetContactList(), nullptr);
    // Its pairs are looked up again at the next pair update.
    EXPECT_EQ(s2test::BufferedMoves(m_world.get()), std::vector<int32_t>{m_bodyFixture->GetProxy(0)->proxyId});

    // And back: still no contacts until the pair update.
    m_body->SetType(s2_dynamicBody);
    EXPECT_TRUE(m_body->IsAwake());
    // SetType has recomputed the mass by itself: the 1 × 1 box weighs 1 again, after 0 as a static
    // body.
    EXPECT_EQ(m_body->GetMass(), 1.0f);
    EXPECT_EQ(m_world->GetContactCount(), 0);
}

TEST_F(s2TouchingBodiesTest, BecomingStaticShrinksTheProxiesToWhereTheBodyIs)
{
    // As inside a step: the proxy covers the motion from the sweep's start.
    m_body->m_sweep.c0.Set(-3.0f, 0.99f);
    m_body->SynchronizeFixtures();
    // Makes sure the proxy really was stretched to the left. Otherwise the equality below would
    // hold without SetType doing anything.
    ASSERT_LT(m_bodyFixture->GetProxy(0)->aabb.lowerBound.x, -3.0f);

    // The box must now match the shape at the current transform exactly, with nothing left of the
    // stretch towards -3.
    m_body->SetType(s2_staticBody);
    s2AABB shapeBox;
    m_bodyFixture->GetShape()->ComputeAABB(&shapeBox, m_body->GetTransform(), 0, true);
    const s2AABB& proxyBox = m_bodyFixture->GetProxy(0)->aabb;
    EXPECT_EQ(proxyBox.lowerBound, shapeBox.lowerBound);
    EXPECT_EQ(proxyBox.upperBound, shapeBox.upperBound);
}

TEST_F(s2TouchingBodiesTest, AnUnchangedTypeOrRotationFlagChangesNothing)
{
    // These velocities act as markers, since a real change of type to static or of the rotation
    // flag would zero them.
    m_body->m_angularVelocity = 2.0f;
    m_body->m_linearVelocity.Set(1.0f, 0.0f);
    m_body->SetType(s2_dynamicBody);
    m_body->SetFixedRotation(false);
    EXPECT_EQ(m_body->GetAngularVelocity(), 2.0f);
    EXPECT_EQ(m_body->GetLinearVelocity(), s2Vec2(1.0f, 0.0f));
    EXPECT_EQ(m_world->GetContactCount(), 1);
    EXPECT_TRUE(m_listener.events.empty());
    EXPECT_TRUE(s2test::BufferedMoves(m_world.get()).empty());

    // A change of the flag stops the turning.
    m_body->SetFixedRotation(true);
    EXPECT_EQ(m_body->GetAngularVelocity(), 0.0f);
    // Turning is set again by hand because clearing the flag must stop it as well, not just
    // setting it.
    m_body->m_angularVelocity = 2.0f;
    m_body->SetFixedRotation(false);
    EXPECT_EQ(m_body->GetAngularVelocity(), 0.0f);
}

TEST_F(s2TouchingBodiesTest, DeactivationRemovesProxiesAndContacts)
{
    const int32_t nodes = m_world->m_contactManager.m_broadPhase.m_tree.GetNodeCount();
    m_body->SetActive(false);
    EXPECT_FALSE(m_body->IsActive());
    // The count drops to 0 but the record stays readable, with its id set to null.
    EXPECT_EQ(m_bodyFixture->GetProxyCount(), 0);
    EXPECT_EQ(m_bodyFixture->m_proxies[0].proxyId, s2_nullProxy);
    // Removing a leaf also removes the inner node that joined it to its sibling: two leaves and
    // their parent are 3 nodes, one leaf alone is 1.
    EXPECT_EQ(m_world->m_contactManager.m_broadPhase.m_tree.GetNodeCount(), nodes - 2);
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"end"});
    EXPECT_EQ(m_world->GetContactCount(), 0);
    EXPECT_EQ(m_body->GetContactList(), nullptr);

    // Reactivated: proxies at once, contacts only at the next pair update.
    m_body->SetActive(true);
    EXPECT_TRUE(HasProxiesInTheTree(m_bodyFixture));
    EXPECT_EQ(m_world->GetContactCount(), 0);
    // The new proxy is buffered as moved, which is how the next pair update finds its contacts
    // again.
    EXPECT_EQ(s2test::BufferedMoves(m_world.get()), std::vector<int32_t>{m_bodyFixture->GetProxy(0)->proxyId});

    // A fixture added while inactive gets no proxies until activation.
    m_body->SetActive(false);
    s2Fixture* later = AddBox(m_body, 1.0f);
    EXPECT_EQ(later->GetProxyCount(), 0);
    m_body->SetActive(true);
    EXPECT_TRUE(HasProxiesInTheTree(later));
}

TEST_F(s2TouchingBodiesTest, SetTransformMovesTheProxiesWithoutAPairSearch)
{
    // Onto another dynamic body: the boxes overlap, but no contact appears.
    s2Body* other = Dynamic(s2Vec2(10.0f, 5.0f));
    // Both boxes are 1 wide and their centres will be 0.2 apart, so they clearly overlap after the
    // move.
    AddShape(other, MakeBox(0.5f, 0.5f));
    // Adding the shape buffered its proxy. Clearing it here leaves room for the moved body's proxy
    // alone.
    s2test::ClearMoves(m_world.get());
    const int32_t contacts = m_world->GetContactCount();

    m_body->SetTransform(s2Vec2(10.2f, 5.0f), 0.5f);
    EXPECT_EQ(m_body->GetPosition(), s2Vec2(10.2f, 5.0f));
    EXPECT_EQ(m_body->GetAngle(), 0.5f);
    EXPECT_EQ(m_body->GetSweep().a0, 0.5f);
    // The sweep starts and ends at the new place, so the jump is not treated as motion across the
    // space between.
    EXPECT_EQ(m_body->GetSweep().c0, m_body->GetWorldCenter());

    s2AABB shapeBox;
    m_bodyFixture->GetShape()->ComputeAABB(&shapeBox, m_body->GetTransform(), 0, true);
    const int32_t proxyId = m_bodyFixture->GetProxy(0)->proxyId;
    // The tree stores an enlarged box, so the test asks for containment and not equality.
    EXPECT_TRUE(m_world->m_contactManager.m_broadPhase.GetFatAABB(proxyId).Contains(shapeBox));
    EXPECT_EQ(m_world->GetContactCount(), contacts);
    // The proxy waits in the move buffer, so the search for pairs is put off rather than skipped.
    EXPECT_EQ(s2test::BufferedMoves(m_world.get()), std::vector<int32_t>{proxyId});
}

TEST_F(s2TouchingBodiesTest, SynchronizeFixturesCoversTheSweep)
{
    // Sets up a step's motion from x = 0 to x = 3. The transform is moved along with the end of
    // the sweep because the end position of the shape comes from it.
    m_body->m_sweep.c0.Set(0.0f, 0.99f);
    m_body->m_sweep.c.Set(3.0f, 0.99f);
    m_body->m_xf.p.Set(3.0f, 0.99f);
    m_body->SynchronizeFixtures();
    const s2AABB& proxyBox = m_bodyFixture->GetProxy(0)->aabb;
    // The box joins start and end: 0 - 0.5 on the left and 3 + 0.5 on the right, each widened by
    // the shape's radius.
    EXPECT_NEAR(proxyBox.lowerBound.x, -0.5f - m_bodyFixture->GetShape()->m_radius, kTolerance);
    EXPECT_NEAR(proxyBox.upperBound.x, 3.5f + m_bodyFixture->GetShape()->m_radius, kTolerance);
}

TEST_F(s2TouchingBodiesTest, DestroyingAFixtureEndsItsContactsOnly)
{
    // This box sits one unit higher and does not touch the ground. Its contact is linked anyway,
    // to show that it outlives the destruction of the other fixture.
    s2Fixture* second = AddShape(m_body, MakeBox(0.5f, 0.5f, s2Vec2(0.0f, 1.0f)));
    s2Contact* kept = s2test::LinkContact(m_world.get(), second, m_groundFixture);
    ASSERT_NE(kept, nullptr);
    const int32_t nodes = m_world->m_contactManager.m_broadPhase.m_tree.GetNodeCount();

    // Passing true recomputes the mass from the remaining box, so the centre moves up to that
    // box's own centre at (0, 1).
    m_body->DestroyFixture(m_bodyFixture, true);
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"end"});
    EXPECT_EQ(m_world->GetContactCount(), 1);
    EXPECT_EQ(m_world->GetContactList(), kept);
    EXPECT_EQ(m_body->GetFixtureCount(), 1);
    EXPECT_EQ(m_body->GetFixtureList(), second);
    EXPECT_EQ(second->GetNext(), nullptr);
    // One leaf and its parent node go, while the second box and the ground keep theirs.
    EXPECT_EQ(m_world->m_contactManager.m_broadPhase.m_tree.GetNodeCount(), nodes - 2);
    // The mass of what is left.
    EXPECT_EQ(m_body->GetMass(), 1.0f);
    EXPECT_EQ(m_body->GetLocalCenter(), s2Vec2(0.0f, 1.0f));

    // A null fixture is accepted and changes nothing.
    m_body->DestroyFixture(nullptr, true);
    EXPECT_EQ(m_body->GetFixtureCount(), 1);
}

// Unlinking a fixture from a list it is not in would corrupt both bodies.
TEST_F(s2TouchingBodiesTest, DestroyingAnotherBodysFixtureIsReportedAndChangesNothing)
{
    // The capture must exist before the call, since it is meant to collect what the call logs.
    LogCapture log;
    m_body->DestroyFixture(m_groundFixture, true);
    EXPECT_NE(log.Text().find("s2Body::DestroyFixture: the fixture belongs to another body"), std::string::npos);
    EXPECT_EQ(m_ground->GetFixtureList(), m_groundFixture);
    EXPECT_EQ(m_ground->GetFixtureCount(), 1);
    EXPECT_EQ(m_body->GetFixtureList(), m_bodyFixture);
    EXPECT_EQ(m_body->GetFixtureCount(), 1);
    EXPECT_EQ(m_world->GetContactCount(), 1);
    EXPECT_TRUE(m_listener.events.empty());
    EXPECT_EQ(m_groundFixture->GetBody(), m_ground);
}

TEST_F(s2TouchingBodiesTest, ChangesAreRefusedWhileTheWorldIsLocked)
{
    // The lock flag is set by hand, so the refusals can be checked without running a step or a
    // callback.
    m_world->m_flags |= s2World::e_locked;
    const s2PolygonShape box = MakeBox(0.5f, 0.5f);
    s2FixtureDef def;
    def.shape = &box;
    def.density = 1.0f;
    EXPECT_EQ(m_body->CreateFixture(&def, true), nullptr);
    m_body->DestroyFixture(m_bodyFixture, true);
    m_body->SetType(s2_kinematicBody);
    m_body->SetTransform(s2Vec2(5.0f, 5.0f), 1.0f);
    m_body->SetFixedRotation(true);
    // A marker value: if ResetMassData ran despite the lock, the box's mass of 1 would replace it.
    m_body->m_mass = 42.0f;
    m_body->ResetMassData();
    s2BodyDef bodyDef;
    // The world refuses in the same way as the body: creation gives null, and destruction leaves
    // the body in place, so m_body can still be used below.
    EXPECT_EQ(m_world->CreateBody(&bodyDef), nullptr);
    m_world->DestroyBody(m_body);

    EXPECT_EQ(m_body->GetFixtureCount(), 1);
    EXPECT_EQ(m_body->GetType(), s2_dynamicBody);
    EXPECT_EQ(m_body->GetPosition(), s2Vec2(0.0f, 0.99f));
    EXPECT_FALSE(m_body->IsFixedRotation());
    EXPECT_EQ(m_body->GetMass(), 42.0f);
    EXPECT_EQ(m_world->GetBodyCount(), 2);
    EXPECT_EQ(m_world->GetContactCount(), 1);
    EXPECT_TRUE(m_listener.events.empty());

    // Activation is not refused.
    m_body->SetActive(false);
    EXPECT_FALSE(m_body->IsActive());
    // Unlocks the world again so that it is not torn down in the locked state.
    m_world->m_flags &= ~s2World::e_locked;
}

TEST_F(s2TouchingBodiesTest, DestroyingABodyEndsItsContactsAndFreesItsProxies)
{
    // The newest body goes to the head of the list, which puts m_body in the middle. Removing it
    // has to repair the links on both sides.
    s2Body* third = Dynamic(s2Vec2(20.0f, 0.0f));
    AddShape(third, MakeBox(0.5f, 0.5f));
    m_world->DestroyBody(m_body);
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"end"});
    EXPECT_EQ(m_world->GetContactCount(), 0);
    EXPECT_EQ(m_ground->GetContactList(), nullptr);
    EXPECT_EQ(m_world->GetBodyCount(), 2);
    EXPECT_EQ(m_world->GetBodyList(), third);
    EXPECT_EQ(third->GetNext(), m_ground);
    EXPECT_EQ(m_ground->m_prev, third);
    // The ground and the third body's proxies are left.
    EXPECT_EQ(m_world->m_contactManager.m_broadPhase.m_tree.GetNodeCount(), 3);
}

TEST_F(s2BodyTest, ListsAreNewestFirst)
{
    s2Body* first = Dynamic();
    s2Body* second = Dynamic();
    EXPECT_EQ(m_world->GetBodyList(), second);
    EXPECT_EQ(second->GetNext(), first);
    EXPECT_EQ(first->m_prev, second);
    EXPECT_EQ(m_world->GetBodyCount(), 2);

    // Clears all flags so that the e_newFixture bit checked below can come from CreateFixture
    // alone.
    m_world->m_flags = 0;
    s2Fixture* a = AddBox(first, 1.0f, s2Vec2(), false);
    EXPECT_TRUE(m_world->m_flags & s2World::e_newFixture);
    s2Fixture* b = AddBox(first, 1.0f, s2Vec2(), false);
    EXPECT_EQ(first->GetFixtureList(), b);
    EXPECT_EQ(b->GetNext(), a);
    EXPECT_EQ(first->GetFixtureCount(), 2);
    // Without resetMass the mass stays until the caller recomputes it.
    EXPECT_EQ(first->GetInertia(), 0.0f);
    // Two boxes of mass 4 in the same place add up to 8.
    first->ResetMassData();
    EXPECT_EQ(first->GetMass(), 8.0f);
}

TEST_F(s2BodyTest, AChainGetsOneProxyPerChild)
{
    // The body is away from the origin, so the boxes of the proxies must be in world space to
    // match.
    s2Body* ground = AddBody(m_world.get(), s2_staticBody, s2Vec2(1.0f, 0.0f));
    s2ChainShape chain;
    s2test::MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {3.0f, 1.0f}},
                      s2_solverSettings.polygonRadius);
    s2Fixture* fixture = AddShape(ground, chain, 0.0f);
    // Four vertices make three segments, and each one is a child with its own box in the tree.
    ASSERT_EQ(fixture->GetProxyCount(), 3);
    const s2BroadPhase& broadPhase = m_world->m_contactManager.m_broadPhase;
    for (int32_t i = 0; i < 3; ++i)
    {
        const s2FixtureProxy* proxy = fixture->GetProxy(i);
        EXPECT_EQ(proxy->fixture, fixture);
        EXPECT_EQ(proxy->childIndex, i);
        // The tree holds the address of the proxy record itself, so the record must stay where it
        // is for as long as the proxy exists.
        EXPECT_EQ(broadPhase.GetUserData(proxy->proxyId), proxy);
        s2AABB child;
        chain.ComputeAABB(&child, ground->GetTransform(), i, true);
        EXPECT_EQ(proxy->aabb.lowerBound, child.lowerBound);
        EXPECT_EQ(proxy->aabb.upperBound, child.upperBound);
    }

    // The clone owns its own vertices.
    const s2ChainShape* clone = static_cast<const s2ChainShape*>(fixture->GetShape());
    EXPECT_NE(clone->m_vertices, chain.m_vertices);

    // A chain of one vertex has no children and no proxies.
    s2ChainShape single;
    s2test::MakeChain(&single, {{0.0f, 0.0f}}, s2_solverSettings.polygonRadius);
    s2Fixture* empty = AddShape(ground, single, 0.0f);
    EXPECT_EQ(empty->GetProxyCount(), 0);
    // Destroying a fixture without proxies has to work too. The mass need not be recomputed, as a
    // static body has none.
    ground->DestroyFixture(empty, false);
    ground->DestroyFixture(fixture, false);
    // The three leaves and their inner nodes are gone, so nothing of either chain remains in the
    // tree.
    EXPECT_EQ(broadPhase.m_tree.GetNodeCount(), 0);
}

TEST_F(s2BodyTest, AWorldWithBodiesGoesAsAWhole)
{
    // The leak checker sees a chain whose vertices outlive the world.
    s2Body* ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
    s2ChainShape chain;
    s2test::MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}}, s2_solverSettings.polygonRadius);
    AddShape(ground, chain, 0.0f);
    s2scenes::BuildPyramid(m_world.get(), 4);
    // The ground made above, one more body from BuildPyramid, and 4 + 3 + 2 + 1 = 10 boxes in its
    // four rows.
    EXPECT_EQ(m_world->GetBodyCount(), 1 + 1 + 10);
    // The world is released with its bodies and fixtures still in it, so its destruction has to
    // free the clone's vertices as well.
    m_world.reset();
}

TEST_F(s2TouchingBodiesTest, RefilterFlagsTheFixturesContactsAndTouchesItsProxies)
{
    s2Fixture* second = AddShape(m_body, MakeBox(0.5f, 0.5f, s2Vec2(0.0f, 1.0f)));
    s2Contact* other = s2test::LinkContact(m_world.get(), second, m_groundFixture);
    // Drops the move buffered for the second fixture, so that the last check sees just what
    // Refilter adds.
    s2test::ClearMoves(m_world.get());

    m_bodyFixture->Refilter();
    EXPECT_TRUE(m_contact->m_flags & s2Contact::e_filterFlag);
    // Both contacts hang on the same body, so the flag must be set by fixture and not for the
    // whole body.
    EXPECT_FALSE(other->m_flags & s2Contact::e_filterFlag);
    // Buffering the proxy lets the next pair update find pairs that the old filter had ruled out.
    EXPECT_EQ(s2test::BufferedMoves(m_world.get()), std::vector<int32_t>{m_bodyFixture->GetProxy(0)->proxyId});
}

TEST(s2ContactFilter, GroupsDecideBeforeCategoriesAndMasks)
{
    struct Case
    {
        const char* name;
        s2Filter a;
        s2Filter b;
        bool collide;
    };
    // Each filter lists category, mask and group. An equal group other than 0 decides by its sign
    // alone. Otherwise both masks must accept: in the fourth row 0x2 & 0x2 and 0x1 & 0x1 are both
    // set, while in the fifth A's mask 0x4 & 0x2 gives 0.
    const Case cases[] = {
        {"defaults", {}, {}, true},
        {"same negative group, matching masks", {0x1, 0xFFFF, -2}, {0x1, 0xFFFF, -2}, false},
        {"same positive group, refusing masks", {0x1, 0x0, 3}, {0x2, 0x0, 3}, true},
        {"different groups fall back to masks", {0x1, 0x2, -1}, {0x2, 0x1, -2}, true},
        {"A's mask refuses B's category", {0x1, 0x4, 0}, {0x2, 0xFFFF, 0}, false},
        {"B's mask refuses A's category", {0x1, 0xFFFF, 0}, {0x2, 0x2, 0}, false},
    };
    auto world = s2test::MakeWorld();
    // One body can hold both fixtures because the filter is asked directly, without going through
    // the rules for pairs of bodies.
    s2Body* body = s2scenes::AddBody(world.get(), s2_dynamicBody, s2Vec2());
    const s2CircleShape circle = s2test::Circle(s2Vec2(), 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2FixtureDef def;
        def.shape = &circle;
        def.filter = c.a;
        s2Fixture* a = body->CreateFixture(&def, false);
        // The definition is reused for the second fixture. The first keeps its own filter, as
        // CreateFixture copies it.
        def.filter = c.b;
        s2Fixture* b = body->CreateFixture(&def, false);
        EXPECT_EQ(world->m_contactManager.m_contactFilter->ShouldCollide(a, b), c.collide);
        // The swapped order must give the same answer, since the order of fixtures in a pair
        // carries no meaning here.
        EXPECT_EQ(s2_defaultFilter.ShouldCollide(b, a), c.collide);
    }
}

TEST(s2World, StartsWithTheDefaultsAndNoBodies)
{
    auto world = s2test::MakeWorld();
    // An exact comparison, so no other flag, such as e_locked or e_newFixture, may be set in a new
    // world.
    EXPECT_EQ(world->m_flags, s2World::e_clearForces);
    EXPECT_FALSE(world->IsLocked());
    EXPECT_EQ(world->GetBodyList(), nullptr);
    EXPECT_EQ(world->GetBodyCount(), 0);
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(world->GetGravity(), s2Vec2(0.0f, -10.0f));
    EXPECT_EQ(world->m_contactManager.m_contactFilter, &s2_defaultFilter);
    EXPECT_EQ(world->m_contactManager.m_contactListener, &s2_defaultListener);
    // Contacts take their memory from the world's own block allocator, so they must not outlive
    // the world.
    EXPECT_EQ(world->m_contactManager.m_allocator, &world->m_blockAllocator);

    s2test::RecordingListener listener;
    s2ContactFilter filter;
    world->SetContactListener(&listener);
    world->SetContactFilter(&filter);
    // Comparing addresses shows that the world refers to the caller's objects and does not copy
    // them. They must stay alive while the world uses them.
    EXPECT_EQ(world->m_contactManager.m_contactListener, &listener);
    EXPECT_EQ(world->m_contactManager.m_contactFilter, &filter);
}
} // namespace
