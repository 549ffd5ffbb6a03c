/*
 * Checks the Rigidbody2D component from its stored form to its behaviour in the solver. Small
 * structs pose as serialized bodies, so old versions and bad values go through the real reading
 * code before the result is inspected. Other tests drive a live body through its setters, moves,
 * forces and root motion messages, then compare what the component reports with what the solver
 * body holds, sometimes before and after a step. Moves run in a fixture without gravity, so the
 * position after a step comes from the move alone.
 */
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Messages/RootMotionData.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Rigidbody2DTest = Physics2DTest;

// Stored data of an older Rigidbody2D version holding one bool.
struct OldBodyData
{
    int32_t version;
    // The name is data, so one struct can store either m_IsKinematic or m_FixedAngle, whichever
    // flag the version under test used.
    const char* name;
    bool value;
    int32_t constraints;

    static const char* GetTypeString() { return "Rigidbody2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(value, name);
        // The bool takes less room than the 32-bit value after it, so the stream is aligned before
        // the constraints are transferred.
        transfer.Align();
        transfer.Transfer(constraints, "m_Constraints");
    }
};

template <class T> struct OneBodyField
{
    const char* name;
    T value;

    static const char* GetTypeString() { return "Rigidbody2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Version 4 is the current one, so the single field is read as it stands, without the
        // conversions for older data.
        transfer.SetVersion(4);
        transfer.Transfer(value, name);
    }
};

TEST_F(Rigidbody2DTest, TheTypeTreeIsVersionFourWithTheTwoMetaFlags)
{
    Rigidbody2D& body = MakeBody("body");
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    body.VirtualTransfer(builder);
    EXPECT_EQ(tree.Root().Node().m_Version, 4);
    std::vector<std::string> names;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        const std::string name = child.Name();
        // This field isn't one of the body's own, so it stays out of the list of names and flags.
        if (name == "m_GameObject")
            continue;
        names.push_back(name);
        // Alignment is a matter of layout, so its bit is masked off and the rest of the flags can
        // be compared exactly.
        const uint32_t flags = child.Node().m_MetaFlag & ~kAlignBytesFlag;
        const uint32_t expected = name == "m_BodyType" ? 0x800000u : (name == "m_Constraints" ? 0x400000u : 0u);
        // The material is left out of the flag check, but its name was already recorded and still
        // counts for the field order below.
        if (name != "m_Material")
        {
            EXPECT_EQ(flags, expected) << name;
        }
    }
    const std::vector<std::string> expected = {"m_BodyType",    "m_Simulated",    "m_UseFullKinematicContacts",
                                               "m_UseAutoMass", "m_Mass",         "m_LinearDrag",
                                               "m_AngularDrag", "m_GravityScale", "m_Material",
                                               "m_Interpolate", "m_SleepingMode", "m_CollisionDetection",
                                               "m_Constraints"};
    EXPECT_EQ(names, expected);
}

TEST_F(Rigidbody2DTest, OlderVersionsConvertTheirFlags)
{
    const struct
    {
        int32_t version;
        const char* name;
        bool value;
        int32_t constraints;
        int32_t expectedType;
        // In version 1 the flag decides the rotation bit alone: true adds it to the stored 1,
        // while false takes it away from kFreezeRotation | 2 and leaves 2. In version 3 the flag
        // chooses the body type instead.
        int32_t expectedConstraints;
    } cases[] = {
        {3, "m_IsKinematic", true, 0, kRigidbodyKinematic, 0},
        {3, "m_IsKinematic", false, 0, kRigidbodyDynamic, 0},
        {1, "m_FixedAngle", true, 1, kRigidbodyDynamic, 1 | kFreezeRotation},
        {1, "m_FixedAngle", false, kFreezeRotation | 2, kRigidbodyDynamic, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.value ? " true" : " false"));
        Rigidbody2D* body = NewTestObject<Rigidbody2D>();
        body->Reset();
        // Static is neither of the types that the version 3 rows expect, so a conversion that did
        // nothing would show. The version 1 data says nothing about the type, so those bodies
        // start out dynamic, as expected afterwards.
        body->SetBodyType(kRigidbodyStatic);
        if (c.version == 1)
            body->SetBodyType(kRigidbodyDynamic);
        OldBodyData stored{c.version, c.name, c.value, c.constraints};
        ReadObjectConverted(*body, stored);
        EXPECT_EQ(body->GetBodyType(), c.expectedType);
        EXPECT_EQ(body->GetConstraints(), c.expectedConstraints);
        DestroySingleObject(body);
    }
}

