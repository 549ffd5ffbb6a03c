/*
 * Checks the sounds, sound rays and prints that footsteps leave, and how zones change the player's
 * step sounds. The tests build their objects on the player scene, change state inside Guarded, let
 * Frame or Frames run the updates, and then read counters, rays and sprites back. Sounds are
 * compared as a difference from a PlayingSounds value read before the action, because the scene
 * may already have some playing. Set-up order matters: Walker::Begin copies step data from the
 * hero, and a footprint must come out of the pool before it can be shown or go back.
 */
#include "Game/Scripts/Levels/AudioFalloff.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Player/FootstepZone.h"
#include "Game/Scripts/Player/Walker.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/Scripts/PlayerSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

// Adds a walker at x = 10, wired to the scene's level and game, that takes a step for 2 units of
// movement.
class WalkerTest : public PlayerSceneTest
{
protected:
    WalkerTest()
    {
        CorvaEngine::GameObject* body = NewObject("Walker", Vector3(10.0f, 0.0f, 0.0f));
        walker = Add<Game::Walker>(body);
        Guarded(
            [&]
            {
                walker->levelManager = level;
                walker->game = game;
                walker->stepLength = 2.0f;
                walker->falloff = Game::AudioFalloff::New(10.0f, 50.0f);
                // Begin copies the hero's ray count and step clips, so these 16 rays have to be
                // set before Begin runs.
                hero->stepRays = 16;
                walker->Begin();
            });
    }
    // Shifts the walker and then runs one frame, so that its update sees the whole of dx as the
    // movement of a single frame.
    void MoveBy(float dx)
    {
        Guarded(
            [&]
            {
                CorvaEngine::Transform* at = walker->get_transform();
                at->set_position(at->get_position() + Vector3(dx, 0.0f, 0.0f));
            });
        Frame();
    }

    Game::Walker* walker = nullptr;
};

TEST_F(WalkerTest, BeginCopiesThePlayersStepsAndAStillWalkerMakesNone)
{
    EXPECT_EQ(walker->stepRays, 16);
    EXPECT_EQ(walker->leftStepClips, hero->leftStepClips);
    // Begin starts the countdown at a whole step length, so a walker that stands still is 2 units
    // short of its first step.
    EXPECT_FLOAT_EQ(walker->distanceLeft, 2.0f);
    Frames(20);
    EXPECT_EQ(walker->stepCount, 0);
    EXPECT_TRUE(Rays().empty());
}

TEST_F(WalkerTest, OneAndAHalfStepLengthsAFrameStepEveryFrameFromAlternateFeet)
{
    const int32_t sounds = PlayingSounds();
    for (int i = 0; i < 4; ++i)
        MoveBy(3.0f);
    // The 12 units walked are six step lengths, yet four steps come out: a frame makes at most one
    // step here, and the unit left over from each move does not build up to an extra one.
    EXPECT_EQ(walker->stepCount, 4);
    EXPECT_EQ(int32_t(Rays().size()), 4 * 16);
    EXPECT_EQ(PlayingSounds(), sounds + 4);
    // Steps alternate feet, the first on the left of the heading (+x).
    for (float side : {0.5f, -0.5f})
    {
        // Four steps have been made, an even number, so the next is a left one again at y = 0.5
        // and the one after it falls at -0.5. Without the clearing, Rays()[0] would still belong
        // to an older step.
        Guarded([&] { level->ClearRays(); });
        Guarded([&] { walker->Step(Vector2(0.0f, 0.0f), 0.0f); });
        ASSERT_FALSE(Rays().empty());
        EXPECT_NEAR(Rays()[0]->position.y, side, 1e-5f);
    }
    // Heading +x: foot 1 (the first step's) sits left of the heading, foot 0
    // right of it; mirrored, the other way round.
    const Vector3 first = walker->FootPosition(1, Vector2(0.0f, 0.0f), 0.0f, 1.0f);
    const Vector3 second = walker->FootPosition(0, Vector2(0.0f, 0.0f), 0.0f, 1.0f);
    EXPECT_NEAR(first.y, 0.5f, 1e-6f);
    EXPECT_NEAR(second.y, -0.5f, 1e-6f);
    walker->mirrored = true;
    EXPECT_NEAR(walker->FootPosition(1, Vector2(0.0f, 0.0f), 0.0f, 1.0f).y, -0.5f, 1e-6f);
}

