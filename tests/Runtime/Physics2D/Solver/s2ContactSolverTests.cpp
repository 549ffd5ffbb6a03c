#include "Runtime/Physics2D/Solver/s2ContactSolver.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using s2scenes::AddBody;
using s2scenes::AddShape;
using s2scenes::MakeBox;

// Bodies on a static ground, their contacts found and updated, and the
// island arrays the solver works on, indexed in the order the bodies were
// added (the ground is index 0).
class s2ContactSolverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
        AddShape(m_ground, MakeBox(10.0f, 0.5f, s2Vec2(0.0f, -0.5f)), 0.0f);
        Index(m_ground);
    }

    s2Body* AddBox(const s2Vec2& position, float angle = 0.0f)
    {
        s2Body* body = AddBody(m_world.get(), s2_dynamicBody, position, angle);
        AddShape(body, MakeBox(0.5f, 0.5f));
        Index(body);
        return body;
    }

    s2Body* AddBall(const s2Vec2& position, float radius)
    {
        s2Body* body = AddBody(m_world.get(), s2_dynamicBody, position);
        s2CircleShape circle;
        circle.m_radius = radius;
        AddShape(body, circle);
        Index(body);
        return body;
    }

    void Index(s2Body* body)
    {
        body->m_islandIndex = static_cast<int32_t>(m_bodies.size());
        m_bodies.push_back(body);
    }

    // Finds and updates the contacts; the touching ones become the solver's.
    void Collide()
    {
        m_world->Step(0.0f, 8, 3);
        // The step's own bookkeeping may not renumber our bodies.
        for (size_t i = 0; i < m_bodies.size(); ++i)
            m_bodies[i]->m_islandIndex = static_cast<int32_t>(i);
        m_contacts.clear();
        for (s2Contact* c = m_world->GetContactList(); c != nullptr; c = c->GetNext())
        {
            if (c->IsTouching())
                m_contacts.push_back(c);
        }
        m_positions.assign(m_bodies.size(), s2Position());
        m_velocities.assign(m_bodies.size(), s2Velocity());
        for (size_t i = 0; i < m_bodies.size(); ++i)
        {
            m_positions[i].c = m_bodies[i]->GetWorldCenter();
            m_positions[i].a = m_bodies[i]->GetAngle();
            m_velocities[i].v = m_bodies[i]->GetLinearVelocity();
            m_velocities[i].w = m_bodies[i]->GetAngularVelocity();
        }
    }

    s2ContactSolverDef Def(bool warmStarting = true)
    {
        s2ContactSolverDef def;
        def.step.dt = 1.0f / 60.0f;
        def.step.inv_dt = 60.0f;
        def.step.dtRatio = 1.0f;
        def.step.velocityIterations = 8;
        def.step.positionIterations = 3;
        def.step.warmStarting = warmStarting;
        def.contacts = m_contacts.data();
        def.count = static_cast<int32_t>(m_contacts.size());
        def.positions = m_positions.data();
        def.velocities = m_velocities.data();
        def.allocator = &m_world->m_stackAllocator;
        return def;
    }

    std::unique_ptr<s2World> m_world = s2test::MakeWorld();
    s2Body* m_ground = nullptr;
    std::vector<s2Body*> m_bodies;
    std::vector<s2Contact*> m_contacts;
    std::vector<s2Position> m_positions;
    std::vector<s2Velocity> m_velocities;
};

