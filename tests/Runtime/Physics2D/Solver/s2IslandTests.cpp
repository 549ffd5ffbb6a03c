// The step's schedule, the island builder and solver, and the joints'
// place in them.

#include "Runtime/Physics2D/Solver/s2Island.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2Distance.h"
#include "Runtime/Physics2D/Solver/s2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
using s2scenes::AddBody;
using s2scenes::AddShape;
using s2scenes::MakeBox;

constexpr float kIslandDt = 1.0f / 60.0f;

// Counterpart of AddShape for fixtures that detect overlap without pushing back. It returns the
// fixture so that a test can query its shape after the body has moved.
s2Fixture* AddSensor(s2Body* body, const s2Shape& shape)
{
    s2FixtureDef def;
    def.shape = &shape;
    def.isSensor = true;
    return body->CreateFixture(&def, true);
}

class s2StepTest : public testing::Test
{
protected:
    // Runs after the members are initialised, so m_world already exists. A test that needs another
    // listener replaces this one with its own SetContactListener call, and m_listener then
    // receives nothing more from that world.
    void SetUp() override { m_world->SetContactListener(&m_listener); }

    // The velocity iterations stay at 8. The other two values can vary: a dt of 0 updates contacts
    // without moving bodies, and 0 position iterations show what depends on the position solver.
    void Step(int count = 1, float dt = kIslandDt, int32_t positionIterations = 3)
    {
        for (int i = 0; i < count; ++i)
            m_world->Step(dt, 8, positionIterations);
    }

    s2Body* Ground()
    {
        s2Body* ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
        // The half height is 0.5 and the centre lies at y = -0.5, so the top surface is exactly y
        // = 0. The heights of the boxes in the tests are chosen against that.
        AddShape(ground, MakeBox(20.0f, 0.5f, s2Vec2(0.0f, -0.5f)), 0.0f);
        return ground;
    }

    // Makes a box of side 1, so one standing on the ground has its centre near y = 0.5. At 0.49 it
    // overlaps the ground by 0.01 and touches at once; at 0.515 it starts just above and settles.
    // Kinematic boxes get density 0.
    s2Body* Box(const s2Vec2& position, s2BodyType type = s2_dynamicBody)
    {
        s2Body* body = AddBody(m_world.get(), type, position);
        AddShape(body, MakeBox(0.5f, 0.5f), type == s2_dynamicBody ? 1.0f : 0.0f);
        return body;
    }

    // A joint the test owns, linked into the world.
    s2test::RecordingJoint* Joint(s2Body* a, s2Body* b, bool collideConnected = false, std::string name = "joint")
    {
        s2JointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collideConnected;
        // The vector holds pointers, so when it grows the joints themselves stay where they are,
        // and the addresses linked into the world remain valid. Joints made here write to the same
        // m_log, which makes the order between them visible.
        m_joints.push_back(std::make_unique<s2test::RecordingJoint>(&def, &m_log, std::move(name)));
        // LinkJoint gives back the joint it was handed on success and null when it refuses, so
        // this stops a test from going on unnoticed with an unlinked joint.
        EXPECT_EQ(m_world->LinkJoint(m_joints.back().get()), m_joints.back().get());
        return m_joints.back().get();
    }

    // Counts exact matches since the events were last cleared. A test that wants the events of one
    // step must clear m_listener.events before it.
    int Count(const std::string& event) const
    {
        return static_cast<int>(std::count(m_listener.events.begin(), m_listener.events.end(), event));
    }

    std::unique_ptr<s2World> m_world = s2test::MakeWorld();
    s2test::RecordingListener m_listener;
    std::vector<std::string> m_log;
    std::vector<std::unique_ptr<s2test::RecordingJoint>> m_joints;
};

// With dt 0 contacts still have to be found and updated. At y = 0.49 the box overlaps the ground
// and begins contact; lifted to 0.7 its underside is at 0.2, so the second step ends it. Position
// and velocity must come through both unchanged.
TEST_F(s2StepTest, AZeroStepReportsBeginAndEndAndMovesNothing)
{
    Ground();
    s2Body* box = Box(s2Vec2(0.0f, 0.49f));
    box->m_linearVelocity.Set(1.0f, 2.0f);

    Step(1, 0.0f);
    EXPECT_EQ(Count("begin"), 1);
    EXPECT_EQ(box->GetPosition(), s2Vec2(0.0f, 0.49f));
    EXPECT_EQ(box->GetLinearVelocity(), s2Vec2(1.0f, 2.0f));

    box->SetTransform(s2Vec2(0.0f, 0.7f), 0.0f);
    Step(1, 0.0f);
    EXPECT_EQ(Count("end"), 1);
    EXPECT_EQ(box->GetPosition(), s2Vec2(0.0f, 0.7f));
    // Zero steps leave the stored inverse dt at its start value, so the next positive step would
    // still count as the first one.
    EXPECT_EQ(m_world->m_inv_dt0, 0.0f);
}