TEST_F(WalkerTest, ASneakingWalkerIsSilentWithAQuieterSmallerPulseOfKindOne)
{
    walker->sneaking = true;
    const int32_t sounds = PlayingSounds();
    MoveBy(3.0f);
    ASSERT_EQ(walker->stepCount, 1);
    const std::vector<Game::SoundRay*> rays = Rays();
    // Sneaking halves the ray count, from 16 to 8.
    ASSERT_EQ(rays.size(), 8u);
    for (Game::SoundRay* ray : rays)
    {
        EXPECT_EQ(ray->kind, 1);
        // Before the boost the energy is half of 0.15, that is 0.075.
        EXPECT_FLOAT_EQ(ray->energy, 0.5f * 0.15f * Game::LevelManager::kEnergyBoost);
        EXPECT_EQ(ray->colour, settings->sneakColour);
    }
    EXPECT_EQ(PlayingSounds(), sounds);
}

TEST_F(WalkerTest, AnEmptyStepListPlaysNothing)
{
    // Begin gave the walker the hero's own list objects, so the lists are replaced here; emptying
    // them in place would take the hero's clips away too.
    Guarded([&] { walker->leftStepClips = Game::Walker::ClipList::New(); });
    Guarded([&] { walker->rightStepClips = Game::Walker::ClipList::New(); });
    const int32_t sounds = PlayingSounds();
    MoveBy(3.0f);
    MoveBy(3.0f);
    // Steps are still counted without clips, so the silence comes from the empty lists and not
    // from steps that failed to happen.
    EXPECT_EQ(walker->stepCount, 2);
    EXPECT_EQ(PlayingSounds(), sounds);
}

TEST_F(WalkerTest, ADyingWalkerShakesTheCameraScreamsAndSendsARedPulse)
{
    Game::CameraShake* shake = Add<Game::CameraShake>(NewObject("Shake"));
    Game::Listener* listener = Add<Game::Listener>(NewObject("Listener", Vector3(30.0f, 0.0f, 0.0f)));
    CorvaEngine::AudioClip* scream = MakeClip(0.1f);
    walker->deathClip = MakeClip(0.1f);
    Guarded(
        [&]
        {
            shake->target = NewObject("Rig")->get_transform();
            game->cameraShake = shake;
            // The listener screams although it is disabled, so Die has to reach it through
            // level->listeners and not rely on its updates.
            listener->set_enabled(false);
            listener->screamClip = scream;
            level->listeners->Add(listener);
        });
    const int32_t sounds = PlayingSounds();
    Guarded([&] { walker->Die(); });
    EXPECT_FLOAT_EQ(shake->timer, 2.0f);
    // Two sounds start, the walker's death clip and the listener's scream, and the scream is the
    // later one.
    EXPECT_EQ(PlayingSounds(), sounds + 2);
    EXPECT_EQ(LastPlayedClip(), scream);
    const std::vector<Game::SoundRay*> rays = Rays();
    // The death pulse has its own size of 200 rays, whatever stepRays says.
    ASSERT_EQ(rays.size(), 200u);
    EXPECT_EQ(rays[0]->kind, 3);
    EXPECT_EQ(rays[0]->colour, settings->screamColour);
    EXPECT_FLOAT_EQ(rays[0]->energy, 5.0f * Game::LevelManager::kEnergyBoost);
}

using FootprintTest = PlayerSceneTest;

TEST_F(FootprintTest, ShowPicksTheFootsImagesAndFootTwoKeepsThePreviousOnes)
{
    Game::Footprint* print = nullptr;
    Guarded([&] { print = pool->Get<Game::Footprint>(); });
    const struct
    {
        int32_t foot;
        const char* image;
    } cases[] = {{0, "left"}, {2, "left"}, {1, "right"}, {7, "right"}, {0, "left"}};
    // Feet 0 and 1 choose the left and right images. Other values, here 2 and 7, keep what the
    // print showed before, which is why the same print goes through all the cases in this order.
    for (const auto& c : cases)
    {
        Guarded(
            [&]
            { print->Show(level, hero->footprints, c.foot, Vector3(1.0f, 2.0f, 0.0f), 0.0f, settings->walkColour); });
        PixToolkit::PixBaseSprite* shape = print->printSprite.Get();
        EXPECT_EQ(System::String::ToUtf8(shape->get_CurrentSprite()->name), c.image) << c.foot;
    }
    EXPECT_FLOAT_EQ(print->lifeLeft, print->lifetime);
    EXPECT_TRUE(print->fadingOverlay);
    // Turned by the heading less a quarter turn.
    const Vector3 euler = print->get_transform()->get_eulerAngles();
    // Heading 0 less 90 degrees is -90, which the Euler angles report as 270.
    EXPECT_NEAR(euler.z, 270.0f, 1e-3f);
}

