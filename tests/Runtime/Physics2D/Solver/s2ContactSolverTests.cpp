/*
 * Runs the contact solver on small scenes and checks its set-up, its velocity and position
 * iterations and the impulses it hands back. The base fixture builds bodies on a static ground,
 * lets a zero-time step find their contacts, and copies positions and velocities into arrays that
 * a solver definition points at. Tests read results from those arrays or from the constraints. The
 * order matters: bodies first, then Collide, then Def, since each takes sizes or pointers from the
 * one before. Solvers draw on the world's stack allocator, so they must be destroyed in reverse
 * order of construction.
 */
#include "Runtime/Physics2D/Solver/s2ContactSolver.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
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
    // The ground box is centred at y = -0.5 with half height 0.5, so its top is at y = 0 and a box
    // of half height 0.5 lies flush on it at y = 0.5.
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

    // The index is taken before the push, so it equals the body's place in m_bodies and later in
    // the position and velocity arrays. A body added without this call would have no entry there.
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

    // Fills in a definition that points straight into the fixture's vectors, so Collide must have
    // run and none of them may be reallocated while a solver uses it. Later writes to the elements
    // of m_velocities or m_positions are still seen through the pointers. A dtRatio of 1 leaves
    // stored impulses unscaled in a warm start, which lets a test expect them back exactly.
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
        def.bodyCount = static_cast<int32_t>(m_velocities.size());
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
    // K and N are stored by columns, ex first, so these are entries of the product K N: row 1
    // column 1, row 1 column 2 and row 2 column 2.
    EXPECT_NEAR(K.ex.x * N.ex.x + K.ey.x * N.ex.y, 1.0f, 1e-4f);
    EXPECT_NEAR(K.ex.x * N.ey.x + K.ey.x * N.ey.y, 0.0f, 1e-4f);
    EXPECT_NEAR(K.ex.y * N.ey.x + K.ey.y * N.ey.y, 1.0f, 1e-4f);

    // Falling onto the ground: the block solver stops both points together.
    m_velocities[1].v.Set(0.0f, -0.5f);
    // The speed was set after the set-up, so the velocity bias was still worked out from the body
    // at rest and adds no bounce. vc refers to the solver's own constraint and therefore shows the
    // impulses as they change.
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
    // At 1e-6 apart the two points give nearly equal rows of K, whose determinant is then too
    // close to zero for a usable inverse. The manifold must be changed before the solver is built,
    // because the constructor already reads it.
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
    // The bias is the speed to leave with: nothing up to and including the threshold, restitution
    // times approach speed above it. At twice the threshold that is 0.8 * 2 = 1.6 thresholds.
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

