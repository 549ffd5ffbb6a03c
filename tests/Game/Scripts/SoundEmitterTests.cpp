/*
 * Drives the emitters of a level scene and counts the rays and sounds they cause. Some tests call
 * Emit or UpdateSound directly, so that no frame passes between the call and the check; others
 * switch the emitter with SetOn and let frames run its timer. Ray counts are differences or totals
 * of the level's active rays, so tests that run many frames give the rays an energy high enough to
 * keep them in the list. Sounds are checked through the emitter's source, which is null while it
 * has none.
 */
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Echo/AmbientPulseEmitter.h"
#include "Game/Scripts/Echo/SoundEmitter.h"
#include "Game/Scripts/Echo/SoundTable.h"
#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::SoundEmitter;

class SoundEmitterTest : public LevelSceneTest
{
protected:
    SoundEmitter* Emitter(Vector3 at = Vector3())
    {
        SoundEmitter* emitter = Add<SoundEmitter>(NewObject("Emitter", at));
        emitter->levelManager = level;
        return emitter;
    }
    // Rays of one Emit.
    int32_t Emitted(SoundEmitter* emitter)
    {
        // The difference is the burst's size because no frame runs in between, so no ray can die
        // and lower the count.
        const int32_t before = ActiveRays();
        Guarded([&] { emitter->Emit(); });
        return ActiveRays() - before;
    }
    void Named(SoundEmitter* emitter, const char* name)
    {
        Guarded(
            [&]
            {
                emitter->clipNames = Nakri::Array<System::String*>::New(1);
                (*emitter->clipNames)[0] = System::String::New(name);
            });
    }
    // New rays are appended, so the last entry is the newest. The list must not be empty, or the
    // index would be -1.
    Game::SoundRay* LastRay() const { return (*level->rays)[level->rays->Count() - 1]; }
};

TEST_F(SoundEmitterTest, FadingRaysFollowTheBurstsRemainderRoundedHalfToEven)
{
    struct Case
    {
        int32_t rayCount;
        int32_t pulseCount;
        std::vector<int32_t> rays;
    };
    const Case cases[] = {
        {20, 3, {20, 13, 7}},
        {5, 2, {5, 2}},
        {10, 4, {10, 8, 5, 2}},
    };
    for (const Case& c : cases)
    {
        SoundEmitter* emitter = Emitter();
        emitter->fadeRays = true;
        emitter->rayCount = c.rayCount;
        emitter->pulseCount = c.pulseCount;
        std::vector<int32_t> rays;
        for (int32_t remaining = c.pulseCount; remaining > 0; --remaining)
        {
            // Written before each Emit, so a case depends on its own remainder and not on what the
            // Emit before it left behind.
            emitter->remaining = remaining;
            rays.push_back(Emitted(emitter));
        }
        EXPECT_EQ(rays, c.rays) << c.rayCount << " rays, " << c.pulseCount << " pulses";
    }
}

TEST_F(SoundEmitterTest, FadingEnergyScalesThePulsesEnergy)
{
    SoundEmitter* emitter = Emitter();
    emitter->fadeEnergy = true;
    emitter->pulseCount = 4;
    emitter->remaining = 1;
    emitter->energy = 2.0f;
    // Without jitter no random extra is added, so the energy can be given exactly.
    settings->energyJitter = 0.0f;
    // fadeRays is off, so the default count of 20 is launched in full although just one of four
    // pulses remains.
    ASSERT_EQ(Emitted(emitter), 20);
    // 2 x 1/4, with the pulses' boost of 1.4.
    EXPECT_FLOAT_EQ(LastRay()->InitialEnergy(), 0.7f);
}

TEST_F(SoundEmitterTest, AWalkColouredEmitterIsHeardByListenersAndOthersAreNot)
{
    SoundEmitter* emitter = Emitter(Vector3(3.0f, 4.0f, 0.0f));
    ASSERT_EQ(Emitted(emitter), 20);
    // Kind 0 is heard by listeners and kind 5 is not; the emitter picks between them by its
    // colour.
    EXPECT_EQ(LastRay()->kind, 0);
    EXPECT_NEAR(LastRay()->launchOrigin.x, 3.0f, 1e-4f);
    EXPECT_NEAR(LastRay()->launchOrigin.y, 4.0f, 1e-4f);
    emitter->colour = Color(1.0f, 0.0f, 0.0f, 1.0f);
    Emitted(emitter);
    EXPECT_EQ(LastRay()->kind, 5);
}