// The ratio is the current dt times the inverse of the last positive dt. Before any positive step
// that inverse is 0, so the first ratio is 0 even though warm starting is on.
TEST_F(s2StepTest, TheFirstDtRatioIsZeroAndLaterOnesUseTheLastPositiveDt)
{
    s2Body* a = Box(s2Vec2(0.0f, 10.0f));
    s2Body* b = Box(s2Vec2(3.0f, 10.0f));
    s2test::RecordingJoint* joint = Joint(a, b);

    Step(1, 1.0f / 60.0f);
    EXPECT_EQ(joint->lastStep.dtRatio, 0.0f);
    EXPECT_TRUE(joint->lastStep.warmStarting);
    Step(1, 0.0f);
    Step(1, 1.0f / 30.0f);
    // The zero step in between must not overwrite the stored inverse: it is still 60 from the
    // first step, and 60 * 1/30 = 2.
    EXPECT_FLOAT_EQ(joint->lastStep.dtRatio, 2.0f);
    EXPECT_FLOAT_EQ(joint->lastStep.inv_dt, 30.0f);
}

// Tries to change the world from inside BeginContact.
class MeddlingListener : public s2ContactListener
{
public:
    // Called in the middle of a step, while the world is locked. The results of the creating calls
    // are kept for the test to check afterwards; the two destroying calls are judged by the body
    // and joint counts that remain.
    void BeginContact(s2Contact*) override
    {
        ++calls;
        s2BodyDef def;
        createdBody = world->CreateBody(&def);
        s2JointDef jointDef;
        jointDef.type = e_revoluteJoint;
        jointDef.bodyA = victim;
        jointDef.bodyB = other;
        createdJoint = world->CreateJoint(&jointDef);
        linkedJoint = world->LinkJoint(joint);
        world->DestroyJoint(existingJoint);
        world->DestroyBody(victim);
    }

    s2World* world = nullptr;
    s2Body* victim = nullptr;
    s2Body* other = nullptr;
    s2Joint* joint = nullptr;
    s2Joint* existingJoint = nullptr;
    int calls = 0;
    // The three results start as a dummy address that is not null and is never dereferenced. A
    // null found later therefore proves that the call ran and returned null.
    s2Body* createdBody = reinterpret_cast<s2Body*>(1);
    s2Joint* createdJoint = reinterpret_cast<s2Joint*>(1);
    s2Joint* linkedJoint = reinterpret_cast<s2Joint*>(1);
};

TEST_F(s2StepTest, CreationAndDestructionInsideBeginContactAreRefused)
{
    Ground();
    s2Body* box = Box(s2Vec2(0.0f, 0.49f));
    s2Body* other = Box(s2Vec2(5.0f, 5.0f));
    s2test::RecordingJoint* existing = Joint(box, other);
    s2JointDef def;
    def.bodyA = box;
    def.bodyB = other;
    // A joint that is not linked beforehand, so LinkJoint inside the callback has a valid
    // candidate and must turn it down because of the moment, not because of the joint.
    s2test::RecordingJoint spare(&def);

    MeddlingListener meddler;
    meddler.world = m_world.get();
    meddler.victim = box;
    meddler.other = other;
    meddler.joint = &spare;
    meddler.existingJoint = existing;
    m_world->SetContactListener(&meddler);
    // With dt 0 nothing moves, and only the box overlapping the ground begins contact, so the
    // callback runs exactly once. The other box is far away at (5, 5).
    Step(1, 0.0f);

    ASSERT_EQ(meddler.calls, 1);
    EXPECT_EQ(meddler.createdBody, nullptr);
    EXPECT_EQ(meddler.createdJoint, nullptr);
    EXPECT_EQ(meddler.linkedJoint, nullptr);
    // Ground, box and other: the body created in the callback was not added and the victim was not
    // removed. The lock must also be released once the step is over.
    EXPECT_EQ(m_world->GetBodyCount(), 3);
    EXPECT_EQ(m_world->GetJointCount(), 1);
    EXPECT_EQ(m_world->GetJointList(), existing);
    EXPECT_FALSE(m_world->IsLocked());
}

