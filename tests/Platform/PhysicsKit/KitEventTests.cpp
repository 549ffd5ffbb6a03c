/*
 * Checks what a physics step reports and when: contact, trigger, sleep, wake and joint break
 * events, calls to the pair filter, and the tasks a step runs as. The tests build a small scene
 * through the fixture, advance it with step() or with simulate and fetchResults, and then read
 * what was gathered in events. That record keeps growing until events.clear(), so a test clears it
 * just before the stretch of steps it wants to count. Where a test steps on a thread pool, it
 * replaces the fixture's scene and must release the new one before the local pool is destroyed.
 */
#include "tests/Platform/PhysicsKit/KitMeshTestSupport.h"

#include <algorithm>

namespace kittest
{
namespace
{
using KitEvents = KitFixture;

// Goes into word0 of a shape's filter data. Without 0x800 it becomes 0x21400, the same request
// minus persists, which other tests below use.
constexpr PxU32 kAllTouchEvents = 0x21C00; // found, persists, lost, points

// The impulse on a resting body must cancel one step of gravity: mass 1 times 9.81 times kStep,
// summed over the contact points and allowed to be 2% off.
TEST_F(KitEvents, RestingBoxReportsItsWeightAsImpulse)
{
    PxRigidStatic* floor = addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0, 0.5f, 0), 0.5f, 1.0f, kAllTouchEvents);
    step(15);
    // A sleeping box gives no persists report, so the measured step would have nothing to check.
    // The 15 steps before this let it settle, and the clear below drops their found and persists
    // reports.
    ASSERT_FALSE(box->isSleeping());
    events.clear();
    step();
    ASSERT_EQ(events.contacts.size(), 1u);
    const Events::Contact& contact = events.contacts[0];
    EXPECT_EQ(contact.events, PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_PERSISTS));
    EXPECT_TRUE(contact.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
    ASSERT_FALSE(contact.points.empty());
    // The normal runs from the pair's second shape to its first.
    const bool floorFirst = contact.shapes[0] == firstShape(floor);
    // This is the expected normal, not always the world's up. With the floor first, the normal
    // runs from the box down to the floor, so it is (0, -1, 0). Dotting with it gives a positive
    // normal and impulse in either order.
    const PxVec3 up = floorFirst ? PxVec3(0, -1, 0) : PxVec3(0, 1, 0);
    PxVec3 impulse;
    // Contacts are generated as soon as the gap is smaller than the two contact offsets together,
    // so a point's separation may be positive up to this sum.
    const PxReal offsets = firstShape(floor)->getContactOffset() + firstShape(box)->getContactOffset();
    for (const PxContactPairPoint& point : contact.points)
    {
        EXPECT_NEAR(point.normal.dot(up), 1.0f, 1e-4f);
        EXPECT_LE(point.separation, offsets);
        // Both shapes are boxes, so there is no mesh triangle to name.
        EXPECT_EQ(point.internalFaceIndex0, PXC_CONTACT_NO_FACE_INDEX);
        impulse += point.impulse;
    }
    EXPECT_NEAR(impulse.dot(up), 9.81f * kStep, 9.81f * kStep * 0.02f);
}

// Bullet builds some pairs' manifolds with the bodies the other way round
// (a box or a mesh meeting a sphere, a mesh meeting a box); the reported
// normals must not follow.
class KitContactNormals : public CookingFixture
{
};

