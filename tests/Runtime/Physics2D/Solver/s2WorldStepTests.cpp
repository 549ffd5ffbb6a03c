// Physical scenes stepped through the whole world: resting, stacking,
// bouncing, friction, determinism and the step's schedule.

#include "Runtime/Physics2D/Solver/s2World.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using s2scenes::AddBody;
using s2scenes::AddShape;
using s2scenes::MakeBox;

constexpr float kDt = 1.0f / 60.0f;
constexpr int32_t kVelocityIterations = 8;
constexpr int32_t kPositionIterations = 3;

void StepFor(s2World* world, int steps, float dt = kDt)
{
    for (int i = 0; i < steps; ++i)
        world->Step(dt, kVelocityIterations, kPositionIterations);
}

// Static ground with its top at y = 0.
s2Body* AddGround(s2World* world, float friction = 0.6f, float restitution = 0.0f)
{
    s2Body* ground = AddBody(world, s2_staticBody, s2Vec2());
    // Half extents of 50 and 0.5 around (0, -0.5): the box spans y from -1 to 0.
    const s2PolygonShape box = MakeBox(50.0f, 0.5f, s2Vec2(0.0f, -0.5f));
    s2FixtureDef def;
    def.shape = &box;
    def.friction = friction;
    def.restitution = restitution;
    ground->CreateFixture(&def, true);
    return ground;
}

class s2WorldStepTest : public testing::Test
{
protected:
    std::unique_ptr<s2World> m_world = s2test::MakeWorld();
};

TEST_F(s2WorldStepTest, ADroppedBoxComesToRestAndFallsAsleep)
{
    s2Body* ground = AddGround(m_world.get());
    s2Body* box = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.0f, 2.0f));
    AddShape(box, MakeBox(0.5f, 0.5f));

    // Where the two skins of the contact offset overlap by the linear slop,
    // which position correction leaves alone.
    const float restingHeight = 0.5f + 2.0f * s2_solverSettings.polygonRadius - s2_linearSlop;
    // -1 means not at rest. The first resting step sets 0 and later ones add kDt, so n resting
    // steps in a row leave (n - 1) * kDt; one fast step starts the count again.
    float restedFor = -1.0f;
    bool groundEverAwake = false;
    // The limit of 300 steps is five seconds, so a box that never sleeps fails the check below
    // instead of looping forever.
    for (int i = 0; i < 300 && box->IsAwake(); ++i)
    {
        m_world->Step(kDt, kVelocityIterations, kPositionIterations);
        // Latched on each step, because a ground that woke briefly and slept again would look the
        // same at the end.
        groundEverAwake = groundEverAwake || ground->IsAwake();
        const bool resting = box->GetLinearVelocity().LengthSquared() <=
                             s2_solverSettings.linearSleepTolerance * s2_solverSettings.linearSleepTolerance;
        if (resting && restedFor < 0.0f)
            restedFor = 0.0f;
        else if (resting)
            restedFor += kDt;
        else
            restedFor = -1.0f;
    }

    EXPECT_FALSE(box->IsAwake());
    EXPECT_FALSE(groundEverAwake);
    EXPECT_NEAR(box->GetPosition().y, restingHeight, s2_linearSlop);
    // The added kDt makes up for the first resting step, which counted as 0; 1e-4 absorbs the
    // rounding of the repeated additions.
    EXPECT_GE(restedFor + kDt, s2_solverSettings.timeToSleep - 1e-4f);
    // Compared exactly: a sleeping body must hold a velocity of zero, not merely one below the
    // sleep tolerance.
    EXPECT_EQ(box->GetLinearVelocity(), s2Vec2());
    EXPECT_EQ(ground->GetLinearVelocity(), s2Vec2());
}

