/*
 * Checks what surrounds a physics step: when it is refused, which messages it sends, how poses
 * return to the Transforms and how they are smoothed between steps. Tests either call Simulate()
 * directly or go through the player loop's slots, and move time forward through s_Now and
 * m_Time->Update(). The interpolation tests set m_LastSimulationTime by hand to choose the elapsed
 * time, then call InterpolateBodies() and read the Transform. Log entries are gathered per test in
 * m_Log, while Moves() is shared by the whole process and has to be cleared before a recording.
 */
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

#include <cmath>
#include <limits>

using namespace physicskit;

namespace
{
// Compared as a whole with the logged entry, so a change of wording in the runtime must be
// repeated here.
const char kNegativeStep[] = "Physics.Simulate(...) was called with a negative time. This is not supported therefore "
                             "the simulation was not run.";
const char kReentrantStep[] = "Physics.Simulate(...) was called from a physics callback. This is not supported as it "
                              "can cause many side effects therefore the simulation was not run.";

TypeRecord g_MoveWatcherType;

// The names of the game objects told of a move of their Transform, in order.
std::vector<std::string>& Moves()
{
    // Created on first use and kept between tests, because the static callback has no test object
    // to write to.
    static std::vector<std::string> moves;
    return moves;
}

// Records the order in which Transforms move. Its callback is bound to the type once, and each
// instance adds its own name when its game object is told of a change.
class MoveWatcher : public Corva::Component
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_MoveWatcherType; }
    const TypeRecord* GetType() const override { return &g_MoveWatcherType; }

    MoveWatcher(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

    static void OnMoved(Object* receiver, int32_t, MessageData*)
    {
        // The cast holds because the callback is registered for this component's type.
        Moves().push_back(static_cast<MoveWatcher*>(receiver)->GetName());
    }
};