TEST_F(s2ContactSolverTest, TwoRestingPointsUseTheBlockSolver)
{
    AddBox(s2Vec2(0.0f, 0.515f));
    Collide();
    ASSERT_EQ(m_contacts.size(), 1u);
    ASSERT_EQ(m_contacts[0]->GetManifold()->pointCount, 2);

    const s2ContactSolverDef def = Def();
    s2ContactSolver solver(&def);
    solver.InitializeVelocityConstraints();

    const s2ContactVelocityConstraint& vc = solver.GetVelocityConstraints()[0];
    ASSERT_EQ(vc.pointCount, 2);
    // normalMass is the inverse of K.
    const s2Mat22& K = vc.K;
    const s2Mat22& N = vc.normalMass;
    EXPECT_NEAR(K.ex.x * N.ex.x + K.ey.x * N.ex.y, 1.0f, 1e-4f);
    EXPECT_NEAR(K.ex.x * N.ey.x + K.ey.x * N.ey.y, 0.0f, 1e-4f);
    EXPECT_NEAR(K.ex.y * N.ey.x + K.ey.y * N.ey.y, 1.0f, 1e-4f);

    // Falling onto the ground: the block solver stops both points together.
    m_velocities[1].v.Set(0.0f, -0.5f);
    for (int i = 0; i < 8; ++i)
        solver.SolveVelocityConstraints();
    EXPECT_NEAR(m_velocities[1].v.y, 0.0f, 1e-5f);
    EXPECT_NEAR(m_velocities[1].w, 0.0f, 1e-5f);
    EXPECT_GT(vc.points[0].normalImpulse, 0.0f);
    EXPECT_NEAR(vc.points[0].normalImpulse, vc.points[1].normalImpulse, 1e-5f);
}

TEST_F(s2ContactSolverTest, NearlyCoincidentPointsDropTheSecond)
{
    AddBox(s2Vec2(0.0f, 0.515f));
    Collide();
    ASSERT_EQ(m_contacts.size(), 1u);
    s2Manifold* manifold = m_contacts[0]->GetManifold();
    ASSERT_EQ(manifold->pointCount, 2);
    manifold->points[1].localPoint = manifold->points[0].localPoint + s2Vec2(1e-6f, 0.0f);

    const s2ContactSolverDef def = Def();
    s2ContactSolver solver(&def);
    solver.InitializeVelocityConstraints();
    EXPECT_EQ(solver.GetVelocityConstraints()[0].pointCount, 1);
}

TEST_F(s2ContactSolverTest, RestitutionStartsAboveTheVelocityThreshold)
{
    s2Body* ball = AddBall(s2Vec2(0.0f, 0.5f), 0.5f);
    ball->GetFixtureList()->m_restitution = 0.8f;
    Collide();
    ASSERT_EQ(m_contacts.size(), 1u);
    m_contacts[0]->m_restitution = 0.8f;

    const float threshold = s2_solverSettings.velocityThreshold;
    struct Case
    {
        float approach;
        float bias;
    };
    for (const Case& c :
         {Case{threshold, 0.0f}, Case{0.5f * threshold, 0.0f}, Case{2.0f * threshold, 1.6f * threshold}})
    {
        SCOPED_TRACE(c.approach);
        m_velocities[1].v.Set(0.0f, -c.approach);
        const s2ContactSolverDef def = Def();
        s2ContactSolver solver(&def);
        solver.InitializeVelocityConstraints();
        EXPECT_FLOAT_EQ(solver.GetVelocityConstraints()[0].points[0].velocityBias, c.bias);
    }
}

TEST_F(s2ContactSolverTest, WithoutWarmStartingTheImpulsesStartAtZero)
{
    AddBox(s2Vec2(0.0f, 0.515f));
    Collide();
    s2Manifold* manifold = m_contacts[0]->GetManifold();
    manifold->points[0].normalImpulse = 2.0f;
    manifold->points[0].tangentImpulse = 0.5f;

    for (bool warm : {true, false})
    {
        SCOPED_TRACE(warm);
        const s2ContactSolverDef def = Def(warm);
        s2ContactSolver solver(&def);
        EXPECT_EQ(solver.GetVelocityConstraints()[0].points[0].normalImpulse, warm ? 2.0f : 0.0f);
        EXPECT_EQ(solver.GetVelocityConstraints()[0].points[0].tangentImpulse, warm ? 0.5f : 0.0f);
    }
}

