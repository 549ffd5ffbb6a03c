/*
 * Follows single rays through walls, zones and death and compares them with paths worked out by
 * hand. A launch already casts for the first wall and scans the zones; later casts and scans
 * happen in the level's update, one step per frame of 1/64 s. Hits are seen from outside by the
 * dots they leave, which Dots reads back from the vertex batches. Tests that loop over cases clear
 * the rays in between, since the scene is shared by the whole loop. Tests that expect an exception
 * launch a bare ray themselves, so that it reaches RaisedBy.
 */
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Layers.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::SoundRay;

// A dot as its quad shows it: centre, half-size and write time.
struct Dot
{
    float x;
    float y;
    float size;
    // Read from z of the quad's first vertex.
    float time;
};

class SoundRayTest : public EchoSceneTest
{
protected:
    SoundRayTest()
    {
        MakeEchoScene(2, 2, 4);
        Frame();
    }

    // Every dot still in the dot batches, oldest first.
    std::vector<Dot> Dots() const
    {
        std::vector<Dot> found;
        for (int32_t b = 0; b < dots->dotBatches->GetLength(); ++b)
        {
            const Game::QuadBatch* batch = dots->dotBatches->GetData()[b];
            for (int32_t q = 0; q < Game::QuadBatch::kQuadCount; ++q)
            {
                // Quad q has the vertices 4q to 4q + 3. The first two differ in x and the first
                // and third in y, so their means are the centre. Corners at x 3.5 and 4.5 give
                // centre 4 and half-size 0.5.
                const Vector3* v = batch->vertices->GetData() + 4 * q;
                // Free, or cleared (stamps stay until they expire).
                if (batch->quadTimes->GetData()[q] == Game::QuadBatch::kFreeStamp || v[0] == Vector3())
                    continue;
                found.push_back(
                    Dot{(v[0].x + v[1].x) * 0.5f, (v[0].y + v[2].y) * 0.5f, (v[1].x - v[0].x) * 0.5f, v[0].z});
            }
        }
        // Two dots of the same frame have the same time. The stable sort keeps them in the order
        // they were written, which the test with two walls in one step relies on.
        std::stable_sort(found.begin(), found.end(), [](const Dot& a, const Dot& b) { return a.time < b.time; });
        return found;
    }
    bool Active(SoundRay* ray) const { return level->rays->Contains(ray); }
    // A zone component of type T over rect, entered into the level's grid.
    template <class T> T* Zone(Rect rect)
    {
        T* zone = Add<T>(NewObject("Zone"));
        // The grid entry holds the rectangle, and the zone's own object stays at its default
        // place. It has to be entered before a launch that should see it.
        Guarded([&] { level->zoneGrid->Add(Game::SoundZoneEntry::New(rect, zone)); });
        return zone;
    }
};

// The loop that runs once makes the macro a single statement, fit for an if without braces. The
// point is evaluated twice, so the argument must not have side effects.
#define EXPECT_POINT(point, ex, ey)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        EXPECT_NEAR((point).x, (ex), 1e-4f);                                                                           \
        EXPECT_NEAR((point).y, (ey), 1e-4f);                                                                           \
    } while (false)

TEST_F(SoundRayTest, AWallReflectsTheRayBehindItsBackOffAndTheRestOfTheStepGoesOnAlongTheNewDirection)
{
    Wall(Vector2(-50.0f, 5.5f), Vector2(50.0f, 5.5f));
    // 50 units per second, 0.78125 per frame; the wall is 6.875 away.
    SoundRay* ray = Launch(Vector2(), Vector2(30.0f, 40.0f), 10.0f);
    EXPECT_TRUE(ray->hasHit);
    // 5.5 up at a slope of 0.8 is 5.5 / 0.8 = 6.875 along the ray, and 6.875 x 0.6 = 4.125 across.
    EXPECT_NEAR(ray->distanceToHit, 6.875f, 1e-4f);
    EXPECT_POINT(ray->hitPoint, 4.125f, 5.5f);
    EXPECT_POINT(ray->hitNormal, 0.0f, -1.0f);
    // Eight steps make 6.25, still short of the wall. The ninth would end at 7.03125, which is
    // 0.15625 too far.
    Frames(8);
    EXPECT_POINT(ray->position, 8 * 0.78125f * 0.6f, 8 * 0.78125f * 0.8f);
    EXPECT_TRUE(Dots().empty());

    Frame();
    // 0.01 before the wall, then 0.15625 on along (0.6, -0.8).
    ASSERT_EQ(Dots().size(), 1u);
    EXPECT_POINT(Dots()[0], 4.125f - 0.006f, 5.5f - 0.008f);
    EXPECT_POINT(ray->velocity, 30.0f, -40.0f);
    EXPECT_POINT(ray->position, 4.119f + 0.09375f, 5.492f - 0.125f);
    // Hits are counted only under a hit limit, and this ray has none.
    EXPECT_EQ(ray->hitCount, 0);
    EXPECT_FALSE(ray->hasHit);
    // The new cast reaches 100, and the overshoot already flown is taken off.
    EXPECT_NEAR(ray->distanceToHit, 100.0f - 0.15625f, 1e-3f);
}

