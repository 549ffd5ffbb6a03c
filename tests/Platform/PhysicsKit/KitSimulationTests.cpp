/*
 * Builds small rigid-body scenes on the fixture's physics, scene and material, and checks resting,
 * sleeping, continuous collision, kinematics, mass, forces, friction and bounce against values
 * worked out by hand. Two helpers, StepsUntilSleep and BounceHeight, step the scene themselves
 * because they must look at a body after each step; elsewhere the fixture's step advances time.
 * Tests that run a table of cases reuse one scene, so every pass releases the actors it made
 * before the next one begins. Tolerances and step counts rest on a step of 0.02 s, which makes 150
 * steps 3 s.
 */
#include "tests/Platform/PhysicsKit/KitTestSupport.h"

#include <algorithm>
#include <cmath>

namespace kittest
{
namespace
{
using KitSimulation = KitFixture;

// Returns the 1-based number of the step after which the body slept, or -1 if the limit ran out,
// so callers test for a result above 0. Sleep is looked at only after a step, so a body already
// asleep on entry gives 1 if it stays asleep, not 0.
int StepsUntilSleep(PxScene* scene, PxRigidDynamic* body, int limit)
{
    for (int i = 0; i < limit; ++i)
    {
        // EXPECT is used rather than ASSERT because a fatal assertion can't return from a function
        // that has a result.
        EXPECT_TRUE(scene->simulate(kStep));
        // Passing true blocks until the step is done, so the sleep state read next belongs to this
        // step.
        EXPECT_TRUE(scene->fetchResults(true));
        if (body->isSleeping())
            return i + 1;
    }
    return -1;
}

TEST_F(KitSimulation, DroppedBoxRestsOnTheFloorAndSleeps)
{
    addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0.0f, 1.0f, 0.0f));
    const int steps = StepsUntilSleep(scene, box, 150);
    ASSERT_GT(steps, 0) << "the box did not sleep within 3 s";
    // The box is dropped with its centre at 1 m. Resting on a floor whose top is at 0, its centre
    // ends one half-extent up, at 0.5.
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.005f);
    EXPECT_TRUE(box->getLinearVelocity().isZero());
}

// What wakes a resting box.
struct WakeCase
{
    const char* name;
    // Takes box, floor and scene alike so that one table can hold wakes through the body, through
    // its support and through the scene.
    std::function<void(PxRigidDynamic*, PxRigidStatic*, PxScene*)> poke;
};

TEST_F(KitSimulation, ASleepingBoxWakes)
{
    const WakeCase cases[] = {
        {"wakeUp", [](PxRigidDynamic* b, PxRigidStatic*, PxScene*) { b->wakeUp(); }},
        {"force", [](PxRigidDynamic* b, PxRigidStatic*, PxScene*) { b->addForce(PxVec3(0, 50, 0)); }},
        {"velocity", [](PxRigidDynamic* b, PxRigidStatic*, PxScene*) { b->setLinearVelocity(PxVec3(1, 0, 0)); }},
        {"floor removed", [](PxRigidDynamic*, PxRigidStatic* floor, PxScene* s) { s->removeActor(*floor); }},
        {"floor moved away",
         [](PxRigidDynamic*, PxRigidStatic* floor, PxScene*) { floor->setGlobalPose(PxTransform(0, -2.5f, 0)); }},
    };
    for (const WakeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRigidStatic* floor = addFloor();
        // Starts already in contact with the floor, centre at 0.5, so the case spends its steps on
        // falling asleep and not on a drop.
        PxRigidDynamic* box = addBox(PxVec3(0.0f, 0.5f, 0.0f));
        ASSERT_GT(StepsUntilSleep(scene, box, 150), 0);
        c.poke(box, floor, scene);
        // Checked before any step: the call itself must wake the box. The check after the step
        // then shows that it doesn't fall asleep again at once.
        EXPECT_FALSE(box->isSleeping());
        step();
        EXPECT_FALSE(box->isSleeping());
        box->release();
        // In the "floor removed" case the floor has left the scene but still exists, so it is
        // released here like the others.
        floor->release();
    }
    // Without a wake flag, a velocity or a move of the floor leaves it asleep.
    PxRigidStatic* floor = addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0.0f, 0.5f, 0.0f));
    ASSERT_GT(StepsUntilSleep(scene, box, 150), 0);
    // The false argument turns off the automatic wake. These are the same velocity and floor move
    // that woke the box in the table above.
    box->setLinearVelocity(PxVec3(1, 0, 0), false);
    floor->setGlobalPose(PxTransform(0, -2.5f, 0), false);
    EXPECT_TRUE(box->isSleeping());
}