// A large ball resting on the ground at a given penetration: one position
// iteration's correction.
struct PenetrationCase
{
    float penetration;
    float minMove;
    float maxMove;
};

class s2PositionCorrectionTest : public s2ContactSolverTest, public testing::WithParamInterface<PenetrationCase>
{
};

TEST_P(s2PositionCorrectionTest, CorrectionIgnoresTheSlopAndIsClamped)
{
    // The ground's skin is part of the separation.
    const float groundSkin = s2_solverSettings.polygonRadius;
    AddBall(s2Vec2(0.0f, 2.0f + groundSkin - GetParam().penetration), 2.0f);
    Collide();
    ASSERT_EQ(m_contacts.size(), 1u);
    const s2ContactSolverDef def = Def();
    s2ContactSolver solver(&def);
    const float before = m_positions[1].c.y;
    solver.SolvePositionConstraints();
    const float moved = m_positions[1].c.y - before;
    EXPECT_GE(moved, GetParam().minMove);
    EXPECT_LE(moved, GetParam().maxMove);
    EXPECT_EQ(m_positions[0].c, m_ground->GetWorldCenter());
}

INSTANTIATE_TEST_SUITE_P(Penetrations, s2PositionCorrectionTest,
                         testing::Values(PenetrationCase{0.001f, 0.0f, 0.0f}, PenetrationCase{0.005f, 0.0f, 0.0f},
                                         PenetrationCase{0.05f, 0.2f * 0.045f * 0.99f, 0.2f * 0.045f * 1.01f},
                                         PenetrationCase{1.5f, 0.2f * 0.999f, 0.2f * 1.001f}));

TEST_F(s2ContactSolverTest, ASubStepMovesOnlyItsTwoBodies)
{
    // Three boxes stacked into each other on the ground.
    AddBox(s2Vec2(0.0f, 0.4f));
    AddBox(s2Vec2(0.0f, 1.3f));
    AddBox(s2Vec2(0.0f, 2.2f));
    Collide();
    ASSERT_GE(m_contacts.size(), 3u);
    const std::vector<s2Position> before = m_positions;

    const s2ContactSolverDef def = Def(false);
    s2ContactSolver solver(&def);
    solver.SolveTOIPositionConstraints(1, 2);

    EXPECT_EQ(m_positions[0].c, before[0].c);
    EXPECT_EQ(m_positions[3].c, before[3].c);
    EXPECT_EQ(m_positions[3].a, before[3].a);
    EXPECT_NE(m_positions[1].c, before[1].c);
    EXPECT_NE(m_positions[2].c, before[2].c);
}

TEST_F(s2ContactSolverTest, FrictionIsBoundedAndTheImpulsesReachTheManifold)
{
    AddBox(s2Vec2(0.0f, 0.515f));
    Collide();
    m_velocities[1].v.Set(0.3f, -1.0f);
    const s2ContactSolverDef def = Def(false);
    s2ContactSolver solver(&def);
    solver.InitializeVelocityConstraints();
    const s2ContactVelocityConstraint& vc = solver.GetVelocityConstraints()[0];
    for (int i = 0; i < 8; ++i)
    {
        // Friction is bounded by the normal impulse the iteration starts from.
        const float normal[2] = {vc.points[0].normalImpulse, vc.points[1].normalImpulse};
        solver.SolveVelocityConstraints();
        for (int j = 0; j < 2; ++j)
            EXPECT_LE(std::fabs(vc.points[j].tangentImpulse), vc.friction * normal[j] + 1e-6f);
    }
    solver.StoreImpulses();
    const s2Manifold* manifold = m_contacts[0]->GetManifold();
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_EQ(manifold->points[j].normalImpulse, vc.points[j].normalImpulse);
        EXPECT_EQ(manifold->points[j].tangentImpulse, vc.points[j].tangentImpulse);
    }
}
} // namespace