TEST_F(SoundRayTest, ASecondWallInsideTheOvershootIsHandledInTheSameFrame)
{
    Wall(Vector2(-50.0f, 5.5f), Vector2(50.0f, 5.5f));
    // Below the first wall and 0.135 along the reflected path from it.
    Wall(Vector2(4.2f, 5.0f), Vector2(4.2f, 5.45f));
    // The limit of five is not reached; it is given so that the hits are counted.
    SoundRay* ray = Launch(Vector2(), Vector2(30.0f, 40.0f), 10.0f, 5);
    Frames(9);
    const std::vector<Dot> found = Dots();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_POINT(found[0], 4.119f, 5.492f);
    // The second wall is 0.081 to the right, or 0.135 along the path, which is less than the
    // overshoot of 0.15625. The drop of 0.8 x 0.135 = 0.108 puts the hit at y 5.384, inside the
    // wall's span of 5.0 to 5.45.
    const float y = 5.492f - 0.8f * (4.2f - 4.119f) / 0.6f;
    // The second wall's back-off along (0.6, -0.8), and no overshoot after it.
    EXPECT_POINT(found[1], 4.2f - 0.006f, y + 0.008f);
    EXPECT_POINT(ray->position, 4.2f - 0.006f, y + 0.008f);
    EXPECT_POINT(ray->velocity, -30.0f, -40.0f);
    EXPECT_EQ(ray->hitCount, 2);
}

TEST_F(SoundRayTest, AnEmptyCastFliesItsDistanceAndCastsAgainFromWhereTheRayStands)
{
    // One unit per frame through open space.
    SoundRay* ray = Launch(Vector2(), Vector2(64.0f, 0.0f), 10.0f);
    EXPECT_FALSE(ray->hasHit);
    EXPECT_EQ(ray->distanceToHit, 100.0f);
    Frames(99);
    EXPECT_EQ(ray->position.x, 99.0f);
    EXPECT_EQ(ray->distanceToHit, 1.0f);
    // The hundredth step would use up the last unit. The ray casts again instead and does not move
    // in this frame.
    Frame();
    EXPECT_EQ(ray->position.x, 99.0f);
    EXPECT_EQ(ray->distanceToHit, 100.0f);
    Frame();
    EXPECT_EQ(ray->position.x, 100.0f);
    EXPECT_TRUE(Dots().empty());
}

TEST_F(SoundRayTest, WithDecayOneARayLivesAsManySecondsAsItHasEnergy)
{
    SoundRay* ray = Launch(Vector2(), Vector2(64.0f, 0.0f), 0.5f);
    EXPECT_EQ(ray->energyDecay, 1.0f);
    Frames(32);
    EXPECT_TRUE(Active(ray));
    // 32 frames cost 32/64 = 0.5, so the energy is exactly zero. The ray still lives, as it has to
    // fall below zero to die.
    EXPECT_EQ(ray->Energy(), 0.0f);
    const int32_t pooled = level->rayPool->Count();
    Frame();
    EXPECT_FALSE(Active(ray));
    EXPECT_TRUE(ray->dead);
    EXPECT_TRUE(ray->released);
    EXPECT_EQ(level->rayPool->Count(), pooled + 1);
    EXPECT_EQ(level->deadRays->Count(), 0);
}