TEST_F(FootprintTest, ItDimsOverItsLifeFadesItsOverlayAndGoesBackToThePool)
{
    Game::Footprint* print = nullptr;
    Guarded([&] { print = hero->SpawnFootprint(true, false, 1.0f, CorvaEngine::Color(1.0f, 0.5f, 0.25f, 1.0f)); });
    // Read after the spawn, when the print is already out of the pool, so that its return shows as
    // one more.
    const int32_t available = pool->available;
    print->fadeTime = 1.0f;
    // These frames use up part of both timers; otherwise the equalities after Reset would hold
    // even if it did nothing.
    Frames(8);
    // Both fades start again.
    Guarded([&] { print->Reset(); });
    EXPECT_FLOAT_EQ(print->lifeLeft, print->lifetime);
    EXPECT_FLOAT_EQ(print->fadeLeft, 1.0f);
    Frames(32);
    // Half a second in: the curve gives lifeLeft / lifetime, the overlay
    // is half faded.
    const float b = print->lifeLeft / print->lifetime;
    EXPECT_NEAR(print->printSprite->get_Color().r, b, 1e-4f);
    // The print was spawned with a green of 0.5, and the brightness scales the channels alike, so
    // green stays at half of red.
    EXPECT_NEAR(print->printSprite->get_Color().g, 0.5f * b, 1e-4f);
    // Depth follows brightness: z is -b, so a print moves from -1 towards 0 as it dims, and a
    // fresher print has the lower z.
    EXPECT_NEAR(print->get_transform()->get_localPosition().z, -b, 1e-4f);
    EXPECT_NEAR(print->overlaySprite->get_Alpha(), 0.5f, 1e-4f);
    EXPECT_TRUE(print->overlayRenderer->get_enabled());
    // 32 and 40 frames of 1/64 s are 1.125 s, past the fade time of 1 s, so the overlay is
    // finished and its renderer off.
    Frames(40);
    EXPECT_FALSE(print->fadingOverlay);
    EXPECT_FALSE(print->overlayRenderer->get_enabled());
    // The brightness cap holds the print below its curve.
    print->brightness = 0.1f;
    Frame();
    EXPECT_NEAR(print->printSprite->get_Color().r, 0.1f, 1e-5f);
    EXPECT_EQ(hero->footprints->Count(), 1);
    // Three more seconds outlast the rest of the print's life. It must then leave the hero's list,
    // return to the pool and become inactive.
    Frames(int32_t(3.0f / kFrame));
    EXPECT_EQ(hero->footprints->Count(), 0);
    EXPECT_EQ(pool->available, available + 1);
    EXPECT_FALSE(print->get_gameObject()->get_activeSelf());
}

using FootstepZoneTest = PlayerSceneTest;

TEST_F(FootstepZoneTest, TheWeightRisesBilinearlyFromTheOuterEdgeAndDropsWhenTheLastZoneIsLeft)
{
    Game::FootstepZone* zone = Add<Game::FootstepZone>(NewObject("Zone"));
    Guarded(
        [&]
        {
            zone->levelManager = level;
            zone->outerRect = Rect(0.0f, 0.0f, 10.0f, 10.0f);
            zone->innerRect = Rect(2.0f, 2.0f, 6.0f, 6.0f);
            zone->multiplier = 0.5f;
        });
    // The weight is the product of the x and y positions within the band and the multiplier. The
    // band is 2 wide: at (1, 5) that is 0.5 * 1 * 0.5 = 0.25, and at (9, 9) it is 0.5 * 0.5 * 0.5
    // = 0.125. On the left edge the weight is 0 but the zone already counts.
    const struct
    {
        Vector2 at;
        float weight;
        int32_t count;
    } path[] = {
        {{-1.0f, 5.0f}, 0.0f, 0},  {{0.0f, 5.0f}, 0.0f, 1},                             // on the outer edge
        {{1.0f, 5.0f}, 0.25f, 1},                                                       // half way through the band
        {{5.0f, 5.0f}, 0.5f, 1},                                                        // inside the inner rectangle
        {{9.0f, 9.0f}, 0.125f, 1}, {{1.0f, 1.0f}, 0.125f, 1}, {{10.0f, 5.0f}, 0.0f, 0}, // the right edge is outside
    };
    for (const auto& step : path)
    {
        Guarded([&] { figure->get_transform()->set_position(Vector3(step.at.x, step.at.y, 0.0f)); });
        Frame();
        EXPECT_NEAR(hero->zoneStepWeight, step.weight, 1e-5f) << step.at.x << ", " << step.at.y;
        EXPECT_EQ(hero->footstepZoneCount, step.count) << step.at.x << ", " << step.at.y;
        if (step.count == 1)
        {
            EXPECT_EQ(hero->zoneLeftStepClips, zone->firstClips);
        }
    }
}

