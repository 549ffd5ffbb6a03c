#include "Runtime/Core/Object.h"
#include "Runtime/Physics2D/AttachedCollider2D.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
const char kEnter[] = "OnCollisionEnter2D";
const char kStay[] = "OnCollisionStay2D";
const char kExit[] = "OnCollisionExit2D";

// A static floor with its top at y = 0.5 and a 1 x 1 box body above it, each
// with a recorder.
class ContactMessagesTest : public Physics2DTest
{
protected:
    void MakeLanding(float height = 1.5f, int32_t sleepMode = kSleepNever)
    {
        floor = &MakeStaticBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f));
        body = &MakeBody("Faller", Vector3f(0.0f, height, 0.0f));
        body->SetSleepMode(sleepMode);
        box = &AddCollider<BoxCollider2D>(body->GetGameObject());
        AddRecorder(floor->GetGameObject());
        AddRecorder(body->GetGameObject());
    }

    GameObject& FloorObject() { return floor->GetGameObject(); }
    GameObject& FallerObject() { return body->GetGameObject(); }

    static int Count(const GameObject& receiver, const std::string& message)
    {
        int count = 0;
        for (const std::string& name : MessagesTo(receiver))
            count += name == message ? 1 : 0;
        return count;
    }

    // Steps until the message reaches the game object; false at the limit.
    bool StepUntil(const GameObject& receiver, const char* message, int limit = 200)
    {
        for (int i = 0; i < limit; ++i)
        {
            Step();
            if (Count(receiver, message) > 0)
                return true;
        }
        return false;
    }

    // The recorded message of that name to the game object.
    static const ContactMessage* Find(const GameObject& receiver, const std::string& message)
    {
        for (const ContactMessage& received : ContactRecorder::messages)
            if (received.receiver == receiver.GetInstanceID() && received.message == message)
                return &received;
        return nullptr;
    }

    // Teleports the body far above the floor.
    void Lift() { body->GetBody()->SetTransform(s2Vec2(0.0f, 20.0f), 0.0f); }

    void StepWorldOnly() { world->Step(m_Time->GetFixedDeltaTime(), 8, 3); }

    BoxCollider2D* floor = nullptr;
    Rigidbody2D* body = nullptr;
    BoxCollider2D* box = nullptr;
};

TEST_F(ContactMessagesTest, ALandingBodyGetsEnterOnceStayEachStepAndExitOnce)
{
    MakeLanding();
    ASSERT_TRUE(StepUntil(FloorObject(), kEnter));
    const std::vector<std::string> entered = {kEnter};
    EXPECT_EQ(MessagesTo(FloorObject()), entered);
    // The body shares the collider's game object: one message, not two.
    EXPECT_EQ(MessagesTo(FallerObject()), entered);
    EXPECT_FALSE(Find(FallerObject(), kEnter)->contacts.empty());

    Step(5);
    EXPECT_EQ(Count(FloorObject(), kStay), 5);
    EXPECT_EQ(Count(FallerObject(), kStay), 5);

    Lift();
    Step();
    ASSERT_EQ(Count(FloorObject(), kExit), 1);
    EXPECT_EQ(Count(FallerObject(), kExit), 1);
    EXPECT_TRUE(Find(FloorObject(), kExit)->contacts.empty());
    const size_t total = ContactRecorder::messages.size();
    Step(3);
    EXPECT_EQ(ContactRecorder::messages.size(), total);
    EXPECT_EQ(manager->FindContactPair(*floor, *box), nullptr);
}

TEST_F(ContactMessagesTest, EachSideSeesTheNormalFromTheOtherAndTheOthersVelocityMinusItsOwn)
{
    MakeLanding();
    ASSERT_TRUE(StepUntil(FloorObject(), kEnter));
    const ContactMessage& atFloor = *Find(FloorObject(), kEnter);
    const ContactMessage& atFaller = *Find(FallerObject(), kEnter);

    EXPECT_EQ(atFaller.collider, floor->GetInstanceID());
    EXPECT_EQ(atFaller.otherCollider, box->GetInstanceID());
    EXPECT_EQ(atFaller.rigidbody, 0);
    EXPECT_EQ(atFaller.otherRigidbody, body->GetInstanceID());
    EXPECT_EQ(atFloor.collider, box->GetInstanceID());
    EXPECT_EQ(atFloor.otherCollider, floor->GetInstanceID());
    EXPECT_EQ(atFloor.rigidbody, body->GetInstanceID());
    EXPECT_EQ(atFloor.otherRigidbody, 0);

    ASSERT_EQ(atFloor.contacts.size(), atFaller.contacts.size());
    ASSERT_FALSE(atFaller.contacts.empty());
    for (size_t i = 0; i < atFaller.contacts.size(); ++i)
    {
        // The floor pushes the faller up; the faller moves down onto the floor.
        EXPECT_NEAR(atFaller.contacts[i].normal.y, 1.0f, 1e-4f);
        EXPECT_NEAR(atFloor.contacts[i].normal.y, -1.0f, 1e-4f);
        EXPECT_GT(atFaller.contacts[i].relativeVelocity.y, 0.0f);
        EXPECT_FLOAT_EQ(atFloor.contacts[i].relativeVelocity.y, -atFaller.contacts[i].relativeVelocity.y);
        EXPECT_EQ(atFaller.contacts[i].point, atFloor.contacts[i].point);
        EXPECT_EQ(atFaller.contacts[i].collider, floor->GetInstanceID());
        EXPECT_EQ(atFaller.contacts[i].otherRigidbody, body->GetInstanceID());
    }
    EXPECT_EQ(atFaller.relativeVelocity, atFaller.contacts[0].relativeVelocity);
    EXPECT_EQ(atFaller.enabled, 1);
}