TEST_F(s2StepTest, AMovingSensorFollowsTheEndOfStepPositions)
{
    s2World world(s2Vec2(0.0f, 0.0f));
    world.SetContactListener(&m_listener);
    s2Body* wall = AddBody(&world, s2_staticBody, s2Vec2(2.0f, 0.0f));
    AddShape(wall, MakeBox(0.25f, 2.0f), 0.0f);
    s2Body* sensorBody = AddBody(&world, s2_dynamicBody, s2Vec2());
    s2CircleShape circle;
    circle.m_radius = 0.5f;
    s2Fixture* sensor = AddSensor(sensorBody, circle);
    sensorBody->m_linearVelocity.Set(6.0f, 0.0f);
    // Keeps the body awake for the whole run, since a sleeping one would stop both moving and
    // having its contacts refreshed.
    sensorBody->m_flags &= ~s2Body::e_autoSleepFlag;

    bool wasOverlapping = false;
    for (int i = 0; i < 40; ++i)
    {
        m_listener.events.clear();
        world.Step(kIslandDt, 8, 3);
        // Works out the overlap independently from the transforms the step left behind. Begin and
        // end must be reported in the very step in which this answer flips; a report one step late
        // fails here.
        const bool overlapping = s2TestOverlap(sensor->GetShape(), 0, wall->GetFixtureList()->GetShape(), 0,
                                               sensorBody->GetTransform(), wall->GetTransform());
        SCOPED_TRACE(i);
        EXPECT_EQ(Count("begin"), !wasOverlapping && overlapping ? 1 : 0);
        EXPECT_EQ(Count("end"), wasOverlapping && !overlapping ? 1 : 0);
        EXPECT_EQ(Count("presolve"), 0);
        wasOverlapping = overlapping;
    }
    // It went in and came out again.
    EXPECT_GT(sensorBody->GetPosition().x, 3.0f);
    // The wall must not have slowed the body: a sensor contact produces events but no impulse.
    EXPECT_EQ(sensorBody->GetLinearVelocity(), s2Vec2(6.0f, 0.0f));
}

// Contacts are updated only when a body that can move is awake. The test moves a sleeping body out
// of the zone behind the world's back, expects the outdated touching state to persist, then wakes
// the body and expects the end event.
TEST_F(s2StepTest, ASensorBetweenSleepingOrStaticBodiesIsNotRefreshed)
{
    s2World world(s2Vec2(0.0f, 0.0f));
    world.SetContactListener(&m_listener);
    s2Body* zone = AddBody(&world, s2_staticBody, s2Vec2());
    const s2PolygonShape zoneShape = MakeBox(1.0f, 1.0f);
    AddSensor(zone, zoneShape);
    s2Body* sleeper = AddBody(&world, s2_dynamicBody, s2Vec2(0.5f, 0.0f));
    AddShape(sleeper, MakeBox(0.25f, 0.25f));
    world.Step(kIslandDt, 8, 3);
    ASSERT_EQ(Count("begin"), 1);

    // Out of the zone but inside its fat box, and asleep: nothing looks.
    sleeper->SetAwake(false);
    // The left side is now at 1.3 - 0.25 = 1.05, just outside the zone's edge at 1. The fields are
    // written directly, so neither waking nor an update of the broad phase is triggered, and the
    // sweep centre is set too so that it agrees with the transform.
    sleeper->m_xf.p.Set(1.3f, 0.0f);
    sleeper->m_sweep.c = sleeper->m_xf.p;
    world.Step(kIslandDt, 8, 3);
    EXPECT_EQ(Count("end"), 0);
    ASSERT_NE(world.GetContactList(), nullptr);
    EXPECT_TRUE(world.GetContactList()->IsTouching());

    sleeper->SetAwake(true);
    world.Step(kIslandDt, 8, 3);
    EXPECT_EQ(Count("end"), 1);
}

// Pairs without a dynamic body may report touching but must not reach the solver. Both movers are
// sunk 0.3 into the ground and meet at x = 1.5 after 1.5 s, yet keep their speeds and their
// height, and no PostSolve arrives.
TEST_F(s2StepTest, AKinematicBodyOverlappingAStaticOneKeepsItsMotion)
{
    class PostSolveCounter : public s2test::RecordingListener
    {
    public:
        void PostSolve(s2Contact*, const s2ContactImpulse*) override { ++postSolves; }
        int postSolves = 0;
    } listener;
    m_world->SetContactListener(&listener);

    Ground();
    s2Body* mover = Box(s2Vec2(0.0f, 0.2f), s2_kinematicBody);
    mover->m_linearVelocity.Set(1.0f, 0.0f);
    s2Body* other = Box(s2Vec2(3.0f, 0.2f), s2_kinematicBody);
    other->m_linearVelocity.Set(-1.0f, 0.0f);

    Step(90);

    // Each mover begins contact with the ground, which makes two. The movers can also reach each
    // other by the end, so the count is a lower bound.
    EXPECT_GE(std::count(listener.events.begin(), listener.events.end(), "begin"), 2);
    EXPECT_EQ(listener.postSolves, 0);
    EXPECT_EQ(mover->GetLinearVelocity(), s2Vec2(1.0f, 0.0f));
    EXPECT_NEAR(mover->GetPosition().x, 1.5f, 1e-3f);
    EXPECT_NEAR(mover->GetPosition().y, 0.2f, 1e-6f);
    EXPECT_NEAR(other->GetPosition().x, 1.5f, 1e-3f);
}

