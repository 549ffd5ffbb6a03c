/*
 * Launches pulses through the level and checks the rays' directions, energies and random draws,
 * then their way through the active list and the shared pool. The global generator is seeded with
 * kSeed after the scene has started, so a second generator with the same seed can replay the draws
 * in step. Such a test holds only if the replay makes the same draws in the same order as the
 * level. The later tests follow rays that die, are launched in the middle of the walk or are
 * cleared and taken again.
 */
#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::SoundRay;

constexpr float kTwoPi = 6.2831855f;
// The phase is drawn over two turns and brought back into one before use, so the replay has to
// draw over the same range to get the same number.
constexpr float kFourPi = 12.566371f;
constexpr uint32_t kSeed = 1306;

class SoundPulseTest : public EchoSceneTest
{
protected:
    // The order matters: building the scene and its first frame may draw random numbers, so the
    // seed is set last.
    SoundPulseTest()
    {
        MakeEchoScene();
        Frame();
        GetGlobalRandomGenerator().SetSeed(kSeed);
    }

    // The rays launched after the first `before` of the active list.
    std::vector<SoundRay*> Launched(int32_t before = 0) const
    {
        // New rays are appended, so the index works as a mark. It stays valid only as long as no
        // older ray leaves the list in between.
        std::vector<SoundRay*> launched;
        for (int32_t i = before; i < level->rays->Count(); ++i)
            launched.push_back((*level->rays)[i]);
        return launched;
    }
    static float Heading(const SoundRay* ray) { return std::atan2(ray->launchVelocity.y, ray->launchVelocity.x); }
    // Launches kind 0 from (2, 3) in a fixed colour and returns the last ray, or null when the
    // pulse has none.
    SoundRay* Pulse(int32_t count, int32_t maxHits = 3, float energy = 1.0f)
    {
        SoundRay* last = nullptr;
        Guarded([&] { last = level->EmitPulse(count, maxHits, 0, 2.0f, 3.0f, energy, 1.0f, 0.5f, 0.25f, 1.0f); });
        return last;
    }
};

TEST_F(SoundPulseTest, RaysSpreadEvenlyOverTheCircleFromOneRandomPhase)
{
    RandomGenerator expected(kSeed);
    const float phase = expected.RangeFloat(0.0f, kFourPi);
    SoundRay* last = Pulse(4);
    const std::vector<SoundRay*> rays = Launched();
    ASSERT_EQ(rays.size(), 4u);
    EXPECT_EQ(last, rays.back());
    for (int32_t i = 0; i < 4; ++i)
    {
        // A phase of 5 pi for ray 1 of 4 gives 5.5 pi, or 2.75 turns. The fraction 0.75 is kept,
        // so the angle is 1.5 pi.
        const float t = std::fmod((phase + kTwoPi / 4.0f * float(i)) / kTwoPi, 1.0f);
        const float angle = t * kTwoPi;
        const SoundRay* ray = rays[size_t(i)];
        EXPECT_NEAR(ray->launchVelocity.x, 45.0f * std::cos(angle), 1e-3f) << i;
        EXPECT_NEAR(ray->launchVelocity.y, 45.0f * std::sin(angle), 1e-3f) << i;
        // The speed is the length of the velocity as rounded, not the nominal 45, hence the exact
        // comparison.
        EXPECT_EQ(ray->speed, ray->launchVelocity.get_magnitude());
        EXPECT_TRUE(ray->launchOrigin == Vector3(2.0f, 3.0f, 0.0f));
        EXPECT_EQ(ray->colour, Color(1.0f, 0.5f, 0.25f, 1.0f));
        EXPECT_EQ(ray->dotSize, settings->dotSize);
        EXPECT_EQ(ray->owner.Get(), level);
        // A quarter turn apart.
        const float turn = std::remainder(Heading(ray) - Heading(rays[0]), kTwoPi);
        // Headings wrap at pi, so the turn may come out as 3/4 or -1/4. Taking the remainder by a
        // quarter turn leaves about zero for both.
        EXPECT_NEAR(std::fabs(std::remainder(turn, kTwoPi / 4.0f)), 0.0f, 1e-4f) << i;
    }
}