TEST_F(ContactMessagesTest, TouchingAndLeavingBeforeTheMessagesGiveEnterWithContactsThenExitWithout)
{
    MakeLanding(1.0f);
    StepWorldOnly();
    ASSERT_NE(manager->FindContactPair(*floor, *box), nullptr);
    Lift();
    StepWorldOnly();
    ASSERT_EQ(manager->FindContactPair(*floor, *box)->state, kContactEnteredAndExited);

    manager->ProcessContactCallbacks(nullptr, true);
    const std::vector<std::string> expected = {kEnter, kExit};
    EXPECT_EQ(MessagesTo(FloorObject()), expected);
    EXPECT_EQ(MessagesTo(FallerObject()), expected);
    EXPECT_FALSE(Find(FloorObject(), kEnter)->contacts.empty());
    EXPECT_TRUE(Find(FloorObject(), kExit)->contacts.empty());
    EXPECT_EQ(manager->FindContactPair(*floor, *box), nullptr);
}

TEST_F(ContactMessagesTest, WithoutPlayTheStatesAdvanceAndNothingIsSent)
{
    MakeLanding(1.0f);
    StepWorldOnly();
    ASSERT_NE(manager->FindContactPair(*floor, *box), nullptr);
    EXPECT_EQ(manager->FindContactPair(*floor, *box)->state, kContactEntered);
    manager->ProcessContactCallbacks(nullptr, false);
    EXPECT_EQ(manager->FindContactPair(*floor, *box)->state, kContactStaying);
    Lift();
    StepWorldOnly();
    EXPECT_EQ(manager->FindContactPair(*floor, *box)->state, kContactExitPending);
    manager->ProcessContactCallbacks(nullptr, false);
    EXPECT_EQ(manager->FindContactPair(*floor, *box), nullptr);
    EXPECT_TRUE(ContactRecorder::messages.empty());
}

TEST_F(ContactMessagesTest, TwoFixturesOfOneColliderGiveOneEnterAndOneExit)
{
    floor = &MakeStaticBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f));
    AddRecorder(floor->GetGameObject());
    body = &MakeBody("Feet", Vector3f(0.0f, 1.5f, 0.0f));
    body->SetSleepMode(kSleepNever);
    PolygonCollider2D& feet = AddCollider<PolygonCollider2D>(body->GetGameObject());
    SetPaths(feet.GetPolygon(), {{{-1.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {-1.5f, 0.5f}},
                                 {{0.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 0.5f}, {0.5f, 0.5f}}});
    feet.SanitizeAndRecreate();
    ASSERT_EQ(feet.GetFixtures().size(), 2u);

    ASSERT_TRUE(StepUntil(FloorObject(), kEnter));
    Step(10);
    EXPECT_EQ(Count(FloorObject(), kEnter), 1);
    ASSERT_NE(manager->FindContactPair(*floor, feet), nullptr);
    EXPECT_EQ(manager->FindContactPair(*floor, feet)->contactCount, 2);
    // Both feet stand: two points each.
    EXPECT_EQ(ContactRecorder::messages.back().contacts.size(), 4u);

    Lift();
    Step(3);
    EXPECT_EQ(Count(FloorObject(), kExit), 1);
}

TEST_F(ContactMessagesTest, AColliderOnAChildReachesBothGameObjectsInTheOrderOfThePair)
{
    // Collider A, then its body's game object, then collider B and its body's.
    Rigidbody2D& walker = MakeBody("Walker", Vector3f(0.0f, 1.5f, 0.0f));
    walker.SetSleepMode(kSleepNever);
    GameObject& foot = MakeObject("Foot", Vector3f(0.0f, 1.5f, 0.0f), walker.GetTransformPtr());
    BoxCollider2D& footBox = AddCollider<BoxCollider2D>(foot);
    Rigidbody2D& ground = MakeBody("Ground");
    ground.SetBodyType(kRigidbodyStatic);
    GameObject& tile = MakeObject("Tile", Vector3f(0.0f, 0.0f, 0.0f), ground.GetTransformPtr());
    BoxCollider2D& tileBox = AddCollider<BoxCollider2D>(tile);
    tileBox.SetSize(Vector2f(10.0f, 1.0f));
    for (GameObject* gameObject : {&walker.GetGameObject(), &foot, &ground.GetGameObject(), &tile})
        AddRecorder(*gameObject);
    ASSERT_EQ(footBox.GetFixtureBody(), walker.GetBody());
    ASSERT_EQ(tileBox.GetFixtureBody(), ground.GetBody());

    ASSERT_TRUE(StepUntil(tile, kEnter));
    const bool footFirst = footBox.GetInstanceID() < tileBox.GetInstanceID();
    std::vector<int32_t> expected = {foot.GetInstanceID(), walker.GetGameObject().GetInstanceID(), tile.GetInstanceID(),
                                     ground.GetGameObject().GetInstanceID()};
    if (!footFirst)
        std::swap_ranges(expected.begin(), expected.begin() + 2, expected.begin() + 2);
    std::vector<int32_t> receivers;
    for (const ContactMessage& message : ContactRecorder::messages)
    {
        EXPECT_EQ(message.message, kEnter);
        receivers.push_back(message.receiver);
    }
    EXPECT_EQ(receivers, expected);
}