// After the positions move, setting the constraints up again gives what a
// solver built at the new positions has: nothing of the first set-up stays.
TEST_F(s2ContactSolverTest, SettingUpAgainMatchesAFreshSolver)
{
    AddBox(s2Vec2(0.0f, 0.51f));
    AddBox(s2Vec2(0.1f, 1.5f), 0.05f);
    AddBall(s2Vec2(2.0f, 0.49f), 0.5f);
    Collide();
    ASSERT_GE(m_contacts.size(), 3u);
    for (size_t i = 1; i < m_velocities.size(); ++i)
        m_velocities[i].v.Set(0.1f * static_cast<float>(i), -1.0f);

    const s2ContactSolverDef def = Def();
    s2ContactSolver moved(&def);
    for (size_t i = 1; i < m_positions.size(); ++i)
    {
        // Each body sinks by a different amount, 0.02 for index 1 and 0.04 for index 2, so the
        // separations between bodies change too and not just those to the ground.
        m_positions[i].c += s2Vec2(0.01f, -0.02f * static_cast<float>(i));
        m_positions[i].a += 0.1f;
    }
    moved.InitializeVelocityConstraints();
    // No InitializeVelocityConstraints call follows for this one: the constructor sets everything
    // up itself, from the moved positions. Declared after the other solver, it is also destroyed
    // first, as the stack allocator needs.
    s2ContactSolver fresh(&def);

    for (size_t i = 0; i < m_contacts.size(); ++i)
    {
        SCOPED_TRACE(i);
        const s2ContactVelocityConstraint& a = moved.GetVelocityConstraints()[i];
        const s2ContactVelocityConstraint& b = fresh.GetVelocityConstraints()[i];
        ASSERT_EQ(a.pointCount, b.pointCount);
        // Exact comparison fits because both solvers run the same set-up on the same input; a
        // difference, however small, points to a value left over from the old positions.
        EXPECT_EQ(a.normal, b.normal);
        EXPECT_EQ(a.K.ex, b.K.ex);
        EXPECT_EQ(a.K.ey, b.K.ey);
        EXPECT_EQ(a.normalMass.ex, b.normalMass.ex);
        EXPECT_EQ(a.normalMass.ey, b.normalMass.ey);
        EXPECT_EQ(a.tangentCoupling, b.tangentCoupling);
        for (int32_t j = 0; j < a.pointCount; ++j)
        {
            EXPECT_EQ(a.points[j].rA, b.points[j].rA);
            EXPECT_EQ(a.points[j].rB, b.points[j].rB);
            EXPECT_EQ(a.points[j].normalMass, b.points[j].normalMass);
            EXPECT_EQ(a.points[j].tangentMass, b.points[j].tangentMass);
            EXPECT_EQ(a.points[j].velocityBias, b.points[j].velocityBias);
            EXPECT_EQ(a.points[j].normalImpulse, b.points[j].normalImpulse);
            for (int32_t k = 0; k < a.pointCount; ++k)
                EXPECT_EQ(a.normalCoupling[j][k], b.normalCoupling[j][k]);
        }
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
    // The ball's lowest point is at groundSkin - penetration, so with the skin taken off the
    // separation is -penetration. Radius 2 keeps the centre above the ground's surface even at 1.5
    // deep, since 2 - 1.5 = 0.5, and the normal still points up.
    AddBall(s2Vec2(0.0f, 2.0f + groundSkin - GetParam().penetration), 2.0f);
    Collide();
    ASSERT_EQ(m_contacts.size(), 1u);
    const s2ContactSolverDef def = Def();
    s2ContactSolver solver(&def);
    const float before = m_positions[1].c.y;
    // One call is one iteration. The push goes through the ball's centre, so the whole correction
    // shows in y and none of it turns the ball.
    solver.SolvePositionConstraints();
    const float moved = m_positions[1].c.y - before;
    EXPECT_GE(moved, GetParam().minMove);
    EXPECT_LE(moved, GetParam().maxMove);
    EXPECT_EQ(m_positions[0].c, m_ground->GetWorldCenter());
}

// The first 0.005 of depth is left alone, so the first two rows expect no move. At 0.05 the move
// is 0.2 * (0.05 - 0.005) = 0.009, allowed 1% either way. At 1.5 the same formula gives 0.2 *
// 1.495 = 0.299, and the clamp holds it to 0.2.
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
    // Names the two bodies by island index. The contacts with the ground and with box 3 are in the
    // solver as well, yet those two bodies have to stay exactly where they were, although both are
    // overlapped by a box that moves.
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
    // Without warm starting the normal impulses begin at 0, so the first iteration allows no
    // friction at all; it can only build up from the second one on.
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

// One velocity iteration done the plain way, point by point with the
// velocities updated after every impulse: friction at each point, then the
// normal impulse (one point) or the four cases of the two-point block.
void ReferenceIteration(s2ContactVelocityConstraint vc, std::vector<s2Velocity>& velocities,
                        s2ContactVelocityConstraint* result)
{
    // vc is a copy, so the solver's constraint is not changed, while the velocities are
    // references: each impulse applied below is felt at once by the next relative velocity.
    s2Vec2& vA = velocities[vc.indexA].v;
    float& wA = velocities[vc.indexA].w;
    s2Vec2& vB = velocities[vc.indexB].v;
    float& wB = velocities[vc.indexB].w;
    const s2Vec2 n = vc.normal;
    // The normal turned clockwise by a quarter: (0, 1) gives (1, 0).
    const s2Vec2 t(n.y, -n.x);
    auto relative = [&](const s2VelocityConstraintPoint& p) { return vB + s2Cross(wB, p.rB) - vA - s2Cross(wA, p.rA); };
    // Pushes B by P and A by -P. A static body has zero inverse mass and inertia, so its velocity
    // stays as it is.
    auto apply = [&](const s2VelocityConstraintPoint& p, const s2Vec2& P)
    {
        vA -= vc.invMassA * P;
        wA -= vc.invIA * s2Cross(p.rA, P);
        vB += vc.invMassB * P;
        wB += vc.invIB * s2Cross(p.rB, P);
    };

    for (int32_t j = 0; j < vc.pointCount; ++j)
    {
        s2VelocityConstraintPoint& p = vc.points[j];
        const float bound = vc.friction * p.normalImpulse;
        // The clamp is on the running total, and only the change is applied. With a total of 0.4,
        // a bound of 0.5 and a wanted change of 0.3, the total becomes 0.5 and 0.1 is applied.
        const float impulse = std::clamp(p.tangentImpulse - p.tangentMass * s2Dot(relative(p), t), -bound, bound);
        apply(p, (impulse - p.tangentImpulse) * t);
        p.tangentImpulse = impulse;
    }

    if (vc.pointCount == 1)
    {
        s2VelocityConstraintPoint& p = vc.points[0];
        // Again the total is clamped, so an iteration may take back impulse given earlier: from
        // 0.3 with a wanted change of -0.5 it goes to 0 and applies -0.3. The bias is the target
        // speed along n.
        const float impulse = std::max(p.normalImpulse - p.normalMass * (s2Dot(relative(p), n) - p.velocityBias), 0.0f);
        apply(p, (impulse - p.normalImpulse) * n);
        p.normalImpulse = impulse;
    }
    else
    {
        s2VelocityConstraintPoint& p1 = vc.points[0];
        s2VelocityConstraintPoint& p2 = vc.points[1];
        const float a1 = p1.normalImpulse;
        const float a2 = p2.normalImpulse;
        // Takes the effect of the impulses already applied out of the velocities, so that the
        // remaining velocity is K x + b with x as the new total instead of an increment.
        const float b1 = s2Dot(relative(p1), n) - p1.velocityBias - (vc.K.ex.x * a1 + vc.K.ey.x * a2);
        const float b2 = s2Dot(relative(p2), n) - p2.velocityBias - (vc.K.ex.y * a1 + vc.K.ey.y * a2);
        const float k12 = vc.K.ex.y;
        const float full1 = -(vc.normalMass.ex.x * b1 + vc.normalMass.ey.x * b2);
        const float full2 = -(vc.normalMass.ex.y * b1 + vc.normalMass.ey.y * b2);
        float x1 = 0.0f;
        float x2 = 0.0f;
        // Turns false only when no case fits; impulses and velocities are then left as they were.
        // In the fourth case x stays (0, 0), which takes back the normal impulse applied so far.
        bool solved = true;
        // The first case whose impulses and remaining velocities are non-negative wins. With K
        // rows (2, 1) and (1, 2) and b = (-3, 0), both points together give (2, -1), which would
        // pull. Point 1 alone, with a normalMass of 0.5, gives 0.5 * 3 = 1.5 and leaves point 2
        // separating at 1 * 1.5 + 0 = 1.5, so x = (1.5, 0).
        if (full1 >= 0.0f && full2 >= 0.0f)
        {
            x1 = full1;
            x2 = full2;
        }
        else if (-p1.normalMass * b1 >= 0.0f && k12 * (-p1.normalMass * b1) + b2 >= 0.0f)
            x1 = -p1.normalMass * b1;
        else if (-p2.normalMass * b2 >= 0.0f && k12 * (-p2.normalMass * b2) + b1 >= 0.0f)
            x2 = -p2.normalMass * b2;
        else
            solved = b1 >= 0.0f && b2 >= 0.0f;
        if (solved)
        {
            apply(p1, (x1 - a1) * n);
            apply(p2, (x2 - a2) * n);
            p1.normalImpulse = x1;
            p2.normalImpulse = x2;
        }
    }
    *result = vc;
}

// The velocity iterations take the constraints by depth rather than in
// island order; every body must still see the same changes in the same
// order. The reference runs each contact in a solver of its own, in island
// order, on its own copy of the velocities: the same arithmetic, one
// constraint at a time.
TEST_F(s2ContactSolverTest, TheVelocityIterationsGiveTheBitsOfIslandOrder)
{
    // A row of boxes pressed together on the ground, one across the middle
    // two and a ball at the end: contacts that share bodies, the ground's
    // among them.
    AddBox(s2Vec2(-1.49f, 0.505f));
    AddBox(s2Vec2(-0.5f, 0.505f), 0.01f);
    AddBox(s2Vec2(0.49f, 0.505f));
    AddBox(s2Vec2(1.48f, 0.505f), -0.01f);
    AddBox(s2Vec2(0.0f, 1.5f), 0.02f);
    AddBall(s2Vec2(2.47f, 0.495f), 0.5f);
    Collide();
    ASSERT_GE(m_contacts.size(), 8u);
    for (s2Contact* contact : m_contacts)
    {
        s2Manifold* manifold = contact->GetManifold();
        for (int32_t j = 0; j < manifold->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = 0.01f * static_cast<float>(j + 1);
            manifold->points[j].tangentImpulse = 0.003f;
        }
    }
    std::vector<s2Velocity> start = m_velocities;
    // Speeds and spins differ from body to body so that a changed order of solving can show up in
    // the results; index 0, the ground, keeps still.
    for (size_t i = 1; i < start.size(); ++i)
    {
        start[i].v = static_cast<float>(i) * s2Vec2(0.3f, -0.8f);
        start[i].w = 1.5f / static_cast<float>(i);
    }
    // Comparing bit patterns is stricter than comparing floats, for which 0.0 and -0.0 are equal.
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };

    const std::vector<s2Contact*> found = m_contacts;
    std::mt19937 random(11);
    for (int trial = 0; trial < 6; ++trial)
    {
        // As found, reversed, then shuffled; and every count from one up.
        std::vector<s2Contact*> island = found;
        if (trial == 1)
            std::reverse(island.begin(), island.end());
        else if (trial > 1)
            std::shuffle(island.begin(), island.end(), random);
        for (size_t count = 1; count <= island.size(); ++count)
        {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << count << " contacts");
            m_contacts.assign(island.begin(), island.begin() + static_cast<std::ptrdiff_t>(count));
            m_velocities = start;
            std::vector<s2Velocity> expected = start;
            const s2ContactSolverDef def = Def();
            s2ContactSolver solver(&def);
            // Declared after the solver and emptied by hand below, last first, because a vector
            // does not promise the order in which it destroys its elements.
            std::vector<std::unique_ptr<s2ContactSolver>> alone;
            for (size_t i = 0; i < count; ++i)
            {
                s2ContactSolverDef one = def;
                one.contacts = m_contacts.data() + i;
                one.count = 1;
                // All the single solvers share one velocity array, so each contact works on what
                // the ones before it left.
                one.velocities = expected.data();
                alone.push_back(std::make_unique<s2ContactSolver>(&one));
            }

            solver.WarmStart();
            for (const auto& one : alone)
                one->WarmStart();
            for (int iteration = 0; iteration < 3; ++iteration)
            {
                solver.SolveVelocityConstraints();
                for (const auto& one : alone)
                    one->SolveVelocityConstraints();
            }

            for (size_t b = 0; b < m_velocities.size(); ++b)
            {
                SCOPED_TRACE(testing::Message() << "body " << b);
                EXPECT_EQ(bits(m_velocities[b].v.x), bits(expected[b].v.x));
                EXPECT_EQ(bits(m_velocities[b].v.y), bits(expected[b].v.y));
                EXPECT_EQ(bits(m_velocities[b].w), bits(expected[b].w));
            }
            for (size_t i = 0; i < count; ++i)
            {
                // Constraints are read by their position in def.contacts, whatever order they were
                // solved in; a reference solver has its only one at 0.
                const s2ContactVelocityConstraint& vc = solver.GetVelocityConstraints()[i];
                const s2ContactVelocityConstraint& reference = alone[i]->GetVelocityConstraints()[0];
                ASSERT_EQ(vc.pointCount, reference.pointCount);
                for (int32_t j = 0; j < vc.pointCount; ++j)
                {
                    SCOPED_TRACE(testing::Message() << "contact " << i << ", point " << j);
                    EXPECT_EQ(bits(vc.points[j].normalImpulse), bits(reference.points[j].normalImpulse));
                    EXPECT_EQ(bits(vc.points[j].tangentImpulse), bits(reference.points[j].tangentImpulse));
                }
            }
            // The stack allocator takes its blocks back in reverse.
            while (!alone.empty())
                alone.pop_back();
        }
    }
}