// An island sleeps only if it has rested long enough and its positions were reported as solved.
// With no position iterations there is no such report, so the box is awake after 5 s; with 3
// iterations it sleeps within the next 2 s.
TEST_F(s2StepTest, WithoutPositionIterationsNothingSleeps)
{
    Ground();
    s2Body* box = Box(s2Vec2(0.0f, 0.515f));
    Step(300, kIslandDt, 0);
    EXPECT_TRUE(box->IsAwake());
    Step(120, kIslandDt, 3);
    EXPECT_FALSE(box->IsAwake());
}

// At 30000 per second the body would cover 500 units and turn 500 radians in one step. The solver
// cuts both to the configured limits and scales the velocities with them, so that the stored speed
// still matches the distance covered, limit / dt.
TEST_F(s2StepTest, TheMaxTranslationClampScalesTheStoredVelocity)
{
    s2World world(s2Vec2(0.0f, 0.0f));
    s2Body* body = AddBody(&world, s2_dynamicBody, s2Vec2());
    AddShape(body, MakeBox(0.5f, 0.5f));
    body->m_linearVelocity.Set(30000.0f, 0.0f);
    body->m_angularVelocity = 30000.0f;

    world.Step(kIslandDt, 8, 3);

    const float maxTranslation = s2_solverSettings.maxTranslation;
    EXPECT_NEAR(body->GetPosition().x, maxTranslation, 1e-2f);
    EXPECT_NEAR(body->GetLinearVelocity().x, maxTranslation / kIslandDt, 1.0f);
    EXPECT_NEAR(body->GetAngularVelocity(), s2_solverSettings.maxRotation / kIslandDt, 1.0f);
}

// The island decides as one, so a single expectation covers both stacked boxes.
struct SleepCase
{
    bool upperMaySleep;
    bool asleep;
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in
// testing::Test a second time.
class s2IslandSleepTest : public s2StepTest, public testing::WithParamInterface<SleepCase>
{
};

// The touching boxes form one island, so the upper one refusing sleep also holds the lower one
// awake. The third box rests on the same ground but still sleeps, because a static body does not
// join islands together.
TEST_P(s2IslandSleepTest, OneBodyWithoutAutoSleepKeepsItsIslandAwake)
{
    Ground();
    s2Body* lower = Box(s2Vec2(0.0f, 0.515f));
    s2Body* upper = Box(s2Vec2(0.0f, 1.53f));
    if (!GetParam().upperMaySleep)
        upper->m_flags &= ~s2Body::e_autoSleepFlag;
    // A body apart from the stack sleeps on its own either way.
    s2Body* apart = Box(s2Vec2(5.0f, 0.515f));

    Step(240);

    EXPECT_EQ(lower->IsAwake(), !GetParam().asleep);
    EXPECT_EQ(upper->IsAwake(), !GetParam().asleep);
    EXPECT_FALSE(apart->IsAwake());
}

INSTANTIATE_TEST_SUITE_P(AutoSleep, s2IslandSleepTest, testing::Values(SleepCase{true, true}, SleepCase{false, false}));

// Records each PostSolve with the contact's body positions at that moment.
class PostSolveRecorder : public s2ContactListener
{
public:
    // The position is copied here because it has to be compared with the one found after the step.
    // The contact is kept as a pointer, so it must be looked at before a later step can destroy
    // it.
    void PostSolve(s2Contact* contact, const s2ContactImpulse* impulse) override
    {
        contacts.push_back(contact);
        counts.push_back(impulse->count);
        positions.push_back(contact->GetFixtureA()->GetBody()->GetPosition());
    }

