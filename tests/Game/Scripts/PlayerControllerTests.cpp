/*
 * Drives the player by writing its fields and calling one method, or by running frames with a set
 * stick, and reads the result from the level's sound rays, the footprints, the playing sounds and
 * the player's own timers. PlayerSceneTest supplies the scene. State carries over from case to
 * case within a test: step counts go on, prints stay and rays pile up, so the loops clear the rays
 * first and the order of the cases matters. Expected values are worked out by hand beside the
 * cases.
 */
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "tests/Game/Scripts/PlayerSceneSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

// Drops the depth, so that positions can be compared as plain 2D points.
Vector2 At(CorvaEngine::Component* component)
{
    const Vector3 p = component->get_transform()->get_position();
    return Vector2(p.x, p.y);
}

// Records the style of each impact and ignores the other kinds of feedback. The entry points are
// plain function pointers, so the record has to be static.
struct HapticRecorder
{
    // Returned by reference so that a test can empty it. It outlives the test, so clear it before
    // recording.
    static std::vector<int>& Styles()
    {
        static std::vector<int> styles;
        return styles;
    }
    static void Notification(int32_t) {}
    static void Impact(int32_t style) { Styles().push_back(style); }
    static void Selection() {}
    static bool IsSupported() { return true; }
};
constexpr Game::HapticFeedback::NativeEntryPoints kRecorder = {
    &HapticRecorder::Notification, &HapticRecorder::Impact, &HapticRecorder::Selection, &HapticRecorder::IsSupported};

using PlayerTest = PlayerSceneTest;

TEST_F(PlayerTest, AStepsPulseAndSoundFollowTheGaitAndTheBlueZone)
{
    const Color walk = settings->walkColour;
    const Color sneak = settings->sneakColour;
    // The blue zone overrides sneaking: such a step has the walking kind and colour and is heard,
    // and sneaking merely lowers its rays from 30 to 10 and its energy from 0.6 to 0.45.
    const struct
    {
        bool sneaking;
        bool blue;
        int32_t rays;
        int32_t kind;
        float energy;
        Color colour;
        bool sound;
    } cases[] = {
        {false, false, 20, 0, 0.5f, walk, true},
        // Unheard and silent.
        {true, false, 10, 1, 0.075f, sneak, false},
        {false, true, 30, 0, 0.6f, walk, true},
        {true, true, 10, 0, 0.45f, walk, true},
    };
    for (const auto& c : cases)
    {
        // Without this the second case would count 30 rays, its own 10 and the 20 of the first.
        Guarded([&] { level->ClearRays(); });
        const int32_t soundsBefore = PlayingSounds();
        hero->sneaking = c.sneaking;
        hero->inBlueZone = c.blue;
        Guarded([&] { hero->Step(); });
        const std::vector<Game::SoundRay*> rays = Rays();
        ASSERT_EQ(int32_t(rays.size()), c.rays) << c.sneaking << c.blue;
        for (Game::SoundRay* ray : rays)
        {
            EXPECT_EQ(ray->kind, c.kind);
            // The table holds the energy before the level's boost, which is applied to each ray.
            EXPECT_FLOAT_EQ(ray->energy, c.energy * Game::LevelManager::kEnergyBoost);
            EXPECT_EQ(ray->colour, c.colour);
        }
        EXPECT_EQ(PlayingSounds() > soundsBefore, c.sound) << c.sneaking << c.blue;
        if (c.sound)
        {
            CorvaEngine::AudioClip* played = LastPlayedClip();
            // The step has already counted itself: the first one leaves stepCount at 1, which is
            // odd, so its clip must come from the left list.
            auto* from = c.blue ? blueClips : (hero->stepCount % 2 == 1 ? leftClips : rightClips);
            EXPECT_TRUE(from->Contains(played)) << c.sneaking << c.blue;
        }
    }
    // The silent sneaking step counts too, so sides keep alternating through it.
    EXPECT_EQ(hero->stepCount, 4);
}