struct IterationCase
{
    const char* name;
    // Box (or ball) on the ground, or a box on a box on the ground.
    bool ball;
    bool stacked;
    s2Vec2 velocity;
    float spin;
    // Starting value of the accumulated impulse at the first point; point j gets (j + 1) times as
    // much, so 0.05 becomes 0.05 and 0.10.
    float normalImpulse;
    float tangentImpulse;
};

class s2VelocityIterationTest : public s2ContactSolverTest, public testing::WithParamInterface<IterationCase>
{
};

TEST_P(s2VelocityIterationTest, AnIterationMatchesThePointByPointForm)
{
    const IterationCase& c = GetParam();
    if (c.ball)
    {
        AddBall(s2Vec2(0.0f, 0.495f), 0.5f);
    }
    else
    {
        AddBox(s2Vec2(0.0f, 0.505f), 0.01f);
        if (c.stacked)
            AddBox(s2Vec2(0.2f, 1.5f), -0.01f);
    }
    Collide();
    ASSERT_FALSE(m_contacts.empty());
    for (s2Contact* contact : m_contacts)
    {
        s2Manifold* manifold = contact->GetManifold();
        for (int32_t j = 0; j < manifold->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = c.normalImpulse * static_cast<float>(j + 1);
            manifold->points[j].tangentImpulse = c.tangentImpulse;
        }
    }
    for (size_t i = 1; i < m_velocities.size(); ++i)
    {
        // Body i gets i times the velocity and 1/i of the spin: in StackedBoxes the lower box has
        // (-1, -0.5) and 2, the upper one (-2, -1) and 1.
        m_velocities[i].v = static_cast<float>(i) * c.velocity;
        m_velocities[i].w = c.spin / static_cast<float>(i);
    }

    const s2ContactSolverDef def = Def();
    s2ContactSolver solver(&def);
    // WarmStart is not called, so the seeded impulses act only as starting totals and have not
    // been applied to the velocities; the reference reads the same totals.
    solver.InitializeVelocityConstraints();
    const int32_t count = static_cast<int32_t>(m_contacts.size());
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        // Both sides start each iteration from the solver's current state, so rounding differences
        // do not build up from one iteration to the next.
        std::vector<s2Velocity> expected = m_velocities;
        std::vector<s2ContactVelocityConstraint> expectedConstraints(count);
        for (int32_t i = 0; i < count; ++i)
            ReferenceIteration(solver.GetVelocityConstraints()[i], expected, &expectedConstraints[i]);

        // Must come after the reference has read the constraints, since it overwrites their
        // impulses.
        solver.SolveVelocityConstraints();
        for (size_t i = 0; i < m_velocities.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "iteration " << iteration << ", body " << i);
            EXPECT_NEAR(m_velocities[i].v.x, expected[i].v.x, 1e-5f);
            EXPECT_NEAR(m_velocities[i].v.y, expected[i].v.y, 1e-5f);
            EXPECT_NEAR(m_velocities[i].w, expected[i].w, 1e-4f);
        }
        for (int32_t i = 0; i < count; ++i)
        {
            const s2ContactVelocityConstraint& vc = solver.GetVelocityConstraints()[i];
            for (int32_t j = 0; j < vc.pointCount; ++j)
            {
                SCOPED_TRACE(testing::Message() << "iteration " << iteration << ", contact " << i << ", point " << j);
                EXPECT_NEAR(vc.points[j].normalImpulse, expectedConstraints[i].points[j].normalImpulse, 1e-5f);
                EXPECT_NEAR(vc.points[j].tangentImpulse, expectedConstraints[i].points[j].tangentImpulse, 1e-5f);
            }
        }
    }
}

// RollingBall has a single contact point and so takes the one-point branch of the reference
// instead of the two-point block.
INSTANTIATE_TEST_SUITE_P(
    Contacts, s2VelocityIterationTest,
    testing::Values(IterationCase{"SlidingSpinningBox", false, false, s2Vec2(2.0f, -1.0f), 3.0f, 0.05f, 0.02f},
                    IterationCase{"BoxAtRestWarmStarted", false, false, s2Vec2(0.0f, 0.0f), 0.0f, 0.08f, 0.0f},
                    IterationCase{"BoxLiftingOff", false, false, s2Vec2(0.5f, 2.0f), -1.0f, 0.01f, 0.01f},
                    IterationCase{"StackedBoxes", false, true, s2Vec2(-1.0f, -0.5f), 2.0f, 0.1f, -0.03f},
                    IterationCase{"RollingBall", true, false, s2Vec2(3.0f, -0.2f), -4.0f, 0.2f, 0.05f}),
    [](const testing::TestParamInfo<IterationCase>& info) { return std::string(info.param.name); });
} // namespace
