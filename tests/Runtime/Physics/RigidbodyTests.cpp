/*
 * Checks that a Rigidbody and the PhysX actor behind it agree on mass, forces, constraints,
 * inertia, pose and lifetime. Most tests call the body and then read the actor directly, so a
 * value that reached just one of the two is noticed. Shared helpers build a body without gravity,
 * which leaves the tested call as the source of motion. Value tables drive the parameterized
 * suites for mass, force modes, refusals and transform changes. Calls that change the actor at
 * once are checked without a step, while forces and kinematic targets need a Step() before their
 * result can be read.
 */
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

#include <cmath>
#include <limits>

using namespace physicskit;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class RigidbodyTest : public PhysicsStepTest
{
protected:
    // A body without gravity on a unit box.
    Rigidbody& MakeFloatingBody(const char* name, const Vector3f& position = Vector3f::zero)
    {
        // The box gives the body a solid collider, so mass and inertia come from a real shape.
        Rigidbody& body = MakeBoxBody(name, position);
        body.SetUseGravity(false);
        return body;
    }
    // Reads the kit's pose and not the Transform's, so a test can see the two differ.
    static Vector3f ActorPosition(const Rigidbody& body) { return FromPxVec(body.GetActor()->getGlobalPose().p); }
    static Quaternionf ActorRotation(const Rigidbody& body)
    {
        const PxQuat q = body.GetActor()->getGlobalPose().q;
        // Both quaternion types take x, y, z, w in this order, so the components pass straight
        // across.
        return Quaternionf(q.x, q.y, q.z, q.w);
    }
};

// ---------------------------------------------------------------------------
// Mass and forces

struct MassCase
{
    // Becomes the suffix of the test's name, so GoogleTest needs it unique in its list and made of
    // letters and digits.
    const char* name;
    float requested;
    // Not looked at when refused is set, which is why those cases carry a 0 here.
    float stored;
    // A refusal keeps the previous mass and logs one entry; clamping changes the value silently.
    bool refused;
};

class MassTest : public RigidbodyTest, public testing::WithParamInterface<MassCase>
{
};

TEST_P(MassTest, IsClampedToItsRange)
{
    Rigidbody& body = MakeFloatingBody("Body");
    // No case stores 3, so finding 3 afterwards proves that the earlier mass survived a refusal.
    body.SetMass(3.0f);
    // Created after the setup, so the count covers the tested call alone.
    LoggedEntries log;
    body.SetMass(GetParam().requested);
    const float expected = GetParam().refused ? 3.0f : GetParam().stored;
    EXPECT_FLOAT_EQ(expected, body.GetMass());
    // The actor must hold the same clamped value as the body, or the simulation would run with
    // another mass than the one reported.
    EXPECT_FLOAT_EQ(expected, body.GetActor()->getMass());
    EXPECT_EQ(GetParam().refused ? 1u : 0u, log.Size());
}

// Finite values are pulled into the range from 1e-7 to 1e9: 0 is stored as 1e-7 and 1e12 as 1e9.
// NaN and infinity have no nearest usable value here and are turned down, leaving the 3 set
// before.
INSTANTIATE_TEST_SUITE_P(Masses, MassTest,
                         testing::Values(MassCase{"Zero", 0.0f, 1e-7f, false}, MassCase{"Huge", 1e12f, 1e9f, false},
                                         MassCase{"Plain", 2.0f, 2.0f, false}, MassCase{"NotANumber", kNaN, 0, true},
                                         MassCase{"Infinite", kInfinity, 0, true}),
                         [](const testing::TestParamInfo<MassCase>& info) { return info.param.name; });

struct ForceCase
{
    const char* name;
    // The raw integer passed to AddForce; the table also holds numbers that select no mode of
    // their own.
    int32_t mode;
    // The velocity change of a body of mass 2 from (1, 0, 0) in one step of 0.02 s.
    float velocity;
};

class ForceModeTest : public RigidbodyTest, public testing::WithParamInterface<ForceCase>
{
};