    std::vector<s2Contact*> contacts;
    std::vector<int32_t> counts;
    std::vector<s2Vec2> positions;
};

// The contacts that touch and are enabled after a step must be exactly those reported during it.
// Comparing the sorted lists catches a missing report as well as a duplicate one.
TEST_F(s2StepTest, PostSolveComesOncePerIslandContactAfterThePositions)
{
    PostSolveRecorder recorder;
    m_world->SetContactListener(&recorder);
    s2scenes::BuildPyramid(m_world.get(), 3);
    Step(10);

    for (int step = 0; step < 3; ++step)
    {
        recorder.contacts.clear();
        recorder.positions.clear();
        Step(1);
        std::vector<s2Contact*> solid;
        for (s2Contact* c = m_world->GetContactList(); c != nullptr; c = c->GetNext())
        {
            if (c->IsTouching() && c->IsEnabled())
                solid.push_back(c);
        }
        std::vector<s2Contact*> reported = recorder.contacts;
        std::sort(reported.begin(), reported.end());
        std::sort(solid.begin(), solid.end());
        EXPECT_EQ(reported, solid);
        for (size_t i = 0; i < recorder.contacts.size(); ++i)
            EXPECT_EQ(recorder.positions[i], recorder.contacts[i]->GetFixtureA()->GetBody()->GetPosition());
    }
}

// The shared log shows the solver's schedule: one init per joint, then the velocity passes, then
// the position passes. Two joints with two passes of each kind give 2 + 4 + 4 = 10 entries.
TEST_F(s2StepTest, JointsRunBeforeContactsInVelocityAndAfterThemInPosition)
{
    s2Body* a = Box(s2Vec2(0.0f, 10.0f));
    s2Body* b = Box(s2Vec2(3.0f, 10.0f));
    s2Body* c = Box(s2Vec2(6.0f, 10.0f));
    s2test::RecordingJoint* first = Joint(a, b, false, "ab");
    s2test::RecordingJoint* second = Joint(b, c, false, "bc");
    // Neither position check succeeds, so every iteration runs.
    first->positionResult = false;
    m_world->Step(kIslandDt, 2, 2);

    ASSERT_EQ(m_log.size(), 2u + 2u * 2u + 2u * 2u);
    // Which joint the island takes first is not prescribed, so the order is read from the two init
    // entries. The names are two letters long, hence the length of the prefix. From there on the
    // same order must hold in every pass.
    const std::string one = m_log[0].substr(0, 2);
    const std::string two = m_log[1].substr(0, 2);
    EXPECT_NE(one, two);
    const std::vector<std::string> expected = {
        one + ":init",     two + ":init",     one + ":velocity", two + ":velocity", one + ":velocity",
        two + ":velocity", one + ":position", two + ":position", one + ":position", two + ":position"};
    EXPECT_EQ(m_log, expected);
    // The index a joint read at init must be the place its body has in the island's arrays,
    // otherwise it would work on another body's state.
    EXPECT_EQ(first->indexA, a->m_islandIndex);
    EXPECT_EQ(second->indexB, c->m_islandIndex);
    // Joined but not touching: one island of three bodies.
    EXPECT_NE(a->m_islandIndex, b->m_islandIndex);
    EXPECT_NE(b->m_islandIndex, c->m_islandIndex);
}

// A joint that reports its position as unsolved counts like an unsolved contact and blocks sleep,
// here for 2 s. Once it succeeds, both bodies sleep together although they touch nothing but the
// ground.
TEST_F(s2StepTest, JointPositionResultsKeepTheIslandAwake)
{
    Ground();
    s2Body* a = Box(s2Vec2(0.0f, 0.515f));
    s2Body* b = Box(s2Vec2(3.0f, 0.515f));
    s2test::RecordingJoint* joint = Joint(a, b);
    joint->positionResult = false;
    Step(120);
    EXPECT_TRUE(a->IsAwake());
    joint->positionResult = true;
    Step(60);
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());
}

// An inactive body is not simulated, so a joint to it must be skipped before its init, which the
// empty log shows. The active body still falls, so the step itself did run.
TEST_F(s2StepTest, AJointToAnInactiveBodyIsLeftOutOfIslands)
{
    s2Body* a = Box(s2Vec2(0.0f, 10.0f));
    s2Body* b = Box(s2Vec2(3.0f, 10.0f));
    b->SetActive(false);
    Joint(a, b);
    Step(1);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(b->GetPosition(), s2Vec2(3.0f, 10.0f));
    EXPECT_LT(a->GetPosition().y, 10.0f);
}

