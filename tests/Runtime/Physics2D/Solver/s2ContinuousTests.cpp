// Time-of-impact sub-steps: bullets against thin walls.

#include "Runtime/Physics2D/Solver/s2World.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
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

constexpr float kDt = 1.0f / 60.0f;
constexpr float kWallX = 5.0f;
// 5 units per step at 300 per second: from here the step ends past the wall
// without overlapping it.
constexpr float kStartX = 2.2f;

class s2ContinuousTest : public testing::Test
{
protected:
    void SetUp() override { m_world.SetContactListener(&m_listener); }

    // A wall 0.05 thick centred at x.
    s2Body* Wall(s2BodyType type = s2_staticBody, float x = kWallX, bool sensor = false)
    {
        s2Body* wall = AddBody(&m_world, type, s2Vec2(x, 0.0f));
        const s2PolygonShape shape = MakeBox(0.025f, 2.0f);
        s2FixtureDef def;
        def.shape = &shape;
        def.isSensor = sensor;
        wall->CreateFixture(&def, true);
        return wall;
    }

    // In the fixture's world unless another is given.
    s2Body* Projectile(bool bullet, float speed = 300.0f, bool sensor = false, s2World* world = nullptr)
    {
        s2BodyDef def;
        def.type = s2_dynamicBody;
        def.bullet = bullet;
        def.linearVelocity.Set(speed, 0.0f);
        def.position.Set(kStartX, 0.0f);
        s2Body* body = (world != nullptr ? *world : m_world).CreateBody(&def);
        s2CircleShape circle;
        circle.m_radius = 0.1f;
        s2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = 1.0f;
        fixture.isSensor = sensor;
        body->CreateFixture(&fixture, true);
        return body;
    }

    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            m_world.Step(kDt, 8, 3);
    }

    s2World m_world{s2Vec2(0.0f, 0.0f)};
    s2test::RecordingListener m_listener;
};

TEST_F(s2ContinuousTest, ABulletStopsAtAThinWall)
{
    Wall();
    s2Body* bullet = Projectile(true);
    Step(10);
    EXPECT_LT(bullet->GetPosition().x, kWallX - 0.025f - 0.05f);
}

TEST_F(s2ContinuousTest, ANonBulletPassesThroughAThinWall)
{
    Wall();
    s2Body* body = Projectile(false);
    Step(10);
    EXPECT_GT(body->GetPosition().x, kWallX + 10.0f);
}

TEST_F(s2ContinuousTest, ABulletStopsAtAKinematicBody)
{
    s2Body* wall = Wall(s2_kinematicBody);
    wall->m_linearVelocity.Set(-1.0f, 0.0f);
    s2Body* bullet = Projectile(true);

    Step(10);

    EXPECT_LT(bullet->GetPosition().x, wall->GetPosition().x);
    // The kinematic body goes on as it was going.
    EXPECT_EQ(wall->GetLinearVelocity(), s2Vec2(-1.0f, 0.0f));
    EXPECT_NEAR(wall->GetPosition().x, kWallX - 10.0f * kDt, 1e-4f);
    EXPECT_GE(std::count(m_listener.events.begin(), m_listener.events.end(), "begin"), 1);
}

struct SensorCase
{
    const char* name;
    bool wallIsSensor;
    bool bulletIsSensor;
};

class s2ContinuousSensorTest : public s2ContinuousTest, public testing::WithParamInterface<SensorCase>
{
};