TEST_F(FootstepZoneTest, LeavingOneOfTwoOverlappingZonesKeepsTheOthersWeight)
{
    Game::FootstepZone* zones[2] = {Add<Game::FootstepZone>(NewObject("A")), Add<Game::FootstepZone>(NewObject("B"))};
    Guarded(
        [&]
        {
            for (int i = 0; i < 2; ++i)
            {
                zones[i]->levelManager = level;
                // The zones cover x from 0 to 10 and from 4 to 14, so x = 5 lies in both and x =
                // 12 in the second alone. With equal inner and outer rectangles there is no band,
                // and the weight is 1 throughout.
                zones[i]->outerRect = Rect(float(i) * 4.0f, 0.0f, 10.0f, 10.0f);
                zones[i]->innerRect = Rect(float(i) * 4.0f, 0.0f, 10.0f, 10.0f);
            }
        });
    Guarded([&] { figure->get_transform()->set_position(Vector3(5.0f, 5.0f, 0.0f)); });
    Frame();
    EXPECT_EQ(hero->footstepZoneCount, 2);
    // The zone still holding the figure updates first this time; the one
    // left must not undo its weight.
    Guarded(
        [&]
        {
            // With both disabled the test calls Update by hand and so fixes the order, the
            // remaining zone before the one that is left.
            zones[0]->set_enabled(false);
            zones[1]->set_enabled(false);
            figure->get_transform()->set_position(Vector3(12.0f, 5.0f, 0.0f));
            zones[1]->Update();
            zones[0]->Update();
        });
    EXPECT_EQ(hero->footstepZoneCount, 1);
    EXPECT_FLOAT_EQ(hero->zoneStepWeight, 1.0f);
    Guarded([&] { zones[1]->set_enabled(true); });
    Guarded([&] { figure->get_transform()->set_position(Vector3(20.0f, 5.0f, 0.0f)); });
    Frame();
    EXPECT_EQ(hero->footstepZoneCount, 0);
    EXPECT_FLOAT_EQ(hero->zoneStepWeight, 0.0f);
}

TEST_F(FootstepZoneTest, AStepInsideAZoneBlendsTheTwoLayers)
{
    Game::FootstepZone* zone = Add<Game::FootstepZone>(NewObject("Zone"));
    auto* zoneClips = Clips(1);
    Guarded(
        [&]
        {
            zone->levelManager = level;
            zone->outerRect = Rect(-5.0f, -5.0f, 10.0f, 10.0f);
            zone->innerRect = Rect(-5.0f, -5.0f, 10.0f, 10.0f);
            // Both lists get the same clip, so the check on the last played clip holds whichever
            // foot comes next.
            zone->firstClips->Add((*zoneClips)[0]);
            zone->secondClips->Add((*zoneClips)[0]);
        });
    Frame();
    ASSERT_FLOAT_EQ(hero->zoneStepWeight, 1.0f);
    const int32_t sounds = PlayingSounds();
    Guarded([&] { hero->Step(); });
    // Weight 1: only the zone layer.
    EXPECT_EQ(PlayingSounds(), sounds + 1);
    EXPECT_EQ(LastPlayedClip(), (*zoneClips)[0]);
    // At a weight of 0.5 the player's own layer and the zone's both sound, so this step adds two
    // to the one before, three in all.
    zone->multiplier = 0.5f;
    Frame();
    Guarded([&] { hero->Step(); });
    EXPECT_EQ(PlayingSounds(), sounds + 3);
}
} // namespace
} // namespace GameScriptsTests