TEST_F(SoundRayTest, TheHitLimitKillsAtItsWallAfterThatWallsDotAndZeroOrLessMeansNone)
{
    Room(5.0f);
    const struct Case
    {
        // Zero and -1 mean no limit, and then hitCount stays at zero. In 200 frames the ray flies
        // about 140 units and meets a wall at 5, 15 and so on up to 135, which makes the 14 dots.
        int32_t maxHits;
        int32_t frames;
        bool alive;
        int32_t hitCount;
        size_t dots;
    } cases[] = {
        // 0.703125 per frame: the walls are struck at frames 8, 22, 36, 50.
        {4, 49, true, 3, 3}, {4, 50, false, 4, 4}, {1, 8, false, 1, 1}, {0, 200, true, 0, 14}, {-1, 200, true, 0, 14},
    };
    for (const Case& c : cases)
    {
        Guarded([&] { dots->ClearAll(); });
        // 200 frames are a little over 3 s, so with 10 s no dot expires before it is counted.
        settings->echoLifetime = 10.0f;
        SoundRay* ray = Launch(Vector2(), Vector2(45.0f, 0.0f), 100.0f, c.maxHits);
        Frames(c.frames);
        EXPECT_EQ(Active(ray), c.alive) << c.maxHits << " after " << c.frames;
        EXPECT_EQ(ray->hitCount, c.hitCount) << c.maxHits;
        EXPECT_EQ(Dots().size(), c.dots) << c.maxHits;
        Guarded([&] { level->ClearRays(); });
    }
}

TEST_F(SoundRayTest, ALoopingPathMoverAbsorbsTheRayAtItsWallAndOthersReflect)
{
    const struct Case
    {
        bool mover;
        bool loop;
        bool alive;
    } cases[] = {{true, true, false}, {true, false, true}};
    for (const Case& c : cases)
    {
        CorvaEngine::GameObject* wall = Wall(Vector2(5.0f, -5.0f), Vector2(5.0f, 5.0f), GameLiterals::PathMoverTag);
        Add<Game::PathMover>(wall)->loop = c.loop;
        SoundRay* ray = Launch(Vector2(), Vector2(45.0f, 0.0f), 100.0f);
        // A value above zero marks a ray that is to be absorbed; in front of a mover that doesn't
        // loop it must not be set.
        EXPECT_EQ(ray->absorbAt > 0.0f, c.loop);
        if (c.loop)
        {
            // The smaller of the distance and the settings' absorb range.
            EXPECT_EQ(ray->absorbAt, 5.0f);
        }
        // Eight steps of 0.703 make 5.6, just past the wall at 5.
        Frames(8);
        EXPECT_EQ(Active(ray), c.alive) << c.loop;
        // The dot of the killing hit is drawn too.
        EXPECT_EQ(Dots().size(), 1u);
        Guarded(
            [&]
            {
                level->ClearRays();
                // The wall must be gone at once, or the launch of the next case would still hit
                // it.
                CorvaEngine::Object::DestroyImmediate(wall);
            });
    }
    settings->absorbRange = 2.0f;
    CorvaEngine::GameObject* far = Wall(Vector2(8.0f, -5.0f), Vector2(8.0f, 5.0f), GameLiterals::PathMoverTag);
    Add<Game::PathMover>(far)->loop = true;
    // The wall is 8 away, so this time the range of 2 is the smaller one.
    EXPECT_EQ(Launch(Vector2(), Vector2(45.0f, 0.0f), 100.0f)->absorbAt, 2.0f);
}

TEST_F(SoundRayTest, ATaggedWallWithoutAMoverRaisesANullReferenceInTheFrame)
{
    // The tag makes the ray look for a mover on the wall it has hit, and this one has none.
    Wall(Vector2(5.0f, -5.0f), Vector2(5.0f, 5.0f), GameLiterals::PathMoverTag);
    SoundRay* ray = static_cast<SoundRay*>(SoundRay::StaticClass()->New());
    ray->owner = level;
    EXPECT_EQ(
        ClassName(RaisedBy([&] { ray->Launch(0, 0, Vector3(), Vector3(45.0f, 0.0f, 0.0f), 1.0f, Color(), 1.0f); })),
        "System.NullReferenceException");

    // Cast again in the level's update: the engine logs it for that frame.
    Wall(Vector2(-5.0f, -5.0f), Vector2(-5.0f, 5.0f));
    // Flies away from the tagged wall to a plain one. The bounce in the eighth frame casts back
    // across the room and meets the tagged wall.
    Launch(Vector2(), Vector2(-45.0f, 0.0f), 100.0f);
    log.entries.clear();
    Frames(8);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].mode, kManagedExceptionLogMode);
    // rfind from position 0 is a test for the beginning of the message.
    EXPECT_EQ(log.entries[0].message.rfind("NullReferenceException", 0), 0u) << log.entries[0].message;
}

