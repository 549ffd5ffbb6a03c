/*
 * Tests how a collider turns its component state into a kit shape: filter data, flags, the actor
 * it sits on, its setters and its queries. Most tests build objects through the ColliderTest
 * fixture and read the result back from the shape. The pair filter and the contact request are
 * also called directly with hand-made words. Filter data link the groups: word0 carries the layer
 * and contact requests, word1 and word3 the collider's address, and word2 the actor kind,
 * continuous bits and collisions switch.
 */
#include "tests/Runtime/Physics/ColliderTestSupport.h"

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxHeightField.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"

#include <cfloat>
#include <limits>

using namespace physicskit;

namespace
{
// The low half of an address, as word1 stores it; the cast drops the upper bits.
uint32_t PointerLow(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
uint32_t PointerHigh(const void* pointer)
{
    // Widened to 64 bits before the shift, because shifting a 32-bit uintptr_t by 32 is undefined.
    // Where pointers have 32 bits the result is 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)) >> 32);
}
} // namespace

// ---------------------------------------------------------------------------
// Filter data

struct RequestCase
{
    const char* name;
    std::vector<const MessageId*> handled;
    uint32_t request;
};

// Needs the engine for the message IDs but no kit world, as the request is worked out from the
// mask alone.
class ColliderRequestTest : public testing::TestWithParam<RequestCase>
{
protected:
    static void SetUpTestSuite() { EnsureGameObjectTestEngine(); }
};

TEST_P(ColliderRequestTest, FollowsTheCollisionMessagesHandled)
{
    // An empty list leaves the mask at 0, which must give no request.
    uint32_t mask = 0;
    for (const MessageId* message : GetParam().handled)
        mask |= SupportedBit(*message);
    EXPECT_EQ(GetParam().request, Collider::ContactReportRequest(mask));
}

// Enter and exit ask for the same bits, and stay adds 0x800: 0x21400 | 0x800 = 0x21C00. The low
// byte is 0 in each result, which leaves room for the layer in word0.
INSTANTIATE_TEST_SUITE_P(
    Masks, ColliderRequestTest,
    testing::Values(RequestCase{"None", {}, 0u}, RequestCase{"ExitOnly", {&kOnCollisionExit}, 0x21400u},
                    RequestCase{"Enter", {&kOnCollisionEnter}, 0x21400u},
                    RequestCase{"Stay", {&kOnCollisionStay}, 0x21C00u},
                    RequestCase{"EnterAndStay", {&kOnCollisionEnter, &kOnCollisionStay}, 0x21C00u},
                    // Only the 3D collision messages count.
                    RequestCase{"Untracked", {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnTriggerStay}, 0u}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(ColliderTest, AStaticShapeCarriesLayerPointerAndKindInItsFilterData)
{
    GameObject& gameObject = MakeObject("Box");
    // The layer is set first, so the shape must pick it up when it is made.
    gameObject.SetLayer(5);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    ASSERT_NE(nullptr, box.GetShape());
    const PxFilterData simulation = box.GetShape()->getSimulationFilterData();
    EXPECT_EQ(5u, simulation.word0);
    EXPECT_EQ(PointerLow(&box), simulation.word1);
    EXPECT_EQ(Collider::kStaticActorBits, simulation.word2);
    EXPECT_EQ(PointerHigh(&box), simulation.word3);
    // The query data have the same layer and address but no actor kind, so word2 is 0.
    const PxFilterData query = box.GetShape()->getQueryFilterData();
    EXPECT_EQ(PxFilterData(5u, PointerLow(&box), 0u, PointerHigh(&box)), query);
}

TEST_F(ColliderTest, ScriptsStartingToHandleStayRaiseTheRequestOnTheSameShape)
{
    GameObject& gameObject = MakeObject("Box");
    gameObject.SetLayer(3);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    PxShape* shape = box.GetShape();
    ASSERT_NE(nullptr, shape);

    // Called directly in place of a script change; the mask passed is the whole new set, not an
    // addition to the old one.
    box.SupportedMessagesDidChange(SupportedBit(kOnCollisionExit));
    EXPECT_EQ(0x21400u | 3u, shape->getSimulationFilterData().word0);
    box.SupportedMessagesDidChange(SupportedBit(kOnCollisionExit) | SupportedBit(kOnCollisionStay));
    // The request is written to the existing shape. A new shape would lose what the kit keeps for
    // the old one.
    EXPECT_EQ(shape, box.GetShape());
    EXPECT_EQ(0x21C00u | 3u, shape->getSimulationFilterData().word0);
    // The query data keep what the shape was made with.
    EXPECT_EQ(3u, shape->getQueryFilterData().word0);

    gameObject.SetLayer(7);
    // The layer replaces only the low byte: 0x21C03 becomes 0x21C07 and the request survives.
    EXPECT_EQ(0x21C00u | 7u, shape->getSimulationFilterData().word0);
    EXPECT_EQ(7u, shape->getQueryFilterData().word0);
    EXPECT_EQ(PointerLow(&box), shape->getQueryFilterData().word1);
}

TEST_F(ColliderTest, ABodyShapeCarriesTheDynamicKindContinuousBitsAndTheCollisionsSwitch)
{
    GameObject& gameObject = MakeObject("Body");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    // Mode and switch are set before the collider exists, so the new shape must take both from the
    // body.
    body.SetCollisionDetectionMode(2);
    body.SetDetectCollisions(false);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    ASSERT_NE(nullptr, box.GetShape());
    EXPECT_EQ(body.GetActor(), ActorOf(box));
    EXPECT_EQ(&body, box.GetAttachedRigidbody());
    const uint32_t word2 = box.GetShape()->getSimulationFilterData().word2;
    // Mode 2 gives both continuous bits, 0x4 | 0x8 = 0xC.
    EXPECT_EQ(Collider::kDynamicActorBits | 0xCu | Collider::kCollisionsDisabledBit, word2);
    EXPECT_EQ(0u, box.GetShape()->getQueryFilterData().word2);

    // Mode 1 keeps only 0x4, and clearing the switch leaves the other bits alone.
    box.SetContinuousMode(1);
    box.SetCollisionsDisabled(false);
    EXPECT_EQ(Collider::kDynamicActorBits | 0x4u, box.GetShape()->getSimulationFilterData().word2);
    // A mode outside the known range sets no continuous bit.
    box.SetContinuousMode(7);
    EXPECT_EQ(Collider::kDynamicActorBits, box.GetShape()->getSimulationFilterData().word2);
}

// ---------------------------------------------------------------------------
// Flags

TEST_F(ColliderTest, FlagsFollowTheTriggerStateWithoutTouchingTheFilterData)
{
    BoxCollider& box = MakeWith<BoxCollider>("Box");
    PxShape* shape = box.GetShape();
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(0x0B, shape->getFlags());
    const PxFilterData before = shape->getSimulationFilterData();

    box.SetIsTrigger(true);
    // 0x0B is 8 + 2 + 1 and 0x0E is 8 + 4 + 2: the trigger bit takes the place of the simulation
    // bit, while 2 and 8 stay. The kit does not allow a shape to be both at once.
    EXPECT_EQ(0x0E, shape->getFlags());
    EXPECT_EQ(before, shape->getSimulationFilterData());
    box.SetIsTrigger(false);
    EXPECT_EQ(0x0B, shape->getFlags());
    EXPECT_EQ(before, shape->getSimulationFilterData());
}

TEST_F(ColliderTest, ATriggerColliderIsMadeWithQueryAndTriggerOnly)
{
    GameObject& gameObject = MakeObject("Trigger");
    // While the object is inactive there is no shape to update, so activation has to make one with
    // the trigger flags from the start.
    gameObject.SetActive(false);
    SphereCollider& sphere = Add<SphereCollider>(gameObject);
    sphere.SetIsTrigger(true);
    gameObject.SetActive(true);
    ASSERT_NE(nullptr, sphere.GetShape());
    EXPECT_EQ(0x0E, sphere.GetShape()->getFlags());
}

TEST_F(ColliderTest, TheSolidRuleKeepsTheSimulationBitOffForAMeshOnAMovingBody)
{
    Rigidbody& body = MakeWith<Rigidbody>("Body");
    // The body has no collider yet, so its actor is made explicitly for the height field to attach
    // to.
    body.RecreateActor(false);
    ASSERT_NE(nullptr, body.GetActor());
    PxHeightField* field = nullptr;
    // Attached for queries only, because the kit does not let a height field simulate on a dynamic
    // actor that is not kinematic.
    PxShape* shape = AttachFlatHeightField(*body.GetActor(), PxShapeFlag::eSCENE_QUERY_SHAPE, field);
    ASSERT_NE(nullptr, shape);
    // The mask 7 drops the 8 from the comparison. Of the 0x0E passed in, only the query bit
    // remains: no trigger, and no simulation on a moving body.
    EXPECT_EQ(PxShapeFlag::eSCENE_QUERY_SHAPE, Collider::ShapeFlagsFor(*shape, 0x0E, false) & 7);
    // The same call now allows simulation, so the rule depends on the actor's kinematic state at
    // the time of the call.
    body.SetIsKinematic(true);
    EXPECT_EQ(PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE,
              Collider::ShapeFlagsFor(*shape, 0x0E, false) & 7);
    // The shape refers to the field, so it goes before the field is released.
    body.GetActor()->detachShape(*shape);
    field->release();
}

// ---------------------------------------------------------------------------
// Pair filter

struct PairCase
{
    const char* name;
    PxFilterData first;
    PxFilterData second;
    PxFilterObjectAttributes attributes0;
    PxFilterObjectAttributes attributes1;
    PxFilterFlags result;
    // Compared only when the result is eDEFAULT; the suppressed cases carry 0 as a filler.
    PxPairFlags flags;
};

class ColliderPairFilterTest : public ColliderTest, public testing::WithParamInterface<PairCase>
{
};

TEST_P(ColliderPairFilterTest, DecidesFromTheFilterDataAlone)
{
    const PairCase& c = GetParam();
    // Switched off for each case, though only IgnoredLayers uses layers 8 and 9. The manager is
    // made anew in SetUp, so nothing has to be restored.
    m_Manager->m_LayerCollisionMatrix[8] &= ~(1u << 9);
    m_Manager->m_LayerCollisionMatrix[9] &= ~(1u << 8);
    // A value no case expects, so a filter that forgets to write the flags is noticed.
    PxPairFlags flags = 0xDEAD;
    EXPECT_EQ(c.result,
              Collider::ColliderPairFilter(c.attributes0, c.first, c.attributes1, c.second, flags, nullptr, 0));
    if (c.result == PxFilterFlag::eDEFAULT)
    {
        EXPECT_EQ(c.flags, flags);
    }
}

constexpr PxFilterObjectAttributes kTrigger = PxFilterObjectFlag::eTRIGGER;

// Word2 holds 1 for static and 2 for dynamic, plus 0x4, 0x8 and 0x10. A plain pair gives 0x401.
// Requests are combined and moved down by eight bits: 0x21400 | 0x21C00 is 0x21C00, which gives
// 0x21C and, with 0x401, 0x61D; the layer 4 in the low byte drops out. Continuous detection adds
// 0x800: 0x401 becomes 0xC01. Against a dynamic partner this takes the 0x8 bit, so 0xC qualifies
// and 0x4 alone does not.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ColliderPairFilterTest,
    testing::Values(
        PairCase{"Plain", {0, 0, 1, 0}, {0, 0, 2, 0}, 0, 0, PxFilterFlag::eDEFAULT, 0x401},
        PairCase{
            "BothRequests", {0x21400, 0, 1, 0}, {0x21C00 | 4, 0, 2, 0}, 0, 0, PxFilterFlag::eDEFAULT, 0x21C | 0x401},
        PairCase{"Trigger", {0, 0, 1, 0}, {0, 0, 2, 0}, kTrigger, 0, PxFilterFlag::eDEFAULT, 0x414},
        PairCase{"ContinuousMeetsStatic", {0, 0, 2 | 0x4, 0}, {0, 0, 1, 0}, 0, 0, PxFilterFlag::eDEFAULT, 0xC01},
        PairCase{"ContinuousMeetsDynamic", {0, 0, 2 | 0xC, 0}, {0, 0, 2, 0}, 0, 0, PxFilterFlag::eDEFAULT, 0xC01},
        // Mode 1 is continuous against static partners only.
        PairCase{"ModeOneMeetsDynamic", {0, 0, 2 | 0x4, 0}, {0, 0, 2, 0}, 0, 0, PxFilterFlag::eDEFAULT, 0x401},
        PairCase{"DisabledFirst", {0, 0, 2 | 0x10, 0}, {0, 0, 1, 0}, 0, 0, PxFilterFlag::eSUPPRESS, 0},
        PairCase{"DisabledSecond", {0, 0, 1, 0}, {0, 0, 2 | 0x10, 0}, 0, 0, PxFilterFlag::eSUPPRESS, 0},
        PairCase{"IgnoredLayers", {8, 0, 1, 0}, {9, 0, 2, 0}, 0, 0, PxFilterFlag::eSUPPRESS, 0}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

TEST_F(ColliderTest, TheCollisionsSwitchBeatsALayerMatrixThatLetsThePairCollide)
{
    PxPairFlags flags = 0;
    // 0x12 is the dynamic kind with the 0x10 switch. Both shapes are on layer 0, which the plain
    // case lets collide, so only the switch can suppress the pair.
    EXPECT_EQ(PxFilterFlag::eSUPPRESS, Collider::ColliderPairFilter(0, PxFilterData(0, 0, 0x12, 0), 0,
                                                                    PxFilterData(0, 0, 1, 0), flags, nullptr, 0));
}

TEST_F(ColliderTest, AnIgnoredPartnerIsSuppressedInOneDirectionOnly)
{
    BoxCollider& a = MakeWith<BoxCollider>("A");
    BoxCollider& b = MakeWith<BoxCollider>("B");
    // Only a's list gets an entry; b knows nothing of it.
    a.IgnoreCollisionWith(b, true);
    const PxFilterData da = a.GetShape()->getSimulationFilterData();
    const PxFilterData db = b.GetShape()->getSimulationFilterData();
    PxPairFlags flags = 0;
    // The filter looks in the first shape's list for the second one's address. With a first it
    // finds b; the other way round it looks in b's empty list.
    EXPECT_EQ(PxFilterFlag::eSUPPRESS, Collider::ColliderPairFilter(0, da, 0, db, flags, nullptr, 0));
    EXPECT_EQ(PxFilterFlag::eDEFAULT, Collider::ColliderPairFilter(0, db, 0, da, flags, nullptr, 0));
    // A zero pointer never matches.
    EXPECT_EQ(PxFilterFlag::eDEFAULT,
              Collider::ColliderPairFilter(0, da, 0, PxFilterData(0, 0, 1, 0), flags, nullptr, 0));
}

// ---------------------------------------------------------------------------
// Actors

TEST_F(ColliderTest, WithoutABodyAStaticActorSitsAtTheColliderFrameAndFollowsTheTransform)
{
    GameObject& gameObject = MakeObject("Capsule");
    Transform& transform = *gameObject.GetTransformPtr();
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    CapsuleCollider& capsule = Add<CapsuleCollider>(gameObject);
    capsule.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    PxRigidActor* actor = ActorOf(capsule);
    ASSERT_NE(nullptr, actor);
    EXPECT_EQ(PxActorType::eRIGID_STATIC, actor->getType());
    // A static actor stands for no body, so its userData is null; the way back to the collider is
    // the shape's userData.
    EXPECT_EQ(nullptr, actor->userData);
    EXPECT_EQ(GetPhysicsScene(), actor->getScene());
    EXPECT_EQ(&capsule, capsule.GetShape()->userData);
    // The position (1, 2, 3) plus the center (0, 1, 0) gives (1, 3, 3): on a static actor the
    // center goes into the actor's pose.
    EXPECT_TRUE(NearVec(actor->getGlobalPose().p, Vector3f(1.0f, 3.0f, 3.0f)));
    EXPECT_TRUE(NearQuat(actor->getGlobalPose().q, CapsuleCollider::AxisRotation(1)));

    transform.SetPosition(Vector3f(-4.0f, 0.0f, 0.0f));
    // The actor is asked for again, so the check holds whether the move kept it or made a new one.
    // The center still adds 1 to y.
    EXPECT_TRUE(NearVec(ActorOf(capsule)->getGlobalPose().p, Vector3f(-4.0f, 1.0f, 0.0f)));
}

TEST_F(ColliderTest, AChildAttachesToTheParentsBodyRelativeToIt)
{
    GameObject& parent = MakeObject("Parent");
    parent.GetTransformPtr()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    Rigidbody& body = Add<Rigidbody>(parent);
    GameObject& child = MakeObject("Child", parent.GetTransformPtr());
    child.GetTransformPtr()->SetLocalPositionAndNotify(Vector3f(0.0f, 2.0f, 0.0f));
    SphereCollider& sphere = Add<SphereCollider>(child);
    ASSERT_NE(nullptr, sphere.GetShape());
    EXPECT_EQ(body.GetActor(), ActorOf(sphere));
    EXPECT_TRUE(NearVec(sphere.GetShape()->getLocalPose().p, Vector3f(0.0f, 2.0f, 0.0f)));
    // Mass and inertia come from the shape.
    EXPECT_GT(body.GetActor()->getMassSpaceInertiaTensor().x, 0.0f);

    // The body's scale is not applied to the relative pose.
    parent.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(2.0f, 2.0f, 2.0f));
    // The child's offset of 2 is 4 in the world under a scale of 2. The kit's actor has no scale,
    // so the local pose must hold the full 4.
    EXPECT_TRUE(NearVec(sphere.GetShape()->getLocalPose().p, Vector3f(0.0f, 4.0f, 0.0f)));
    PxSphereGeometry geometry;
    ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(geometry));
    // The default radius of 0.5 times the scale of 2.
    EXPECT_FLOAT_EQ(1.0f, geometry.radius);
}

TEST_F(ColliderTest, AParentChangeThatFindsAnotherBodyMovesTheShape)
{
    GameObject& first = MakeObject("First");
    Rigidbody& firstBody = Add<Rigidbody>(first);
    GameObject& second = MakeObject("Second");
    Rigidbody& secondBody = Add<Rigidbody>(second);

    GameObject& child = MakeObject("Child");
    BoxCollider& box = Add<BoxCollider>(child);
    // No ancestor has a body yet, so the box starts on a static actor.
    EXPECT_EQ(nullptr, box.GetAttachedRigidbody());
    child.GetTransformPtr()->SetParent(first.GetTransformPtr());
    ASSERT_NE(nullptr, box.GetShape());
    EXPECT_EQ(&firstBody, box.GetAttachedRigidbody());
    EXPECT_EQ(firstBody.GetActor(), ActorOf(box));

    child.GetTransformPtr()->SetParent(second.GetTransformPtr());
    ASSERT_NE(nullptr, box.GetShape());
    EXPECT_EQ(&secondBody, box.GetAttachedRigidbody());
    // The shape must leave the old body, or it would collide in two places.
    EXPECT_EQ(0u, firstBody.GetActor()->getNbShapes());

    // Enabled states play no part in the choice.
    secondBody.SetEnabled(false);
    child.GetTransformPtr()->SetParent(nullptr);
    EXPECT_EQ(nullptr, box.GetAttachedRigidbody());
    EXPECT_EQ(PxActorType::eRIGID_STATIC, ActorOf(box)->getType());
}

TEST_F(ColliderTest, ADeactivatedBodyIsLeftForAStaticActor)
{
    GameObject& parent = MakeObject("Parent");
    Rigidbody& body = Add<Rigidbody>(parent);
    GameObject& child = MakeObject("Child", parent.GetTransformPtr());
    BoxCollider& box = Add<BoxCollider>(child);
    ASSERT_EQ(&body, box.GetAttachedRigidbody());
    // The child becomes inactive with its parent, so its shape goes too.
    parent.SetActive(false);
    EXPECT_EQ(nullptr, box.GetShape());
    // The body keeps an actor, out of the scene, with nothing on it.
    ASSERT_NE(nullptr, body.GetActor());
    EXPECT_EQ(nullptr, body.GetActor()->getScene());
    EXPECT_EQ(0u, body.GetActor()->getNbShapes());
    // The parent is inactive: a body there no longer counts.
    EXPECT_EQ(nullptr, box.FindAttachedRigidbody(nullptr));
    // Out from under the inactive parent the child is active again and finds no body, so it gets a
    // shape on a static actor.
    child.GetTransformPtr()->SetParent(nullptr);
    ASSERT_NE(nullptr, box.GetShape());
    EXPECT_EQ(PxActorType::eRIGID_STATIC, ActorOf(box)->getType());
}

TEST_F(ColliderTest, ABodyThatGoesAwayLeavesItsCollidersStatic)
{
    GameObject& gameObject = MakeObject("Body");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    ASSERT_EQ(&body, box.GetAttachedRigidbody());
    // Only the component goes; the game object and its box live on. From here body is a dangling
    // reference and must not be used.
    DestroyObjectChecked(&body);
    ASSERT_NE(nullptr, box.GetShape());
    EXPECT_EQ(nullptr, box.GetAttachedRigidbody());
    EXPECT_EQ(GetPhysicsScene(), ActorOf(box)->getScene());
}

TEST_F(ColliderTest, ANonFiniteParentScaleReportsTheMatrixAndKeepsThePose)
{
    GameObject& parent = MakeObject("Parent");
    Add<Rigidbody>(parent);
    GameObject& child = MakeObject("Child", parent.GetTransformPtr());
    child.GetTransformPtr()->SetLocalPositionAndNotify(Vector3f(0.0f, 1.0f, 0.0f));
    BoxCollider& box = Add<BoxCollider>(child);
    ASSERT_NE(nullptr, box.GetShape());
    const PxTransform before = box.GetShape()->getLocalPose();

    LoggedEntries log;
    // The child's local x of 0 times an infinite scale is NaN, so the relative pose cannot be
    // computed.
    parent.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(std::numeric_limits<float>::infinity(), 1.0f, 1.0f));
    // At least one entry, since a single change may compute the matrix more than once. The path in
    // the text leads to the child, not to the scaled parent.
    EXPECT_GE(log.Count("Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                        "Collider. Scene hierarchy path \"Parent/Child\""),
              1u);
    ASSERT_NE(nullptr, box.GetShape());
    // A NaN pose must not reach the kit, so the last good one stays.
    EXPECT_EQ(before, box.GetShape()->getLocalPose());
}

TEST_F(ColliderTest, AStaticColliderUnderANonFiniteTransformKeepsItsPose)
{
    GameObject& gameObject = MakeObject("Box");
    BoxCollider& box = Add<BoxCollider>(gameObject);
    const PxTransform before = ActorOf(box)->getGlobalPose();
    LoggedEntries log;
    // The same rule without a body: here the actor's global pose is the one kept.
    gameObject.GetTransformPtr()->SetPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f));
    EXPECT_GE(log.Count("Infinity or NaN floating point numbers appear"), 1u);
    EXPECT_EQ(before, ActorOf(box)->getGlobalPose());
}