TEST_F(PlayerTest, StepFootprintsAlternateSidesAtTheFootOffset)
{
    hero->footOffset = 0.75f;
    // Angles are in radians. Facing along x, the left foot lands at +y; a quarter turn carries it
    // to -x. The right foot is the mirror image, hence the negated values below.
    const struct
    {
        float angle;
        Vector2 left;
    } cases[] = {{0.0f, {0.0f, 0.75f}}, {1.5707964f, {-0.75f, 0.0f}}};
    for (const auto& c : cases)
    {
        hero->angle = c.angle;
        // Two steps to a case, so that every case begins on the left foot.
        Guarded([&] { hero->Step(); });
        Guarded([&] { hero->Step(); });
        const std::vector<Game::Footprint*> prints = Prints();
        ASSERT_GE(prints.size(), 2u);
        // Prints of the earlier case may still be there, so the newest two are taken from the end.
        const Vector2 left = At(prints[prints.size() - 2]);
        const Vector2 right = At(prints.back());
        EXPECT_NEAR(left.x, c.left.x, 1e-5f);
        EXPECT_NEAR(left.y, c.left.y, 1e-5f);
        EXPECT_NEAR(right.x, -c.left.x, 1e-5f);
        EXPECT_NEAR(right.y, -c.left.y, 1e-5f);
    }
}

TEST_F(PlayerTest, RestingPlacesTwoWideFootprintsThatStayBrightAndNoneNearTheLastRest)
{
    // Away from the last rest, which starts at the origin.
    Guarded([&] { hero->Spawn(Vector3(3.0f, 0.0f, 0.0f), 0.0f); });
    const float spawned = Now();
    // The time limit lets a missing footprint fail the check below instead of hanging the test.
    while (Prints().empty() && Now() - spawned < 5.0f)
        Frame();
    // The idle time starts at restDelay - spawnRestDelay: rest after 2 s.
    EXPECT_NEAR(Now() - spawned, 2.0f, 2.5f * kFrame);
    const float first = Now();
    while (Prints().size() < 2 && Now() - first < 1.0f)
        Frame();
    ASSERT_EQ(Prints().size(), 2u);
    // The second foot follows the first by 0.4 to 0.44 s, with one frame of slack on either side.
    EXPECT_GE(Now() - first, 0.4f - kFrame);
    EXPECT_LE(Now() - first, 0.44f + kFrame);
    const Vector2 a = At(Prints()[0]);
    const Vector2 b = At(Prints()[1]);
    EXPECT_NEAR(a.x, 3.0f, 1e-5f);
    // Resting feet stand twice as far from the middle as walking ones, left first.
    EXPECT_NEAR(a.y, 2.0f * hero->footOffset, 1e-5f);
    EXPECT_NEAR(b.x, 3.0f, 1e-5f);
    EXPECT_NEAR(b.y, -2.0f * hero->footOffset, 1e-5f);
    // Longer than a footprint's life: standing keeps both.
    Frames(int32_t(2.0f * Prints()[0]->lifetime / kFrame));
    ASSERT_EQ(Prints().size(), 2u);
    // Twice the lifetime has passed, yet the life is within two frames of full: resting keeps
    // renewing it and does not merely stop its decay.
    EXPECT_GT(Prints()[0]->lifeLeft, Prints()[0]->lifetime - 2.0f * kFrame);

    // A step forgets them; they fade and go back to the pool.
    Guarded([&] { hero->Step(); });
    Frames(int32_t(4.0f / kFrame));
    // A count is kept instead of expecting zero, as the step above placed a print of its own.
    const size_t afterFade = Prints().size();
    // Coming to rest again within restMinDistance of the last rest.
    Guarded([&] { hero->Spawn(Vector3(3.5f, 0.0f, 0.0f), 0.0f); });
    // Rest comes 2 s after a spawn, so 3 s is long enough for the prints to appear if the distance
    // rule failed.
    Frames(int32_t(3.0f / kFrame));
    EXPECT_EQ(Prints().size(), afterFade);
    // The player does come to rest here; just the footprints are held back.
    EXPECT_TRUE(hero->resting);
}

TEST_F(PlayerTest, TheStickMovesTheStepTimerWhichSurvivesStops)
{
    hero->walkStepInterval = 0.25f;
    Stick(1.0f, 0.0f);
    Frames(8);
    EXPECT_TRUE(hero->moving);
    // Eight frames add 0.125, or 1/64 each, which is half of the interval of 0.25, so no step is
    // due yet.
    EXPECT_NEAR(hero->stepTimer, 0.125f, 1e-5f);
    EXPECT_EQ(hero->stepCount, 0);
    NoPad();
    Frames(4);
    EXPECT_FALSE(hero->moving);
    // Standing still neither runs nor clears the timer. Clearing it would let a player who taps
    // the stick move without ever making a step.
    EXPECT_NEAR(hero->stepTimer, 0.125f, 1e-5f);
    Stick(1.0f, 0.0f);
    Frames(8);
    // Eight more frames take the kept 0.125 to 0.25 and give the first step.
    EXPECT_EQ(hero->stepCount, 1);
    EXPECT_FLOAT_EQ(hero->angle, 0.0f);
}