// Runs 12 cases: two floors, three body shapes and two orders of adding the actors. All of them
// must give the same normal rule and the same weight impulse, here within 5%.
TEST_F(KitContactNormals, RunFromTheSecondShapeToTheFirstWhateverTheShapesAndOrder)
{
    std::vector<PxVec3> gridPoints;
    std::vector<PxU32> gridIndices;
    Grid(4, 5.0f, gridPoints, gridIndices);
    PxTriangleMesh* grid = triangleMesh(gridPoints, gridIndices);
    ASSERT_NE(grid, nullptr);
    struct Case
    {
        bool meshFloor;
        PxGeometryType::Enum body;
        bool floorFirst;
    };
    std::vector<Case> cases;
    for (bool meshFloor : {false, true})
        for (PxGeometryType::Enum body : {PxGeometryType::eSPHERE, PxGeometryType::eBOX, PxGeometryType::eCAPSULE})
            for (bool floorFirst : {true, false})
                cases.push_back({meshFloor, body, floorFirst});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.meshFloor ? "mesh" : "box") << " floor, body kind " << c.body
                                        << (c.floorFirst ? ", floor first" : ", body first"));
        PxRigidStatic* floor = nullptr;
        PxShape* floorShape = nullptr;
        if (c.meshFloor)
        {
            // The body stands at x 2, z 1 in the world, which is 12 and 11 in the mesh's own
            // frame.
            floor = physics->createRigidStatic(PxTransform(-10.0f, 0.0f, -10.0f));
            floorShape = floor->createShape(PxTriangleMeshGeometry(grid), *material);
        }
        else
        {
            // The top face lies at -0.5 + 0.5 = 0, level with the origin height of the mesh floor,
            // so one body height serves both floors.
            floor = physics->createRigidStatic(PxTransform(0.0f, -0.5f, 0.0f));
            floorShape = floor->createShape(PxBoxGeometry(50.0f, 0.5f, 50.0f), *material);
        }
        // A request on one shape of the pair is enough: here the floor asks and the body keeps its
        // default filter data, while most other tests have the box ask.
        floorShape->setSimulationFilterData(PxFilterData(kAllTouchEvents, 0, 0, 0));
        // Inside one triangle of the grid, away from its edges.
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(2.0f, 0.5f, 1.0f));
        // Each shape reaches exactly 0.5 below its center, so it starts just touching the floor at
        // y 0. A PhysX capsule lies along x, so its radius counts here and not its half height.
        if (c.body == PxGeometryType::eSPHERE)
            body->createShape(PxSphereGeometry(0.5f), *material);
        else if (c.body == PxGeometryType::eBOX)
            body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
        else
            body->createShape(PxCapsuleGeometry(0.5f, 0.5f), *material);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        // The order of adding is what the case varies. The cast on one operand gives both branches
        // the common base type that the conditional operator needs.
        scene->addActor(c.floorFirst ? static_cast<PxRigidActor&>(*floor) : *body);
        scene->addActor(c.floorFirst ? static_cast<PxRigidActor&>(*body) : *floor);
        step(15);
        events.clear();
        step();
        ASSERT_EQ(events.contacts.size(), 1u);
        const Events::Contact& contact = events.contacts[0];
        ASSERT_FALSE(contact.points.empty());
        const PxVec3 up = contact.shapes[0] == floorShape ? PxVec3(0, -1, 0) : PxVec3(0, 1, 0);
        PxVec3 impulse;
        for (const PxContactPairPoint& point : contact.points)
        {
            EXPECT_NEAR(point.normal.dot(up), 1.0f, 1e-3f);
            impulse += point.impulse;
        }
        EXPECT_NEAR(impulse.dot(up), 9.81f * kStep, 9.81f * kStep * 0.05f);
        body->release();
        floor->release();
        // Releasing touching actors produces lost reports in the next step. This step brings them
        // out so that the clear below removes them before the next case counts its contacts.
        step();
        events.clear();
    }
    grid->release();
}