TEST_F(Rigidbody2DTest, CheckConsistencyRepairsStoredValues)
{
    const struct
    {
        int32_t bodyType;
        // 3, 5 and -1 are no valid body types and fall back to dynamic with one report each. 2 is
        // static, so it is kept and nothing is reported.
        int32_t expected;
    } types[] = {{3, kRigidbodyDynamic}, {5, kRigidbodyDynamic}, {-1, kRigidbodyDynamic}, {2, kRigidbodyStatic}};
    for (const auto& c : types)
    {
        Rigidbody2D* body = NewTestObject<Rigidbody2D>();
        body->Reset();
        OneBodyField<int32_t> stored{"m_BodyType", c.bodyType};
        ReadObjectConverted(*body, stored);
        // Messages from creating and loading the body are dropped, so the count covers
        // CheckConsistency alone.
        reports.clear();
        body->CheckConsistency();
        EXPECT_EQ(body->GetBodyType(), c.expected) << c.bodyType;
        EXPECT_EQ(reports.size(), c.bodyType == c.expected ? 0u : 1u);
        DestroySingleObject(body);
    }

    Rigidbody2D* body = NewTestObject<Rigidbody2D>();
    body->Reset();
    // NaN can't be clamped to a nearest limit, so the mass falls back to 1. The gravity scale of
    // -5e6 does have a nearest limit and becomes -1e6.
    OneBodyField<float> mass{"m_Mass", std::nanf("")};
    ReadObjectConverted(*body, mass);
    OneBodyField<float> gravity{"m_GravityScale", -5e6f};
    ReadObjectConverted(*body, gravity);
    body->CheckConsistency();
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(body->GetGravityScale(), -1e6f);
    DestroySingleObject(body);
}

TEST_F(Rigidbody2DTest, MassIsClampedAndRefusedUnderAutoMass)
{
    Rigidbody2D& body = MakeBody("body");
    // Each pair is the mass to set and the mass expected: 0 rises to 0.0001, 2e6 drops to 1e6 and
    // 3 passes unchanged. The solver body must agree as soon as SetMass returns.
    for (auto pair : {std::pair<float, float>{0.0f, 0.0001f}, {2e6f, 1e6f}, {3.0f, 3.0f}})
    {
        body.SetMass(pair.first);
        EXPECT_EQ(body.GetMass(), pair.second);
        EXPECT_EQ(body.GetBody()->GetMass(), pair.second);
    }
    body.SetUseAutoMass(true);
    body.AfterLoad(0);
    // The value is taken as found, so the test doesn't depend on how the automatic mass is worked
    // out, just on SetMass leaving it alone.
    const float computed = body.GetMass();
    body.SetMass(42.0f);
    EXPECT_TRUE(Reported("Mass cannot be set on the rigid-body when it is using auto-mass.", body.GetInstanceID()));
    EXPECT_EQ(body.GetMass(), computed);
}

