/*
 * Runs small scenes through whole player-loop steps and checks where the bodies end up, so
 * colliders, bodies, contact messages and Transform write-back are tested together. Each test
 * builds its objects on the shared floor, advances with RunSteps or RunFrame, and then reads poses
 * from the Transform through PositionOf or from the kit actor directly. At 50 Hz a step is 0.02 s,
 * and the distances and step counts in the tests are chosen from that.
 */
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

#include <cmath>

using namespace physicskit;

// Whole scenes run through the player loop at 50 Hz.
namespace
{
class PhysicalSimulationTest : public PhysicsStepTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the floor is created in the world it prepares.
        PhysicsStepTest::SetUp();
        // The floor is 1 m thick and centred at y = -0.5, so its top lies at y = 0 and a unit box
        // rests with its centre at 0.5.
        MakeBox("Floor", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f));
    }

    // A small sphere without gravity flying along +x.
    Rigidbody& MakeBullet(const Vector3f& position, float speed, int32_t mode)
    {
        GameObject& gameObject = MakeAt("Bullet", position);
        Add<SphereCollider>(gameObject).SetRadius(0.1f);
        Rigidbody& body = Add<Rigidbody>(gameObject);
        // Without gravity the path stays level, so x alone tells whether the sphere got past a
        // wall.
        body.SetUseGravity(false);
        body.SetCollisionDetectionMode(mode);
        body.SetVelocity(Vector3f(speed, 0.0f, 0.0f));
        return body;
    }
};

TEST_F(PhysicalSimulationTest, ADroppedBoxSettlesSleepsAndIsThenLeftAlone)
{
    Rigidbody& box = MakeBoxBody("Box", Vector3f(0.0f, 2.0f, 0.0f));
    Listen(box.GetGameObject(), {&kOnCollisionEnter, &kOnCollisionStay});
    int steps = 0;
    // The limit of 500 steps, or 10 s of simulated time, keeps a box that never comes to rest from
    // hanging the test.
    while (!box.GetActor()->isSleeping() && steps < 500)
    {
        RunSteps(1);
        ++steps;
    }
    ASSERT_TRUE(box.GetActor()->isSleeping()) << "after " << steps << " steps";
    EXPECT_NEAR(0.5f, PositionOf(box).y, 0.02f);
    EXPECT_EQ(1u, Received("OnCollisionEnter").size());
    EXPECT_FALSE(Received("OnCollisionStay").empty());

    // A sleeping body is not written back: a pose put on the Transform quietly stays.
    PhysicsMessages().clear();
    const Vector3f moved(3.0f, 0.5f, 0.0f);
    box.GetTransformPtr()->SetPositionAndRotationWithoutNotification(moved, Quaternionf::identity);
    // Had the body been written back, one of these steps would have returned the Transform to the
    // actor's old pose at x = 0.
    RunSteps(20);
    EXPECT_TRUE(box.GetActor()->isSleeping());
    EXPECT_TRUE(NearVector(PositionOf(box), moved));
    EXPECT_TRUE(Received("OnCollisionStay").empty());
}

TEST_F(PhysicalSimulationTest, AStackOfBoxesStands)
{
    std::vector<Rigidbody*> stack;
    for (int i = 0; i < 4; ++i)
        stack.push_back(&MakeBoxBody("Block", Vector3f(0.0f, 0.5f + i * 1.0f, 0.0f)));
    RunSteps(150);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f position = PositionOf(*stack[i]);
        EXPECT_NEAR(0.5f + i * 1.0f, position.y, 0.05f);
        EXPECT_NEAR(0.0f, position.x, 0.05f);
        EXPECT_NEAR(0.0f, position.z, 0.05f);
    }
}

struct WallCase
{
    const char* name;
    bool kinematicWall;
    int32_t mode;
    // Whether the sphere should end up beyond the wall.
    bool passes;
};

class ThinWallTest : public PhysicalSimulationTest, public testing::WithParamInterface<WallCase>
{
};