TEST_F(KitEvents, TouchFoundPersistsAndLostAsRequested)
{
    addFloor();
    // The underside starts 0.1 above the floor, so the touch begins during the 20 steps, leaving
    // at least 10 of them for persists.
    PxRigidDynamic* box = addBox(PxVec3(0, 0.6f, 0), 0.5f, 1.0f, kAllTouchEvents);
    step(20);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    EXPECT_GE(events.count(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), 10);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);
    // Masking a value with itself minus one removes its lowest set bit, so a single event gives
    // zero: 8 & 7 is 0, but two events such as 12 & 11 give 8.
    for (const Events::Contact& c : events.contacts)
        EXPECT_EQ(c.events & (c.events - 1), 0u) << "one event per report";

    // Persists every awake step, none once asleep.
    events.clear();
    int awake = 0;
    // The counter goes up after each step, including the one in which the box falls asleep, so
    // that step must still report persists for the totals to match.
    for (int i = 0; i < 200 && !box->isSleeping(); ++i, ++awake)
        step();
    ASSERT_TRUE(box->isSleeping());
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), awake);
    events.clear();
    step(10);
    EXPECT_TRUE(events.contacts.empty());

    // Lifted: lost once.
    box->setGlobalPose(PxTransform(0, 3.0f, 0));
    // Moving the box wakes it. Five steps are too few for it to fall the 2.5 units back to the
    // floor, so no new touch can blur the counts.
    step(5);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), 0);
}

TEST_F(KitEvents, NothingUnrequestedIsReported)
{
    struct Case
    {
        PxU32 word0;
        int found, persists, lost;
    };
    // A persists value of -1 means the count is not checked, because it depends on when the box
    // lands. The middle row leaves out 0x800, so it expects one found, one lost and no persists.
    const Case cases[] = {{0, 0, 0, 0}, {0x1400 | 0x20000, 1, 0, 1}, {kAllTouchEvents, 1, -1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word0);
        PxRigidStatic* floor = addFloor();
        PxRigidDynamic* box = addBox(PxVec3(0, 0.6f, 0), 0.5f, 1.0f, c.word0);
        step(20);
        box->setGlobalPose(PxTransform(0, 3.0f, 0));
        step(2);
        EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), c.found);
        EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_LOST), c.lost);
        if (c.persists >= 0)
        {
            EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), c.persists);
        }
        events.clear();
        box->release();
        floor->release();
        step();
        events.clear();
    }
}

TEST_F(KitEvents, TriggersReportFoundAndLostOnly)
{
    PxRigidStatic* zone = physics->createRigidStatic(PxTransform(0, 0, 0));
    PxShape* trigger = zone->createShape(PxBoxGeometry(1, 1, 1), *material,
                                         PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    scene->addActor(*zone);
    // Without gravity or damping the ball keeps to the x axis at speed 5, which the final position
    // check relies on.
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(-3, 0, 0));
    PxShape* solid = ball->createShape(PxSphereGeometry(0.25f), *material);
    PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    ball->setLinearDamping(0.0f);
    scene->addActor(*ball);
    // With radius 0.25 the ball enters the zone when its center passes x -1.25 and leaves it at
    // 1.25, so one found and one lost are due. Reaching 2.9 takes 5.9 units, or 1.18 s, with no
    // slowing on the way.
    ball->setLinearVelocity(PxVec3(5.0f, 0, 0));
    step(60);
    ASSERT_EQ(events.triggers.size(), 2u);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    for (const PxTriggerPair& pair : events.triggers)
    {
        EXPECT_EQ(pair.triggerShape, trigger);
        EXPECT_EQ(pair.otherShape, solid);
        EXPECT_EQ(pair.triggerActor, zone);
        EXPECT_EQ(pair.otherActor, ball);
        // No flag is set because neither shape was removed while the pair existed.
        EXPECT_EQ(pair.flags, 0);
    }
    EXPECT_TRUE(events.contacts.empty());
    EXPECT_GT(ball->getGlobalPose().p.x, 2.9f) << "a trigger does not stop it";
}

// A body with a solid shape and a trigger shape on different layers: the
// solid one collides with the floor while the trigger reports.
TEST_F(KitEvents, TriggerBesideASolidShapeOnOneBody)
{
    PxRigidStatic* floor = addFloor();
    PxShape* floorShape = firstShape(floor);
    floorShape->setSimulationFilterData(PxFilterData(kAllTouchEvents, 0, 0, 0));
    PxRigidDynamic* body = addBox(PxVec3(0, 0.6f, 0));
    // The sphere reaches 1.0 below the center, so from y 0.6 it overlaps the floor at once and
    // stays overlapping. Hence a single found report and no lost one.
    PxShape* sensor = body->createShape(PxSphereGeometry(1.0f), *material,
                                        PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    sensor->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
    step(30);
    // The solid box rests with its center at 0.5. If the sphere collided as well, it would hold
    // the body up at 1.0.
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.01f);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND, firstShape(body)), 1);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].triggerShape, sensor);
    EXPECT_EQ(events.triggers[0].otherShape, floorShape);
    for (const Events::Contact& c : events.contacts)
        EXPECT_TRUE(c.shapes[0] != sensor && c.shapes[1] != sensor);
}

