#include "tests/Platform/PhysicsKit/KitTestSupport.h"

#include <cmath>

namespace kittest
{
namespace
{
using KitSimulation = KitFixture;

int StepsUntilSleep(KitFixture& f, PxScene* scene, PxRigidDynamic* body, int limit)
{
    for (int i = 0; i < limit; ++i)
    {
        EXPECT_TRUE(scene->simulate(kStep));
        EXPECT_TRUE(scene->fetchResults(true));
        if (body->isSleeping())
            return i + 1;
    }
    (void)f;
    return -1;
}

TEST_F(KitSimulation, DroppedBoxRestsOnTheFloorAndSleeps)
{
    addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0.0f, 1.0f, 0.0f));
    const int steps = StepsUntilSleep(*this, scene, box, 150);
    ASSERT_GT(steps, 0) << "the box did not sleep within 3 s";
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.005f);
    EXPECT_TRUE(box->getLinearVelocity().isZero());
}

// What wakes a resting box.
struct WakeCase
{
    const char* name;
    std::function<void(PxRigidDynamic*, PxRigidStatic*, PxScene*)> poke;
};

TEST_F(KitSimulation, ASleepingBoxWakes)
{
    const WakeCase cases[] = {
        {"wakeUp", [](PxRigidDynamic* b, PxRigidStatic*, PxScene*) { b->wakeUp(); }},
        {"force", [](PxRigidDynamic* b, PxRigidStatic*, PxScene*) { b->addForce(PxVec3(0, 50, 0)); }},
        {"velocity", [](PxRigidDynamic* b, PxRigidStatic*, PxScene*) { b->setLinearVelocity(PxVec3(1, 0, 0)); }},
        {"floor removed", [](PxRigidDynamic*, PxRigidStatic* floor, PxScene* s) { s->removeActor(*floor); }},
    };
    for (const WakeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRigidStatic* floor = addFloor();
        PxRigidDynamic* box = addBox(PxVec3(0.0f, 0.5f, 0.0f));
        ASSERT_GT(StepsUntilSleep(*this, scene, box, 150), 0);
        c.poke(box, floor, scene);
        EXPECT_FALSE(box->isSleeping());
        step();
        EXPECT_FALSE(box->isSleeping());
        box->release();
        floor->release();
    }
    // Without a wake flag, a velocity leaves it asleep.
    addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0.0f, 0.5f, 0.0f));
    ASSERT_GT(StepsUntilSleep(*this, scene, box, 150), 0);
    box->setLinearVelocity(PxVec3(1, 0, 0), false);
    EXPECT_TRUE(box->isSleeping());
}

TEST_F(KitSimulation, StackOfEightBoxesStands)
{
    addFloor();
    std::vector<PxRigidDynamic*> boxes;
    for (int i = 0; i < 8; ++i)
        boxes.push_back(addBox(PxVec3(0.0f, 0.5f + i * 1.0f, 0.0f)));
    const PxVec3 start = boxes.back()->getGlobalPose().p;
    step(500);
    const PxVec3 end = boxes.back()->getGlobalPose().p;
    EXPECT_LT((end - start).magnitude(), 0.02f);
}

// A sphere of radius 0.1 at 100 m/s against a 0.05 m wall 5 m away.
struct TunnelCase
{
    const char* name;
    bool kinematicWall;
    bool bodyFlag;
    bool pairFlag;
    bool stops;
};

TEST_F(KitSimulation, FastSphereTunnelsUnlessContinuousOnBodyAndPair)
{
    const TunnelCase cases[] = {
        {"static, both", false, true, true, true},
        {"static, no body flag", false, false, true, false},
        {"static, no pair flag", false, true, false, false},
        {"kinematic, both", true, true, true, true},
        {"kinematic, no body flag", true, false, true, false},
        {"kinematic, no pair flag", true, true, false, false},
    };
    scene->setGravity(PxVec3(0, 0, 0));
    for (const TunnelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRigidActor* wall = nullptr;
        const PxTransform wallPose(5.03f, 0.0f, 0.0f);
        if (c.kinematicWall)
        {
            PxRigidDynamic* kinematic = physics->createRigidDynamic(wallPose);
            kinematic->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
            wall = kinematic;
        }
        else
        {
            wall = physics->createRigidStatic(wallPose);
        }
        wall->createShape(PxBoxGeometry(0.025f, 2.0f, 2.0f), *material);
        scene->addActor(*wall);
        PxRigidDynamic* sphere = physics->createRigidDynamic(PxTransform(0.0f, 0.0f, 0.0f));
        PxShape* shape = sphere->createShape(PxSphereGeometry(0.1f), *material);
        shape->setSimulationFilterData(PxFilterData(0, 0, c.pairFlag ? 1u : 0u, 0));
        PxRigidBodyExt::setMassAndUpdateInertia(*sphere, 1.0f);
        sphere->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, c.bodyFlag);
        scene->addActor(*sphere);
        sphere->setLinearVelocity(PxVec3(100.0f, 0.0f, 0.0f));
        step(10);
        const PxReal x = sphere->getGlobalPose().p.x;
        if (c.stops)
            EXPECT_LT(x, 5.0f);
        else
            EXPECT_GT(x, 5.1f);
        sphere->release();
        wall->release();
    }
}

TEST_F(KitSimulation, KinematicBoxFollowsTargetsAndPushes)
{
    addFloor();
    PxRigidDynamic* pusher = physics->createRigidDynamic(PxTransform(-1.2f, 0.5f, 0.0f));
    pusher->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    pusher->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    scene->addActor(*pusher);
    PxRigidDynamic* box = addBox(PxVec3(0.0f, 0.5f, 0.0f));
    ASSERT_GT(StepsUntilSleep(*this, scene, box, 150), 0);
    PxTransform target = pusher->getGlobalPose();
    for (int i = 0; i < 100; ++i)
    {
        target.p.x += 1.0f * kStep;
        pusher->setKinematicTarget(target);
        step();
        ASSERT_EQ(pusher->getGlobalPose().p.x, target.p.x);
    }
    // The pusher's front started 0.2 m short of the box and went 2 m on.
    EXPECT_GT(box->getGlobalPose().p.x, 1.5f);
    EXPECT_LT(box->getGlobalPose().p.x - pusher->getGlobalPose().p.x, 1.1f);

    // A teleport through the resting box moves without pushing it.
    step(50);
    const PxVec3 before = box->getGlobalPose().p;
    pusher->setGlobalPose(PxTransform(before.x + 2.0f, 0.5f, 0.0f));
    EXPECT_EQ(pusher->getGlobalPose().p.x, before.x + 2.0f);
    step(10);
    EXPECT_NEAR(box->getGlobalPose().p.x, before.x, 0.01f);
}
} // namespace
} // namespace kittest