TEST_F(SoundRayTest, OnlyKindOneDiesOfLowEnergyAtAWall)
{
    Room(5.0f);
    for (int32_t kind : {0, 1, 3})
    {
        // Eight frames at decay 1 cost 0.125, so 0.06 is left at the wall. Kind 1 therefore dies
        // of being low and not of having run out.
        SoundRay* ray = Launch(Vector2(), Vector2(45.0f, 0.0f), 0.19f, 0, kind);
        Frames(8);
        EXPECT_EQ(Active(ray), kind != 1) << kind;
        Guarded([&] { level->ClearRays(); });
    }
}

TEST_F(SoundRayTest, LeavingEveryZoneBelowTheLowEnergyKillsAtThatScan)
{
    // A step is 0.703, so after three frames the ray is at 2.1, just past the edge at 2.
    Zone<Game::WhiteZone>(Rect(-2.0f, -2.0f, 4.0f, 4.0f));
    for (float energy : {0.15f, 0.5f})
    {
        SoundRay* ray = Launch(Vector2(), Vector2(45.0f, 0.0f), energy);
        EXPECT_EQ(ray->zoneFlags, 1);
        EXPECT_EQ(ray->energyDecay, 0.01f);
        // Out of the zone after 3 frames, seen at the next scan.
        Frames(4);
        // Inside the zone the decay is 0.01, so both energies are almost whole at the edge. 0.15
        // lies below the limit of 0.2 and dies, 0.5 goes on.
        EXPECT_EQ(Active(ray), energy > 0.2f) << energy;
        EXPECT_EQ(ray->zoneFlags, 0);
        if (energy > 0.2f)
        {
            EXPECT_EQ(ray->energyDecay, 1.0f);
        }
        Guarded([&] { level->ClearRays(); });
    }
}

TEST_F(SoundRayTest, ZonesAreScannedEveryOtherFrameCarryingTheTurnOverLives)
{
    Zone<Game::BlueZone>(Rect(0.5f, -2.0f, 50.0f, 4.0f));
    SoundRay* ray = Launch(Vector2(), Vector2(64.0f, 0.0f), 10.0f);
    EXPECT_EQ(ray->zoneFlags, 0);
    // A new ray skips its first frame.
    Frame();
    EXPECT_EQ(ray->position.x, 1.0f);
    EXPECT_EQ(ray->zoneFlags, 0);
    // The turn alternates: frame one skips, two scans, three skips, and the fourth would scan
    // again.
    Frame();
    EXPECT_EQ(ray->zoneFlags, 8);
    EXPECT_EQ(ray->colour, settings->blueZoneColour);
    // Three frames in its life: the next life scans at once.
    Frame();
    Guarded(
        [&]
        {
            // Kill only puts the ray on the dead list. It has to be released before the same
            // object can be launched as a new life.
            ray->Kill();
            level->ReleaseDeadRays();
            ray->owner = level;
            ray->Launch(0, 0, Vector3(-0.25f, 0.0f, 0.0f), Vector3(64.0f, 0.0f, 0.0f), 10.0f, Color::white(), 0.5f);
        });
    // Launch leaves the turn as the last life ended it. Its own scan at -0.25 is still outside the
    // zone, which starts at 0.5.
    EXPECT_FALSE(ray->skipZoneScan);
    EXPECT_EQ(ray->zoneFlags, 0);
    // Inside after its first frame, which it scans.
    Frame();
    EXPECT_EQ(ray->position.x, 0.75f);
    EXPECT_EQ(ray->zoneFlags, 8);
}