// A pair with nobody to hear it still moves through its states; a receiver
// that arrives later hears what follows, on whichever game object the pair
// sends to.
TEST_F(ContactMessagesTest, AReceiverAnywhereThePairSendsHearsItFromWhenItArrives)
{
    enum Place
    {
        kFloor,
        kFallerCollider,
        kFallerBodyAboveItsCollider
    };
    const struct
    {
        const char* name;
        Place place;
        bool fromTheStart;
        std::vector<std::string> expected;
    } cases[] = {
        {"floor, from the start", kFloor, true, {kEnter, kStay, kExit}},
        {"floor, once staying", kFloor, false, {kStay, kExit}},
        {"faller's collider, once staying", kFallerCollider, false, {kStay, kExit}},
        {"body above the collider, from the start", kFallerBodyAboveItsCollider, true, {kEnter, kStay, kExit}},
        {"body above the collider, once staying", kFallerBodyAboveItsCollider, false, {kStay, kExit}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        floor = &MakeStaticBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f));
        body = &MakeBody("Faller", Vector3f(0.0f, 1.5f, 0.0f));
        body->SetSleepMode(kSleepNever);
        GameObject& foot = MakeObject("Foot", Vector3f(0.0f, 1.5f, 0.0f), body->GetTransformPtr());
        GameObject& colliderObject = c.place == kFallerCollider ? FallerObject() : foot;
        box = &AddCollider<BoxCollider2D>(colliderObject);
        GameObject& receiver = c.place == kFloor ? FloorObject() : colliderObject;
        GameObject& listener = c.place == kFallerBodyAboveItsCollider ? FallerObject() : receiver;
        if (c.fromTheStart)
            AddRecorder(listener);

        for (int i = 0; i < 200; ++i)
        {
            const ContactPair2D* pair = manager->FindContactPair(*floor, *box);
            if (pair != nullptr && pair->state == kContactStaying)
                break;
            Step();
        }
        ASSERT_NE(manager->FindContactPair(*floor, *box), nullptr);
        ASSERT_EQ(manager->FindContactPair(*floor, *box)->state, kContactStaying);
        if (!c.fromTheStart)
            AddRecorder(listener);
        Step();
        Lift();
        Step(2);
        EXPECT_EQ(MessagesTo(listener), c.expected);

        DestroyObjectChecked(&FloorObject());
        DestroyObjectChecked(&FallerObject());
        ContactRecorder::messages.clear();
    }
}

// The floor's receiver gives the faller one while the pair's messages go
// out: the faller's send of the same pair finds it, and so does every step
// after.
TEST_F(ContactMessagesTest, AReceiverAddedToTheOtherSideDuringTheMessagesHearsThePair)
{
    body = &MakeBody("Faller", Vector3f(0.0f, 1.5f, 0.0f));
    body->SetSleepMode(kSleepNever);
    box = &AddCollider<BoxCollider2D>(body->GetGameObject());
    floor = &MakeStaticBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f));
    AddRecorder(FloorObject());
    // The floor is collider A: its side hears first.
    ASSERT_LT(floor->GetInstanceID(), box->GetInstanceID());
    bool added = false;
    ContactRecorder::hook = [&](const ContactMessage& message)
    {
        if (added || message.receiver != FloorObject().GetInstanceID())
            return;
        added = true;
        AddRecorder(FallerObject());
    };
    ASSERT_TRUE(StepUntil(FloorObject(), kEnter));
    ContactRecorder::hook = nullptr;
    EXPECT_EQ(MessagesTo(FallerObject()), std::vector<std::string>{kEnter});
    Step(2);
    EXPECT_EQ(MessagesTo(FallerObject()), (std::vector<std::string>{kEnter, kStay, kStay}));
    Lift();
    Step();
    EXPECT_EQ(Count(FallerObject(), kExit), 1);
}

// A game object destroyed on its own leaves its components detached and
// alive, its collider's pair among them: the pair's other side still hears
// it, and nothing reaches for the destroyed object.
TEST_F(ContactMessagesTest, AGameObjectDestroyedOnItsOwnLeavesItsColliderSilent)
{
    MakeLanding();
    ASSERT_TRUE(StepUntil(FloorObject(), kEnter));
    std::vector<Object*> detached;
    for (int i = 0; i < FloorObject().GetComponentCount(); ++i)
        detached.push_back(FloorObject().GetComponentPtrAtIndex(i));
    const int32_t floorObjectID = FloorObject().GetInstanceID();
    DestroySingleObject(&FloorObject());
    ASSERT_EQ(GetObjectTable()->Find(floorObjectID), nullptr);
    ASSERT_EQ(floor->GetGameObjectPtr(), nullptr);
    ContactRecorder::messages.clear();

    Step(2);
    EXPECT_EQ(MessagesTo(FallerObject()), (std::vector<std::string>{kStay, kStay}));
    for (const ContactMessage& message : ContactRecorder::messages)
        EXPECT_NE(message.receiver, floorObjectID);

    for (Object* component : detached)
        DestroySingleObject(component);
    Step();
}

TEST_F(ContactMessagesTest, SleepingPairsGetNoStay)
{
    MakeLanding(1.5f, kSleepStartAwake);
    ASSERT_TRUE(StepUntil(FloorObject(), kEnter));
    int steps = 0;
    while (body->GetBody()->IsAwake() && steps++ < 1000)
        Step();
    ASSERT_FALSE(body->GetBody()->IsAwake());
    EXPECT_GT(Count(FloorObject(), kStay), 0);
    const size_t total = ContactRecorder::messages.size();
    Step(10);
    EXPECT_EQ(ContactRecorder::messages.size(), total);
    EXPECT_NE(manager->FindContactPair(*floor, *box), nullptr);
}

TEST_F(ContactMessagesTest, ATriggerReportsTheOtherColliderAsItEntersStaysAndLeaves)
{
    MakeLanding();
    ReadStoredField(*floor, "m_IsTrigger", true, 2);
    floor->RecreateFixtures(nullptr);
    ASSERT_TRUE(floor->GetFixtures()[0]->IsSensor());
    Step(150);

    for (GameObject* receiver : {&FloorObject(), &FallerObject()})
    {
        const std::vector<std::string> names = MessagesTo(*receiver);
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names.front(), "OnTriggerEnter2D");
        EXPECT_EQ(names.back(), "OnTriggerExit2D");
        for (size_t i = 1; i + 1 < names.size(); ++i)
            EXPECT_EQ(names[i], "OnTriggerStay2D");
    }
    EXPECT_EQ(Find(FloorObject(), "OnTriggerEnter2D")->collider, box->GetInstanceID());
    EXPECT_EQ(Find(FallerObject(), "OnTriggerEnter2D")->collider, floor->GetInstanceID());
    // The body fell through.
    EXPECT_LT(body->GetBody()->GetPosition().y, -1.0f);
}