TEST_F(KitSimulation, StackOfEightBoxesStands)
{
    addFloor();
    std::vector<PxRigidDynamic*> boxes;
    for (int i = 0; i < 8; ++i)
        boxes.push_back(addBox(PxVec3(0.0f, 0.5f + i * 1.0f, 0.0f)));
    // The top box starts with its centre at 0.5 + 7 = 7.5 m. It gathers the sinking and leaning of
    // all the boxes below, so measuring it alone judges the whole stack.
    const PxVec3 start = boxes.back()->getGlobalPose().p;
    step(500);
    const PxVec3 end = boxes.back()->getGlobalPose().p;
    // The length of the whole offset is compared, so sideways drift counts as much as sinking over
    // the 10 s.
    EXPECT_LT((end - start).magnitude(), 0.02f);
}

// A sphere of radius 0.1 at 100 m/s against a 0.05 m wall 5 m away.
struct TunnelCase
{
    const char* name;
    bool kinematicWall;
    bool bodyFlag;
    // Goes into the filter data of the sphere's shape, whereas bodyFlag is set on the sphere's
    // body. The table expects a stop only when both are on.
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
    // Without gravity the sphere flies straight along x. At 100 m/s it moves 2 m a step, so its
    // centre is at 4 m and then 6 m, and it overlaps the wall at neither. Discrete contacts alone
    // would miss it.
    scene->setGravity(PxVec3(0, 0, 0));
    for (const TunnelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRigidActor* wall = nullptr;
        // With a half-thickness of 0.025 the wall spans x = 5.005 to 5.055. A stopped sphere's
        // centre can get to about 4.905, hence the limits of 5.0 for stopping and 5.1 for passing.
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
        // Only the sphere's shape gets the third filter word; the wall's shape keeps its default
        // data.
        shape->setSimulationFilterData(PxFilterData(0, 0, c.pairFlag ? 1u : 0u, 0));
        // Must follow createShape, since the inertia is computed from the shapes attached at this
        // moment.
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
    // The box is asleep before the push begins, so the pusher's contact also has to wake it.
    ASSERT_GT(StepsUntilSleep(scene, box, 150), 0);
    PxTransform target = pusher->getGlobalPose();
    for (int i = 0; i < 100; ++i)
    {
        // The target builds on its own last value, not on the pose read back, so an error in
        // following would not be carried into the next target.
        target.p.x += 1.0f * kStep;
        pusher->setKinematicTarget(target);
        step();
        // Exact equality is meant: a kinematic body takes its target pose as given, with no solver
        // error. ASSERT ends the test at the first miss.
        ASSERT_EQ(pusher->getGlobalPose().p.x, target.p.x);
    }
    // The pusher's front started 0.2 m short of the box and went 2 m on.
    EXPECT_GT(box->getGlobalPose().p.x, 1.5f);
    // In contact the centres are 1.0 m apart, half a box each. The spare 0.1 m allows for a small
    // gap but fails if the box is flung ahead.
    EXPECT_LT(box->getGlobalPose().p.x - pusher->getGlobalPose().p.x, 1.1f);

    // A teleport through the resting box moves without pushing it.
    step(50);
    // The box gets 1 s to lose the speed of the push, so that later movement can be put down to
    // the teleport.
    const PxVec3 before = box->getGlobalPose().p;
    // setGlobalPose gives the kinematic body no velocity, unlike setKinematicTarget. It lands 2 m
    // beyond the box's centre, which leaves 1 m between their faces.
    pusher->setGlobalPose(PxTransform(before.x + 2.0f, 0.5f, 0.0f));
    EXPECT_EQ(pusher->getGlobalPose().p.x, before.x + 2.0f);
    step(10);
    EXPECT_NEAR(box->getGlobalPose().p.x, before.x, 0.01f);
}

TEST_F(KitSimulation, MassAndInertiaFromShapes)
{
    PxRigidDynamic* box = addBox(PxVec3(0, 5, 0));
    EXPECT_FLOAT_EQ(box->getMass(), 1.0f);
    // For a cube of side 1 and mass 1, each axis has (1 + 1) / 12 = 1/6.
    const PxVec3 inertia = box->getMassSpaceInertiaTensor();
    EXPECT_NEAR(inertia.x, 1.0f / 6.0f, 1e-5f);
    EXPECT_NEAR(inertia.y, 1.0f / 6.0f, 1e-5f);
    EXPECT_NEAR(inertia.z, 1.0f / 6.0f, 1e-5f);

    // A trigger shape beside it counts for nothing; a second box off-centre
    // moves the centre of mass halfway to it.
    PxShape* trigger = box->createShape(PxSphereGeometry(3.0f), *material,
                                        PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    ASSERT_NE(trigger, nullptr);
    // The call spreads the given mass over the shapes it counts. If the 3 m sphere counted, the
    // inertia would be far above 1/6.
    PxRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f);
    EXPECT_NEAR(box->getMassSpaceInertiaTensor().x, 1.0f / 6.0f, 1e-5f);
    PxShape* second = box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    second->setLocalPose(PxTransform(2.0f, 0.0f, 0.0f));
    // The mass is doubled to 2 so that each of the two equal boxes carries 1, as the first did
    // alone.
    PxRigidBodyExt::setMassAndUpdateInertia(*box, 2.0f);
    EXPECT_NEAR(box->getCMassLocalPose().p.x, 1.0f, 1e-5f);
    // Two unit boxes 1 m either side: 2 x 1/6 along the line, 2 x (1/6 + 1)
    // across it.
    const PxVec3 pair = box->getMassSpaceInertiaTensor();
    // The sum is compared because diagonalising the tensor may put the principal axes in another
    // order, while their sum stays the same: 2/6 + 4 x 7/6 = 5.
    EXPECT_NEAR(pair.x + pair.y + pair.z, 2.0f / 6.0f + 2.0f * 2.0f * (1.0f / 6.0f + 1.0f), 1e-4f);
}

TEST_F(KitSimulation, BodyTurnsAboutAMovedCentreOfMass)
{
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* body = addBox(PxVec3(0, 5, 0));
    body->setAngularDamping(0.0f);
    const PxTransform pose = body->getGlobalPose();
    body->setCMassLocalPose(PxTransform(0.5f, 0.0f, 0.0f));
    // Moving the centre of mass must change neither the actor's pose nor the shape's local pose;
    // only the point the body turns about moves.
    EXPECT_EQ(body->getGlobalPose(), pose);
    EXPECT_EQ(firstShape(body)->getLocalPose(), PxTransform());
    EXPECT_EQ(body->getCMassLocalPose().p, PxVec3(0.5f, 0.0f, 0.0f));
    // The world position of the new centre of mass. With no gravity and no linear velocity it has
    // to stay put while the body turns.
    const PxVec3 pivot = pose.transform(PxVec3(0.5f, 0.0f, 0.0f));
    body->setAngularVelocity(PxVec3(0.0f, 0.0f, 2.0f));
    step(25);
    const PxTransform turned = body->getGlobalPose();
    EXPECT_LT((turned.transform(PxVec3(0.5f, 0.0f, 0.0f)) - pivot).magnitude(), 1e-3f);
    // 25 steps at 2 rad/s turn the body by 1 rad. Its origin circles the pivot at 0.5 m, so it
    // ends about 2 x 0.5 x sin(0.5) = 0.48 m from its start.
    EXPECT_GT((turned.p - pose.p).magnitude(), 0.3f);
}

TEST_F(KitSimulation, ForceModesChangeVelocity)
{
    struct Case
    {
        PxForceMode::Enum mode;
        PxVec3 value;
        PxReal expected;
    };
    const Case cases[] = {
        {PxForceMode::eFORCE, PxVec3(2, 0, 0), 2.0f / 2.0f * kStep},
        {PxForceMode::eIMPULSE, PxVec3(2, 0, 0), 1.0f},
        {PxForceMode::eVELOCITY_CHANGE, PxVec3(1, 0, 0), 1.0f},
        {PxForceMode::eACCELERATION, PxVec3(1, 0, 0), kStep},
    };
    scene->setGravity(PxVec3(0, 0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // A mass of 2 tells the modes apart: force and impulse are divided by it, velocity change
        // and acceleration are not. With a mass of 1 the two kinds would agree.
        PxRigidDynamic* body = addBox(PxVec3(0, 5, 0), 0.5f, 2.0f);
        body->addForce(c.value, c.mode);
        body->addTorque(c.value, c.mode);
        EXPECT_TRUE(body->getLinearVelocity().isZero()) << "applied by the step";
        step();
        EXPECT_NEAR(body->getLinearVelocity().x, c.expected, 1e-4f);
        // The same about the axis of inertia 2/6.
        const PxReal angular = c.mode == PxForceMode::eVELOCITY_CHANGE || c.mode == PxForceMode::eACCELERATION
                                   ? c.expected
                                   : c.expected * 2.0f / (2.0f / 6.0f);
        // Impulse shows the sum: 1.0 x 2 gives back the impulse of 2, and dividing by 2/6 gives 6
        // rad/s. The last factor is one step of angular damping at 0.05, which takes off 0.1
        // percent.
        EXPECT_NEAR(body->getAngularVelocity().x, angular * (1.0f - 0.05f * kStep), 1e-3f);
        body->release();
    }
}

TEST_F(KitSimulation, DampingClampAndGravityFlag)
{
    PxRigidDynamic* body = addBox(PxVec3(0, 5, 0));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setLinearDamping(5.0f);
    // With no angular damping, the spin after a step equals the clamp itself.
    body->setAngularDamping(0.0f);
    body->setLinearVelocity(PxVec3(10, 0, 0));
    body->setAngularVelocity(PxVec3(0, 100, 0));
    step();
    // Damping scales the velocity once a step: 10 x (1 - 5 x 0.02) = 9.
    EXPECT_NEAR(body->getLinearVelocity().x, 10.0f * (1.0f - 5.0f * kStep), 1e-4f);
    // No maximum has been set yet, so the 100 rad/s asked for is cut to the default of 7. The next
    // step shows that a raised maximum takes effect.
    EXPECT_NEAR(body->getAngularVelocity().magnitude(), 7.0f, 1e-4f);
    body->setMaxAngularVelocity(20.0f);
    body->setAngularVelocity(PxVec3(0, 100, 0));
    step();
    EXPECT_NEAR(body->getAngularVelocity().magnitude(), 20.0f, 1e-3f);
    EXPECT_NEAR(body->getLinearVelocity().y, 0.0f, 1e-6f) << "no gravity";

    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
    body->setLinearDamping(0.0f);
    // Clears what earlier steps left, so one step of gravity is the whole velocity: -9.81 x 0.02 =
    // -0.196.
    body->setLinearVelocity(PxVec3(0, 0, 0));
    step();
    EXPECT_NEAR(body->getLinearVelocity().y, -9.81f * kStep, 1e-4f);
}

TEST_F(KitSimulation, BodyWhoseStateStopsBeingFiniteIsPutBack)
{
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* body = addBox(PxVec3(1, 2, 3));
    // Each impulse is a finite float, but their sum of 6e38 is above the float maximum of about
    // 3.4e38 and becomes infinite. The bad value therefore arises from adding up, not from an
    // argument.
    body->addForce(PxVec3(3e38f, 0, 0), PxForceMode::eIMPULSE);
    body->addForce(PxVec3(3e38f, 0, 0), PxForceMode::eIMPULSE);
    // Emptied just before the step, so the comparison below demands exactly one error, raised by
    // the step.
    errors.clear();
    step();
    EXPECT_EQ(body->getGlobalPose().p, PxVec3(1, 2, 3));
    EXPECT_TRUE(body->getLinearVelocity().isZero());
    EXPECT_EQ(errors.codes(), std::vector<PxErrorCode::Enum>{PxErrorCode::eINTERNAL_ERROR});
    // It simulates on.
    body->setLinearVelocity(PxVec3(1, 0, 0));
    step();
    EXPECT_NEAR(body->getGlobalPose().p.x, 1.0f + kStep, 1e-4f);
}

// A box on a 30-degree slope stays when the combined static friction is
// above tan 30 (0.577), and slides when it is below.
TEST_F(KitSimulation, CombineModesDecideSlidingOnASlope)
{
    struct Case
    {
        PxCombineMode::Enum boxMode, slopeMode;
        bool slides;
    };
    // When the two materials differ in mode, the later of average, min, multiply and max wins.
    // With frictions 0.4 and 0.9, average with multiply gives 0.36, and max with min gives 0.9.
    const Case cases[] = {
        {PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, false}, // 0.65
        {PxCombineMode::eMIN, PxCombineMode::eAVERAGE, true},      // 0.4
        {PxCombineMode::eAVERAGE, PxCombineMode::eMULTIPLY, true}, // 0.36
        {PxCombineMode::eMAX, PxCombineMode::eMIN, false},         // 0.9
    };
    const PxQuat tilt(3.14159265f / 6.0f, PxVec3(0, 0, 1));
    for (const Case& c : cases)
    {
        // Packs both modes into one number for the trace: the tens digit is the box's, the units
        // digit the slope's.
        SCOPED_TRACE(static_cast<int>(c.boxMode) * 10 + c.slopeMode);
        PxMaterial* boxMaterial = physics->createMaterial(0.4f, 0.4f, 0.0f);
        PxMaterial* slopeMaterial = physics->createMaterial(0.9f, 0.9f, 0.0f);
        boxMaterial->setFrictionCombineMode(c.boxMode);
        slopeMaterial->setFrictionCombineMode(c.slopeMode);
        PxRigidStatic* slope = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0), tilt));
        slope->createShape(PxBoxGeometry(10.0f, 0.5f, 2.0f), *slopeMaterial);
        scene->addActor(*slope);
        // One metre along the slope's normal is the slope's half-thickness plus the box's, so the
        // box starts touching the surface and turned with it.
        const PxVec3 start = tilt.rotate(PxVec3(0.0f, 1.0f, 0.0f));
        PxRigidDynamic* box = physics->createRigidDynamic(PxTransform(start, tilt));
        box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *boxMaterial)->setContactOffset(0.01f);
        PxRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f);
        scene->addActor(*box);
        // One second is enough to tell the outcomes apart: at friction 0.4 the box gains 9.81 x
        // (0.5 - 0.4 x 0.866), about 1.5 m/s each second, and slides some 0.75 m.
        step(50);
        const PxReal moved = (box->getGlobalPose().p - start).magnitude();
        if (c.slides)
            EXPECT_GT(moved, 0.3f);
        else
            EXPECT_LT(moved, 0.02f);
        box->release();
        slope->release();
        boxMaterial->release();
        slopeMaterial->release();
    }
}