TEST_F(SoundRayTest, ApplyZoneTakesTheFirstMatchingRowAndKindOneAlwaysFadesFast)
{
    settings->whiteZoneDotScale = 3.0f;
    const Color base(0.2f, 0.4f, 0.6f, 0.8f);
    const struct Case
    {
        // Bits: 1 white, 2 red, 4 yellow, 8 blue. The lowest one set wins, so 2 | 8 is red; 16
        // belongs to no row and acts like no zone.
        int32_t flags;
        int32_t kind;
        Color colour;
        bool fade;
        float decay;
        // The white row alone scales the dot: 0.5 x 3 = 1.5.
        float dotSize;
    } cases[] = {
        {1, 0, settings->whiteZoneColour, false, 0.01f, 1.5f},
        {1 | 2 | 8, 0, settings->whiteZoneColour, false, 0.01f, 1.5f},
        {2, 0, settings->redZoneColour, false, 0.5f, 0.5f},
        {2 | 8, 0, settings->redZoneColour, false, 0.5f, 0.5f},
        {4, 0, settings->yellowZoneColour, false, 0.5f, 0.5f},
        {4 | 8, 0, settings->yellowZoneColour, false, 0.5f, 0.5f},
        {8, 0, settings->blueZoneColour, true, 1.0f, 0.5f},
        {0, 0, base, true, 1.0f, 0.5f},
        {16, 0, base, true, 1.0f, 0.5f},
        {1, 1, settings->whiteZoneColour, true, 1.0f, 1.5f},
        {2, 1, settings->redZoneColour, true, 1.0f, 0.5f},
        {0, 1, base, true, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SoundRay* ray = Launch(Vector2(), Vector2(45.0f, 0.0f), 1.0f, 0, c.kind, base, 0.5f);
        // Set by hand, so the rows can be tried without building zones that overlap.
        ray->zoneFlags = c.flags;
        Guarded([&] { ray->ApplyZone(); });
        EXPECT_EQ(ray->colour, c.colour) << c.flags << " kind " << c.kind;
        EXPECT_EQ(ray->fadeByEnergy, c.fade) << c.flags << " kind " << c.kind;
        EXPECT_EQ(ray->energyDecay, c.decay) << c.flags << " kind " << c.kind;
        EXPECT_EQ(ray->dotSize, c.dotSize) << c.flags << " kind " << c.kind;
        // The base colour must survive the zone's colour, since a ray outside the zones goes back
        // to it.
        EXPECT_EQ(ray->baseColour, base);
    }
}

// Needs no scene, since the switches depend on the kind alone. Kind 1 is the one that does not
// survive low energy, and the numbers outside the table, 7 and -1, behave like 2 and 3.
TEST(RayKind, SetKindDerivesTheFourSwitches)
{
    const struct Case
    {
        int32_t kind;
        bool scansZones;
        bool heardByListeners;
        bool capturable;
        bool survivesLowEnergy;
    } cases[] = {
        {0, true, true, true, true},    {1, true, false, true, false},  {2, false, false, false, true},
        {3, false, false, false, true}, {4, false, false, true, true},  {5, true, false, true, true},
        {6, true, true, true, true},    {7, false, false, false, true}, {-1, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SoundRay* ray = static_cast<SoundRay*>(SoundRay::StaticClass()->New());
        ray->SetKind(c.kind);
        EXPECT_EQ(ray->Kind(), c.kind);
        EXPECT_EQ(ray->scansZones, c.scansZones) << c.kind;
        EXPECT_EQ(ray->heardByListeners, c.heardByListeners) << c.kind;
        EXPECT_EQ(ray->capturable, c.capturable) << c.kind;
        EXPECT_EQ(ray->survivesLowEnergy, c.survivesLowEnergy) << c.kind;
    }
}

TEST(SoundRay, ANewRayHasThePartsDefaults)
{
    SoundRay* ray = static_cast<SoundRay*>(SoundRay::StaticClass()->New());
    EXPECT_EQ(ray->baseColour, Color::white());
    EXPECT_EQ(ray->energyDecay, 0.3f);
    EXPECT_EQ(ray->maxHits, 2);
    // This is why a fresh ray skips the scan of its first frame. A ray from the pool can start
    // with the other value.
    EXPECT_TRUE(ray->skipZoneScan);
    EXPECT_EQ(ray->cachedCellKey, INT32_MAX);
    // Below zero, so a new ray is not marked for absorption.
    EXPECT_EQ(ray->absorbAt, -10000.0f);
    // A ray without an owner cannot launch.
    EXPECT_EQ(
        ClassName(RaisedBy([&] { ray->Launch(0, 0, Vector3(), Vector3(1.0f, 0.0f, 0.0f), 1.0f, Color(), 1.0f); })),
        "System.NullReferenceException");
}

TEST_F(SoundRayTest, KillAppendsOnceAndASecondReleaseDoesNothing)
{
    SoundRay* ray = Launch(Vector2(), Vector2(45.0f, 0.0f), 1.0f);
    const int32_t pooled = level->rayPool->Count();
    Guarded(
        [&]
        {
            ray->Kill();
            ray->Kill();
            EXPECT_EQ(level->deadRays->Count(), 1);
            // The ray is still on the dead list here and is released ahead of it. A second entry
            // in the pool would later hand the same ray to two launches.
            ray->Release();
            ray->Release();
        });
    EXPECT_EQ(level->rayPool->Count(), pooled + 1);
    EXPECT_FALSE(Active(ray));
    EXPECT_EQ(ray->trail.Get(), nullptr);
    // Its last trail is written into the trail ring in the next frame.
    EXPECT_EQ(dots->finishedTrails->Count(), 1);
}

TEST_F(SoundRayTest, AZoneEntryWithoutAZoneRaisesInTheScan)
{
    Guarded([&] { level->zoneGrid->Add(Game::SoundZoneEntry::New(Rect(-5.0f, -5.0f, 10.0f, 10.0f), nullptr)); });
    // Launched by hand and without a frame: the scan at launch already reaches the entry around
    // the origin.
    SoundRay* ray = static_cast<SoundRay*>(SoundRay::StaticClass()->New());
    ray->owner = level;
    EXPECT_EQ(
        ClassName(RaisedBy([&] { ray->Launch(0, 0, Vector3(), Vector3(45.0f, 0.0f, 0.0f), 1.0f, Color(), 1.0f); })),
        "System.NullReferenceException");
    // Something that is no zone is refused as a cast would be.
    Guarded([&] { level->zoneGrid = Game::ZoneGrid::New(); });
    // Adding the wrong object is accepted. The type is checked when a ray scans the entry.
    Guarded([&] { level->zoneGrid->Add(Game::SoundZoneEntry::New(Rect(-5.0f, -5.0f, 10.0f, 10.0f), settings)); });
    // A new ray, because the exception broke off the launch of the first one part way.
    SoundRay* other = static_cast<SoundRay*>(SoundRay::StaticClass()->New());
    other->owner = level;
    EXPECT_EQ(
        ClassName(RaisedBy([&] { other->Launch(0, 0, Vector3(), Vector3(45.0f, 0.0f, 0.0f), 1.0f, Color(), 1.0f); })),
        "System.InvalidCastException");
}

TEST(Layers, ALayerTheProjectLacksGivesMaskZeroWithOneErrorNamingIt)
{
    ScriptingTests::LogEntries log;
    const struct Case
    {
        int32_t layer;
        // The mask is 1 shifted by the layer: 8 gives 256, and 31 sets the sign bit, which reads
        // as INT32_MIN. -1 and 32 lie outside the 32 bits and give 0.
        int32_t mask;
    } cases[] = {{0, 1}, {8, 256}, {31, INT32_MIN}, {-1, 0}, {32, 0}};
    for (const Case& c : cases)
    {
        log.entries.clear();
        // Starts at a value that no case expects, so the result must come from MaskOf.
        int32_t mask = -7;
        Guarded([&] { mask = Game::Layers::MaskOf(c.layer, "Block"); });
        EXPECT_EQ(mask, c.mask) << c.layer;
        const bool refused = c.layer < 0 || c.layer > 31;
        ASSERT_EQ(log.entries.size(), refused ? 1u : 0u) << c.layer;
        if (refused)
        {
            EXPECT_NE(log.entries[0].message.find("\"Block\""), std::string::npos) << log.entries[0].message;
        }
    }
}
} // namespace
} // namespace GameScriptsTests