// A refused type must leave no trace: no joint in the world's count or list, and no edge on either
// body.
TEST(s2JointCreationTest, TypesWithoutAJointClassMakeNoJoint)
{
    std::unique_ptr<s2World> world = s2test::MakeWorld();
    s2Body* a = s2scenes::AddBody(world.get(), s2_dynamicBody, s2Vec2());
    s2Body* b = s2scenes::AddBody(world.get(), s2_dynamicBody, s2Vec2(1.0f, 0.0f));
    for (int32_t type : {0, 12, -1, 1000})
    {
        SCOPED_TRACE(type);
        s2JointDef def;
        def.type = static_cast<s2JointType>(type);
        def.bodyA = a;
        def.bodyB = b;
        EXPECT_EQ(world->CreateJoint(&def), nullptr);
        EXPECT_EQ(world->GetJointCount(), 0);
        EXPECT_EQ(world->GetJointList(), nullptr);
        EXPECT_EQ(a->GetJointList(), nullptr);
        EXPECT_EQ(b->GetJointList(), nullptr);
    }
}

// Linking a joint only marks the existing contact between its bodies; the contact goes away when
// the next step filters it. The boxes overlap by 0.5, so with collideConnected set the contact
// must survive that same step.
TEST_F(s2StepTest, AJointThatForbidsCollisionStopsItsBodiesContactsAtTheNextFiltering)
{
    for (bool collideConnected : {false, true})
    {
        SCOPED_TRACE(collideConnected);
        std::unique_ptr<s2World> world = s2test::MakeWorld();
        s2Body* a = AddBody(world.get(), s2_dynamicBody, s2Vec2());
        s2Body* b = AddBody(world.get(), s2_dynamicBody, s2Vec2(0.5f, 0.0f));
        AddShape(a, MakeBox(0.5f, 0.5f));
        AddShape(b, MakeBox(0.5f, 0.5f));
        world->Step(0.0f, 8, 3);
        ASSERT_EQ(world->GetContactCount(), 1);
        s2JointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collideConnected;
        s2test::RecordingJoint joint(&def);
        world->LinkJoint(&joint);
        EXPECT_EQ(world->GetContactCount(), 1);
        world->Step(0.0f, 8, 3);
        EXPECT_EQ(world->GetContactCount(), collideConnected ? 1 : 0);
        // The joint is a local that dies before the world does, so it is unlinked first. Otherwise
        // the world would keep a pointer to a dead object.
        world->DestroyJoint(&joint);
    }
}

TEST_F(s2StepTest, DestroyingAJointWakesBothBodiesAndSettlesAStaticOne)
{
    s2Body* ground = Ground();
    s2Body* a = Box(s2Vec2(0.0f, 5.0f));
    s2Body* b = Box(s2Vec2(3.0f, 5.0f));
    s2test::RecordingJoint* ab = Joint(a, b);
    s2test::RecordingJoint* toGround = Joint(a, ground);
    a->SetAwake(false);
    b->SetAwake(false);

    m_world->DestroyJoint(ab);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
    EXPECT_EQ(m_world->GetJointCount(), 1);
    EXPECT_EQ(b->GetJointList(), nullptr);

    // Destroying the first joint woke this body, so it has to be put to sleep again for the second
    // check to mean anything. The ground is static and must not count as awake afterwards.
    a->SetAwake(false);
    m_world->DestroyJoint(toGround);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(m_world->GetJointList(), nullptr);
    EXPECT_EQ(a->GetJointList(), nullptr);
    EXPECT_EQ(ground->GetJointList(), nullptr);
}