TEST_F(PlayerTest, AShoutsRaysEnergyClipAndHapticFollowTheCharge)
{
    // The recorder is installed before the init call, and its static list is emptied in case an
    // earlier test used it.
    Game::HapticFeedback::SetNativeEntryPoints(&kRecorder);
    Game::HapticFeedback::InitForGeneration(31);
    HapticRecorder::Styles().clear();
    // Rays are 30 + 70 x charge and energy is 0.5 + 3.5 x charge: a charge of 0.2 gives 44 rays
    // and 1.2. Clip and haptic change at different charges, as 0.3 already takes clip 1 but still
    // the haptic 0.
    const struct
    {
        float charge;
        int32_t rays;
        float energy;
        int32_t clip;
        int haptic;
    } cases[] = {
        {0.0f, 30, 0.5f, 0, 0},  {0.2f, 44, 1.2f, 0, 0},  {0.3f, 51, 1.55f, 1, 0},
        {0.5f, 65, 2.25f, 1, 1}, {0.9f, 93, 3.65f, 2, 2}, {1.0f, 100, 4.0f, 2, 2},
    };
    std::vector<int> haptics;
    for (const auto& c : cases)
    {
        Guarded([&] { level->ClearRays(); });
        Guarded([&] { hero->Shout(c.charge); });
        const std::vector<Game::SoundRay*> rays = Rays();
        ASSERT_EQ(int32_t(rays.size()), c.rays) << c.charge;
        EXPECT_NEAR(rays[0]->energy, c.energy * Game::LevelManager::kEnergyBoost, 1e-4f) << c.charge;
        EXPECT_EQ(rays[0]->kind, 0);
        EXPECT_EQ(LastPlayedClip(), (*hero->shoutClips)[c.clip]) << c.charge;
        haptics.push_back(c.haptic);
    }
    // Compared as a whole, so a missing, extra or misplaced impact fails too.
    EXPECT_EQ(HapticRecorder::Styles(), haptics);
    // The entry points are global, so the recorder is taken out again before the rest of the test.
    Game::HapticFeedback::InitForGeneration(25);
    Game::HapticFeedback::SetNativeEntryPoints(nullptr);
    // Dead: nothing.
    hero->dead = true;
    Guarded([&] { level->ClearRays(); });
    Guarded([&] { hero->Shout(1.0f); });
    EXPECT_TRUE(Rays().empty());
}

