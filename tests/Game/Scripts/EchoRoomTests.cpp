// End to end, headless: a pulse in a room of edge-collider walls shows the
// walls by its dots, and every ray goes back to the pool.

#include "Game/Scripts/Echo/QuadBatch.h"
#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;

class EchoRoomTest : public EchoSceneTest
{
};

TEST_F(EchoRoomTest, APulseFromTheCentreDotsAllFourWallsAndEveryRayReturnsToThePool)
{
    constexpr float kHalf = 5.0f;
    // The back-off before a wall, and the float error of the cast.
    constexpr float kTolerance = Game::SoundRay::kWallBackOff + 1e-3f;
    // The same draw every run.
    GetGlobalRandomGenerator().SetSeed(4);
    Room(kHalf);
    MakeEchoScene(2, 2, 2);
    settings->echoLifetime = 60.0f;
    Frame();
    const int32_t pooled = level->rayPool->Count();
    ASSERT_GE(pooled, 200);
    Guarded([&] { level->EmitPulse(20, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    EXPECT_EQ(level->rays->Count(), 20);
    EXPECT_EQ(level->rayPool->Count(), pooled - 20);

    // Energy 1.4 to 1.54 at a decay of 1 per second: two seconds is ample.
    int32_t frames = 0;
    for (; frames < 128 && level->rays->Count() > 0; ++frames)
        Frame();
    EXPECT_EQ(level->rays->Count(), 0) << "after " << frames << " frames";
    EXPECT_EQ(level->deadRays->Count(), 0);
    EXPECT_EQ(level->rayPool->Count(), pooled);

    bool struck[4] = {};
    int32_t found = 0;
    for (int32_t b = 0; b < dots->dotBatches->GetLength(); ++b)
    {
        const Game::QuadBatch* batch = dots->dotBatches->GetData()[b];
        // What was uploaded is what the camera would see.
        const std::vector<Vector3> uploaded = UploadedVertices(batch);
        for (size_t q = 0; q < uploaded.size() / 4; ++q)
        {
            const Vector3* v = uploaded.data() + 4 * q;
            if (v[0] == Vector3() && v[3] == Vector3())
                continue;
            ++found;
            const float x = (v[0].x + v[1].x) * 0.5f;
            const float y = (v[0].y + v[2].y) * 0.5f;
            const float distances[4] = {std::fabs(y + kHalf), std::fabs(x - kHalf), std::fabs(y - kHalf),
                                        std::fabs(x + kHalf)};
            bool onAWall = false;
            for (int32_t w = 0; w < 4; ++w)
                if (distances[w] <= kTolerance)
                {
                    struck[w] = true;
                    onAWall = true;
                }
            EXPECT_TRUE(onAWall) << "a dot at (" << x << ", " << y << ")";
            EXPECT_LE(std::fabs(x), kHalf + kTolerance);
            EXPECT_LE(std::fabs(y), kHalf + kTolerance);
        }
    }
    // Up to four walls per ray, fewer for rays that faded first; a ray killed
    // at its fourth wall still finishes its step, so a second wall inside that
    // step's rest (a corner) draws one more.
    EXPECT_GE(found, 20);
    EXPECT_LE(found, 20 * 5);
    for (int32_t w = 0; w < 4; ++w)
        EXPECT_TRUE(struck[w]) << "wall " << w;
}
} // namespace
} // namespace GameScriptsTests