class SimulationStepTest : public PhysicsStepTest
{
protected:
    // Hides the base version of the same name, so it has to call that one itself, and first.
    static void SetUpTestSuite()
    {
        PhysicsStepTest::SetUpTestSuite();
        // GoogleTest runs this for each suite derived from the fixture, but the type and its
        // callback may be registered once per process. The static initializer takes care of that.
        static const bool registered = []
        {
            MakeStandInType(g_MoveWatcherType, TypeRecords::GUILayer, "MoveWatcher", &ProduceObject<MoveWatcher>);
            MessageHandler& handler = GetMessageHandler();
            handler.RegisterCallback(&g_MoveWatcherType, kOnTransformChanged, &MoveWatcher::OnMoved, &TypeRecords::Int);
            // Comes after the registration, so that the new callback is part of what gets
            // resolved.
            handler.ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override
    {
        PhysicsStepTest::SetUp();
        // Starts once the base setup is done, so entries from the setup do not count, and ends
        // before the base teardown for the same reason.
        m_Log.emplace();
    }
    void TearDown() override
    {
        m_Log.reset();
        PhysicsStepTest::TearDown();
    }

    std::vector<LoggedEntries::Entry> Entries() const { return m_Log->Entries(); }

    // A body without gravity moving at the velocity.
    Rigidbody& MakeMovingBody(const char* name, const Vector3f& position, const Vector3f& velocity,
                              uint8_t interpolation)
    {
        Rigidbody& body = MakeBoxBody(name, position);
        body.SetUseGravity(false);
        // Mode 1 shows poses between the last two steps and mode 2 runs ahead of the last one.
        // With 0 the Transform keeps what the step wrote.
        body.SetInterpolation(interpolation);
        body.SetVelocity(velocity);
        return body;
    }

    // Optional, so that SetUp and TearDown decide the lifetime and not the fixture's construction.
    std::optional<LoggedEntries> m_Log;
};

struct RefusedStep
{
    const char* name;
    float step;
};

// Each bad step length must give the one warning and leave time, bodies and queued messages
// untouched.
class RefusedStepTest : public SimulationStepTest, public testing::WithParamInterface<RefusedStep>
{
};

TEST_P(RefusedStepTest, IsWarnedAboutAndRunsNothing)
{
    // Has gravity, so a step that ran in spite of the refusal would lower it.
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
    BoxCollider& box = *body.GetGameObject().QueryComponent<BoxCollider>();
    DeferredColliderMessage pending;
    pending.Queue("Waiting", box, true);
    m_Manager->Simulate(GetParam().step);
    const std::vector<LoggedEntries::Entry> entries = Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kNegativeStep, entries[0].message);
    EXPECT_EQ(kLogModeWarning, entries[0].mode);
    EXPECT_TRUE(pending.IsQueued()) << "the deferred messages wait for a step that runs";
    EXPECT_EQ(0.0f, m_Manager->m_LastSimulationLength);
    EXPECT_TRUE(NearVector(PositionOf(body), Vector3f(0.0f, 5.0f, 0.0f)));
    // No step has taken the record out of the queue, so the test does it before leaving.
    pending.Withdraw();
}

// Zero, NaN and infinity share the warning about negative time, so the check must accept just
// finite lengths above zero.
INSTANTIATE_TEST_SUITE_P(Steps, RefusedStepTest,
                         testing::Values(RefusedStep{"Zero", 0.0f}, RefusedStep{"Negative", -0.02f},
                                         RefusedStep{"NotANumber", std::numeric_limits<float>::quiet_NaN()},
                                         RefusedStep{"Infinite", std::numeric_limits<float>::infinity()}),
                         [](const testing::TestParamInfo<RefusedStep>& info) { return info.param.name; });

TEST_F(SimulationStepTest, AStepFromAPhysicsMessageIsRefusedWithItsWarning)
{
    MakeBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    // The floor's top is at 0.5 and the unit box reaches down to 0.4, so the overlap of 0.1 brings
    // a contact in the very first step.
    Rigidbody& body = MakeBoxBody("Box", Vector3f(0.0f, 0.9f, 0.0f));
    PhysicsReceiver& receiver = Listen(body.GetGameObject(), {&kOnCollisionEnter});
    int inside = 0;
    receiver.hook = [&](PhysicsReceiver&, const MessageId& message)
    {
        // The hook sees whatever the receiver gets; message ids are told apart by their address.
        if (&message != &kOnCollisionEnter)
            return;
        ++inside;
        EXPECT_TRUE(m_Manager->IsInSimulation());
        // The length is valid, so being inside a step is the one reason left to refuse it.
        m_Manager->Simulate(0.02f);
    };
    Step();
    // Without this the test could pass although the hook never ran.
    ASSERT_EQ(1, inside);
    EXPECT_FALSE(m_Manager->IsInSimulation());
    const std::vector<LoggedEntries::Entry> entries = Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kReentrantStep, entries[0].message);
    EXPECT_EQ(kLogModeWarning, entries[0].mode);
    EXPECT_EQ(std::vector<std::string>{"Box<-Floor"}, Received("OnCollisionEnter"));
}