TEST_P(ForceModeTest, EachModeReachesTheKitConverted)
{
    Rigidbody& body = MakeFloatingBody("Pushed");
    body.SetMass(2.0f);
    body.AddForce(Vector3f(1.0f, 0.0f, 0.0f), GetParam().mode);
    // The kit gathers forces and applies them when it simulates, so the velocity is read after one
    // step.
    Step();
    EXPECT_NEAR(GetParam().velocity, body.GetVelocity().x, 1e-5f);
}

// With force 1, mass 2 and a step of 0.02 s, mode 0 gives 1 / 2 * 0.02 = 0.01 and mode 1 gives 1 /
// 2 = 0.5. Modes 2 and 5 leave the mass out: 1 and 1 * 0.02 = 0.02. The numbers 3, 4 and 9 must
// end up with the result of a plain force.
INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         testing::Values(ForceCase{"Force", 0, 0.01f}, ForceCase{"Impulse", 1, 0.5f},
                                         ForceCase{"VelocityChange", 2, 1.0f}, ForceCase{"Three", 3, 0.01f},
                                         ForceCase{"Four", 4, 0.01f}, ForceCase{"Acceleration", 5, 0.02f},
                                         ForceCase{"Other", 9, 0.01f}),
                         [](const testing::TestParamInfo<ForceCase>& info) { return info.param.name; });

TEST_F(RigidbodyTest, KinematicAndOutOfSceneBodiesTakeNoForce)
{
    Rigidbody& kinematic = MakeFloatingBody("Kinematic");
    kinematic.SetIsKinematic(true);
    Rigidbody& away = MakeFloatingBody("Away", Vector3f(5.0f, 0.0f, 0.0f));
    // Deactivating the game object takes the actor out of the scene while the body itself stays
    // usable.
    away.GetGameObject().SetActive(false);
    ASSERT_FALSE(away.IsInScene());
    LoggedEntries log;
    kinematic.AddForce(Vector3f(1.0f, 0.0f, 0.0f), 1);
    away.AddForce(Vector3f(1.0f, 0.0f, 0.0f), 1);
    // Brought back before the step, so a push that had been stored for later would show up as
    // velocity.
    away.GetGameObject().SetActive(true);
    Step();
    EXPECT_EQ(0.0f, kinematic.GetVelocity().x);
    EXPECT_EQ(0.0f, away.GetVelocity().x);
    EXPECT_EQ(0u, log.Size()) << "the kit's own refusals are never reached";
}

TEST_F(RigidbodyTest, ABodyWithOnlyTriggersGetsUnitInertiaAtTheOrigin)
{
    GameObject& gameObject = MakeObject("Sensor");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    box.SetSize(Vector3f(4.0f, 1.0f, 1.0f));
    box.SetCenter(Vector3f(2.0f, 0.0f, 0.0f));
    // The solid box spans x from 0 to 4, which puts the centre of mass near 2. This makes sure the
    // zero expected below is a change and not the starting value.
    ASSERT_GT(body.GetActor()->getCMassLocalPose().p.x, 1.0f);
    // A trigger has no mass to distribute, so no shape is left to compute inertia from. The body
    // then falls back to an inertia of 1 on each axis around its origin, while the mass stays the
    // requested 5.
    box.SetIsTrigger(true);
    body.SetMass(5.0f);
    EXPECT_TRUE(NearVector(FromPxVec(body.GetActor()->getMassSpaceInertiaTensor()), Vector3f::one));
    EXPECT_TRUE(NearVector(FromPxVec(body.GetActor()->getCMassLocalPose().p), Vector3f::zero));
    EXPECT_FLOAT_EQ(5.0f, body.GetActor()->getMass());
}

// ---------------------------------------------------------------------------
// Constraints

TEST_F(RigidbodyTest, AFrozenHeightKeepsTheCentreOfMassUpAndTheBodyStill)
{
    // Gravity stays on here, so both the fall and the upward speed of 2 must be held back by the
    // constraint.
    Rigidbody& body = MakeBoxBody("Frozen", Vector3f(0.0f, 5.0f, 0.0f));
    body.SetVelocity(Vector3f(1.0f, 2.0f, 0.0f));
    // Set after the velocity, so the test also covers a speed along y that the body already had
    // when the axis was frozen.
    body.SetConstraints(Rigidbody::kFreezePositionY);
    RunSteps(10);
    EXPECT_NEAR(5.0f, PositionOf(body).y, 1e-4f);
    EXPECT_EQ(0.0f, body.GetVelocity().y);
    // Ten steps of 0.02 s at a speed of 1 cover about 0.2, so 0.1 leaves room for damping.
    EXPECT_GT(PositionOf(body).x, 0.1f) << "the other axes move";
}