TEST_F(SoundEmitterTest, ASinglePointIsUsedAgainAfterTenDraws)
{
    SoundEmitter* emitter = Emitter();
    CorvaEngine::Transform* point = nullptr;
    Guarded(
        [&]
        {
            point = NewObject("Point", Vector3(-6.0f, 2.0f, 0.0f))->get_transform();
            emitter->points->Add(point);
        });
    // The one point there is counts as the last one used, so a draw can't find a different one.
    // The search has to give up and take it again, or Emit would not return.
    emitter->lastPoint = 0;
    ASSERT_EQ(Emitted(emitter), 20);
    EXPECT_EQ(emitter->lastPoint, 0);
    EXPECT_NEAR(LastRay()->launchOrigin.x, -6.0f, 1e-4f);
    EXPECT_NEAR(LastRay()->launchOrigin.y, 2.0f, 1e-4f);
}

TEST_F(SoundEmitterTest, ABurstPulsesItsCountWithOneSoundThenDisablesItself)
{
    SoundEmitter* emitter = Emitter();
    // Without followsSwitch a change of the switch is a trigger and not a state to follow, so
    // SetOn(false) below starts a burst and On still reads true.
    emitter->followsSwitch = false;
    emitter->pulseCount = 3;
    emitter->rayCount = 4;
    emitter->interval = 0.25f;
    emitter->energy = 100.0f;
    emitter->clip = switchClip;
    // The clip set above is what should sound; the name is there to be passed over.
    Named(emitter, "unused");
    // The same state as now: nothing but off.
    Guarded([&] { emitter->SetOn(true); });
    EXPECT_FALSE(emitter->get_enabled());
    // Any change starts a burst.
    const int32_t sounds = PlayingSounds();
    Guarded([&] { emitter->SetOn(false); });
    EXPECT_TRUE(emitter->get_On());
    EXPECT_TRUE(emitter->get_enabled());
    EXPECT_EQ(emitter->remaining, 3);
    Frame();
    EXPECT_EQ(ActiveRays(), 4);
    // One sound for the whole burst: the two later pulses find soundDone set.
    EXPECT_EQ(PlayingSounds(), sounds + 1);
    // 40 frames are 0.625 s, enough for the two pulses left at 0.25 s apart: 3 x 4 = 12 rays.
    Frames(40);
    EXPECT_EQ(ActiveRays(), 12);
    EXPECT_EQ(emitter->remaining, 0);
    EXPECT_FALSE(emitter->get_enabled());
    EXPECT_TRUE(emitter->soundDone);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SoundEmitterTest, AFollowingEmitterRunsWhileSwitchedOnAndStopsItsLoopWhenOff)
{
    SoundEmitter* emitter = Emitter();
    emitter->looping = true;
    emitter->clip = switchClip;
    emitter->rayCount = 2;
    emitter->interval = 0.25f;
    emitter->startDelay = 0.125f;
    // Rays that outlive the test.
    emitter->energy = 100.0f;
    Guarded([&] { emitter->SetOn(true); });
    // -1 stands for pulses without an end. The timer still holds the full start delay, as no frame
    // has run since the switch.
    EXPECT_EQ(emitter->remaining, -1);
    EXPECT_FLOAT_EQ(emitter->timer, 0.125f);
    ASSERT_NE(emitter->source, nullptr);
    Game::GameSoundSource* loop = emitter->source;
    // Unlimited pulses, and no sound per pulse while looping.
    Frames(64);
    // 64 frames are 1 s. The pulses fall at about 0.125, 0.375, 0.625 and 0.875 s, so 4 x 2 = 8
    // rays.
    EXPECT_EQ(ActiveRays(), 8);
    EXPECT_EQ(emitter->source, loop);
    EXPECT_TRUE(loop->playing);
    Guarded([&] { emitter->SetOn(false); });
    EXPECT_FALSE(emitter->get_enabled());
    EXPECT_EQ(emitter->source, nullptr);
    // The pointer taken earlier is needed here, because the emitter has already let go of its
    // source.
    EXPECT_FALSE(loop->playing);
    // Half a second would hold two more pulses if the timer still ran.
    Frames(32);
    EXPECT_EQ(ActiveRays(), 8);
}

TEST_F(SoundEmitterTest, AFinishedSoundIsForgottenSoTheNextPulseSoundsAgain)
{
    SoundEmitter* emitter = Emitter();
    Named(emitter, GameLiterals::YellowZoneSoundKey);
    Emitted(emitter);
    Game::GameSoundSource* first = emitter->source;
    ASSERT_NE(first, nullptr);
    // Still playing and no overlap: no second sound.
    Emitted(emitter);
    EXPECT_EQ(emitter->source, first);
    // The clip lasts 0.25 s.
    AudioFrames(24);
    EXPECT_EQ(emitter->source, nullptr);
    Emitted(emitter);
    EXPECT_NE(emitter->source, nullptr);
}