TEST_F(SimulationStepTest, DeferredMessagesAreReportedOncePerTextWithTheirHierarchy)
{
    GameObject& parent = MakeObject("Parent");
    BoxCollider& first = Add<BoxCollider>(MakeObject("First", parent.GetTransformPtr()));
    BoxCollider& second = Add<BoxCollider>(MakeObject("Second"));
    // The flag passed to Queue chooses the log mode: true is reported as a warning, false as an
    // error.
    DeferredColliderMessage records[3];
    records[0].Queue("Odd size", first, true);
    records[1].Queue("Broken shape", second, false);
    // The same text for the same collider again is not reported twice.
    records[2].Queue("Odd size", first, true);
    m_Manager->Simulate(0.02f);
    // The duplicate must leave the queue too, although it is not reported, or it would come up at
    // the next step.
    EXPECT_TRUE(GetPendingColliderMessages().empty());
    const std::vector<LoggedEntries::Entry> entries = Entries();
    ASSERT_EQ(2u, entries.size());
    // The path is built from the root down and added to the queued text, so equal texts on
    // different objects can be told apart.
    EXPECT_EQ("Odd size Scene hierarchy path \"Parent/First\"", entries[0].message);
    EXPECT_EQ(kLogModeWarning, entries[0].mode);
    EXPECT_EQ(first.GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ("Broken shape Scene hierarchy path \"Second\"", entries[1].message);
    EXPECT_EQ(kLogModeError, entries[1].mode);
    EXPECT_EQ(second.GetInstanceID(), entries[1].instanceID);
}

TEST_F(SimulationStepTest, DeferredMessagesAreReportedWithTheKitDown)
{
    GameObject& holder = MakeObject("Holder");
    // An inactive object keeps the collider without a shape, so nothing of this box is in the kit
    // when it is shut down.
    holder.SetActive(false);
    BoxCollider& box = Add<BoxCollider>(holder);
    ASSERT_EQ(nullptr, box.GetShape());
    PhysicsManager::CleanupClass();
    DeferredColliderMessage record;
    record.Queue("Kit down", box, false);
    m_Manager->Simulate(0.02f);
    // The queue is emptied before the step looks for a kit to run. The length below stays 0
    // because no simulation followed.
    EXPECT_FALSE(record.IsQueued());
    ASSERT_EQ(1u, Entries().size());
    EXPECT_EQ("Kit down Scene hierarchy path \"Holder\"", Entries()[0].message);
    EXPECT_EQ(0.0f, m_Manager->m_LastSimulationLength);
}

TEST_F(SimulationStepTest, ASceneOfStaticCollidersNeverRunsTheKit)
{
    BoxCollider& first = MakeBox("First", Vector3f(0.0f, 0.0f, 0.0f));
    // Half a unit from the first box, so the two overlap and would have something to report if the
    // kit ran.
    MakeBox("Second", Vector3f(0.5f, 0.0f, 0.0f));
    Listen(first.GetGameObject(), {&kOnCollisionEnter, &kOnCollisionStay});
    first.SetIsTrigger(true);
    Step(3);
    EXPECT_TRUE(PhysicsMessages().empty());
    // Still 0 after three steps, which shows that they ended before the simulation and not just
    // without messages.
    EXPECT_EQ(0.0f, m_Manager->m_LastSimulationLength) << "the flag and the step time are set together";
    EXPECT_TRUE(Entries().empty());
}

TEST_F(SimulationStepTest, TheStepSlotRunsOnlyWithAutomaticSimulation)
{
    Rigidbody& body = MakeBoxBody("Falling", Vector3f(0.0f, 5.0f, 0.0f));
    // Looked up to make sure the slot is filled; otherwise the still body below would prove
    // nothing.
    PlayerLoopFunction simulate = GetPlayerLoopTable().slots[kPhysicsSimulateSlot];
    ASSERT_NE(nullptr, simulate);
    m_Manager->m_AutoSimulation = false;
    RunSteps(3);
    // Exact equality is fine here, since without a step nothing writes the Transform.
    EXPECT_EQ(5.0f, PositionOf(body).y);
    m_Manager->m_AutoSimulation = true;
    RunSteps(3);
    EXPECT_LT(PositionOf(body).y, 5.0f);
    EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), m_Manager->m_LastSimulationLength);
}