TEST_F(RigidbodyTest, FrozenRotationAxesNeverTurn)
{
    Rigidbody& body = MakeFloatingBody("Steady");
    body.SetConstraints(Rigidbody::kFreezeRotation);
    body.SetAngularVelocity(Vector3f(3.0f, 2.0f, 1.0f));
    // Checked before any step: the frozen axes are dropped when the velocity is set, not later by
    // the solver.
    EXPECT_TRUE(NearVector(body.GetAngularVelocity(), Vector3f::zero));
    for (int i = 0; i < 10; ++i)
    {
        // Goes straight to the actor and pushes off centre. The lever (0.5, 0.5, 0) with the force
        // (0, 0, 50) makes a torque of (25, -25, 0), which would turn a free body visibly.
        PxRigidBodyExt::addForceAtPos(*body.GetActor(), PxVec3(0.0f, 0.0f, 50.0f), PxVec3(0.5f, 0.5f, 0.0f));
        Step();
    }
    EXPECT_TRUE(NearQuat(ToPxQuat(body.GetTransformPtr()->GetRotation()), Quaternionf::identity));
    // Shows that the pushes did arrive, so the unchanged rotation is not due to a force that was
    // lost.
    EXPECT_GT(body.GetVelocity().z, 1.0f);
}

// ---------------------------------------------------------------------------
// Refusals

struct Refusal
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*call)(Rigidbody& body);
    // A fragment searched for inside the logged text, so it may be one word or a full sentence.
    const char* message;
};

// Each case makes one bad call on a body in a known state. It must leave exactly one error naming
// the body, and pose, inertia and velocity as they were.
class RefusalTest : public RigidbodyTest, public testing::WithParamInterface<Refusal>
{
};

TEST_P(RefusalTest, IsReportedWithTheBodyAndChangesNothing)
{
    Rigidbody& body = MakeFloatingBody("Body", Vector3f(1.0f, 2.0f, 3.0f));
    body.SetVelocity(Vector3f(0.5f, 0.0f, 0.0f));
    // Pose and inertia are later compared with exact equality: a refused call may not even rewrite
    // them with rounded values.
    const PxTransform pose = body.GetActor()->getGlobalPose();
    const PxVec3 inertia = body.GetActor()->getMassSpaceInertiaTensor();
    LoggedEntries log;
    GetParam().call(body);
    const std::vector<LoggedEntries::Entry> entries = log.Entries();
    // Stops the test here when the count differs, since entries[0] is read next.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogModeError, entries[0].mode);
    EXPECT_EQ(body.GetInstanceID(), entries[0].instanceID);
    EXPECT_NE(std::string::npos, entries[0].message.find(GetParam().message)) << entries[0].message;
    EXPECT_TRUE(pose == body.GetActor()->getGlobalPose());
    EXPECT_TRUE(inertia == body.GetActor()->getMassSpaceInertiaTensor());
    EXPECT_TRUE(NearVector(body.GetVelocity(), Vector3f(0.5f, 0.0f, 0.0f)));
}