TEST_F(Rigidbody2DTest, StaticBodiesRefuseTheMovingOperations)
{
    const struct
    {
        // Also the exact wording between the quotes of the expected warning, so it must match the
        // text the component uses.
        const char* what;
        std::function<void(Rigidbody2D&)> call;
    } cases[] = {
        {"velocity", [](Rigidbody2D& b) { b.SetVelocity(Vector2f(1.0f, 0.0f)); }},
        {"MovePosition", [](Rigidbody2D& b) { b.MovePosition(Vector2f(1.0f, 0.0f)); }},
        {"MoveRotation", [](Rigidbody2D& b) { b.MoveRotation(45.0f); }},
        {"constraints", [](Rigidbody2D& b) { b.SetConstraints(kFreezePositionX); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody2D& body = MakeBody("wall");
        body.SetBodyType(kRigidbodyStatic);
        // Cleared after the change of type, so the one report expected below can come from the
        // refused call alone.
        reports.clear();
        c.call(body);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, std::string("Cannot use '") + c.what + "' on a static body.");
        EXPECT_EQ(reports[0].instanceID, body.GetInstanceID());
        EXPECT_EQ(reports[0].mode & kLogModeWarning, kLogModeWarning);
        EXPECT_FALSE(body.IsMovePositionPending());
        EXPECT_FALSE(body.IsMoveRotationPending());
        // A refusal must reach the solver too: no velocity may slip into the body, whether set
        // directly or by a move.
        EXPECT_EQ(body.GetBody()->GetLinearVelocity().x, 0.0f);
    }
}

TEST_F(Rigidbody2DTest, VelocityIsZeroWithoutABodyOrWhenStatic)
{
    Rigidbody2D* loose = NewTestObject<Rigidbody2D>();
    loose->Reset();
    EXPECT_EQ(loose->GetBody(), nullptr);
    EXPECT_EQ(loose->GetVelocity(), Vector2f(0.0f, 0.0f));
    // Without a solver body there is nowhere to keep the velocity, so it is dropped and zero is
    // read back.
    loose->SetVelocity(Vector2f(4.0f, 4.0f));
    EXPECT_EQ(loose->GetVelocity(), Vector2f(0.0f, 0.0f));
    DestroySingleObject(loose);

    Rigidbody2D& body = MakeBody("body");
    body.SetVelocity(Vector2f(2.0f, 1.0f));
    EXPECT_EQ(body.GetVelocity(), Vector2f(2.0f, 1.0f));
    body.SetBodyType(kRigidbodyStatic);
    EXPECT_EQ(body.GetVelocity(), Vector2f(0.0f, 0.0f));
}

class Rigidbody2DMoves : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        settings->SetGravity(Vector2f(0.0f, 0.0f));
        // Setting gravity on the settings doesn't reach the world by itself; this call passes it
        // on. Without it bodies would fall during a step and miss the move targets.
        settings->ApplyGravity();
    }
};

TEST_F(Rigidbody2DMoves, TwoMovePositionCallsKeepTheFirstSavedVelocityAndEndAtTheLastTarget)
{
    Rigidbody2D& body = MakeBody("mover");
    body.SetVelocity(Vector2f(1.0f, 0.0f));
    body.MovePosition(Vector2f(0.5f, 0.5f));
    body.MovePosition(Vector2f(-0.25f, 0.75f));
    // While a move is pending, the solver body carries the velocity that takes it to the target.
    // The component reports the saved one instead.
    EXPECT_EQ(body.GetVelocity(), Vector2f(1.0f, 0.0f));
    EXPECT_EQ(body.GetBody()->m_linearDamping, 0.0f);
    Step();
    EXPECT_NEAR(body.GetBody()->GetPosition().x, -0.25f, 1e-5f);
    EXPECT_NEAR(body.GetBody()->GetPosition().y, 0.75f, 1e-5f);
    EXPECT_FALSE(body.IsMovePositionPending());
    // Had the second call saved the velocity again, it would have stored the one made up by the
    // first move, and that would come back here instead of (1, 0).
    EXPECT_EQ(body.GetVelocity(), Vector2f(1.0f, 0.0f));
    EXPECT_NEAR(body.GetTransformPtr()->GetPosition().x, -0.25f, 1e-5f);
}

TEST_F(Rigidbody2DMoves, AVelocitySetDuringAPendingMoveHoldsAfterIt)
{
    Rigidbody2D& body = MakeBody("mover");
    body.SetDrag(0.5f);
    body.MovePosition(Vector2f(1.0f, 0.0f));
    // Replaces the saved velocity, not the one driving the move, so the body still arrives at x =
    // 1 and has the new velocity from then on.
    body.SetVelocity(Vector2f(3.0f, 0.0f));
    EXPECT_EQ(body.GetVelocity(), Vector2f(3.0f, 0.0f));
    Step();
    EXPECT_NEAR(body.GetBody()->GetPosition().x, 1.0f, 1e-5f);
    EXPECT_EQ(body.GetVelocity(), Vector2f(3.0f, 0.0f));
    // The drag is back after the step. Had it acted during the move, the body would have stopped
    // short of its target.
    EXPECT_EQ(body.GetBody()->m_linearDamping, 0.5f);
}

TEST_F(Rigidbody2DMoves, MoveRotationTurnsTheShortWayAndRestoresTheSpin)
{
    Rigidbody2D& body = MakeBody("turner");
    body.GetBody()->m_angularVelocity = 0.25f;
    body.MoveRotation(350.0f);
    Step();
    // From 0, a target of 350 degrees is 10 degrees the other way, so the body ends at -10 degrees
    // and not after almost a full turn. The factor turns degrees into radians.
    EXPECT_NEAR(body.GetBody()->GetAngle(), -10.0f * 0.017453292f, 1e-4f);
    EXPECT_FALSE(body.IsMoveRotationPending());
    EXPECT_EQ(body.GetBody()->GetAngularVelocity(), 0.25f);
}