TEST_F(s2WorldStepTest, APyramidOfTwentyLayersStaysStanding)
{
    constexpr int kRows = 20;
    // The checks below need the boxes row by row from the bottom, 20 in the first row and one in
    // the last, 210 in all.
    const std::vector<s2Body*> boxes = s2scenes::BuildPyramid(m_world.get(), kRows);
    std::vector<s2Vec2> start;
    for (const s2Body* box : boxes)
        start.push_back(box->GetPosition());

    StepFor(m_world.get(), 600);

    size_t index = 0;
    float previousLayerHeight = -1.0f;
    for (int row = 0; row < kRows; ++row)
    {
        float layerLow = std::numeric_limits<float>::max();
        float layerHigh = -layerLow;
        for (int i = 0; i < kRows - row; ++i, ++index)
        {
            const s2Vec2 p = boxes[index]->GetPosition();
            // Only sideways drift is limited against the start; height is left free here, so the
            // stack may settle.
            EXPECT_LE(std::fabs(p.x - start[index].x), 0.25f) << "row " << row << " box " << i;
            layerLow = std::min(layerLow, p.y);
            layerHigh = std::max(layerHigh, p.y);
        }
        // The lowest centre of a row must lie above the highest centre of the row beneath, so a
        // single box that dropped out of its row fails this.
        EXPECT_GT(layerLow, previousLayerHeight) << "row " << row;
        previousLayerHeight = layerHigh;
    }
}

TEST_F(s2WorldStepTest, ABallOfRestitutionOneReturnsNearItsHeight)
{
    // The ground has restitution 0 and the ball 1, so a return to full height also needs the pair
    // to use the larger value; an average of 0.5 would give back only a quarter of the drop.
    AddGround(m_world.get(), 0.6f, 0.0f);
    s2Body* ball = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.0f, 3.0f));
    s2CircleShape circle;
    circle.m_radius = 0.5f;
    s2FixtureDef def;
    def.shape = &circle;
    def.density = 1.0f;
    def.restitution = 1.0f;
    ball->CreateFixture(&def, true);

    bool bounced = false;
    float apex = 0.0f;
    // The centre falls 2.5 units at gravity 10, which takes about 0.71 s or 42 steps, and rises
    // for as long again. The 240 steps leave ample room for the first apex.
    for (int i = 0; i < 240; ++i)
    {
        const float before = ball->GetLinearVelocity().y;
        m_world->Step(kDt, kVelocityIterations, kPositionIterations);
        if (before < 0.0f && ball->GetLinearVelocity().y > 0.0f)
            bounced = true;
        // Heights count only after the bounce; otherwise the starting height of 3 would satisfy
        // the check by itself.
        if (bounced)
            apex = std::max(apex, ball->GetPosition().y);
        if (bounced && ball->GetLinearVelocity().y < 0.0f)
            break;
    }
    ASSERT_TRUE(bounced);
    EXPECT_NEAR(apex, 3.0f, 0.15f);
}

TEST_F(s2WorldStepTest, AnApproachAtExactlyTheThresholdGetsNoBounce)
{
    // No gravity, so the approach speed at impact is exactly the one given.
    s2World world(s2Vec2(0.0f, 0.0f));
    AddGround(&world, 0.0f, 1.0f);
    struct Case
    {
        float speed;
        bool bounces;
    };
    const float threshold = s2_solverSettings.velocityThreshold;
    // Exactly the threshold must not bounce, so the solver's comparison has to be strict. Twice
    // the threshold shows that the same setup does bounce when it should.
    for (const Case& c : {Case{threshold, false}, Case{2.0f * threshold, true}})
    {
        SCOPED_TRACE(c.speed);
        // The lower face starts 0.02 plus half a step's travel above the ground, so the gap grows
        // with the speed. At speed 2 it is 0.02 + 0.0167 = 0.0367, against 0.0333 travelled in a
        // step.
        s2Body* box = AddBody(&world, s2_dynamicBody, s2Vec2(0.0f, 0.5f + 0.02f + c.speed * kDt * 0.5f));
        s2FixtureDef def;
        const s2PolygonShape shape = MakeBox(0.5f, 0.5f);
        def.shape = &shape;
        def.density = 1.0f;
        def.restitution = 1.0f;
        box->CreateFixture(&def, true);
        box->m_linearVelocity.Set(0.0f, -c.speed);
        for (int i = 0; i < 3; ++i)
            world.Step(kDt, kVelocityIterations, kPositionIterations);
        if (c.bounces)
            EXPECT_GT(box->GetLinearVelocity().y, 0.5f * c.speed);
        else
            EXPECT_LT(box->GetLinearVelocity().y, 0.1f * c.speed);
        // Both cases share one world, so the first box must be gone before the second is placed
        // over the same spot.
        world.DestroyBody(box);
    }
}

