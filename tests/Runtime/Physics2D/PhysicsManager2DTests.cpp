/*
 * Drives the 2D physics manager and checks what it does with bodies, worlds and the clock,
 * comparing solver bodies with their Transforms. The tests take their world, settings and time
 * manager from the shared fixture and move time in two ways: Step calls Simulate directly and
 * leaves the clock alone, while RunFrame advances the clock and runs the whole player loop. Tests
 * that call Interpolate themselves first advance s_Now and update the time manager, because
 * blending depends on the time since the last step. Contacts and joints are built directly on
 * solver bodies where no component is needed.
 */
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2WheelJoint.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
// Reported compares whole strings, so these texts must match the manager's wording to the letter.
const char kNegativeTimeWarning[] = "Physics2D.Simulate(...) was called with a negative time.  This is not supported "
                                    "therefore the simulation was not run.";
const char kNestedWarning[] = "Physics2D.Simulate(...) was called from a physics callback.  This is not supported "
                              "as it can cause many side effects therefore the simulation was not run.";

// Puts a circle straight on a solver body, with no collider component involved. With the default
// radius of 0.5, two circles overlap when their centres are less than 1 apart, which the contact
// tests below rely on with distances of 0.5 and 0.6.
s2Fixture* AddCircle(s2Body* body, float radius = 0.5f)
{
    s2CircleShape circle;
    circle.m_radius = radius;
    s2FixtureDef def;
    def.shape = &circle;
    def.density = 1.0f;
    return body->CreateFixture(&def, true);
}

// The player loop table outlives a test, so this fixture keeps a copy and puts it back. The copy
// must be taken before the default callbacks are registered, or teardown would restore the changed
// table.
class Physics2DManager : public Physics2DTest
{
protected:
    // The engine's own phases plus the two of the module, as at start-up.
    void SetUp() override
    {
        Physics2DTest::SetUp();
        m_SavedTable = GetPlayerLoopTable();
        RegisterDefaultPlayerLoopCallbacks();
    }
    void TearDown() override
    {
        // Goes before the base teardown, while the settings and the time manager still exist.
        GetPlayerLoopTable() = m_SavedTable;
        Physics2DTest::TearDown();
    }

    PlayerLoopTable m_SavedTable;
};

TEST_F(Physics2DManager, TheSettingsInstallTheTwoPhasesInTheirSlots)
{
    // The slot numbers are written out so that a shift in the table's layout fails here.
    EXPECT_EQ(GetPlayerLoopTable().slots[45], &Physics2DFixedUpdatePhase);
    EXPECT_EQ(GetPlayerLoopTable().slots[52], &Physics2DInterpolatePhase);
}

TEST_F(Physics2DManager, ABodyFallsUnderDefaultGravityAndItsTransformFollowsEachFixedStep)
{
    Rigidbody2D& body = MakeBody("faller", Vector3f(1.0f, 5.0f, 3.0f));
    Transform& transform = *body.GetTransformPtr();
    float lastY = 5.0f;
    for (int frame = 0; frame < 10; ++frame)
    {
        // Advancing by exactly the fixed delta gives one step per frame, so y must drop in every
        // round.
        RunFrame(m_Time->GetFixedDeltaTime());
        const Vector3f position = transform.GetPosition();
        EXPECT_LT(position.y, lastY) << frame;
        EXPECT_EQ(position.x, 1.0f);
        EXPECT_EQ(position.z, 3.0f);
        // Compared without tolerance: for a body without a parent, the write-back must hand over
        // the solver's value unchanged.
        EXPECT_EQ(position.y, body.GetBody()->GetPosition().y);
        lastY = position.y;
    }
    // v = g t after ten steps of 0.02 s.
    EXPECT_NEAR(body.GetVelocity().y, -9.81f * 10 * m_Time->GetFixedDeltaTime(), 1e-3f);
}