TEST_F(SimulationStepTest, ThePreStepRestoresInterpolatedBodiesOnlyWhenAStepIsDue)
{
    // The phases run only in a playing frame, which a frame of the loop marks; no step is due in it.
    RunFrame(0.0);
    Rigidbody& body = MakeMovingBody("Smooth", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1);
    Rigidbody& plain = MakeMovingBody("Plain", Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 0);
    Step();
    const Vector3f simulated = FromPxVec(body.GetActor()->getGlobalPose().p);
    Transform& transform = *body.GetTransformPtr();
    Transform& plainTransform = *plain.GetTransformPtr();
    const Vector3f away(9.0f, 9.0f, 9.0f);
    // Moves the Transforms without telling the bodies. The actors stay where they are, and the
    // bodies do not count as moved by script.
    transform.SetPositionAndRotationWithoutNotification(away, Quaternionf::identity);
    plainTransform.SetPositionAndRotationWithoutNotification(away, Quaternionf::identity);
    PlayerLoopFunction preStep = GetPlayerLoopTable().slots[kPhysicsPreStepSlot];
    ASSERT_NE(nullptr, preStep);

    // 5 ms fall short of the next fixed step, so the pre-step must leave the displaced pose alone.
    s_Now += 0.005;
    m_Time->Update();
    ASSERT_FALSE(m_Time->IsFixedStepDue());
    preStep();
    EXPECT_TRUE(NearVector(transform.GetPosition(), away));

    // Now 35 ms have passed since the frame, a step is due, and the Transform has to return to the
    // actor's pose before it runs. Otherwise the step would start from a pose that was meant for
    // display.
    s_Now += 0.03;
    m_Time->Update();
    ASSERT_TRUE(m_Time->IsFixedStepDue());
    preStep();
    EXPECT_TRUE(NearVector(transform.GetPosition(), simulated));
    EXPECT_TRUE(NearVector(plainTransform.GetPosition(), away)) << "only interpolated bodies";
}

TEST_F(SimulationStepTest, ThePreStepLeavesTheInterpolationGoingWithoutAStepOfItsOwn)
{
    RunFrame(0.0);
    // Stepped by hand: between the pre-step and the interpolation no step clears anything.
    m_Manager->m_AutoSimulation = false;
    Rigidbody& body = MakeMovingBody("Smooth", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f), 1);
    m_Manager->Simulate(0.02f);
    // A reference and not a copy, so the skip flag and the start pose read below are the current
    // ones.
    const RigidbodyInterpolationInfo& info = *body.GetInterpolationInfo();
    const PxTransform simulated = body.GetActor()->getGlobalPose();
    s_Now += 0.03;
    m_Time->Update();
    ASSERT_TRUE(m_Time->IsFixedStepDue());
    GetPlayerLoopTable().slots[kPhysicsPreStepSlot]();
    EXPECT_TRUE(NearVector(PositionOf(body), FromPxVec(simulated.p)));
    EXPECT_FALSE(info.skip) << "putting the Transform back is no move by hand";
    // 0.01 s into a step of 0.02 s is a fraction of 0.5. The body went from 0 to 2 * 0.02 = 0.04
    // in the step, so it is shown near 0.02.
    m_Manager->m_LastSimulationTime = m_Time->GetCurTime() - 0.01;
    m_Manager->InterpolateBodies();
    EXPECT_TRUE(NearVector(PositionOf(body), (info.position + FromPxVec(simulated.p)) * 0.5f));
}

// ---------------------------------------------------------------------------
// Write-back

TEST_F(SimulationStepTest, ABodyUnderABodyLandsAtItsOwnWorldPose)
{
    Rigidbody& parent = MakeBoxBody("Parent", Vector3f(0.0f, 10.0f, 0.0f));
    parent.SetVelocity(Vector3f(3.0f, 0.0f, 0.0f));
    GameObject& childObject = MakeAt("Child", Vector3f(0.0f, 12.0f, 0.0f), parent.GetTransformPtr());
    Add<SphereCollider>(childObject);
    Rigidbody& child = Add<Rigidbody>(childObject);
    // The parent falls and drifts while the child should do neither, so a motion inherited through
    // the hierarchy would stand out.
    child.SetUseGravity(false);
    Step(5);
    const Vector3f childActor = FromPxVec(child.GetActor()->getGlobalPose().p);
    const Vector3f parentActor = FromPxVec(parent.GetActor()->getGlobalPose().p);
    EXPECT_TRUE(NearVector(PositionOf(parent), parentActor));
    // Were the child written first, the parent's later write would drag it along and away from its
    // actor.
    EXPECT_TRUE(NearVector(PositionOf(child), childActor)) << "written after its parent";
    // The child kept its own motion: it neither fell nor moved sideways.
    EXPECT_NEAR(12.0f, childActor.y, 1e-4f);
    EXPECT_NEAR(0.0f, childActor.x, 1e-4f);
}