TEST_F(ContactMessagesTest, CallbacksOnDisableDecideWhenTheExitOfADisabledOrDeactivatedColliderGoesOut)
{
    const struct
    {
        bool callbacksOnDisable;
        bool deactivate;
        int exitsAtOnce;
        int exitsAfterAStep;
    } cases[] = {
        {true, false, 1, 1},
        {false, false, 0, 1},
        {true, true, 1, 1},
        // The records go silently.
        {false, true, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.callbacksOnDisable ? "on, " : "off, ") + (c.deactivate ? "deactivate" : "disable"));
        ReadStoredField(*settings, "m_CallbacksOnDisable", c.callbacksOnDisable, 3);
        ASSERT_EQ(settings->GetCallbacksOnDisable(), c.callbacksOnDisable);
        MakeLanding();
        ASSERT_TRUE(StepUntil(FallerObject(), kEnter));
        Step();
        if (c.deactivate)
            FloorObject().Deactivate();
        else
            floor->SetEnabled(false);
        EXPECT_TRUE(floor->GetFixtures().empty());
        EXPECT_EQ(Count(FallerObject(), kExit), c.exitsAtOnce);
        Step();
        EXPECT_EQ(Count(FallerObject(), kExit), c.exitsAfterAStep);
        EXPECT_EQ(manager->FindContactPair(*floor, *box), nullptr);

        DestroyObjectChecked(&FloorObject());
        DestroyObjectChecked(&FallerObject());
        ContactRecorder::messages.clear();
    }
}

TEST_F(ContactMessagesTest, ASizeChangeSendsNoExitOrEnterWhileItStillTouches)
{
    MakeLanding();
    ASSERT_TRUE(StepUntil(FloorObject(), kEnter));
    Step(5);
    box->SetSize(Vector2f(1.5f, 1.0f));
    Step(5);
    EXPECT_EQ(Count(FloorObject(), kEnter), 1);
    EXPECT_EQ(Count(FloorObject(), kExit), 0);
    EXPECT_EQ(Count(FloorObject(), kStay), 10);

    // Shrunk about its centre it no longer reaches the floor.
    box->SetSize(Vector2f(0.2f, 0.2f));
    Step();
    EXPECT_EQ(Count(FloorObject(), kExit), 1);
    EXPECT_EQ(Count(FloorObject(), kEnter), 1);
}

// A rebuild looks for the collider's pairs only while it is in some: the
// floor keeps its pair with the body still on it after another has left.
TEST_F(ContactMessagesTest, ASizeChangeKeepsThePairsLeftAfterOthersEnded)
{
    MakeLanding();
    Rigidbody2D& second = MakeBody("Second", Vector3f(3.0f, 1.5f, 0.0f));
    second.SetSleepMode(kSleepNever);
    BoxCollider2D& secondBox = AddCollider<BoxCollider2D>(second.GetGameObject());
    ASSERT_TRUE(StepUntil(FloorObject(), kEnter));
    Step(5);
    ASSERT_NE(manager->FindContactPair(*floor, secondBox), nullptr);
    ASSERT_EQ(Count(FloorObject(), kEnter), 2);
    second.GetBody()->SetTransform(s2Vec2(3.0f, 20.0f), 0.0f);
    Step();
    ASSERT_EQ(manager->FindContactPair(*floor, secondBox), nullptr);
    ASSERT_EQ(Count(FloorObject(), kExit), 1);

    ContactRecorder::messages.clear();
    floor->SetSize(Vector2f(12.0f, 1.0f));
    Step(3);
    EXPECT_EQ(MessagesTo(FallerObject()), (std::vector<std::string>{kStay, kStay, kStay}));
    // Gone with its collider, the floor's last pair takes nothing with it.
    DestroyObjectChecked(box);
    EXPECT_EQ(manager->GetContactPairCount(), 0u);
    floor->SetSize(Vector2f(10.0f, 1.0f));
    Step();
    EXPECT_EQ(manager->GetContactPairCount(), 0u);
}

TEST_F(ContactMessagesTest, TheRestrictionBitIsSetDuringDispatchAndRestoredWhenAReceiverFails)
{
    MakeLanding();
    const uint32_t before = GetCallbackRestrictionFlags();
    ASSERT_EQ(before & 1u, 0u);
    ContactRecorder::hook = [](const ContactMessage&) { throw std::runtime_error("receiver failed"); };
    EXPECT_THROW(StepUntil(FloorObject(), kEnter), std::runtime_error);
    ASSERT_EQ(ContactRecorder::messages.size(), 1u);
    EXPECT_EQ(ContactRecorder::messages[0].restrictionFlags & 1u, 1u);
    EXPECT_EQ(GetCallbackRestrictionFlags(), before);

    // A receiver may not destroy a collider at once while messages go out.
    ContactRecorder::hook = [this](const ContactMessage&) { DestroyObjectChecked(box); };
    Step();
    EXPECT_TRUE(Reported("Destroying components immediately is not permitted during physics trigger/contact, "
                         "animation event callbacks or OnValidate. You must use Destroy instead.",
                         box->GetInstanceID()));
    EXPECT_FALSE(box->GetFixtures().empty());

    // The manager is not left inside a step.
    ContactRecorder::hook = nullptr;
    EXPECT_FALSE(manager->IsSimulating());
    EXPECT_TRUE(manager->Simulate(m_Time->GetFixedDeltaTime()));
    EXPECT_EQ(ContactRecorder::messages.back().restrictionFlags & 1u, 1u);
    EXPECT_EQ(GetCallbackRestrictionFlags(), before);
}