// The table covers both wrong and non-finite input. A quaternion of length 1.02 is already too
// long, and a single zero component is enough to refuse an inertia tensor. The NaN cases need
// checks that fail for NaN, because every ordered comparison with it is false. The message
// fragments must match the runtime's wording letter for letter.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusalTest,
    testing::Values(
        Refusal{"LongRotation", [](Rigidbody& b) { b.SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.02f)); },
                "Rotation quaternions must be unit length."},
        Refusal{"NaNRotation", [](Rigidbody& b) { b.SetRotation(Quaternionf(kNaN, 0.0f, 0.0f, 1.0f)); },
                "Rotation quaternions must be unit length."},
        Refusal{"MoveRotation", [](Rigidbody& b) { b.MoveRotation(Quaternionf(0.0f, 0.0f, 0.0f, 0.5f)); },
                "Rotation quaternions must be unit length."},
        Refusal{"FlatInertia", [](Rigidbody& b) { b.SetInertiaTensor(Vector3f(1.0f, 0.0f, 1.0f)); },
                "Inertia tensor must be larger then zero in all coordinates."},
        Refusal{"NaNInertia", [](Rigidbody& b) { b.SetInertiaTensor(Vector3f(kNaN, 1.0f, 1.0f)); },
                "Inertia tensor must be larger then zero in all coordinates."},
        Refusal{"NaNPosition", [](Rigidbody& b) { b.SetPosition(Vector3f(kNaN, 0.0f, 0.0f)); }, "position"},
        Refusal{"InfiniteVelocity", [](Rigidbody& b) { b.SetVelocity(Vector3f(0.0f, kInfinity, 0.0f)); }, "velocity"},
        Refusal{"NaNAngularVelocity", [](Rigidbody& b) { b.SetAngularVelocity(Vector3f(0.0f, 0.0f, kNaN)); },
                "angular velocity"},
        Refusal{"NaNForce", [](Rigidbody& b) { b.AddForce(Vector3f(kNaN, 0.0f, 0.0f), 1); }, "force"},
        Refusal{"NaNCentre", [](Rigidbody& b) { b.SetCenterOfMass(Vector3f(0.0f, kNaN, 0.0f)); }, "center of mass"},
        Refusal{"NaNDrag", [](Rigidbody& b) { b.SetDrag(kNaN); }, "drag"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(RigidbodyTest, ARefusedInertiaStillEndsTheAutomaticInertia)
{
    Rigidbody& body = MakeFloatingBody("Body");
    LogCapture quiet;
    // The negative component makes the call fail, yet it still switches the body over to an
    // inertia set by hand. The snapshot is taken after the call, so it holds the tensor that a
    // later mass must leave alone.
    body.SetInertiaTensor(Vector3f(-1.0f, 1.0f, 1.0f));
    const PxVec3 before = body.GetActor()->getMassSpaceInertiaTensor();
    // With automatic inertia a new mass would compute a new tensor.
    body.SetMass(50.0f);
    EXPECT_TRUE(before == body.GetActor()->getMassSpaceInertiaTensor());
}

// ---------------------------------------------------------------------------
// Kinematic state and the actor's life

TEST_F(RigidbodyTest, TheKinematicStateIsReadBackFromTheKit)
{
    Rigidbody& body = MakeFloatingBody("Body");
    body.SetIsKinematic(true);
    // A simulated height field only sits on a static or kinematic actor: the kit refuses to let go.
    PxHeightField* field = nullptr;
    // Hands the height field back through the last argument, since the test has to release it
    // itself.
    PxShape* shape = AttachFlatHeightField(*body.GetActor(), PxShapeFlag::eSIMULATION_SHAPE, field);
    ASSERT_NE(nullptr, shape);
    {
        LogCapture quiet;
        body.SetIsKinematic(false);
    }
    // The kit kept the actor kinematic, and the body must report that state and not the one it was
    // asked for.
    EXPECT_TRUE(body.GetIsKinematic());
    // Removing the shape takes away the reason for the kit's refusal, so the same call succeeds
    // below. The field is released after the detach, when the actor no longer uses it.
    body.GetActor()->detachShape(*shape);
    field->release();
    body.SetIsKinematic(false);
    EXPECT_FALSE(body.GetIsKinematic());
}

TEST_F(RigidbodyTest, TheActorKeepsItsStateAcrossDeactivation)
{
    Rigidbody& body = MakeFloatingBody("Body");
    body.SetInertiaTensor(Vector3f(2.0f, 3.0f, 4.0f));
    body.SetCenterOfMass(Vector3f(0.1f, 0.2f, 0.3f));
    body.SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    body.SetAngularVelocity(Vector3f(0.5f, 0.25f, 0.125f));
    // Valid for the setup only: deactivation may replace the actor, so the checks fetch it from
    // the body again.
    PxRigidDynamic* first = body.GetActor();
    // These four limits are set on the actor without telling the body, so they survive only if
    // they are carried from the old actor to the new one.
    first->setSolverIterationCounts(9, 3);
    first->setSleepThreshold(0.25f);
    first->setMaxAngularVelocity(20.0f);
    first->setMaxDepenetrationVelocity(4.0f);

    // Runs the same checks outside and inside the scene; the trace text tells which pass failed.
    auto expectKept = [&](const char* when)
    {
        SCOPED_TRACE(when);
        PxRigidDynamic* actor = body.GetActor();
        // A fatal failure leaves just this lambda, which must return void for it, and the test
        // itself goes on.
        ASSERT_NE(nullptr, actor);
        EXPECT_TRUE(NearVector(FromPxVec(actor->getMassSpaceInertiaTensor()), Vector3f(2.0f, 3.0f, 4.0f)));
        EXPECT_TRUE(NearVector(FromPxVec(actor->getCMassLocalPose().p), Vector3f(0.1f, 0.2f, 0.3f)));
        EXPECT_TRUE(NearVector(body.GetVelocity(), Vector3f(1.0f, 2.0f, 3.0f)));
        EXPECT_TRUE(NearVector(body.GetAngularVelocity(), Vector3f(0.5f, 0.25f, 0.125f)));
        PxU32 position = 0, velocity = 0;
        actor->getSolverIterationCounts(position, velocity);
        EXPECT_EQ(9u, position);
        EXPECT_EQ(3u, velocity);
        EXPECT_FLOAT_EQ(0.25f, actor->getSleepThreshold());
        EXPECT_FLOAT_EQ(20.0f, actor->getMaxAngularVelocity());
        EXPECT_FLOAT_EQ(4.0f, actor->getMaxDepenetrationVelocity());
        EXPECT_TRUE(actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) << "gravity stays off";
    };
    body.GetGameObject().SetActive(false);
    EXPECT_FALSE(body.IsInScene());
    expectKept("outside the scene");
    body.GetGameObject().SetActive(true);
    EXPECT_TRUE(body.IsInScene());
    expectKept("back in the scene");
    BoxCollider& box = *body.GetGameObject().QueryComponent<BoxCollider>();
    // Compares with the current actor, so a shape still attached to the one from before the
    // deactivation would fail.
    EXPECT_EQ(body.GetActor(), ActorOf(box)) << "the collider came back to the new actor";
}

TEST_F(RigidbodyTest, ARemovedBodysCollidersJoinTheNextBodyUpOrBecomeStatic)
{
    Rigidbody& parent = MakeFloatingBody("Parent");
    GameObject& childObject = MakeAt("Child", Vector3f(0.0f, 2.0f, 0.0f), parent.GetTransformPtr());
    // Added before the body on purpose: a new Rigidbody has to take over a collider that already
    // exists.
    SphereCollider& sphere = Add<SphereCollider>(childObject);
    Rigidbody& child = Add<Rigidbody>(childObject);
    ASSERT_EQ(&child, sphere.GetAttachedRigidbody());
    // The sphere must look further up the hierarchy and find the parent's body, with a shape on it
    // again.
    DestroyObjectChecked(&child);
    ASSERT_NE(nullptr, sphere.GetShape());
    EXPECT_EQ(&parent, sphere.GetAttachedRigidbody());
    DestroyObjectChecked(&parent);
    ASSERT_NE(nullptr, sphere.GetShape());
    EXPECT_EQ(nullptr, sphere.GetAttachedRigidbody());
    // With no body above it the sphere still needs an actor in the scene, or it would stop
    // colliding.
    EXPECT_EQ(GetPhysicsScene(), ActorOf(sphere)->getScene());
}

TEST_F(RigidbodyTest, ABodyDestroyedWithItsGameObjectLeavesNoActorBehind)
{
    Rigidbody& body = MakeFloatingBody("Gone");
    // Counts static actors as well as dynamic ones. If the box had moved to a static actor during
    // the destruction, the dynamic count alone would still drop by one and hide it.
    const PxU32 actors = GetPhysicsScene()->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC |
                                                        PxActorTypeSelectionFlag::eRIGID_STATIC);
    DestroyObjectChecked(&body.GetGameObject());
    EXPECT_EQ(actors - 1, GetPhysicsScene()->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC |
                                                         PxActorTypeSelectionFlag::eRIGID_STATIC));
}