// The doomed box overlaps the ground and its neighbour, and the neighbour overlaps the ground:
// three contacts. Destroying the box ends its two and leaves one. The partner must wake through
// the joint and the neighbour through the contact.
TEST_F(s2StepTest, DestroyingABodyEndsItsContactsAndRemovesItsJoints)
{
    s2Body* ground = Ground();
    s2Body* doomed = Box(s2Vec2(0.0f, 0.49f));
    s2Body* partner = Box(s2Vec2(5.0f, 5.0f));
    s2Body* neighbour = Box(s2Vec2(0.9f, 0.49f));
    Joint(doomed, partner);
    // collideConnected is set so that this joint does not filter out the contact between the
    // ground and the box, which the counts below rely on.
    Joint(ground, doomed, true);
    Step(1, 0.0f);
    ASSERT_EQ(Count("begin"), 3);
    partner->SetAwake(false);
    neighbour->SetAwake(false);
    m_listener.events.clear();

    m_world->DestroyBody(doomed);

    EXPECT_EQ(Count("end"), 2);
    EXPECT_EQ(m_world->GetJointCount(), 0);
    EXPECT_EQ(partner->GetJointList(), nullptr);
    EXPECT_EQ(ground->GetJointList(), nullptr);
    EXPECT_TRUE(partner->IsAwake());
    EXPECT_TRUE(neighbour->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(m_world->GetContactCount(), 1);
}

// Uses joints created by the world itself. New joints go to the head of the world's list and of
// both bodies' edge lists, so the later one comes first, and sleeping bodies stay asleep.
TEST_F(s2StepTest, CreatingAJointLinksItFirstEverywhereAndWakesNobody)
{
    s2Body* ground = Ground();
    s2Body* a = Box(s2Vec2(0.0f, 0.5f));
    s2Body* b = Box(s2Vec2(0.9f, 0.5f));
    Step(1, 0.0f);
    ASSERT_EQ(m_world->GetContactCount(), 3);
    a->SetAwake(false);
    b->SetAwake(false);

    s2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    s2Joint* first = m_world->CreateJoint(&def);
    // The definition is reused for a joint to the ground. With collideConnected set, the contact
    // between that pair must not be marked for filtering.
    def.bodyB = ground;
    def.collideConnected = true;
    s2Joint* second = m_world->CreateJoint(&def);

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_world->GetJointCount(), 2);
    EXPECT_EQ(m_world->GetJointList(), second);
    EXPECT_EQ(second->GetNext(), first);
    // Edge A lives with bodyA and names bodyB; edge B the reverse.
    EXPECT_EQ(a->GetJointList(), &second->m_edgeA);
    EXPECT_EQ(a->GetJointList()->other, ground);
    EXPECT_EQ(a->GetJointList()->next, &first->m_edgeA);
    EXPECT_EQ(first->m_edgeA.other, b);
    EXPECT_EQ(b->GetJointList(), &first->m_edgeB);
    EXPECT_EQ(first->m_edgeB.other, a);
    EXPECT_EQ(ground->GetJointList(), &second->m_edgeB);
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());
    // Only the pair that may no longer collide is filtered again.
    for (s2Contact* contact = m_world->GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        // A contact may hold its two bodies in either order, so both are tried.
        const bool betweenAB = (contact->GetBodyA() == a && contact->GetBodyB() == b) ||
                               (contact->GetBodyA() == b && contact->GetBodyB() == a);
        EXPECT_EQ((contact->m_flags & s2Contact::e_filterFlag) != 0, betweenAB);
    }
}

// One body alone, stepped once: what the step integrates into its velocity
// and position, and the forces it clears afterwards for every body.
struct IntegrationCase
{
    const char* name;
    s2BodyType type;
    bool awake;
    float dt;
    float gravityScale;
    float linearDamping;
    float angularDamping;
};

class s2IntegrationTest : public s2StepTest, public testing::WithParamInterface<IntegrationCase>
{
};

// Recomputes by hand what one step should do and compares. The cases differ in whether velocity
// changes, whether the body moves, or neither; the clearing of force and torque is expected in all
// of them.
TEST_P(s2IntegrationTest, ForcesGravityAndDampingEnterTheVelocityAndAreClearedAfter)
{
    const IntegrationCase& c = GetParam();
    s2Body* body = Box(s2Vec2(1.0f, 2.0f), c.type);
    body->m_gravityScale = c.gravityScale;
    body->m_linearDamping = c.linearDamping;
    body->m_angularDamping = c.angularDamping;
    if (c.awake)
    {
        body->m_linearVelocity.Set(1.0f, 2.0f);
        body->m_angularVelocity = 0.5f;
    }
    else
    {
        body->SetAwake(false);
    }
    const s2Vec2 force(3.0f, 1.0f);
    const float torque = 2.0f;
    // Writing the fields directly leaves the awake state as it is, so the sleeping case really
    // enters the step asleep with a force pending.
    body->m_force = force;
    body->m_torque = torque;
    const s2Vec2 v0 = body->GetLinearVelocity();
    const float w0 = body->GetAngularVelocity();
    const s2Vec2 c0 = body->GetWorldCenter();
    const float a0 = body->GetAngle();

    Step(1, c.dt);

    const float h = c.dt;
    s2Vec2 v = v0;
    float w = w0;
    if (c.type == s2_dynamicBody && c.awake && h > 0.0f)
    {
        v += h * (c.gravityScale * m_world->GetGravity() + body->GetInverseMass() * force);
        w += h * body->m_invI * torque;
        // Damping comes after the forces and divides instead of subtracting. With h = 0.1 and
        // damping 20 the factor is 1 / (1 + 2) = 1/3, while 1 - h * damping would be -1 and
        // reverse the motion.
        v *= 1.0f / (1.0f + h * c.linearDamping);
        w *= 1.0f / (1.0f + h * c.angularDamping);
    }
    // A kinematic body moves too, but with its velocity untouched by force, gravity or damping.
    // The position uses the velocity after the update, not the one before it.
    const bool moves = c.awake && h > 0.0f;
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, v.x);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, v.y);
    EXPECT_FLOAT_EQ(body->GetAngularVelocity(), w);
    EXPECT_FLOAT_EQ(body->GetWorldCenter().x, moves ? c0.x + h * v.x : c0.x);
    EXPECT_FLOAT_EQ(body->GetWorldCenter().y, moves ? c0.y + h * v.y : c0.y);
    EXPECT_FLOAT_EQ(body->GetAngle(), moves ? a0 + h * w : a0);
    EXPECT_EQ(body->m_force, s2Vec2());
    EXPECT_EQ(body->m_torque, 0.0f);
}