// Height of the first bounce of a ball dropped onto the floor.
PxReal BounceHeight(PxScene* scene, PxRigidDynamic* ball)
{
    bool rising = false;
    PxReal apex = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_TRUE(scene->simulate(kStep));
        EXPECT_TRUE(scene->fetchResults(true));
        const PxReal vy = ball->getLinearVelocity().y;
        if (vy > 0.0f)
            rising = true;
        // Heights count only once the ball has turned upwards; otherwise the starting height would
        // be taken for the apex.
        if (rising)
            apex = std::max(apex, ball->getGlobalPose().p.y);
        if (rising && vy < 0.0f)
            break;
    }
    // Subtracts the ball's radius to give the height of its underside. If the ball never rises,
    // apex is still 0 and the result is -0.5, which passes as no bounce.
    return apex - 0.5f;
}

TEST_F(KitSimulation, CombineModesDecideBounceAboveTheThreshold)
{
    struct Case
    {
        PxCombineMode::Enum ballMode, floorMode;
        PxReal restitution;
    };
    const Case cases[] = {
        {PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.7f},
        {PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.5f},
        {PxCombineMode::eAVERAGE, PxCombineMode::eMULTIPLY, 0.45f},
        {PxCombineMode::eMAX, PxCombineMode::eMIN, 0.9f},
    };
    PxMaterial* ballMaterial = physics->createMaterial(0.5f, 0.5f, 0.5f);
    PxMaterial* floorMaterial = physics->createMaterial(0.5f, 0.5f, 0.9f);
    addFloor(0.0f, floorMaterial);
    const PxReal drop = 2.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.restitution);
        ballMaterial->setRestitutionCombineMode(c.ballMode);
        floorMaterial->setRestitutionCombineMode(c.floorMode);
        PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(0.0f, 0.5f + drop, 0.0f));
        ball->createShape(PxSphereGeometry(0.5f), *ballMaterial);
        PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        scene->addActor(*ball);
        // Rebound speed is restitution times impact speed and height goes with speed squared, so
        // 0.7 from 2 m gives 0.49 x 2 = 0.98 m. The 15 percent margin leaves room for contact and
        // apex falling between steps.
        const PxReal expected = c.restitution * c.restitution * drop;
        const PxReal height = BounceHeight(scene, ball);
        EXPECT_NEAR(height, expected, expected * 0.15f);
        ball->release();
    }

    // Hitting at 1.4 m/s, below the threshold of 2 m/s: no bounce at all,
    // even at restitution 1; above a threshold of 1 m/s it bounces.
    ballMaterial->setRestitution(1.0f);
    // Max outranks the min mode that the last case left on the floor's material, so the pair's
    // restitution is 1.
    ballMaterial->setRestitutionCombineMode(PxCombineMode::eMAX);
    for (PxReal threshold : {2.0f, 1.0f})
    {
        SCOPED_TRACE(threshold);
        scene->setBounceThresholdVelocity(threshold);
        // The underside starts 0.1 m above the floor, which gives the 1.4 m/s: the root of 2 x
        // 9.81 x 0.1.
        PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(0.0f, 0.6f, 0.0f));
        ball->createShape(PxSphereGeometry(0.5f), *ballMaterial);
        PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        scene->addActor(*ball);
        const PxReal height = BounceHeight(scene, ball);
        if (threshold > 1.5f)
            EXPECT_LT(height, 0.005f);
        else
            EXPECT_GT(height, 0.05f);
        ball->release();
    }
}
// An actor's only shape leaves the actor's centre of mass, or a second one
// joins: queries and contacts meet every shape where it now is.
struct ReshapeCase
{
    const char* name;
    std::function<void(PxMaterial&, PxRigidDynamic&, PxShape&)> change;
};

