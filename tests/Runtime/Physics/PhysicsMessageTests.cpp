/*
 * Checks which game objects get trigger, collision and joint-break messages, in which order and
 * how often. Events reach the manager either from real simulation steps or from kit reports that a
 * test builds by hand and passes to onContact or onConstraintBreak. Those reports are only queued,
 * and DispatchPhysicsMessages then sends them to the receivers. Receivers add what they get to the
 * shared PhysicsMessages list, which tests clear between phases so that later counts start from
 * zero.
 */
#include "Platform/PhysicsKit/PxFixedJoint.h"
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

#include <algorithm>

using namespace physicskit;

namespace
{
// Filled in once by SetUpTestSuite, which must run before a TestJointOwner is added.
inline TypeRecord g_JointOwnerType;

// A component that owns a kit joint, the way a joint component would.
class TestJointOwner : public Corva::Component, public KitJointOwner
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_JointOwnerType; }
    const TypeRecord* GetType() const override { return &g_JointOwnerType; }

    TestJointOwner(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

    // Releases the joint before the base cleanup and clears the pointer, so GetKitJoint cannot
    // hand out a released joint. The pointer is null until a test assigns a joint.
    void CleanupBeforeDestroy() override
    {
        if (joint != nullptr)
            joint->release();
        joint = nullptr;
        Corva::Component::CleanupBeforeDestroy();
    }
    PxJoint* GetKitJoint() const override { return joint; }

    // Owned by this component: a test creates the joint and stores it here, and cleanup releases
    // it.
    PxJoint* joint = nullptr;
};