// A script destroys the other collider in its collision message: the later
// sends of that pair must not reach freed memory, and with changes stopping
// callbacks they stop altogether.
TEST_F(ContactMessagesTest, DestroyingAColliderInsideItsEnterSkipsItAndWithChangesStoppingStopsThePair)
{
    for (bool changeStops : {false, true})
    {
        SCOPED_TRACE(changeStops ? "changes stop callbacks" : "changes do not stop callbacks");
        ReadStoredField(*settings, "m_ChangeStopsCallbacks", changeStops, 3);
        ASSERT_EQ(settings->GetChangeStopsCallbacks(), changeStops);
        Rigidbody2D& walker = MakeBody("Walker", Vector3f(0.0f, 1.5f, 0.0f));
        GameObject& foot = MakeObject("Foot", Vector3f(0.0f, 1.5f, 0.0f), walker.GetTransformPtr());
        BoxCollider2D& footBox = AddCollider<BoxCollider2D>(foot);
        AddRecorder(foot);
        AddRecorder(walker.GetGameObject());
        floor = &MakeStaticBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f));
        AddRecorder(floor->GetGameObject());
        // The floor is collider A: its side hears first.
        ASSERT_LT(floor->GetInstanceID(), footBox.GetInstanceID());

        const int32_t footBoxID = footBox.GetInstanceID();
        const int32_t floorObjectID = floor->GetGameObject().GetInstanceID();
        // The immediate destroy is refused while messages go out; the hook
        // lifts the bit to stand for any other way an object dies meanwhile.
        ContactRecorder::hook = [&](const ContactMessage& message)
        {
            if (message.message != kEnter || message.receiver != floorObjectID)
                return;
            const uint32_t flags = GetCallbackRestrictionFlags();
            SetCallbackRestrictionFlags(flags & ~1u);
            DestroyObjectChecked(GetObjectTable()->Find(footBoxID));
            SetCallbackRestrictionFlags(flags);
        };
        ASSERT_TRUE(StepUntil(floor->GetGameObject(), kEnter));
        ContactRecorder::hook = nullptr;
        EXPECT_EQ(GetObjectTable()->Find(footBoxID), nullptr);
        EXPECT_EQ(Count(foot, kEnter), 0);
        EXPECT_EQ(Count(walker.GetGameObject(), kEnter), changeStops ? 0 : 1);
        Step(3);

        DestroyObjectChecked(&floor->GetGameObject());
        DestroyObjectChecked(&walker.GetGameObject());
        ContactRecorder::messages.clear();
    }
}

// The listener finds a contact's pair and record where it last left them;
// erased pairs and dropped records move others, and what the messages carry
// must still be each solver contact's own.
class ContactBufferingTest : public ContactMessagesTest
{
protected:
    static Collider2D* ColliderOf(const s2Fixture* fixture)
    {
        return static_cast<Collider2D*>(static_cast<IAttachedCollider2D*>(fixture->GetUserData()));
    }

    // Every touching solver contact between colliders has exactly one record
    // in its pair, in the pair's order, holding its last impulses; a pair
    // holds no other records.
    void ExpectRecordsFollowTheSolver()
    {
        std::map<const ContactPair2D*, size_t> touching;
        for (s2Contact* contact = world->GetContactList(); contact != nullptr; contact = contact->GetNext())
        {
            if (!contact->IsTouching() || contact->m_sensor)
                continue;
            Collider2D* a = ColliderOf(contact->GetFixtureA());
            Collider2D* b = ColliderOf(contact->GetFixtureB());
            const ContactPair2D* pair = manager->FindContactPair(*a, *b);
            ASSERT_NE(pair, nullptr);
            const bool swapped = pair->colliderA != a;
            const s2Fixture* fixtureA = swapped ? contact->GetFixtureB() : contact->GetFixtureA();
            const s2Fixture* fixtureB = swapped ? contact->GetFixtureA() : contact->GetFixtureB();
            const ContactRecord2D* found = nullptr;
            int matches = 0;
            for (const ContactRecord2D& record : pair->records)
            {
                if (record.fixtureA != fixtureA || record.fixtureB != fixtureB)
                    continue;
                found = &record;
                ++matches;
            }
            ASSERT_EQ(matches, 1);
            const s2Manifold& manifold = *contact->GetManifold();
            ASSERT_EQ(found->pointCount, manifold.pointCount);
            for (int32_t i = 0; i < manifold.pointCount; ++i)
            {
                EXPECT_EQ(found->normalImpulses[i], manifold.points[i].normalImpulse);
                EXPECT_EQ(found->tangentImpulses[i], manifold.points[i].tangentImpulse);
            }
            ++touching[pair];
        }
        for (const auto& [pair, count] : touching)
            EXPECT_EQ(pair->records.size(), count);
    }

    // A body whose polygon collider has three feet 0.5 wide, 2 apart,
    // standing on the floor.
    PolygonCollider2D& MakeThreeFeet()
    {
        floor = &MakeStaticBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f));
        body = &MakeBody("Feet", Vector3f(0.0f, 1.0f, 0.0f));
        body->SetSleepMode(kSleepNever);
        PolygonCollider2D& feet = AddCollider<PolygonCollider2D>(body->GetGameObject());
        std::vector<std::vector<Vector2f>> paths;
        for (float x : {-2.0f, 0.0f, 2.0f})
            paths.push_back({{x - 0.25f, -0.5f}, {x + 0.25f, -0.5f}, {x + 0.25f, 0.0f}, {x - 0.25f, 0.0f}});
        SetPaths(feet.GetPolygon(), paths);
        feet.SanitizeAndRecreate();
        return feet;
    }

    void MoveTo(float x)
    {
        body->GetBody()->SetTransform(s2Vec2(x, body->GetBody()->GetPosition().y), 0.0f);
        body->GetBody()->m_linearVelocity = s2Vec2(0.0f, 0.0f);
    }
};