TEST_F(SimulationStepTest, AKinematicBodyUnderAMovingBodyGoesWithIt)
{
    Rigidbody& parent = MakeBoxBody("Parent", Vector3f(0.0f, 10.0f, 0.0f));
    parent.SetUseGravity(false);
    parent.SetVelocity(Vector3f(3.0f, 0.0f, 0.0f));
    GameObject& childObject = MakeAt("Child", Vector3f(0.0f, 12.0f, 0.0f), parent.GetTransformPtr());
    Add<SphereCollider>(childObject);
    Rigidbody& child = Add<Rigidbody>(childObject);
    // Unlike the dynamic child above, a kinematic one has no motion of its own and keeps its place
    // relative to the parent.
    child.SetIsKinematic(true);
    Step(5);
    const Vector3f parentActor = FromPxVec(parent.GetActor()->getGlobalPose().p);
    // Five steps at a speed of 3 cover about 0.3; without this distance the checks below could
    // pass for a child left behind.
    ASSERT_GT(parentActor.x, 0.2f);
    // The offset is the starting difference in height, 12 - 10 = 2.
    const Vector3f carried = parentActor + Vector3f(0.0f, 2.0f, 0.0f);
    EXPECT_TRUE(NearVector(PositionOf(child), carried));
    EXPECT_TRUE(NearVector(FromPxVec(child.GetActor()->getGlobalPose().p), carried)) << "its shapes go along";
}

TEST_F(SimulationStepTest, ABodySeventyLevelsDownIsReportedAndWrittenLast)
{
    Transform* parent = nullptr;
    // Builds the chain from the root down, each object under the previous one, to go past the
    // depth that the ordering can represent.
    for (int level = 0; level < 70; ++level)
        parent = MakeObject("Level", parent).GetTransformPtr();
    GameObject& deepObject = MakeObject("Deep", parent);
    Add<BoxCollider>(deepObject);
    Rigidbody& deep = Add<Rigidbody>(deepObject);
    Listen(deepObject, {&kOnDidVelocityChange});
    // At least once and not exactly once, so repeated warnings are accepted.
    EXPECT_LE(1u, m_Log->Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look "
                               "strange"));
    Rigidbody& shallow = MakeBoxBody("Shallow", Vector3f(5.0f, 0.0f, 0.0f));
    Listen(shallow.GetGameObject(), {&kOnDidVelocityChange});
    // Drops messages from the setup, so the order below comes from this one step.
    PhysicsMessages().clear();
    Step();
    // The message order stands for the order of the writes: the body too deep to be sorted comes
    // after the others.
    EXPECT_EQ((std::vector<std::string>{"Shallow<-", "Deep<-"}), Received("OnDidVelocityChange"));
    EXPECT_TRUE(NearVector(PositionOf(deep), FromPxVec(deep.GetActor()->getGlobalPose().p)));
}