TEST_F(Rigidbody2DMoves, AnImpulseChangesVelocityByForceTimesInverseMass)
{
    Rigidbody2D& body = MakeBody("pushed");
    body.SetMass(4.0f);
    body.SetVelocity(Vector2f(1.0f, 0.0f));
    body.AddForce(Vector2f(2.0f, -8.0f), kForceModeImpulse);
    // The impulse divided by the mass is (2, -8) / 4 = (0.5, -2), added to (1, 0). These numbers
    // are exact in floats, so exact equality is fair.
    EXPECT_EQ(body.GetVelocity(), Vector2f(1.5f, -2.0f));
    // A plain force is gathered in the solver body and changes the velocity at the next step, so
    // the velocity stays the same here.
    body.AddForce(Vector2f(2.0f, 0.0f), kForceModeForce);
    EXPECT_EQ(body.GetBody()->m_force.x, 2.0f);
    EXPECT_EQ(body.GetVelocity(), Vector2f(1.5f, -2.0f));
}

TEST_F(Rigidbody2DTest, FreezingXKeepsGravityAlongYAndStopsPushesAlongX)
{
    Rigidbody2D& body = MakeBody("frozen", Vector3f(1.0f, 0.0f, 0.0f));
    body.SetConstraints(kFreezePositionX);
    ASSERT_NE(body.GetConstraintJointX(), nullptr);
    // A wheel joint leaves one axis free, so the body is held in x but can still fall in y.
    EXPECT_EQ(body.GetConstraintJointX()->GetType(), e_wheelJoint);
    EXPECT_EQ(body.GetConstraintJointY(), nullptr);
    body.AddForce(Vector2f(5.0f, 0.0f), kForceModeImpulse);
    Step(10);
    EXPECT_NEAR(body.GetBody()->GetPosition().x, 1.0f, 1e-3f);
    EXPECT_LT(body.GetBody()->GetPosition().y, -0.05f);

    // Freezing the rotation needs no joint: the one for x goes away and the solver's fixed
    // rotation flag does the work.
    body.SetConstraints(kFreezeRotation);
    EXPECT_EQ(body.GetConstraintJointX(), nullptr);
    EXPECT_TRUE(body.GetBody()->IsFixedRotation());
}

TEST_F(Rigidbody2DTest, RootMotionMovesAKinematicBodyByTheDelta)
{
    Rigidbody2D& body = MakeBody("animated", Vector3f(1.0f, 2.0f, 0.0f));
    body.SetBodyType(kRigidbodyKinematic);
    RootMotionData motion;
    // The z part has no place in a 2D body and must be ignored.
    motion.deltaPosition = Vector3f(0.5f, -1.0f, 7.0f);
    motion.rotation = QuaternionFromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), 0.5f);
    MessageData data;
    data.SetData(&motion, &TypeRecords::RootMotionData);
    body.GetGameObject().SendMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.consumed);
    // The solver body moves while the message is handled, without a step: 1 + 0.5 in x and 2 - 1
    // in y.
    EXPECT_EQ(body.GetBody()->GetPosition().x, 1.5f);
    EXPECT_EQ(body.GetBody()->GetPosition().y, 1.0f);
    EXPECT_NEAR(body.GetBody()->GetAngle(), 0.5f, 1e-6f);
    // The Transform follows at the next write-back, not directly.
    EXPECT_EQ(body.GetTransformPtr()->GetPosition().x, 1.0f);

    // The copy carries consumed = true. A motion already used must not be applied again, or x
    // would reach 2.
    RootMotionData consumed = motion;
    data.SetData(&consumed, &TypeRecords::RootMotionData);
    body.GetGameObject().SendMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_EQ(body.GetBody()->GetPosition().x, 1.5f);
}