TEST_F(ContactBufferingTest, RecordsFollowTheirContactsAsFeetLeaveAndTouchAgain)
{
    PolygonCollider2D& feet = MakeThreeFeet();
    ASSERT_EQ(feet.GetFixtures().size(), 3u);
    AddRecorder(FloorObject());
    Step(10);
    ASSERT_EQ(manager->FindContactPair(*floor, feet)->records.size(), 3u);
    ExpectRecordsFollowTheSolver();

    // Towards either edge of the floor an outer foot leaves (its record goes
    // and another may take its place); back in the middle, or as the other
    // foot leaves, it touches again.
    const struct
    {
        float x;
        size_t touching;
    } moves[] = {{4.2f, 2}, {0.0f, 3}, {-4.2f, 2}, {4.2f, 2}, {-4.2f, 2}, {0.0f, 3}, {4.2f, 2}, {0.0f, 3}};
    for (const auto& move : moves)
    {
        SCOPED_TRACE("at x = " + std::to_string(move.x));
        MoveTo(move.x);
        for (int i = 0; i < 3; ++i)
        {
            ContactRecorder::messages.clear();
            Step();
            ExpectRecordsFollowTheSolver();
            ASSERT_EQ(MessagesTo(FloorObject()), std::vector<std::string>{kStay});
        }
        const ContactMessage& stay = *Find(FloorObject(), kStay);
        EXPECT_EQ(stay.contacts.size(), 2 * move.touching);
        // The feet push the floor down.
        for (const ContactPoint2DRecord& point : stay.contacts)
            EXPECT_NEAR(point.normal.y, -1.0f, 1e-4f);
    }
}

// Each solver contact's slot names where another contact is buffered: a
// place that exists but is not its own must not be trusted.
TEST_F(ContactBufferingTest, ASlotNamingAnotherContactsPlaceIsNotTrusted)
{
    PolygonCollider2D& feet = MakeThreeFeet();
    Rigidbody2D& other = MakeBody("Other", Vector3f(-4.0f, 1.0f, 0.0f));
    other.SetSleepMode(kSleepNever);
    AddCollider<BoxCollider2D>(other.GetGameObject());
    Step(10);
    ASSERT_EQ(manager->GetContactPairCount(), 2u);
    ASSERT_EQ(manager->FindContactPair(*floor, feet)->records.size(), 3u);

    std::vector<s2Contact*> touching;
    for (s2Contact* contact = world->GetContactList(); contact != nullptr; contact = contact->GetNext())
        if (contact->IsTouching())
            touching.push_back(contact);
    ASSERT_EQ(touching.size(), 4u);
    const uint64_t first = touching[0]->m_listenerSlot;
    for (size_t i = 0; i + 1 < touching.size(); ++i)
        touching[i]->m_listenerSlot = touching[i + 1]->m_listenerSlot;
    touching.back()->m_listenerSlot = first;

    Step();
    ExpectRecordsFollowTheSolver();
    EXPECT_EQ(manager->FindContactPair(*floor, feet)->records.size(), 3u);
}

// The slot also says which of the contact's fixtures belongs to the pair's
// first collider: one that says the other way round must not be trusted.
TEST_F(ContactBufferingTest, ASlotWithTheSidesTheOtherWayRoundIsNotTrusted)
{
    PolygonCollider2D& feet = MakeThreeFeet();
    Step(10);
    ASSERT_EQ(manager->FindContactPair(*floor, feet)->records.size(), 3u);
    for (s2Contact* contact = world->GetContactList(); contact != nullptr; contact = contact->GetNext())
        contact->m_listenerSlot ^= uint64_t(1) << 63;

    Step();
    ExpectRecordsFollowTheSolver();
    const ContactPair2D& pair = *manager->FindContactPair(*floor, feet);
    ASSERT_EQ(pair.records.size(), 3u);
    // From collider B towards collider A: from the feet down to the floor
    // when the floor is A, whichever fixture the solver calls its first.
    const float towardsA = pair.colliderA == floor ? -1.0f : 1.0f;
    for (const ContactRecord2D& record : pair.records)
        EXPECT_NEAR(record.normal.y, towardsA, 1e-4f);
}

TEST_F(ContactBufferingTest, AContactThatEndsAndTouchesAgainBeforeTheMessagesKeepsOneRecord)
{
    MakeLanding(1.0f);
    StepWorldOnly();
    ASSERT_NE(manager->FindContactPair(*floor, *box), nullptr);
    // Its solver contact goes with the lift and a new one is made on the way
    // back, all before the messages: the pair's Enter is still undelivered.
    Lift();
    StepWorldOnly();
    ASSERT_EQ(manager->FindContactPair(*floor, *box)->state, kContactEnteredAndExited);
    body->GetBody()->SetTransform(s2Vec2(0.0f, 1.0f), 0.0f);
    body->GetBody()->m_linearVelocity = s2Vec2(0.0f, 0.0f);
    // The moved proxy pairs at the end of the first step, touches in the next.
    ContactPair2D* pair = manager->FindContactPair(*floor, *box);
    for (int i = 0; i < 3 && pair->state != kContactEntered; ++i)
        StepWorldOnly();
    ASSERT_EQ(pair->state, kContactEntered);
    EXPECT_EQ(pair->records.size(), 1u);

    manager->ProcessContactCallbacks(nullptr, true);
    EXPECT_EQ(MessagesTo(FloorObject()), std::vector<std::string>{kEnter});
    EXPECT_FALSE(Find(FloorObject(), kEnter)->contacts.empty());

    for (int i = 0; i < 3; ++i)
    {
        ContactRecorder::messages.clear();
        Step();
        ExpectRecordsFollowTheSolver();
        ASSERT_EQ(MessagesTo(FloorObject()), std::vector<std::string>{kStay});
        EXPECT_EQ(Find(FloorObject(), kStay)->contacts.size(), 2u);
    }
}