TEST_F(SoundPulseTest, AConeKeepsItsRaysInsideItsArcEvenlySpread)
{
    const float a = 1.0f;
    Guarded(
        [&]
        {
            // The arc is 0.6 wide around the heading 1.0. The last three arguments switch off the
            // source's velocity and the offset range.
            level->EmitRays(7, 2, 5, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.75f, a - 0.3f, a + 0.3f, Vector3(),
                            0.0f, 0.0f);
        });
    std::vector<float> headings;
    for (const SoundRay* ray : Launched())
    {
        const float heading = Heading(ray);
        EXPECT_GE(heading, a - 0.3f - 1e-5f);
        EXPECT_LE(heading, a + 0.3f + 1e-5f);
        EXPECT_EQ(ray->dotSize, 0.75f);
        EXPECT_EQ(ray->Kind(), 5);
        headings.push_back(heading);
    }
    ASSERT_EQ(headings.size(), 7u);
    // The phase wraps inside the arc, so the launch order need not be the order of the headings.
    std::sort(headings.begin(), headings.end());
    // The gap is the arc over seven and not over six, as on a full circle: 0.6 / 7 is about 0.086,
    // and the rays don't have to touch both edges.
    for (size_t i = 1; i < headings.size(); ++i)
        EXPECT_NEAR(headings[i] - headings[i - 1], 0.6f / 7.0f, 1e-4f) << i;
}

TEST_F(SoundPulseTest, AHitLimitOfZeroMeansFour)
{
    const struct Case
    {
        int32_t given;
        // Only zero is replaced. -1 goes through unchanged and gives a ray without a limit.
        int32_t used;
    } cases[] = {{0, 4}, {2, 2}, {-1, -1}};
    for (const Case& c : cases)
    {
        const int32_t before = level->rays->Count();
        Pulse(3, c.given);
        for (const SoundRay* ray : Launched(before))
            EXPECT_EQ(ray->maxHits, c.used) << c.given;
    }
    const int32_t before = level->rays->Count();
    Guarded([&] { level->EmitMovingPulse(2, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, Vector2(3.0f, 4.0f)); });
    for (const SoundRay* ray : Launched(before))
    {
        EXPECT_EQ(ray->maxHits, 4);
        // The source's velocity rides along.
        const Vector3 own = ray->launchVelocity - Vector3(3.0f, 4.0f, 0.0f);
        EXPECT_NEAR(own.get_magnitude(), 45.0f, 1e-3f);
    }
}

TEST_F(SoundPulseTest, EveryRaysEnergyLiesInTheRangeOfTheBoostAndTheJitter)
{
    settings->energyJitter = 0.1f;
    Pulse(50, 4, 1.0f);
    for (const SoundRay* ray : Launched())
    {
        // The boost gives 1 x 1.4 = 1.4, and the jitter adds up to a tenth of that, 0.14. It can
        // only add, so 1.4 is the lower end.
        EXPECT_GE(ray->InitialEnergy(), 1.4f);
        EXPECT_LE(ray->InitialEnergy(), 1.54f + 1e-6f);
        EXPECT_EQ(ray->Energy(), ray->InitialEnergy());
    }
}

