// The level select's rig camera maps world points from where the rig now
// stands: right after a script moves it, in the frames after, and while the
// screen moves it to its scroll target. The rig's toolkit camera shows a
// world unit a pixel with the screen's lower left corner at the rig.
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelSelectSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;

constexpr int32_t kNoSequence = 9;

class CameraRigMoveTest : public LevelSelectSceneTest
{
protected:
    CameraRigMoveTest()
    {
        Progress(5, 0);
        Levels(3);
    }
    Vector3 Rig() const
    {
        Vector3 at;
        Guarded([&] { at = rigCamera->get_transform()->get_position(); });
        return at;
    }
    // Where the rig's camera puts the world point, against where the rig
    // stands now.
    testing::AssertionResult MapsFromTheRig(Vector3 world) const
    {
        Vector3 pixel;
        Guarded([&] { pixel = static_cast<CorvaEngine::Camera*>(rigCamera)->WorldToScreenPoint(world); });
        const Vector3 rig = Rig();
        const float x = world.x - rig.x, y = world.y - rig.y;
        if (std::fabs(pixel.x - x) <= 1e-2f && std::fabs(pixel.y - y) <= 1e-2f)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "(" << world.x << ", " << world.y << ") maps to (" << pixel.x << ", " << pixel.y << "), not (" << x
               << ", " << y << ") from the rig at (" << rig.x << ", " << rig.y << ")";
    }
};

TEST_F(CameraRigMoveTest, APointMapsFromWhereTheRigWasMovedToAtOnceAndInTheNextFrame)
{
    const Vector3 world(30.0f, 20.0f, 0.0f);
    ASSERT_TRUE(MapsFromTheRig(world));
    const Vector3 moves[] = {{100.0f, -50.0f, -10.0f}, {-35.5f, 240.0f, -10.0f}};
    for (const Vector3& move : moves)
    {
        SCOPED_TRACE(move.x);
        Guarded([&] { rigCamera->get_transform()->set_position(move); });
        EXPECT_TRUE(MapsFromTheRig(world)) << "in the frame of the move";
        Tick();
        EXPECT_TRUE(MapsFromTheRig(world)) << "in the next frame";
    }
}

TEST_F(CameraRigMoveTest, APointMapsFromTheRigOnceTheScreenMovesItToItsScrollTarget)
{
    Open(Game::LevelSelectParameter::New(kNoSequence, 0, 0));
    const Vector3 world(80.0f, -100.0f, 0.0f);
    ASSERT_TRUE(MapsFromTheRig(world));
    Guarded([&] { scrollTarget->set_position(Vector3(0.0f, -240.0f, 0.0f)); });
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Tick();
        EXPECT_TRUE(MapsFromTheRig(world));
    }
    EXPECT_FLOAT_EQ(-240.0f, Rig().y) << "the rig is at its target's height";
}
} // namespace
} // namespace GameScriptsTests