// ---------------------------------------------------------------------------
// Setters

TEST_F(ColliderTest, DisablingRemovesTheShapeAndEnablingMakesItAgain)
{
    BoxCollider& box = MakeWith<BoxCollider>("Box");
    ASSERT_NE(nullptr, box.GetShape());
    const PxU32 shapes = GetPhysicsObject()->getNbShapes();
    box.SetEnabled(false);
    EXPECT_EQ(nullptr, box.GetShape());
    // The kit's own count shows that the shape was released and not merely forgotten by the
    // collider.
    EXPECT_EQ(shapes - 1, GetPhysicsObject()->getNbShapes());
    box.SetEnabled(true);
    EXPECT_NE(nullptr, box.GetShape());
}

TEST_F(ColliderTest, AMaterialWithoutAKitMaterialGivesTheFirstKitMaterial)
{
    BoxCollider& box = MakeWith<BoxCollider>("Box");
    PhysicMaterial* material = MakeMaterial(0.1f, 0.2f, 0.3f);
    // AfterLoad makes the kit material; bare below skips it and so has none to offer.
    material->AfterLoad(0);
    box.SetMaterial(material->GetInstanceID());
    EXPECT_EQ(material->GetKitMaterial(), box.GetShape()->getMaterial());
    PhysicMaterial* bare = MakeMaterial(0.1f, 0.2f, 0.3f);
    box.SetMaterial(bare->GetInstanceID());
    EXPECT_EQ(KitMaterial(0), box.GetShape()->getMaterial());
    // Instance ID 0 means no material and ends at the same fallback.
    box.SetMaterial(0);
    EXPECT_EQ(KitMaterial(0), box.GetShape()->getMaterial());
}