TEST_F(KitEvents, FlagsSwitchedWhileTouching)
{
    addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0, 0.5f, 0), 0.5f, 1.0f, kAllTouchEvents);
    PxShape* shape = firstShape(box);
    // As a trigger the box has nothing to hold it up. Without gravity it stays where it is put, so
    // the flag changes alone decide which pairs are found and lost.
    box->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    step(3);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    events.clear();
    // Solid to trigger: the contact is lost and the trigger pair found.
    shape->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION);
    // Puts the underside at -0.05, a clear overlap instead of faces that just meet. The box is
    // still there when it turns solid again, so the contact is found without moving it.
    box->setGlobalPose(PxTransform(0, 0.45f, 0));
    step(2);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[0].triggerShape, shape);
    // The visualization flag changes nothing.
    events.clear();
    // No found or lost may follow: the trigger pair has to survive a flag change that does not
    // affect what the shape is.
    shape->setFlag(PxShapeFlag::eVISUALIZATION, false);
    step(2);
    EXPECT_TRUE(events.triggers.empty());
    // Back to solid: the trigger pair is lost, the contact found again.
    shape->setFlags(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    step(2);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
}

TEST_F(KitEvents, FilterRunsOncePerNewPairOnTheSteppingThread)
{
    PoolDispatcher pool(2);
    scene->release();
    // The scene's tasks now go to the two workers of this pool instead of the fixture's own
    // dispatcher.
    scene = createScene(pool);
    addFloor();
    addBox(PxVec3(0, 0.5f, 0));
    addBox(PxVec3(0, 1.5f, 0));
    TestFilter::Reset();
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE(scene->simulate(kStep));
        // Waiting for the pool means a worker has finished the step, so the fetch that does not
        // block must succeed and the filter must have run on a worker.
        ASSERT_TRUE(pool.waitIdle());
        ASSERT_TRUE(scene->fetchResults(false));
    }
    // floor-lower and lower-upper.
    EXPECT_EQ(TestFilter::calls.load(), 2);
    const std::vector<std::thread::id> workers = pool.ids();
    {
        std::lock_guard<std::mutex> lock(TestFilter::mutex);
        for (std::thread::id id : TestFilter::threads)
            EXPECT_NE(std::find(workers.begin(), workers.end(), id), workers.end());
    }
    // A step the caller's blocking fetch runs: filtered on the caller's thread.
    addBox(PxVec3(3, 0.5f, 0));
    TestFilter::Reset();
    // Held workers cannot start the step, which leaves it to the blocking fetch. The new box is 3
    // units to the side, so floor and new box are the one new pair, and the older pairs are not
    // filtered again.
    pool.hold(true);
    ASSERT_TRUE(scene->simulate(kStep));
    ASSERT_TRUE(scene->fetchResults(true));
    pool.hold(false);
    ASSERT_TRUE(pool.waitIdle());
    EXPECT_EQ(TestFilter::calls.load(), 1);
    EXPECT_EQ(TestFilter::threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // Reports come on the caller's thread either way.
    for (std::thread::id id : events.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    scene->release();
    // The scene has to go before the pool it runs on, and the null pointer tells the fixture that
    // there is no scene left to release.
    scene = nullptr;
}

TEST_F(KitEvents, SuppressedPairsPassAndNewFilterDataRefilter)
{
    PxShape* floorShape = firstShape(addFloor());
    PxRigidDynamic* box = addBox(PxVec3(0, 0.5f, 0), 0.5f, 1.0f, kAllTouchEvents);
    PxShape* shape = firstShape(box);
    step(10);
    ASSERT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    // New data that request no persists: filtered again, still touching.
    TestFilter::Reset();
    // The pair is filtered again without ever separating, so the touch is not found a second time,
    // and persists stop because the new data no longer ask for them.
    shape->setSimulationFilterData(PxFilterData(0x21400, 0, 0, 0));
    events.clear();
    step(3);
    EXPECT_EQ(TestFilter::calls.load(), 1);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS), 0);
    // Sharing a bit of word3 keeps them apart: lost, and the box falls
    // through the floor.
    shape->setSimulationFilterData(PxFilterData(0x21400, 0, 0, 1));
    // Both shapes need the bit: 1 & 1 is nonzero, while a bit on one side would leave the pair
    // colliding. Two changes made between steps still cost one filter call for the pair.
    floorShape->setSimulationFilterData(PxFilterData(0, 0, 0, 1));
    TestFilter::Reset();
    events.clear();
    step(30);
    EXPECT_EQ(TestFilter::calls.load(), 1);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
    // A center below -0.5 means the whole box, half extent 0.5, is under the floor's top at 0.
    EXPECT_LT(box->getGlobalPose().p.y, -0.5f);
}

