/*
 * Adds a component to a new object, lets the scene run some frames and compares its position with
 * one worked out by hand or by the same formula. PositionOf and Place go through the component's
 * transform, so a Transform can be passed to them as well. A frame lasts 1/64 s here, which is why
 * speeds such as 64 give whole steps that can be compared with ==.
 */
#include "Game/Scripts/Levels/SmallComponents.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"

#include <gtest/gtest.h>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;

class SmallComponentsTest : public EchoSceneTest
{
protected:
    static Vector3 PositionOf(CorvaEngine::Component* component)
    {
        Vector3 position;
        Guarded([&] { position = component->get_transform()->get_position(); });
        return position;
    }
    static void Place(CorvaEngine::Component* component, Vector3 position)
    {
        Guarded([&] { component->get_transform()->set_position(position); });
    }
};

TEST_F(SmallComponentsTest, AMoverMovesByItsVelocityInGameTime)
{
    Game::Mover* mover = Add<Game::Mover>(NewObject("Mover", Vector3(1.0f, 2.0f, 3.0f)));
    mover->velocity = Vector3(64.0f, -32.0f, 0.0f);
    // Four frames are 4/64 s: 1 + 64 x 4/64 = 5 and 2 - 32 x 4/64 = 0.
    Frames(4);
    EXPECT_TRUE(PositionOf(mover) == Vector3(5.0f, 0.0f, 3.0f));
}

TEST_F(SmallComponentsTest, AFollowerTakesTheTargetsPositionAfterTheUpdates)
{
    CorvaEngine::Transform* target = nullptr;
    Guarded([&] { target = NewObject("Target", Vector3(4.0f, 5.0f, 6.0f))->get_transform(); });
    Game::FollowPosition* follower = Add<Game::FollowPosition>(NewObject("Follower"));
    follower->target = target;
    Frame();
    EXPECT_TRUE(PositionOf(follower) == Vector3(4.0f, 5.0f, 6.0f));
    Place(target, Vector3(-1.0f, 0.0f, 2.0f));
    Frame();
    EXPECT_TRUE(PositionOf(follower) == Vector3(-1.0f, 0.0f, 2.0f));
}

TEST_F(SmallComponentsTest, ASmoothFollowerLagsInXAndYAndKeepsItsDepth)
{
    Game::SmoothFollow* follower = Add<Game::SmoothFollow>(NewObject("Camera", Vector3(0.0f, 0.0f, -10.0f)));
    // Without a target it stays.
    Frame();
    EXPECT_TRUE(PositionOf(follower) == Vector3(0.0f, 0.0f, -10.0f));
    CorvaEngine::Transform* target = nullptr;
    Guarded([&] { target = NewObject("Player", Vector3(2.0f, -4.0f, 7.0f))->get_transform(); });
    follower->target = target;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    // The expected path is damped alongside with its own two velocities, because SmoothDamp
    // carries its state in them from one step to the next. The target's depth of 7 must not show
    // up in z.
    for (int32_t i = 0; i < 8; ++i)
    {
        Frame();
        x = CorvaEngine::Mathf::SmoothDamp(x, 2.0f, velocityX, 0.1f, INFINITY, kFrame);
        y = CorvaEngine::Mathf::SmoothDamp(y, -4.0f, velocityY, 0.1f, INFINITY, kFrame);
        const Vector3 at = PositionOf(follower);
        EXPECT_FLOAT_EQ(at.x, x) << i;
        EXPECT_FLOAT_EQ(at.y, y) << i;
        EXPECT_EQ(at.z, -10.0f);
    }
    // Eight frames are 0.125 s: past half of the way to 2, but not there yet.
    EXPECT_GT(x, 1.0f);
    EXPECT_LT(x, 2.0f);
}
} // namespace
} // namespace GameScriptsTests