TEST_F(SimulationStepTest, TheVelocityMessageGoesOnlyToReceiversWithTheLinearVelocity)
{
    Rigidbody& heard = MakeBoxBody("Heard", Vector3f(0.0f, 5.0f, 0.0f));
    // Points up along y while gravity makes the linear velocity point down, so the sign checked
    // below tells the two apart.
    heard.SetAngularVelocity(Vector3f(0.0f, 3.0f, 0.0f));
    PhysicsReceiver& receiver = Listen(heard.GetGameObject(), {&kOnDidVelocityChange});
    Rigidbody& unheard = MakeBoxBody("Unheard", Vector3f(5.0f, 5.0f, 0.0f));
    // Listens without asking for the velocity message; the count of 1 below shows that it was
    // passed over.
    Listen(unheard.GetGameObject());
    bool collidersQuiet = false;
    receiver.hook = [&](PhysicsReceiver&, const MessageId&)
    {
        // No collider re-poses itself from the write-back.
        const uint32_t boxType = BoxCollider::GetTypeStatic()->runtimeTypeIndex;
        // Sampled inside the write-back, when the colliders' reaction to Transform changes must be
        // off. The kit has already moved their shapes, and a second move from the Transform would
        // be redundant.
        collidersQuiet = !GetMessageHandler().IsMessageSupported(boxType, kOnTransformChanged.messageID) &&
                         !m_Manager->m_TransformMessageEnabled;
    };
    Step();
    ASSERT_EQ(1u, PhysicsMessages().size());
    EXPECT_EQ("Heard", PhysicsMessages()[0].receiver);
    EXPECT_TRUE(NearVector(PhysicsMessages()[0].vector, FromPxVec(heard.GetActor()->getLinearVelocity())));
    EXPECT_LT(PhysicsMessages()[0].vector.y, 0.0f);
    EXPECT_TRUE(collidersQuiet);
    // The switch must be back on after the step, or later moves by script would no longer reach
    // the colliders.
    EXPECT_TRUE(m_Manager->m_TransformMessageEnabled);
}

TEST_F(SimulationStepTest, ATransformDrivenKinematicBodyIsNotWrittenBack)
{
    Rigidbody& body = MakeBoxBody("Driven", Vector3f(1.0f, 2.0f, 3.0f));
    body.SetIsKinematic(true);
    body.TeleportToTransform();
    // Guards the setup: the pose is kept below because of this state and not for lack of a
    // write-back.
    ASSERT_TRUE(body.IsTransformDriven());
    // Only the kit moves: the Transform keeps its pose.
    body.GetActor()->setGlobalPose(PxTransform(PxVec3(7.0f, 7.0f, 7.0f)));
    Step();
    EXPECT_TRUE(NearVector(PositionOf(body), Vector3f(1.0f, 2.0f, 3.0f)));
    // Moved by script it is written back again.
    body.SetPosition(Vector3f(7.0f, 7.0f, 7.0f));
    EXPECT_FALSE(body.IsTransformDriven());
    Step();
    EXPECT_TRUE(NearVector(PositionOf(body), Vector3f(7.0f, 7.0f, 7.0f)));
}

// ---------------------------------------------------------------------------
// Interpolation