TEST_F(ColliderTest, AContactOffsetOfZeroIsRefusedAndOneSetWithoutAShapeIsKept)
{
    BoxCollider& box = MakeWith<BoxCollider>("Box");
    EXPECT_FLOAT_EQ(m_Manager->GetDefaultContactOffset(), box.GetShape()->getContactOffset());
    box.SetContactOffset(0.05f);
    EXPECT_FLOAT_EQ(0.05f, box.GetShape()->getContactOffset());
    {
        LoggedEntries log;
        // NaN is tried as well because it compares false with everything: a test written as offset
        // <= 0 would let it through.
        for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
            box.SetContactOffset(bad);
        EXPECT_EQ(3u, log.Count("Contact offset must be greater than zero"));
        EXPECT_EQ(box.GetInstanceID(), log.Entries().at(0).instanceID);
    }
    // A refused value leaves the earlier one in place.
    EXPECT_FLOAT_EQ(0.05f, box.GetShape()->getContactOffset());

    box.SetEnabled(false);
    // With no shape to write to, the offset is kept in the collider and used for the next shape.
    box.SetContactOffset(0.07f);
    box.SetEnabled(true);
    EXPECT_FLOAT_EQ(0.07f, box.GetShape()->getContactOffset());
}

TEST_F(ColliderTest, IgnoredPartnersStaySortedWithoutDuplicatesAndGoAtCleanup)
{
    BoxCollider& a = MakeWith<BoxCollider>("A");
    BoxCollider& b = MakeWith<BoxCollider>("B");
    BoxCollider& c = MakeWith<BoxCollider>("C");
    // Each partner is added twice and out of order; two entries must remain.
    for (BoxCollider* other : {&c, &b, &c, &b})
        a.IgnoreCollisionWith(*other, true);
    // A collider cannot ignore itself, so this adds nothing.
    a.IgnoreCollisionWith(a, true);
    ASSERT_EQ(2u, a.GetIgnoredColliders().size());
    // Sorted by address, not by order of creation.
    EXPECT_TRUE(std::is_sorted(a.GetIgnoredColliders().begin(), a.GetIgnoredColliders().end()));
    a.IgnoreCollisionWith(c, false);
    EXPECT_EQ(std::vector<Collider*>{&b},
              std::vector<Collider*>(a.GetIgnoredColliders().begin(), a.GetIgnoredColliders().end()));

    // With entries in both directions, destroying b has to remove it from a's list too. A stale
    // address could later match another collider made in the same place.
    b.IgnoreCollisionWith(a, true);
    DestroyObjectChecked(&b);
    EXPECT_TRUE(a.GetIgnoredColliders().empty());
}