TEST_F(KitSimulation, ShapesAreMetWhereTheyAreAfterTheActorChanges)
{
    // Being constexpr, it can be read inside the lambdas below although they capture nothing.
    constexpr PxReal r = 0.25f;
    const ReshapeCase cases[] = {
        {"shape raised", [](PxMaterial&, PxRigidDynamic&, PxShape& s) { s.setLocalPose(PxTransform(0, 0.5f, 0)); }},
        {"shape moved aside",
         [](PxMaterial&, PxRigidDynamic&, PxShape& s) { s.setLocalPose(PxTransform(0.6f, 0, 0)); }},
        {"centre of mass lowered",
         [](PxMaterial&, PxRigidDynamic& b, PxShape&) { b.setCMassLocalPose(PxTransform(0, -0.5f, 0)); }},
        {"second shape joins", [](PxMaterial& m, PxRigidDynamic& b, PxShape&)
         { b.createShape(PxSphereGeometry(r), m)->setLocalPose(PxTransform(0.6f, 0, 0)); }},
        {"second shape joins, first leaves",
         [](PxMaterial& m, PxRigidDynamic& b, PxShape& s)
         {
             // The new shape is attached before the old one goes, so the body is never without a
             // shape.
             b.createShape(PxSphereGeometry(r), m)->setLocalPose(PxTransform(0.6f, 0, 0));
             b.detachShape(s);
         }},
    };
    PxRigidStatic* floor = addFloor();
    for (const ReshapeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(0, r, 0));
        PxShape* first = body->createShape(PxSphereGeometry(r), *material);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        scene->addActor(*body);
        // Lets the body meet the floor first, so the change has to update contacts that already
        // exist.
        step(10);
        c.change(*material, *body, *first);

        // The shapes are asked for again because a case may have added one or detached the first,
        // after which that pointer may no longer be valid.
        PxShape* shapes[2] = {nullptr, nullptr};
        const PxU32 count = body->getShapes(shapes, 2);
        ASSERT_GT(count, 0u);
        // Works from the body's current pose at each call, so it serves both right after the
        // change and after the later steps.
        const auto centre = [&](PxShape* shape) { return body->getGlobalPose().transform(shape->getLocalPose().p); };
        for (PxU32 i = 0; i < count; ++i)
        {
            const PxVec3 at = centre(shapes[i]);
            PxRaycastBuffer hit;
            // No step has run since the change, so the query must already see the new layout. For
            // the raised shape the centre is at 0.75, and the ray from y = 3 should meet its top
            // at 1.0.
            ASSERT_TRUE(scene->raycast(PxVec3(at.x, 3.0f, at.z), PxVec3(0, -1, 0), 10.0f, hit));
            EXPECT_EQ(hit.block.shape, shapes[i]);
            EXPECT_NEAR(hit.block.position.y, at.y + r, 1e-3f);
        }
        // Two seconds let a raised or unbalanced body settle. Whatever the case, each sphere must
        // then touch the floor, with its centre one radius up.
        step(100);
        for (PxU32 i = 0; i < count; ++i)
            EXPECT_NEAR(centre(shapes[i]).y, r, 0.005f) << "shape " << i;
        body->release();
    }
    floor->release();
}
} // namespace
} // namespace kittest