TEST_F(RigidbodyTest, ActivationAsksEveryDescendantToRecreateItsCollider)
{
    Rigidbody& body = MakeFloatingBody("Body");
    GameObject& child = MakeObject("Child", body.GetTransformPtr());
    GameObject& grandchild = MakeObject("Grandchild", child.GetTransformPtr());
    // Listeners sit on three levels, so stopping after the direct children would be noticed.
    for (GameObject* gameObject : {&body.GetGameObject(), &child, &grandchild})
        Listen(*gameObject);
    // With 0 no message may go out; with 8 the same call sends it to the body's object first and
    // then down the hierarchy.
    body.AfterLoad(0);
    EXPECT_TRUE(Received("ForceRecreateCollider").empty());
    body.AfterLoad(8);
    EXPECT_EQ((std::vector<std::string>{"Body<-", "Child<-", "Grandchild<-"}), Received("ForceRecreateCollider"));
}

TEST_F(RigidbodyTest, TheStoredFormIsVersionTwoWithTheConstraintsAfterTheAlignment)
{
    Rigidbody& body = MakeFloatingBody("Stored");
    const TypeTree tree = BuildTypeTree(body);
    EXPECT_EQ(2, tree.Root().Node().m_Version);
    const std::vector<std::string> expectedFields = {
        "m_GameObject: PPtr<GameObject>", "m_Mass: float",      "m_Drag: float",
        "m_AngularDrag: float",           "m_UseGravity: bool", "m_IsKinematic: bool",
        "m_Interpolate: UInt8 (aligned)", "m_Constraints: int", "m_CollisionDetection: int",
    };
    // Names, types, order and alignment are compared together, because stored data is read back in
    // this sequence. A field added, moved or retyped has to be matched here and weighed against
    // the version above.
    EXPECT_EQ(expectedFields, RootChildren(tree));
    // Comparing the masked flags with the mask itself requires both bits and ignores any others.
    EXPECT_EQ(0x400001u, FindNode(tree, "m_Constraints").Node().m_MetaFlag & 0x400001u);
}