// A box on a slope of the given tangent, with friction 0.5 on both sides.
struct SlopeCase
{
    float tangent;
    bool slides;
};

class s2SlopeTest : public testing::TestWithParam<SlopeCase>
{
};

TEST_P(s2SlopeTest, ABoxStaysBelowTheFrictionAndSlidesAbove)
{
    // A box on a slope starts to slide when the tangent of the angle exceeds the friction, so the
    // parameter compares directly with 0.5.
    const float angle = std::atan(GetParam().tangent);
    s2World world(s2Vec2(0.0f, -10.0f));
    s2Body* slope = AddBody(&world, s2_staticBody, s2Vec2(), angle);
    AddShape(slope, MakeBox(20.0f, 0.5f, s2Vec2(0.0f, -0.5f)), 0.0f, 0.5f);
    const s2Rot q(angle);
    // The offset is turned with the slope, which puts the box's lower face parallel to the surface
    // and 0.02 above it.
    s2Body* box = AddBody(&world, s2_dynamicBody, s2Mul(q, s2Vec2(0.0f, 0.52f)), angle);
    AddShape(box, MakeBox(0.5f, 0.5f), 1.0f, 0.5f);
    const s2Vec2 start = box->GetPosition();

    // Two seconds are enough to tell the cases apart: at tangent 0.6 the net acceleration is 10 *
    // 0.857 * (0.6 - 0.5), about 0.86, which covers about 1.7 units.
    StepFor(&world, 120);

    const float travelled = (box->GetPosition() - start).Length();
    if (GetParam().slides)
        EXPECT_GT(travelled, 0.5f);
    else
        EXPECT_LT(travelled, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Tangents, s2SlopeTest,
                         testing::Values(SlopeCase{0.3f, false}, SlopeCase{0.45f, false}, SlopeCase{0.6f, true},
                                         SlopeCase{0.9f, true}));

TEST_F(s2WorldStepTest, APushedBoxDeceleratesAtFrictionTimesGravity)
{
    constexpr float kFriction = 0.5f;
    AddGround(m_world.get(), kFriction);
    s2Body* box = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.0f, 0.515f));
    // Both sides 0.5: the mixed friction is 0.5 too.
    AddShape(box, MakeBox(0.5f, 0.5f), 1.0f, kFriction);
    StepFor(m_world.get(), 30);
    // Writing the velocity field wakes nothing by itself, so the box is woken first in case it
    // fell asleep while settling.
    box->SetAwake(true);
    box->m_linearVelocity.Set(5.0f, 0.0f);

    // The first steps after the push are left out of the measurement. At a deceleration of 5 the
    // box needs 60 steps to stop from speed 5, so it is still moving at about 2.1 when the 35
    // steps are over; a longer window would include standing still and lower the result.
    StepFor(m_world.get(), 5);
    const float v0 = box->GetLinearVelocity().x;
    StepFor(m_world.get(), 30);
    const float v1 = box->GetLinearVelocity().x;
    const float deceleration = (v0 - v1) / (30.0f * kDt);
    EXPECT_NEAR(deceleration, kFriction * 10.0f, 0.25f);
}

// A box sitting on the ground, the contact's points recorded after each solve.
class ImpulseRecorder : public s2ContactListener
{
public:
    void PostSolve(s2Contact* contact, const s2ContactImpulse* impulse) override
    {
        // The two vectors grow together, so entry i of each belongs to the same call. The impulse
        // is copied, which lets the test read it after the callback has returned.
        contacts.push_back(contact);
        impulses.push_back(*impulse);
    }

    std::vector<s2Contact*> contacts;
    std::vector<s2ContactImpulse> impulses;
};