TEST_F(PlayerTest, EmptyClipListsPlayNothingAndAShortShoutListIsClampedAndReportedOnce)
{
    Guarded([&] { hero->leftStepClips->Clear(); });
    Guarded([&] { hero->rightStepClips->Clear(); });
    const int32_t before = PlayingSounds();
    Guarded([&] { hero->Step(); });
    Guarded([&] { hero->Step(); });
    EXPECT_EQ(PlayingSounds(), before);
    // Steps without a clip still send out their rays, 20 for each of the two.
    EXPECT_EQ(Rays().size(), 40u);

    CorvaEngine::AudioClip* only = (*hero->shoutClips)[0];
    // Removed from the end, so that the index of the other clip does not shift, and the first clip
    // is what remains.
    Guarded([&] { hero->shoutClips->RemoveAt(2); });
    Guarded([&] { hero->shoutClips->RemoveAt(1); });
    // A full charge asks for clip 2 and the half charge below for clip 1. With one clip left, both
    // fall back to index 0.
    Guarded([&] { hero->Shout(1.0f); });
    EXPECT_EQ(LastPlayedClip(), only);
    Guarded([&] { hero->Shout(0.5f); });
    EXPECT_EQ(LastPlayedClip(), only);
    // Two shouts were clamped but one error is logged, so the report is not repeated with every
    // shout.
    EXPECT_EQ(Errors().size(), 1u);
    // An empty list has no index to clamp to: nothing plays, and no further error is added.
    Guarded([&] { hero->shoutClips->Clear(); });
    const int32_t sounds = PlayingSounds();
    Guarded([&] { hero->Shout(1.0f); });
    EXPECT_EQ(PlayingSounds(), sounds);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(PlayerTest, PickStepClipGivesThePreviousClipWhenItIsTheOnlyOne)
{
    // The same list serves for both feet, so the side passed in does not affect the result.
    auto* single = Clips(1);
    CorvaEngine::AudioClip* clip = (*single)[0];
    Guarded([&] { EXPECT_EQ(hero->PickStepClip(true, single, single, clip), clip); });
    // Two clips: never the previous one (ten draws of one in two), on a
    // seeded generator: left to whatever the earlier cases drew, a rare state
    // gave the three repeats the bound refuses.
    GetGlobalRandomGenerator().SetSeed(20261231u);
    auto* pair = Clips(2);
    int repeats = 0;
    for (int i = 0; i < 200; ++i)
        Guarded([&] { repeats += hero->PickStepClip(false, pair, pair, (*pair)[0]) == (*pair)[0] ? 1 : 0; });
    // Ten draws in a row hit the previous clip once in 1024 picks, about 0.2 times in 200, so
    // fewer than three repeats leaves room for chance.
    EXPECT_LT(repeats, 3);
    hero->sneaking = true;
    // Sneaking is silent, so there is no clip even though the list has one.
    Guarded([&] { EXPECT_EQ(hero->PickStepClip(true, single, single, nullptr), nullptr); });
    hero->inBlueZone = true;
    // Sneaking is still set here: the blue zone wins and gives its own clip.
    Guarded([&] { EXPECT_EQ(hero->PickStepClip(true, single, single, nullptr), (*blueClips)[0]); });
}

TEST_F(PlayerTest, NearbyFootprintsDimByDistanceAndListenersFadeThemButNotTheScream)
{
    const float distances[] = {0.5f, 2.0f, 3.0f, 3.99f, 4.0f, 6.0f};
    // Up to a distance of 2 the brightness is 0.15, then it rises in a line towards 0.25 at 4: 3
    // gives 0.2 and 3.99 gives 0.2495. At 4 itself a print is out of range and stays at 1.
    const float dimmed[] = {0.15f, 0.15f, 0.2f, 0.2495f, 1.0f, 1.0f};
    std::vector<Game::Footprint*> prints;
    for (float d : distances)
    {
        Game::Footprint* print = nullptr;
        Guarded([&] { print = hero->SpawnFootprint(true, false, 1.0f, settings->walkColour); });
        Guarded([&] { print->get_transform()->set_position(Vector3(d, 0.0f, 0.0f)); });
        prints.push_back(print);
    }
    Guarded([&] { hero->DimNearbyFootprints(Vector3(0.0f, 0.0f, 0.0f)); });
    for (size_t i = 0; i < prints.size(); ++i)
        EXPECT_NEAR(prints[i]->brightness, dimmed[i], 1e-5f) << distances[i];

    // The listener at the origin, radius 4, inner 2: a footprint's life
    // moves toward InverseLerp(2, 4, d) of its lifetime by delta x rate.
    Game::Footprint* scream = nullptr;
    // Placed right at the listener, where the fade is strongest, so its survival comes from the
    // scream colour and not from distance.
    Guarded([&] { scream = hero->SpawnFootprint(true, false, 1.0f, settings->screamColour); });
    Guarded([&] { scream->get_transform()->set_position(Vector3(0.0f, 0.0f, 0.0f)); });
    Frame();
    std::vector<float> lives;
    for (Game::Footprint* print : prints)
        lives.push_back(print->lifeLeft);
    Guarded([&] { hero->FadeFootprintsNear(Vector3(0.0f, 0.0f, 0.0f), 4.0f, 2.0f); });
    const float step = kFrame * hero->footprintFadeRate;
    for (size_t i = 0; i < prints.size(); ++i)
    {
        const float d = distances[i];
        // The radius itself is outside: a print at exactly 4 keeps its life.
        if (d >= 4.0f)
        {
            EXPECT_FLOAT_EQ(prints[i]->lifeLeft, lives[i]) << d;
            continue;
        }
        // The life is lowered and never raised, hence the minimum. At distance 3 the target is 0.5
        // x 3 = 1.5; at 2 or closer it is 0.
        const float target = std::min(lives[i], std::clamp((d - 2.0f) / 2.0f, 0.0f, 1.0f) * 3.0f);
        // The step is cut short at the target, so a high rate cannot carry a life below it.
        const float expected = lives[i] - std::min(step, lives[i] - target);
        EXPECT_NEAR(prints[i]->lifeLeft, expected, 1e-5f) << d;
        EXPECT_FLOAT_EQ(prints[i]->fadeLeft, 0.0f) << d;
    }
    EXPECT_GT(scream->fadeLeft, 0.0f);
}

TEST_F(PlayerTest, TheDangerLoopRisesIn22AndAHalfFramesAndFallsIn45)
{
    hero->dangerLoopClip = MakeClip(0.5f);
    // Start is run by hand after the clip is set, since the loop is made there from the clip.
    Guarded([&] { hero->Start(); });
    ASSERT_NE(hero->dangerLoop, nullptr);
    int frames = 0;
    while (hero->dangerVolume < 1.0f && frames < 100)
    {
        Guarded([&] { hero->ApproachDanger(1.0f, -1.0f); });
        ++frames;
    }
    // Each frame adds 1/22.5. After 22 frames the volume is about 0.978, and the 23rd reaches 1
    // and is held there.
    EXPECT_EQ(frames, 23);
    EXPECT_FLOAT_EQ(hero->dangerPan, -1.0f);
    EXPECT_FLOAT_EQ(hero->dangerLoop->volume, 1.0f);
    EXPECT_FLOAT_EQ(hero->dangerLoop->get_Pan(), -1.0f);
    // Down by a 32-bit 1/45 a frame: 45 frames, to within its rounding.
    for (int i = 0; i < 44; ++i)
        Guarded([&] { hero->ApproachDanger(0.0f, 0.0f); });
    EXPECT_NEAR(hero->dangerVolume, 1.0f / 45.0f, 1e-5f);
    Guarded([&] { hero->ApproachDanger(0.0f, 0.0f); });
    EXPECT_NEAR(hero->dangerVolume, 0.0f, 1e-5f);
    EXPECT_NEAR(hero->dangerPan, 0.0f, 1e-5f);
    const int32_t playing = PlayingSounds();
    Guarded([&] { hero->StopDangerLoop(); });
    EXPECT_EQ(PlayingSounds(), playing - 1);
}

TEST_F(PlayerTest, TheDangerLoopFollowsTheNearestHuntingListenerAndTheHuntersSide)
{
    hero->dangerLoopClip = MakeClip(0.5f);
    Guarded([&] { hero->Start(); });
    // The deaf listener and the one with its own loop are the nearest, at 20. If either counted,
    // the volume would be 0.9 and not 0.75.
    const struct
    {
        Vector3 at;
        bool hunting;
        bool listening;
        bool loop;
    } listeners[] = {
        {{100.0f, 0.0f, 0.0f}, true, true, false}, {{-50.0f, 0.0f, 0.0f}, true, true, false},
        {{10.0f, 0.0f, 0.0f}, false, true, false}, // resting
        {{0.0f, 20.0f, 0.0f}, true, false, false}, // deaf for now
        {{0.0f, -20.0f, 0.0f}, true, true, true},  // carries its own loop
        {{-50.0f, 0.0f, 0.0f}, true, true, false}, // a tie keeps the first
    };
    for (const auto& l : listeners)
    {
        Game::Listener* listener = Add<Game::Listener>(NewObject("Listener", l.at));
        Guarded(
            [&]
            {
                // Disabled, so that the listener's own update does not change the flags set here;
                // the player reads them from the level's list.
                listener->set_enabled(false);
                listener->hunting = l.hunting;
                listener->listening = l.listening;
                listener->hasLoopSound = l.loop;
                level->listeners->Add(listener);
            });
    }
    // Nearest 50 of 200: level 0.75; the pan is the hunters' mean side,
    // (1 - 0.5 - 0.5) / 3.
    Frames(30);
    EXPECT_NEAR(hero->dangerVolume, 0.75f, 1e-5f);
    EXPECT_NEAR(hero->dangerPan, 0.0f, 1e-5f);
    // One of the two hunters at -50 stops. The other keeps the nearest distance and so the volume,
    // while the mean side becomes (1 - 0.5) / 2 = 0.25.
    Guarded([&] { (*level->listeners)[5]->hunting = false; });
    Frames(30);
    EXPECT_NEAR(hero->dangerPan, 0.25f, 1e-5f);
    EXPECT_NEAR(hero->dangerLoop->volume, 0.75f, 1e-5f);
    for (int32_t i = 0; i < level->listeners->Count(); ++i)
        (*level->listeners)[i]->hunting = false;
    // Falling is slower: 0.75 at 1/45 a frame takes 34 frames.
    Frames(40);
    EXPECT_NEAR(hero->dangerVolume, 0.0f, 1e-5f);
}

TEST_F(PlayerTest, AWalkingStepCarriesTheFixedStepsDisplacementAndASneakingOneDoesNot)
{
    // Moving 0.4 in a fixed step counts by half and gives 9, while 1.6 counts in full and gives
    // 72.
    const struct
    {
        float moved;
        float drift;
    } cases[] = {{0.0f, 0.0f}, {0.4f, 0.4f * 0.5f * 45.0f}, {1.6f, 1.6f * 45.0f}};
    for (const auto& c : cases)
    {
        Guarded([&] { figure->get_transform()->set_position(Vector3(0.0f, 0.0f, 0.0f)); });
        // The displacement is the difference between two calls. This one takes the origin as the
        // last position, so the jump back from the previous case is not measured.
        Guarded([&] { hero->FixedUpdate(); });
        Guarded([&] { figure->get_transform()->set_position(Vector3(c.moved, 0.0f, 0.0f)); });
        Guarded([&] { hero->FixedUpdate(); });
        EXPECT_FLOAT_EQ(hero->stepDisplacement.x, c.moved);
        Vector2 drift;
        // From the second case on, sneaking is still set from the inner loop when this is read.
        // Drift does not depend on it; the step is what leaves the drift out.
        Guarded([&] { drift = hero->Drift(); });
        EXPECT_NEAR(drift.x, c.drift, 1e-4f) << c.moved;
        for (bool sneaking : {false, true})
        {
            Guarded([&] { level->ClearRays(); });
            hero->sneaking = sneaking;
            Guarded([&] { hero->Step(); });
            float mean = 0.0f;
            for (Game::SoundRay* ray : Rays())
                mean += ray->velocity.x / float(Rays().size());
            EXPECT_NEAR(mean, sneaking ? 0.0f : c.drift, 1e-3f) << c.moved << sneaking;
        }
    }
}

TEST_F(PlayerTest, AutoShoutRepeatsFullShoutsUntilTheFirstPress)
{
    hero->autoShout = true;
    std::vector<float> charges;
    // The callback is a plain function without captures, so it reaches the local vector through
    // this static pointer.
    static std::vector<float>* seen = nullptr;
    seen = &charges;
    Guarded(
        [&] {
            hero->add_Shouted(Game::FloatCallback::New(nullptr, [](System::Object*, float c) { seen->push_back(c); }));
        });
    Frames(int32_t(3.2f / kFrame));
    // Two shouts fit into 3.2 s, which shows that they repeat and do not come just once.
    ASSERT_EQ(charges.size(), 2u);
    EXPECT_FLOAT_EQ(charges[0], 1.0f);
    // The vector dies with the test while the pointer is static, so it must not go on pointing
    // there.
    seen = nullptr;
}

TEST_F(PlayerTest, SpawnResetsTheFlagsAndRefusesMissingControls)
{
    hero->dead = true;
    hero->holding = true;
    hero->shoutLocked = true;
    hero->sneaking = true;
    hero->inBlueZone = true;
    hero->stepTimer = 0.3f;
    Guarded([&] { hero->Spawn(Vector3(2.0f, 3.0f, 0.0f), 0.5f); });
    EXPECT_FALSE(hero->dead || hero->holding || hero->shoutLocked || hero->sneaking || hero->inBlueZone);
    EXPECT_FLOAT_EQ(hero->angle, 0.5f);
    // The step timer is not one of the things a spawn resets, which is why it was set to 0.3
    // above.
    EXPECT_FLOAT_EQ(hero->stepTimer, 0.3f);
    // Starting part of the way to restDelay makes the first rest come spawnRestDelay after the
    // spawn instead of after the full delay.
    EXPECT_FLOAT_EQ(hero->idleTime, hero->restDelay - hero->spawnRestDelay);
    EXPECT_EQ(At(hero), Vector2(2.0f, 3.0f));
    hero->gamepadControls = nullptr;
    // The exception is the expected result here, so it is caught and returned for the checks
    // below.
    System::Exception* raised = Nakri::RunGuarded([&] { hero->Spawn(Vector3(), 0.0f); });
    ASSERT_NE(raised, nullptr);
    // Compares the class itself, so a derived exception would not pass.
    EXPECT_TRUE(raised->GetClass() == System::NullReferenceException::StaticClass());
}
} // namespace
} // namespace GameScriptsTests