TEST_F(SimulationStepTest, AFrameAfterTheStepShowsExtrapolatedAndSimulatedPoses)
{
    Rigidbody& ahead = MakeMovingBody("Ahead", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 2);
    Rigidbody& smooth = MakeMovingBody("Smooth", Vector3f(0.0f, 4.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1);
    m_Manager->Simulate(0.02f);
    s_Now += 0.03;
    m_Time->Update();
    const double elapsed = m_Time->GetCurTime() - m_Manager->m_LastSimulationTime;
    // Longer than the step of 0.02 s on purpose, so the two modes must give different answers.
    ASSERT_NEAR(0.03, elapsed, 1e-6);
    m_Manager->InterpolateBodies();
    const Vector3f aheadActor = FromPxVec(ahead.GetActor()->getGlobalPose().p);
    // Extrapolation uses the full elapsed time: a speed of 1 for 0.03 s adds 0.03 to the actor's
    // position. For the other body the fraction would be 0.03 / 0.02 = 1.5, and it must stop at
    // the simulated pose.
    EXPECT_TRUE(NearVector(PositionOf(ahead), aheadActor + Vector3f(0.03f, 0.0f, 0.0f)));
    EXPECT_TRUE(NearVector(PositionOf(smooth), FromPxVec(smooth.GetActor()->getGlobalPose().p)))
        << "the fraction is clamped to 1";
}

TEST_F(SimulationStepTest, HalfwayBetweenStepsTheBodyIsHalfwayAndTurnedHalfway)
{
    Rigidbody& body = MakeMovingBody("Smooth", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f), 1);
    body.SetAngularVelocity(Vector3f(0.0f, 4.0f, 0.0f));
    m_Manager->Simulate(0.02f);
    m_Manager->m_LastSimulationTime = m_Time->GetCurTime();
    // After a second step the stored start pose is itself a simulated one, already moved and
    // turned, and no longer the pose the body was created with.
    m_Manager->Simulate(0.02f);
    const RigidbodyInterpolationInfo& info = *body.GetInterpolationInfo();
    const PxTransform now = body.GetActor()->getGlobalPose();
    // Half of the 0.02 s step. The body covers about 0.04 to 0.08 in the second step and is shown
    // near 0.06.
    m_Manager->m_LastSimulationTime = m_Time->GetCurTime() - 0.01;
    m_Manager->InterpolateBodies();
    Transform& transform = *body.GetTransformPtr();
    EXPECT_TRUE(NearVector(transform.GetPosition(), (info.position + FromPxVec(now.p)) * 0.5f));
    // Rotations are blended on the sphere, so half the time gives half the angle, here about 0.04
    // of 0.08 radians.
    const Quaternionf expected = Slerp(info.rotation, Quaternionf(now.q.x, now.q.y, now.q.z, now.q.w), 0.5f);
    EXPECT_TRUE(NearQuat(ToPxQuat(transform.GetRotation()), expected));
    EXPECT_FALSE(NearQuat(ToPxQuat(transform.GetRotation()), info.rotation)) << "the body turns between the poses";
}

struct Spin
{
    const char* name;
    float speed;
};

// Covers speeds on both sides of the limit under which the actor's rotation is shown unchanged.
class ExtrapolatedSpinTest : public SimulationStepTest, public testing::WithParamInterface<Spin>
{
};

TEST_P(ExtrapolatedSpinTest, TurnsByTheAngularVelocityAboveTheThreshold)
{
    Rigidbody& body = MakeMovingBody("Spinning", Vector3f(0.0f, 0.0f, 0.0f), Vector3f::zero, 2);
    body.SetAngularVelocity(Vector3f(0.0f, GetParam().speed, 0.0f));
    m_Manager->Simulate(0.02f);
    const PxTransform pose = body.GetActor()->getGlobalPose();
    // Read back from the actor, because damping in the step may have lowered the speed that was
    // set.
    const float speed = body.GetActor()->getAngularVelocity().magnitude();
    m_Manager->m_LastSimulationTime = m_Time->GetCurTime() - 0.015;
    m_Manager->InterpolateBodies();
    const Quaternionf actor(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    Quaternionf expected = actor;
    if (speed > 1e-5f)
        expected = QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), speed * 0.015f) * actor;
    EXPECT_TRUE(NearQuat(ToPxQuat(body.GetTransformPtr()->GetRotation()), expected, 1e-6f));
}

INSTANTIATE_TEST_SUITE_P(Speeds, ExtrapolatedSpinTest,
                         testing::Values(Spin{"Fast", 3.0f}, Spin{"BelowThreshold", 5e-6f}, Spin{"Still", 0.0f}),
                         [](const testing::TestParamInfo<Spin>& info) { return info.param.name; });