class PhysicsMessageTest : public PhysicsStepTest
{
protected:
    // Hides the base fixture's static function of the same name, so the base version has to be
    // called explicitly.
    static void SetUpTestSuite()
    {
        PhysicsStepTest::SetUpTestSuite();
        // googletest runs this function for each suite built on the fixture, such as StayGainTest
        // and DepartureTest. The local static makes the registration happen once per process, so
        // the type is not set up twice.
        static const bool registered = []
        {
            MakeStandInType(g_JointOwnerType, TypeRecords::AudioReverbZone, "TestJointOwner",
                            &ProduceObject<TestJointOwner>);
            // Comes after the type is set up, so that the new type is there when the callbacks are
            // resolved.
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }

    // A static trigger box and, inside it, a ball body that does not fall.
    void MakeTouchingPair(std::initializer_list<const MessageId*> zoneMessages,
                          std::initializer_list<const MessageId*> ballMessages)
    {
        zone = &MakeBox("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f));
        zone->SetIsTrigger(true);
        GameObject& ballObject = MakeAt("Ball", Vector3f(0.0f, 0.0f, 0.0f));
        ball = &Add<SphereCollider>(ballObject);
        ballBody = &Add<Rigidbody>(ballObject);
        // Keeps the ball inside the zone until a test moves it or takes it away.
        ballBody->SetUseGravity(false);
        // The lists say which messages a receiver claims to support, which matters for Stay. Enter
        // and Exit are recorded even when not listed: a zone with an empty list still gets
        // OnTriggerEnter.
        zoneReceiver = &Listen(zone->GetGameObject(), zoneMessages);
        ballReceiver = &Listen(ballObject, ballMessages);
    }

    // A kit report of one pair between the two colliders' shapes.
    void ReportContact(Collider& first, Collider& second, PxPairFlags events, PxU16 headerFlags = 0,
                       PxU16 pairFlags = 0)
    {
        // The header and the pair live on the stack while messages go out at a later dispatch, so
        // the manager has to take what it needs before onContact returns.
        PxContactPairHeader header;
        header.actors[0] = first.GetShape()->getActor();
        header.actors[1] = second.GetShape()->getActor();
        // Flags about deleted actors belong to the header and those about removed shapes to the
        // pair, hence two separate parameters.
        header.flags = headerFlags;
        PxContactPair pair;
        pair.shapes[0] = first.GetShape();
        pair.shapes[1] = second.GetShape();
        pair.events = events;
        pair.flags = pairFlags;
        m_Manager->onContact(header, &pair, 1);
    }

    // These pointers are set by MakeTouchingPair and stay null in tests that do not call it.
    BoxCollider* zone = nullptr;
    SphereCollider* ball = nullptr;
    Rigidbody* ballBody = nullptr;
    PhysicsReceiver* zoneReceiver = nullptr;
    PhysicsReceiver* ballReceiver = nullptr;
};

// ---------------------------------------------------------------------------
// Triggers

TEST_F(PhysicsMessageTest, EnterThenStayEveryStepThenExitOnce)
{
    MakeTouchingPair({}, {&kOnTriggerStay});
    Step();
    // Both Enters come before the first Stays, all within one step. Only the ball supports Stay,
    // yet the zone gets it too: one supporting side is enough for the pair.
    EXPECT_EQ((std::vector<std::string>{"OnTriggerEnter", "OnTriggerEnter", "OnTriggerStay", "OnTriggerStay"}),
              ReceivedNames());
    EXPECT_EQ((std::vector<std::string>{"Zone<-Ball", "Ball<-Zone"}), Received("OnTriggerEnter"));
    PhysicsMessages().clear();
    Step(3);
    // Three steps times two sides gives six. The same total for all messages shows that Enter is
    // not repeated.
    EXPECT_EQ(6u, Received("OnTriggerStay").size());
    EXPECT_EQ(6u, PhysicsMessages().size());

    PhysicsMessages().clear();
    ballBody->SetPosition(Vector3f(20.0f, 0.0f, 0.0f));
    Step(3);
    EXPECT_EQ((std::vector<std::string>{"Zone<-Ball", "Ball<-Zone"}), Received("OnTriggerExit"));
    // Just the two Exits: no Stay goes out once the ball has been moved away, and the further
    // steps do not repeat the Exit.
    EXPECT_EQ(2u, PhysicsMessages().size());
    // A touching pair is counted as a stay pair or as a plain one, so the sum shows that it is
    // really forgotten.
    EXPECT_EQ(0u, m_Manager->GetStayTriggerPairCount() + m_Manager->GetPlainTriggerPairCount());
}

// The kit reports a touch once: a scene load that leaves both colliders in
// the scene must keep their pair, or the stays would stop until they part.
TEST_F(PhysicsMessageTest, ASceneLoadThatKeepsThePairKeepsItsStays)
{
    MakeTouchingPair({}, {&kOnTriggerStay});
    Step();
    PxScene* scene = GetPhysicsScene();
    RecreateSceneIfEmpty();
    // The scene is not empty, so the call must leave it in place. With a new scene the checks
    // below would mean nothing.
    ASSERT_EQ(scene, GetPhysicsScene());
    EXPECT_EQ(1u, m_Manager->GetStayTriggerPairCount());
    PhysicsMessages().clear();
    Step();
    EXPECT_EQ((std::vector<std::string>{"Zone<-Ball", "Ball<-Zone"}), Received("OnTriggerStay"));
}

struct StayGain
{
    const char* name;
    // Chooses the side that gains the receiver: the static trigger when true, otherwise the ball
    // with its body.
    bool onTrigger;
};

class StayGainTest : public PhysicsMessageTest, public testing::WithParamInterface<StayGain>
{
};

TEST_P(StayGainTest, AGameObjectThatGainsAStayReceiverGetsStayFromTheNextStep)
{
    MakeTouchingPair({}, {});
    Step();
    EXPECT_EQ(2u, Received("OnTriggerEnter").size());
    Step();
    EXPECT_TRUE(Received("OnTriggerStay").empty());
    // Neither side wants Stay, so the pair is held as a plain one. It has to be remembered all the
    // same, because the kit will not report the touch again when a receiver turns up later.
    EXPECT_EQ(1u, m_Manager->GetPlainTriggerPairCount());

    PhysicsReceiver& gaining = GetParam().onTrigger ? *zoneReceiver : *ballReceiver;
    gaining.supported |= SupportedBit(kOnTriggerStay);
    // Makes the game object work out its supported messages again after the receiver's bits have
    // changed.
    gaining.GetGameObject().UpdateSupportedMessages();
    PhysicsMessages().clear();
    Step();
    // Both sides get Stay, although only one of them gained support for it.
    EXPECT_EQ((std::vector<std::string>{"Zone<-Ball", "Ball<-Zone"}), Received("OnTriggerStay"));
}

INSTANTIATE_TEST_SUITE_P(Sides, StayGainTest, testing::Values(StayGain{"StaticTrigger", true}, StayGain{"Body", false}),
                         [](const testing::TestParamInfo<StayGain>& info) { return info.param.name; });

// A way for one of the two colliders to drop out of the simulation without moving away.
struct Departure
{
    const char* name;
    void (*leave)(SphereCollider& ball, BoxCollider& zone);
};

class DepartureTest : public PhysicsMessageTest, public testing::WithParamInterface<Departure>
{
};

TEST_P(DepartureTest, ATouchingColliderThatLeavesSendsNoExit)
{
    // Both sides support Stay, so the pair is on the stay list, where a forgotten entry would go
    // on sending messages.
    MakeTouchingPair({&kOnTriggerStay}, {&kOnTriggerStay});
    // Keeps the kit stepping once the ball is gone.
    MakeBoxBody("Elsewhere", Vector3f(50.0f, 0.0f, 0.0f)).SetUseGravity(false);
    Step(2);
    ASSERT_EQ(1u, m_Manager->GetStayTriggerPairCount());
    PhysicsMessages().clear();
    GetParam().leave(*ball, *zone);
    Step(2);
    EXPECT_TRUE(PhysicsMessages().empty()) << "neither Exit nor Stay";
    // The pair must be dropped as the collider leaves, or the manager would keep an entry for a
    // collider that no longer takes part.
    EXPECT_EQ(0u, m_Manager->GetStayTriggerPairCount() + m_Manager->GetPlainTriggerPairCount());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DepartureTest,
    testing::Values(Departure{"BallDisabled", [](SphereCollider& ball, BoxCollider&) { ball.SetEnabled(false); }},
                    Departure{"BallDeactivated",
                              [](SphereCollider& ball, BoxCollider&) { ball.GetGameObject().SetActive(false); }},
                    Departure{"TriggerDisabled", [](SphereCollider&, BoxCollider& zone) { zone.SetEnabled(false); }}),
    [](const testing::TestParamInfo<Departure>& info) { return info.param.name; });

// Whether the second collider is a trigger too, and the messages expected. Their order counts, as
// the lists are compared element by element.
struct Recipients
{
    const char* name;
    bool otherIsTrigger;
    std::vector<std::string> expected;
};

class TriggerRecipientsTest : public PhysicsMessageTest, public testing::WithParamInterface<Recipients>
{
};

TEST_P(TriggerRecipientsTest, TheMessageReachesTheCollidersAndTheirBodies)
{
    // Both colliders sit on children of their bodies.
    GameObject& zoneBody = MakeAt("ZoneBody", Vector3f(0.0f, 0.0f, 0.0f));
    Add<Rigidbody>(zoneBody).SetIsKinematic(true);
    GameObject& zoneChild = MakeAt("ZoneChild", Vector3f(0.0f, 0.0f, 0.0f), zoneBody.GetTransformPtr());
    BoxCollider& trigger = Add<BoxCollider>(zoneChild);
    trigger.SetIsTrigger(true);
    GameObject& mover = MakeAt("Mover", Vector3f(10.0f, 0.0f, 0.0f));
    Add<Rigidbody>(mover).SetUseGravity(false);
    GameObject& probe = MakeAt("Probe", Vector3f(10.0f, 0.0f, 0.0f), mover.GetTransformPtr());
    SphereCollider& other = Add<SphereCollider>(probe);
    other.SetIsTrigger(GetParam().otherIsTrigger);
    for (GameObject* gameObject : {&zoneBody, &zoneChild, &mover, &probe})
        Listen(*gameObject);
    // Called directly, so the two colliders need not overlap and no step is run. They sit ten
    // units apart.
    m_Manager->SendTriggerMessage(trigger, other, kOnTriggerEnter);
    EXPECT_EQ(GetParam().expected, Received("OnTriggerEnter"));
}

// A solid Probe gets no message on its own object; only its body's object, Mover, is told. As a
// trigger it is told as well, between Mover and ZoneBody. The name after the arrow is the other
// collider's object, never its body: Mover hears of ZoneChild and not of ZoneBody.
INSTANTIATE_TEST_SUITE_P(
    Others, TriggerRecipientsTest,
    testing::Values(
        Recipients{"Solid", false, {"ZoneChild<-Probe", "Mover<-ZoneChild", "ZoneBody<-Probe"}},
        Recipients{"Trigger", true, {"ZoneChild<-Probe", "Mover<-ZoneChild", "Probe<-ZoneChild", "ZoneBody<-Probe"}}),
    [](const testing::TestParamInfo<Recipients>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Collisions

TEST_F(PhysicsMessageTest, EachEventGoesToSideAThenSideBInTheirOrder)
{
    BoxCollider& first = MakeBox("First", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& second = MakeBox("Second", Vector3f(5.0f, 0.0f, 0.0f));
    Listen(first.GetGameObject());
    Listen(second.GetGameObject());
    // Three events in one report go out as Enter, Exit, Stay, and each reaches side A before side
    // B.
    ReportContact(first, second,
                  PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                      PxPairFlag::eNOTIFY_TOUCH_LOST);
    // The sides are swapped, so Second is now side A and is told first. Without the persists flag
    // no Stay follows.
    ReportContact(second, first, PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST);
    m_Manager->DispatchPhysicsMessages();
    std::vector<std::string> seen;
    for (const PhysicsMessage& message : PhysicsMessages())
        seen.push_back(message.message + " " + message.receiver);
    EXPECT_EQ((std::vector<std::string>{"OnCollisionEnter First", "OnCollisionEnter Second", "OnCollisionExit First",
                                        "OnCollisionExit Second", "OnCollisionStay First", "OnCollisionStay Second",
                                        "OnCollisionEnter Second", "OnCollisionEnter First", "OnCollisionExit Second",
                                        "OnCollisionExit First"}),
              seen);
    PhysicsMessages().clear();
    m_Manager->DispatchPhysicsMessages();
    EXPECT_TRUE(PhysicsMessages().empty()) << "the queue was emptied";
}

TEST_F(PhysicsMessageTest, ReportsOfDeletedActorsOrRemovedShapesQueueNothing)
{
    BoxCollider& first = MakeBox("First", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& second = MakeBox("Second", Vector3f(5.0f, 0.0f, 0.0f));
    Listen(first.GetGameObject());
    // Both actors and shapes still exist here and only the flags say otherwise, so it is the flags
    // that must stop the report. One marked side is enough: first the second actor, then the first
    // shape. Unmarked, each of these would send an Exit.
    ReportContact(first, second, PxPairFlag::eNOTIFY_TOUCH_LOST, PxContactPairHeaderFlag::eDELETED_ACTOR_1);
    ReportContact(first, second, PxPairFlag::eNOTIFY_TOUCH_LOST, 0, PxContactPairFlag::eREMOVED_SHAPE_0);
    m_Manager->DispatchPhysicsMessages();
    EXPECT_TRUE(PhysicsMessages().empty());
}

TEST_F(PhysicsMessageTest, StayIsSentOnlyToAGameObjectWithAStayReceiver)
{
    MakeBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    Rigidbody& enterOnly = MakeBoxBody("EnterOnly", Vector3f(-2.0f, 1.0f, 0.0f));
    Rigidbody& staying = MakeBoxBody("Staying", Vector3f(2.0f, 1.0f, 0.0f));
    Listen(enterOnly.GetGameObject(), {&kOnCollisionEnter});
    Listen(staying.GetGameObject(), {&kOnCollisionStay});
    Step(6);
    int enterOnlyStays = 0, stayingStays = 0, enters = 0;
    for (const PhysicsMessage& message : PhysicsMessages())
    {
        // A true comparison adds 1 and a false one 0.
        enterOnlyStays += message.message == "OnCollisionStay" && message.receiver == "EnterOnly";
        stayingStays += message.message == "OnCollisionStay" && message.receiver == "Staying";
        enters += message.message == "OnCollisionEnter";
    }
    EXPECT_EQ(0, enterOnlyStays);
    // A lower bound, because six steps need not give six Stays: the contact may not start in the
    // first step.
    EXPECT_GE(stayingStays, 4);
    // One Enter for each body. Staying gets it too although it lists only Stay, and the floor has
    // no receiver.
    EXPECT_EQ(2, enters);
}

TEST_F(PhysicsMessageTest, ABodySideIsItsBodysGameObjectAndAStaticSideItsColliders)
{
    BoxCollider& floor = MakeBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    GameObject& bodyObject = MakeAt("Body", Vector3f(0.0f, 1.0f, 0.0f));
    Rigidbody& body = Add<Rigidbody>(bodyObject);
    GameObject& child = MakeAt("Child", Vector3f(0.0f, 1.0f, 0.0f), bodyObject.GetTransformPtr());
    BoxCollider& childBox = Add<BoxCollider>(child);
    // The test depends on the child's collider belonging to the parent's body.
    ASSERT_EQ(&body, childBox.GetAttachedRigidbody());
    Listen(bodyObject, {&kOnCollisionEnter});
    Listen(child, {&kOnCollisionEnter});
    Listen(floor.GetGameObject(), {&kOnCollisionEnter});
    Vector3f bodyVelocity;
    bool sawContact = false;
    // Stops at the first step that brings an Enter, so bodyVelocity is the velocity read right
    // after that step, the one the collision is compared with.
    for (int i = 0; i < 10 && !sawContact; ++i)
    {
        Step();
        bodyVelocity = body.GetVelocity();
        sawContact = !Received("OnCollisionEnter").empty();
    }
    ASSERT_TRUE(sawContact);
    std::vector<std::string> enters = Received("OnCollisionEnter");
    // Which collider becomes side A is up to the kit, so the order is removed before comparing.
    std::sort(enters.begin(), enters.end());
    // The child holds the collider and listens, but gets nothing: its body's object is told in its
    // place. The floor, however, hears of the child and not of the body.
    EXPECT_EQ((std::vector<std::string>{"Body<-Floor", "Floor<-Child"}), enters);
    const Collision& collision = *PhysicsMessages()[0].collision;
    // The checks below work for either order of the sides.
    const bool bodyIsA = collision.bodyA == &body;
    EXPECT_EQ(nullptr, bodyIsA ? collision.bodyB : collision.bodyA) << "the static side has no body";
    EXPECT_EQ(&childBox, bodyIsA ? collision.colliderA : collision.colliderB);
    EXPECT_FALSE(collision.contacts.empty());
    // The relative velocity is side A's minus side B's. The floor does not move, so it is the
    // body's velocity when the body is A and the negative of that when it is B.
    EXPECT_TRUE(NearVector(collision.relativeVelocity, bodyIsA ? bodyVelocity : -bodyVelocity));
}

TEST_F(PhysicsMessageTest, TriggerAndCollisionSendsRefuseImmediateDestruction)
{
    MakeTouchingPair({&kOnTriggerStay}, {});
    // Starts a little lower than the boxes in the other floor tests, because the contact has to
    // come within the single step below.
    Rigidbody& falling = MakeBoxBody("Falling", Vector3f(30.0f, 0.9f, 0.0f));
    MakeBox("Floor", Vector3f(30.0f, 0.0f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    PhysicsReceiver& fallingReceiver = Listen(falling.GetGameObject(), {&kOnCollisionEnter});
    std::vector<uint32_t> flagsInside;
    // Each hook tries to destroy the receiver's own game object while the message is still being
    // delivered, after noting the restriction flags in force.
    auto destroyOther = [&](PhysicsReceiver& self, const MessageId&)
    {
        flagsInside.push_back(GetCallbackRestrictionFlags());
        DestroyObjectChecked(&self.GetGameObject());
    };
    zoneReceiver->hook = destroyOther;
    fallingReceiver.hook = destroyOther;
    LoggedEntries log;
    const uint32_t before = GetCallbackRestrictionFlags();
    Step();
    // The restriction must end with the sending. If it stayed on, later destruction outside
    // callbacks would be refused as well.
    EXPECT_EQ(before, GetCallbackRestrictionFlags());
    // At least one call from the trigger and one from the contact, so both kinds of sending are
    // covered.
    ASSERT_GE(flagsInside.size(), 2u);
    for (uint32_t flags : flagsInside)
        EXPECT_EQ(1u, flags & 1u);
    // One refusal logged for each hook call, so no attempt got through.
    EXPECT_EQ(flagsInside.size(), log.Count("Destroying GameObjects immediately is not permitted during physics "
                                            "trigger/contact"));
    EXPECT_NE(nullptr, zone->GetGameObjectPtr());
}

// ---------------------------------------------------------------------------
// Joint breaks

TEST_F(PhysicsMessageTest, ABrokenJointReportsItsForceAndItsOwnerGoes)
{
    BoxCollider& anchor = MakeBox("Anchor", Vector3f(0.0f, 3.0f, 0.0f));
    Rigidbody& weight = MakeBoxBody("Weight", Vector3f(0.0f, 5.0f, 0.0f));
    TestJointOwner& owner = Add<TestJointOwner>(weight.GetGameObject());
    // The anchor sits at y = 3 and its joint frame adds 2, which is exactly the weight's y = 5.
    // The joint starts without any error, so what loads it is the weight's fall.
    owner.joint = PxFixedJointCreate(*GetPhysicsObject(), ActorOf(anchor), PxTransform(0.0f, 2.0f, 0.0f),
                                     weight.GetActor(), PxTransform());
    ASSERT_NE(nullptr, owner.joint);
    // Leads from the kit's joint back to the component. It must be set before the first step, as
    // the joint may break there.
    owner.joint->userData = &owner;
    // The weight's pull exceeds a force of 1, while the very high torque limit leaves force as the
    // only cause of a break.
    owner.joint->setBreakForce(1.0f, 1e6f);
    // Taken now, because the owner is destroyed during the steps and the reference must not be
    // used after that.
    const int32_t ownerID = owner.GetInstanceID();
    Listen(weight.GetGameObject());
    uint32_t flagsInside = 0;
    PhysicsReceiver& receiver = *weight.GetGameObject().QueryComponent<PhysicsReceiver>();
    receiver.hook = [&](PhysicsReceiver&, const MessageId&) { flagsInside = GetCallbackRestrictionFlags(); };
    for (int i = 0; i < 5 && Received("OnJointBreak").empty(); ++i)
        Step();
    ASSERT_EQ(1u, Received("OnJointBreak").size());
    EXPECT_GT(PhysicsMessages().back().value, 1.0f) << "more than the break force held it";
    EXPECT_EQ(1u, flagsInside & 1u);
    EXPECT_EQ(nullptr, GetObjectTable()->Find(ownerID)) << "the owner is destroyed after the message";
    // Further steps must not report the same break again.
    Step(2);
    EXPECT_EQ(1u, Received("OnJointBreak").size());
}

TEST_F(PhysicsMessageTest, AJointWhoseOwnerDiedBeforeTheMessagesIsSkipped)
{
    BoxCollider& anchor = MakeBox("Anchor", Vector3f(0.0f, 3.0f, 0.0f));
    Rigidbody& weight = MakeBoxBody("Weight", Vector3f(0.0f, 5.0f, 0.0f));
    Listen(weight.GetGameObject());
    TestJointOwner& owner = Add<TestJointOwner>(weight.GetGameObject());
    owner.joint = PxFixedJointCreate(*GetPhysicsObject(), ActorOf(anchor), PxTransform(0.0f, 2.0f, 0.0f),
                                     weight.GetActor(), PxTransform());
    owner.joint->userData = &owner;
    PxConstraintInfo info;
    info.constraint = owner.joint->getConstraint();
    // A hand-made break report, passing the joint as the external reference and eJOINT as the
    // type, so no step is needed to break it.
    info.externalReference = owner.joint;
    info.type = PxConstraintExtIDs::eJOINT;
    m_Manager->onConstraintBreak(&info, 1);
    // Destroying the owner also releases its joint, so the queued entry now refers to things that
    // are gone. The dispatch has to notice this without following the old joint or owner pointer.
    DestroyObjectChecked(&owner);
    m_Manager->DispatchPhysicsMessages();
    EXPECT_TRUE(Received("OnJointBreak").empty());
}
} // namespace