// A contact that ends before the pair's Enter is delivered leaves its record
// for that message only; the others keep their order, and so do the points
// of the messages after.
TEST_F(ContactBufferingTest, DroppingAnEndedContactsRecordKeepsTheOthersInOrder)
{
    PolygonCollider2D& feet = MakeThreeFeet();
    AddRecorder(FloorObject());
    // Only the left foot is over the floor: its record comes first.
    MoveTo(6.0f);
    StepWorldOnly();
    ContactPair2D* pair = manager->FindContactPair(*floor, feet);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->records.size(), 1u);
    MoveTo(0.0f);
    for (int i = 0; i < 3 && pair->records.size() < 3; ++i)
        StepWorldOnly();
    ASSERT_EQ(pair->records.size(), 3u);
    // The left foot leaves; the pair's Enter is still undelivered.
    MoveTo(-4.2f);
    for (int i = 0; i < 3 && !pair->records[0].removed; ++i)
        StepWorldOnly();
    ASSERT_EQ(pair->state, kContactEntered);
    ASSERT_TRUE(pair->records[0].removed);
    ASSERT_FALSE(pair->records[1].removed);
    ASSERT_FALSE(pair->records[2].removed);
    const std::vector<ContactRecord2D> kept = {pair->records[1], pair->records[2]};

    manager->ProcessContactCallbacks(nullptr, true);
    EXPECT_EQ(Find(FloorObject(), kEnter)->contacts.size(), 6u);
    pair = manager->FindContactPair(*floor, feet);
    ASSERT_EQ(pair->records.size(), 2u);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_EQ(pair->records[i].fixtureA, kept[i].fixtureA) << i;
        EXPECT_EQ(pair->records[i].fixtureB, kept[i].fixtureB) << i;
    }

    ContactRecorder::messages.clear();
    Step();
    const ContactMessage& stay = *Find(FloorObject(), kStay);
    ASSERT_EQ(stay.contacts.size(), 4u);
    // The feet have moved since, but not past each other.
    EXPECT_EQ(stay.contacts[0].point.x < stay.contacts[2].point.x, kept[0].points[0].x < kept[1].points[0].x);
}

// Scripts destroy colliders inside their own messages; the erased pairs move
// others in the pair array while the solver keeps reporting their contacts.
TEST_F(ContactBufferingTest, PairsLeftWhenCollidersDieInTheirOwnMessagesKeepTheirContacts)
{
    floor = &MakeStaticBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(20.0f, 1.0f));
    std::vector<BoxCollider2D*> boxes;
    for (int i = 0; i < 6; ++i)
    {
        Rigidbody2D& faller = MakeBody("Faller", Vector3f(-7.5f + 3.0f * static_cast<float>(i), 1.0f, 0.0f));
        faller.SetSleepMode(kSleepNever);
        boxes.push_back(&AddCollider<BoxCollider2D>(faller.GetGameObject()));
        AddRecorder(faller.GetGameObject());
    }
    Step(5);
    ASSERT_EQ(manager->GetContactPairCount(), 6u);
    ExpectRecordsFollowTheSolver();

    // Each doomed game object's box goes at its first message; the Exit its
    // destruction sends reaches the hook again and must not destroy twice.
    std::map<int32_t, int32_t> doomed = {{boxes[0]->GetGameObject().GetInstanceID(), boxes[0]->GetInstanceID()},
                                         {boxes[2]->GetGameObject().GetInstanceID(), boxes[2]->GetInstanceID()}};
    ContactRecorder::hook = [&](const ContactMessage& message)
    {
        const auto found = doomed.find(message.receiver);
        if (found == doomed.end())
            return;
        const int32_t colliderID = found->second;
        doomed.erase(found);
        const uint32_t flags = GetCallbackRestrictionFlags();
        SetCallbackRestrictionFlags(flags & ~1u);
        DestroyObjectChecked(GetObjectTable()->Find(colliderID));
        SetCallbackRestrictionFlags(flags);
    };
    Step();
    ContactRecorder::hook = nullptr;
    EXPECT_EQ(manager->GetContactPairCount(), 4u);

    for (int i = 0; i < 3; ++i)
    {
        ContactRecorder::messages.clear();
        Step();
        ExpectRecordsFollowTheSolver();
        for (int b : {1, 3, 4, 5})
        {
            const ContactMessage* stay = Find(boxes[b]->GetGameObject(), kStay);
            ASSERT_NE(stay, nullptr);
            ASSERT_EQ(stay->contacts.size(), 2u);
            EXPECT_NEAR(stay->contacts[0].normal.y, 1.0f, 1e-4f);
            EXPECT_NEAR(stay->contacts[0].point.x, boxes[b]->GetGameObject().GetTransformPtr()->GetPosition().x, 0.6f);
        }
    }
}