TEST_F(Physics2DManager, AnInterpolatingBodySitsBetweenItsPosesInTheUpdatePhase)
{
    Rigidbody2D& body = MakeBody("smooth", Vector3f(0.0f, 10.0f, 0.0f));
    body.SetInterpolation(kInterpolate);
    body.SetVelocity(Vector2f(3.0f, 0.0f));
    Transform& transform = *body.GetTransformPtr();
    // Frames shorter than the fixed step leave the frame clock between steps.
    int checked = 0;
    // Twelve frames of 0.013 s cover 0.156 s, or between seven and eight steps of 0.02 s, so
    // frames fall at varying distances from the last step.
    for (int frame = 0; frame < 12; ++frame)
    {
        RunFrame(0.013);
        // Without a valid previous pose there are no two poses to blend.
        if (!body.IsPreviousPoseValid())
            continue;
        const double dt = manager->GetLastStepLength();
        // Recomputes the blend factor from the manager's public times. A frame 0.006 s after a
        // step of 0.02 s gives t = 0.3, so the expected position is 0.7 of the previous pose plus
        // 0.3 of the current one.
        float t = static_cast<float>((m_Time->GetFrameTime() - manager->GetLastStepTime()) / dt);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const Vector3f expected = body.GetPreviousPose().position * (1.0f - t) + body.GetCurrentPose().position * t;
        EXPECT_NEAR(transform.GetPosition().x, expected.x, 1e-5f) << frame;
        EXPECT_NEAR(transform.GetPosition().y, expected.y, 1e-5f) << frame;
        // At t = 0 or 1 the result is simply one of the two poses and proves no blending, so those
        // frames don't count.
        if (t > 0.0f && t < 1.0f)
            ++checked;
    }
    EXPECT_GT(checked, 3);
}

TEST_F(Physics2DManager, ExtrapolationWithAPendingMoveUsesTheSavedVelocity)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    // Without gravity the velocity stays at 2 along x through both steps, which gives the expected
    // offset a known factor.
    settings->ApplyGravity();
    Rigidbody2D& body = MakeBody("ahead");
    body.SetInterpolation(kExtrapolate);
    body.SetVelocity(Vector2f(2.0f, 0.0f));
    Step(2);
    ASSERT_TRUE(body.IsPreviousPoseValid());
    // The far target would show up clearly if the pending move leaked into the extrapolation.
    body.MovePosition(Vector2f(50.0f, 0.0f));
    ASSERT_TRUE(body.IsMovePositionPending());

    s_Now += 0.01;
    m_Time->Update();
    // Step did not move the clock, so the elapsed time is read from the manager instead of being
    // taken as 0.01. An elapsed time of 0.01 s would put the Transform 0.02 ahead of the current
    // pose.
    const double elapsed = m_Time->GetFrameTime() - manager->GetLastStepTime();
    manager->Interpolate();
    EXPECT_NEAR(body.GetTransformPtr()->GetPosition().x,
                body.GetCurrentPose().position.x + 2.0f * static_cast<float>(elapsed), 1e-5f);
}