TEST_F(KitEvents, StaticAndKinematicPairsOnlyThroughTriggers)
{
    PxRigidStatic* wall = physics->createRigidStatic(PxTransform(0, 0, 0));
    wall->createShape(PxBoxGeometry(1, 1, 1), *material);
    scene->addActor(*wall);
    PxRigidStatic* other = physics->createRigidStatic(PxTransform(0.5f, 0, 0));
    other->createShape(PxBoxGeometry(1, 1, 1), *material);
    scene->addActor(*other);
    PxRigidDynamic* kinematic = physics->createRigidDynamic(PxTransform(-0.5f, 0, 0));
    kinematic->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxShape* solid = kinematic->createShape(PxBoxGeometry(1, 1, 1), *material);
    scene->addActor(*kinematic);
    TestFilter::Reset();
    // All three boxes overlap: along x they cover -1 to 1, -0.5 to 1.5 and about -1.5 to 0.5. None
    // of them is dynamic, so no pair reaches the filter even while the kinematic moves.
    kinematic->setKinematicTarget(PxTransform(-0.4f, 0, 0));
    step(2);
    EXPECT_EQ(TestFilter::calls.load(), 0);
    // As a trigger the kinematic shape now pairs with each of the two static boxes, giving two
    // filter calls and two found reports. The two statics still do not pair with each other.
    solid->setFlags(PxShapeFlag::eTRIGGER_SHAPE);
    kinematic->setKinematicTarget(PxTransform(-0.3f, 0, 0));
    step(2);
    EXPECT_EQ(TestFilter::calls.load(), 2);
    EXPECT_EQ(events.triggers.size(), 2u);
}