TEST_F(SoundEmitterTest, TheSoundIsPannedAndAttenuatedByWhereThePlayerStands)
{
    struct Case
    {
        Vector2 player;
        // The pan is the emitter's side as the player hears it: a player 75 to the right has it
        // fully on the left, -1. At -37.5 it is half way to the right, 0.5, and at 112.5 it stays
        // clamped at -1.
        float pan;
        // Full up to 25, then falling in a line over the 175 up to 200. At 112.5 that is 1 -
        // 87.5/175 = 0.5, and at 300 it is clamped to 0.
        float volume;
    };
    // Emitter at the origin: near 25, far 200, full pan at 75 to the side.
    const Case cases[] = {
        {Vector2(0.0f, 10.0f), 0.0f, 1.0f},
        {Vector2(75.0f, 0.0f), -1.0f, 1.0f - 50.0f / 175.0f},
        {Vector2(-37.5f, 0.0f), 0.5f, 1.0f - 12.5f / 175.0f},
        {Vector2(112.5f, 0.0f), -1.0f, 0.5f},
        {Vector2(0.0f, -300.0f), 0.0f, 0.0f},
    };
    SoundEmitter* emitter = Emitter();
    emitter->clip = switchClip;
    Named(emitter, "unused");
    Emitted(emitter);
    ASSERT_NE(emitter->source, nullptr);
    for (const Case& c : cases)
    {
        MovePlayer(c.player);
        // Called directly, so the new values must reach the playing source without a frame.
        Guarded([&] { emitter->UpdateSound(); });
        EXPECT_FLOAT_EQ(emitter->pan, c.pan) << c.player.x << ", " << c.player.y;
        EXPECT_FLOAT_EQ(emitter->volume, c.volume) << c.player.x << ", " << c.player.y;
        EXPECT_FLOAT_EQ(emitter->source->pan, c.pan);
        EXPECT_FLOAT_EQ(emitter->source->volume, c.volume);
    }
}

TEST_F(SoundEmitterTest, TheSoundTableWarnsOfAMissingNameAndGivesNoClip)
{
    CorvaEngine::AudioClip* found = nullptr;
    // Starts as a real clip, so that the null checked below must come from GetClip and not from
    // the initial value.
    CorvaEngine::AudioClip* missing = switchClip;
    Guarded(
        [&]
        {
            found = Game::SoundTable::get_Instance()->GetClip(System::String::New(GameLiterals::YellowZoneSoundKey));
            missing = Game::SoundTable::get_Instance()->GetClip(System::String::New("thunder"));
        });
    EXPECT_EQ(found, switchClip);
    EXPECT_EQ(missing, nullptr);
    bool warned = false;
    // The whole log is searched, since the warning need not be its only entry.
    for (const auto& entry : log.entries)
        warned = warned || entry.message.find("\"thunder\"") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(SoundEmitterTest, AnAmbientEmitterPulsesFromEveryPointAfterItsFirstDelay)
{
    Game::AmbientPulseEmitter* ambient = Add<Game::AmbientPulseEmitter>(NewObject("Ambient"));
    ambient->levelManager = level;
    ambient->rayCount = 3;
    ambient->firstDelay = 0.25f;
    ambient->interval = 0.5f;
    // With equal limits the random size has one possible value and can be compared.
    ambient->dotSizeMin = 0.75f;
    ambient->dotSizeMax = 0.75f;
    // Rays that outlive the test.
    ambient->energy = 100.0f;
    Guarded(
        [&]
        {
            ambient->emitters->Add(NewObject("A", Vector3(1.0f, 0.0f, 0.0f))->get_transform());
            ambient->emitters->Add(NewObject("B", Vector3(-1.0f, 0.0f, 0.0f))->get_transform());
        });
    // The start, then 0.25 s (16 frames) and one more for below zero.
    Frames(16);
    EXPECT_EQ(ActiveRays(), 0);
    Frames(2);
    // Two points with three rays each.
    ASSERT_EQ(ActiveRays(), 6);
    EXPECT_FLOAT_EQ(LastRay()->dotSize, 0.75f);
    // 32 frames are the interval of 0.5 s and bring one more round of six.
    Frames(32);
    EXPECT_EQ(ActiveRays(), 12);
    // An interval of zero stops the pulses; it does not mean one in every frame. A whole second
    // adds nothing.
    ambient->interval = 0.0f;
    Frames(64);
    EXPECT_EQ(ActiveRays(), 12);
}
} // namespace
} // namespace GameScriptsTests