TEST_F(SimulationStepTest, ABodyMovedByScriptIsLeftAloneUntilTheNextStep)
{
    Rigidbody& body = MakeMovingBody("Moved", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 2);
    m_Manager->Simulate(0.02f);
    // Marks the body as moved by script. Extrapolating from here would mix the new place with the
    // old motion, so smoothing pauses until a step has run.
    body.SetPosition(Vector3f(0.0f, 6.0f, 0.0f));
    Transform& transform = *body.GetTransformPtr();
    // A pose that differs from the actor's, so that any write by the interpolation is visible.
    transform.SetPositionAndRotationWithoutNotification(Vector3f(4.0f, 4.0f, 4.0f), Quaternionf::identity);
    m_Manager->m_LastSimulationTime = m_Time->GetCurTime() - 0.01;
    m_Manager->InterpolateBodies();
    EXPECT_TRUE(NearVector(transform.GetPosition(), Vector3f(4.0f, 4.0f, 4.0f)));
    m_Manager->Simulate(0.02f);
    m_Manager->m_LastSimulationTime = m_Time->GetCurTime() - 0.01;
    m_Manager->InterpolateBodies();
    // The step has ended the pause, so the Transform leaves (4, 4, 4) for the height set by
    // script. The motion is along x, which leaves y at 6.
    EXPECT_NEAR(6.0f, transform.GetPosition().y, 1e-4f);
}

TEST_F(SimulationStepTest, BodiesAreInterpolatedByDepthAndNewestFirstWithinADepth)
{
    // Mode 0 keeps the parent itself out of the interpolation, but it still puts the other body
    // one level down.
    Rigidbody& parent = MakeMovingBody("Parent", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 0);
    GameObject& deepObject = MakeAt("Deep", Vector3f(0.0f, 5.0f, 0.0f), parent.GetTransformPtr());
    Add<BoxCollider>(deepObject);
    Rigidbody& deep = Add<Rigidbody>(deepObject);
    deep.SetUseGravity(false);
    deep.SetInterpolation(1);
    deep.SetVelocity(Vector3f(0.0f, 1.0f, 0.0f));
    std::vector<Rigidbody*> bodies{&deep};
    for (const char* name : {"First", "Second", "Third"})
        bodies.push_back(&MakeMovingBody(name, Vector3f(3.0f * static_cast<float>(bodies.size()), 0.0f, 0.0f),
                                         Vector3f(1.0f, 0.0f, 0.0f), 1));
    for (Rigidbody* body : bodies)
        Add<MoveWatcher>(body->GetGameObject());
    m_Manager->Simulate(0.02f);
    // The step's own write-back also moves Transforms, and those entries must not count.
    Moves().clear();
    m_Manager->m_LastSimulationTime = m_Time->GetCurTime() - 0.01;
    m_Manager->InterpolateBodies();
    // Deep was created first and still comes last, because depth is looked at before age. Within
    // the same depth the order is the reverse of creation.
    EXPECT_EQ((std::vector<std::string>{"Third", "Second", "First", "Deep"}), Moves());
}

TEST_F(SimulationStepTest, BeforeAnyStepTheSimulatedPoseIsShown)
{
    Rigidbody& body = MakeMovingBody("Fresh", Vector3f(2.0f, 3.0f, 4.0f), Vector3f::zero, 1);
    ASSERT_EQ(0.0f, m_Manager->m_LastSimulationLength);
    // Cleared by hand, so it is not the pause after a move that keeps the pose. With a step length
    // of 0 there is no interval to take a fraction of, and the actor's own pose has to be used.
    body.GetInterpolationInfo()->skip = false;
    m_Manager->InterpolateBodies();
    EXPECT_TRUE(NearVector(PositionOf(body), Vector3f(2.0f, 3.0f, 4.0f)));
}

TEST_F(SimulationStepTest, AnUnknownInterpolationModeIsNone)
{
    Rigidbody& body = MakeMovingBody("Odd", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 7);
    EXPECT_EQ(Rigidbody::kNoInterpolation, body.GetInterpolation());
    // Without a mode no interpolation record exists, so callers have to expect a null pointer
    // here.
    EXPECT_EQ(nullptr, body.GetInterpolationInfo());
    m_Manager->Simulate(0.02f);
    // The pose left by the step's write-back; the interpolation must pass this body over and not
    // change it.
    const Vector3f written = PositionOf(body);
    m_Manager->m_LastSimulationTime = m_Time->GetCurTime() - 0.01;
    m_Manager->InterpolateBodies();
    EXPECT_TRUE(NearVector(PositionOf(body), written));
}
} // namespace