// The last argument names the cases in the test output; googletest needs these names to be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Bodies, s2IntegrationTest,
    testing::Values(IntegrationCase{"Dynamic", s2_dynamicBody, true, kIslandDt, 0.5f, 0.5f, 2.0f},
                    IntegrationCase{"StrongDamping", s2_dynamicBody, true, 0.1f, 1.0f, 20.0f, 15.0f},
                    IntegrationCase{"UpsideDownGravity", s2_dynamicBody, true, kIslandDt, -2.0f, 0.0f, 0.0f},
                    IntegrationCase{"Kinematic", s2_kinematicBody, true, kIslandDt, 1.0f, 0.5f, 2.0f},
                    IntegrationCase{"Sleeping", s2_dynamicBody, false, kIslandDt, 1.0f, 0.0f, 0.0f},
                    IntegrationCase{"ZeroStep", s2_dynamicBody, true, 0.0f, 1.0f, 0.5f, 2.0f}),
    [](const testing::TestParamInfo<IntegrationCase>& info) { return std::string(info.param.name); });

// A lone body drifting without gravity at a fraction of the sleep
// tolerances: below them it sleeps once it has rested for timeToSleep,
// above either one it never does.
struct DriftCase
{
    const char* name;
    float linearFraction;
    float angularFraction;
    bool sleeps;
};

class s2DriftSleepTest : public testing::TestWithParam<DriftCase>
{
};

// The fractions are multiplied by the configured tolerances, so the cases keep their meaning if
// the settings change.
TEST_P(s2DriftSleepTest, ABodySleepsAfterTimeToSleepBelowBothTolerances)
{
    const DriftCase& c = GetParam();
    s2World world(s2Vec2(0.0f, 0.0f));
    s2Body* body = AddBody(&world, s2_dynamicBody, s2Vec2());
    AddShape(body, MakeBox(0.5f, 0.5f));
    body->m_linearVelocity.Set(c.linearFraction * s2_solverSettings.linearSleepTolerance, 0.0f);
    body->m_angularVelocity = c.angularFraction * s2_solverSettings.angularSleepTolerance;

    // Rounded up, so one step fewer is still short of timeToSleep and the body must be awake. Two
    // more steps then pass the limit with one to spare for rounding in the summed time.
    const int restingSteps = static_cast<int>(std::ceil(s2_solverSettings.timeToSleep / kIslandDt));
    for (int i = 0; i < restingSteps - 1; ++i)
        world.Step(kIslandDt, 8, 3);
    EXPECT_TRUE(body->IsAwake());
    for (int i = 0; i < 2; ++i)
        world.Step(kIslandDt, 8, 3);
    EXPECT_EQ(body->IsAwake(), !c.sleeps);
    if (c.sleeps)
    {
        // Falling asleep clears the remaining drift, which the case at 0.99 of both tolerances
        // still had.
        EXPECT_EQ(body->GetLinearVelocity(), s2Vec2());
        EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    }
    else
    {
        for (int i = 0; i < 60; ++i)
            world.Step(kIslandDt, 8, 3);
        EXPECT_TRUE(body->IsAwake());
    }
}

// One speed above its tolerance is enough to prevent sleep even when the other is zero, so the
// last two cases exceed one each.
INSTANTIATE_TEST_SUITE_P(Drifts, s2DriftSleepTest,
                         testing::Values(DriftCase{"Still", 0.0f, 0.0f, true},
                                         DriftCase{"BelowBoth", 0.99f, 0.99f, true},
                                         DriftCase{"FastAlong", 1.01f, 0.0f, false},
                                         DriftCase{"FastTurning", 0.0f, 1.01f, false}),
                         [](const testing::TestParamInfo<DriftCase>& info) { return std::string(info.param.name); });
} // namespace