TEST_F(KitEvents, DetachedRemovedAndReleasedShapesReportLostFlagged)
{
    struct Case
    {
        const char* name;
        int what; // 0 detach, 1 remove the box, 2 release the box
    };
    for (const Case c : {Case{"detach", 0}, Case{"remove", 1}, Case{"release", 2}})
    {
        SCOPED_TRACE(c.name);
        PxRigidStatic* floor = addFloor();
        PxRigidDynamic* box = addBox(PxVec3(0, 0.5f, 0), 0.5f, 1.0f, kAllTouchEvents);
        // Slightly larger than the solid box, the sensor reaches 0.1 below the floor's top, so the
        // box rests on the floor with a contact pair and a trigger pair both active.
        PxShape* sensor = box->createShape(PxBoxGeometry(0.6f, 0.6f, 0.6f), *material,
                                           PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        PxShape* solid = firstShape(box);
        step(5);
        events.clear();
        if (c.what == 0)
        {
            box->detachShape(*solid);
            box->detachShape(*sensor);
        }
        else if (c.what == 1)
        {
            scene->removeActor(*box);
        }
        else
        {
            box->release();
        }
        EXPECT_TRUE(events.contacts.empty()) << "only inside fetchResults";
        step();
        ASSERT_EQ(events.contacts.size(), 1u);
        const Events::Contact& lost = events.contacts[0];
        EXPECT_EQ(lost.events, PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_LOST));
        // The shape may already be destroyed, so from here on its pointer is compared and never
        // followed. The side it is found on selects which removed and deleted flags to expect.
        const int side = lost.shapes[0] == solid ? 0 : 1;
        EXPECT_EQ(lost.shapes[side], solid) << "the address is still the shape's";
        EXPECT_TRUE(lost.flags &
                    (side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1));
        const PxU16 deleted =
            side == 0 ? PxContactPairHeaderFlag::eDELETED_ACTOR_0 : PxContactPairHeaderFlag::eDELETED_ACTOR_1;
        // Removing the actor from the scene counts as deleted just as releasing it does. After a
        // detach the box itself is still in the scene, so the flag must be clear.
        EXPECT_EQ((lost.header.flags & deleted) != 0, c.what != 0);
        ASSERT_EQ(events.triggers.size(), 1u);
        EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
        EXPECT_EQ(events.triggers[0].triggerShape, sensor);
        EXPECT_TRUE(events.triggers[0].flags & PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER);
        events.clear();
        // The lost reports must come once; a further step has nothing more to say about the
        // removed shapes.
        step();
        EXPECT_TRUE(events.contacts.empty() && events.triggers.empty());
        // In the release case the box is already gone, and releasing it again would use a dead
        // pointer.
        if (c.what != 2)
            box->release();
        floor->release();
        step();
        events.clear();
    }
}

TEST_F(KitEvents, WakeAndSleepReports)
{
    addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0, 0.5f, 0));
    for (int i = 0; i < 150 && !box->isSleeping(); ++i)
        step();
    ASSERT_TRUE(box->isSleeping());
    EXPECT_EQ(events.slept, std::vector<PxActor*>{box});
    // A box that is awake when added to the scene does not count as woken; that report needs a
    // change from sleep, as wakeUp causes below.
    EXPECT_TRUE(events.woken.empty());
    events.clear();
    box->wakeUp();
    step();
    EXPECT_EQ(events.woken, std::vector<PxActor*>{box});
}

TEST_F(KitEvents, FixedJointBreaksOnceAndReportsItsReference)
{
    PxRigidStatic* anchor = physics->createRigidStatic(PxTransform(0, 5, 0));
    scene->addActor(*anchor);
    PxRigidDynamic* weight = addBox(PxVec3(0, 4, 0), 0.25f, 1.0f);
    // The anchor's frame is 1 below its center at y 5, which is y 4, exactly where the weight
    // starts, so the joint begins without any strain.
    PxFixedJoint* joint = PxFixedJointCreate(*physics, anchor, PxTransform(0, -1, 0), weight, PxTransform());
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getScene(), scene);
    step(10);
    EXPECT_NEAR(weight->getGlobalPose().p.y, 4.0f, 0.01f);
    PxVec3 linear, angular;
    joint->getConstraint()->getForce(linear, angular);
    // The joint carries the weight alone, so its force is mass 1 times 9.81.
    EXPECT_NEAR(linear.magnitude(), 9.81f, 0.5f);
    EXPECT_TRUE(events.breaks.empty());

    // The weight's 9.81 is well under the limit of 30. The added pull of 100 brings the load to
    // about 110 for one step and breaks the joint, while the torque limit is too high to matter.
    joint->setBreakForce(30.0f, 1e6f);
    weight->addForce(PxVec3(0, -100, 0));
    step();
    ASSERT_EQ(events.breaks.size(), 1u);
    EXPECT_EQ(events.breaks[0].externalReference, joint);
    // Breaking does not destroy the joint: it and its constraint can still be queried, and the
    // test releases the joint itself at the end.
    EXPECT_EQ(events.breaks[0].constraint, joint->getConstraint());
    EXPECT_EQ(events.breaks[0].type, static_cast<PxU32>(PxConstraintExtIDs::eJOINT));
    EXPECT_TRUE(joint->getConstraint()->getFlags() & PxConstraintFlag::eBROKEN);
    events.clear();
    step(10);
    EXPECT_TRUE(events.breaks.empty());
    EXPECT_LT(weight->getGlobalPose().p.y, 3.9f) << "a broken joint holds nothing";
    joint->release();
}