TEST_F(Physics2DManager, SimulateRefusesANegativeTime)
{
    Rigidbody2D& body = MakeBody("still", Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(manager->Simulate(-0.01f));
    // An id of 0 is compared literally, meaning a warning tied to no object; -1 would accept any
    // id.
    ASSERT_TRUE(Reported(kNegativeTimeWarning, 0));
    EXPECT_EQ(reports.back().mode & kLogModeWarning, kLogModeWarning);
    EXPECT_EQ(body.GetBody()->GetPosition().y, 1.0f);
    EXPECT_FALSE(manager->IsSimulating());
}

// Calls Simulate from inside the step, as a script's physics callback would.
class ReenteringListener : public s2ContactListener
{
public:
    // The solver calls this in the middle of its step, when the manager still counts as
    // simulating.
    void BeginContact(s2Contact*) override
    {
        ++calls;
        nestedResult = GetPhysicsManager2D()->Simulate(0.02f);
    }
    int calls = 0;
    // Starts as true so that a callback that never ran cannot pass for a refused call.
    bool nestedResult = true;
};

TEST_F(Physics2DManager, SimulateRefusesACallFromInsideTheStep)
{
    s2Body* a = MakeBody("a").GetBody();
    s2Body* b = MakeBody("b", Vector3f(0.5f, 0.0f, 0.0f)).GetBody();
    AddCircle(a);
    AddCircle(b);
    ReenteringListener listener;
    world->SetContactListener(&listener);
    EXPECT_TRUE(manager->Simulate(0.02f));
    // The listener lives on this stack frame, so the world must stop pointing at it before the
    // test ends.
    world->SetContactListener(&s2_defaultListener);
    // The circles overlap from the start and stay so, which makes one begin event for the whole
    // step.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_FALSE(listener.nestedResult);
    EXPECT_TRUE(Reported(kNestedWarning, 0));
    EXPECT_FALSE(manager->IsSimulating());
}

TEST_F(Physics2DManager, SimulateZeroRunsAWholeStep)
{
    Rigidbody2D& first = MakeBody("a");
    Rigidbody2D& second = MakeBody("b", Vector3f(0.5f, 0.0f, 0.0f));
    AddCircle(first.GetBody());
    AddCircle(second.GetBody());
    // A body moved behind the Transform's back is written back even by an empty step.
    second.GetBody()->SetTransform(s2Vec2(0.6f, 0.0f), 0.0f);
    EXPECT_TRUE(manager->Simulate(0.0f));
    // The centres are 0.6 apart and the radii add up to 1, so a step of zero length must still
    // find the pair and mark it as touching.
    EXPECT_EQ(world->GetContactCount(), 1);
    EXPECT_TRUE(world->GetContactList()->IsTouching());
    EXPECT_EQ(second.GetTransformPtr()->GetPosition().x, 0.6f);
}

TEST_F(Physics2DManager, AutomaticSimulationOffLeavesEveryBodyWhereItWas)
{
    for (bool automatic : {false, true})
    {
        SCOPED_TRACE(automatic);
        Rigidbody2D& body = MakeBody("body", Vector3f(0.0f, 2.0f, 0.0f));
        settings->SetAutoSimulation(automatic);
        for (int frame = 0; frame < 3; ++frame)
            RunFrame(m_Time->GetFixedDeltaTime());
        // Comparing with the flag checks both directions: no movement while it is off, and falling
        // while it is on, which shows that these frames do run steps.
        EXPECT_EQ(body.GetTransformPtr()->GetPosition().y < 2.0f, automatic);
        EXPECT_EQ(body.GetBody()->GetPosition().y < 2.0f, automatic);
        DestroyObjectChecked(&body.GetGameObject());
    }
}

TEST_F(Physics2DManager, RecreateWorldIfEmptyKeepsOnlyAWorldWithContent)
{
    enum Content
    {
        kNothing,
        kGroundFixture,
        kSecondBody,
        kJoint
    };
    const struct
    {
        Content content;
        bool recreated;
    } cases[] = {{kNothing, true}, {kGroundFixture, false}, {kSecondBody, false}, {kJoint, false}};
    // Stored in the settings but not applied to the current world, so it can reach only a world
    // created later.
    settings->SetGravity(Vector2f(0.0f, -4.0f));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        manager->CreateWorld(Vector2f(0.0f, 0.0f));
        s2World* before = manager->GetWorld();
        // Marks the old world. A new world might be allocated at the same address, so the
        // recreated case is recognised by gravity and not by a differing pointer.
        before->m_gravity = s2Vec2(7.0f, 7.0f);
        s2Body* ground = manager->GetGroundBody();
        if (c.content == kGroundFixture)
            AddCircle(ground);
        if (c.content == kSecondBody || c.content == kJoint)
        {
            s2BodyDef def;
            def.type = s2_dynamicBody;
            s2Body* other = before->CreateBody(&def);
            if (c.content == kJoint)
            {
                s2WheelJointDef joint;
                joint.Initialize(ground, other, s2Vec2(), s2Vec2(1.0f, 0.0f));
                before->CreateJoint(&joint);
                // Only the joint stays: with two bodies the world would be kept anyway.
                ASSERT_EQ(before->GetJointCount(), 1);
            }
        }
        // Scene unloading ends with the check.
        EngineCallbacks::Get().sceneUnloaded.Invoke(0);
        const s2Vec2 gravity = manager->GetWorld()->GetGravity();
        if (c.recreated)
        {
            EXPECT_EQ(gravity.x, 0.0f);
            EXPECT_EQ(gravity.y, -4.0f);
            // The one body is the new world's own ground body.
            EXPECT_EQ(manager->GetWorld()->GetBodyCount(), 1);
            EXPECT_EQ(manager->GetGroundBody()->GetType(), s2_staticBody);
        }
        else
        {
            EXPECT_EQ(manager->GetWorld(), before);
            EXPECT_EQ(gravity.x, 7.0f);
        }
    }
    // The loop has replaced the world this pointer was set to. Teardown goes through the manager
    // and does not need it.
    world = nullptr;
}