// ---------------------------------------------------------------------------
// Transform changes and root motion

struct TransformCase
{
    const char* name;
    uint32_t flags;
    bool kinematic;
    // Whether the actor has the new position right after the notification, before any step.
    bool positionFollows;
    bool rotationFollows;
};

class TransformChangeTest : public RigidbodyTest, public testing::WithParamInterface<TransformCase>
{
};

TEST_P(TransformChangeTest, TheActorTakesTheChangedHalves)
{
    Rigidbody& body = MakeFloatingBody("Body");
    body.SetIsKinematic(GetParam().kinematic);
    const Vector3f position(1.0f, 2.0f, 3.0f);
    const Quaternionf rotation = QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 1.0f);
    // Moves the Transform silently, so the explicit call below is the sole notification and its
    // flags alone decide what the actor takes.
    body.GetTransformPtr()->SetPositionAndRotationWithoutNotification(position, rotation);
    body.OnTransformChanged(GetParam().flags);
    // The half that is not taken must still be at its start, the origin or the identity.
    EXPECT_TRUE(NearVector(ActorPosition(body), GetParam().positionFollows ? position : Vector3f::zero));
    EXPECT_TRUE(NearQuat(ToPxQuat(ActorRotation(body)), GetParam().rotationFollows ? rotation : Quaternionf::identity));
    if (GetParam().kinematic)
    {
        EXPECT_TRUE(body.IsTransformDriven());
        // The kinematic target takes the pose: after a step the body is there.
        Step();
        // The flags 1 | 64 show the difference from the check above: the actor does not follow at
        // once, but bit 1 is set, so the target brings it to the position in the step.
        EXPECT_TRUE(NearVector(ActorPosition(body), (GetParam().flags & 1) ? position : Vector3f::zero));
    }
}