TEST_F(SoundPulseTest, DrawsComeInTheOrderPhaseThenEachRaysOffsetAndExtraEnergy)
{
    // A jitter above zero makes the extra energy visible, so that a swapped order of draws would
    // change the results.
    settings->energyJitter = 0.25f;
    RandomGenerator expected(kSeed);
    const float phase = expected.RangeFloat(0.0f, kFourPi);
    Guarded([&] { level->EmitScatteredPulse(5, 0, 0, 10.0f, -4.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.5f); });
    const std::vector<SoundRay*> rays = Launched();
    ASSERT_EQ(rays.size(), 5u);
    // 2 x 1.4 = 2.8, so the extra lies between 0 and 0.7.
    const float base = 2.0f * 1.4f;
    for (int32_t i = 0; i < 5; ++i)
    {
        const float t = std::fmod((phase + kTwoPi / 5.0f * float(i)) / kTwoPi, 1.0f);
        const float angle = CorvaEngine::Mathf::Lerp(0.0f, kTwoPi, t);
        const Vector2 direction =
            Vector2(45.0f * CorvaEngine::Mathf::Cos(angle), 45.0f * CorvaEngine::Mathf::Sin(angle)).get_normalized();
        // Offset first, then the extra energy, ray by ray. Drawing all the offsets first would
        // give the same numbers to other rays.
        const float offset = expected.RangeFloat(0.5f, 1.5f);
        const float extra = expected.RangeFloat(0.0f, base * 0.25f);
        const SoundRay* ray = rays[size_t(i)];
        EXPECT_FLOAT_EQ(ray->launchOrigin.x, 10.0f + direction.x * offset) << i;
        EXPECT_FLOAT_EQ(ray->launchOrigin.y, -4.0f + direction.y * offset) << i;
        EXPECT_FLOAT_EQ(ray->InitialEnergy(), base + extra) << i;
    }

    // Without an offset range only the phase and the energies draw.
    GetGlobalRandomGenerator().SetSeed(kSeed);
    RandomGenerator plain(kSeed);
    // Thrown away: it just moves the replay past the phase.
    plain.RangeFloat(0.0f, kFourPi);
    const int32_t before = level->rays->Count();
    Pulse(3, 4, 2.0f);
    for (const SoundRay* ray : Launched(before))
        EXPECT_FLOAT_EQ(ray->InitialEnergy(), base + plain.RangeFloat(0.0f, base * 0.25f));
}