TEST_F(Physics2DManager, BodiesForgetAWorldThatGoesAway)
{
    Rigidbody2D& body = MakeBody("orphan");
    // The frozen axis gives the body a constraint joint as well, so there is a second solver
    // pointer to forget.
    body.SetConstraints(kFreezePositionX);
    manager->CreateWorld(Vector2f(0.0f, -1.0f));
    EXPECT_EQ(body.GetBody(), nullptr);
    EXPECT_EQ(body.GetConstraintJointX(), nullptr);
    // -1 means the body is in no depth list.
    EXPECT_EQ(body.GetDepthListIndex(), -1);
    EXPECT_EQ(body.GetVelocity(), Vector2f(0.0f, 0.0f));
    // Destroying the component afterwards touches nothing of the old world.
    DestroyObjectChecked(&body.GetGameObject());
    EXPECT_EQ(manager->GetWorld()->GetBodyCount(), 1);
}

TEST_F(Physics2DManager, TheModuleInterfaceAnswersForBodies)
{
    Rigidbody2D& body = MakeBody("body");
    body.SetVelocity(Vector2f(1.5f, -2.0f));
    IPhysics2D& module = *GetIPhysics2D();
    EXPECT_EQ(module.GetRigidbodyVelocity(body), Vector2f(1.5f, -2.0f));
    EXPECT_FALSE(module.IsRigidbodyKinematic(body));
    body.SetBodyType(kRigidbodyKinematic);
    EXPECT_TRUE(module.IsRigidbodyKinematic(body));
    // A component that isn't a body gets zero velocity instead of being read as one.
    EXPECT_EQ(module.GetRigidbodyVelocity(*body.GetTransformPtr()), Vector2f(0.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Write-back

using Physics2DWriteBack = Physics2DTest;

TEST_F(Physics2DWriteBack, AParentBodyIsWrittenBeforeItsChild)
{
    Rigidbody2D& parent = MakeBody("parent", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& child = MakeBody("child", Vector3f(1.0f, 0.0f, 0.0f), parent.GetTransformPtr());
    EXPECT_EQ(parent.GetDepthListIndex(), 0);
    EXPECT_EQ(child.GetDepthListIndex(), 1);
    parent.SetVelocity(Vector2f(0.0f, 10.0f));
    child.SetVelocity(Vector2f(-5.0f, 0.0f));
    // In the wrong order, the parent's write would carry the already placed child along by about
    // 10 * 0.02 = 0.2 in y, well over the tolerance below.
    Step(3);
    const s2Vec2 childBody = child.GetBody()->GetPosition();
    const s2Vec2 parentBody = parent.GetBody()->GetPosition();
    EXPECT_EQ(parent.GetTransformPtr()->GetPosition().y, parentBody.y);
    EXPECT_NEAR(child.GetTransformPtr()->GetPosition().x, childBody.x, 1e-5f);
    EXPECT_NEAR(child.GetTransformPtr()->GetPosition().y, childBody.y, 1e-5f);
}

TEST_F(Physics2DWriteBack, DeepBodiesShareTheLastDepthList)
{
    Transform* parent = nullptr;
    // The links sit at depths 0 to 69, so the body lands at depth 70, past the last list index of
    // 63.
    for (int i = 0; i < 70; ++i)
        parent = MakeObject("link", Vector3f(), parent).GetTransformPtr();
    Rigidbody2D& body = MakeBody("deep", Vector3f(), parent);
    EXPECT_EQ(body.GetTransformPtr()->GetDepth(), 70);
    EXPECT_EQ(body.GetDepthListIndex(), 63);
}

TEST_F(Physics2DWriteBack, AStaticBodyUnderAMovedParentIsPutBackEachStep)
{
    Rigidbody2D& parent = MakeBody("parent");
    Rigidbody2D& child = MakeBody("fixed", Vector3f(2.0f, 0.0f, 0.0f), parent.GetTransformPtr());
    child.SetBodyType(kRigidbodyStatic);
    Step(5);
    // Makes sure the parent really fell. Five steps move it several hundredths of a unit, and the
    // hierarchy would take the static child down with it if the step did not write the child back.
    ASSERT_LT(parent.GetTransformPtr()->GetPosition().y, -0.01f);
    EXPECT_EQ(child.GetTransformPtr()->GetPosition().x, 2.0f);
    EXPECT_NEAR(child.GetTransformPtr()->GetPosition().y, 0.0f, 1e-6f);
    EXPECT_EQ(child.GetBody()->GetPosition().y, 0.0f);
}

TEST_F(Physics2DWriteBack, ATeleportThroughTheTransformResetsThePoses)
{
    Rigidbody2D& body = MakeBody("jumper");
    body.SetInterpolation(kInterpolate);
    Step(3);
    ASSERT_TRUE(body.IsPreviousPoseValid());
    body.GetTransformPtr()->SetPosition(Vector3f(10.0f, 10.0f, 0.0f));
    // A previous pose that stayed valid would make the next Interpolate draw the body somewhere
    // between the old place and the new one.
    EXPECT_FALSE(body.IsPreviousPoseValid());
    EXPECT_EQ(body.GetBody()->GetPosition().x, 10.0f);
    EXPECT_EQ(body.GetCurrentPose().position, Vector3f(10.0f, 10.0f, 0.0f));
    s_Now += 0.01;
    m_Time->Update();
    manager->Interpolate();
    EXPECT_EQ(body.GetTransformPtr()->GetPosition(), Vector3f(10.0f, 10.0f, 0.0f));
}

// The parameter says whether the body is put to sleep before interpolation.
class Physics2DInterpolationSleep : public Physics2DTest, public testing::WithParamInterface<bool>
{
};

TEST_P(Physics2DInterpolationSleep, ASleepingInterpolatingBodyIsLeftAlone)
{
    const bool asleep = GetParam();
    Rigidbody2D& body = MakeBody("sleeper", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetInterpolation(kInterpolate);
    body.SetVelocity(Vector2f(10.0f, 0.0f));
    Step(2);
    ASSERT_TRUE(body.IsPreviousPoseValid());
    // If both poses were equal, blending would leave x unchanged and the two cases could not be
    // told apart.
    ASSERT_NE(body.GetPreviousPose().position.x, body.GetCurrentPose().position.x);
    if (asleep)
        body.Sleep();
    const float current = body.GetCurrentPose().position.x;
    s_Now += 0.01;
    m_Time->Update();
    const double t = (m_Time->GetFrameTime() - manager->GetLastStepTime()) / manager->GetLastStepLength();
    // Strictly between the poses, a blend cannot land on the current one. The body covers 0.2 per
    // step, so t = 0.5 would place it 0.1 behind.
    ASSERT_GT(t, 0.0);
    ASSERT_LT(t, 1.0);
    manager->Interpolate();
    // Asleep, the Transform keeps exactly what the last step wrote; awake, it must have moved off
    // it.
    EXPECT_EQ(body.GetTransformPtr()->GetPosition().x == current, asleep);
}

INSTANTIATE_TEST_SUITE_P(AwakeAndAsleep, Physics2DInterpolationSleep, testing::Bool());

TEST_F(Physics2DWriteBack, ABodyWithInfiniteVelocityIsAtTheOriginAfterTheNextStep)
{
    Rigidbody2D& body = MakeBody("runaway", Vector3f(3.0f, 4.0f, 2.0f));
    // Set directly on the solver body, so the step itself has to cope with the value.
    body.GetBody()->m_linearVelocity = s2Vec2(std::numeric_limits<float>::infinity(), 0.0f);
    Step();
    EXPECT_EQ(body.GetTransformPtr()->GetPosition(), Vector3f(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(body.GetBody()->GetPosition().x, 0.0f);
    EXPECT_EQ(body.GetBody()->GetLinearVelocity().x, 0.0f);
    bool warned = false;
    // Matches the body's id and the warning bit, leaving the wording open.
    for (const Physics2DReport& report : reports)
        warned |= report.instanceID == body.GetInstanceID() && (report.mode & kLogModeWarning) != 0;
    EXPECT_TRUE(warned);
}

TEST_F(Physics2DWriteBack, TheWriteKeepsTiltAndZ)
{
    Rigidbody2D& body = MakeBody("tilted", Vector3f(0.0f, 0.0f, 5.0f));
    const Quaternionf tilt = QuaternionFromAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), 0.5f);
    body.GetTransformPtr()->SetRotation(tilt);
    body.GetBody()->m_angularVelocity = 1.0f;
    Step();
    const Quaternionf rotation = body.GetTransformPtr()->GetRotation();
    // The tilt about X survives: the turned X axis keeps its Y-Z angle.
    const Vector3f up = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    // cos(0.5) is about 0.878. A rotation rebuilt from the solver angle alone would give 1.
    EXPECT_NEAR(up.z, std::cos(0.5f), 1e-4f);
    EXPECT_NEAR(ZAngleOfRotation(rotation), body.GetBody()->GetAngle(), 1e-4f);
    EXPECT_EQ(body.GetTransformPtr()->GetPosition().z, 5.0f);
}
} // namespace

namespace
{
using Physics2DUntiltedWrite = Physics2DTest;

// Untilted start rotations, written as either of a turn's two quaternions.
TEST_F(Physics2DUntiltedWrite, TheWriteTurnsAboutZOnly)
{
    // The case starting at a half turn ends near 3.18 and so crosses the wrap-around, while 3.0
    // with a spin of 5 stops just short of it at about 3.1.
    const struct
    {
        float startAngle;
        bool negated;
        float angularVelocity;
    } cases[] = {{0.0f, false, 1.0f},  {0.0f, true, -1.0f},        {3.0f, false, 5.0f},
                 {-3.0f, true, -5.0f}, {3.14159265f, false, 2.0f}, {1.0f, true, 0.0f}};
    for (const auto& c : cases)
    {
        // Bodies from earlier rounds stay in the world, but without colliders they cannot touch
        // this one.
        Rigidbody2D& body = MakeBody("turning", Vector3f(0.0f, 0.0f, 0.0f));
        Quaternionf start = QuaternionFromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), c.startAngle);
        if (c.negated)
            start = Quaternionf(-start.x, -start.y, -start.z, -start.w);
        body.GetTransformPtr()->SetRotation(start);
        body.GetBody()->m_angularVelocity = c.angularVelocity;
        Step();
        const Quaternionf rotation = body.GetTransformPtr()->GetRotation();
        const Vector3f up = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(up.z, 1.0f, 1e-5f) << c.startAngle;
        const Vector3f right = RotateVectorByQuat(rotation, Vector3f(1.0f, 0.0f, 0.0f));
        // atan2 answers within half a turn either way, while the solver angle may run past it. The
        // remainder folds 3.18 to about -3.10 so that both sides use the same range.
        EXPECT_NEAR(std::atan2(right.y, right.x), std::remainder(body.GetBody()->GetAngle(), 6.2831853f), 1e-4f)
            << c.startAngle;
    }
}
} // namespace