TEST_F(ColliderTest, TheColliderLimitIsReportedAndNoShapeIsMade)
{
    // The bias and the live shapes add up to exactly kMaxColliders, so the next shape is refused
    // without making that many.
    Collider::SetShapeCountBiasForTests(Collider::kMaxColliders - GetPhysicsObject()->getNbShapes());
    LoggedEntries log;
    BoxCollider& box = MakeWith<BoxCollider>("Box");
    EXPECT_EQ(nullptr, box.GetShape());
    // Each attempt (attaching and adding run one each) is refused.
    EXPECT_LE(1u, log.Count("You cannot have more than 262143 Colliders enabled in total"));
    EXPECT_EQ(box.GetInstanceID(), log.Entries().at(0).instanceID);
    Collider::SetShapeCountBiasForTests(0);
    // The refusal is not remembered: once there is room, the same collider gets its shape.
    box.RecreateIfActive();
    EXPECT_NE(nullptr, box.GetShape());
}

TEST_F(ColliderTest, AShapeTheKitRefusesLeavesTheColliderWithoutOne)
{
    // The failure switch belongs to the kit, not to this test, so it is turned off as soon as the
    // box is made.
    PxSetCreationFailures(PxCreationKind::eSHAPE);
    LoggedEntries log;
    BoxCollider& box = MakeWith<BoxCollider>("Box");
    PxSetCreationFailures(PxCreationKind::eNONE);
    EXPECT_EQ(nullptr, box.GetShape());
    EXPECT_LE(1u, log.Count("Could not create the shape of Collider " + std::to_string(box.GetInstanceID())));
    // Without a shape every operation stays safe.
    box.SetSize(Vector3f(2.0f, 2.0f, 2.0f));
    box.SetIsTrigger(true);
    box.OnTransformChanged(0x8B);
    EXPECT_EQ(nullptr, box.GetShape());
}