// A pair keeps its first record inside itself and moves them all to memory
// of its own from the second on; the records, their order and their values
// must come through every change, and through the moves of pairs in their
// array (growing, and the last pair taking an erased one's place).
TEST(ContactRecordListTest, RecordsKeepTheirValuesAndOrderInsideThePairAndOutside)
{
    const auto record = [](int32_t n)
    {
        ContactRecord2D made;
        made.childA = n;
        made.normalImpulses[0] = static_cast<float>(n);
        made.separations[1] = -static_cast<float>(n);
        return made;
    };
    const auto childrenOf = [](const ContactRecordList2D& list)
    {
        std::vector<int32_t> children;
        EXPECT_EQ(static_cast<size_t>(list.end() - list.begin()), list.size());
        for (const ContactRecord2D& kept : list)
        {
            children.push_back(kept.childA);
            EXPECT_EQ(kept.normalImpulses[0], static_cast<float>(kept.childA));
            EXPECT_EQ(kept.separations[1], -static_cast<float>(kept.childA));
        }
        return children;
    };
    for (int32_t count : {0, 1, 2, 4, 5, 9})
    {
        SCOPED_TRACE(count);
        std::vector<int32_t> expected;
        ContactRecordList2D list;
        for (int32_t i = 0; i < count; ++i)
        {
            list.push_back(record(i));
            expected.push_back(i);
        }
        EXPECT_EQ(childrenOf(list), expected);

        ContactRecordList2D moved(std::move(list));
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(childrenOf(moved), expected);
        ContactRecordList2D assigned;
        assigned.push_back(record(100));
        assigned.push_back(record(101));
        assigned = std::move(moved);
        EXPECT_EQ(childrenOf(assigned), expected);

        // The last record takes a dropped one's place; one added goes last.
        if (count > 0)
        {
            assigned[0] = assigned.back();
            assigned.pop_back();
            expected[0] = expected.back();
            expected.pop_back();
        }
        assigned.push_back(record(50));
        expected.push_back(50);
        EXPECT_EQ(childrenOf(assigned), expected);
        assigned.shrink_to(expected.size() / 2);
        expected.resize(expected.size() / 2);
        EXPECT_EQ(childrenOf(assigned), expected);
    }

    // Pairs of one and of two records, moved as their array grows and as
    // the last takes the first one's place.
    dynamic_array<ContactPair2D> pairs(kMemPhysics2D);
    for (int32_t i = 0; i < 40; ++i)
    {
        ContactPair2D& pair = pairs.emplace_back();
        pair.records.push_back(record(i));
        if (i % 3 == 0)
            pair.records.push_back(record(i + 1000));
    }
    pairs[0] = std::move(pairs.back());
    pairs.pop_back();
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const int32_t n = i == 0 ? 39 : static_cast<int32_t>(i);
        std::vector<int32_t> expected = {n};
        if (n % 3 == 0)
            expected.push_back(n + 1000);
        EXPECT_EQ(childrenOf(pairs[i].records), expected) << i;
    }
}

TEST(FillCollision2DTest, EachReceiverGetsTheOtherSideFirstAndItsOwnView)
{
    ContactPairCopy2D copy;
    copy.colliderA = 10;
    copy.colliderB = 20;
    copy.rigidbodyA = 0;
    copy.rigidbodyB = 21;
    copy.enabled = true;
    ContactRecord2D first;
    first.pointCount = 2;
    first.normal = Vector2f(0.0f, 1.0f);
    first.points[0] = Vector2f(1.0f, 2.0f);
    first.points[1] = Vector2f(3.0f, 2.0f);
    first.relativeVelocities[0] = Vector2f(0.5f, -4.0f);
    first.relativeVelocities[1] = Vector2f(0.25f, -3.0f);
    first.separations[1] = -0.01f;
    first.normalImpulses[0] = 7.0f;
    first.tangentImpulses[1] = 0.125f;
    ContactRecord2D second;
    second.pointCount = 1;
    second.normal = Vector2f(1.0f, 0.0f);
    second.points[0] = Vector2f(9.0f, 9.0f);
    const ContactRecord2D records[] = {first, second};
    copy.records = records;
    copy.recordCount = 2;

    const struct
    {
        int32_t receiver;
        float sign;
        int32_t collider, otherCollider, rigidbody, otherRigidbody;
    } cases[] = {{10, 1.0f, 20, 10, 21, 0}, {20, -1.0f, 10, 20, 0, 21}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.receiver);
        copy.receiver = c.receiver;
        Collision2DRecord out;
        FillCollision2D(copy, out);
        EXPECT_EQ(out.collider, c.collider);
        EXPECT_EQ(out.otherCollider, c.otherCollider);
        EXPECT_EQ(out.rigidbody, c.rigidbody);
        EXPECT_EQ(out.otherRigidbody, c.otherRigidbody);
        EXPECT_EQ(out.enabled, 1);
        EXPECT_EQ(out.relativeVelocity, Vector2f(0.5f, -4.0f) * c.sign);
        ASSERT_EQ(out.contacts.size(), 3u);
        EXPECT_EQ(out.contacts[0].point, Vector2f(1.0f, 2.0f));
        EXPECT_EQ(out.contacts[1].point, Vector2f(3.0f, 2.0f));
        EXPECT_EQ(out.contacts[2].point, Vector2f(9.0f, 9.0f));
        EXPECT_EQ(out.contacts[0].normal, Vector2f(0.0f, c.sign));
        EXPECT_EQ(out.contacts[2].normal, Vector2f(c.sign, 0.0f));
        EXPECT_EQ(out.contacts[1].relativeVelocity, Vector2f(0.25f, -3.0f) * c.sign);
        EXPECT_EQ(out.contacts[1].separation, -0.01f);
        EXPECT_EQ(out.contacts[0].normalImpulse, 7.0f);
        EXPECT_EQ(out.contacts[1].tangentImpulse, 0.125f);
        for (const ContactPoint2DRecord& point : out.contacts)
        {
            EXPECT_EQ(point.collider, c.collider);
            EXPECT_EQ(point.otherCollider, c.otherCollider);
            EXPECT_EQ(point.rigidbody, c.rigidbody);
            EXPECT_EQ(point.otherRigidbody, c.otherRigidbody);
            EXPECT_EQ(point.enabled, 1);
        }
    }

    copy.recordCount = 0;
    copy.enabled = false;
    Collision2DRecord empty;
    FillCollision2D(copy, empty);
    EXPECT_TRUE(empty.contacts.empty());
    EXPECT_EQ(empty.relativeVelocity, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(empty.enabled, 0);
}
} // namespace