TEST_P(s2ContinuousSensorTest, SensorsNeverTakePart)
{
    Wall(s2_staticBody, kWallX, GetParam().wallIsSensor);
    s2Body* bullet = Projectile(true, 300.0f, GetParam().bulletIsSensor);
    Step(10);
    EXPECT_GT(bullet->GetPosition().x, kWallX + 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Sensors, s2ContinuousSensorTest,
                         testing::Values(SensorCase{"sensor_wall", true, false},
                                         SensorCase{"sensor_bullet", false, true}),
                         [](const testing::TestParamInfo<SensorCase>& info) { return std::string(info.param.name); });

// Counts each contact's sub-steps through its PostSolve reports.
class SubStepCounter : public s2ContactListener
{
public:
    void BeginContact(s2Contact* contact) override { begins.push_back(contact); }
    void PostSolve(s2Contact* contact, const s2ContactImpulse*) override { ++reports[contact]; }

    std::vector<s2Contact*> begins;
    std::map<s2Contact*, int> reports;
};

TEST_F(s2ContinuousTest, AContactTakesAtMostNineSubStepsPerStep)
{
    // A bouncing bullet between two walls 0.5 apart, so fast that it would
    // cross the gap about a hundred times in one step.
    s2Body* left = Wall(s2_staticBody, 0.0f);
    s2Body* right = Wall(s2_staticBody, 0.5f);
    left->GetFixtureList()->m_restitution = 1.0f;
    right->GetFixtureList()->m_restitution = 1.0f;
    s2Body* bullet = Projectile(true, 3000.0f);
    bullet->SetTransform(s2Vec2(0.25f, 0.0f), 0.0f);
    bullet->GetFixtureList()->m_restitution = 1.0f;

    SubStepCounter counter;
    m_world.SetContactListener(&counter);
    Step(1);

    int most = 0;
    for (s2Contact* c = m_world.GetContactList(); c != nullptr; c = c->GetNext())
    {
        EXPECT_LE(c->m_toiCount, 9);
        most = std::max(most, c->m_toiCount);
    }
    EXPECT_EQ(most, 9);
    for (const auto& [contact, reports] : counter.reports)
        EXPECT_LE(reports, 9);
    // Past its limit the pair is no longer sub-stepped and the bullet leaves.
    EXPECT_GT(std::fabs(bullet->GetPosition().x), 10.0f);
}

TEST_F(s2ContinuousTest, EqualTimesOfImpactResolveTheFirstContactInListOrder)
{
    // Two identical walls in the same place give identical times of impact.
    Wall();
    Wall();
    SubStepCounter counter;
    m_world.SetContactListener(&counter);
    s2Body* bullet = Projectile(true);
    // The pairs come from the discrete solve's pair update; its sub-steps
    // then begin them, the first in list order first.
    Step(1);
    ASSERT_EQ(m_world.GetContactCount(), 2);
    const s2Contact* head = m_world.GetContactList();
    ASSERT_EQ(counter.begins.size(), 2u);
    EXPECT_EQ(counter.begins[0], head);
    EXPECT_LT(bullet->GetPosition().x, kWallX);
}
// Disables every contact it is shown before the solve, as a one-way platform
// would.
class DisablingListener : public SubStepCounter
{
public:
    void PreSolve(s2Contact* contact, const s2Manifold*) override { contact->SetEnabled(false); }
};

TEST_F(s2ContinuousTest, AContactDisabledAtItsTimeOfImpactLeavesTheBodiesWhereTheStepEnded)
{
    // The same bullet without a wall: where the discrete solve leaves it.
    s2World open(s2Vec2(0.0f, 0.0f));
    s2Body* free = Projectile(true, 300.0f, false, &open);

    Wall();
    s2Body* bullet = Projectile(true);
    DisablingListener listener;
    m_world.SetContactListener(&listener);

    m_world.Step(kDt, 8, 3);
    open.Step(kDt, 8, 3);

    ASSERT_EQ(m_world.GetContactCount(), 1);
    const s2Contact* contact = m_world.GetContactList();
    // Met once at its time of impact, then out for the rest of the step.
    EXPECT_EQ(listener.begins.size(), 1u);
    EXPECT_EQ(contact->m_toiCount, 1);
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_TRUE(listener.reports.empty());
    EXPECT_EQ(bullet->GetPosition(), free->GetPosition());
    EXPECT_EQ(bullet->GetAngle(), free->GetAngle());
    EXPECT_EQ(bullet->GetLinearVelocity(), free->GetLinearVelocity());
    EXPECT_EQ(bullet->m_sweep.c0, free->m_sweep.c0);
}

struct MovingWallCase
{
    const char* name;
    bool bullet;
    bool stops;
};

class s2ContinuousDynamicWallTest : public s2ContinuousTest, public testing::WithParamInterface<MovingWallCase>
{
};

TEST_P(s2ContinuousDynamicWallTest, ABulletMeetsADynamicBodyThatIsNoBullet)
{
    s2Body* wall = Wall(s2_dynamicBody);
    s2Body* body = Projectile(GetParam().bullet);

    Step(1);

    if (GetParam().stops)
        EXPECT_LT(body->GetPosition().x, wall->GetPosition().x);
    else
        EXPECT_GT(body->GetPosition().x, wall->GetPosition().x + 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Walls, s2ContinuousDynamicWallTest,
                         testing::Values(MovingWallCase{"bullet", true, true},
                                         MovingWallCase{"plain_body", false, false}),
                         [](const testing::TestParamInfo<MovingWallCase>& info)
                         { return std::string(info.param.name); });
// Each sub-step builds its island (updates: PreSolve) and then reports it
// (PostSolve): a run of PostSolves is one sub-step's island.
class IslandSizeRecorder : public s2ContactListener
{
public:
    void PreSolve(s2Contact*, const s2Manifold*) override { run = 0; }
    void PostSolve(s2Contact*, const s2ContactImpulse*) override { largest = std::max(largest, ++run); }

    int run = 0;
    int largest = 0;
};

TEST_F(s2ContinuousTest, ASubStepIslandHoldsAtMostThirtyTwoContacts)
{
    // A wide bullet falling flat onto a row of forty small boxes meets them
    // all at the same moment.
    s2Body* row = AddBody(&m_world, s2_staticBody, s2Vec2());
    for (int i = 0; i < 40; ++i)
        AddShape(row, MakeBox(0.1f, 0.1f, s2Vec2(-3.9f + 0.2f * static_cast<float>(i), 0.0f)), 0.0f);
    s2BodyDef def;
    def.type = s2_dynamicBody;
    def.bullet = true;
    def.position.Set(0.0f, 3.0f);
    def.linearVelocity.Set(0.0f, -300.0f);
    s2Body* bullet = m_world.CreateBody(&def);
    AddShape(bullet, MakeBox(5.0f, 0.5f));
    IslandSizeRecorder recorder;
    m_world.SetContactListener(&recorder);

    m_world.Step(kDt, 8, 3);

    EXPECT_GT(recorder.largest, 1);
    EXPECT_LE(recorder.largest, 32);
    EXPECT_GT(bullet->GetPosition().y, 0.5f);
}
} // namespace