// A dynamic body follows root motion by velocity: a force takes away the
// unweighted share of the settings' gravity, the delta becomes the velocity in
// the Transform's frame except for the weighted share of the current vertical
// speed there, and the rotation is reached through MoveRotation.
TEST_F(Rigidbody2DTest, RootMotionDrivesADynamicBodyByVelocityInItsOwnFrame)
{
    // The clock has to advance before the update: the delta becomes a velocity through the inverse
    // frame time, which must be above 0.
    s_Now += 0.05;
    m_Time->Update();
    const float inverseDt = m_Time->GetInvDeltaTime();
    ASSERT_GT(inverseDt, 0.0f);
    Rigidbody2D& body = MakeBody("walker");
    body.SetMass(2.0f);
    body.GetTransformPtr()->SetRotation(QuaternionFromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), 1.5707964f));
    body.SetVelocity(Vector2f(1.0f, 2.0f));
    // Only the settings are read: the world keeps its own gravity here.
    settings->SetGravity(Vector2f(0.0f, -10.0f));

    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.1f, 0.05f, 3.0f);
    motion.rotation = QuaternionFromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), 0.5f);
    motion.gravityWeight = 0.25f;
    MessageData data;
    data.SetData(&motion, &TypeRecords::RootMotionData);
    body.GetGameObject().SendMessage(kOnAnimatorMoveBuiltin, data);

    EXPECT_TRUE(motion.consumed);
    EXPECT_FLOAT_EQ(body.GetBody()->m_force.x, 0.0f);
    // With a weight of 0.25, three quarters of gravity is cancelled: 0.75 * mass 2 * 10 = 15
    // upwards.
    EXPECT_FLOAT_EQ(body.GetBody()->m_force.y, 0.75f * 2.0f * 10.0f);
    // Turned a quarter: the body's frame Y is the world's -X.
    EXPECT_NEAR(body.GetVelocity().x, 0.25f * 1.0f + 0.75f * 0.1f * inverseDt, 1e-4f);
    // In the turned frame, the world velocity (1, 2) is (2, -1) and the delta (0.1, 0.05) is
    // (0.05, -0.1). Frame X takes the delta alone, which gives world y. Frame Y mixes 0.25 * -1
    // with 0.75 * -0.1 * inverseDt, and its negative is world x.
    EXPECT_NEAR(body.GetVelocity().y, 0.05f * inverseDt, 1e-4f);
    EXPECT_TRUE(body.IsMoveRotationPending());
    // The rotation is an absolute target: the body turns from a quarter turn to 0.5 radians within
    // one fixed step, hence the division by the fixed time and not the frame time.
    EXPECT_NEAR(body.GetBody()->GetAngularVelocity(), (0.5f - 1.5707964f) / m_Time->GetFixedDeltaTime(), 1e-3f);
}

TEST_F(Rigidbody2DTest, FindAttachedRigidbodyWalksUpToTheNearestActiveBody)
{
    Rigidbody2D& root = MakeBody("root");
    GameObject& middle = MakeObject("middle", Vector3f(), root.GetTransformPtr());
    GameObject& leaf = MakeObject("leaf", Vector3f(), middle.GetTransformPtr());
    EXPECT_EQ(Rigidbody2D::FindAttachedRigidbody(leaf, nullptr), &root);
    // The second argument is a body to pass over. The root has no parent to go on to, so nothing
    // is left.
    EXPECT_EQ(Rigidbody2D::FindAttachedRigidbody(root.GetGameObject(), &root), nullptr);
    Rigidbody2D& own = *static_cast<Rigidbody2D*>(AddComponent(leaf, &TypeRecords::Rigidbody2D));
    EXPECT_EQ(Rigidbody2D::FindAttachedRigidbody(leaf, nullptr), &own);
    EXPECT_EQ(Rigidbody2D::FindAttachedRigidbody(leaf, &own), &root);
}

TEST_F(Rigidbody2DTest, DeactivationDestroysTheBodyAndActivationMakesItAgain)
{
    Rigidbody2D& body = MakeBody("toggled", Vector3f(2.0f, 3.0f, 0.0f));
    body.SetConstraints(kFreezePositionY);
    // Compared as a difference, so other bodies the world may hold don't matter.
    const int32_t bodies = world->GetBodyCount();
    body.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(body.GetBody(), nullptr);
    EXPECT_EQ(body.GetDepthListIndex(), -1);
    EXPECT_EQ(world->GetBodyCount(), bodies - 1);
    EXPECT_EQ(world->GetJointCount(), 0);
    body.GetGameObject().Activate();
    ASSERT_NE(body.GetBody(), nullptr);
    EXPECT_EQ(body.GetBody()->GetPosition().x, 2.0f);
    // The constraint outlives the solver body: activation builds the joint for the frozen y again
    // without a new call to SetConstraints.
    EXPECT_EQ(world->GetJointCount(), 1);
}
} // namespace