// Flag 1 carries the position and 2 the rotation. Flag 8 refreshes both, although it stands for
// neither, and 0x10 must leave the actor alone.
INSTANTIATE_TEST_SUITE_P(Changes, TransformChangeTest,
                         testing::Values(TransformCase{"Position", 1, false, true, false},
                                         TransformCase{"Rotation", 2, false, false, true},
                                         TransformCase{"Both", 3, false, true, true},
                                         TransformCase{"Scale", 8, false, true, true},
                                         TransformCase{"Nothing", 0x10, false, false, false},
                                         TransformCase{"KinematicPosition", 1, true, true, false},
                                         TransformCase{"KinematicByTheAnimator", 1 | 64, true, false, false}),
                         [](const testing::TestParamInfo<TransformCase>& info) { return info.param.name; });

TEST_F(RigidbodyTest, RootMotionMovesAKinematicBodyToItsTarget)
{
    Rigidbody& body = MakeFloatingBody("Walker", Vector3f(1.0f, 0.0f, 0.0f));
    body.SetIsKinematic(true);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.5f, 0.0f, 0.0f);
    motion.rotation = QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    MessageData data;
    // Passes the address of the record, so the receiver's consumed flag is written back into this
    // local, which has to outlive both sends.
    data.SetData(&motion, &TypeRecords::RootMotionData);
    body.GetGameObject().SendMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.consumed);
    // The target is the start plus the delta, 1 + 0.5 = 1.5, and it holds without a step.
    EXPECT_TRUE(NearVector(ActorPosition(body), Vector3f(1.5f, 0.0f, 0.0f)));
    EXPECT_TRUE(NearQuat(ToPxQuat(ActorRotation(body)), motion.rotation));
    // A record another receiver used is left alone.
    body.GetGameObject().SendMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(NearVector(ActorPosition(body), Vector3f(1.5f, 0.0f, 0.0f)));
}

TEST_F(RigidbodyTest, RootMotionOnADynamicBodyKeepsPartOfItsFallByTheGravityWeight)
{
    Rigidbody& body = MakeBoxBody("Runner", Vector3f(0.0f, 5.0f, 0.0f));
    body.SetVelocity(Vector3f(0.0f, -4.0f, 0.0f));
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.1f, 0.2f, -0.05f);
    motion.rotation = QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.3f);
    motion.gravityWeight = 0.25f;
    // The displacement per frame becomes a velocity by multiplying with this, so it is read from
    // the same clock the body uses.
    const float inverseDelta = m_Time->GetInvDeltaTime();
    body.ApplyRootMotion(motion);
    EXPECT_TRUE(motion.consumed);
    // The sideways axes take the motion's velocity in full, and the height blends it with the
    // fall. At an inverse delta of 50, y would be 0.25 * -4 + 0.75 * 0.2 * 50 = -1 + 7.5 = 6.5.
    const Vector3f expected(0.1f * inverseDelta, 0.25f * -4.0f + 0.75f * 0.2f * inverseDelta, -0.05f * inverseDelta);
    EXPECT_TRUE(NearVector(body.GetVelocity(), expected, 1e-3f));
    EXPECT_TRUE(NearQuat(ToPxQuat(ActorRotation(body)), motion.rotation));
}

TEST_F(RigidbodyTest, TheContactRequestFollowsTheMessagesAndKeepsTheLayer)
{
    GameObject& gameObject = MakeObject("Body");
    gameObject.SetLayer(5);
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    ASSERT_EQ(&body, box.GetAttachedRigidbody());
    PhysicsReceiver& receiver = Listen(gameObject, {&kOnCollisionStay});
    // The layer number sits in the low bits of the word and the contact request above it, so each
    // check combines the two.
    EXPECT_EQ(0x21C00u | 5u, box.GetShape()->getSimulationFilterData().word0);
    // Changing the receiver's mask is not enough: the game object has to collect its supported
    // messages anew before the shape's filter word follows.
    receiver.supported = SupportedBit(kOnCollisionEnter);
    gameObject.UpdateSupportedMessages();
    EXPECT_EQ(0x21400u | 5u, box.GetShape()->getSimulationFilterData().word0);
    receiver.supported = 0;
    gameObject.UpdateSupportedMessages();
    // With no listener left the request bits are gone and the bare layer remains, so the update
    // must clear old bits and not just add new ones.
    EXPECT_EQ(5u, box.GetShape()->getSimulationFilterData().word0);
}
} // namespace