TEST_F(SoundPulseTest, APulseOfNoRaysDrawsOnlyThePhase)
{
    RandomGenerator expected(kSeed);
    expected.RangeFloat(0.0f, kFourPi);
    EXPECT_EQ(Pulse(0), nullptr);
    EXPECT_EQ(level->rays->Count(), 0);
    // The next numbers agree only if both generators have made the same number of draws. The
    // comparison itself takes one more from each.
    EXPECT_EQ(GetGlobalRandomGenerator().NextUInt(), expected.NextUInt());
    Guarded([&] { level->EmitPulse(-3, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    // NextFloat01 stands for the phase that the pulse of -3 rays drew; the comma makes it run
    // before the number that is compared.
    EXPECT_EQ(GetGlobalRandomGenerator().NextUInt(), (expected.NextFloat01(), expected.NextUInt()));
}

TEST_F(SoundPulseTest, TheSharedPoolIsPrewarmedAndARayKilledInTheUpdateIsBackInItWhenTheUpdateReturns)
{
    EXPECT_EQ(level->rayPool.Get(), Game::SharedPools::RayPool());
    EXPECT_GE(level->rayPool->Count(), level->rayPoolSize);
    EXPECT_EQ(level->rayPoolSize, 200);
    const int32_t pooled = level->rayPool->Count();
    // Dies of energy in the next frame.
    SoundRay* ray = Pulse(1, 4, 0.001f);
    EXPECT_EQ(level->rayPool->Count(), pooled - 1);
    // A frame costs 1/64, about 0.016, and the ray has far less than that even with the boost of
    // 1.4. It passes through the dead list, which must be empty again afterwards.
    Frame();
    EXPECT_EQ(level->rays->Count(), 0);
    EXPECT_EQ(level->deadRays->Count(), 0);
    EXPECT_EQ(level->rayPool->Count(), pooled);
    // A released ray goes to the end of the pool's list.
    EXPECT_EQ((*level->rayPool->list)[pooled - 1], ray);
    EXPECT_TRUE(ray->released);
}

TEST_F(SoundPulseTest, TheWalkRunsLastToFirstAndLeavesRaysLaunchedDuringItForTheNextFrame)
{
    // A step is 45/64, about 0.7, and the wall is 0.5 away, so both rays strike at once.
    Wall(Vector2(1.0f, -10.0f), Vector2(1.0f, 10.0f));
    settings->echoLifetime = 10.0f;
    // Zones are entered before rays fly: a ray keeps the list of its cell.
    PulsingZone* zone = Add<PulsingZone>(NewObject("Pulsing"));
    zone->level = level;
    Guarded([&] { level->zoneGrid->Add(Game::SoundZoneEntry::New(CorvaEngine::Rect(-50, -50, 100, 100), zone)); });
    // Both strike the wall in the first frame; the later ray's dot comes first.
    Launch(Vector2(0.5f, 1.0f), Vector2(45.0f, 0.0f), 10.0f);
    Launch(Vector2(0.5f, -1.0f), Vector2(45.0f, 0.0f), 10.0f);
    Frame();
    const Game::QuadBatch* batch = dots->currentDotBatch.Get();
    ASSERT_EQ(batch->next, 2);
    // A quad takes four vertices, so index 0 is the first dot and index 4 the second. Vertex 0
    // lies half a dot, 0.5, above the centre.
    EXPECT_NEAR(batch->vertices->GetData()[0].y, -1.0f + 0.5f, 1e-5f);
    EXPECT_NEAR(batch->vertices->GetData()[4].y, 1.0f + 0.5f, 1e-5f);

    // The second frame scans: the first ray to scan makes the zone pulse.
    zone->rays = 3;
    Frame();
    ASSERT_NE(zone->emitted, nullptr);
    // The two old rays and the zone's three. The walk goes down from the end, so rays appended
    // during it are out of its reach.
    EXPECT_EQ(level->rays->Count(), 5);
    for (SoundRay* late : Launched(2))
    {
        // Not moved yet, and the skip of their first scan is still unspent.
        EXPECT_TRUE(late->position == late->launchOrigin);
        EXPECT_TRUE(late->skipZoneScan);
    }
    Frame();
    for (SoundRay* late : Launched(2))
        EXPECT_FALSE(late->position == late->launchOrigin);
}

TEST_F(SoundPulseTest, ClearRaysReleasesEveryRayAndClearsTheDotsEvenWithoutRays)
{
    Guarded(
        [&]
        {
            for (int32_t i = 0; i < 5; ++i)
                dots->AddDot(float(i), 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f);
        });
    Frame();
    ASSERT_EQ(level->rays->Count(), 0);
    Guarded([&] { level->ClearRays(); });
    const std::vector<Vector3> uploaded = UploadedVertices(dots->currentDotBatch.Get());
    // At four vertices a quad this is 75 quads, while five dots filled just 20 vertices, so the
    // unused rest is checked too.
    ASSERT_EQ(uploaded.size(), 300u);
    for (size_t v = 0; v < uploaded.size(); ++v)
        ASSERT_TRUE(uploaded[v] == Vector3()) << v;

    // Now with live rays: the six taken from the pool must be back in it, and no trail may stay
    // active.
    const int32_t pooled = level->rayPool->Count();
    Pulse(6);
    Guarded([&] { level->ClearRays(); });
    EXPECT_EQ(level->rays->Count(), 0);
    EXPECT_EQ(level->rayPool->Count(), pooled);
    EXPECT_EQ(dots->activeTrails->Count(), 0);
}

TEST_F(SoundPulseTest, RaysTakenFromThePoolRightAfterClearRaysLiveOn)
{
    Pulse(6);
    Guarded([&] { level->ClearRays(); });
    // The pool hands back the rays just released, in the same frame.
    Pulse(static_cast<int32_t>(level->rayPool->Count()), 4, 10.0f);
    // The pulse took as many rays as the pool held, so the six just cleared are among them.
    const int32_t launched = level->rays->Count();
    // If ClearRays left them in the dead list, this frame would release them although they are in
    // flight again. With energy 10 and a limit of four hits, one frame gives them no other reason
    // to die.
    Frame();
    EXPECT_EQ(level->rays->Count(), launched);
    for (SoundRay* ray : Launched())
        EXPECT_FALSE(ray->released);
}
} // namespace
} // namespace GameScriptsTests