TEST_F(s2WorldStepTest, AFrictionImpulseNeverExceedsFrictionTimesTheNormalImpulse)
{
    ImpulseRecorder recorder;
    m_world->SetContactListener(&recorder);
    AddGround(m_world.get(), 0.4f);
    s2Body* box = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.0f, 0.515f), 0.1f);
    AddShape(box, MakeBox(0.5f, 0.5f), 1.0f, 0.4f);
    // Tilted, spinning and thrown sideways into the ground, the box meets it with changing points
    // and sliding contact rather than in a settled pose.
    box->m_linearVelocity.Set(8.0f, -2.0f);
    box->m_angularVelocity = 3.0f;

    StepFor(m_world.get(), 60);

    ASSERT_FALSE(recorder.impulses.empty());
    const float friction = std::sqrt(0.4f * 0.4f);
    // Without this the limit would also hold for a solver that applied no friction at all.
    bool slid = false;
    for (const s2ContactImpulse& impulse : recorder.impulses)
    {
        for (int32_t j = 0; j < impulse.count; ++j)
        {
            // The factor allows for relative rounding, and the added 1e-7 for points whose normal
            // impulse is zero or nearly so.
            EXPECT_LE(std::fabs(impulse.tangentImpulses[j]), friction * impulse.normalImpulses[j] * 1.0001f + 1e-7f);
            slid = slid || std::fabs(impulse.tangentImpulses[j]) > 0.0f;
        }
    }
    EXPECT_TRUE(slid);
}

// The bits of every body's transform after 600 steps of a busy scene.
std::vector<uint32_t> RunDeterminismScene()
{
    s2World world(s2Vec2(0.0f, -10.0f));
    s2scenes::BuildContainer(&world, 120, 10.0f, 10.0f);
    for (int i = 0; i < 600; ++i)
        world.Step(kDt, kVelocityIterations, kPositionIterations);
    std::vector<uint32_t> bits;
    // Values are collected in list order, so a difference in the order of the bodies fails the
    // comparison as well.
    for (s2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    {
        const s2Transform& xf = body->GetTransform();
        for (float value : {xf.p.x, xf.p.y, xf.q.s, xf.q.c})
        {
            uint32_t word;
            // Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ, while a NaN
            // equals an identical NaN. memcpy reads the bits without breaking the aliasing rules.
            std::memcpy(&word, &value, sizeof(word));
            bits.push_back(word);
        }
    }
    return bits;
}

TEST(s2DeterminismTest, TheSameSceneGivesTheSameBitsTwiceAndInAnotherProcess)
{
    const std::vector<uint32_t> first = RunDeterminismScene();
    const std::vector<uint32_t> second = RunDeterminismScene();
    EXPECT_EQ(first, second);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(fds[0]);
        const std::vector<uint32_t> bits = RunDeterminismScene();
        const size_t bytes = bits.size() * sizeof(uint32_t);
        const ssize_t written = write(fds[1], bits.data(), bytes);
        // _exit ends the child at once, so it neither continues with the remaining tests nor
        // flushes stdio buffers copied from the parent. A short or failed write becomes exit code
        // 1.
        _exit(written == static_cast<ssize_t>(bytes) ? 0 : 1);
    }
    // The parent must give up its own write end, or read would never report the end of the data
    // and the loop below would hang.
    close(fds[1]);
    // One spare word makes output that is too long show up in the received count instead of being
    // cut to the expected size.
    std::vector<uint32_t> other(first.size() + 1);
    size_t received = 0;
    const size_t capacity = other.size() * sizeof(uint32_t);
    for (;;)
    {
        // A pipe may deliver the data in pieces, so each read continues where the last one ended.
        // Reading comes before waitpid because a child blocked on a full pipe could never exit.
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(other.data()) + received, capacity - received);
        if (n <= 0)
            break;
        received += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(received, first.size() * sizeof(uint32_t));
    // Drops the spare word, which would otherwise make the sizes differ.
    other.resize(first.size());
    EXPECT_EQ(first, other);
}

TEST_F(s2WorldStepTest, ANonFiniteBodyNeverHangsOrCrashesAStep)
{
    s2scenes::BuildContainer(m_world.get(), 20, 10.0f, 10.0f);
    StepFor(m_world.get(), 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    int index = 0;
    for (s2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext(), ++index)
    {
        if (body->GetType() != s2_dynamicBody)
            continue;
        // The index advances for skipped bodies too, so the three kinds of bad value follow
        // positions in the whole body list, not among the dynamic bodies alone.
        if (index % 3 == 0)
            body->m_linearVelocity.Set(nan, 1.0f);
        else if (index % 3 == 1)
            body->m_angularVelocity = inf;
        else
        {
            body->m_flags |= s2Body::e_bulletFlag;
            body->m_linearVelocity.Set(-inf, inf);
        }
    }
    StepFor(m_world.get(), 20);
    // Nothing is asserted about the resulting state; the test passes by returning from all 20
    // steps.
    SUCCEED();
}
} // namespace