// ---------------------------------------------------------------------------
// Queries

TEST_F(ColliderTest, RaycastHitsOnlyItsOwnCollider)
{
    GameObject& gameObject = MakeObject("Box");
    gameObject.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    BoxCollider& box = Add<BoxCollider>(gameObject);
    // This box sits at the origin, between the ray's start and the target. A ray through the whole
    // scene would stop here.
    BoxCollider& inTheWay = MakeWith<BoxCollider>("InTheWay");
    (void)inTheWay;

    RaycastHit hit;
    ASSERT_TRUE(box.RaycastCollider(Ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), hit,
                                    std::numeric_limits<float>::infinity()));
    // The near face is at 5 - 0.5 = 4.5, which is 14.5 from the start at -10.
    EXPECT_FLOAT_EQ(14.5f, hit.distance);
    EXPECT_EQ(&box, hit.collider);
    EXPECT_EQ(-1, hit.faceID);
    EXPECT_FLOAT_EQ(-1.0f, hit.normal.z);
    // The limit of 10 ends the ray at z = 0, short of the face at 4.5.
    EXPECT_FALSE(box.RaycastCollider(Ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), hit, 10.0f));
    // A ray that starts inside does not count.
    EXPECT_FALSE(box.RaycastCollider(Ray(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, 1.0f)), hit, 100.0f));
    box.SetEnabled(false);
    // Without a shape there is nothing to hit, whatever the length.
    EXPECT_FALSE(box.RaycastCollider(Ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), hit, FLT_MAX));
}