// A null actor is the world frame; a joint to it, in a scene, holds the body
// there and leaves no kit memory behind once it and the scene are gone.
TEST_F(KitEvents, AJointToTheWorldHoldsAndLeavesNothingBehind)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        PxRigidDynamic* weight = addBox(PxVec3(0, 4, 0), 0.25f, 1.0f);
        // With no first actor, the first frame is given in world coordinates, and it matches the
        // weight's starting place. The joint takes its scene from the weight.
        PxFixedJoint* joint = PxFixedJointCreate(*physics, nullptr, PxTransform(0, 4, 0), weight, PxTransform());
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->getScene(), scene);
        step(10);
        EXPECT_NEAR(weight->getGlobalPose().p.y, 4.0f, 0.01f);
        joint->release();
        weight->release();
    }
}

// The step's task, the completion task and fetchResults on a pool.
TEST_F(KitEvents, StepRunsAsTasksWithACompletionTask)
{
    // Counts how often the step signals that it is finished. The counter is atomic because a pool
    // worker may run the task while the test thread reads it.
    struct Completion : PxLightCpuTask
    {
        std::atomic<int> runs{0};
        void run() override { runs.fetch_add(1); }
        const char* getName() const override { return "Completion Task"; }
    };
    PoolDispatcher pool(2);
    scene->release();
    scene = createScene(pool);
    addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0, 2, 0));
    Completion completion;
    // Holding the workers keeps the step pending, so the checks up to the release of the pool all
    // see a step in progress.
    pool.hold(true);
    completion.setContinuation(*scene->getTaskManager(), nullptr);
    ASSERT_TRUE(scene->simulate(kStep, &completion));
    // Setting the continuation gave the task one reference for this test, and simulate holds its
    // own. Dropping ours lets the task run when the step ends; if it were kept, the count would
    // never reach zero and the task would not run.
    completion.removeReference();
    EXPECT_FALSE(scene->fetchResults(false)) << "the step has not run";
    // Changes are refused during the step.
    errors.clear();
    EXPECT_FALSE(scene->addActor(*physics->createRigidDynamic(PxTransform())));
    box->setLinearVelocity(PxVec3(1, 0, 0));
    // One error from adding the actor and one from setting the velocity. The second simulate is
    // tried after this comparison, so it does not affect the list.
    EXPECT_EQ(errors.codes(),
              (std::vector<PxErrorCode::Enum>{PxErrorCode::eINVALID_OPERATION, PxErrorCode::eINVALID_OPERATION}));
    EXPECT_FALSE(scene->simulate(kStep));
    pool.hold(false);
    ASSERT_TRUE(pool.waitIdle());
    EXPECT_EQ(completion.runs.load(), 1);
    EXPECT_TRUE(scene->fetchResults(false));
    // Fetching the results must not signal completion a second time.
    EXPECT_EQ(completion.runs.load(), 1);
    EXPECT_LT(box->getGlobalPose().p.y, 2.0f);

    // A blocking fetch of a step that no thread has started runs it here.
    Completion second;
    pool.hold(true);
    second.setContinuation(*scene->getTaskManager(), nullptr);
    ASSERT_TRUE(scene->simulate(kStep, &second));
    second.removeReference();
    EXPECT_TRUE(scene->fetchResults(true));
    pool.hold(false);
    ASSERT_TRUE(pool.waitIdle());
    // The step ran on this thread while the pool was held. Letting the pool go and draining it
    // must not finish the same step again, so the count stays at one.
    EXPECT_EQ(second.runs.load(), 1);
    scene->release();
    scene = nullptr;
}
} // namespace
} // namespace kittest