TEST_P(ThinWallTest, AFastSpherePassesOrStops)
{
    // The wall spans x = 2.975 to 3.025. At 100 m/s a discrete sphere is tested at x = 2 and then
    // x = 4 and so never overlaps it. Five steps cover 10 m when nothing is in the way.
    BoxCollider& wall = MakeBox("Wall", Vector3f(3.0f, 1.0f, 0.0f), Vector3f(0.05f, 4.0f, 4.0f));
    if (GetParam().kinematicWall)
        Add<Rigidbody>(wall.GetGameObject()).SetIsKinematic(true);
    // 2 m a step against a wall 5 cm thick.
    Rigidbody& bullet = MakeBullet(Vector3f(0.0f, 1.0f, 0.0f), 100.0f, GetParam().mode);
    RunSteps(5);
    if (GetParam().passes)
        EXPECT_GT(PositionOf(bullet).x, 3.5f);
    else
        EXPECT_LT(PositionOf(bullet).x, 3.0f);
}

// Mode 1 sweeps against the static wall but not the kinematic one, which the sphere passes. Mode 2
// stops at the kinematic wall too.
INSTANTIATE_TEST_SUITE_P(Walls, ThinWallTest,
                         testing::Values(WallCase{"StaticDiscrete", false, 0, true},
                                         WallCase{"StaticContinuous", false, 1, false},
                                         WallCase{"KinematicContinuous", true, 1, true},
                                         WallCase{"KinematicContinuousDynamic", true, 2, false}),
                         [](const testing::TestParamInfo<WallCase>& info) { return info.param.name; });

TEST_F(PhysicalSimulationTest, AKinematicBodyDrivenByItsTransformPushesAndIsNotPushedBack)
{
    Rigidbody& pusher = MakeBoxBody("Pusher", Vector3f(-2.0f, 0.5f, 0.0f));
    pusher.SetIsKinematic(true);
    Rigidbody& box = MakeBoxBody("Box", Vector3f(0.0f, 0.5f, 0.0f));
    RunSteps(10);
    for (int i = 1; i <= 60; ++i)
    {
        // 5 cm a step for 60 steps moves the pusher 3 m, from x = -2 to x = 1.
        const Vector3f target(-2.0f + i * 0.05f, 0.5f, 0.0f);
        pusher.GetTransformPtr()->SetPosition(target);
        RunSteps(1);
        ASSERT_TRUE(NearVector(PositionOf(pusher), target, 1e-4f)) << "step " << i;
    }
    // The pusher ends at x = 1 with the box carried ahead of it, barely sunk in.
    EXPECT_GT(PositionOf(box).x, 1.5f);
    // Two unit boxes that just touch are 1 m apart between centres, so 0.75 leaves room for some
    // overlap.
    EXPECT_GT(PositionOf(box).x - PositionOf(pusher).x, 0.75f);
}

TEST_F(PhysicalSimulationTest, AnInterpolatedBodyIsShownBetweenItsLastTwoSimulatedPoses)
{
    Rigidbody& body = MakeBoxBody("Smooth", Vector3f(0.0f, 3.0f, 0.0f));
    body.SetInterpolation(1);
    body.SetVelocity(Vector3f(2.0f, 0.0f, 0.0f));
    const RigidbodyInterpolationInfo& info = *body.GetInterpolationInfo();
    RunSteps(1);
    // Frames shorter than a step, so some frames run no step at all.
    for (int frame = 0; frame < 60; ++frame)
    {
        // At 7 ms a frame against a 20 ms step, roughly two frames in three only interpolate. The
        // 60 frames add up to 0.42 s, or about 0.84 m of travel at 2 m/s.
        RunFrame(0.007);
        const Vector3f previous = info.position;
        const Vector3f simulated = FromPxVec(body.GetActor()->getGlobalPose().p);
        const Vector3f shown = PositionOf(body);
        SCOPED_TRACE(frame);
        for (int axis = 0; axis < 3; ++axis)
        {
            // The smaller and larger value are picked per axis because the body moves up in x but
            // falls in y.
            EXPECT_GE(shown[axis], std::min(previous[axis], simulated[axis]) - 1e-4f);
            EXPECT_LE(shown[axis], std::max(previous[axis], simulated[axis]) + 1e-4f);
        }
    }
    EXPECT_GT(PositionOf(body).x, 0.5f);
}
} // namespace