TEST_F(ColliderTest, BoundsAndTheClosestPointWithAndWithoutAShape)
{
    GameObject& gameObject = MakeObject("Box");
    gameObject.GetTransformPtr()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    BoxCollider& box = Add<BoxCollider>(gameObject);
    box.SetSize(Vector3f(2.0f, 4.0f, 6.0f));
    AABB bounds = box.GetWorldBounds();
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 0.0f), bounds.GetCenter());
    // Extents are half the size: (2, 4, 6) gives (1, 2, 3).
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), bounds.GetExtent());
    Vector3f point;
    float distance = 0.0f;
    box.ClosestPointOnBounds(Vector3f(0.0f, 0.0f, 0.0f), point, distance);
    EXPECT_EQ(Vector3f(2.0f, 0.0f, 0.0f), point);
    // The distance is squared. The box spans x from 2 to 4, so the nearest point is 2 away and the
    // result is 4.
    EXPECT_FLOAT_EQ(4.0f, distance);

    box.SetEnabled(false);
    bounds = box.GetWorldBounds();
    // Without a shape the bounds shrink to a point at the transform's position, so the closest
    // point is that position and the squared distance is 3 * 3 = 9.
    EXPECT_EQ(AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), bounds);
    box.ClosestPointOnBounds(Vector3f(0.0f, 0.0f, 0.0f), point, distance);
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 0.0f), point);
    EXPECT_FLOAT_EQ(9.0f, distance);
}

TEST_F(ColliderTest, TheSphereBoundsAreItsOwn)
{
    GameObject& gameObject = MakeObject("Sphere");
    gameObject.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(1.0f, 3.0f, 1.0f));
    SphereCollider& sphere = Add<SphereCollider>(gameObject);
    sphere.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    const AABB bounds = sphere.GetWorldBounds();
    // The center takes the scale of its own axis: 1 * 3 = 3.
    EXPECT_EQ(Vector3f(0.0f, 3.0f, 0.0f), bounds.GetCenter());
    // The radius takes the largest scale, 0.5 * 3 = 1.5, in each direction: a sphere stays round
    // under an uneven scale.
    EXPECT_EQ(Vector3f(1.5f, 1.5f, 1.5f), bounds.GetExtent());
}
